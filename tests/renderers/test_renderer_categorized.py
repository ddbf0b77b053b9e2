"""Categories and the categorized renderer: drawing by value and by expression, the category
of all other values, legends, filters, XML and SLD round trips and conversions."""

import gc
import warnings

import pytest
from PyQt5.QtCore import QVariant, Qt
from PyQt5.QtGui import QColor
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmRendererCategory, VlmCategorizedSymbolRenderer, VlmMarkerSymbol,
                        VlmFillSymbol, VlmFeatureRenderer, VlmReadWriteContext, VlmGradientColorRamp,
                        VlmSingleSymbolRenderer, VlmWkbTypes, VlmFields, VlmRenderContext)
from conftest import make_layer, Drawing, rgb


def marker(color):
    return VlmMarkerSymbol.createSimple({"color": color, "size": "6", "outline_style": "no"})


def test_category_defaults_copies_and_ownership():
    c = VlmRendererCategory()
    assert c.label() == "" and c.renderState() and c.symbol() is None
    assert c.value() is None   # an invalid variant
    c2 = VlmRendererCategory("a", None, "A")
    assert c2.renderState() and c2.symbol() is None
    s = marker("1,2,3")
    c2.setSymbol(s)
    del s
    gc.collect()
    copy = VlmRendererCategory(c2)
    copy.setLabel("changed")
    assert c2.label() == "A" and copy.symbol().color().name() == "#010203"
    other = VlmRendererCategory(5, None, "five")
    c2.swap(other)
    assert (c2.label(), other.label()) == ("five", "A")
    with pytest.raises(TypeError):
        c2.swap(None)
    doc = QDomDocument()
    with pytest.raises(TypeError):
        c2.toSld(doc, doc.createElement("x"))


@pytest.fixture
def kinds():
    return make_layer("Point", ["kind:string", "n:integer"], [
        ("Point(20 20)", ["a", 1]), ("Point(50 50)", ["b", 2]), ("Point(80 80)", ["zzz", 3]),
        ("Point(20 80)", [None, 4])])


def categorized(attr="kind"):
    return VlmCategorizedSymbolRenderer(attr, [
        VlmRendererCategory("a", marker("255,0,0"), "A"),
        VlmRendererCategory("b", marker("0,0,255"), "B"),
        VlmRendererCategory("", marker("0,160,0"), "others")])


def test_draws_by_value_with_the_category_of_other_values(kinds):
    d = Drawing()
    d.draw(categorized(), kinds)
    assert rgb(d.pixel(20, 20)) == (255, 0, 0)
    assert rgb(d.pixel(50, 50)) == (0, 0, 255)
    assert rgb(d.pixel(80, 80)) == (0, 160, 0)   # unmatched value
    assert rgb(d.pixel(20, 80)) == (0, 160, 0)   # NULL
    assert rgb(d.pixel(80, 20)) == (255, 255, 255)


def test_draws_by_expression(kinds):
    r = VlmCategorizedSymbolRenderer('"n" % 2', [
        VlmRendererCategory(0, marker("255,0,0"), "even"),
        VlmRendererCategory(1, marker("0,0,255"), "odd")])
    assert r.usedAttributes(VlmRenderContext()) == {"n"}
    d = Drawing()
    d.draw(r, kinds)
    assert rgb(d.pixel(20, 20)) == (0, 0, 255)   # n=1
    assert rgb(d.pixel(50, 50)) == (255, 0, 0)   # n=2
    assert rgb(d.pixel(20, 80)) == (255, 0, 0)   # n=4


def test_disabled_category_is_not_drawn_and_filtered(kinds):
    r = categorized()
    assert r.filter() == ""
    assert r.updateCategoryRenderState(0, False)
    fields = kinds.fields()
    assert r.filter(fields) == "(\"kind\") NOT IN ('a') OR (\"kind\") IS NULL"
    r.updateCategoryRenderState(2, False)
    assert r.filter(fields) == "(\"kind\") IN ('b')"
    assert not r.legendSymbolItemChecked("0")
    r.checkLegendSymbolItem("0", True)
    assert r.legendSymbolItemChecked("0")
    r.checkLegendSymbolItem("0", False)
    d = Drawing()
    d.draw(r, kinds)
    assert rgb(d.pixel(20, 20)) == (255, 255, 255)
    assert rgb(d.pixel(50, 50)) == (0, 0, 255)


def test_legend_items_keys_and_capabilities(kinds):
    r = categorized()
    items = r.legendSymbolItems()
    assert [(i.label(), i.ruleKey(), i.isCheckable()) for i in items] == [
        ("A", "0", True), ("B", "1", True), ("others", "2", True)]
    assert items[1].symbol().color().name() == "#0000ff"
    f = next(iter(kinds.getFeatures()))
    assert r.legendKeysForFeature(f, VlmRenderContext()) == {"0"}
    assert int(r.capabilities()) == 9
    assert r.legendClassificationAttribute() == r.classAttribute() == "kind"
    symbol, found = r.symbolForValue2("b")
    assert found and symbol.color().name() == "#0000ff"


def test_category_edits_only_through_the_renderer():
    r = categorized()
    cats = r.categories()
    cats[0].setLabel("changed")
    assert r.categories()[0].label() == "A"
    cat = VlmRendererCategory("c", marker("1,1,1"), "C")
    r.addCategory(cat)
    cat.setLabel("x")
    del cat
    assert r.categories()[3].label() == "C"
    assert r.categoryIndexForValue("b") == 1 and r.categoryIndexForValue("q") == -1
    assert r.categoryIndexForLabel("C") == 3
    r.moveCategory(0, 2)
    assert [c.label() for c in r.categories()] == ["B", "others", "A", "C"]
    r.moveCategory(**{"from": 2, "to": 0})
    assert r.categories()[0].label() == "A"
    with pytest.raises(TypeError):
        r.moveCategory(from_=0, to=1)
    r.sortByLabel(Qt.DescendingOrder)
    assert [c.label() for c in r.categories()] == ["others", "C", "B", "A"]
    refused = marker("9,9,9")
    assert not r.updateCategorySymbol(17, refused)
    assert refused.color().name() == "#090909"   # still the caller's


def test_deprecated_members_warn():
    r = categorized()
    with pytest.warns(DeprecationWarning):
        r.skipRender()
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(DeprecationWarning):
            r.symbolForValue("a")


def test_colour_ramp_and_symbol_updates():
    r = categorized()
    ramp = VlmGradientColorRamp(QColor(0, 0, 0), QColor(255, 255, 255))
    r.updateColorRamp(ramp)
    assert [c.symbol().color().name() for c in r.categories()] == ["#000000", "#808080", "#ffffff"]
    assert isinstance(r.sourceColorRamp(), VlmGradientColorRamp)
    base = VlmMarkerSymbol.createSimple({"size": "9"})
    r.updateSymbols(base)
    assert [c.symbol().size() for c in r.categories()] == [9, 9, 9]
    assert r.categories()[2].symbol().color().name() == "#ffffff"
    assert base.size() == 9   # not taken


def test_xml_round_trip(kinds):
    r = categorized()
    r.updateCategoryRenderState(1, False)
    r.addCategory(VlmRendererCategory(7, marker("1,2,3"), "seven"))
    r.setSourceSymbol(marker("4,5,6"))
    r.setSourceColorRamp(VlmGradientColorRamp(QColor(10, 0, 0), QColor(0, 0, 10)))
    doc = QDomDocument()
    doc.appendChild(r.save(doc, VlmReadWriteContext()))
    doc2 = QDomDocument()
    assert doc2.setContent(doc.toString())
    back = VlmFeatureRenderer.load(doc2.documentElement(), VlmReadWriteContext())
    assert type(back) is VlmCategorizedSymbolRenderer
    assert back.classAttribute() == "kind"
    assert [(c.value(), c.label(), c.renderState()) for c in back.categories()] == [
        ("a", "A", True), ("b", "B", False), ("", "others", True), (7, "seven", True)]
    assert back.categories()[3].symbol().color().name() == "#010203"
    assert back.sourceSymbol().color().name() == "#040506"
    assert back.sourceColorRamp().color1().name() == "#0a0000"


def test_sld_rules_with_filters():
    r = categorized()
    doc = QDomDocument()
    style = r.writeSld(doc, "kinds")
    rules = style.elementsByTagName("se:Rule")
    assert rules.count() == 3
    first = rules.at(0).toElement()
    assert first.firstChildElement("se:Name").text() == "A"
    eq = first.firstChildElement("ogc:Filter").firstChildElement("ogc:PropertyIsEqualTo")
    assert eq.firstChildElement("ogc:PropertyName").text() == "kind"
    assert eq.firstChildElement("ogc:Literal").text() == "a"
    assert rules.at(2).toElement().firstChildElement("ogc:Filter").isNull()   # all other values


def test_convert_from_other_renderers():
    single = VlmSingleSymbolRenderer(marker("7,7,7"))
    c = VlmCategorizedSymbolRenderer.convertFromRenderer(single)
    assert type(c) is VlmCategorizedSymbolRenderer
    assert c.sourceSymbol().color().name() == "#070707"
    back = VlmSingleSymbolRenderer.convertFromRenderer(categorized())
    assert back.symbol().color().name() == "#ff0000"
    assert VlmCategorizedSymbolRenderer.convertFromRenderer(None) is None


@pytest.mark.parametrize("values", [[], [None, None], ["only"], [float("nan"), 1.0, float("inf")]])
def test_categories_from_degenerate_values(values):
    cats = VlmCategorizedSymbolRenderer.createCategories(values, marker("1,1,1"), VlmGradientColorRamp())
    assert len(cats) == len(values)
    layer = make_layer("Point", ["v:double"], [("Point(50 50)", [None])])
    d = Drawing()
    d.draw(VlmCategorizedSymbolRenderer("v", cats), layer)   # no crash, sensible drawing


@pytest.mark.parametrize("case_sensitive, tolerant, matched, unmatched_values", [
    (True, False, 1, ["park", "Forest", "water-way"]),
    (False, False, 2, ["park", "water-way"]),
    (False, True, 3, ["park"]),
])
def test_match_to_symbols_takes_the_style_symbols_by_name(case_sensitive, tolerant, matched, unmatched_values):
    from velm._core import VlmStyle, VlmSymbol, VlmLineSymbol
    style = VlmStyle()
    style.createMemoryDatabase()
    style.addSymbol("forest", marker("0,128,0"))
    style.addSymbol("Lake", marker("0,0,255"))
    style.addSymbol("waterway", marker("0,255,255"))
    style.addSymbol("spare", marker("1,2,3"))
    style.addSymbol("Forest line", VlmLineSymbol.createSimple({}))
    cats = [VlmRendererCategory(v, marker("255,0,0"), v) for v in ["Lake", "park", "Forest", "water-way"]]
    renderer = VlmCategorizedSymbolRenderer("kind", cats)
    count, values, names = renderer.matchToSymbols(style, VlmSymbol.Marker, case_sensitive, tolerant)
    assert count == matched and values == unmatched_values
    # Only marker symbols are candidates; the ones no category took are reported.
    assert "Forest line" not in names and "spare" in names
    colours = {c.value(): c.symbol().color().name() for c in renderer.categories()}
    assert colours["Lake"] == "#0000ff" and colours["park"] == "#ff0000"
    # The renderer holds copies: the style's symbols are unchanged and still its own.
    assert style.symbolRef("Lake").color().name() == "#0000ff"
    assert renderer.matchToSymbols(None, VlmSymbol.Marker) == (0, [], [])
