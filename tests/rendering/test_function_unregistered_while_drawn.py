"""A Python expression function that a rule-based renderer's filter (and the labels) call is
unregistered while four parallel jobs evaluate it: the calls under way end before the function
may go, later calls find no function. Children side by side, plain and with freed memory
filled, each unregistering in the middle of the drawing."""

import concurrent.futures
import os
import sys

import pytest

import hangwatch

CHILD = r"""
import sys, threading
from PyQt5.QtCore import QSize
from PyQt5.QtGui import QGuiApplication
app = QGuiApplication(["t"])
from velm._core import *
import hangwatch

calls = [0]
under_way = threading.Event()


class Held(VlmExpressionFunction):
    def __init__(self):
        super().__init__("held_fn", -1, "Custom")

    def func(self, values, context, parent, node):
        calls[0] += 1
        if calls[0] > 200:
            under_way.set()
        return 1


# the registry holds the only reference: unregistering lets the function go
assert VlmExpression.registerFunction(Held())
layer = VlmVectorLayer("Point?crs=EPSG:3857&field=v:integer", "p", "memory")
features = []
for i in range(4000):
    f = VlmFeature(layer.fields())
    f.setAttributes([i])
    f.setGeometry(VlmGeometry.fromWkt("POINT(%d %d)" % (i % 100, i // 40)))
    features.append(f)
layer.dataProvider().addFeatures(features)
layer.updateExtents()
# arguments that take a while to evaluate, between the function's lookup and its call
heavy = " || ".join(["lpad(to_string(\"v\"), 40, 'x')"] * 6)
root = VlmRuleBasedRenderer.Rule(None)
root.appendChild(VlmRuleBasedRenderer.Rule(VlmMarkerSymbol.createSimple({"size": "1"}), filterExp="held_fn(%s) = 1" % heavy))
layer.setRenderer(VlmRuleBasedRenderer(root))
if sys.argv[1] == "labels too":
    s = VlmPalLayerSettings()
    s.fieldName = "held_fn(%s)" % heavy
    s.isExpression = True
    layer.setLabeling(VlmVectorLayerSimpleLabeling(s))
    layer.setLabelsEnabled(True)
ms = VlmMapSettings()
ms.setOutputSize(QSize(100, 100))
ms.setExtent(VlmRectangle(0, 0, 100, 100))
ms.setLayers([layer])
jobs = [VlmMapRendererParallelJob(ms) for _ in range(4)]
for job in jobs:
    job.start()
assert hangwatch.wait_event(under_way)
assert VlmExpression.unregisterFunction("held_fn")
for job in jobs:
    job.waitForFinished()
e = VlmExpression("held_fn(1)")
e.evaluate(VlmExpressionContext())
print("done", e.hasEvalError() or e.hasParserError(), flush=True)
"""

FILLED = {"MALLOC_PERTURB_": "165", "GLIBC_TUNABLES": ":".join(
    t for t in (os.environ.get("GLIBC_TUNABLES"), "glibc.malloc.tcache_count=0") if t)}


@pytest.mark.parametrize("what", ["filter", "labels too"])
@pytest.mark.parametrize("env", [{}, FILLED], ids=["plain", "freed memory filled"])
def test_function_unregistered_while_parallel_jobs_call_it(tmp_path, what, env):
    child_env = hangwatch.child_env(dict(os.environ, **env))

    def child(_):
        return hangwatch.run([sys.executable, "-c", CHILD, what], cwd=str(tmp_path), env=child_env,
                             capture_output=True, text=True)

    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        runs = list(pool.map(child, range(8)))
    for run in runs:
        assert run.returncode == 0 and run.stdout.strip() == "done True", (run.returncode, run.stderr[-2000:])
