"""The renderer task draws the annotations it was given as they were then: while its worker
waits in the middle of the map, the main thread removes the annotations, clears their
manager or their project, edits their documents and positions, or drops the project. Each
case runs in a child process (plain and with freed memory filled), which draws every
annotation where it stood when it was handed over and prints no Qt thread warning."""

import os
import sys

import pytest

import hangwatch

CHILD = r"""
import gc, sys
from PyQt5.QtCore import QPointF, QSize, QSizeF
from PyQt5.QtGui import QColor, QGuiApplication, QImage, QPainter, QTextDocument
app = QGuiApplication(["t"])
from velm._core import *
import hangwatch
from gates import Gate, GateEffect

change, output, path = sys.argv[1:4]
COLS, ROWS, STEP = 20, 15, 30


gate = Gate()
layer = VlmVectorLayer("Polygon?crs=EPSG:3857", "gate", "memory")
f = VlmFeature(layer.fields())
f.setGeometry(VlmGeometry.fromWkt("POLYGON((0 0, 1 0, 1 1, 0 1, 0 0))"))
layer.dataProvider().addFeatures([f])
layer.updateExtents()
layer.setRenderer(VlmSingleSymbolRenderer(VlmFillSymbol.createSimple({"color": "255,255,255", "outline_style": "no"})))
layer.renderer().setPaintEffect(GateEffect(gate))

project = VlmProject()
manager = project.annotationManager()
for i in range(COLS * ROWS):
    a = VlmTextAnnotation()
    doc = QTextDocument()
    doc.setHtml('<span style="color:#ff0000">%d</span>' % i)
    a.setDocument(doc)
    a.setFillSymbol(VlmFillSymbol.createSimple({"color": "255,0,0", "outline_style": "no"}))
    a.setMapPosition(VlmPointXY(5 + (i % COLS) * STEP, ROWS * STEP - 5 - (i // COLS) * STEP))
    a.setFrameOffsetFromReferencePoint(QPointF(4, 4))
    a.setFrameSize(QSizeF(20, 20))
    assert manager.addAnnotation(a)

ms = VlmMapSettings()
ms.setOutputSize(QSize(COLS * STEP, ROWS * STEP))
ms.setOutputDpi(96)
ms.setExtent(VlmRectangle(0, 0, COLS * STEP, ROWS * STEP))
ms.setDestinationCrs(VlmCoordinateReferenceSystem("EPSG:3857"))
ms.setBackgroundColor(QColor(255, 255, 255))
ms.setLayers([layer])

image = None
if output == "painter":
    image = QImage(COLS * STEP, ROWS * STEP, QImage.Format_ARGB32)
    image.fill(QColor(255, 255, 255))
    painter = QPainter(image)
    task = VlmMapRendererTask(ms, painter)
else:
    task = VlmMapRendererTask(ms, path, output)
task.addAnnotations(manager.annotations())
ended = []
task.taskCompleted.connect(lambda: ended.append("complete"))
task.taskTerminated.connect(lambda: ended.append("terminated"))
VlmApplication.taskManager().addTask(task)
assert hangwatch.process_events_until(gate.reached.is_set)

if change == "remove":
    for a in manager.annotations():
        assert manager.removeAnnotation(a)
elif change == "clear manager":
    manager.clear()
elif change == "clear project":
    project.clear()
elif change == "edit":
    for a in manager.annotations():
        a.document().setPlainText("edited")
        a.setMapPosition(VlmPointXY(a.mapPosition().x() + 13, a.mapPosition().y() + 13))
elif change == "drop project":
    del manager, project
gc.collect()
gate.release.set()
assert hangwatch.process_events_until(lambda: ended)
assert ended == ["complete"], ended
if output == "painter":
    painter.end()
    image.save(path, "PNG")
print("done")
"""

CHANGES = ["none", "remove", "clear manager", "clear project", "edit", "drop project"]
OUTPUTS = ["PNG", "PDF", "painter"]
FILLED = {"MALLOC_PERTURB_": "165", "GLIBC_TUNABLES": ":".join(
    t for t in (os.environ.get("GLIBC_TUNABLES"), "glibc.malloc.tcache_count=0") if t)}


def drawn_where_they_were(path):
    from PyQt5.QtGui import QImage
    image = QImage(path)
    assert not image.isNull()
    wrong = []
    for i in range(20 * 15):
        # the map position's pixel; the frame lies 4 to 24 pixels right of it and below it
        x, y = 5 + (i % 20) * 30, 5 + (i // 20) * 30
        # the frame's lower right part, away from the text and the marker
        if image.pixelColor(x + 20, y + 20).getRgb()[:3] != (255, 0, 0):
            wrong.append(i)
        # where the edit moved it to: nothing there
        if x + 26 < image.width() and image.pixelColor(x + 26, y - 4).getRgb()[:3] != (255, 255, 255):
            wrong.append(-i)
    return wrong


@pytest.mark.parametrize("output", OUTPUTS)
@pytest.mark.parametrize("change", CHANGES)
@pytest.mark.parametrize("env", [{}, FILLED], ids=["plain", "freed memory filled"])
def test_annotations_drawn_as_they_were_given(tmp_path, change, output, env):
    suffix = {"PNG": ".png", "PDF": ".pdf", "painter": ".png"}[output]
    path = str(tmp_path / ("map" + suffix))
    run = hangwatch.run([sys.executable, "-c", CHILD, change, output, path], cwd=str(tmp_path),
                        env=hangwatch.child_env(dict(os.environ, **env)), capture_output=True, text=True)
    assert run.returncode == 0 and run.stdout.strip() == "done", (run.returncode, run.stderr[-3000:])
    # the documents are laid out by the thread that draws them
    assert "different thread" not in run.stderr, run.stderr[-3000:]
    if output == "PDF":
        with open(path, "rb") as f:
            assert f.read(5) == b"%PDF-"
    else:
        assert drawn_where_they_were(path) == []


# What the annotation children share: the log's messages collected, a red note annotation placed
# relative to the map, the map's settings and a task run to its end.
CHILD_PRELUDE = r"""
import gc, sys, weakref
from PyQt5 import sip
from PyQt5.QtCore import QObject, QPointF, QSize, QSizeF
from PyQt5.QtGui import QColor, QImage, QTextDocument
from PyQt5.QtWidgets import QApplication
app = QApplication(["t"])
from velm._core import *
import hangwatch

messages = []
VlmApplication.messageLog().messageReceived[str, str, Velm.MessageLevel].connect(
    lambda message, tag, level: messages.append((message, tag)))


def red_note(a, text, x):
    doc = QTextDocument()
    doc.setPlainText(text)
    a.setDocument(doc)
    a.setHasFixedMapPosition(False)
    a.setRelativePosition(QPointF(x, 0.5))
    a.setFrameSize(QSizeF(30, 30))
    a.setFillSymbol(VlmFillSymbol.createSimple({"color": "255,0,0", "outline_style": "no"}))
    return a


def map_settings(width):
    ms = VlmMapSettings()
    ms.setOutputSize(QSize(width, 80))
    ms.setOutputDpi(96)
    ms.setExtent(VlmRectangle(0, 0, width, 80))
    ms.setBackgroundColor(QColor(255, 255, 255))
    return ms


def run_task(task):
    ended = []
    task.taskCompleted.connect(lambda: ended.append("complete"))
    task.taskTerminated.connect(lambda: ended.append("terminated"))
    VlmApplication.taskManager().addTask(task)
    assert hangwatch.process_events_until(lambda: ended)
    assert ended == ["complete"], ended
"""


# A Python annotation kind whose clone() breaks its contract: the task draws only what it made
# itself, leaves the other annotations out with a message naming the kind, and every
# annotation given stays with its owner (the project's manager, or the script), whole. A copy
# made with a parent is drawn when that parent is a plain QObject (the parents are deleted
# before the task runs: the task has taken the copies from them), and left with a parent that
# keeps it (a manager, the annotation, a layout, the task).
CLONE_CHILD = CHILD_PRELUDE + r"""
clone, holder, folder = sys.argv[1:4]


class Holder(QObject):
    pass


# the plain parents made by clone(), and weak references to the copies with a parent
holders = []
copies = []


def parent_of_copy(annotation):
    if clone in ("plain parent", "python parent"):
        holders.append(QObject() if clone == "plain parent" else Holder())
        return holders[-1]
    return {"manager parent": manager, "annotation parent": annotation,
            "layout parent": layout, "task parent": task}[clone]


class SelfCopying(VlmTextAnnotation):
    shared = None

    def clone(self):
        if clone == "proper" or clone.endswith(" parent"):
            c = SelfCopying(parent_of_copy(self)) if clone != "proper" else SelfCopying()
            c.setDocument(self.document())
            self.copyCommonProperties(c)
            if clone != "proper":
                # (a plain parent is not held here: the test deletes it)
                copies.append((weakref.ref(c), None if c.parent() in holders else c.parent()))
            return c
        if clone == "self":
            return self
        if clone == "same object":
            if SelfCopying.shared is None:
                SelfCopying.shared = SelfCopying()
                self.copyCommonProperties(SelfCopying.shared)
            return SelfCopying.shared
        if clone == "sibling":
            return [a for a in held() if a is not self][0]
        return None


project = VlmProject()
manager = project.annotationManager()
layout = VlmPrintLayout(project)
free = []
for i in range(2):
    a = red_note(SelfCopying(), "note %d" % i, 0.1 + 0.5 * i)
    if holder == "manager":
        assert manager.addAnnotation(a)
    else:
        free.append(a)
del a


def held():
    return manager.annotations() if holder == "manager" else free


ms = map_settings(100)


def draw(annotations, run):
    global task
    task = VlmMapRendererTask(ms, "%s/map%d.png" % (folder, run), "PNG")
    task.addAnnotations(annotations)
    # a copy taken has left its plain parent, which now deletes nothing of the task's; a copy
    # left out is whole with the parent that keeps it
    print("children", run, sum(len(h.children()) for h in holders))
    del holders[:]
    gc.collect()
    made = [(r(), parent) for r, parent in copies]
    assert all(c is not None and not sip.isdeleted(c) and c.parent() is parent for c, parent in made)
    print("made", run, len(made))
    del made
    run_task(task)
    # the copies left out are still whole with the parent that keeps them (but for the task's,
    # which may be gone with it); those drawn are gone with their Python objects
    kept = [(r(), parent) for r, parent in copies if r() is not None]
    assert all(not sip.isdeleted(c) and c.parent() is parent for c, parent in kept)
    print("kept", run, len(kept))
    del kept, copies[:]
    task = None
    gc.collect()


for run in range(2):
    draw(held(), run)
    annotations = held()
    # both annotations are still there, whole, and with their owner
    assert len(annotations) == 2
    assert [a.document().toPlainText() for a in annotations] == ["note 0", "note 1"]
    assert [a.relativePosition() for a in annotations] == [QPointF(0.1, 0.5), QPointF(0.6, 0.5)]
    assert [sip.ispyowned(a) for a in annotations] == [holder == "script"] * 2
    print("messages", run, len(messages))
    del annotations
if holder == "manager":
    # the manager's clones follow the task's rule; the caller owns those listed, which outlive
    # their former plain parents, and a task draws them
    task = VlmMapRendererTask(ms, "%s/unused.png" % folder, "PNG")
    clones = manager.cloneAnnotations()
    print("clones", len(clones), all(sip.ispyowned(c) and c.parent() is None for c in clones))
    print("messages", 2, len(messages))
    del holders[:], copies[:]
    gc.collect()
    draw(clones, 2)
    del clones
    gc.collect()
for m, tag in messages:
    print("message", tag, m)
del free
project.clear()
gc.collect()
print("done")
"""


NO_NEW_COPY = "its clone() gave no new copy of it"
# the annotations drawn by each of the two tasks (the other ones left out), and why they are
# left out
CLONES = {
    "proper": ([0, 1], [0, 1], None),
    "self": ([], [], NO_NEW_COPY),
    "sibling": ([], [], NO_NEW_COPY),
    "none": ([], [], NO_NEW_COPY),
    # the first task takes the object as a new copy (of the first annotation) and deletes it
    # after drawing; the second gets it back, deleted
    "same object": ([0], [], NO_NEW_COPY),
    "plain parent": ([0, 1], [0, 1], None),
    "python parent": ([0, 1], [0, 1], None),
    "manager parent": ([], [], "its clone() gave a copy that belongs to another object (VlmAnnotationManager)"),
    "annotation parent": ([], [], "its clone() gave a copy that belongs to another object (SelfCopying)"),
    "layout parent": ([], [], "its clone() gave a copy that belongs to another object (VlmPrintLayout)"),
    "task parent": ([], [], "its clone() gave a copy that belongs to another object (VlmMapRendererTask)"),
}


@pytest.mark.parametrize("holder", ["manager", "script"])
@pytest.mark.parametrize("clone", CLONES)
def test_task_owns_only_the_copies_it_made(tmp_path, clone, holder):
    run = hangwatch.run([sys.executable, "-c", CLONE_CHILD, clone, holder, str(tmp_path)], cwd=str(tmp_path),
                        env=hangwatch.child_env(dict(os.environ, **FILLED)), capture_output=True, text=True)
    lines = run.stdout.splitlines()
    assert run.returncode == 0 and lines[-1:] == ["done"], (run.returncode, run.stdout, run.stderr[-3000:])
    from PyQt5.QtGui import QImage
    *drawn_by_task, why = CLONES[clone]
    left_out = 0

    def drawn_on(run):
        image = QImage(str(tmp_path / ("map%d.png" % run)))
        assert not image.isNull()
        # the lower right part of each frame, away from its text
        return [i for i in range(2) if image.pixelColor(37 + 50 * i, 66).getRgb()[:3] == (255, 0, 0)]

    for task, drawn in enumerate(drawn_by_task):
        assert drawn_on(task) == drawn
        left_out += 2 - len(drawn)
        assert "messages %d %d" % (task, left_out) in lines
        if clone.endswith(" parent"):
            assert "children %d 0" % task in lines and "made %d 2" % task in lines
            if clone != "task parent":
                assert "kept %d %d" % (task, 2 - len(drawn)) in lines
    if holder == "manager":
        # the manager lists the clones that the rule takes, and leaves the others out with the
        # same messages; a task draws the clones listed, each copied again
        listed = 2 if why is None else 0
        assert "clones %d True" % listed in lines
        left_out += 2 - listed
        assert "messages 2 %d" % left_out in lines
        assert drawn_on(2) == list(range(listed))
        if clone.endswith(" parent"):
            assert "children 2 0" in lines and "made 2 %d" % listed in lines
    messages = [line for line in lines if line.startswith("message ")]
    assert messages == ["message Rendering An annotation of kind SelfCopying is not drawn on the map: %s" % why] * left_out


# A clone() that changes the manager of the annotations while they are copied (by the manager's
# cloneAnnotations(), or by a task given manager.annotations()): the second annotation's
# clone() makes its copy, then clears the manager, removes or deletes an annotation, adds one,
# or deletes or hands on the copy of the first. clone() runs only on annotations that are still
# the manager's (an annotation deleted or removed before its turn is left out with a message),
# once each, and each annotation gives at most one copy; the copies are drawn.
CHANGE_CHILD = CHILD_PRELUDE + r"""
change, caller, folder = sys.argv[1:4]
project = VlmProject()
manager = project.annotationManager()
# (number of the annotation, whether it was the manager's, whether its object was whole)
calls = []
copies = []
changed = []


def make(n):
    a = red_note(Changing(), "note %d" % n, 0.05 + 0.2 * n)
    a.n = n
    return a


class Changing(VlmTextAnnotation):
    def clone(self):
        calls.append((self.n, self in manager.annotations(), not sip.isdeleted(self)))
        c = Changing()
        c.n = self.n
        c.setDocument(self.document())
        self.copyCommonProperties(c)
        copies.append(c)
        if self.n == 1 and not changed:
            changed.append(change)
            held = manager.annotations()
            if change == "clear":
                manager.clear()
            elif change == "remove itself":
                assert manager.removeAnnotation(self)
            elif change in ("remove a later one", "remove a later hidden one"):
                assert manager.removeAnnotation(held[3])
            elif change == "remove an earlier one":
                assert manager.removeAnnotation(held[0])
            elif change == "delete itself":
                sip.delete(self)
            elif change == "delete a later one":
                sip.delete(held[3])
            elif change == "add one":
                assert manager.addAnnotation(make(4))
            elif change == "delete an earlier copy":
                sip.delete(copies[0])
            elif change == "hand an earlier copy to the manager":
                try:
                    manager.addAnnotation(copies[0])
                except ValueError as e:
                    changed.append(str(e))
        return c


for n in range(4):
    assert manager.addAnnotation(make(n))
if change == "remove a later hidden one":
    manager.annotations()[3].setVisible(False)

ms = map_settings(200)


def draw(annotations):
    task = VlmMapRendererTask(ms, "%s/map.png" % folder, "PNG")
    task.addAnnotations(annotations)
    run_task(task)


if caller == "cloneAnnotations":
    clones = manager.cloneAnnotations()
    print("listed", sorted(c.n for c in clones))
    print("calls", calls)
    del calls[:]
    draw(clones)
else:
    draw(manager.annotations())
    print("calls", calls)
print("changed", changed)
print("held", sorted(a.n for a in manager.annotations()))
for m, tag in messages:
    print("message", tag, m)
del copies[:]
clones = None
gc.collect()
project.clear()
gc.collect()
print("done")
"""

DELETED = "it was deleted before its clone() was called"
COPY_GONE = "its copy was deleted or taken by another object while the annotations were copied"
# what the second annotation's clone() does: the annotations whose clone() runs (and which are
# drawn, but for a copy taken away), those left out, and what the manager holds afterwards
CHANGES = {
    "clear": ([0, 1], [DELETED] * 2, []),
    "remove itself": ([0, 1, 2, 3], [], [0, 2, 3]),
    "remove a later one": ([0, 1, 2], [DELETED], [0, 1, 2]),
    # the task would not have drawn it: nothing is said of it there
    "remove a later hidden one": ([0, 1, 2], {"cloneAnnotations": [DELETED], "task": []}, [0, 1, 2]),
    "remove an earlier one": ([0, 1, 2, 3], [], [1, 2, 3]),
    "delete itself": ([0, 1, 2, 3], [], [0, 2, 3]),
    "delete a later one": ([0, 1, 2], [DELETED], [0, 1, 2]),
    # copied in a later pass
    "add one": ([0, 1, 2, 3], [], [0, 1, 2, 3, 4]),
    "delete an earlier copy": ([0, 1, 2, 3], [COPY_GONE], [0, 1, 2, 3]),
    # refused by the manager: the copy is the caller's
    "hand an earlier copy to the manager": ([0, 1, 2, 3], [], [0, 1, 2, 3]),
}


@pytest.mark.parametrize("env", [{}, FILLED], ids=["plain", "freed memory filled"])
@pytest.mark.parametrize("caller", ["cloneAnnotations", "task"])
@pytest.mark.parametrize("change", CHANGES)
def test_clone_that_changes_the_manager(tmp_path, change, caller, env):
    run = hangwatch.run([sys.executable, "-c", CHANGE_CHILD, change, caller, str(tmp_path)], cwd=str(tmp_path),
                        env=hangwatch.child_env(dict(os.environ, **env)), capture_output=True, text=True)
    lines = run.stdout.splitlines()
    assert run.returncode == 0 and lines[-1:] == ["done"], (run.returncode, run.stdout, run.stderr[-3000:])
    called, why, held = CHANGES[change]
    why = why[caller] if isinstance(why, dict) else why
    # each clone() ran once, on an annotation that was whole and the manager's
    assert "calls %s" % [(n, True, True) for n in called] in lines
    drawn = [n for n in called if not (change == "delete an earlier copy" and n == 0)]
    if caller == "cloneAnnotations":
        assert "listed %s" % drawn in lines
    from PyQt5.QtGui import QImage
    image = QImage(str(tmp_path / "map.png"))
    assert not image.isNull()
    # the lower right part of each frame, away from its text
    assert [n for n in range(5) if image.pixelColor(37 + 40 * n, 66).getRgb()[:3] == (255, 0, 0)] == drawn
    assert "held %s" % held in lines
    refused = ["hand an earlier copy to the manager", "the annotation belongs to another object"]
    assert "changed %s" % ([change] if change != refused[0] else refused) in lines
    assert [line for line in lines if line.startswith("message ")] == [
        "message Rendering An annotation of kind Changing is not drawn on the map: %s" % w for w in why]


# The same changes made by an annotation's writeXml() while the manager writes them: the
# annotations held when the write began are written, but for those gone before their turn.
WRITE_CHILD = r"""
import gc, sys
from PyQt5 import sip
from PyQt5.QtWidgets import QApplication
from PyQt5.QtXml import QDomDocument
app = QApplication(["t"])
from velm._core import *

change = sys.argv[1]
project = VlmProject()
manager = project.annotationManager()
calls = []


class Writing(VlmTextAnnotation):
    def clone(self):
        return None

    def writeXml(self, elem, doc, context):
        calls.append((self.n, self in manager.annotations(), not sip.isdeleted(self)))
        e = doc.createElement("Written")
        e.setAttribute("n", str(self.n))
        elem.appendChild(e)
        if self.n == 1 and len(calls) == 2:
            held = manager.annotations()
            if change == "clear":
                manager.clear()
            elif change == "remove itself":
                assert manager.removeAnnotation(self)
            elif change == "remove a later one":
                assert manager.removeAnnotation(held[3])
            elif change == "delete a later one":
                sip.delete(held[3])
            elif change == "add one":
                assert manager.addAnnotation(make(4))


def make(n):
    a = Writing()
    a.n = n
    return a


for n in range(4):
    assert manager.addAnnotation(make(n))
doc = QDomDocument()
element = manager.writeXml(doc, VlmReadWriteContext())
doc.appendChild(element)
print("calls", calls)
print("xml", doc.toString(-1))
gc.collect()
project.clear()
gc.collect()
print("done")
"""

WRITES = {"clear": [0, 1], "remove itself": [0, 1, 2, 3], "remove a later one": [0, 1, 2],
          "delete a later one": [0, 1, 2], "add one": [0, 1, 2, 3]}


@pytest.mark.parametrize("env", [{}, FILLED], ids=["plain", "freed memory filled"])
@pytest.mark.parametrize("change", WRITES)
def test_write_that_changes_the_manager(tmp_path, change, env):
    run = hangwatch.run([sys.executable, "-c", WRITE_CHILD, change], cwd=str(tmp_path),
                        env=hangwatch.child_env(dict(os.environ, **env)), capture_output=True, text=True)
    lines = run.stdout.splitlines()
    assert run.returncode == 0 and lines[-1:] == ["done"], (run.returncode, run.stdout, run.stderr[-3000:])
    written = WRITES[change]
    assert "calls %s" % [(n, True, True) for n in written] in lines
    from PyQt5.QtXml import QDomDocument
    doc = QDomDocument()
    assert doc.setContent([line for line in lines if line.startswith("xml ")][0][4:])
    nodes = doc.documentElement().childNodes()
    assert doc.documentElement().tagName() == "Annotations"
    assert [int(nodes.at(i).toElement().attribute("n")) for i in range(nodes.count())] == written
