"""Gradient, shapeburst, raster, SVG, line pattern, point pattern and centroid fills."""

import pytest
from PyQt5.QtCore import QByteArray, QPointF, Qt
from PyQt5.QtGui import QColor, QImage, QPolygonF
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmCentroidFillSymbolLayer, VlmFillSymbol, VlmGradientColorRamp,
                        VlmGradientFillSymbolLayer, VlmImageFillSymbolLayer, VlmLineSymbol,
                        VlmLinePatternFillSymbolLayer, VlmMarkerSymbol, VlmPointPatternFillSymbolLayer,
                        VlmRasterFillSymbolLayer, VlmSVGFillSymbolLayer, VlmShapeburstFillSymbolLayer,
                        VlmSymbolLayerUtils, VlmWkbTypes)

from symbollayer_helpers import draw_polygon, near, opaque, opaque_pixels, rgba, square


def test_gradient_linear_feature_mode(canvas):
    layer = VlmGradientFillSymbolLayer(QColor(255, 0, 0), QColor(0, 0, 255))
    assert (layer.gradientType(), layer.coordinateMode(), layer.gradientSpread(), layer.color2()) == (
        VlmGradientFillSymbolLayer.Linear, VlmGradientFillSymbolLayer.Feature, VlmGradientFillSymbolLayer.Pad,
        QColor(0, 0, 255))
    image = draw_polygon(canvas, symbol := VlmFillSymbol([layer]), square(20, 20, 80, 80))
    top, mid, bottom = rgba(image, 50, 21), rgba(image, 50, 50), rgba(image, 50, 79)
    assert top[0] > 240 and top[2] < 15 and bottom[2] > 240 and bottom[0] < 15
    assert 110 < mid[0] < 145 and 110 < mid[2] < 145
    assert not opaque(image, 10, 50)


def test_gradient_radial_ramp_and_copy(canvas):
    layer = VlmGradientFillSymbolLayer(gradientType=VlmGradientFillSymbolLayer.Radial,
                                       gradientColorType=VlmGradientFillSymbolLayer.ColorRamp)
    layer.setReferencePoint1IsCentroid(True)
    layer.setReferencePoint2(QPointF(1, 0.5))
    layer.setColorRamp(VlmGradientColorRamp(QColor(0, 255, 0), QColor(0, 0, 0)))
    assert layer.colorRamp().type() == 'gradient'
    copy = VlmGradientFillSymbolLayer(layer)
    layer.setColorRamp(None)
    assert copy.colorRamp() is not None                      # its own ramp
    image = draw_polygon(canvas, symbol := VlmFillSymbol([copy]), square(20, 20, 80, 80))
    assert near(rgba(image, 50, 50), (0, 255, 0, 255), 10)
    assert rgba(image, 78, 50)[1] < 20
    again = VlmGradientFillSymbolLayer.create(copy.properties())
    assert again.properties() == copy.properties() and again.colorRamp().color(0) == QColor(0, 255, 0)


def test_gradient_viewport_mode_spans_the_image(canvas):
    layer = VlmGradientFillSymbolLayer(QColor(255, 0, 0), QColor(0, 0, 255), coordinateMode=VlmGradientFillSymbolLayer.Viewport)
    image = draw_polygon(canvas, symbol := VlmFillSymbol([layer]), square(40, 40, 60, 60))
    # Halfway down the image the viewport gradient is halfway between its colours.
    r, g, b, a = rgba(image, 50, 50)
    assert 110 < r < 145 and 110 < b < 145


def test_shapeburst_shades_by_distance_to_the_edge(canvas):
    layer = VlmShapeburstFillSymbolLayer(QColor(0, 0, 0), QColor(255, 255, 255))
    assert (layer.blurRadius(), layer.useWholeShape(), layer.maxDistance()) == (0, True, 5.0)
    image = draw_polygon(canvas, symbol := VlmFillSymbol([layer]), square(10, 10, 90, 90))
    edge, centre, between = rgba(image, 11, 50), rgba(image, 50, 50), rgba(image, 30, 50)
    assert edge[0] < 20 and centre[0] > 235
    assert edge[0] < between[0] < centre[0]
    # A true distance field: equal distance to the edge gives equal shade.
    assert abs(rgba(image, 30, 50)[0] - rgba(image, 50, 30)[0]) <= 3
    assert not opaque(image, 5, 50)


def test_shapeburst_max_distance_rings_and_blur(canvas):
    layer = VlmShapeburstFillSymbolLayer(QColor(0, 0, 0), QColor(255, 255, 255), useWholeShape=False, maxDistance=1.0,
                                         blurRadius=3)
    hole = square(40, 40, 60, 60)
    image = draw_polygon(canvas, symbol := VlmFillSymbol([layer]), square(10, 10, 90, 90), [hole])
    assert rgba(image, 25, 25)[0] > 240                      # beyond 1 mm from every edge
    assert not opaque(image, 50, 50)                         # the hole stays empty
    assert rgba(image, 38, 50)[0] < rgba(image, 25, 25)[0]   # darker near the hole's edge
    again = VlmShapeburstFillSymbolLayer.create(layer.properties())
    assert again.properties() == layer.properties()


def test_shapeburst_takes_a_ramp():
    layer = VlmShapeburstFillSymbolLayer(colorType=VlmShapeburstFillSymbolLayer.ColorRamp)
    ramp = VlmGradientColorRamp(QColor(1, 2, 3), QColor(4, 5, 6))
    layer.setColorRamp(ramp)
    assert layer.colorRamp().color(1.0) == QColor(4, 5, 6)
    assert type(layer.clone()) is VlmShapeburstFillSymbolLayer


@pytest.fixture
def checker_png(tmp_path):
    image = QImage(4, 4, QImage.Format_ARGB32)
    image.fill(QColor(255, 0, 0))
    path = str(tmp_path / 'red.png')
    assert image.save(path)
    return path


def test_raster_fill_draws_the_image_inside_only(canvas, checker_png):
    layer = VlmRasterFillSymbolLayer(checker_png)
    assert (layer.opacity(), layer.coordinateMode(), layer.width()) == (1.0, VlmRasterFillSymbolLayer.Feature, 0.0)
    layer.setOpacity(0.5)
    image = draw_polygon(canvas, symbol := VlmFillSymbol([layer]), square(20, 20, 80, 80))
    r, g, b, a = rgba(image, 50, 50)
    assert r == 255 and g == 0 and abs(a - 128) <= 3
    assert not opaque(image, 10, 10) and image.pixelColor(90, 50).alpha() == 0
    assert VlmRasterFillSymbolLayer.create(layer.properties()).properties() == layer.properties()
    assert layer.setSubSymbol(VlmLineSymbol()) is False and layer.subSymbol() is None


@pytest.mark.parametrize('path', ['/no/such.png', 'https://192.0.2.1/x.png', ''])
def test_raster_fill_missing_image_draws_nothing(canvas, path):
    image = draw_polygon(canvas, VlmFillSymbol([VlmRasterFillSymbolLayer(path)]), square(20, 20, 80, 80))
    assert not opaque_pixels(image)


TILE_SVG = ('<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10" viewBox="0 0 10 10">'
            '<rect x="0" y="0" width="10" height="10" fill="param(fill) #000"/></svg>')


@pytest.mark.parametrize('from_data', [False, True])
def test_svg_fill_tiles_the_picture(canvas, tmp_path, from_data):
    if from_data:
        layer = VlmSVGFillSymbolLayer(QByteArray(TILE_SVG.encode()), 2.0)
    else:
        path = tmp_path / 'tile.svg'
        path.write_text(TILE_SVG)
        layer = VlmSVGFillSymbolLayer(str(path), 2.0)
        assert layer.svgFilePath() == str(path)
    assert layer.patternWidth() == 2.0
    layer.setSvgFillColor(QColor(0, 128, 255))
    layer.setSubSymbol(None)                                 # no outline
    image = draw_polygon(canvas, symbol := VlmFillSymbol([layer]), square(20, 20, 80, 80))
    assert near(rgba(image, 50, 50), (0, 128, 255, 255), 3)
    assert not opaque(image, 10, 50)
    again = VlmSVGFillSymbolLayer.create(layer.properties())
    assert again.properties() == layer.properties()


def test_svg_fill_sld_round_trip(tmp_path):
    path = str(tmp_path / 'tile.svg')
    layer = VlmSVGFillSymbolLayer(path, 12.0, 30.0)
    doc = QDomDocument()
    root = doc.createElement('Rule')
    doc.appendChild(root)
    layer.toSld(doc, root, {})
    symbolizer = root.firstChildElement()
    layers = []
    assert VlmSymbolLayerUtils.createSymbolLayerListFromSld(symbolizer, VlmWkbTypes.PolygonGeometry, layers)
    back = layers[0]
    assert type(back) is VlmSVGFillSymbolLayer
    # written without a "uomScale", the width is the number as it is, which SE reads as pixels
    # of 0.28 mm: read back in millimetres
    from velm._core import VlmUnitTypes
    assert (back.svgFilePath(), back.patternWidth(), back.patternWidthUnit(), back.angle()) == (
        path, pytest.approx(12.0 * 0.28), VlmUnitTypes.RenderMillimeters, 30.0)


def test_line_pattern_fill_draws_clipped_lines(canvas):
    layer = VlmLinePatternFillSymbolLayer()
    assert (layer.lineAngle(), layer.distance()) == (45.0, 5.0)
    layer.setLineAngle(0)
    layer.setDistance(2.0)                                   # 20 px apart
    layer.setSubSymbol(VlmLineSymbol.createSimple({'line_color': '200,0,0,255', 'line_width': '0.4'}))
    image = draw_polygon(canvas, symbol := VlmFillSymbol([layer]), square(20, 20, 80, 80))
    rows = [y for y in range(100) if opaque(image, 50, y)]
    assert rows and min(rows) >= 20 and max(rows) <= 80
    # Horizontal lines on multiples of 20 px from the painter's origin, each 4 px thick.
    assert all(opaque(image, 50, y) for y in (39, 40, 59, 60)) and not any(opaque(image, 50, y) for y in (30, 50, 70))
    assert all(not opaque(image, x, y) for x, y in [(10, 40), (90, 40), (50, 10)])
    assert rgba(image, 50, rows[1])[:3] == (200, 0, 0)
    again = VlmLinePatternFillSymbolLayer.create(layer.properties())
    assert again.properties() == layer.properties()


def test_line_pattern_angle(canvas):
    layer = VlmLinePatternFillSymbolLayer()
    layer.setLineAngle(90)
    layer.setDistance(2.0)
    image = draw_polygon(canvas, symbol := VlmFillSymbol([layer]), square(20, 20, 80, 80))
    cols = [x for x in range(100) if opaque(image, x, 50)]
    assert cols and all(opaque(image, x, 30) for x in cols)  # vertical lines


def test_point_pattern_fill_draws_markers_inside(canvas):
    layer = VlmPointPatternFillSymbolLayer()
    assert (layer.distanceX(), layer.distanceY(), layer.displacementX()) == (15, 15, 0)
    layer.setDistanceX(2.0)
    layer.setDistanceY(2.0)
    layer.setSubSymbol(VlmMarkerSymbol.createSimple({'name': 'square', 'size': '0.4', 'color': '0,0,0,255',
                                                     'outline_style': 'no'}))
    image = draw_polygon(canvas, symbol := VlmFillSymbol([layer]), square(25, 25, 75, 75))
    # A grid from the painter's origin: markers centred on multiples of 20 px.
    assert opaque(image, 40, 40) and opaque(image, 60, 60) and not opaque(image, 50, 50)
    assert not opaque(image, 20, 20) and not opaque(image, 80, 40)
    assert VlmPointPatternFillSymbolLayer.create(layer.properties()).properties() == layer.properties()


def test_centroid_fill_centroid_and_point_on_surface(canvas):
    layer = VlmCentroidFillSymbolLayer()
    assert (layer.pointOnSurface(), layer.pointOnAllParts()) == (False, True)
    layer.setSubSymbol(VlmMarkerSymbol.createSimple({'name': 'square', 'size': '0.4', 'color': '0,0,0,255',
                                                     'outline_style': 'no'}))
    # A U shape: its centroid lies in the notch, outside the polygon.
    u = QPolygonF([QPointF(*p) for p in [(10, 10), (30, 10), (30, 70), (70, 70), (70, 10), (90, 10),
                                          (90, 90), (10, 90), (10, 10)]])
    image = draw_polygon(canvas, symbol := VlmFillSymbol([layer]), u)
    pixels = opaque_pixels(image)
    cx = sum(x for x, _ in pixels) / len(pixels)
    cy = sum(y for _, y in pixels) / len(pixels)
    assert abs(cx - 50) <= 1 and 55 < cy < 70               # in the notch


def test_centroid_fill_point_on_surface_lies_inside(canvas):
    layer = VlmCentroidFillSymbolLayer()
    layer.setPointOnSurface(True)
    layer.setSubSymbol(VlmMarkerSymbol.createSimple({'name': 'square', 'size': '0.4', 'color': '0,0,0,255',
                                                     'outline_style': 'no'}))
    u = QPolygonF([QPointF(*p) for p in [(10, 10), (30, 10), (30, 70), (70, 70), (70, 10), (90, 10),
                                          (90, 90), (10, 90), (10, 10)]])
    image = draw_polygon(canvas, symbol := VlmFillSymbol([layer]), u)
    pixels = opaque_pixels(image)
    cx = sum(x for x, _ in pixels) / len(pixels)
    cy = sum(y for _, y in pixels) / len(pixels)
    assert cy > 70 or cx < 30 or cx > 70                     # inside the U
    assert VlmCentroidFillSymbolLayer.create(layer.properties()).pointOnSurface()


def test_image_fill_base_is_abstract():
    with pytest.raises(TypeError):
        VlmImageFillSymbolLayer()


@pytest.mark.parametrize('angle', [0, 30, 90, 135])
def test_line_pattern_texture_matches_the_drawn_lines(angle):
    """A plain line is drawn as a texture, any other line symbol line by line: both give the same lines."""
    from conftest import Canvas
    from velm._core import VlmSimpleLineSymbolLayer
    images = []
    for plain in (True, False):
        canvas = Canvas()
        canvas.image.fill(QColor(255, 255, 255))
        layer = VlmLinePatternFillSymbolLayer()
        layer.setLineAngle(angle)
        layer.setDistance(1.5)
        if not plain:
            # A second, disabled layer makes the line symbol more than one plain line.
            sub = VlmLineSymbol.createSimple({'line_color': '35,35,35,255', 'line_width': '0.26'})
            extra = VlmSimpleLineSymbolLayer()
            extra.setEnabled(False)
            sub.appendSymbolLayer(extra)
            layer.setSubSymbol(sub)
        images.append(draw_polygon(canvas, symbol := VlmFillSymbol([layer]), square(10, 10, 90, 90)))
    texture, drawn = images
    diffs = [abs(texture.pixelColor(x, y).red() - drawn.pixelColor(x, y).red()) for x in range(100) for y in range(100)]
    assert sum(diffs) / len(diffs) < 8
    dark = sum(1 for x in range(100) for y in range(100) if texture.pixelColor(x, y).red() < 128)
    assert dark > 500 and all(texture.pixelColor(5, y).red() == 255 for y in range(100))


def test_line_pattern_texture_follows_changes_between_drawings():
    """One layer drawn again after its colour, spacing or angle changed draws the new lines."""
    from conftest import Canvas
    layer = VlmLinePatternFillSymbolLayer()
    layer.setLineAngle(0)
    layer.setDistance(2.0)
    layer.setLineWidth(0.4)
    symbol = VlmFillSymbol([layer])

    def draw():
        return draw_polygon(Canvas(), symbol, square(10, 10, 90, 90))

    def line_rows(image):
        return [y for y in range(12, 88) if opaque(image, 50, y)]

    first = draw()
    assert 40 in line_rows(first) and 30 not in line_rows(first)
    layer.setColor(QColor(0, 160, 0))
    second = draw()
    assert rgba(second, 50, 40)[:3] == (0, 160, 0)
    layer.setDistance(3.0)                                   # 30 px apart
    third = draw()
    assert 30 in line_rows(third) and 40 not in line_rows(third)
    layer.setLineAngle(90)                                   # vertical lines
    fourth = draw()
    cols = [x for x in range(12, 88) if opaque(fourth, x, 50)]
    assert 30 in cols and all(opaque(fourth, 30, y) for y in range(15, 85))
