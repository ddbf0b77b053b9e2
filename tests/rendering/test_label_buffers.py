"""Labels around points with a buffer: the text and its buffer keep clear of the point and of
its marker, the buffer is drawn at its size, and a buffer far larger than the map never
leaves a label listed whose text is off the map (the counts of labels on real data are in
realdata/test_labels_realdata.py)."""

import pytest
from PyQt5.QtGui import QColor

from velm._core import (VlmLabelingEngineSettings, VlmMarkerSymbol, VlmPalLayerSettings, VlmRectangle,
                        VlmSingleSymbolRenderer, VlmUnitTypes)

from maphelpers import make_layer, label_layer, render, dark_pixels

EVERYWHERE = VlmRectangle(-1e12, -1e12, 1e12, 1e12)
MARKER = (200, 30, 30)


def marker_pixels(image):
    """The pixels of the markers' own colour (their edges, blended with what lies under them, left out)."""
    n = 0
    for y in range(image.height()):
        for x in range(image.width()):
            c = QColor(image.pixel(x, y))
            if abs(c.red() - MARKER[0]) <= 40 and c.green() <= 70 and c.blue() <= 70:
                n += 1
    return n


def buffered(settings, buffer_mm, color=QColor(255, 255, 255)):
    fmt = settings.format()
    fmt.buffer().setEnabled(buffer_mm > 0)
    fmt.buffer().setSize(buffer_mm)
    fmt.buffer().setSizeUnit(VlmUnitTypes.RenderMillimeters)
    fmt.buffer().setColor(color)
    settings.setFormat(fmt)
    return settings


def towns(marker_mm, buffer_mm, dist_mm=0.0, labels=True):
    # towns on a grid with room around each for its label: no label has to give way
    rows = [("POINT(%d %d)" % (60 + 120 * i, 40 + 60 * j), ["Town %d" % (i + 4 * j)]) for i in range(4) for j in range(6)]
    layer = make_layer("Point", rows, fields=("name:string",))
    layer.setRenderer(VlmSingleSymbolRenderer(VlmMarkerSymbol.createSimple(
        {"color": "%d,%d,%d" % MARKER, "outline_style": "no", "size": str(marker_mm)})))
    label_layer(layer, size=14, dist=dist_mm, distUnits=VlmUnitTypes.RenderMillimeters)
    s = buffered(layer.labeling().settings(), buffer_mm)
    layer.labeling().setSettings(s)
    layer.setLabelsEnabled(labels)
    return layer


# (the distance is measured from the point: markers no wider than the buffer and the distance
# together are left whole)
@pytest.mark.parametrize("marker_mm, buffer_mm, dist_mm", [
    (2, 0.8, 0), (3, 2, 0), (3, 1, 1), (3, 2, 1), (4, 2, 1),
])
def test_around_point_labels_and_their_buffers_leave_the_markers_whole(marker_mm, buffer_mm, dist_mm):
    extent = dict(extent=(0, 0, 480, 360), size=(480, 360))
    bare, _, _ = render([towns(marker_mm, buffer_mm, dist_mm, labels=False)], **extent)
    image, results, errors = render([towns(marker_mm, buffer_mm, dist_mm)], **extent)
    assert not errors
    assert len(results.labelsWithinRect(EVERYWHERE)) == 24
    expected = marker_pixels(bare)
    assert expected > 24 * 20
    assert marker_pixels(image) == expected


@pytest.mark.parametrize("buffer_px", [0, 20, 60])
def test_around_point_text_keeps_the_buffer_from_its_point(buffer_px):
    """The first place is above and right of the point: the letters start a buffer's width
    to the right of the point and end a buffer's width above it, and the buffer reaches the
    point's corner, no further."""
    layer = make_layer("Point", [("POINT(100 300)", ["Label"])], fields=("name:string",))
    layer.setRenderer(None)
    label_layer(layer, size=16)
    s = layer.labeling().settings()
    fmt = s.format()
    fmt.buffer().setEnabled(buffer_px > 0)
    fmt.buffer().setSize(buffer_px)
    fmt.buffer().setSizeUnit(VlmUnitTypes.RenderPixels)
    fmt.buffer().setColor(QColor(255, 0, 0))
    s.setFormat(fmt)
    layer.labeling().setSettings(s)
    image, results, _ = render([layer], extent=(0, 0, 400, 400), size=(400, 400))
    assert len(results.labelsWithinRect(EVERYWHERE)) == 1
    text = dark_pixels(image)
    assert text
    # (the point is at pixel (100, 100))
    assert 100 + buffer_px <= min(x for x, _ in text) <= 100 + buffer_px + 6
    assert 100 - buffer_px - 8 <= max(y for _, y in text) <= 100 - buffer_px
    if buffer_px:
        red = [(x, y) for y in range(image.height()) for x in range(image.width())
               if QColor(image.pixel(x, y)).red() > 200 and QColor(image.pixel(x, y)).green() < 80]
        # the buffer ends at the point's corner: left of the point nothing, below it nothing
        assert 98 <= min(x for x, _ in red) and max(y for _, y in red) <= 102
        assert min(x for x, _ in red) <= 100 + 6 and max(y for _, y in red) >= 100 - 8


def test_buffer_larger_than_500_pixels_is_drawn_at_its_size():
    layer = make_layer("Point", [("POINT(100 100)", ["Label"])], fields=("name:string",))
    layer.setRenderer(None)
    label_layer(layer, size=16)
    s = layer.labeling().settings()
    fmt = s.format()
    fmt.buffer().setEnabled(True)
    fmt.buffer().setSize(700)
    fmt.buffer().setSizeUnit(VlmUnitTypes.RenderPixels)
    fmt.buffer().setColor(QColor(255, 0, 0))
    s.setFormat(fmt)
    layer.labeling().setSettings(s)
    image, results, _ = render([layer], extent=(0, 0, 1600, 200), size=(1600, 200))
    # (on the map, the label's text can only go right of the point, past the buffer)
    assert len(results.labelsWithinRect(EVERYWHERE)) == 1
    text = dark_pixels(image)
    assert text and 800 <= min(x for x, _ in text) <= 806
    red = [x for x in range(image.width()) if QColor(image.pixel(x, 100)).red() > 200 and QColor(image.pixel(x, 100)).green() < 80]
    reach = max(red) - max(x for x, _ in text)
    assert 697 <= reach <= 703


@pytest.mark.parametrize("partial", [True, False], ids=["partial-candidates", "whole-candidates"])
@pytest.mark.parametrize("geometry, wkt, placement", [
    ("Point", "POINT(250 250)", VlmPalLayerSettings.AroundPoint),
    ("Point", "POINT(250 250)", VlmPalLayerSettings.OrderedPositionsAroundPoint),
    ("Point", "POINT(250 250)", VlmPalLayerSettings.OverPoint),
    ("Point", "POINT(480 20)", VlmPalLayerSettings.AroundPoint),
    ("LineString", "LINESTRING(20 250, 480 250)", VlmPalLayerSettings.Line),
    ("LineString", "LINESTRING(20 250, 480 250)", VlmPalLayerSettings.Curved),
    ("Polygon", "POLYGON((100 100, 400 100, 400 400, 100 400, 100 100))", VlmPalLayerSettings.Horizontal),
], ids=["around-point", "ordered-around-point", "over-point", "around-point-in-a-corner", "line", "curved", "polygon"])
def test_buffer_too_big_for_the_map_never_lists_a_label_whose_text_is_off_the_map(geometry, wkt, placement, partial):
    layer = make_layer(geometry, [(wkt, ["Label"])], fields=("name:string",))
    layer.setRenderer(None)
    label_layer(layer, placement=placement, size=16)
    layer.labeling().setSettings(buffered(layer.labeling().settings(), 200, QColor(255, 0, 0)))
    engine = VlmLabelingEngineSettings()
    engine.setFlag(VlmLabelingEngineSettings.UsePartialCandidates, partial)
    image, results, errors = render([layer], extent=(0, 0, 500, 500), size=(500, 500), engine=engine)
    assert not errors
    listed = results.labelsWithinRect(EVERYWHERE)
    text = dark_pixels(image)
    # a label listed is a label whose letters are on the map
    assert len(listed) <= 1
    assert bool(listed) == bool(text)
    for p in listed:
        r = p.labelRect
        assert r.intersects(VlmRectangle(0, 0, 500, 500))
        assert all(r.xMinimum() - 3 <= x <= r.xMaximum() + 3 and 500 - r.yMaximum() - 3 <= y <= 500 - r.yMinimum() + 3
                   for x, y in text)
