"""SVG written by the renderer task and by symbol previews: drawn by rsvg-convert it shows what
the PNG of the same map or symbol shows, patterns and strokes kept inside the polygons that
clip them (a polygon crossing the map's edge too), and texts holding characters XML forbids or
font families holding markup still give a document XML readers read."""

import subprocess
import xml.etree.ElementTree as ET

import numpy as np
import pytest
from PyQt5.QtCore import QPointF, QRectF, QSize, QSizeF
from PyQt5.QtGui import QColor

from velm._core import (VlmAnnotation, VlmFillSymbol, VlmLabelingEngineSettings, VlmLinePatternFillSymbolLayer,
                        VlmMapRendererTask, VlmMarkerSymbol, VlmPointPatternFillSymbolLayer,
                        VlmRenderContext, VlmSimpleLineSymbolLayer, VlmSingleSymbolRenderer)
from maphelpers import countries_layer, make_layer, settings, label_layer
from vectoroutput import differing_pixels, rasterised_svg, read_rgb

SVG = '{http://www.w3.org/2000/svg}'
# reaches beyond the left and top edges of the 100 x 100 map
CROSSING = "Polygon((-50 20, 80 20, 80 150, -50 150, -50 20))"


def point_pattern():
    layer = VlmPointPatternFillSymbolLayer.create({'distance_x': '6', 'distance_y': '6'})
    layer.setSubSymbol(VlmMarkerSymbol.createSimple({'color': '255,0,0', 'size': '4', 'outline_style': 'no'}))
    return VlmFillSymbol([layer])


def line_pattern():
    return VlmFillSymbol([VlmLinePatternFillSymbolLayer.create({'distance': '2', 'line_width': '0.5',
                                                                 'color': '0,0,255'})])


def stroke_inside():
    layer = VlmSimpleLineSymbolLayer.create({'line_width': '3', 'color': '0,0,255'})
    layer.setDrawInsidePolygon(True)
    return VlmFillSymbol([layer])


def labelled_fill():
    return VlmFillSymbol.createSimple({'color': '0,160,0', 'outline_style': 'no'})


class Spilling(VlmAnnotation):
    """Fills three times its frame's size, from a frame's size above and left of its frame:
    the frame (40 x 40 pixels at 80, 80) clips the fill to itself."""

    def renderAnnotation(self, context, size):
        w, h = size.width(), size.height()
        context.painter().fillRect(QRectF(-w, -h, 3 * w, 3 * h), QColor(200, 0, 200))


def annotation():
    a = Spilling()
    a.setFillSymbol(None)
    a.setMarkerSymbol(None)
    a.setHasFixedMapPosition(False)
    a.setRelativePosition(QPointF(0.4, 0.4))
    a.setFrameSize(QSizeF(40, 40))
    return a


def write_both(symbol, tmp_path, label=None, text_as_text=False, family=None, annotations=()):
    """The map of the crossing polygon in the symbol (labelled with the expression label, the
    annotations over it) written by the task as PNG and as SVG; the paths of both."""
    layer = make_layer("Polygon", [(CROSSING, ["x"])], fields=("name:string",))
    layer.setRenderer(VlmSingleSymbolRenderer(symbol))
    if label:
        label_layer(layer, field=label, size=16, family=family, isExpression=True)
    ms = settings([layer], extent=(0, 0, 100, 100), size=(200, 200))
    if text_as_text:
        engine = VlmLabelingEngineSettings()
        engine.setFlag(VlmLabelingEngineSettings.RenderOutlineLabels, False)
        engine.setDefaultTextRenderFormat(VlmRenderContext.TextFormatAlwaysText)
        ms.setLabelingEngineSettings(engine)
    paths = {}
    for fmt in ('PNG', 'SVG'):
        paths[fmt] = tmp_path / ('map.' + fmt.lower())
        task = VlmMapRendererTask(ms, str(paths[fmt]), fmt)
        task.addAnnotations(list(annotations))
        assert task.run()
    return paths['PNG'], paths['SVG']


@pytest.mark.parametrize('symbol, label, annotations', [
    (point_pattern, None, []),
    (line_pattern, None, []),
    (stroke_inside, None, []),
    (labelled_fill, "'Wake County'", []),
    (labelled_fill, None, [annotation]),
], ids=['point-pattern', 'line-pattern', 'stroke-inside', 'label', 'annotation'])
def test_task_svg_reads_back_as_its_png(tmp_path, symbol, label, annotations):
    png_path, svg_path = write_both(symbol(), tmp_path, label, annotations=[a() for a in annotations])
    png, svg = read_rgb(png_path), rasterised_svg(svg_path, size=(200, 200))
    assert svg.shape == png.shape == (200, 200, 3)
    # thin lines drawn apart by the two rasterisers aside (the PNG's line pattern is a
    # texture of the lines), the same picture; and something was drawn
    assert differing_pixels(svg, png) <= 0.0025 * 200 * 200
    assert (png.min(axis=2) < 200).sum() > 1000
    # nothing of the polygon's patterns or strokes below its lower edge (y = 160)
    assert (svg[161:, :].min(axis=2) > 200).all()


@pytest.mark.parametrize('text, family, expected', [
    ('Wake\x01 County\x1b\uffff', 'DejaVu Sans', 'Wake County'),
    ('Wake & "Durham" <counties>', 'Sans & "Serif" <x>', 'Wake & "Durham" <counties>'),
], ids=['forbidden-characters', 'markup-in-font-family'])
def test_task_svg_with_awkward_label_text_is_well_formed(tmp_path, text, family, expected):
    quoted = "'" + text.replace("'", "''") + "'"
    _, svg_path = write_both(labelled_fill(), tmp_path, quoted, text_as_text=True, family=family)
    texts = list(ET.parse(str(svg_path)).getroot().iter(SVG + 'text'))
    assert [''.join(e.itertext()) for e in texts] == [expected]
    assert texts[0].get('font-family') == family
    subprocess.run(['rsvg-convert', str(svg_path), '-o', str(tmp_path / 'check.png')], check=True)


def test_symbol_preview_svg_keeps_its_clips(tmp_path):
    """A fill's preview fills a square one pixel inside the icon: a point pattern's markers
    stay inside it, and the pixels about it stay white."""
    path = tmp_path / 'preview.svg'
    point_pattern().exportImage(str(path), 'svg', QSize(64, 64))
    svg = rasterised_svg(path, size=(64, 64))
    red = (svg[:, :, 0] > 200) & (svg[:, :, 1] < 100) & (svg[:, :, 2] < 100)
    assert red[1:63, 1:63].sum() > 500
    border = np.ones((64, 64), bool)
    border[1:63, 1:63] = False
    assert (svg[border].min(axis=1) > 240).all()


def test_task_svg_of_real_countries_reads_back_as_its_png(tmp_path):
    """Southern Africa from the world's countries, the map's edges cutting many of them and
    Lesotho a hole in South Africa: each country's dots and inner border stay inside it."""
    layer = countries_layer()
    dots = VlmPointPatternFillSymbolLayer.create({'distance_x': '3', 'distance_y': '3'})
    dots.setSubSymbol(VlmMarkerSymbol.createSimple({'color': '200,0,0', 'size': '1.5', 'outline_style': 'no'}))
    border = VlmSimpleLineSymbolLayer.create({'line_width': '1.5', 'color': '0,0,160'})
    border.setDrawInsidePolygon(True)
    layer.setRenderer(VlmSingleSymbolRenderer(VlmFillSymbol([dots, border])))
    ms = settings([layer], extent=(15, -35, 35, -20), size=(400, 300), crs='EPSG:4326')
    for fmt in ('PNG', 'SVG'):
        assert VlmMapRendererTask(ms, str(tmp_path / ('map.' + fmt.lower())), fmt).run()
    png, svg = read_rgb(tmp_path / 'map.png'), rasterised_svg(tmp_path / 'map.svg', size=(400, 300))
    assert differing_pixels(svg, png) <= 0.0025 * 400 * 300
    assert (png.min(axis=2) < 200).sum() > 10000
