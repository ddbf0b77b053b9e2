"""Grouped features of the point-distance renderers, their label drawing, and the drawing hook
that stays the library's own."""

import gc

import pytest
from PyQt5.QtCore import QPointF
from PyQt5.QtGui import QColor

from velm._core import (VlmFeature, VlmMarkerSymbol, VlmPointClusterRenderer, VlmPointDisplacementRenderer,
                        VlmPointDistanceRenderer, VlmSymbolRenderContext, VlmUnitTypes)

from conftest import Drawing

GroupedFeature = VlmPointDistanceRenderer.GroupedFeature


def marker(color="255,0,0"):
    return VlmMarkerSymbol.createSimple({"color": color, "size": "2"})


def test_grouped_feature_fields_and_defaults():
    f = VlmFeature()
    f.setId(3)
    g = GroupedFeature(f, marker(), True)
    assert g.label == "" and g.isSelected is True and g.feature.id() == 3
    assert isinstance(g.symbol(), VlmMarkerSymbol) and g.symbol().color().red() == 255
    assert GroupedFeature(f, None, False, "x").symbol() is None

    # the attribute refers to the stored feature, not to a copy
    g.feature.setId(7)
    assert g.feature.id() == 7 and f.id() == 3
    g.isSelected = 0
    assert g.isSelected is False
    g.label = "name"
    assert g.label == "name"
    with pytest.raises(TypeError):
        g.feature = None
    assert g.label == "name" and g.feature.id() == 7


def test_grouped_feature_copies_share_the_symbol():
    g = GroupedFeature(VlmFeature(), marker("0,0,255"), False)
    copy = GroupedFeature(g)
    assert copy.symbol() is g.symbol()
    symbol = copy.symbol()
    del g
    gc.collect()
    # the copy keeps the shared symbol alive
    assert symbol.color().blue() == 255 and copy.symbol().color().blue() == 255
    with pytest.raises(TypeError):
        GroupedFeature(g=copy)


@pytest.mark.parametrize("make,name", [(VlmPointDisplacementRenderer, "VlmPointDisplacementRenderer"),
                                       (VlmPointClusterRenderer, "VlmPointClusterRenderer")])
@pytest.mark.parametrize("args", [(), (1, 2, 3), (QPointF(1, 1), None, [])])
def test_draw_group_is_private(make, name, args):
    with pytest.raises(TypeError, match=name + r"\.drawGroup\(\) is a private method"):
        make().drawGroup(*args)


def test_python_draw_group_is_not_called_by_the_library(drawing):
    from conftest import make_layer
    calls = []

    class Mine(VlmPointDisplacementRenderer):
        def drawGroup(self, *args):
            calls.append(args)

    r = Mine()
    r.setTolerance(20)
    r.setToleranceUnit(VlmUnitTypes.RenderPixels)
    layer = make_layer("Point", ["id:integer"], [("POINT(50 50)", [1]), ("POINT(51 50)", [2])])
    drawing.draw(r, layer)
    assert calls == []


@pytest.mark.parametrize("make", [VlmPointDisplacementRenderer, VlmPointClusterRenderer])
def test_draw_labels_places_each_label_at_its_shift(make):
    d = Drawing(size=120)
    r = make()
    r.setLabelColor(QColor(0, 0, 255))
    group = [GroupedFeature(VlmFeature(), marker(), False, "WWW"),
             GroupedFeature(VlmFeature(), marker(), False, ""),
             GroupedFeature(VlmFeature(), marker(), False, "MMM")]
    ctx = VlmSymbolRenderContext(d.context, VlmUnitTypes.RenderPixels)
    # the second label is empty and the third has no shift: only the first is drawn
    r.drawLabels(QPointF(10, 40), ctx, [QPointF(0, 0), QPointF(60, 40)], group)
    d.painter.end()

    def blue_in(x0, y0, x1, y1):
        return any(QColor(d.image.pixel(x, y)).blue() > 150 and QColor(d.image.pixel(x, y)).red() < 100
                   for x in range(x0, x1) for y in range(y0, y1))

    assert blue_in(10, 25, 50, 41)          # the text sits on its base line at (10, 40)
    assert not blue_in(60, 60, 120, 100)    # no label for the empty one
    assert not blue_in(0, 45, 120, 120)
    with pytest.raises(TypeError):
        r.drawLabels(QPointF(0, 0), ctx, [QPointF(0, 0)], [None])
