"""Rules and the rule-based renderer: filters, scale ranges, else rules, nested rules and
symbol levels drawn on images; legend items; rule ownership; XML and SLD round trips; the
conversion of other renderers to rules."""

import gc

import pytest
from PyQt5.QtCore import Qt
from PyQt5.QtGui import QColor
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmRuleBasedRenderer, VlmMarkerSymbol, VlmLineSymbol, VlmFeatureRenderer,
                        VlmSimpleLineSymbolLayer, VlmReadWriteContext, VlmRenderContext, VlmWkbTypes,
                        VlmCategorizedSymbolRenderer, VlmRendererCategory, VlmGraduatedSymbolRenderer,
                        VlmRendererRange, VlmSingleSymbolRenderer)
from conftest import make_layer, Drawing, rgb

Rule = VlmRuleBasedRenderer.Rule


def marker(color, size=6):
    return VlmMarkerSymbol.createSimple({"color": color, "size": str(size), "outline_style": "no"})


@pytest.fixture
def points():
    return make_layer("Point", ["kind:string", "n:integer"], [
        ("Point(20 20)", ["a", 1]), ("Point(50 50)", ["b", 5]), ("Point(80 80)", ["c", 9])])


def test_rule_defaults_scale_dependence_and_children():
    r = Rule(None)
    assert (r.symbol(), r.parent(), r.maximumScale(), r.minimumScale()) == (None, None, 0.0, 0.0)
    assert (r.filterExpression(), r.label(), r.description(), r.isElse(), r.dependsOnScale()) == ("", "", "", False, False)
    r.setMaximumScale(1000.0)
    assert r.dependsOnScale()
    r.setMaximumScale(0.0)
    assert not r.dependsOnScale()
    child = Rule(marker("1,1,1"), label="child")
    r.appendChild(child)
    assert child.parent() is r
    kids = r.children()
    kids.clear()
    assert len(r.children()) == 1
    taken = r.takeChild(child)
    assert taken is child and child.parent() is None
    assert r.collectZLevels() == [] or isinstance(r.collectZLevels(), (list, set))
    assert r.symbols() == [] and len(child.symbols()) == 1
    with pytest.raises(TypeError):
        child.symbols(None)


def test_rule_deleted_by_the_library_detaches_its_wrapper():
    root = Rule(None)
    child = Rule(marker("1,1,1"))
    root.appendChild(child)
    root.removeChild(child)
    with pytest.raises(RuntimeError):
        child.label()
    renderer = VlmRuleBasedRenderer(root)
    assert renderer.rootRule() is root
    with pytest.raises(ValueError):
        VlmRuleBasedRenderer(root)          # held by the first renderer
    other = Rule(None)
    other.appendChild(Rule(None))
    with pytest.raises(ValueError):
        root.appendChild(other.children()[0])   # held by another tree
    del renderer
    gc.collect()
    with pytest.raises(RuntimeError):
        root.children()


def rules_renderer():
    root = Rule(None)
    root.appendChild(Rule(marker("255,0,0"), filterExp="\"kind\" = 'a'", label="A"))
    root.appendChild(Rule(marker("0,0,255"), filterExp="\"n\" > 3 AND \"n\" < 7", label="mid"))
    root.appendChild(Rule(marker("0,160,0"), elseRule=True, label="else"))
    return VlmRuleBasedRenderer(root)


def test_filters_and_else_rule_drawn(points):
    d = Drawing()
    d.draw(rules_renderer(), points)
    assert rgb(d.pixel(20, 20)) == (255, 0, 0)
    assert rgb(d.pixel(50, 50)) == (0, 0, 255)
    assert rgb(d.pixel(80, 80)) == (0, 160, 0)
    assert int(rules_renderer().capabilities()) == 28


def test_scale_ranges_and_nested_rules(points):
    root = Rule(None)
    near = Rule(None, maximumScale=0, minimumScale=5000, label="near")    # zoomed in beyond 1:5000
    near.appendChild(Rule(marker("255,0,0"), filterExp="\"n\" < 5"))
    near.appendChild(Rule(marker("0,0,255"), elseRule=True))
    far = Rule(marker("0,0,0"), maximumScale=5000, label="far")
    root.appendChild(near)
    root.appendChild(far)
    r = VlmRuleBasedRenderer(root)
    d = Drawing(scale=1000)
    d.draw(r, points)
    assert rgb(d.pixel(20, 20)) == (255, 0, 0)
    assert rgb(d.pixel(50, 50)) == (0, 0, 255)
    d2 = Drawing(scale=100000)
    d2.draw(r, points)
    assert rgb(d2.pixel(20, 20)) == (0, 0, 0)
    assert rgb(d2.pixel(50, 50)) == (0, 0, 0)
    items = r.legendSymbolItems()
    assert [(i.label(), i.level()) for i in items][:2] == [("near", 0), ("", 1)]
    assert items[1].parentRuleKey() == near.ruleKey()


def cased(core):
    symbol = VlmLineSymbol.createSimple({"line_color": "0,0,0", "line_width": "3"})
    inner = VlmSimpleLineSymbolLayer(QColor(core), 1.0)
    inner.setRenderingPass(1)
    symbol.appendSymbolLayer(inner)
    return symbol


@pytest.mark.parametrize("levels, expected", [(False, (0, 0, 0)), (True, (255, 0, 0))])
def test_symbol_levels_order_the_passes(levels, expected):
    # two crossing roads: the second one's casing hides the first one's core at the crossing
    # unless all cores are drawn after all casings
    layer = make_layer("LineString", ["k:integer"], [("LineString(50 0, 50 100)", [1]), ("LineString(0 50, 100 50)", [2])])
    root = Rule(None)
    root.appendChild(Rule(cased("#ff0000"), filterExp='"k" = 1'))
    root.appendChild(Rule(cased("#ff0000"), filterExp='"k" = 2'))
    r = VlmRuleBasedRenderer(root)
    r.setUsingSymbolLevels(levels)
    d = Drawing()
    d.draw(r, layer)
    assert rgb(d.pixel(50, 53)) == expected   # on the vertical core, inside the horizontal casing
    assert rgb(d.pixel(50, 20)) == (255, 0, 0)


def test_queries_and_legend_checks(points):
    r = rules_renderer()
    f = [x for x in points.getFeatures()]
    ctx = VlmRenderContext()
    assert [s.color().name() for s in r.symbolsForFeature(f[2], ctx)] == ["#00a000"]
    keys = r.legendKeysForFeature(f[0], ctx)
    a_key = r.rootRule().children()[0].ruleKey()
    assert a_key in keys
    r.checkLegendSymbolItem(a_key, False)
    assert not r.legendSymbolItemChecked(a_key)
    assert r.rootRule().children()[0].active() is False
    assert r.usedAttributes(ctx) >= {"kind", "n"}


def test_render_queue_and_arguments_are_not_changed(points):
    rule = Rule(marker("1,1,1"))
    f = next(iter(points.getFeatures()))
    ftr = VlmRuleBasedRenderer.FeatureToRender(f, 3)
    assert ftr.flags == 3
    level = VlmRuleBasedRenderer.RenderLevel(5)
    assert level.zIndex == 5 and level.jobs == []
    text = "abc"
    ctx = VlmRenderContext()
    rule.startRender(ctx, points.fields(), text)
    assert text == "abc"
    result = rule.renderFeature(ftr, ctx, [level])
    rule.stopRender(ctx)
    assert result in (Rule.Rendered, Rule.Filtered, Rule.Inactive)
    assert level.jobs == []
    symbols = {"x": marker("2,2,2")}
    doc = QDomDocument()
    rule.save(doc, symbols)
    assert list(symbols) == ["x"]


def test_xml_round_trip(points):
    r = rules_renderer()
    r.rootRule().children()[1].setActive(False)
    r.setUsingSymbolLevels(True)
    doc = QDomDocument()
    doc.appendChild(r.save(doc, VlmReadWriteContext()))
    doc2 = QDomDocument()
    assert doc2.setContent(doc.toString())
    back = VlmFeatureRenderer.load(doc2.documentElement(), VlmReadWriteContext())
    assert type(back) is VlmRuleBasedRenderer and back.usingSymbolLevels()
    src, dst = r.rootRule().children(), back.rootRule().children()
    assert [(x.label(), x.filterExpression(), x.isElse(), x.active(), x.ruleKey()) for x in dst] == \
           [(x.label(), x.filterExpression(), x.isElse(), x.active(), x.ruleKey()) for x in src]
    assert dst[0].symbol().color().name() == "#ff0000"


def test_sld_round_trip(points):
    doc = QDomDocument()
    named = doc.createElement("NamedLayer")
    doc.appendChild(named)
    named.appendChild(rules_renderer().writeSld(doc, "rules"))
    doc2 = QDomDocument()
    assert doc2.setContent(doc.toString())
    err = ""
    back = VlmFeatureRenderer.loadSld(doc2.documentElement(), VlmWkbTypes.PointGeometry, err)
    assert type(back) is VlmRuleBasedRenderer
    rules = back.rootRule().children()
    assert [r.label() for r in rules] == ["A", "mid", "else"]
    assert rules[2].isElse()
    d = Drawing()
    d.draw(back, points)
    assert rgb(d.pixel(20, 20)) == (255, 0, 0)
    assert rgb(d.pixel(50, 50)) == (0, 0, 255)
    assert rgb(d.pixel(80, 80)) == (0, 160, 0)


def test_convert_categorized_and_graduated_to_rules(points):
    cat = VlmCategorizedSymbolRenderer("kind", [VlmRendererCategory("a", marker("255,0,0"), "A"),
                                                VlmRendererCategory("", marker("0,0,255"), "rest")])
    rb = VlmRuleBasedRenderer.convertFromRenderer(cat)
    assert [r.filterExpression() for r in rb.rootRule().children()] == ["\"kind\" = 'a'", "ELSE"]
    d = Drawing()
    d.draw(rb, points)
    assert rgb(d.pixel(20, 20)) == (255, 0, 0) and rgb(d.pixel(80, 80)) == (0, 0, 255)

    grad = VlmGraduatedSymbolRenderer("n", [VlmRendererRange(0, 5, marker("255,0,0"), "low"),
                                            VlmRendererRange(5, 10, marker("0,0,255"), "high")])
    rb2 = VlmRuleBasedRenderer.convertFromRenderer(grad)
    d2 = Drawing()
    d2.draw(rb2, points)
    assert rgb(d2.pixel(20, 20)) == (255, 0, 0)
    assert rgb(d2.pixel(50, 50)) == (255, 0, 0)   # 5 is in the first class only
    assert rgb(d2.pixel(80, 80)) == (0, 0, 255)
    single = VlmSingleSymbolRenderer.convertFromRenderer(rb2)
    assert single.symbol().color().name() == "#ff0000"

    scaled = Rule(marker("1,1,1"))
    VlmRuleBasedRenderer.refineRuleScales(scaled, [1000, 10000])
    assert [(c.maximumScale(), c.minimumScale()) for c in scaled.children()] == [(10000, 0), (1000, 10000), (0, 1000)]
