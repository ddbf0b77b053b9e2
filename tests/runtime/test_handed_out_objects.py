"""What an object hands out and keeps owning never outlives it.

A renderer, a symbol's layer, a layout item's part ... handed out by a temporary receiver is
used after the receiver's last reference went: it gives a value (the result keeps its holder
alive) or raises RuntimeError (the library deleted the holder and the result was detached),
never a crash. The idioms of a new user are checked one by one; the sweep walks every bound
class and every method returning an object (handed_out_child.py), each step in a child
process, and names the step that brought a child down.
"""

import collections
import concurrent.futures
import json
import os
import sys
import textwrap

import pytest

import hangwatch

HERE = os.path.dirname(os.path.abspath(__file__))
CHILD = os.path.join(HERE, "handed_out_child.py")
REALDATA = os.path.join(os.path.dirname(HERE), "realdata", "data")
PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
UNDER_ASAN = "libasan" in os.environ.get("LD_PRELOAD", "")
# A sweep child hangs when one step uses this much processor time, or when it stays blocked
# without a step line this long (seconds, longer under the sanitizers): a child that only waits
# for a processor on a busy machine is slow, not hung.
STEP_CPU = 120 * hangwatch.SCALE
STEP_IDLE = 120 * hangwatch.SCALE
# glibc keeps small freed blocks in its per-thread cache without filling them: with the cache
# off, every freed block is filled and a read of one shows.
PERTURBED = dict(os.environ, MALLOC_PERTURB_="165", REALDATA=REALDATA,
                 GLIBC_TUNABLES=":".join(t for t in (os.environ.get("GLIBC_TUNABLES"),
                                                     "glibc.malloc.tcache_count=0") if t))
BATCH = 40


def run_python(code, cwd, cpu=120 * hangwatch.SCALE, prelude=None, env=None):
    """Runs code after the prelude in a child; it hangs past `cpu` seconds of processor time
    or when blocked (hangwatch)."""
    return hangwatch.run([PYTHON, "-c", (prelude or PRELUDE) + textwrap.dedent(code)], cwd=cwd,
                         capture_output=True, text=True, cpu=cpu,
                         env=env or dict(os.environ, REALDATA=REALDATA))


def check_idiom(code, expected, cwd, **run):
    """Runs an idiom in a child: it ends normally, and its last line is the expected one."""
    child = run_python(code, cwd, **run)
    assert child.returncode == 0, (child.returncode, child.stderr[-2000:])
    out = child.stdout.strip().splitlines()[-1]
    if expected is not None:
        assert out == expected


PRELUDE = """
import gc, os, sys
from osgeo import gdal
from PyQt5.QtWidgets import QApplication
app = QApplication(["t"])
from velm._core import *
vector = os.path.join(os.environ["REALDATA"], "countries-110m.json")
raster = os.path.abspath("r.tif")
ds = gdal.GetDriverByName("GTiff").Create(raster, 4, 3, 1, gdal.GDT_Byte)
ds.SetGeoTransform((0, 1, 0, 3, 0, -1)); ds.GetRasterBand(1).Fill(7); ds = None
"""

# Each idiom prints what the handed-out object gives; the owner is gone by the time it is used.
IDIOMS = {
    "vector renderer": ('print(VlmVectorLayer(vector, "nc", "ogr").renderer().type())',
                        "singleSymbol"),
    "raster renderer": ('print(VlmRasterLayer(raster, "lc", "gdal").renderer().type())',
                        "singlebandgray"),
    "raster renderer held": ('r = VlmRasterLayer(raster, "lc", "gdal").renderer(); gc.collect();'
                             ' print(r.bandCount() if hasattr(r, "bandCount") else r.type())', None),
    "renderer symbol colour": ('c = VlmVectorLayer(vector, "nc", "ogr").renderer().symbol().color();'
                               ' print(c.isValid())', "True"),
    "symbol layer": ('print(VlmFillSymbol.createSimple({}).symbolLayer(0).layerType())',
                     "SimpleFill"),
    "held renderer": ('r = VlmVectorLayer(vector).renderer(); gc.collect(); print(r.type())',
                      "singleSymbol"),
    "held symbol of a held renderer": (
        's = VlmVectorLayer(vector, "nc", "ogr").renderer().symbol(); gc.collect();'
        ' print(s.symbolLayer(0).layerType())', "SimpleFill"),
    "raster pipe interface": ('i = VlmRasterLayer(raster, "lc", "gdal").pipe().at(0); gc.collect();'
                              ' print(i.bandCount())', "1"),
    "raster pipe": ('p = VlmRasterLayer(raster, "lc", "gdal").pipe(); gc.collect();'
                    ' print(p.size() > 0)', "True"),
}


@pytest.mark.parametrize("name", sorted(IDIOMS))
def test_idiom_gives_a_value(name, tmp_path):
    check_idiom(*IDIOMS[name], tmp_path)


def test_layer_deleted_by_its_project_detaches_what_it_handed_out(tmp_path):
    # The project deletes the layer on its own: its renderer, the renderer's symbol and the
    # symbol's layer are detached with it, whatever Python still holds.
    run = run_python("""
    project = VlmProject()
    layer = VlmVectorLayer(vector, "nc", "ogr")
    project.addMapLayer(layer)
    renderer = layer.renderer()
    symbol = renderer.symbol()
    part = symbol.symbolLayer(0)
    lid = layer.id()
    del layer
    gc.collect()
    assert renderer.type() == "singleSymbol" and part.layerType() == "SimpleFill"
    project.removeMapLayer(lid)
    gc.collect()
    for use in (renderer.type, symbol.color, part.layerType):
        try:
            use()
        except RuntimeError as e:
            assert "deleted" in str(e), e
        else:
            raise AssertionError("a part of a deleted layer is still usable")
    print("OK")
    """, tmp_path)
    assert run.returncode == 0 and run.stdout.strip().endswith("OK"), (run.returncode, run.stderr[-2000:])


def test_replaced_renderer_detaches_its_symbol(tmp_path):
    run = run_python("""
    layer = VlmVectorLayer(vector, "nc", "ogr")
    old = layer.renderer()
    symbol = old.symbol()
    layer.setRenderer(old.clone())
    gc.collect()
    for use in (old.type, symbol.color):
        try:
            use()
        except RuntimeError:
            pass
        else:
            raise AssertionError("a part of a replaced renderer is still usable")
    print(layer.renderer().symbol().color().isValid())
    """, tmp_path)
    assert run.returncode == 0 and run.stdout.strip().endswith("True"), (run.returncode, run.stderr[-2000:])


def test_holder_is_released_with_its_results(tmp_path):
    # The result keeps the holder only while it lives: both go when Python lets go of them.
    run = run_python("""
    import weakref
    layer = VlmVectorLayer(vector, "nc", "ogr")
    gone = []
    layer.destroyed.connect(lambda: gone.append(1))
    symbol = layer.renderer().symbol()
    del layer
    gc.collect()
    assert not gone and symbol.color().isValid()
    del symbol
    gc.collect()
    print(len(gone))
    """, tmp_path)
    assert run.returncode == 0 and run.stdout.strip().endswith("1"), (run.returncode, run.stderr[-2000:])


# ------------------------------------------------------------------ the sweep
def list_classes(cwd, child=CHILD):
    run = hangwatch.run([PYTHON, child, "--list"], cwd=cwd, capture_output=True, text=True,
                        cpu=STEP_CPU, idle=STEP_IDLE)
    assert run.returncode == 0, run.stderr[-2000:]
    return [l.split(" ", 1)[1] for l in run.stdout.splitlines() if l.startswith("CLASS ")]


def step_of(line):
    """The label of the step a sweep child's line announces ("STEP <n> <label>"), or None."""
    return line.split(" ", 2)[2] if line.startswith("STEP ") else None


def sweep_batch(classes, cwd, child=CHILD, env=None):
    """Runs the classes' steps in children (the given child script, in the given environment)
    until all are done; returns (outcomes, faults): outcomes counts the steps by outcome,
    faults names the steps that ended a child or hung in it."""
    outcomes, faults, start = collections.Counter(), [], 0
    steps = {}
    while True:
        try:
            # the batch as a whole may take long on a busy machine: each step is judged alone
            run = hangwatch.run([PYTHON, child, str(start)] + classes, cwd=cwd, env=env,
                                capture_output=True, text=True, cpu=100 * STEP_CPU,
                                step_cpu=STEP_CPU, idle=STEP_IDLE, step=step_of)
            out, err, status = run.stdout, run.stderr, run.returncode
        except hangwatch.Hang as e:
            out, err = e.stdout or "", ""
            status = "timeout (%s)" % e.reason
        last, done = None, False
        for line in out.splitlines():
            if line.startswith("STEP "):
                _, n, label = line.split(" ", 2)
                last = (int(n), label)
            elif line.startswith("OUT "):
                outcome = line.split(" ", 2)[2]
                outcomes[outcome] += 1
                if last:
                    steps[last[1]] = outcome
                last = None
            elif line == "DONE":
                done = True
        if done and status == 0:
            return outcomes, faults, steps
        if last is None:
            faults.append("child ended (%s) outside a step after step %d: %s"
                          % (status, start, err[-1500:]))
            return outcomes, faults, steps
        faults.append("%s: %s" % (last[1], status))
        start = last[0]


def run_sweep(tmp_path, child=CHILD, env=None, part=(0, 1)):
    """Sweeps every bound class with the child script, in batches run side by side; returns
    (classes, outcomes, faults, steps): the steps counted by outcome, the steps that ended a
    child, and the outcome of each step by its label. With part=(k, n) only every nth class
    from the kth on is swept (the n parts together sweep every class once): classes of one
    family sit side by side in the list and often cost alike, so dealing them out one by one
    keeps the parts even."""
    classes = list_classes(tmp_path, child)
    assert len(classes) > 500
    mine = classes[part[0]::part[1]]
    batches = [mine[i:i + BATCH] for i in range(0, len(mine), BATCH)]
    totals, faults, steps = collections.Counter(), [], {}
    workers = 2 if UNDER_ASAN else 4
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        jobs = []
        for k, batch in enumerate(batches):
            d = tmp_path / ("batch%d" % k)
            d.mkdir()
            jobs.append(pool.submit(sweep_batch, batch, d, child, env))
        for job in jobs:
            outcomes, found, outcome_of = job.result()
            totals.update(outcomes)
            steps.update(outcome_of)
            faults += found
    return classes, totals, faults, steps


def test_sweep_of_handed_out_objects(tmp_path):
    classes, totals, faults, steps = run_sweep(tmp_path)
    report = {"classes": len(classes), "steps": sum(totals.values()), "outcomes": dict(totals),
              "faults": faults, "steps_by_outcome": {
                  k: sorted(n for n, o in steps.items() if o == k) for k in set(steps.values())}}
    if os.environ.get("VELM_SWEEP_REPORT"):
        with open(os.environ["VELM_SWEEP_REPORT"], "w") as f:
            json.dump(report, f, indent=1)
    # the sweep reaches the handed-out objects: most are kept alive by their holders
    assert totals["kept"] > 100, report
    assert not faults, "\n".join(faults)


# ------------------------------------------------------------------ undo commands
# A held command is read after its stack changed: it gives its text as before ("same") or is
# detached ("detached"); a changed text or a child that died is a fault. Three kinds are held:
# the library's own command, the parent command that Qt makes for a macro (with one of the
# library's commands inside) and its child, and the parent command of an empty macro.
UNDO_PRELUDE = PRELUDE + """
import json
def outcome(read, before):
    try:
        value = read()
    except RuntimeError as e:
        return "detached" if "deleted" in str(e) else "error"
    return "same" if value == before else "changed"

def report(held, after=lambda: None):
    before = {k: read() for k, read in held.items()}
    after()
    gc.collect()
    print(json.dumps({k: outcome(read, before[k]) for k, read in held.items()}))
"""

LAYER_STACK = """
project = VlmProject()
layer = VlmVectorLayer("Point?field=a:integer", "p", "memory")
project.addMapLayer(layer)
layer.startEditing()
def add():
    f = VlmFeature(layer.fields())
    f.setGeometry(VlmGeometry.fromWkt("POINT(1 2)"))
    assert layer.addFeature(f)
add()
layer.beginEditCommand("macro"); add(); layer.endEditCommand()
layer.beginEditCommand("empty"); layer.endEditCommand()
stack = layer.undoStack()
"""

LAYOUT_STACK = """
project = VlmProject()
layout = VlmPrintLayout(project)
layout.initializeDefaults()
project.layoutManager().addLayout(layout)
def add():
    label = VlmLayoutItemLabel(layout)
    label.setText("x")
    layout.addLayoutItem(label)
add()
layout.undoStack().beginMacro("macro"); add(); layout.undoStack().endMacro()
layout.undoStack().beginMacro("empty"); layout.undoStack().endMacro()
stack = layout.undoStack().stack()
"""

HELD = """
assert stack.count() == 3, stack.count()
command, macro, empty = stack.command(0), stack.command(1), stack.command(2)
child = macro.child(0)
assert macro.childCount() == 1 and empty.childCount() == 0
held = {"command": command.text, "macro": macro.text, "child": child.text, "empty": empty.text,
        "stack": stack.undoLimit}
del command, macro, empty, child
"""

# what the stack still holds after each change: every other command is deleted
UNDO_CHANGES = {
    "commit": ("layer.commitChanges()", {"stack"}),
    "roll-back": ("layer.rollBack()", {"stack"}),
    "clear": ("stack.clear()", {"stack"}),
    "undo then push": ("stack.undo(); stack.undo(); add()", {"stack", "command"}),
    "setIndex then push": ("stack.setIndex(1); add()", {"stack", "command"}),
    "layer removed": ("project.removeMapLayer(layer.id())", set()),
    "layout removed": ("project.layoutManager().removeLayout(layout)", set()),
    "project dropped": ("del project", set()),
}
UNDO_CASES = [(holder, change) for holder in ("layer", "layout") for change in UNDO_CHANGES
              if not (holder == "layout" and change in ("commit", "roll-back", "layer removed"))
              and not (holder == "layer" and change == "layout removed")]


@pytest.mark.parametrize("holder,change", UNDO_CASES, ids=["%s-%s" % c for c in UNDO_CASES])
def test_held_undo_command_after_its_stack_changed(holder, change, tmp_path):
    code, kept = UNDO_CHANGES[change]
    setup = LAYER_STACK if holder == "layer" else LAYOUT_STACK
    run = run_python(setup + HELD + "report(held, lambda: exec(%r, globals()))\n" % code, tmp_path,
                     prelude=UNDO_PRELUDE, env=PERTURBED)
    assert run.returncode == 0, (run.returncode, run.stderr[-2000:])
    found = json.loads(run.stdout.strip().splitlines()[-1])
    assert found == {k: "same" if k in kept else "detached" for k in found}


@pytest.mark.parametrize("edit", ["add()", "pass"], ids=["with an edit", "empty"])
def test_held_undo_command_of_a_destroyed_edit_command(edit, tmp_path):
    # A destroyed edit command is undone and taken off the stack without a signal of the stack.
    run = run_python(LAYER_STACK + """
layer.beginEditCommand("destroyed")
%s
opened = stack.command(3)
held = {"opened": opened.text, "command": stack.command(0).text}
del opened
report(held, layer.destroyEditCommand)
assert stack.count() == 3
""" % edit, tmp_path, prelude=UNDO_PRELUDE, env=PERTURBED)
    assert run.returncode == 0, (run.returncode, run.stderr[-2000:])
    found = json.loads(run.stdout.strip().splitlines()[-1])
    assert found == {"opened": "detached", "command": "same"}


@pytest.mark.parametrize("change", ["stack.clear()", "project.removeMapLayer(layer.id())"])
def test_held_macro_of_a_layer_style_stack(change, tmp_path):
    # A macro begun from Python on a stack the layer owns: Qt makes its parent command.
    run = run_python("""
project = VlmProject()
layer = VlmVectorLayer("Point", "p", "memory")
project.addMapLayer(layer)
stack = layer.undoStackStyles()
stack.beginMacro("style"); stack.endMacro()
macro = stack.command(0)
held = {"macro": macro.text}
del macro
report(held, lambda: exec(%r, globals()))
""" % change, tmp_path, prelude=UNDO_PRELUDE, env=PERTURBED)
    assert run.returncode == 0, (run.returncode, run.stderr[-2000:])
    assert json.loads(run.stdout.strip().splitlines()[-1]) == {"macro": "detached"}


# ------------------------------------------------------------------ graphics items of a layout
GUIDE_CHANGES = {
    "guide removed": "layout.guides().removeGuide(guide)",
    "guides cleared": "layout.guides().clear()",
    "layout removed": "project.layoutManager().removeLayout(layout)",
    "project dropped": "del project",
}


@pytest.mark.parametrize("change", sorted(GUIDE_CHANGES))
def test_held_guide_line_of_a_layout_scene(change, tmp_path):
    # The line that shows a guide is an item of the layout's scene that is no layout item:
    # the scene hands it out as Qt's own line item, the guide deletes it.
    run = run_python("""
from PyQt5.QtCore import Qt
project = VlmProject()
layout = VlmPrintLayout(project)
layout.initializeDefaults()
project.layoutManager().addLayout(layout)
guide = VlmLayoutGuide(Qt.Horizontal, VlmLayoutMeasurement(10), layout.pageCollection().page(0))
layout.guides().addGuide(guide)
lines = [i for i in layout.items() if type(i).__name__ == "QGraphicsLineItem"]
assert len(lines) == 1
held = {"line": lines[0].line, "z": lines[0].zValue}
del lines
report(held, lambda: exec(%r, globals()))
""" % GUIDE_CHANGES[change], tmp_path, prelude=UNDO_PRELUDE, env=PERTURBED)
    assert run.returncode == 0, (run.returncode, run.stderr[-2000:])
    assert json.loads(run.stdout.strip().splitlines()[-1]) == {"line": "detached", "z": "detached"}


# ------------------------------------------------------------------ other Qt objects the library deletes
KEEPING_EFFECT = """
from PyQt5.QtCore import Qt
from PyQt5.QtGui import QImage, QPainter
class Keeping(VlmPaintEffect):
    # keeps what the effect hands out while it draws: its source picture and source image
    kept = []
    def type(self): return "keeping"
    def clone(self): return Keeping()
    def properties(self): return {}
    def readProperties(self, props): pass
    def draw(self, context):
        picture, image = self.source(), self.sourceAsImage(context)
        Keeping.kept.append({"picture": picture.size, "image": image.width})
        self.drawSource(context.painter())

device = QImage(40, 30, QImage.Format_ARGB32_Premultiplied)
device.fill(Qt.white)
painter = QPainter(device)
context = VlmRenderContext()
context.setPainter(painter)
def draw_through(effect):
    effect.begin(context)
    context.painter().fillRect(5, 5, 10, 10, Qt.red)
    effect.end(context)
"""


@pytest.mark.parametrize("through", ["the effect", "an effect stack"])
def test_held_sources_of_a_drawn_effect(through, tmp_path):
    # What an effect draws from lives while it draws: kept by a Python draw() and read after it,
    # the picture and the image are detached.
    run = run_python(KEEPING_EFFECT + """
effect = Keeping()
if %r == "an effect stack":
    stack = VlmEffectStack()
    stack.appendEffect(effect)
    effect = stack
draw_through(effect)
painter.end()
assert device.pixelColor(8, 8).red() == 255 and len(Keeping.kept) == 1
held = Keeping.kept[0]
gc.collect()
print(json.dumps({k: outcome(read, None) for k, read in held.items()}))
""" % through, tmp_path, prelude=UNDO_PRELUDE, env=PERTURBED)
    assert run.returncode == 0, (run.returncode, run.stderr[-2000:])
    assert json.loads(run.stdout.strip().splitlines()[-1]) == {"picture": "detached", "image": "detached"}


@pytest.mark.parametrize("how,expected", [("sip.delete(widget)", "detached"),
                                          ("widget.clear()", "detached"),
                                          ("widget.takeTopLevelItem(0); gc.collect()", "same")])
def test_held_row_of_a_directory_widget(how, expected, tmp_path):
    # The widget makes a row for each entry of the folder and deletes them itself; Qt's own
    # members hand them out. A row taken out of the widget is Python's: it stays.
    (tmp_path / "a.txt").write_text("a")
    run = run_python("""
from PyQt5 import sip
widget = VlmDirectoryParamWidget(os.getcwd())
row = widget.topLevelItem(0)
held = {"row": lambda: row.text(0)}
report(held, lambda: exec(%r, globals()))
""" % how, tmp_path, prelude=UNDO_PRELUDE, env=PERTURBED)
    assert run.returncode == 0, (run.returncode, run.stderr[-2000:])
    assert json.loads(run.stdout.strip().splitlines()[-1]) == {"row": expected}


@pytest.mark.parametrize("change,expected", [
    ("cache.removeCapabilitiesDocument(path)", "detached"),
    ("os.utime(path, (1000, 1000)); assert cache.searchCapabilitiesDocument(path, 'k') is None", "detached"),
    ("del cache", "same"),
])
def test_held_capabilities_document(change, expected, tmp_path):
    # The server's cache hands out its own document: it is detached once the cache drops the
    # entry (removed, or its project file changed); the result keeps the cache itself alive.
    run = run_python("""
from PyQt5.QtXml import QDomDocument
from velm._server import VlmCapabilitiesCache
path = os.path.abspath("p.vlm")
open(path, "w").write("<project/>")
cache = VlmCapabilitiesCache()
doc = QDomDocument()
doc.setContent("<WMS_Capabilities/>")
cache.insertCapabilitiesDocument(path, "k", doc)
found = cache.searchCapabilitiesDocument(path, "k")
held = {"doc": lambda: found.documentElement().tagName()}
report(held, lambda: exec(%r, globals()))
""" % change, tmp_path, prelude=UNDO_PRELUDE, env=PERTURBED)
    assert run.returncode == 0, (run.returncode, run.stderr[-2000:])
    assert json.loads(run.stdout.strip().splitlines()[-1]) == {"doc": expected}
