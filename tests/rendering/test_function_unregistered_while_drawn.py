"""A Python expression function that a rule-based renderer's filter (and the labels) call is
unregistered while parallel jobs evaluate it: unregistering returns at once, whatever the calls
under way wait for; those calls go on with the function, which goes only once the last of them
returned; later calls find no function. Each of those cases runs in a child, plain and with freed
memory filled; a child that hangs is judged by the processor time it used (hangwatch). At the
end, in this process: a rule filter whose function is missing or goes during the draw is told
once a layer and draw, in the rule's own words, and the map is what the rules say."""

import concurrent.futures
import os
import sys

import pytest
from PyQt5.QtCore import QSize, QVariant
from PyQt5.QtGui import QColor, QGuiApplication

import hangwatch
import rulejobs
from velm._core import (VlmExpression, VlmExpressionFunction, VlmField, VlmGeometry, VlmMapRendererParallelJob,
                        VlmMapRendererSequentialJob, VlmMapSettings, VlmMarkerSymbol, VlmRectangle,
                        VlmRuleBasedRenderer)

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


# The parts the children below share: a small point layer drawn by a rule whose filter calls a
# function, in a parallel job.
SETUP = r"""
import gc, sys, threading, weakref
from PyQt5.QtCore import QObject, QSize, Qt, pyqtSignal
from PyQt5.QtGui import QGuiApplication
app = QGuiApplication(["t"])
from velm._core import *
import hangwatch
import rulejobs
from rulejobs import rule_job

MAIN = threading.main_thread()


def point_layer(n=20):
    return rulejobs.point_layer(n, 4)


def drawn_by(filter_text, layer=None):
    return rule_job(filter_text, layer or point_layer())


def finish(*jobs):
    rulejobs.finish(*jobs)
    for j in jobs:
        assert j.errors() == [], [e.message for e in j.errors()]


"""

# A function whose call on a job's worker waits for the thread that unregisters it: for the main
# thread through a signal connected with Qt.BlockingQueuedConnection (the plain way to read a
# layer of the main thread), for a lock that the main thread holds around the unregistering, or
# for whoever unregisters it (a task's run(), another job's finished slot) to go on.
WAITING = SETUP + r"""
waits_for, where = sys.argv[1], sys.argv[2]
inside, lock_held, proceed = threading.Event(), threading.Event(), threading.Event()
lock = threading.Lock()
owned_layer = point_layer(3)
seen = []


class Reader(QObject):
    def read(self):
        seen.append(("read", threading.current_thread() is MAIN, owned_layer.featureCount()))


class Relay(QObject):
    ask = pyqtSignal()


reader, relay = Reader(), Relay()
relay.ask.connect(reader.read, Qt.BlockingQueuedConnection)


class Waiting(VlmExpressionFunction):
    def __init__(self):
        super().__init__("waiting_fn", 1, "Custom")

    def func(self, values, context, parent, node):
        if not inside.is_set():
            inside.set()
            if waits_for == "main":
                relay.ask.emit()
            elif waits_for == "lock":
                assert hangwatch.wait_event(lock_held)
                with lock:
                    pass
            else:
                assert hangwatch.wait_event(proceed)
            # still whole after it was unregistered
            seen.append(("after", self.name()))
        return 1


function = Waiting()
# freed by the last call to end, on the job's worker
freed_on_main = []
ref = weakref.ref(function, lambda _: freed_on_main.append(threading.current_thread() is MAIN))
assert VlmExpression.registerFunction(function, transferOwnership=where == "clean on main")
del function
later = VlmExpression('waiting_fn(1)')
layer, job = drawn_by('waiting_fn("v") = 1')
job.start()
assert hangwatch.wait_event(inside, "the first call")
done = []


def unregister():
    if where == "clean on main":
        VlmExpression.cleanRegisteredFunctions()
        done.append(not VlmExpression.isFunctionName("waiting_fn"))
    else:
        done.append(VlmExpression.unregisterFunction("waiting_fn"))
    # the call under way still holds the function
    done.append(ref() is not None)
    proceed.set()


if where == "task's run()":
    class Unregistering(VlmTask):
        def run(self):
            unregister()
            return True
    manager = VlmTaskManager()
    ended = []
    manager.taskAboutToBeDeleted.connect(ended.append)
    manager.addTask(Unregistering("unregisters"))
    hangwatch.process_events_until(lambda: ended, "the task")
elif where == "job's finished slot":
    other_layer, other = drawn_by('"v" >= 0')
    other.finished.connect(unregister)
    other.start()
    hangwatch.process_events_until(lambda: done, "the other job's finished slot")
    finish(other)
elif waits_for == "lock":
    with lock:
        lock_held.set()
        unregister()
else:
    unregister()
if where == "registered again":
    # a new registration of the same object while the call of the first one is under way: the
    # end of that call lets go of the first registration only
    assert VlmExpression.registerFunction(ref())
finish(job)
gc.collect()
if where == "registered again":
    print("kept", ref() is not None, later.evaluate(VlmExpressionContext()), later.evalErrorString() == "",
          flush=True)
    assert VlmExpression.unregisterFunction("waiting_fn")
    gc.collect()
    print("freed on main", freed_on_main, flush=True)
    sys.exit(0)
later.evaluate(VlmExpressionContext())
assert seen[-1] == ("after", "waiting_fn"), seen
assert waits_for != "main" or seen[0] == ("read", True, 3), seen
print("unregistered", done[0], "alive while called", done[1], "freed on main", freed_on_main,
      "error", later.evalErrorString(), flush=True)
"""


@pytest.mark.parametrize("waits_for, where", [
    ("main", "unregister on main"),
    ("lock", "unregister on main"),
    ("main", "clean on main"),
    ("the unregistering", "task's run()"),
    ("the unregistering", "job's finished slot"),
])
def test_unregistering_never_waits_for_the_calls_under_way(waits_for, where):
    run = hangwatch.run([sys.executable, "-c", WAITING, waits_for, where], env=hangwatch.child_env(),
                        capture_output=True, text=True)
    assert run.returncode == 0, run.stderr[-3000:]
    assert run.stdout.strip() == ("unregistered True alive while called True freed on main [False] "
                                  "error Function 'waiting_fn' is no longer registered"), run.stdout


def test_function_registered_again_while_a_call_of_it_is_under_way():
    run = hangwatch.run([sys.executable, "-c", WAITING, "main", "registered again"], env=hangwatch.child_env(),
                        capture_output=True, text=True)
    assert run.returncode == 0, run.stderr[-3000:]
    assert run.stdout.splitlines() == ["kept True 1 True", "freed on main [True]"], run.stdout


# Two functions drawn by two parallel jobs, each unregistering the other inside its first call,
# once both calls are under way.
MUTUAL = SETUP + r"""
meeting = hangwatch.Meeting(2)
unregistered = []


class Unregisters(VlmExpressionFunction):
    def __init__(self, name, other):
        super().__init__(name, 1, "Custom")
        self.other, self.first = other, True

    def func(self, values, context, parent, node):
        if self.first:
            self.first = False
            meeting.wait()
            unregistered.append(VlmExpression.unregisterFunction(self.other))
        return 1


later = {}
refs = []
for name, other in (("fn_a", "fn_b"), ("fn_b", "fn_a")):
    f = Unregisters(name, other)
    refs.append(weakref.ref(f))
    assert VlmExpression.registerFunction(f)
    later[name] = VlmExpression("%s(1)" % name)
del f
layer_a, job_a = drawn_by('fn_a("v") = 1')
layer_b, job_b = drawn_by('fn_b("v") = 1')
job_a.start()
job_b.start()
finish(job_a, job_b)
gc.collect()
for e in later.values():
    e.evaluate(VlmExpressionContext())
print(sorted(unregistered), [r() is None for r in refs], sorted(e.evalErrorString() for e in later.values()), flush=True)
"""


def test_functions_unregistering_each_other_inside_their_calls():
    run = hangwatch.run([sys.executable, "-c", MUTUAL], env=hangwatch.child_env(), capture_output=True,
                        text=True)
    assert run.returncode == 0, run.stderr[-3000:]
    assert run.stdout.strip() == ("[True, True] [True, True] [\"Function 'fn_a' is no longer registered\", "
                                  "\"Function 'fn_b' is no longer registered\"]"), run.stdout


# A job's worker calls the function's referencedColumns() while the main thread unregisters it
# and drops every reference of its own: the function stays whole until the library's use of it
# ended (its parameters, read after the Python method returned, included).
INSIDE_VIRTUAL = SETUP + r"""
inside, gone = threading.Event(), threading.Event()


class Asked(VlmExpressionFunction):
    def __init__(self):
        super().__init__("asked_fn", [VlmExpressionFunction.Parameter("a"), VlmExpressionFunction.Parameter("b", True)], "Custom")

    def func(self, values, context, parent, node):
        return 1

    def referencedColumns(self, node):
        if threading.current_thread() is not MAIN and not inside.is_set():
            inside.set()
            assert hangwatch.wait_event(gone)
        return {"v"}


f = Asked()
ref = weakref.ref(f)
assert VlmExpression.registerFunction(f)
del f
layer, job = drawn_by('asked_fn("v") = 1')
job.start()
assert hangwatch.wait_event(inside, "the worker's call")
assert VlmExpression.unregisterFunction("asked_fn")
gc.collect()
gone.set()
finish(job)
gc.collect()
print("gone after", ref() is None, flush=True)
"""


def test_function_unregistered_while_a_worker_is_inside_referenced_columns():
    run = hangwatch.run([sys.executable, "-c", INSIDE_VIRTUAL],
                        env=hangwatch.child_env(dict(os.environ, **FILLED)), capture_output=True, text=True)
    assert run.returncode == 0, (run.returncode, run.stderr[-3000:])
    assert run.stdout.strip() == "gone after True", run.stdout


# ------------------------------------------------- a rule filter that fails, told once a layer and draw

class Once(VlmExpressionFunction):
    """1 on its first call, which unregisters it when asked: the draw goes on without it."""

    def __init__(self, name, goes):
        super().__init__(name, 1, "Custom")
        self.goes = goes

    def func(self, values, context, parent, node):
        if self.goes:
            self.goes = False
            assert VlmExpression.unregisterFunction(self.name())
        return 1


RED, BLUE, WHITE = QColor(255, 0, 0).name(), QColor(0, 0, 255).name(), QColor(255, 255, 255).name()


def two_points(filter_text, with_else):
    """Points v=0 at (20, 20) and v=1 at (80, 80), red by the rule of filter_text, blue by the
    ELSE rule when there is one."""
    layer = rulejobs.point_layer(2, 60)
    layer.dataProvider().changeGeometryValues({f.id(): VlmGeometry.fromWkt("POINT(%d %d)" % ((20, 20), (80, 80))[f["v"]])
                                               for f in layer.getFeatures()})
    root = VlmRuleBasedRenderer.Rule(None)
    root.appendChild(VlmRuleBasedRenderer.Rule(
        VlmMarkerSymbol.createSimple({"size": "6", "color": "255,0,0", "outline_style": "no"}), filterExp=filter_text))
    if with_else:
        root.appendChild(VlmRuleBasedRenderer.Rule(
            VlmMarkerSymbol.createSimple({"size": "6", "color": "0,0,255", "outline_style": "no"}), filterExp="ELSE"))
    layer.setRenderer(VlmRuleBasedRenderer(root))
    return layer


def draw(layers, job_class):
    ms = VlmMapSettings()
    ms.setOutputSize(QSize(100, 100))
    ms.setExtent(VlmRectangle(0, 0, 100, 100))
    ms.setBackgroundColor(QColor(255, 255, 255))
    ms.setLayers(layers)
    job = job_class(ms)
    job.start()
    job.waitForFinished()
    assert job.errors() == [], [e.message for e in job.errors()]
    # messages logged on the job's workers arrive through the event loop
    QGuiApplication.processEvents()
    image = job.renderedImage()
    return [QColor(image.pixel(x, y)).name() for x, y in ((20, 80), (80, 20), (50, 50))]


# What the function of a rule's filter does during a draw of two layers (a function each), with
# and without an ELSE rule, in both kinds of job: each layer's failure is told once a draw, in
# the rule's own words and naming the function, and the map is what the rules say: a feature
# whose filter fails matches no rule but the ELSE rule (the first call of a function that goes
# during the draw still answers).
@pytest.mark.parametrize("job_class", [VlmMapRendererSequentialJob, VlmMapRendererParallelJob],
                         ids=["sequential", "parallel"])
@pytest.mark.parametrize("with_else", [True, False], ids=["ELSE rule", "no ELSE rule"])
@pytest.mark.parametrize("function, error", [
    ("never registered", "Parser error: Function '%s' is not known"),
    ("unregistered during the draw", "Function '%s' is no longer registered"),
    ("stays registered", None),
], ids=["never registered", "unregistered during the draw", "stays registered"])
def test_failing_rule_filter_is_told_once_a_layer_and_draw(message_log, job_class, with_else, function, error):
    told = message_log("Expressions")
    names = ["told_fn_a", "told_fn_b"]
    kept = []
    for draw_number in range(2):
        if function != "never registered":
            kept = [Once(name, function == "unregistered during the draw") for name in names]
            for f in kept:
                assert VlmExpression.registerFunction(f)
        filters = ['%s("v") = 1' % name for name in names]
        layers = [two_points(text, with_else) for text in filters]
        pixels = draw(layers, job_class)
        if function == "stays registered":
            assert pixels == [RED, RED, WHITE]
            for name in names:
                assert VlmExpression.unregisterFunction(name)
        elif with_else:
            first = RED if function == "unregistered during the draw" else BLUE
            assert pixels == [first, BLUE, WHITE]
        else:
            assert pixels == [WHITE, WHITE, WHITE]
        if error is None:
            assert told == []
            continue
        expected = ["The filter expression %s failed: %s" % (text, error % name) for text, name in zip(filters, names)]
        assert sorted(told) == expected, told
        told.clear()


@pytest.mark.parametrize("job_class", [VlmMapRendererSequentialJob, VlmMapRendererParallelJob],
                         ids=["sequential", "parallel"])
@pytest.mark.parametrize("computed", [False, True], ids=["stored fields", "a computed field"])
def test_rule_beside_a_failing_rule_draws_its_features(message_log, job_class, computed):
    """Without an ELSE rule, a rule whose filter fails does not keep the features of the other
    rules from the map: they are drawn as with an ELSE rule, and the failure is told once. (With
    a computed field the layer, not its provider, filters what is read.)"""
    told = message_log("Expressions")
    layer = two_points('missing_fn("v") = 1', with_else=False)
    if computed:
        assert layer.addExpressionField('"v" * 2', VlmField("w", QVariant.Int)) >= 0
    layer.renderer().rootRule().appendChild(VlmRuleBasedRenderer.Rule(
        VlmMarkerSymbol.createSimple({"size": "6", "color": "0,0,255", "outline_style": "no"}), filterExp='"v" >= 0'))
    assert draw([layer], job_class) == [BLUE, BLUE, WHITE]
    assert told == ["The filter expression missing_fn(\"v\") = 1 failed: Parser error: Function 'missing_fn' is not known"]
