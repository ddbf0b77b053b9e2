"""Marker lines, arrows and geometry generators: placement, shapes and generated geometry."""

import pytest
from PyQt5.QtCore import QPointF, Qt
from PyQt5.QtGui import QColor, QPolygonF

from velm._core import (VlmArrowSymbolLayer, VlmFeature, VlmFillSymbol, VlmGeometry,
                        VlmGeometryGeneratorSymbolLayer, VlmLineSymbol, VlmMapToPixel,
                        VlmMarkerLineSymbolLayer, VlmMarkerSymbol, VlmSimpleMarkerSymbolLayer,
                        VlmSimpleMarkerSymbolLayerBase, VlmSymbol, VlmSymbolLayer,
                        VlmSymbolLayerUtils)

from symbollayer_helpers import draw_line, extent, opaque, opaque_pixels, rgba


def dot_symbol(size=0.4, color='255,0,0,255'):
    return VlmMarkerSymbol.createSimple({'name': 'square', 'size': str(size), 'color': color, 'outline_style': 'no'})


def runs(image, row):
    """Start columns of the opaque runs along a row."""
    starts, inside = [], False
    for x in range(image.width()):
        o = opaque(image, x, row)
        if o and not inside:
            starts.append(x)
        inside = o
    return starts


@pytest.mark.parametrize('placement,offset_along,expected', [
    (VlmMarkerLineSymbolLayer.Interval, 0, [10, 30, 50, 70, 90]),   # every 2 mm from the start
    (VlmMarkerLineSymbolLayer.Interval, 1, [20, 40, 60, 80]),       # shifted by 1 mm
    (VlmMarkerLineSymbolLayer.Vertex, 0, [10, 60, 90]),
    (VlmMarkerLineSymbolLayer.FirstVertex, 0, [10]),
    (VlmMarkerLineSymbolLayer.LastVertex, 0, [90]),
    (VlmMarkerLineSymbolLayer.CentralPoint, 0, [50]),
])
def test_marker_line_placements(canvas, placement, offset_along, expected):
    layer = VlmMarkerLineSymbolLayer(True, 2.0)
    assert layer.setSubSymbol(dot_symbol())
    layer.setPlacement(placement)
    layer.setOffsetAlongLine(offset_along)
    image = draw_line(canvas, symbol := VlmLineSymbol([layer]), [(10, 50), (60, 50), (90, 50)])
    centres = [s + 2 for s in runs(image, 50)]          # 4 px squares
    assert len(centres) == len(expected)
    assert all(abs(c - e) <= 1 for c, e in zip(centres, expected))
    assert not opaque(image, 50, 40)


def test_marker_line_rotates_markers_along_the_line(canvas):
    marker = VlmMarkerSymbol.createSimple({'name': 'line', 'size': '3', 'color': '0,0,0,255',
                                           'outline_color': '0,0,0,255', 'outline_width': '0.3'})
    layer = VlmMarkerLineSymbolLayer(True, 5.0)
    layer.setSubSymbol(marker)
    layer.setPlacement(VlmMarkerLineSymbolLayer.CentralPoint)
    # The line shape is vertical; on a horizontal line rotated markers stay vertical (90°
    # to the line), unrotated ones too; on a vertical line a rotated marker lies horizontal.
    image = draw_line(canvas, symbol := VlmLineSymbol([layer]), [(50, 10), (50, 90)])
    first, last = extent(image, row=50)
    assert last - first + 1 >= 25
    assert layer.markerAngle(QPolygonF([QPointF(0, 0), QPointF(10, 0), QPointF(10, 10)]), False, 1) == pytest.approx(45)


def test_marker_line_settings_round_trip_and_width():
    layer = VlmMarkerLineSymbolLayer(False, 7.5)
    assert (layer.rotateMarker(), layer.interval(), layer.placement()) == (False, 7.5, VlmMarkerLineSymbolLayer.Interval)
    layer.setPlacement(VlmMarkerLineSymbolLayer.LastVertex)
    layer.setOffsetAlongLine(1.5)
    layer.setWidth(4.0)
    assert layer.subSymbol().size() == 4.0 and layer.width() == 4.0
    again = VlmMarkerLineSymbolLayer.create(layer.properties())
    assert again.properties() == layer.properties()
    assert type(layer.clone()) is VlmMarkerLineSymbolLayer
    assert layer.setSubSymbol(VlmFillSymbol()) is False


def test_arrow_draws_body_and_head(canvas):
    arrow = VlmArrowSymbolLayer()
    assert (arrow.arrowWidth(), arrow.headLength(), arrow.headType(), arrow.arrowType()) == (
        1.0, 1.5, VlmArrowSymbolLayer.HeadSingle, VlmArrowSymbolLayer.ArrowPlain)
    arrow.setSubSymbol(VlmFillSymbol.createSimple({'color': '0,0,255,255', 'outline_style': 'no'}))
    arrow.setArrowWidth(1.0)
    arrow.setArrowStartWidth(1.0)
    arrow.setHeadLength(2.0)
    arrow.setHeadThickness(1.0)
    image = draw_line(canvas, symbol := VlmLineSymbol([arrow]), [(10, 50), (90, 50)])
    # Body: 1 mm thick; head: 1 + 2*1 mm thick at its base, 2 mm long, tip at the end.
    top, bottom = extent(image, col=40)
    assert abs((bottom - top + 1) - 10) <= 1
    top, bottom = extent(image, col=71)
    assert abs((bottom - top + 1) - 30) <= 2
    assert rgba(image, 40, 50) == (0, 0, 255, 255)
    assert not opaque(image, 93, 50) and not opaque(image, 40, 60)


@pytest.mark.parametrize('arrow_type,above,below', [
    (VlmArrowSymbolLayer.ArrowPlain, True, True),
    (VlmArrowSymbolLayer.ArrowLeftHalf, True, False),
    (VlmArrowSymbolLayer.ArrowRightHalf, False, True),
])
def test_arrow_halves(canvas, arrow_type, above, below):
    arrow = VlmArrowSymbolLayer()
    arrow.setArrowType(arrow_type)
    arrow.setArrowWidth(2.0)
    arrow.setArrowStartWidth(2.0)
    image = draw_line(canvas, symbol := VlmLineSymbol([arrow]), [(10, 50), (90, 50)])
    assert opaque(image, 40, 44) == above and opaque(image, 40, 56) == below


@pytest.mark.parametrize('value,expected', [
    (0, (VlmArrowSymbolLayer.HeadSingle, True)), ('reversed', (VlmArrowSymbolLayer.HeadReversed, True)),
    ('2', (VlmArrowSymbolLayer.HeadDouble, True)), ('sideways', (VlmArrowSymbolLayer.HeadSingle, False)),
])
def test_decode_arrow_head_type(value, expected):
    assert VlmSymbolLayerUtils.decodeArrowHeadType(value) == expected


@pytest.mark.parametrize('value,expected', [
    ('plain', (VlmArrowSymbolLayer.ArrowPlain, True)), (1, (VlmArrowSymbolLayer.ArrowLeftHalf, True)),
    ('RightHalf', (VlmArrowSymbolLayer.ArrowRightHalf, True)), (7, (VlmArrowSymbolLayer.ArrowPlain, False)),
])
def test_decode_arrow_type(value, expected):
    assert VlmSymbolLayerUtils.decodeArrowType(value) == expected


def generator(expression, symbol_type):
    return VlmSymbolLayer and VlmGeometryGeneratorSymbolLayer.create(
        {'geometryModifier': expression, 'SymbolType': {VlmSymbol.Marker: 'Marker', VlmSymbol.Line: 'Line',
                                                        VlmSymbol.Fill: 'Fill'}[symbol_type]})


def render_feature(canvas, symbol, wkt):
    canvas.context.setMapToPixel(VlmMapToPixel(1.0, 50, 50, 100, 100, 0))
    feature = VlmFeature()
    feature.setGeometry(VlmGeometry.fromWkt(wkt))
    symbol.startRender(canvas.context)
    symbol.renderFeature(feature, canvas.context)
    symbol.stopRender(canvas.context)
    return canvas.finish()


def test_geometry_generator_draws_its_expression(canvas):
    with pytest.raises(TypeError):
        VlmGeometryGeneratorSymbolLayer()
    layer = generator('centroid($geometry)', VlmSymbol.Marker)
    assert type(layer) is VlmGeometryGeneratorSymbolLayer and layer.symbolType() == VlmSymbol.Marker
    assert layer.geometryExpression() == 'centroid($geometry)'
    assert layer.isCompatibleWithSymbol(VlmLineSymbol())
    layer.setSubSymbol(VlmMarkerSymbol.createSimple({'name': 'square', 'size': '1', 'color': '0,160,0,255',
                                                     'outline_style': 'no'}))
    fill = VlmFillSymbol.createSimple({'color': '0,0,0,0', 'outline_style': 'no'})
    fill.appendSymbolLayer(layer)
    assert fill.symbolLayer(1).layerType() == 'GeometryGenerator'
    image = render_feature(canvas, fill, 'POLYGON((10 10, 30 10, 30 30, 10 30, 10 10))')
    # Map (20, 20) is pixel (20, 80); the 1 mm marker covers 10 px around it.
    assert rgba(image, 20, 80) == (0, 160, 0, 255)
    assert len(opaque_pixels(image)) == pytest.approx(100, abs=25)
    assert layer.lastError() == ''
    assert VlmGeometryGeneratorSymbolLayer.create(layer.properties()).properties() == layer.properties()


@pytest.mark.parametrize('expression', ['centroid(', 'to_int(\'x\')', '1 + 2'])
def test_geometry_generator_failure_draws_nothing_and_reports(canvas, expression):
    layer = generator(expression, VlmSymbol.Marker)
    symbol = VlmMarkerSymbol.createSimple({'color': '0,0,0,0', 'outline_style': 'no'})
    symbol.appendSymbolLayer(layer)
    image = render_feature(canvas, symbol, 'POINT(0 0)')
    assert not opaque_pixels(image)
    assert layer.lastError() != ''
