"""Features counted per legend key of the layer's renderer, by the counter task itself and
through the layer's countSymbolFeatures()."""

from PyQt5.QtCore import QEventLoop, QTimer

from velm._core import (VlmVectorLayerFeatureCounter, VlmCategorizedSymbolRenderer, VlmRendererCategory,
                        VlmMarkerSymbol, VlmRuleBasedRenderer)
from conftest import make_layer


def layer_with_categories():
    layer = make_layer("Point", ["kind:string"], [("Point(1 1)", [k]) for k in "aababcx"] + [("Point(2 2)", [None])])
    layer.setRenderer(VlmCategorizedSymbolRenderer("kind", [
        VlmRendererCategory("a", VlmMarkerSymbol.createSimple({}), "A"),
        VlmRendererCategory("b", VlmMarkerSymbol.createSimple({}), "B", False),   # counted although not drawn
        VlmRendererCategory("", VlmMarkerSymbol.createSimple({}), "other")]))
    return layer


def test_counter_counts_each_legend_key():
    layer = layer_with_categories()
    counter = VlmVectorLayerFeatureCounter(layer)
    seen = []
    counter.symbolsCounted.connect(lambda: seen.append(1))
    assert counter.run()
    assert seen == [1]
    assert [counter.featureCount(k) for k in ("0", "1", "2")] == [3, 2, 3]
    assert counter.featureCount("no such key") == -1


def test_layer_counts_in_a_task():
    layer = layer_with_categories()
    assert layer.featureCount("0") == -1
    loop = QEventLoop()
    layer.symbolFeatureCountMapChanged.connect(loop.quit)
    QTimer.singleShot(120000, loop.quit)
    assert isinstance(layer.countSymbolFeatures(), VlmVectorLayerFeatureCounter)
    loop.exec_()
    assert layer.featureCount("0") == 3 and layer.featureCount("2") == 3
    assert layer.countSymbolFeatures() is None   # done already
    # a new renderer needs a new count
    root = VlmRuleBasedRenderer.Rule(None)
    rule = VlmRuleBasedRenderer.Rule(VlmMarkerSymbol.createSimple({}), filterExp="\"kind\" = 'a'")
    root.appendChild(rule)
    key = rule.ruleKey()
    layer.setRenderer(VlmRuleBasedRenderer(root))
    assert layer.featureCount(key) == -1
    counter = VlmVectorLayerFeatureCounter(layer)
    assert counter.run() and counter.featureCount(key) == 3
