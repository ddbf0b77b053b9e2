"""Ranges, the range label format and the graduated renderer: every classification mode
checked against independent computations, degenerate values, drawing, legends, XML and SLD."""

import itertools
import math
import random

import numpy
import pytest
from PyQt5.QtGui import QColor
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmRendererRange, VlmRendererRangeLabelFormat, VlmGraduatedSymbolRenderer,
                        VlmMarkerSymbol, VlmFillSymbol, VlmFeatureRenderer, VlmReadWriteContext,
                        VlmGradientColorRamp, VlmSingleSymbolRenderer, VlmRenderContext)
from conftest import make_layer, Drawing, rgb

G = VlmGraduatedSymbolRenderer


def values_layer(values):
    return make_layer("Point", ["v:double"], [("Point(%d 1)" % i, [v]) for i, v in enumerate(values)])


def bounds(r):
    return [(x.lowerValue(), x.upperValue()) for x in r.ranges()]


def classify(values, mode, n, **kw):
    r = G("v")
    r.updateClasses(values_layer(values), mode, n, **kw)
    return r


random.seed(7)
DATA = [round(random.gauss(50, 15), 3) for _ in range(200)] + [1.0, 99.5]


def test_range_basics():
    r = VlmRendererRange()
    assert (r.lowerValue(), r.upperValue(), r.symbol(), r.label(), r.renderState()) == (0.0, 0.0, None, "", True)
    a = VlmRendererRange(0, 1, None, "a")
    b = VlmRendererRange(1, 2, VlmMarkerSymbol.createSimple({}), "b", False)
    assert a < b and not (a >= b) and b >= a
    a.swap(b)
    assert (a.label(), b.label()) == ("b", "a") and a.symbol() is not None
    with pytest.raises(TypeError):
        a.swap(None)


@pytest.mark.parametrize("fmt, precision, trim, lower, upper, text", [
    (None, None, None, 1, 2.5, "1.0000 - 2.5000"),
    ("%1 - %2", 4, True, 1, 2.5, "1 - 2.5"),
    ("from %1 to %2", 2, False, -0.001, 10, "from 0.00 to 10.00"),
    ("%1..%2", -2, False, 1234, 98765, "1200..98800"),
    ("%1-%2", 0, False, 0.4, 2.6, "0-3"),
])
def test_label_format_texts(fmt, precision, trim, lower, upper, text):
    f = VlmRendererRangeLabelFormat() if fmt is None else VlmRendererRangeLabelFormat(fmt, precision, trim)
    assert f.labelForLowerUpper(lower, upper) == text
    assert f.labelForRange(VlmRendererRange(lower, upper, None, "")) == text


def test_label_format_defaults_bounds_and_xml():
    f = VlmRendererRangeLabelFormat("%1 to %2")
    assert (f.precision(), f.trimTrailingZeroes()) == (4, False)
    f.setPrecision(99)
    assert f.precision() == VlmRendererRangeLabelFormat.MAX_PRECISION
    with pytest.raises(TypeError):
        VlmRendererRangeLabelFormat(other=f)
    copy = VlmRendererRangeLabelFormat(f)
    assert copy == f
    doc = QDomDocument()
    e = doc.createElement("labelformat")
    f.saveToDomElement(e)
    back = VlmRendererRangeLabelFormat()
    back.setFromDomElement(e)
    assert back == f and back != VlmRendererRangeLabelFormat()


def test_equal_interval_matches_linspace():
    r = classify(DATA, G.EqualInterval, 5)
    edges = numpy.linspace(min(DATA), max(DATA), 6)
    assert numpy.allclose([b for _, b in bounds(r)], edges[1:])
    assert bounds(r)[0][0] == min(DATA)


def test_quantile_matches_numpy():
    r = classify(DATA, G.Quantile, 4)
    expected = numpy.quantile(DATA, [0.25, 0.5, 0.75, 1.0])
    assert numpy.allclose([b for _, b in bounds(r)], expected)


def ssd(groups):
    return sum(sum((x - sum(g) / len(g)) ** 2 for x in g) for g in groups)


def test_jenks_is_the_optimal_partition():
    values = sorted([1, 2, 2.5, 3, 9, 10, 11, 10.5, 20, 21, 22.5, 40, 41])
    k = 3
    r = classify(values, G.Jenks, k)
    uppers = [b for _, b in bounds(r)]
    groups, start = [], 0
    for u in uppers:
        end = max(i for i, v in enumerate(values) if v <= u) + 1
        groups.append(values[start:end])
        start = end
    best = min(ssd([values[:i], values[i:j], values[j:]])
               for i, j in itertools.combinations(range(1, len(values)), 2))
    assert len(groups) == k and math.isclose(ssd(groups), best)


def test_stddev_breaks_are_steps_of_the_deviation():
    r = classify(DATA, G.StdDev, 6)
    mean, sd = numpy.mean(DATA), numpy.std(DATA)
    inner = [b for _, b in bounds(r)][:-1]
    assert len(inner) >= 3
    units = [(b - mean) / sd for b in inner]
    step = units[1] - units[0]
    assert any(math.isclose(step, s) for s in (0.5, 1.0, 2.0))
    assert all(math.isclose((u - units[0]) / step, round((u - units[0]) / step), abs_tol=1e-9) for u in units)
    assert bounds(r)[-1][1] == max(DATA)


def test_pretty_breaks_are_round_and_cover_the_values():
    r = classify(DATA, G.Pretty, 5)
    b = bounds(r)
    edges = [b[0][0]] + [u for _, u in b]
    steps = {round(y - x, 9) for x, y in zip(edges, edges[1:])}
    assert len(steps) == 1
    step = steps.pop()
    mantissa = step / 10 ** math.floor(math.log10(step))
    assert round(mantissa, 6) in (1, 2, 5)
    assert edges[0] <= min(DATA) and edges[-1] >= max(DATA)
    assert all(math.isclose(e / step, round(e / step)) for e in edges)


def test_symmetric_equal_interval_and_make_breaks_symmetric():
    breaks = G.calcEqualIntervalBreaks(-10, 30, 8, True, 0, False)
    inner = breaks[:-1]
    assert breaks[-1] == 30
    assert 0 in inner
    assert sorted(-b for b in inner if b < 0) == sorted(b for b in inner if b > 0)
    astride = G.calcEqualIntervalBreaks(-10, 30, 8, True, 0, True)
    assert 0 not in astride[:-1]
    assert sorted(-b for b in astride[:-1] if b < 0) == sorted(b for b in astride[:-1] if b > 0)
    raw = [-6.0, -3.0, 0.0, 3.0, 6.0, 9.0, 12.0]
    result = G.makeBreaksSymmetric(raw, 0.0, True)
    assert raw == [-6.0, -3.0, 0.0, 3.0, 6.0, 9.0, 12.0]   # the caller's list is unchanged
    assert result == [-6.0, -3.0, 3.0, 6.0, 12.0]


@pytest.mark.parametrize("values, expected", [
    ([], []),
    ([None, None], []),
    ([4.0, 4.0, 4.0], [(4.0, 4.0)]),
    ([float("nan"), 1.0, float("inf"), 3.0, float("-inf")], None),
])
@pytest.mark.parametrize("mode", [G.EqualInterval, G.Quantile, G.Jenks, G.StdDev, G.Pretty])
def test_degenerate_values_give_sensible_classes(values, expected, mode):
    r = classify(values, mode, 4)
    if expected is not None:
        assert bounds(r) == expected
    else:
        b = bounds(r)
        assert b and all(math.isfinite(x) for pair in b for x in pair)
        assert min(x for x, _ in b) <= 1.0 and max(y for _, y in b) >= 3.0


@pytest.fixture
def polygons():
    rows = [("Polygon((%d 10, %d 10, %d 90, %d 90, %d 10))" % (x, x + 20, x + 20, x, x), [v])
            for x, v in ((0, 1.0), (40, 5.0), (80, 9.0))]
    return make_layer("Polygon", ["v:double"], rows)


def test_graduated_colours_drawn(polygons):
    symbol = VlmFillSymbol.createSimple({"color": "0,0,0", "outline_style": "no"})
    r = G.createRenderer(polygons, "v", 3, G.EqualInterval, symbol,
                         VlmGradientColorRamp(QColor(255, 0, 0), QColor(0, 0, 255)))
    assert [x.label() for x in r.ranges()] == ["1.0000 - 3.6667", "3.6667 - 6.3333", "6.3333 - 9.0000"]
    d = Drawing()
    d.draw(r, polygons)
    assert rgb(d.pixel(10, 50)) == (255, 0, 0)
    mid = rgb(d.pixel(50, 50))
    assert abs(mid[0] - 127.5) <= 1 and mid[1] == 0 and abs(mid[2] - 127.5) <= 1
    assert rgb(d.pixel(90, 50)) == (0, 0, 255)
    assert rgb(d.pixel(30, 50)) == (255, 255, 255)
    assert int(r.capabilities()) == 9 and r.legendClassificationAttribute() == "v"
    items = r.legendSymbolItems()
    assert [i.ruleKey() for i in items] == ["0", "1", "2"] and items[0].label() == "1.0000 - 3.6667"


def test_graduated_by_size_and_range_edits(polygons):
    r = G("v")
    r.setSourceSymbol(VlmMarkerSymbol.createSimple({}))
    layer = values_layer([0, 10, 20, 30])
    r.setGraduatedMethod(G.GraduatedSize)
    r.updateClasses(layer, G.EqualInterval, 3)
    r.setSymbolSizes(2, 6)
    assert [x.symbol().size() for x in r.ranges()] == [2, 4, 6]
    assert (r.minSymbolSize(), r.maxSymbolSize()) == (2, 6)
    refused = VlmMarkerSymbol.createSimple({"color": "1,2,3"})
    assert not r.updateRangeSymbol(10, refused)
    assert refused.color().name() == "#010203"
    r.addBreak(15)
    assert [round(u, 6) for _, u in bounds(r)] == [10, 15, 20, 30]
    assert not r.rangesHaveGaps() and not r.rangesOverlap()
    r.updateRangeUpperValue(0, 8)
    assert r.rangesHaveGaps() and r.ranges()[0].label() == "0.0000 - 8.0000"


def test_xml_round_trip_and_sld(polygons):
    r = G.createRenderer(polygons, "v", 3, G.Quantile, VlmFillSymbol.createSimple({}),
                         VlmGradientColorRamp(QColor(255, 0, 0), QColor(0, 0, 255)),
                         VlmRendererRangeLabelFormat("%1 to %2", 1, True))
    r.updateRangeRenderState(1, False)
    doc = QDomDocument()
    doc.appendChild(r.save(doc, VlmReadWriteContext()))
    doc2 = QDomDocument()
    assert doc2.setContent(doc.toString())
    back = VlmFeatureRenderer.load(doc2.documentElement(), VlmReadWriteContext())
    assert type(back) is G and back.mode() == G.Quantile
    assert bounds(back) == bounds(r)
    assert [x.renderState() for x in back.ranges()] == [True, False, True]
    assert back.labelFormat() == r.labelFormat()
    assert back.sourceColorRamp().color2().name() == "#0000ff"

    sld = QDomDocument()
    style = r.writeSld(sld, "g")
    rules = style.elementsByTagName("se:Rule")
    assert rules.count() == 3
    first = rules.at(0).toElement().firstChildElement("ogc:Filter").firstChildElement("ogc:And")
    assert first.firstChildElement().tagName() == "ogc:PropertyIsGreaterThanOrEqualTo"
    second = rules.at(1).toElement().firstChildElement("ogc:Filter").firstChildElement("ogc:And")
    assert second.firstChildElement().tagName() == "ogc:PropertyIsGreaterThan"


def test_convert_from_single_symbol():
    g = G.convertFromRenderer(VlmSingleSymbolRenderer(VlmMarkerSymbol.createSimple({"color": "5,5,5"})))
    assert type(g) is G and g.sourceSymbol().color().name() == "#050505"
    assert G.convertFromRenderer(None) is None
