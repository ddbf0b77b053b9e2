"""Hit tests: which symbols and legend keys of a categorized layer are visible in a map."""

import pytest

from velm._core import (VlmMapHitTest, VlmCategorizedSymbolRenderer, VlmRendererCategory, VlmFillSymbol,
                        VlmGeometry)
from maphelpers import make_layer, settings


@pytest.fixture
def categorized():
    layer = make_layer("Polygon", [("Polygon((0 0, 10 0, 10 10, 0 10, 0 0))", [1]),
                                   ("Polygon((200 200, 210 200, 210 210, 200 210, 200 200))", [2]),
                                   ("Polygon((50 50, 60 50, 60 60, 50 60, 50 50))", [3])])
    symbols = {v: VlmFillSymbol.createSimple({"color": c}) for v, c in ((1, "255,0,0"), (2, "0,255,0"), (3, "0,0,255"))}
    layer.setRenderer(VlmCategorizedSymbolRenderer("v", [VlmRendererCategory(v, s, str(v)) for v, s in symbols.items()]))
    return layer


def keys(test, layer):
    return {k for k in ("0", "1", "2") if test.legendKeyVisible(k, layer)}


def test_visible_symbols_in_the_extent_polygon_and_expressions(categorized):
    s = settings([categorized], extent=(0, 0, 100, 100))
    renderer = categorized.renderer()
    categories = renderer.categories()
    red, green, blue = (c.symbol() for c in categories)

    test = VlmMapHitTest(s)
    test.run()
    assert test.symbolVisible(red, categorized) and test.symbolVisible(blue, categorized)
    assert not test.symbolVisible(green, categorized)
    assert keys(test, categorized) == {"0", "2"}

    test = VlmMapHitTest(s, VlmGeometry.fromWkt("Polygon((40 40, 70 40, 70 70, 40 70, 40 40))"))
    test.run()
    assert keys(test, categorized) == {"2"}

    # by keyword the dict goes to the first form: extent and expression together
    test = VlmMapHitTest(s, layerFilterExpression={categorized.id(): '"v" >= 2'})
    test.run()
    assert keys(test, categorized) == {"2"}
    # positional: expressions only, the feature outside the extent counts too
    test = VlmMapHitTest(s, {categorized.id(): '"v" >= 2'})
    test.run()
    assert keys(test, categorized) == {"1", "2"}
    copy = VlmMapHitTest(test)
    assert keys(copy, categorized) == {"1", "2"}
    assert not test.symbolVisible(None, categorized) and not test.legendKeyVisible("1", None)
