"""Slots that end the operation whose signal they receive.

A slot may roll the layer's edits back, commit them, remove the layer from its project, clear
the project or delete the emitter while the operation that emitted is still running. The
operation finishes on what it holds; the rollback is done as soon as the edit command returned,
and a removed layer is deleted once the outermost library call returned: when the script goes
on, or in the event loop, whichever comes first. Each idiom runs in a child process whose freed memory is filled (MALLOC_PERTURB_, glibc's
cache of small blocks off), so that a use of freed memory shows as a crash or a changed value.
"""

import concurrent.futures
import os
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "runtime"))

from test_handed_out_objects import PERTURBED, STEP_CPU, run_python  # noqa: E402


PRELUDE = """
import gc, os, sys
from PyQt5.QtCore import QCoreApplication, QEvent, QVariant
from PyQt5.QtWidgets import QApplication
app = QApplication(["t"])
from PyQt5 import sip
from velm._core import *

def points(name="points"):
    layer = VlmVectorLayer("Point?crs=epsg:4326&field=id:integer&field=name:string", name, "memory")
    features = []
    for i in (1, 2):
        f = VlmFeature(layer.fields()); f.setAttributes([i, "p%d" % i])
        f.setGeometry(VlmGeometry.fromWkt("Point (%d 0)" % i)); features.append(f)
    layer.dataProvider().addFeatures(features)
    return layer

def new_feature(layer, i=3):
    f = VlmFeature(layer.fields()); f.setAttributes([i, "new"])
    f.setGeometry(VlmGeometry.fromWkt("Point (%d 1)" % i))
    return f

def rows(layer):
    return sorted((f["id"], f["name"], f.geometry().asWkt()) for f in layer.getFeatures())

def fid(layer, i):
    return [f.id() for f in layer.getFeatures() if f["id"] == i][0]

calls = []
"""


def child(code, tmp_path):
    """Runs the idiom in a child with freed memory filled; the lines it printed."""
    result = run_python(code, tmp_path, cpu=STEP_CPU, prelude=PRELUDE, env=PERTURBED)
    assert result.returncode == 0, (result.returncode, result.stderr[-3000:])
    return result.stdout.strip().splitlines()


ORIGINAL = "[(1, 'p1', 'Point (1 0)'), (2, 'p2', 'Point (2 0)')]"

# signal of the layer, edits made before the slot is connected, the edit that emits it
ROLLBACK_EDITS = {
    "featureAdded by addFeature": ("featureAdded", "", "layer.addFeature(new_feature(layer))"),
    "featureAdded by addFeatures": (
        "featureAdded", "", "layer.addFeatures([new_feature(layer, 3), new_feature(layer, 4)])"),
    "attributeValueChanged": ("attributeValueChanged", "",
                              "layer.changeAttributeValue(fid(layer, 1), 1, 'changed')"),
    "geometryChanged": ("geometryChanged", "",
                        "layer.changeGeometry(fid(layer, 1), VlmGeometry.fromWkt('Point (9 9)'))"),
    "featureDeleted by deleteFeature": ("featureDeleted", "", "layer.deleteFeature(fid(layer, 1))"),
    "featureDeleted by deleteFeatures": (
        "featureDeleted", "", "layer.deleteFeatures([fid(layer, 1), fid(layer, 2)])"),
    "attributeAdded": ("attributeAdded", "", "layer.addAttribute(VlmField('x', QVariant.Int))"),
    "featureDeleted by undo": ("featureDeleted", "layer.addFeature(new_feature(layer))",
                               "layer.undoStack().undo()"),
    "featureAdded by redo": ("featureAdded", "layer.addFeature(new_feature(layer)); layer.undoStack().undo()",
                             "layer.undoStack().redo()"),
    "attributeValueChanged inside an edit command": (
        "attributeValueChanged", "layer.beginEditCommand('c')",
        "layer.changeAttributeValue(fid(layer, 1), 1, 'changed')"),
}


@pytest.mark.parametrize("name", sorted(ROLLBACK_EDITS))
def test_rollback_from_a_slot_of_the_edit_waits_for_the_edit(name, tmp_path):
    signal, before, edit = ROLLBACK_EDITS[name]
    out = child(f"""
project = VlmProject(); layer = points(); project.addMapLayer(layer)
assert layer.startEditing()
{before}
def slot(*args):
    calls.append((layer.isEditable(), layer.rollBack()))
layer.{signal}.connect(slot)
result = {edit}
print(calls[:1], len(calls))
print(layer.isEditable(), layer.editBuffer() is None, layer.undoStack().count(), layer.featureCount())
print(rows(layer))
# the buffer left behind is deleted in the event loop; the layer edits again as before
layer.{signal}.disconnect(slot)
QCoreApplication.processEvents(); gc.collect()
assert layer.startEditing() and layer.addFeature(new_feature(layer, 5)) and layer.commitChanges()
print(len(rows(layer)))
""", tmp_path)
    # the slot ran once, while the layer was editing, and the rollback was accepted
    assert out[0] == "[(True, True)] 1"
    # once the edit returned, the layer is rolled back: nothing of the edit is left
    assert out[1] == "False True 0 2"
    assert out[2] == ORIGINAL
    assert out[3] == "3"


@pytest.mark.parametrize("signal,edit", [
    ("featureAdded", "layer.addFeature(new_feature(layer))"),
    ("attributeValueChanged", "layer.changeAttributeValue(fid(layer, 1), 1, 'changed')"),
])
def test_commit_from_a_slot_of_the_edit_leaves_no_command_to_undo(signal, edit, tmp_path):
    out = child(f"""
layer = points(); assert layer.startEditing()
layer.{signal}.connect(lambda *a: calls.append(layer.commitChanges()))
print({edit}, calls, layer.isEditable())
# the edit's command went onto a stack that the commit had cleared: it is not kept
print(layer.undoStack().count(), layer.undoStack().canUndo())
layer.undoStack().undo()
print(len(rows(layer)))
""", tmp_path)
    assert out[0] == "True [True] False"
    assert out[1] == "0 False"
    assert out[2] == ("3" if signal == "featureAdded" else "2")


@pytest.mark.parametrize("signal,action,result", [
    # the commit finds editing ended: it refuses with a reason, nothing is written
    ("beforeCommitChanges", "layer.rollBack()", "commit False"),
    # a commit asked for inside the running commit is refused; the running one goes on
    ("beforeCommitChanges", "layer.commitChanges()", "commit True"),
    # a rollback asked for inside the running rollback leaves it to the running one
    ("beforeRollBack", "layer.rollBack()", "rollBack True"),
    ("afterRollBack", "layer.startEditing()", "rollBack True"),
])
def test_slot_of_commit_or_rollback_ending_it_again(signal, action, result, tmp_path):
    call = {"commit": "commitChanges", "rollBack": "rollBack"}[result.split()[0]]
    out = child(f"""
layer = points(); assert layer.startEditing()
assert layer.changeAttributeValue(fid(layer, 1), 1, 'changed')
layer.{signal}.connect(lambda *a: calls.append({action}))
print("{result.split()[0]}", layer.{call}(), len(calls))
print(layer.commitErrors())
print(rows(layer)[0])
""", tmp_path)
    assert out[0] == result + " 1"
    if result == "commit False":
        assert "ended" in out[1]
        assert out[2] == "(1, 'p1', 'Point (1 0)')"
    elif signal == "beforeCommitChanges":
        assert out[2] == "(1, 'changed', 'Point (1 0)')"
    else:
        assert out[2] == "(1, 'p1', 'Point (1 0)')"


@pytest.mark.parametrize("signal,action", [
    ("rendererChanged", "project.removeMapLayer(layer)"),
    ("rendererChanged", "project.clear()"),
    ("styleChanged", "project.removeMapLayer(layer)"),
    ("featureAdded", "project.removeMapLayer(layer)"),
    ("editingStopped", "project.removeMapLayer(layer)"),
])
def test_layer_removed_by_a_slot_is_deleted_after_the_operation(signal, action, tmp_path):
    edit = ("layer.setRenderer(VlmFeatureRenderer.defaultRenderer(layer.geometryType()))"
            if signal in ("rendererChanged", "styleChanged") else
            "layer.startEditing(); layer.addFeature(new_feature(layer))" if signal == "featureAdded" else
            "layer.startEditing(); layer.rollBack()")
    out = child(f"""
project = VlmProject(); layer = points(); project.addMapLayer(layer)
layer.willBeDeleted.connect(lambda: calls.append((layer.name(), layer.featureCount())))
layer.{signal}.connect(lambda *a: {action})
lid = layer.id()
{edit}
# out of the project and deleted once the call returned, with no event loop
print(project.count(), project.mapLayer(lid) is None, sip.isdeleted(layer), calls)
""", tmp_path)
    # the slot of willBeDeleted reads the layer as the operation left it
    assert out[0] == "0 True True [('points', %d)]" % (3 if signal == "featureAdded" else 2)


@pytest.mark.parametrize("signal", ["indexChanged", "canRedoChanged", "cleanChanged"])
@pytest.mark.parametrize("call", ["undo()", "setIndex(1)", "redo()"])
def test_layer_removed_by_a_slot_of_its_undo_stack_called_directly(signal, call, tmp_path):
    # The stack goes on emitting its other signals after the slot: the layer that owns it is
    # deleted once the call returned, with no event loop.
    out = child(f"""
project = VlmProject(); layer = points(); project.addMapLayer(layer)
layer.willBeDeleted.connect(lambda: calls.append(layer.featureCount()))
layer.startEditing()
layer.addFeature(new_feature(layer, 3)); layer.addFeature(new_feature(layer, 4))
stack = layer.undoStack()
if "{call}" == "redo()":
    stack.undo()
stack.setClean()  # the call leaves the clean state: cleanChanged too is emitted
removed = []
def remove(*args):
    if not removed:
        removed.append(1)
        project.removeMapLayer(layer)
stack.{signal}.connect(remove)
stack.{call}
assert removed
print(project.count(), sip.isdeleted(layer), sip.isdeleted(stack), calls)
""", tmp_path)
    counts = {"undo()": 3, "setIndex(1)": 3, "redo()": 4}
    assert out[0] == "0 True True [%d]" % counts[call]


# A project whose last Python reference goes in a slot of a signal that one of its layer's
# members emits: the edits made before, the signal, the member.
EDITED = "layer.startEditing(); layer.addFeature(new_feature(layer, 3))"
DROPPED_PROJECT = {
    "setOpacity": ("", "layer.opacityChanged", "layer.setOpacity(0.5)"),
    "setRenderer": ("", "layer.rendererChanged",
                    "layer.setRenderer(VlmFeatureRenderer.defaultRenderer(layer.geometryType()))"),
    "addFeature": ("layer.startEditing()", "layer.featureAdded", "layer.addFeature(new_feature(layer))"),
    "commitChanges beforeCommitChanges": (EDITED, "layer.beforeCommitChanges", "layer.commitChanges()"),
    "commitChanges committedFeaturesAdded": (EDITED, "layer.committedFeaturesAdded",
                                             "layer.commitChanges()"),
    "commitChanges editingStopped": (EDITED, "layer.editingStopped", "layer.commitChanges()"),
    "rollBack beforeRollBack": (EDITED, "layer.beforeRollBack", "layer.rollBack()"),
    "rollBack afterRollBack": (EDITED, "layer.afterRollBack", "layer.rollBack()"),
    "rollBack editingStopped": (EDITED, "layer.editingStopped", "layer.rollBack()"),
    "undo": (EDITED, "layer.featureDeleted", "layer.undoStack().undo()"),
    "setSubsetString": ("", "layer.subsetStringChanged", "layer.setSubsetString('id = 1')"),
    "setName": ("", "layer.nameChanged", "layer.setName('renamed')"),
    "selectByIds": ("", "layer.selectionChanged", "layer.selectByIds([fid(layer, 1)])"),
    "deleteFeature": ("layer.startEditing()", "layer.featureDeleted", "layer.deleteFeature(fid(layer, 1))"),
    "startEditing": ("", "layer.editingStarted", "layer.startEditing()"),
}
# how the script holds its project, and how the slot lets it go
PROJECT_DROPS = {
    "attribute replaced": ("holder.project = VlmProject(); holder.project.addMapLayer(layer)",
                           "holder.project = VlmProject()"),
    "list emptied": ("box.append(VlmProject()); box[0].addMapLayer(layer)", "box.clear()"),
}


@pytest.mark.parametrize("drop", sorted(PROJECT_DROPS))
@pytest.mark.parametrize("member", sorted(DROPPED_PROJECT))
def test_project_dropped_by_a_slot_of_its_layers_member(member, drop, tmp_path):
    # The project goes once the member returned, with its layer: the member finishes on a
    # whole project, and the slot still sees its layer.
    before, signal, call = DROPPED_PROJECT[member]
    make, let_go = PROJECT_DROPS[drop]
    out = child(f"""
class Holder:
    pass
holder, box = Holder(), []
layer = points()
{make}
layer.willBeDeleted.connect(lambda: calls.append(layer.name()))
{before}
seen = []
def slot(*args):
    if not seen:
        seen.append(1)
        {let_go}
        gc.collect()
        seen.append((layer.name(), layer.featureCount() > 0, sip.isdeleted(layer)))
{signal}.connect(slot)
result = {call}
vlmDoubleNear(0.0, 0.0)
print(seen[1:], result is not False, sip.isdeleted(layer), len(calls))
""", tmp_path)
    name = "renamed" if member == "setName" else "points"
    assert out[-1] == "[('%s', True, False)] True True 1" % name


@pytest.mark.parametrize("call", ["undo()", "redo()", "setIndex(0)"])
def test_stack_of_a_layer_removed_by_its_slot_is_silent_as_the_layer_goes(call, tmp_path):
    # the slot uses the layer each time it runs: the stack, cleared as the layer is taken
    # apart, must not call it again then
    out = child(f"""
project = VlmProject(); layer = points(); project.addMapLayer(layer)
layer.startEditing()
layer.addFeature(new_feature(layer, 3)); layer.addFeature(new_feature(layer, 4))
stack = layer.undoStack()
if "{call}" == "redo()":
    stack.undo()
seen = []
def slot(index):
    seen.append(layer.name())
    if len(seen) == 1:
        project.removeMapLayer(layer)
stack.indexChanged.connect(slot)
stack.{call}
vlmDoubleNear(0.0, 0.0)
print(seen, sip.isdeleted(layer), sip.isdeleted(stack))
""", tmp_path)
    assert out[-1] == "['points'] True True"


@pytest.mark.parametrize("clear", ["root.removeAllChildren()", "project.clear()"])
@pytest.mark.parametrize("start", ["root.removeAllChildren()", "project.clear()",
                                   "root.removeChildNode(group)"])
def test_slot_clearing_the_layer_tree_in_its_own_removal_signal(start, clear, tmp_path):
    # A removal made by the slot leaves the children announced already to the removal that
    # announced them: each child is announced once, and the tree ends empty.
    out = child(f"""
project = VlmProject(); root = project.layerTreeRoot()
for name in ("a", "b"):
    project.addMapLayer(points(name))
group = root.addGroup("g"); group.addGroup("inner")
announced = []
def slot(node, first, last):
    if node is root:
        announced.extend(n.name() for n in root.children()[first:last + 1])
    {clear}
root.willRemoveChildren.connect(slot)
{start}
vlmDoubleNear(0.0, 0.0)
QCoreApplication.processEvents()
print(sorted(announced), root.children(), project.count(), sip.isdeleted(group))
""", tmp_path)
    assert out[-1] == "['a', 'b', 'g'] [] 0 True"


def test_child_whose_removal_runs_is_not_taken_by_a_slot(tmp_path):
    # the removal that announced the child deletes it; taking it would leave it to two owners
    out = child("""
project = VlmProject(); root = project.layerTreeRoot()
group = root.addGroup("g")
taken = []
root.willRemoveChildren.connect(lambda node, first, last: taken.append(root.takeChild(group)))
root.removeChildNode(group)
vlmDoubleNear(0.0, 0.0)
print(taken, root.children(), sip.isdeleted(group))
""", tmp_path)
    assert out[-1] == "[False] [] True"


def test_layer_waiting_for_its_deletion_is_told_when_its_project_goes(tmp_path):
    # removed during its own operation, then its project deleted while an outer library call
    # (the slot of another layer's signal) still runs
    out = child("""
project = VlmProject(); layer = points(); project.addMapLayer(layer)
layer.willBeDeleted.connect(lambda: calls.append((layer.name(), layer.featureCount())))
layer.rendererChanged.connect(lambda: project.removeMapLayer(layer))
def outer(*args):
    layer.setRenderer(VlmFeatureRenderer.defaultRenderer(layer.geometryType()))
    print(sip.isdeleted(layer), calls)
    sip.delete(project)
    print(sip.isdeleted(layer), calls)
trigger = points("trigger")
trigger.nameChanged.connect(outer)
trigger.setName("go")
""", tmp_path)
    assert out == ["False []", "True [('points', 2)]"]


def test_layer_removed_inside_an_outer_call_waits_for_it(tmp_path):
    # A layer removed in its own operation, itself run by a slot of another library call: the
    # layer stays whole for the rest of that call and goes once the outermost call returned.
    out = child("""
project = VlmProject(); layer = points(); project.addMapLayer(layer)
layer.willBeDeleted.connect(lambda: calls.append("deleted"))
layer.rendererChanged.connect(lambda: project.removeMapLayer(layer))
def outer(*args):
    layer.setRenderer(VlmFeatureRenderer.defaultRenderer(layer.geometryType()))
    total = 0
    for i in range(2000):  # plenty of chances for the interpreter to run its pending calls
        total += layer.featureCount()
    print(sip.isdeleted(layer), total, layer.renderer().type(), calls)
trigger = points("trigger")
trigger.nameChanged.connect(outer)
trigger.setName("go")
print(sip.isdeleted(layer), calls)
""", tmp_path)
    assert out == ["False 4000 singleSymbol []", "True ['deleted']"]


def test_layers_removed_in_their_own_operations_go_without_an_event_loop(tmp_path):
    # a batch script that never runs an event loop: each layer and its open files go
    out = child("""
from osgeo import ogr, osr
srs = osr.SpatialReference(); srs.ImportFromEPSG(4326)
ds = ogr.GetDriverByName("ESRI Shapefile").CreateDataSource("s.shp")
lyr = ds.CreateLayer("s", srs, ogr.wkbPoint)
f = ogr.Feature(lyr.GetLayerDefn()); f.SetGeometry(ogr.CreateGeometryFromWkt("POINT (1 2)"))
lyr.CreateFeature(f); ds = lyr = f = None
project = VlmProject()
def files():
    return len(os.listdir("/proc/self/fd"))
def round_():
    layer = VlmVectorLayer(os.path.abspath("s.shp"), "s", "ogr")
    assert layer.isValid() and layer.featureCount() == 1
    project.addMapLayer(layer)
    layer.rendererChanged.connect(lambda: project.removeMapLayer(layer))
    layer.setRenderer(VlmFeatureRenderer.defaultRenderer(layer.geometryType()))
    return sip.isdeleted(layer)
round_()
before = files()
gone = [round_() for i in range(300)]
print(all(gone), project.count(), files() - before)
""", tmp_path)
    assert out == ["True 0 0"]


READD = {
    "same project from the operation's slot": (
        "layer.rendererChanged", "project.removeMapLayer(layer); calls.append(project.addMapLayer(layer) is layer)",
        "project"),
    "another project from the operation's slot": (
        "layer.rendererChanged", "project.removeMapLayer(layer); calls.append(second.addMapLayer(layer) is layer)",
        "second"),
    "same project from layersRemoved": (
        "project.layersRemoved", "calls.append(project.addMapLayer(layer) is layer)", "project"),
    "another project from layersRemoved": (
        "project.layersRemoved", "calls.append(second.addMapLayer(layer) is layer)", "second"),
}


@pytest.mark.parametrize("name", sorted(READD))
def test_layer_added_again_while_its_deletion_waits_stays(name, tmp_path):
    signal, action, holder = READD[name]
    out = child(f"""
project = VlmProject(); second = VlmProject(); layer = points(); project.addMapLayer(layer)
def again(*args):
    if not calls:
        {action}
{signal}.connect(again)
layer.willBeDeleted.connect(lambda: calls.append("deleted"))
if "{signal}" == "layer.rendererChanged":
    layer.setRenderer(VlmFeatureRenderer.defaultRenderer(layer.geometryType()))
else:
    project.removeMapLayer(layer)
QCoreApplication.processEvents()
print(calls, sip.isdeleted(layer), {holder}.mapLayer(layer.id()) is layer, layer.featureCount())
# the project that holds it now deletes it, once
sip.delete({holder})
print(calls, sip.isdeleted(layer))
""", tmp_path)
    assert out == ["[True] False True 2", "[True, 'deleted'] True"]


@pytest.mark.parametrize("in_project", [False, True])
def test_layer_deleted_later_by_the_user_is_whole_for_will_be_deleted(in_project, tmp_path):
    # a layer made in Python is detached from its Python half by its own destructor
    out = child(f"""
project = VlmProject(); layer = points()
if {in_project}:
    project.addMapLayer(layer)
layer.willBeDeleted.connect(lambda: calls.append((layer.name(), layer.featureCount())))
layer.deleteLater()
QCoreApplication.sendPostedEvents(None, QEvent.DeferredDelete)
print(sip.isdeleted(layer), project.count(), calls)
""", tmp_path)
    assert out == ["True 0 [('points', 2)]"]


@pytest.mark.parametrize("signal", ["layerWasAdded", "layersAdded", "legendLayersAdded"])
def test_project_cleared_by_a_slot_of_the_addition(signal, tmp_path):
    out = child(f"""
project = VlmProject()
project.{signal}.connect(lambda *a: calls.append(project.clear()) if len(calls) < 1 else None)
a, b = points("a"), points("b")
added = project.addMapLayers([a, b])
print(added, project.count(), len(calls))
print(project.snappingConfig().individualLayerSettings() == {{}})
# the project takes layers again afterwards
c = points("c")
print(project.addMapLayer(c) is c, [l.name() for l in project.mapLayers().values()])
""", tmp_path)
    assert out[0] == "[] 0 1"
    assert out[1] == "True"
    assert out[2] == "True ['c']"


def test_layer_removed_by_a_slot_of_another_layers_addition(tmp_path):
    out = child("""
project = VlmProject()
a, b = points("a"), points("b")
names = lambda layers: [l.name() for l in layers]
project.layerWasAdded.connect(lambda l: project.removeMapLayer(b) if l.name() == "a" else None)
project.layersAdded.connect(lambda layers: calls.append(names(layers)))
print(names(project.addMapLayers([a, b])), calls, names(project.mapLayers().values()))
""", tmp_path)
    assert out[0] == "['a'] [['a']] ['a']"


@pytest.mark.parametrize("signal,action", [
    ("layersWillBeRemoved", "project.removeMapLayer(layer)"),
    ("layersWillBeRemoved", "project.clear()"),
    ("layerWillBeRemoved", "project.removeMapLayer(other)"),
    ("layerWillBeRemoved", "project.removeAllMapLayers()"),
    ("layerRemoved", "project.clear()"),
])
def test_store_removal_reentered_by_a_slot(signal, action, tmp_path):
    out = child(f"""
project = VlmProject(); layer = points("a"); other = points("b")
project.addMapLayers([layer, other])
removed = []
project.layerRemoved.connect(lambda i: removed.append(i))
project.{signal}.connect(lambda *a: calls.append({action}) if not calls else None)
ids = sorted([layer.id(), other.id()])
project.removeMapLayers([layer.id(), other.id()])
QCoreApplication.processEvents()
print(project.count(), sorted(removed) == ids, len(removed), sip.isdeleted(layer), sip.isdeleted(other))
""", tmp_path)
    # each layer leaves once and is deleted once
    assert out[0] == "0 True 2 True True"


@pytest.mark.parametrize("reentry", ["themes.clear()", "[themes.removeMapTheme(n) for n in 'abc']"])
def test_map_themes_emptied_by_a_slot_of_their_change(reentry, tmp_path):
    # a removed layer leaves every theme; a slot of the first change empties the collection
    out = child(f"""
project = VlmProject(); layer = points(); project.addMapLayer(layer)
themes = project.mapThemeCollection()
for n in "abc":
    themes.insert(n, VlmMapThemeCollection.createThemeFromCurrentState(project.layerTreeRoot(), None))
themes.mapThemeChanged.connect(lambda n: calls.append(({reentry}) and n) if not calls else None)
project.removeMapLayer(layer)
print(len(calls), themes.mapThemes())
""", tmp_path)
    assert out == ["1 []"]


@pytest.mark.parametrize("signal,call", [
    ("currentStyleChanged", "sm.setCurrentStyle('second')"),
    ("styleRenamed", "sm.renameStyle('second', 'third')"),
    ("styleRemoved", "sm.removeStyle('second')"),
    ("styleAdded", "sm.addStyleFromLayer('fourth')"),
])
def test_layer_removed_by_a_slot_of_its_style_manager(signal, call, tmp_path):
    # the manager belongs to the layer: both stay until the call returned
    out = child(f"""
project = VlmProject(); layer = points(); project.addMapLayer(layer)
sm = layer.styleManager()
sm.addStyleFromLayer("second")
layer.willBeDeleted.connect(lambda: calls.append(layer.name()))
sm.{signal}.connect(lambda *a: project.removeMapLayer(layer) if not calls else None)
print({call}, calls, sip.isdeleted(layer), project.count())
""", tmp_path)
    assert out == ["True ['points'] True 0"]


MESH = "0, 0\\n10, 0\\n0, 10\\n---\\n0, 1, 2\\n"
# kind of layer, how it is made, and what a slot of willBeDeleted reads from it
KINDS = {
    "vector made in Python": ("points()", "(l.name(), l.fields().names(), l.featureCount())",
                              "('points', ['id', 'name'], 2)"),
    "vector made by the library": ("points().clone()", "(l.name(), l.fields().names(), l.featureCount())",
                                   "('points', ['id', 'name'], 2)"),
    "vector file": ("VlmVectorLayer(os.path.join(os.environ['REALDATA'], 'countries-110m.json'), 'c', 'ogr')",
                    "(l.name(), len(l.fields()) > 0, l.featureCount())", "('c', True, 177)"),
    "raster": ("raster()", "(l.name(), l.width(), l.height(), l.bandCount())", "('r', 4, 3, 1)"),
    "mesh": (f"VlmMeshLayer('{MESH}', 'm')", "(l.name(), l.isValid())", "('m', True)"),
    "plugin layer in Python": ("Plugin('dots')", "(l.name(), l.pluginLayerType(), l.extra)",
                               "('dots', 'dots', 7)"),
}

KIND_PRELUDE = """
from osgeo import gdal
def raster():
    path = os.path.abspath("r.tif")
    ds = gdal.GetDriverByName("GTiff").Create(path, 4, 3, 1, gdal.GDT_Byte)
    ds.SetGeoTransform((0, 1, 0, 3, 0, -1)); ds.GetRasterBand(1).Fill(7); ds = None
    return VlmRasterLayer(path, "r", "gdal")
class Plugin(VlmPluginLayer):
    def __init__(self, name):
        super().__init__("dots", name); self.setValid(True); self.extra = 7
    def clone(self):
        return Plugin(self.name())
"""


@pytest.mark.parametrize("deletion", ["project.removeMapLayer(l)", "project.clear()"])
@pytest.mark.parametrize("kind", sorted(KINDS))
def test_will_be_deleted_reads_an_intact_layer(kind, deletion, tmp_path):
    make, read, expected = KINDS[kind]
    out = child(KIND_PRELUDE + f"""
project = VlmProject()
l = {make}
assert project.addMapLayer(l) is l
l.willBeDeleted.connect(lambda: calls.append({read}))
{deletion}
print(calls, sip.isdeleted(l))
""", tmp_path)
    assert out[0] == f"[{expected}] True"


def test_will_be_deleted_of_a_library_made_layer_deleted_later(tmp_path):
    # a layer that the library made has no Python subclass instance: its destructor emits the
    # signal first, while the layer is whole
    out = child("""
l = points().clone()
l.willBeDeleted.connect(lambda: calls.append((l.name(), l.fields().names(), l.featureCount())))
l.deleteLater()
QCoreApplication.sendPostedEvents(None, QEvent.DeferredDelete)
print(calls, sip.isdeleted(l))
""", tmp_path)
    assert out[0] == "[('points', ['id', 'name'], 2)] True"


# ------------------------------------------------------------------ the sweep
# Every step of a layer's and a project's life, each in a try: a slot connected to one signal
# rolls back, commits, removes the layer, clears the project or deletes the emitter the first
# time it is called, and the steps go on with whatever is left.
LIFE = """
project = VlmProject(); layer = points(); project.addMapLayer(layer)
other = points("other"); project.addMapLayer(other)
path = os.path.abspath("p.vlm")
def act(*args):
    if calls:
        return
    calls.append(1)
    try:
        ACTION
    except RuntimeError:
        pass
OWNER.SIGNAL.connect(act)
steps = [
    lambda: layer.startEditing(),
    lambda: layer.addFeature(new_feature(layer)),
    lambda: layer.addFeatures([new_feature(layer, 4), new_feature(layer, 5)]),
    lambda: layer.changeAttributeValue(fid(layer, 1), 1, "changed"),
    lambda: layer.changeGeometry(fid(layer, 1), VlmGeometry.fromWkt("Point (7 7)")),
    lambda: layer.addAttribute(VlmField("x", QVariant.Int)),
    lambda: layer.renameAttribute(2, "y"),
    lambda: layer.deleteAttribute(2),
    lambda: layer.deleteFeature(fid(layer, 2)),
    lambda: layer.undoStack().undo(),
    lambda: layer.undoStack().redo(),
    lambda: (layer.beginEditCommand("c"), layer.addFeature(new_feature(layer, 6)), layer.endEditCommand()),
    lambda: (layer.beginEditCommand("d"), layer.deleteFeature(fid(layer, 1)), layer.destroyEditCommand()),
    lambda: layer.selectByIds([fid(layer, 1)]),
    lambda: layer.removeSelection(),
    lambda: layer.setRenderer(layer.renderer().clone()),
    lambda: layer.triggerRepaint(),
    lambda: layer.commitChanges(),
    lambda: (layer.startEditing(), layer.addFeature(new_feature(layer, 8)), layer.rollBack()),
    lambda: layer.setName("renamed"),
    lambda: project.layerTreeRoot().addGroup("g"),
    lambda: project.layerTreeRoot().findLayer(other.id()).setItemVisibilityChecked(False),
    lambda: project.write(path),
    lambda: project.read(path),
    lambda: project.removeMapLayer(other),
    lambda: project.addMapLayer(points("third")),
    lambda: project.clear(),
]
for step in steps:
    try:
        step()
    except (RuntimeError, IndexError):
        pass
    QCoreApplication.processEvents()
    QCoreApplication.sendPostedEvents(None, QEvent.DeferredDelete)
gc.collect()
print("done", len(calls))
"""

LAYER_SIGNALS = ["featureAdded", "featureDeleted", "attributeValueChanged", "geometryChanged",
                 "attributeAdded", "attributeDeleted", "layerModified", "beforeEditingStarted",
                 "editingStarted", "editingStopped", "beforeCommitChanges", "beforeRollBack",
                 "afterRollBack", "committedFeaturesAdded", "editCommandEnded", "selectionChanged",
                 "rendererChanged", "styleChanged", "dataChanged", "repaintRequested",
                 "updatedFields", "nameChanged", "willBeDeleted"]
LAYER_ACTIONS = ["layer.rollBack()", "layer.commitChanges()", "project.removeMapLayer(layer)",
                 "project.clear()", "layer.deleteLater()"]
PROJECT_SIGNALS = [("project", s) for s in (
    "layerWasAdded", "layersAdded", "legendLayersAdded", "layersWillBeRemoved", "layerWillBeRemoved",
    "layerRemoved", "layersRemoved", "removeAll", "cleared", "readProject")] + [
    ("project.layerTreeRoot()", s) for s in (
        "addedChildren", "willRemoveChildren", "removedChildren", "visibilityChanged")] + [
    ("layer.undoStack()", "indexChanged")]
PROJECT_ACTIONS = ["project.clear()", "project.removeMapLayer(layer)", "layer.deleteLater()"]

SWEEP = [("layer", s, a) for s in LAYER_SIGNALS for a in LAYER_ACTIONS] + \
        [(o, s, a) for o, s in PROJECT_SIGNALS for a in PROJECT_ACTIONS]


def test_sweep_of_slots_ending_what_emitted(tmp_path):
    def run(numbered):
        number, (owner, signal, action) = numbered
        folder = tmp_path / str(number)
        folder.mkdir()
        code = LIFE.replace("OWNER", owner).replace("SIGNAL", signal).replace("ACTION", action)
        result = run_python(code, folder, cpu=STEP_CPU, prelude=PRELUDE, env=PERTURBED)
        lines = result.stdout.strip().splitlines()
        if result.returncode != 0 or not lines or not lines[-1].startswith("done "):
            return "%s.%s -> %s: exit %s %s" % (owner, signal, action, result.returncode,
                                               result.stderr[-600:])
        if lines[-1] != "done 1":
            return "%s.%s never emitted" % (owner, signal)
        return None

    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        faults = [f for f in pool.map(run, enumerate(SWEEP)) if f]
    assert not faults, "\n".join(faults)
