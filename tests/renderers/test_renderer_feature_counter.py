"""Features counted per legend key of the layer's renderer, by the counter task itself and
through the layer's countSymbolFeatures()."""

import concurrent.futures
import os
import sys

from PyQt5.QtCore import QEventLoop, QTimer

from velm._core import (VlmVectorLayerFeatureCounter, VlmCategorizedSymbolRenderer, VlmRendererCategory,
                        VlmMarkerSymbol, VlmRuleBasedRenderer)
from conftest import make_layer
import hangwatch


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


# Layers removed while their counts are being taken: the counter announces its counts on the
# task's thread while the main thread deletes the layer. Each round leaves the counter of an
# edited layer running and clears the project; children with freed memory filled, side by side.
REMOVED_WHILE_COUNTING = r"""
import gc, sys
from PyQt5.QtCore import QCoreApplication
app = QCoreApplication(["t"])
from velm._core import *
for i in range(int(sys.argv[1])):
    project = VlmProject()
    layer = VlmVectorLayer("Point?crs=epsg:4326&field=id:integer", "points", "memory")
    f = VlmFeature(layer.fields()); f.setAttributes([1]); f.setGeometry(VlmGeometry.fromPointXY(VlmPointXY(1, 2)))
    layer.dataProvider().addFeatures([f])
    project.addMapLayer(layer)
    layer.startEditing()
    g = VlmFeature(layer.fields()); g.setAttributes([2]); g.setGeometry(VlmGeometry.fromPointXY(VlmPointXY(3, 4)))
    layer.addFeature(g)
    layer.countSymbolFeatures()
    app.processEvents()
    project.clear()
    del layer, project
    gc.collect()
    app.processEvents()
print("done")
"""


def test_a_layer_removed_while_its_features_are_counted(tmp_path):
    env = dict(os.environ, MALLOC_PERTURB_="165",
               GLIBC_TUNABLES=":".join(t for t in (os.environ.get("GLIBC_TUNABLES"), "glibc.malloc.tcache_count=0") if t))

    def child(_):
        return hangwatch.run([sys.executable, "-c", REMOVED_WHILE_COUNTING, "1000"], cwd=str(tmp_path), env=env,
                             capture_output=True, text=True, cpu=120 * hangwatch.SCALE)

    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        runs = list(pool.map(child, range(6)))
    for run in runs:
        assert run.returncode == 0 and run.stdout.strip() == "done", (run.returncode, run.stderr[-2000:])
