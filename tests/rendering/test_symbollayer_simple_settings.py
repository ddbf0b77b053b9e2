"""Settings of the simple line, fill and marker layers that the other symbol layers share:
map unit scales of strokes and offsets, the dash pattern's own unit, drawing lines only inside
polygons, and the list of marker shapes."""

import pytest
from PyQt5.QtCore import QPointF, Qt
from PyQt5.QtGui import QColor

from velm._core import (VlmFillSymbol, VlmLineSymbol, VlmMapToPixel, VlmMapUnitScale, VlmMarkerSymbol,
                        VlmSimpleFillSymbolLayer, VlmSimpleLineSymbolLayer, VlmSimpleMarkerSymbolLayer,
                        VlmSimpleMarkerSymbolLayerBase, VlmUnitTypes)

from symbollayer_helpers import draw_line, draw_polygon, opaque, square


def clamp(max_mm):
    s = VlmMapUnitScale()
    s.maxSizeMMEnabled = True
    s.maxSizeMM = max_mm
    return s


def opaque_columns(image, row):
    return [x for x in range(image.width()) if opaque(image, x, row)]


def runs(image, row):
    starts, inside = [], False
    for x in range(image.width()):
        o = opaque(image, x, row)
        if o and not inside:
            starts.append(x)
        inside = o
    return starts


@pytest.mark.parametrize("make,getter,setter", [
    (VlmSimpleLineSymbolLayer, "customDashPatternMapUnitScale", "setCustomDashPatternMapUnitScale"),
    (VlmSimpleFillSymbolLayer, "strokeWidthMapUnitScale", "setStrokeWidthMapUnitScale"),
    (VlmSimpleFillSymbolLayer, "offsetMapUnitScale", "setOffsetMapUnitScale"),
    (VlmSimpleMarkerSymbolLayer, "strokeWidthMapUnitScale", "setStrokeWidthMapUnitScale"),
])
def test_map_unit_scales_are_copied_saved_and_cloned(make, getter, setter):
    layer = make()
    assert getattr(layer, getter)() == VlmMapUnitScale()
    scale = VlmMapUnitScale(0.001, 0.01)
    scale.maxSizeMMEnabled = True
    scale.maxSizeMM = 4.5
    getattr(layer, setter)(scale)
    scale.maxSizeMM = 99
    got = getattr(layer, getter)()
    assert got.maxSizeMM == 4.5 and got.minScale == 0.001 and got.maxScale == 0.01
    got.maxSizeMM = 1
    assert getattr(layer, getter)().maxSizeMM == 4.5          # each read is a copy
    assert getattr(layer.clone(), getter)().maxSizeMM == 4.5
    restored = make.create(layer.properties())
    assert getattr(restored, getter)() == getattr(layer, getter)()
    with pytest.raises(TypeError):
        getattr(layer, setter)(None)


def test_simple_fill_map_unit_scale_sets_both():
    layer = VlmSimpleFillSymbolLayer()
    layer.setMapUnitScale(clamp(2))
    assert layer.strokeWidthMapUnitScale() == clamp(2) and layer.offsetMapUnitScale() == clamp(2)
    assert layer.mapUnitScale() == clamp(2)
    layer.setOffsetMapUnitScale(clamp(3))
    assert layer.mapUnitScale() == VlmMapUnitScale()           # they differ now


def test_fill_stroke_width_scale_limits_the_drawn_width(canvas):
    canvas.context.setMapToPixel(VlmMapToPixel(1.0))
    layer = VlmSimpleFillSymbolLayer(QColor(0, 0, 0), Qt.NoBrush, QColor(255, 0, 0), Qt.SolidLine, 100.0)
    layer.setStrokeWidthUnit(VlmUnitTypes.RenderMapUnits)
    layer.setStrokeWidthMapUnitScale(clamp(0.6))                # 6 px at 10 px/mm
    image = draw_polygon(canvas, VlmFillSymbol([layer]), square(30, 30, 70, 70))
    left = [x for x in opaque_columns(image, 50) if x < 50]
    assert 5 <= len(left) <= 8 and min(left) >= 25


def test_fill_offset_scale_limits_the_shift(canvas):
    canvas.context.setMapToPixel(VlmMapToPixel(1.0))
    layer = VlmSimpleFillSymbolLayer(QColor(255, 0, 0), Qt.SolidPattern, QColor(0, 0, 0), Qt.NoPen)
    layer.setOffset(QPointF(100, 0))
    layer.setOffsetUnit(VlmUnitTypes.RenderMapUnits)
    layer.setOffsetMapUnitScale(clamp(2.0))                     # 20 px
    image = draw_polygon(canvas, VlmFillSymbol([layer]), square(10, 40, 30, 60))
    cols = opaque_columns(image, 50)
    assert abs(cols[0] - 30) <= 1 and abs(cols[-1] - 50) <= 1


def test_marker_stroke_width_scale_limits_the_drawn_width(canvas):
    canvas.context.setMapToPixel(VlmMapToPixel(1.0))
    layer = VlmSimpleMarkerSymbolLayer(VlmSimpleMarkerSymbolLayerBase.Square, 4.0)     # 40 px
    layer.setStrokeWidth(100.0)
    layer.setStrokeWidthUnit(VlmUnitTypes.RenderMapUnits)
    layer.setStrokeWidthMapUnitScale(clamp(0.6))                # 6 px: 3 px outside each side
    VlmMarkerSymbol([layer]).renderPoint(QPointF(50, 50), None, canvas.context)
    cols = opaque_columns(canvas.finish(), 50)
    assert abs((cols[-1] - cols[0] + 1) - 46) <= 2


@pytest.mark.parametrize("unit,spacing", [(VlmUnitTypes.RenderPixels, 6), (VlmUnitTypes.RenderMillimeters, 60)])
def test_dash_pattern_lengths_are_in_their_own_unit(canvas, unit, spacing):
    layer = VlmSimpleLineSymbolLayer(QColor(255, 0, 0), 2.0)
    layer.setWidthUnit(VlmUnitTypes.RenderPixels)
    layer.setUseCustomDashPattern(True)
    layer.setCustomDashVector([3.0, 3.0])
    layer.setCustomDashPatternUnit(unit)
    assert layer.customDashPatternUnit() == unit
    symbol = VlmLineSymbol([layer])
    starts = runs(draw_line(canvas, symbol, [(0, 50), (100, 50)]), 50)
    gaps = {b - a for a, b in zip(starts, starts[1:])}
    assert gaps and all(abs(g - spacing) <= 1 for g in gaps)
    assert VlmSimpleLineSymbolLayer.create(layer.properties()).customDashPatternUnit() == unit
    assert layer.dxfCustomDashPattern() == ([3.0, 3.0], unit)


def test_dash_pattern_of_an_older_style_keeps_the_width_unit():
    # a style saved before the dash pattern had a unit of its own measured it in the width unit
    props = VlmSimpleLineSymbolLayer().properties()
    del props["customdash_unit"], props["customdash_map_unit_scale"]
    props["line_width_unit"] = props["offset_unit"] = "Pixel"
    layer = VlmSimpleLineSymbolLayer.create(props)
    assert layer.widthUnit() == VlmUnitTypes.RenderPixels
    assert layer.customDashPatternUnit() == VlmUnitTypes.RenderPixels
    assert VlmSimpleLineSymbolLayer().customDashPatternUnit() == VlmUnitTypes.RenderMillimeters


@pytest.mark.parametrize("inside", [False, True])
def test_draw_inside_polygon_clips_the_outer_half(canvas, inside):
    line = VlmSimpleLineSymbolLayer(QColor(255, 0, 0), 2.0)        # 20 px wide
    line.setDrawInsidePolygon(inside)
    assert line.drawInsidePolygon() is inside
    assert VlmSimpleLineSymbolLayer.create(line.properties()).drawInsidePolygon() is inside
    assert line.clone().drawInsidePolygon() is inside
    fill = VlmFillSymbol([line])
    image = draw_polygon(canvas, fill, square(30, 30, 70, 70), [square(45, 45, 55, 55)])
    assert opaque(image, 35, 50)                                  # inside the outer ring
    assert opaque(image, 25, 50) is not inside                    # outside the polygon
    assert opaque(image, 50, 50) is not inside                    # in the hole
    assert opaque(image, 50, 40)


def test_draw_inside_polygon_leaves_plain_lines_alone(canvas):
    line = VlmSimpleLineSymbolLayer(QColor(255, 0, 0), 1.0)
    line.setDrawInsidePolygon(True)
    image = draw_line(canvas, VlmLineSymbol([line]), [(0, 50), (100, 50)])
    assert opaque(image, 50, 48) and opaque(image, 50, 52)


def test_available_shapes():
    shapes = VlmSimpleMarkerSymbolLayerBase.availableShapes()
    assert isinstance(shapes, list) and len(shapes) == len(set(shapes)) > 10
    assert all(isinstance(s, VlmSimpleMarkerSymbolLayerBase.Shape) for s in shapes)
    assert VlmSimpleMarkerSymbolLayerBase.Circle in shapes and VlmSimpleMarkerSymbolLayerBase.Square in shapes
    for s in shapes:
        assert VlmSimpleMarkerSymbolLayerBase.decodeShape(VlmSimpleMarkerSymbolLayerBase.encodeShape(s)) == (s, True)
    assert VlmSimpleMarkerSymbolLayer().availableShapes() == shapes
    with pytest.raises(TypeError):
        VlmSimpleMarkerSymbolLayerBase.availableShapes(1)


def test_simple_marker_copy_has_every_setting():
    from velm._core import VlmSimpleMarkerSymbolLayer as Marker
    layer = Marker(VlmSimpleMarkerSymbolLayerBase.Star, 3.5, 10.0)
    layer.setStrokeWidthMapUnitScale(clamp(1.5))
    layer.setStrokeWidth(0.7)
    copy = Marker(layer)
    assert copy.properties() == layer.properties() and copy is not layer
    copy.setSize(9)
    assert layer.size() == 3.5
    with pytest.raises(TypeError):
        Marker(other=layer)


@pytest.mark.parametrize("cls", ["VlmSimpleMarkerSymbolLayer", "VlmFilledMarkerSymbolLayer"])
def test_private_draw_entry(canvas, cls):
    import velm._core as core
    base = getattr(core, cls)
    for args in ((), (1,), (canvas.context, None)):
        with pytest.raises(TypeError, match=cls + r"\.draw\(\) is a private method"):
            base().draw(*args)

    calls = []

    class Mine(base):
        def draw(self, *args):
            calls.append(args)

    layer = Mine()
    symbol = VlmMarkerSymbol([layer])
    symbol.renderPoint(QPointF(50, 50), None, canvas.context)
    assert calls == [] and opaque(canvas.finish(), 50, 50)     # the library's own drawing ran


def test_draw_marker_uses_the_callers_pen_and_brush(canvas):
    from velm._core import VlmSymbolRenderContext
    layer = VlmSimpleMarkerSymbolLayer(VlmSimpleMarkerSymbolLayerBase.Square, 4.0, color=Qt.red, strokeColor=Qt.black)
    context = VlmSymbolRenderContext(canvas.context, VlmUnitTypes.RenderMillimeters)
    canvas.painter.translate(50, 50)
    canvas.painter.setPen(Qt.NoPen)
    canvas.painter.setBrush(QColor(0, 0, 255))
    layer.drawMarker(canvas.painter, context)
    layer.drawMarker(p=None, context=context)   # no painter: nothing drawn, no crash
    image = canvas.finish()
    # a 4 mm square at 10 px/mm around the painter's origin, in the painter's blue, not the layer's red
    assert image.pixelColor(50, 50) == QColor(0, 0, 255)
    assert image.pixelColor(31, 50).alpha() > 128 and image.pixelColor(28, 50).alpha() == 0
    assert image.pixelColor(69, 69) == QColor(0, 0, 255) and image.pixelColor(72, 72).alpha() == 0


@pytest.mark.parametrize("size, ok", [(4.0, True), (0.0, True), (250.0, True), (400.0, False), (float('inf'), False)])
def test_prepare_cache_refuses_images_too_large(canvas, size, ok):
    from velm._core import VlmSymbolRenderContext
    layer = VlmSimpleMarkerSymbolLayer(size=size)
    # 10 px/mm: 250 mm is 2500 px, 400 mm 4000 px
    assert layer.prepareCache(VlmSymbolRenderContext(canvas.context, VlmUnitTypes.RenderMillimeters)) is ok
    with pytest.raises(TypeError):
        layer.prepareCache(None)
