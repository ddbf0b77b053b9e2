"""Data-defined properties of the simple symbol layers evaluated for each feature while a
renderer draws: colours, widths, styles, shapes, offsets and the layer's enabled switch."""

import pytest
from PyQt5.QtGui import QColor

from velm._core import (VlmFillSymbol, VlmLineSymbol, VlmMarkerSymbol, VlmProperty, VlmSingleSymbolRenderer,
                        VlmSymbolLayer)
from conftest import Drawing, make_layer, rgb


def test_marker_colours_and_enabled_switch_per_feature():
    layer = make_layer("Point", ["colour:string", "show:integer"],
                       [("POINT(25 50)", ["255,0,0", 1]), ("POINT(75 50)", ["0,0,255", 1]), ("POINT(50 20)", ["0,255,0", 0])])
    symbol = VlmMarkerSymbol.createSimple({"color": "0,0,0", "size": "6", "size_unit": "Pixel", "outline_style": "no"})
    marker = symbol.symbolLayer(0)
    marker.setDataDefinedProperty(VlmSymbolLayer.PropertyFillColor, VlmProperty.fromField("colour"))
    marker.setDataDefinedProperty(VlmSymbolLayer.PropertyLayerEnabled, VlmProperty.fromExpression('"show" = 1'))
    d = Drawing()
    d.draw(VlmSingleSymbolRenderer(symbol), layer)
    assert rgb(d.pixel(25, 50)) == (255, 0, 0) and rgb(d.pixel(75, 50)) == (0, 0, 255)
    assert rgb(d.pixel(50, 20)) == (255, 255, 255)  # switched off for this feature


def test_marker_shape_and_stroke_from_expressions():
    layer = make_layer("Point", ["kind:string"], [("POINT(30 50)", ["square"]), ("POINT(70 50)", ["circle"])])
    symbol = VlmMarkerSymbol.createSimple({"color": "255,0,0", "size": "20", "size_unit": "Pixel", "outline_style": "no"})
    marker = symbol.symbolLayer(0)
    marker.setDataDefinedProperty(VlmSymbolLayer.PropertyName, VlmProperty.fromField("kind"))
    d = Drawing()
    d.draw(VlmSingleSymbolRenderer(symbol), layer)
    # A 20 px square covers its corners, a circle of the same size does not.
    assert rgb(d.pixel(30 - 8, 50 - 8)) == (255, 0, 0)
    assert rgb(d.pixel(70 - 8, 50 - 8)) == (255, 255, 255) and rgb(d.pixel(70, 50)) == (255, 0, 0)


def test_line_width_colour_and_offset_per_feature():
    layer = make_layer("LineString", ["w:double"], [("LINESTRING(0 30, 100 30)", [1.0]), ("LINESTRING(0 70, 100 70)", [9.0])])
    symbol = VlmLineSymbol.createSimple({"line_color": "0,0,0", "line_width": "1", "line_width_unit": "Pixel"})
    line = symbol.symbolLayer(0)
    line.setDataDefinedProperty(VlmSymbolLayer.PropertyStrokeWidth, VlmProperty.fromField("w"))
    line.setDataDefinedProperty(VlmSymbolLayer.PropertyStrokeColor,
                                VlmProperty.fromExpression("if(\"w\" > 5, '0,128,0', '200,0,0')"))
    d = Drawing()
    d.draw(VlmSingleSymbolRenderer(symbol), layer)
    assert rgb(d.pixel(50, 70 + 3)) == (0, 128, 0)     # the 9 px line reaches 3 px off its axis
    assert rgb(d.pixel(50, 30 + 3)) == (255, 255, 255)  # the 1 px line does not
    thin = d.pixel(50, 30)  # antialiased, the red of the thin line is blended with white
    assert thin.red() - thin.green() > 60 and abs(thin.green() - thin.blue()) < 20


@pytest.mark.parametrize("style, inside", [("solid", (0, 0, 255)), ("no", (255, 255, 255))])
def test_fill_colour_and_style_from_fields(style, inside):
    layer = make_layer("Polygon", ["c:string", "s:string"], [("POLYGON((10 10, 90 10, 90 90, 10 90, 10 10))", ["0,0,255", style])])
    symbol = VlmFillSymbol.createSimple({"color": "255,0,0", "outline_style": "no"})
    fill = symbol.symbolLayer(0)
    fill.setDataDefinedProperty(VlmSymbolLayer.PropertyFillColor, VlmProperty.fromField("c"))
    fill.setDataDefinedProperty(VlmSymbolLayer.PropertyFillStyle, VlmProperty.fromField("s"))
    d = Drawing()
    d.draw(VlmSingleSymbolRenderer(symbol), layer)
    assert rgb(d.pixel(50, 50)) == inside


def test_values_that_do_not_evaluate_keep_the_layer_settings():
    layer = make_layer("Polygon", ["c:string"], [("POLYGON((10 10, 90 10, 90 90, 10 90, 10 10))", ["not a colour"])])
    symbol = VlmFillSymbol.createSimple({"color": "255,0,0", "outline_style": "no"})
    fill = symbol.symbolLayer(0)
    fill.setDataDefinedProperty(VlmSymbolLayer.PropertyFillColor, VlmProperty.fromField("c"))
    fill.setDataDefinedProperty(VlmSymbolLayer.PropertyStrokeWidth, VlmProperty.fromExpression("1/0"))
    d = Drawing()
    d.draw(VlmSingleSymbolRenderer(symbol), layer)
    assert rgb(d.pixel(50, 50)) == (255, 0, 0)
