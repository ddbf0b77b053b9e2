"""Marker, line and fill symbols and their layers drawing into images, in every unit."""

import gc

import pytest
from PyQt5.QtCore import QPointF, QSize, Qt, QRectF
from PyQt5.QtGui import QColor, QImage, QPolygonF

from velm._core import (VlmFillSymbol, VlmFillSymbolLayer, VlmFeature, VlmGeometry, VlmLineSymbol,
                        VlmLineSymbolLayer, VlmMapToPixel, VlmMapUnitScale, VlmMarkerSymbol,
                        VlmMarkerSymbolLayer, VlmPolygon, VlmLineString, VlmPoint, VlmPointXY,
                        VlmRenderContext, VlmSimpleFillSymbolLayer, VlmSimpleLineSymbolLayer,
                        VlmSimpleMarkerSymbolLayer, VlmSimpleMarkerSymbolLayerBase, VlmSymbol,
                        VlmSymbolLayer, VlmSymbolLevelItem, VlmSymbolRenderContext, VlmUnitTypes)


def rgba(image, x, y):
    c = image.pixelColor(x, y)
    return (c.red(), c.green(), c.blue(), c.alpha())


def opaque_extent(image, row):
    """First and last column of a row whose pixel is not transparent."""
    cols = [x for x in range(image.width()) if image.pixelColor(x, row).alpha() > 128]
    return (cols[0], cols[-1]) if cols else None


def marker(size, unit, color=QColor(255, 0, 0)):
    layer = VlmSimpleMarkerSymbolLayer(VlmSimpleMarkerSymbolLayerBase.Square, size)
    layer.setSizeUnit(unit)
    layer.setColor(color)
    layer.setStrokeStyle(Qt.NoPen)
    return VlmMarkerSymbol([layer])


@pytest.mark.parametrize('unit,size,setup,expected', [
    (VlmUnitTypes.RenderMillimeters, 2.0, None, 20),
    (VlmUnitTypes.RenderPixels, 30.0, None, 30),
    (VlmUnitTypes.RenderPoints, 72.0 / 25.4 * 4, None, 40),   # 4 mm in points
    (VlmUnitTypes.RenderInches, 5 / 25.4, None, 50),          # 5 mm in inches
    (VlmUnitTypes.RenderMapUnits, 12.0, 0.5, 24),              # 0.5 map units a pixel
    (VlmUnitTypes.RenderMetersInMapUnits, 8.0, 0.25, 32),
])
def test_marker_size_in_every_unit(canvas, unit, size, setup, expected):
    if setup is not None:
        canvas.context.setMapToPixel(VlmMapToPixel(setup))
    symbol = marker(size, unit)
    symbol.startRender(canvas.context)
    symbol.renderPoint(QPointF(50, 50), None, canvas.context)
    symbol.stopRender(canvas.context)
    image = canvas.finish()
    first, last = opaque_extent(image, 50)
    assert abs((last - first + 1) - expected) <= 1
    assert abs((first + last) / 2 - 49.5) <= 1           # centred on the point
    assert rgba(image, 50, 50) == (255, 0, 0, 255)
    assert rgba(image, 50, 50 - expected // 2 - 3) == (0, 0, 0, 0)


def test_map_unit_scale_limits_size(canvas):
    canvas.context.setMapToPixel(VlmMapToPixel(1.0))
    layer = VlmSimpleMarkerSymbolLayer(VlmSimpleMarkerSymbolLayerBase.Square, 100.0)
    layer.setSizeUnit(VlmUnitTypes.RenderMapUnits)
    scale = VlmMapUnitScale()
    scale.maxSizeMMEnabled = True
    scale.maxSizeMM = 3.0                                   # 30 px at 10 px/mm
    layer.setSizeMapUnitScale(scale)
    layer.setStrokeStyle(Qt.NoPen)
    symbol = VlmMarkerSymbol([layer])
    symbol.renderPoint(QPointF(50, 50), None, canvas.context)
    first, last = opaque_extent(canvas.finish(), 50)
    assert abs((last - first + 1) - 30) <= 1


def test_marker_offset_and_anchor(canvas):
    layer = VlmSimpleMarkerSymbolLayer(VlmSimpleMarkerSymbolLayerBase.Square, 1.0)   # 10 px
    layer.setStrokeStyle(Qt.NoPen)
    layer.setOffset(QPointF(2, 0))                            # 20 px to the right
    layer.setHorizontalAnchorPoint(VlmMarkerSymbolLayer.Left)  # left edge on the point
    VlmMarkerSymbol([layer]).renderPoint(QPointF(30, 50), None, canvas.context)
    first, last = opaque_extent(canvas.finish(), 50)
    assert abs(first - 50) <= 1 and abs(last - 59) <= 1


def test_line_symbol_draws_its_width_and_colour(canvas):
    symbol = VlmLineSymbol.createSimple({'line_color': '0,0,255,255', 'line_width': '1', 'capstyle': 'flat'})
    assert symbol.symbolLayer(0).layerType() == 'SimpleLine'
    symbol.startRender(canvas.context)
    symbol.renderPolyline(QPolygonF([QPointF(10, 50), QPointF(90, 50)]), None, canvas.context)
    symbol.stopRender(canvas.context)
    image = canvas.finish()
    column = [y for y in range(100) if image.pixelColor(50, y).alpha() > 128]
    assert abs(len(column) - 10) <= 1
    assert rgba(image, 50, 50) == (0, 0, 255, 255)
    assert rgba(image, 5, 50)[3] == 0          # flat caps stop at the end points


def test_fill_symbol_with_hole_and_opacity(canvas):
    symbol = VlmFillSymbol.createSimple({'color': '0,255,0,255', 'outline_style': 'no'})
    symbol.setOpacity(0.5)
    outer = QPolygonF([QPointF(10, 10), QPointF(90, 10), QPointF(90, 90), QPointF(10, 90)])
    hole = QPolygonF([QPointF(40, 40), QPointF(60, 40), QPointF(60, 60), QPointF(40, 60)])
    rings = [hole]
    symbol.renderPolygon(outer, rings, None, canvas.context)
    image = canvas.finish()
    assert rings == [hole]
    r, g, b, a = rgba(image, 20, 20)
    assert g == 255 and r == 0 and abs(a - 128) <= 2
    assert rgba(image, 50, 50)[3] == 0
    assert rgba(image, 5, 5)[3] == 0


def test_render_feature_through_map_to_pixel(canvas):
    canvas.context.setMapToPixel(VlmMapToPixel(1.0, 50, 50, 100, 100, 0))
    symbol = VlmFillSymbol.createSimple({'color': '255,255,0,255', 'outline_style': 'no'})
    feature = VlmFeature()
    feature.setGeometry(VlmGeometry.fromWkt('POLYGON((60 60, 90 60, 90 90, 60 90, 60 60))'))
    symbol.startRender(canvas.context)
    symbol.renderFeature(feature, canvas.context)
    symbol.stopRender(canvas.context)
    image = canvas.finish()
    # Map y grows upwards: the square lies in the upper right of the image.
    assert rgba(image, 75, 25) == (255, 255, 0, 255)
    assert rgba(image, 75, 75)[3] == 0


@pytest.mark.parametrize('offset', [None, '20,0'])
def test_fill_leaves_the_painter_as_it_found_it(canvas, offset):
    from PyQt5.QtGui import QBrush, QPainter, QPen
    props = {'color': '0,0,255,255', 'outline_style': 'no'}
    if offset:
        props.update(offset=offset, offset_unit='Pixel')
    symbol = VlmFillSymbol.createSimple(props)
    painter = canvas.painter
    painter.setRenderHint(QPainter.Antialiasing, False)
    painter.setPen(QPen(QColor(1, 2, 3), 4))
    painter.setBrush(QBrush(QColor(9, 8, 7), Qt.Dense3Pattern))
    painter.translate(5, 0)
    square = QPolygonF([QPointF(10, 10), QPointF(40, 10), QPointF(40, 40), QPointF(10, 40)])
    symbol.startRender(canvas.context)
    symbol.renderPolygon(square, [], None, canvas.context)
    symbol.stopRender(canvas.context)
    assert not painter.testRenderHint(QPainter.Antialiasing)
    assert painter.pen() == QPen(QColor(1, 2, 3), 4)
    assert painter.brush() == QBrush(QColor(9, 8, 7), Qt.Dense3Pattern)
    assert (painter.transform().dx(), painter.transform().dy()) == (5, 0)
    image = canvas.finish()
    shift = 20 if offset else 0
    assert rgba(image, 25 + 5 + shift, 25) == (0, 0, 255, 255)
    assert rgba(image, 12 + 5 + shift - 4, 25)[3] == 0


@pytest.mark.parametrize('wkt,inside,outside', [
    ('POLYGON((10 10, 40 10, 40 40, 10 40, 10 10))', [(25, 75)], [(75, 25)]),
    ('MULTIPOLYGON(((10 10, 40 10, 40 40, 10 40, 10 10)),((60 60, 90 60, 90 90, 60 90, 60 60)))',
     [(25, 75), (75, 25)], [(75, 75)]),
    ('GEOMETRYCOLLECTION(POINT(50 50),POLYGON((60 60, 90 60, 90 90, 60 90, 60 60)))', [(75, 25)], [(25, 75), (50, 50)]),
    # a curved polygon is drawn segmentized: a circle of radius 15 around (25 25)
    ('CURVEPOLYGON(CIRCULARSTRING(10 25, 40 25, 10 25))', [(25, 75), (25, 62)], [(12, 62), (75, 25)]),
    ('LINESTRING(10 10, 90 90)', [], [(50, 50)]),
])
def test_fill_symbol_draws_the_polygons_of_each_geometry_kind(canvas, wkt, inside, outside):
    canvas.context.setMapToPixel(VlmMapToPixel(1.0, 50, 50, 100, 100, 0))
    symbol = VlmFillSymbol.createSimple({'color': '255,255,0,255', 'outline_style': 'no'})
    feature = VlmFeature()
    feature.setGeometry(VlmGeometry.fromWkt(wkt))
    assert not feature.geometry().isNull()
    symbol.startRender(canvas.context)
    symbol.renderFeature(feature, canvas.context)
    symbol.stopRender(canvas.context)
    image = canvas.finish()
    for x, y in inside:
        assert rgba(image, x, y) == (255, 255, 0, 255)
    for x, y in outside:
        assert rgba(image, x, y)[3] == 0


@pytest.mark.parametrize('cls,name,kind', [
    (VlmMarkerSymbol, 'SimpleMarker', VlmSymbol.Marker),
    (VlmLineSymbol, 'SimpleLine', VlmSymbol.Line),
    (VlmFillSymbol, 'SimpleFill', VlmSymbol.Fill),
])
def test_create_simple_clone_and_types(cls, name, kind):
    empty = cls()
    assert empty.symbolLayerCount() == 0 and empty.type() == kind
    symbol = cls.createSimple({})
    assert symbol.symbolLayerCount() == 1 == len(symbol.symbolLayers())
    assert symbol.symbolLayer(0).layerType() == name
    assert symbol.symbolLayer(5) is None
    copy = symbol.clone()
    assert type(copy) is cls and copy is not symbol
    assert copy.symbolLayer(0).properties() == symbol.symbolLayer(0).properties()
    default = VlmSymbol.defaultSymbol({VlmSymbol.Marker: 0, VlmSymbol.Line: 1, VlmSymbol.Fill: 2}[kind])
    assert type(default) is cls


def test_symbol_settings():
    s = VlmMarkerSymbol.createSimple({})
    s.setOpacity(1.5)
    assert s.opacity() == 1.5
    s.setRenderHints(VlmSymbol.DynamicRotation)
    assert int(s.renderHints()) == 2
    s.setColor(QColor(1, 2, 3))
    assert s.color() == QColor(1, 2, 3)
    s.setSize(4.0)
    s.setAngle(30)
    assert s.size() == 4.0 and s.angle() == 30
    s.setSizeUnit(VlmUnitTypes.RenderPixels)
    assert s.sizeUnit() == VlmUnitTypes.RenderPixels
    assert VlmSymbol.Hybrid == 3 and VlmSymbol.ScaleDiameter == 1
    with pytest.raises(TypeError):
        VlmSymbol(VlmSymbol.Marker, [])
    item = VlmSymbolLevelItem(None, 3)
    assert item.symbol() is None and item.layer() == 3
    assert VlmSymbolLevelItem(item).layer() == 3


def test_refused_layer_comes_back_and_owned_copies():
    symbol = VlmLineSymbol()
    layer = VlmSimpleMarkerSymbolLayer()
    assert symbol.appendSymbolLayer(layer) is False
    assert symbol.insertSymbolLayer(0, layer) is False
    # The caller still owns a refused layer: it is alive and usable.
    assert layer.layerType() == 'SimpleMarker'
    del symbol
    gc.collect()
    assert layer.size() == 2.0
    fill = VlmFillSymbol()
    assert fill.appendSymbolLayer(VlmSimpleFillSymbolLayer(QColor(1, 2, 3)))
    assert fill.appendSymbolLayer(VlmSimpleLineSymbolLayer())     # an outline layer
    clones = fill.cloneLayers()
    assert [type(c) for c in clones] == [VlmSimpleFillSymbolLayer, VlmSimpleLineSymbolLayer]
    assert clones[0].color() == QColor(1, 2, 3)
    taken = fill.takeSymbolLayer(0)
    assert fill.symbolLayerCount() == 1 and taken.color() == QColor(1, 2, 3)
    assert fill.takeSymbolLayer(7) is None
    assert fill.changeSymbolLayer(0, clones[0])
    assert fill.symbolLayer(0).color() == QColor(1, 2, 3)
    assert not fill.deleteSymbolLayer(4)


def test_get_polygon_fills_points_and_holes():
    context = VlmRenderContext()
    context.setMapToPixel(VlmMapToPixel(1.0, 0, 0, 100, 100, 0))
    polygon = VlmPolygon()
    polygon.fromWkt('POLYGON((0 0, 10 0, 10 10, 0 10, 0 0), (2 2, 4 2, 4 4, 2 2))')
    pts, holes = QPolygonF(), []
    VlmSymbol._getPolygon(pts, holes, context, polygon)
    assert pts.count() == 5 and len(holes) == 1 and holes[0].count() == 4
    assert VlmSymbol._getPoint(context, VlmPoint(10, 10)) == QPointF(60, 40)


class DotLayer(VlmMarkerSymbolLayer):
    """A marker layer written in Python: a 3x3 block of pixels in its colour."""

    def __init__(self):
        super().__init__()
        self.calls = 0

    def layerType(self):
        return 'PyDot'

    def properties(self):
        return {'color': '0,0,0,255'}

    def clone(self):
        return DotLayer()

    def stopRender(self, context):
        pass

    def renderPoint(self, point, context):
        self.calls += 1
        p = context.renderContext().painter()
        p.fillRect(QRectF(point.x() - 1, point.y() - 1, 3, 3), self.color())


def test_python_marker_layer_drawn_by_library(canvas):
    layer = DotLayer()
    layer.setColor(QColor(0, 128, 0))
    symbol = VlmMarkerSymbol([layer])
    assert symbol.symbolLayer(0) is layer
    symbol.startRender(canvas.context)
    symbol.renderPoint(QPointF(20, 30), None, canvas.context)
    symbol.stopRender(canvas.context)
    image = canvas.finish()
    assert layer.calls == 1
    assert rgba(image, 20, 30) == (0, 128, 0, 255)
    assert VlmMarkerSymbolLayer.angle(layer) == 0
    with pytest.raises(TypeError):
        VlmMarkerSymbolLayer()
    # The library's bounds() of a layer without one yields an empty rectangle.
    assert symbol.bounds(QPointF(1, 1), canvas.context) == QRectF()


def test_images_previews_and_exports(tmp_path):
    symbol = VlmFillSymbol.createSimple({'color': '255,0,0,255', 'outline_style': 'no'})
    image = symbol.asImage(QSize(20, 20))
    assert image.size() == QSize(20, 20)
    assert rgba(image, 10, 10) == (255, 0, 0, 255)
    big = VlmMarkerSymbol.createSimple({'color': '0,0,255,255'}).bigSymbolPreviewImage()
    assert big.size() == QSize(100, 100) and rgba(big, 50, 50)[2] == 255
    png = tmp_path / 'fill.png'
    symbol.exportImage(str(png), 'png', QSize(16, 16))
    read = QImage(str(png))
    assert read.size() == QSize(16, 16) and rgba(read, 8, 8) == (255, 0, 0, 255)
    svg = tmp_path / 'fill.svg'
    symbol.exportImage(str(svg), 'SVG', QSize(16, 16))
    from PyQt5.QtSvg import QSvgRenderer
    renderer = QSvgRenderer(str(svg))
    assert renderer.isValid()
    out = QImage(16, 16, QImage.Format_ARGB32)
    out.fill(0)
    from PyQt5.QtGui import QPainter
    p = QPainter(out)
    renderer.render(p)
    p.end()
    assert rgba(out, 8, 8) == (255, 0, 0, 255)


def test_symbol_render_context_defaults():
    rc = VlmRenderContext()
    ctx = VlmSymbolRenderContext(rc, VlmUnitTypes.RenderMillimeters)
    assert ctx.opacity() == 1.0 and not ctx.selected() and ctx.feature() is None
    assert int(ctx.renderHints()) == 0 and ctx.mapUnitScale() == VlmMapUnitScale()
    ctx.setRenderHints(VlmSymbol.DynamicRotation)
    assert int(ctx.renderHints()) == 2
    rc.setScaleFactor(4.0)
    assert ctx.outputLineWidth(2.0) == 8.0


def test_layer_held_by_a_symbol_is_not_taken_twice():
    layer = VlmSimpleMarkerSymbolLayer()
    first = VlmMarkerSymbol([layer, layer])
    assert first.symbolLayerCount() == 1
    second = VlmMarkerSymbol([layer])
    assert second.symbolLayerCount() == 0
    assert not second.appendSymbolLayer(first.symbolLayer(0))
    del first
    gc.collect()
    assert second.symbolLayerCount() == 0
    scope_owner = VlmSymbolRenderContext(VlmRenderContext(), VlmUnitTypes.RenderPixels)
    from velm._core import VlmExpressionContextScope
    scope = VlmExpressionContextScope('symbol')
    scope_owner.setExpressionContextScope(scope)
    del scope_owner
    gc.collect()
    assert scope.name() == 'symbol'       # the context held its own copy


def test_colour_arguments_take_global_colours_and_refuse_bad_values():
    symbol = VlmFillSymbol.createSimple({})
    symbol.setColor(Qt.red)
    assert symbol.color() == QColor(255, 0, 0)
    with pytest.raises((TypeError, ValueError)):
        symbol.setColor(2147483647)
    with pytest.raises(TypeError):
        symbol.symbolLayer(0).setColor(2147483647)     # layers take QColor instances
    context = VlmRenderContext()
    context.setSelectionColor(Qt.green)
    assert context.selectionColor() == QColor(0, 255, 0)
