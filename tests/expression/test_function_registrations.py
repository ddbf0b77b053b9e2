"""Registrations of Python expression functions beside the calls of earlier ones (and what a
refusal tells), the registry's list read on other threads and kept after its functions were
removed, whatever made them, what a function node names after the registry changed, and a
rule filter whose function is gone. Each case that could crash runs in a child judged by its
exit code and signal, plain and with freed memory filled; a hang is judged by the processor
time the child used (hangwatch)."""

import concurrent.futures
import json
import os
import signal
import sys
import threading

import pytest
from PyQt5.QtCore import QSize
from PyQt5.QtGui import QColor
from PyQt5.QtWidgets import QApplication
from PyQt5.QtXml import QDomDocument

import hangwatch
import mallocstats
from velm._core import (Velm, VlmApplication, VlmExpression, VlmExpressionContext, VlmExpressionFunction,
                        VlmFeature, VlmGeometry, VlmMapRendererParallelJob, VlmMapRendererSequentialJob,
                        VlmMapSettings, VlmMarkerSymbol, VlmOgcUtils, VlmRectangle, VlmRuleBasedRenderer,
                        VlmVectorLayer)

FILLED = {"MALLOC_PERTURB_": "165", "GLIBC_TUNABLES": ":".join(
    t for t in (os.environ.get("GLIBC_TUNABLES"), "glibc.malloc.tcache_count=0") if t)}
ENVS = pytest.mark.parametrize("env", [{}, FILLED], ids=["plain", "freed memory filled"])


@pytest.fixture(scope="module")
def app():
    return QApplication.instance() or QApplication(["velm-tests"])


def run_child(tmp_path, code, args, env, runs=1):
    child_env = hangwatch.child_env(dict(os.environ, **env))

    def child(_):
        return hangwatch.run([sys.executable, "-c", code, *args], cwd=str(tmp_path), env=child_env,
                             capture_output=True, text=True)

    with concurrent.futures.ThreadPoolExecutor(min(runs, 4)) as pool:
        results = list(pool.map(child, range(runs)))
    for r in results:
        sig = -r.returncode if r.returncode < 0 else None
        assert r.returncode == 0, (r.returncode, sig and signal.Signals(sig).name, r.stderr[-3000:])
    return [r.stdout for r in results]


SETUP = r"""
import sys, threading
from PyQt5.QtCore import QSize
from PyQt5.QtGui import QGuiApplication
app = QGuiApplication(["t"])
from velm._core import *
import hangwatch
import rulejobs
from rulejobs import finish, rule_job


def point_layer(n=40):
    return rulejobs.point_layer(n, 2)


def parallel_job(filter_text, layer=None):
    return rule_job(filter_text, layer or point_layer())
"""

# The same object registered again while a call of its earlier registration runs on a job's
# worker: the call waits until the main thread has unregistered (or cleaned) and registered the
# object again, then returns; the next calls must find a whole function or none.
AGAIN = SETUP + r"""
first_owned, remove, second_owned = sys.argv[1] == "owned", sys.argv[2], sys.argv[3] == "owned"
fresh = sys.argv[4] == "fresh"
inside, go_on = threading.Event(), threading.Event()
told = []
VlmApplication.messageLog().messageReceived[str, str, Velm.MessageLevel].connect(
    lambda m, tag, level: told.append(m) if tag == "Expressions" else None)


class Slow(VlmExpressionFunction):
    def __init__(self):
        super().__init__("again_fn", 1, "Custom")

    def func(self, values, context, parent, node):
        if not inside.is_set():
            inside.set()
            assert hangwatch.wait_event(go_on)
        return 1


f = Slow()
assert VlmExpression.registerFunction(f, first_owned)
layer, job = parallel_job('again_fn("v") = 1')
job.start()
assert hangwatch.wait_event(inside, "the first call")
if remove == "clean":
    VlmExpression.cleanRegisteredFunctions()
else:
    assert VlmExpression.unregisterFunction("again_fn")
# a refusal is told at once, on this thread; a registration that is taken tells nothing
again = VlmExpression.registerFunction(Slow() if fresh else f, second_owned)
told_then = list(told)
go_on.set()
finish(job)
# a second draw, and plain evaluations, once the first registration's call has ended
layer2, job2 = parallel_job('again_fn("v") = 1')
job2.start()
finish(job2)
e = VlmExpression("again_fn(1)")
value = e.evaluate(VlmExpressionContext())
print("again", again, flush=True)
print("told", repr(told_then), flush=True)
print("value", value, e.evalErrorString(), flush=True)
if again:
    assert VlmExpression.unregisterFunction("again_fn")
    e = VlmExpression("again_fn(1)")
print("after", e.evaluate(VlmExpressionContext()), e.evalErrorString(), flush=True)
"""


REFUSED = ("The function again_fn was not registered: calls of an earlier registration of the same object "
           "are still running")


@ENVS
@pytest.mark.parametrize("first, remove, second, taken", [
    ("owned", "unregister", "owned", False),
    ("owned", "clean", "owned", False),
    ("owned", "unregister", "kept", False),
    ("kept", "unregister", "owned", False),
    ("kept", "unregister", "kept", True),
])
def test_same_object_registered_again_while_an_earlier_call_runs(tmp_path, env, first, remove, second, taken):
    """Registered again while a call of its earlier registration runs: refused when either
    registration is the engine's to delete, and told once in the message log, naming the
    function and why; taken when both are the caller's, telling nothing; never a crash."""
    for out in run_child(tmp_path, AGAIN, [first, remove, second, "same"], env, runs=4):
        lines = dict(line.split(" ", 1) for line in out.strip().splitlines())
        assert lines["again"] == str(taken)
        assert lines["told"] == repr([] if taken else [REFUSED])
        if taken:
            assert lines["value"].startswith("1 ")
        else:
            # the earlier registration's function was let go: a call fails naming it
            assert lines["value"] == "None Parser error: Function 'again_fn' is not known"
        assert lines["after"] in ("None Parser error: Function 'again_fn' is not known",
                                  "None Function 'again_fn' is no longer registered")


@pytest.mark.parametrize("first, second", [("owned", "owned"), ("kept", "owned"), ("owned", "kept")])
def test_new_object_registered_while_an_earlier_call_runs_is_taken(tmp_path, first, second):
    """A new object of the same name while the old one's call runs: taken, nothing told."""
    out, = run_child(tmp_path, AGAIN, [first, "unregister", second, "fresh"], FILLED)
    lines = dict(line.split(" ", 1) for line in out.strip().splitlines())
    assert (lines["again"], lines["told"], lines["value"]) == ("True", "[]", "1 ")


def test_name_taken_is_refused_without_a_message(expression_messages, registered):
    """A name already registered is refused as before, silently: only a refusal for calls
    still under way is told."""
    registered("taken_fn", 1)
    assert not VlmExpression.registerFunction(Constant("taken_fn", 2))
    assert not VlmExpression.registerFunction(Constant("taken_fn", 2), True)
    assert VlmExpression("taken_fn(0)").evaluate(VlmExpressionContext()) == 1
    assert expression_messages == []


def test_object_registered_again_once_its_calls_ended(app):
    """With no call under way, an object the caller owns may be unregistered and registered
    again with or without a transfer: nothing of the earlier registration is left."""

    class Once(VlmExpressionFunction):
        def __init__(self):
            super().__init__("once_again_fn", 0, "Custom")

        def func(self, values, context, parent, node):
            return 7

    f = Once()
    assert VlmExpression.registerFunction(f)
    assert VlmExpression.unregisterFunction("once_again_fn")
    assert VlmExpression.registerFunction(f, True)
    # listed once only: the same object is not registered twice at the same time
    assert not VlmExpression.registerFunction(f)
    assert VlmExpression("once_again_fn()").evaluate(VlmExpressionContext()) == 7
    assert VlmExpression.unregisterFunction("once_again_fn")
    with pytest.raises(RuntimeError):
        f.name()  # the engine owned it and let it go


# A Python thread that reads Functions() and asks each registered entry's texts (a help panel's
# reading) until stopped; a removed entry may only raise RuntimeError. The reader's accessors
# keep the interpreter lock, so the main thread gets it back from the busy reader only at each
# switch interval: a short one keeps the main thread's many calls quick.
LIST_READING = r"""
sys.setswitchinterval(0.0001)
stop = threading.Event()
read, errors, names = [0], [], set()
builtins = len(VlmExpression.BuiltinFunctions())


class Listed(VlmExpressionFunction):
    def __init__(self, name):
        super().__init__(name, 1, "Custom")

    def func(self, values, context, parent, node):
        return 1


def reader():
    while not stop.is_set():
        for fn in VlmExpression.Functions()[builtins:]:
            try:
                names.add(fn.name()); fn.helpText(); fn.groups(); fn.parameters(); fn.aliases()
            except RuntimeError as e:
                errors.append(str(e))
        read[0] += 1


t = threading.Thread(target=reader)
t.start()
"""


# Functions() read on a Python thread, its entries' names and help asked, while the main thread
# registers, unregisters and cleans functions that parallel jobs call.
LIST_READER = SETUP + LIST_READING + r"""
for i in range(int(sys.argv[1])):
    functions = [Listed("churn_%d_%d" % (i, k)) for k in range(20)]
    for k, f in enumerate(functions):
        assert VlmExpression.registerFunction(f, k % 2 == 0)
    del functions, f
    jobs = []
    if i % 50 == 0:
        # some of them called by parallel jobs meanwhile: the last call lets them go
        jobs = [parallel_job('churn_%d_%d("v") = 1' % (i, k), point_layer(10))[1] for k in (0, 1)]
        for job in jobs:
            job.start()
    for k in range(1, 20, 4):
        assert VlmExpression.unregisterFunction("churn_%d_%d" % (i, k))
    VlmExpression.cleanRegisteredFunctions()
    for k in range(3, 20, 4):
        assert VlmExpression.unregisterFunction("churn_%d_%d" % (i, k))
    finish(*jobs)
stop.set()
hangwatch.join(t, "the reader")
# a removed entry is only ever a RuntimeError for a deleted object
assert all("deleted" in e for e in errors), errors[:3]
print("read", read[0] > 0, flush=True)
"""


@ENVS
def test_function_list_read_on_another_thread_while_registrations_change(tmp_path, env):
    for out in run_child(tmp_path, LIST_READER, ["4000"], env, runs=4):
        assert out.strip() == "read True"


def test_function_list_entry_removed_afterwards(app):
    """A list taken from Functions() keeps the caller's functions usable; one the engine owned
    and deleted since raises RuntimeError, never reads freed memory."""

    class Listed(VlmExpressionFunction):
        def __init__(self, name):
            super().__init__(name, 0, "Custom")

        def func(self, values, context, parent, node):
            return 1

    owned, kept = Listed("listed_owned_fn"), Listed("listed_kept_fn")
    assert VlmExpression.registerFunction(owned, True)
    assert VlmExpression.registerFunction(kept)
    del owned
    listed = {fn.name(): fn for fn in VlmExpression.Functions() if fn.name().startswith("listed_")}
    assert set(listed) == {"listed_owned_fn", "listed_kept_fn"}
    assert "abs" in [fn.name() for fn in VlmExpression.Functions()]
    assert VlmExpression.unregisterFunction("listed_owned_fn")
    assert VlmExpression.unregisterFunction("listed_kept_fn")
    with pytest.raises(RuntimeError):
        listed["listed_owned_fn"].name()
    assert listed["listed_kept_fn"].name() == "listed_kept_fn"
    assert "listed_kept_fn" not in [fn.name() for fn in VlmExpression.Functions()]


# Functions() read on a Python thread, every registered entry's texts asked (a help panel's
# reading), while the main thread registers the library's own functions (current_value,
# parameter: made and owned by the engine) and cleans them away, beside Python functions owned
# by the engine and kept by the script, and a parallel job now and then that calls them.
LIBRARY_LIST_READER = SETUP + LIST_READING + r"""
jobs = []
for i in range(int(sys.argv[1])):
    VlmExpressionContextUtils.registerContextFunctions()
    if i % 100 == 0:
        owned, kept = Listed("nb_owned_%d" % i), Listed("nb_kept_%d" % i)
        assert VlmExpression.registerFunction(owned, True)
        assert VlmExpression.registerFunction(kept)
        del owned
    if i % 3000 == 0:
        finish(*jobs)
        jobs = [parallel_job("parameter('x') is null and nb_owned_%d(\"v\") = 1" % i, point_layer(10))[1]]
        jobs[0].start()
    VlmExpression.cleanRegisteredFunctions()
    if i % 100 == 0:
        assert VlmExpression.unregisterFunction("nb_kept_%d" % i)
finish(*jobs)
stop.set()
hangwatch.join(t, "the reader")
# only a Python function that the engine deleted may be gone, and then only as a RuntimeError
assert all("deleted" in e for e in errors), errors[:3]
print("read", read[0] > 0, {"current_value", "parameter"} <= names, flush=True)
"""


@ENVS
def test_library_functions_in_the_list_read_on_another_thread_while_cleaned(tmp_path, env):
    """Every entry of the list stays whole while the reader holds it, whatever made it."""
    for out in run_child(tmp_path, LIBRARY_LIST_READER, ["30000"], env, runs=4):
        assert out.strip() == "read True True"


# A list kept after the functions it lists were cleaned away, and one of its entries handed to
# another thread: the library's own functions stay whole while Python holds them; a Python
# function that the engine owned raises RuntimeError, one the script keeps is its object. The
# engine's functions are registered again meanwhile, many times over, so freed memory would be
# reused by then.
KEPT_LIST = SETUP + r"""
import gc, queue


class Py(VlmExpressionFunction):
    def __init__(self, name):
        super().__init__(name, 0, "Custom")

    def func(self, values, context, parent, node):
        return 1


def texts(fn):
    return (fn.name(), fn.groups(), fn.params(), [p.name() for p in fn.parameters()], fn.aliases(),
            fn.helpText(), fn.isContextual())


VlmExpressionContextUtils.registerContextFunctions()
owned, kept = Py("kept_list_owned"), Py("kept_list_kept")
assert VlmExpression.registerFunction(owned, True)
assert VlmExpression.registerFunction(kept)
del owned
listed = VlmExpression.Functions()
by_name = {fn.name(): fn for fn in listed}
before = {name: texts(by_name[name]) for name in ("current_value", "parameter")}
# an entry in a cycle of its own, left to the garbage collector
loop = by_name["current_value"]
loop.me = loop
del loop

handed, read = queue.Queue(), queue.Queue()


def other():
    fn = handed.get()
    assert hangwatch.wait_event(go_on, "the clean")
    read.put(texts(fn))


go_on = threading.Event()
t = threading.Thread(target=other)
t.start()
handed.put(VlmExpression.Functions()[VlmExpression.functionIndex("parameter")])
VlmExpression.cleanRegisteredFunctions()
del by_name
gc.collect()
for _ in range(200):
    VlmExpressionContextUtils.registerContextFunctions()
    VlmExpression.Functions()
    VlmExpression.cleanRegisteredFunctions()
VlmExpressionContextUtils.registerContextFunctions()
go_on.set()
hangwatch.join(t, "the other thread")
assert read.get_nowait() == before["parameter"]
still = {}
for fn in listed:
    try:
        still[fn.name()] = fn
    except RuntimeError as e:
        assert "deleted" in str(e)
        still.setdefault("<deleted>", 0)
        still["<deleted>"] += 1
assert still["<deleted>"] == 1, still.get("<deleted>")
assert "kept_list_owned" not in still and still["kept_list_kept"] is kept
assert texts(still["current_value"]) == before["current_value"]
assert texts(still["parameter"]) == before["parameter"]
# registered again: new objects, not the ones the old list still holds
now = VlmExpression.Functions()
assert now[VlmExpression.functionIndex("current_value")] is not still["current_value"]
assert VlmExpression.unregisterFunction("kept_list_kept")
del listed, still, now
gc.collect()
print("ok", before["parameter"][:3], flush=True)
"""


@ENVS
def test_list_kept_after_a_clean_and_an_entry_on_another_thread(tmp_path, env):
    for out in run_child(tmp_path, KEPT_LIST, [], env, runs=2):
        assert out.strip() == "ok ('parameter', ['Algorithms'], 1)"


LIST_MEMORY = SETUP + r"""
import json, mallocstats


def with_list(i):
    VlmExpressionContextUtils.registerContextFunctions()
    listed = VlmExpression.Functions()
    VlmExpression.cleanRegisteredFunctions()
    [fn.name() for fn in listed]


def without_list(i):
    VlmExpressionContextUtils.registerContextFunctions()
    VlmExpression.cleanRegisteredFunctions()


print(json.dumps([mallocstats.kept_per_round(step, 400) for step in (with_list, without_list)]), flush=True)
"""


@pytest.mark.skipif(not mallocstats.USABLE, reason="the sanitizer's allocator keeps its own counts")
def test_functions_held_by_a_list_are_deleted_after_it(tmp_path):
    """Once the list and its entries are gone, the library's functions cleaned meanwhile are
    deleted: a list taken in each round keeps no more memory than rounds without one."""
    out, = run_child(tmp_path, LIST_MEMORY, [], {})
    with_list, without_list = json.loads(out)
    assert with_list < without_list + 64, (with_list, without_list)


class Constant(VlmExpressionFunction):
    def __init__(self, name, value=1):
        super().__init__(name, 1, "Custom")
        self.value = value

    def func(self, values, context, parent, node):
        return self.value


def ogc_function_names(expression):
    doc = QDomDocument()
    element = VlmOgcUtils.expressionToOgcFilter(expression, doc)
    found = element.elementsByTagName("ogc:Function")
    return [found.at(i).toElement().attribute("name") for i in range(found.count())]


@pytest.fixture
def registered():
    names = []

    def register(name, value=1):
        f = Constant(name, value)
        assert VlmExpression.registerFunction(f)
        names.append(name)
        return f

    yield register
    for name in names:
        VlmExpression.unregisterFunction(name)


def test_ogc_filter_names_the_function_the_node_was_made_for(app, registered):
    registered("a_c1", 2)
    registered("t_c1", 1)
    e = VlmExpression("t_c1(1) = 1")
    assert ogc_function_names(e) == ["t_c1"]
    assert VlmExpression.unregisterFunction("a_c1")
    assert ogc_function_names(e) == ["t_c1"]
    registered("z_c1", 3)
    assert ogc_function_names(e) == ["t_c1"]
    assert e.dump() == "t_c1(1) = 1"
    assert e.evaluate(VlmExpressionContext()) == 1
    # a copy goes by the same function, and so does a node whose function is gone
    copy = VlmExpression(e)
    assert VlmExpression.unregisterFunction("t_c1")
    assert ogc_function_names(copy) == ["t_c1"]
    assert copy.dump() == "t_c1(1) = 1"
    copy.evaluate(VlmExpressionContext())
    assert "Function 't_c1' is no longer registered" in copy.evalErrorString()


def test_parse_beside_registrations_binds_the_name_it_read(app, registered):
    """Parsed on one thread while another registers and unregisters functions listed before
    it: every parse calls the function of the name read, or fails naming it."""
    registered("t_c1", 5)
    stop = threading.Event()
    churned = [0]

    def churn():
        while not stop.is_set():
            for k in range(3):
                VlmExpression.registerFunction(Constant("a_c%d" % k, 9))
            for k in range(3):
                VlmExpression.unregisterFunction("a_c%d" % k)
            churned[0] += 1

    t = threading.Thread(target=churn)
    t.start()
    wrong = []
    try:
        for i in range(20000):
            e = VlmExpression("t_c1(0)")
            if e.hasParserError():
                if "t_c1" not in e.parserErrorString():
                    wrong.append(e.parserErrorString())
                continue
            if e.dump() != "t_c1(0)" or e.referencedFunctions() != {"t_c1"}:
                wrong.append(e.dump())
            if i % 50 == 0:
                value = e.evaluate(VlmExpressionContext())
                if value != 5:
                    wrong.append((value, e.evalErrorString()))
            if i == 100:
                hangwatch.wait_until(lambda: churned[0] > 0, "the registrations")
    finally:
        stop.set()
        hangwatch.join(t, "the registrations")
    assert churned[0] > 0
    assert wrong == []


# ----------------------------------------------------------------- a rule filter whose function is gone

RED, BLUE = QColor(255, 0, 0), QColor(0, 0, 255)


def rule_layer(filter_text):
    layer = VlmVectorLayer("Point?crs=EPSG:3857&field=v:integer", "p", "memory")
    features = []
    for i, (x, y) in enumerate([(20, 20), (80, 80)]):
        f = VlmFeature(layer.fields())
        f.setAttributes([i])
        f.setGeometry(VlmGeometry.fromWkt("POINT(%d %d)" % (x, y)))
        features.append(f)
    layer.dataProvider().addFeatures(features)
    layer.updateExtents()
    root = VlmRuleBasedRenderer.Rule(None)
    root.appendChild(VlmRuleBasedRenderer.Rule(
        VlmMarkerSymbol.createSimple({"size": "6", "color": "255,0,0", "outline_style": "no"}), filterExp=filter_text))
    root.appendChild(VlmRuleBasedRenderer.Rule(
        VlmMarkerSymbol.createSimple({"size": "6", "color": "0,0,255", "outline_style": "no"}), filterExp="ELSE"))
    layer.setRenderer(VlmRuleBasedRenderer(root))
    return layer


def draw(layers, job_class, jobs=1):
    ms = VlmMapSettings()
    ms.setOutputSize(QSize(100, 100))
    ms.setExtent(VlmRectangle(0, 0, 100, 100))
    ms.setBackgroundColor(QColor(255, 255, 255))
    ms.setLayers(layers)
    started = [job_class(ms) for _ in range(jobs)]
    for job in started:
        job.start()
    for job in started:
        job.waitForFinished()
        assert job.errors() == [], [e.message for e in job.errors()]
    # messages logged on the jobs' workers arrive through the event loop
    QApplication.processEvents()
    return [job.renderedImage() for job in started]


@pytest.fixture
def expression_messages(app):
    seen = []

    def received(message, tag, level):
        if tag == "Expressions":
            seen.append(message)

    log = VlmApplication.messageLog()
    log.messageReceived[str, str, Velm.MessageLevel].connect(received)
    yield seen
    log.messageReceived[str, str, Velm.MessageLevel].disconnect(received)


def pixels(image):
    return QColor(image.pixel(20, 80)), QColor(image.pixel(80, 20)), QColor(image.pixel(50, 50))


@pytest.mark.parametrize("job_class", [VlmMapRendererSequentialJob, VlmMapRendererParallelJob])
@pytest.mark.parametrize("gone", ["never registered", "unregistered before the draw"])
def test_filter_whose_function_is_gone_is_told_once_a_layer_and_draw(expression_messages, job_class, gone):
    if gone == "unregistered before the draw":
        f = Constant("gone_fn")
        assert VlmExpression.registerFunction(f)
        layers = [rule_layer('gone_fn("v") = 1'), rule_layer('gone_fn("v") = 1')]
        assert VlmExpression.unregisterFunction("gone_fn")
        # the job's copy of the renderer reads the filter anew: the name is not known then
        expected = "Function 'gone_fn'"
    else:
        layers = [rule_layer('never_fn("v") = 1'), rule_layer('never_fn("v") = 1')]
        expected = "Function 'never_fn' is not known"
    # drawn as before: both points by the ELSE rule, the background elsewhere
    for image in draw(layers, job_class):
        assert pixels(image) == (BLUE, BLUE, QColor(255, 255, 255))
    # once for each of the two layers of the draw, naming the function
    assert len(expression_messages) == 2, expression_messages
    assert all(expected in m for m in expression_messages), expression_messages
    draw(layers, job_class, jobs=2)
    assert len(expression_messages) == 6


def test_valid_filter_tells_nothing(expression_messages, registered):
    registered("here_fn", 1)
    layer = rule_layer('here_fn("v") = "v" + 1')  # true for the first point only
    for job_class in (VlmMapRendererSequentialJob, VlmMapRendererParallelJob):
        image, = draw([layer], job_class)
        assert pixels(image) == (RED, BLUE, QColor(255, 255, 255))
    assert expression_messages == []


# The function unregistered while parallel jobs draw with it: the map is drawn, the features
# whose calls found no function go to the ELSE rule, and the failure is told once a layer.
WHILE_DRAWN = SETUP + r"""
inside, go_on = threading.Event(), threading.Event()
told = []
VlmApplication.messageLog().messageReceived[str, str, Velm.MessageLevel].connect(
    lambda m, tag, level: told.append(m) if tag == "Expressions" else None)


class Slow(VlmExpressionFunction):
    def __init__(self):
        super().__init__("unload_fn", 1, "Custom")

    def func(self, values, context, parent, node):
        if not inside.is_set():
            inside.set()
            assert hangwatch.wait_event(go_on)
        return 1


assert VlmExpression.registerFunction(Slow(), True)
layer = point_layer()
root = VlmRuleBasedRenderer.Rule(None)
root.appendChild(VlmRuleBasedRenderer.Rule(VlmMarkerSymbol.createSimple({"size": "2"}), filterExp='unload_fn("v") = 1'))
root.appendChild(VlmRuleBasedRenderer.Rule(VlmMarkerSymbol.createSimple({"size": "2"}), filterExp="ELSE"))
layer.setRenderer(VlmRuleBasedRenderer(root))
ms = VlmMapSettings()
ms.setOutputSize(QSize(50, 50))
ms.setExtent(VlmRectangle(0, 0, 100, 100))
ms.setLayers([layer])
job = VlmMapRendererParallelJob(ms)
job.start()
assert hangwatch.wait_event(inside, "the first call")
assert VlmExpression.unregisterFunction("unload_fn")
go_on.set()
finish(job)
assert job.errors() == []
app.processEvents()
print(len(told), all("Function 'unload_fn' is no longer registered" in m for m in told), flush=True)
"""


@ENVS
def test_filter_function_unregistered_while_drawn_is_told(tmp_path, env):
    for out in run_child(tmp_path, WHILE_DRAWN, [], env, runs=2):
        assert out.strip() == "1 True"
