"""Edits and commits asked for by slots while a commit or a rollback is under way.

A slot of a commit's committed... signals runs once the edits are written and the buffer emptied:
an edit there is refused (False, the reason logged under "Editing") instead of being accepted and
lost. A slot that rolls back inside a running edit is answered at once and the rollback waits for
the edit: edits and commits asked for meanwhile are refused, so that nothing that the rollback
discards is written. A commit asked for by a slot of the running commit (editingStopped included)
leaves the running commit's messages alone. Each case runs in a child process whose freed memory
is filled; the files are read back with OGR.
"""

import pytest

from test_slots_ending_operations import PRELUDE as SLOT_PRELUDE, run_python, STEP_CPU, PERTURBED

PRELUDE = SLOT_PRELUDE + """
from osgeo import ogr, osr
logged = []
VlmApplication.messageLog().messageReceived[str, str, Velm.MessageLevel].connect(
    lambda message, tag, level: logged.append(message) if tag == "Editing" else None)

def layer_of(kind, name="t"):
    # features 1 and 2 with the fields id, name, extra; a file is written by OGR
    if kind == "memory":
        layer = VlmVectorLayer("Point?crs=epsg:4326&field=id:integer&field=name:string&field=extra:integer",
                               name, "memory")
        features = []
        for i in (1, 2):
            f = VlmFeature(layer.fields()); f.setAttributes([i, "p%d" % i, 0])
            f.setGeometry(VlmGeometry.fromWkt("Point (%d 0)" % i)); features.append(f)
        layer.dataProvider().addFeatures(features)
        return layer, None
    path = os.path.abspath(name + "." + kind)
    ds = ogr.GetDriverByName({"gpkg": "GPKG", "shp": "ESRI Shapefile"}[kind]).CreateDataSource(path)
    srs = osr.SpatialReference(); srs.ImportFromEPSG(4326)
    table = ds.CreateLayer(name, srs, ogr.wkbPoint)
    for field, kind_ in (("id", ogr.OFTInteger), ("name", ogr.OFTString), ("extra", ogr.OFTInteger)):
        table.CreateField(ogr.FieldDefn(field, kind_))
    for i in (1, 2):
        f = ogr.Feature(table.GetLayerDefn()); f["id"] = i; f["name"] = "p%d" % i; f["extra"] = 0
        f.SetGeometry(ogr.CreateGeometryFromWkt("POINT (%d 0)" % i)); table.CreateFeature(f)
    ds = None
    layer = VlmVectorLayer(path, name, "ogr")
    assert layer.isValid()
    return layer, path

def stored(layer, path):
    # what the data source holds: the file read by OGR, the memory provider's features
    if path is None:
        provider = layer.dataProvider()
        return (sorted((f["id"], f["name"], f.geometry().asWkt()) for f in provider.getFeatures()),
                provider.fields().names())
    ds = ogr.Open(path); table = ds.GetLayer(0); defn = table.GetLayerDefn()
    names = [defn.GetFieldDefn(i).GetName() for i in range(defn.GetFieldCount())]
    rows = sorted((f["id"], f["name"], f.GetGeometryRef().ExportToIsoWkt().replace("POINT (", "Point ("))
                  for f in table)
    ds = None
    return rows, names
"""


def child(code, tmp_path):
    result = run_python(code, tmp_path, cpu=STEP_CPU, prelude=PRELUDE, env=PERTURBED)
    assert result.returncode == 0, (result.returncode, result.stderr[-3000:])
    return result.stdout.strip().splitlines()


KINDS = ["memory", "gpkg", "shp"]

# committed signal (of the layer, or of its buffer), the edit that makes the commit emit it, and
# what the data source holds afterwards: rows (id, name, geometry) and field names
COMMITTED = {
    "committedFeaturesAdded": (
        "layer.addFeature(new_feature(layer, 3))",
        "[(1, 'p1', 'Point (1 0)'), (2, 'p2', 'Point (2 0)'), (3, 'new', 'Point (3 1)')]"),
    "committedAttributeValuesChanges": (
        "layer.changeAttributeValue(fid(layer, 2), 1, 'changed')",
        "[(1, 'p1', 'Point (1 0)'), (2, 'changed', 'Point (2 0)')]"),
    "committedGeometriesChanges": (
        "layer.changeGeometry(fid(layer, 2), VlmGeometry.fromWkt('Point (5 5)'))",
        "[(1, 'p1', 'Point (1 0)'), (2, 'p2', 'Point (5 5)')]"),
    "committedFeaturesRemoved": (
        "layer.deleteFeature(fid(layer, 2))", "[(1, 'p1', 'Point (1 0)')]"),
    "committedAttributesAdded": (
        "layer.addAttribute(VlmField('more', QVariant.Int))",
        "[(1, 'p1', 'Point (1 0)'), (2, 'p2', 'Point (2 0)')] ['id', 'name', 'extra', 'more']"),
    "committedAttributesDeleted": (
        "layer.deleteAttribute(2)", "[(1, 'p1', 'Point (1 0)'), (2, 'p2', 'Point (2 0)')] ['id', 'name']"),
    "editBuffer().committedAttributesRenamed": (
        "layer.renameAttribute(2, 'more')",
        "[(1, 'p1', 'Point (1 0)'), (2, 'p2', 'Point (2 0)')] ['id', 'name', 'more']"),
}


@pytest.mark.parametrize("kind", KINDS)
def test_edits_in_committed_slots_are_refused(kind, tmp_path):
    out = child(f"""
COMMITTED = {COMMITTED!r}
for n, (signal, (edit, _)) in enumerate(sorted(COMMITTED.items())):
    layer, path = layer_of("{kind}", "t%d" % n)
    assert layer.startEditing() and eval(edit)
    got = []
    def slot(*args):
        # the edits of the layer and of its buffer, and an undo of the written edit
        got.append((layer.isEditable(), layer.changeAttributeValue(fid(layer, 1), 1, "slot"),
                    layer.addFeature(new_feature(layer, 9)),
                    layer.changeGeometry(fid(layer, 1), VlmGeometry.fromWkt("Point (9 9)")),
                    layer.deleteFeature(fid(layer, 1)), layer.addAttribute(VlmField("late", QVariant.Int)),
                    layer.editBuffer().addFeature(new_feature(layer, 8))))
        layer.undoStack().undo()
        layer.beginEditCommand("late")
        got.append(layer.isEditCommandActive())
    del logged[:]
    eval("layer." + signal).connect(slot)
    committed = layer.commitChanges()
    errors = layer.commitErrors()
    eval("layer." + signal).disconnect(slot)
    rows, names = stored(layer, path)
    # a new session starts with nothing left over from the slot, and its edits are written
    assert layer.startEditing()
    leftover = layer.isModified()
    assert layer.addFeature(new_feature(layer, 4)) and layer.commitChanges(), layer.commitErrors()
    again = len(stored(layer, path)[0])
    print(signal, got, committed, all(e.startswith("SUCCESS") for e in errors), rows, names,
          sum("refused" in m for m in logged), leftover, again)
""", tmp_path)
    assert len(out) == len(COMMITTED)
    for line, (signal, (_, expected)) in zip(out, sorted(COMMITTED.items())):
        rows = expected if "['" in expected else expected + " ['id', 'name', 'extra']"
        count = rows.count("Point") + 1
        # the slot ran once; every edit it asked for was refused
        assert line.startswith(f"{signal} [(True, False, False, False, False, False, False), False] True True "), line
        # the data source holds the commit's edit and nothing of the slot's; seven refusals logged
        assert line.endswith(f" {rows} 7 False {count}"), line


# signal whose slot rolls back, and the edit that emits it
ROLLBACK_EDITS = [
    ("featureAdded", "layer.addFeature(new_feature(layer, 3))"),
    ("attributeValueChanged", "layer.changeAttributeValue(fid(layer, 1), 1, 'changed')"),
]


@pytest.mark.parametrize("kind", KINDS)
def test_rollback_waiting_for_an_edit_refuses_edits_and_commits(kind, tmp_path):
    out = child(f"""
for n, (signal, edit) in enumerate({ROLLBACK_EDITS!r}):
    layer, path = layer_of("{kind}", "t%d" % n)
    assert layer.startEditing()
    before = stored(layer, path)
    got = []
    def rolls_back(*args):
        got.append(layer.rollBack())
        # the rollback waits for the edit that emitted: what follows would be discarded
        got.append(layer.addFeature(new_feature(layer, 7)))
        got.append(layer.changeAttributeValue(fid(layer, 2), 1, "late"))
        got.append(layer.commitChanges())
        got.append(layer.commitErrors())
    def other_slot(*args):
        got.append(layer.addFeature(new_feature(layer, 8)))
        got.append(layer.commitChanges())
    eval("layer." + signal).connect(rolls_back)
    eval("layer." + signal).connect(other_slot)
    del logged[:]
    result = eval(edit)
    print(signal, got, layer.isEditable(), stored(layer, path) == before, sum("refused" in m for m in logged))
    # once the edit returned the rollback has run; the layer edits again as before
    eval("layer." + signal).disconnect(rolls_back)
    eval("layer." + signal).disconnect(other_slot)
    assert layer.startEditing() and layer.addFeature(new_feature(layer, 5)) and layer.commitChanges()
    print(stored(layer, path)[0])
""", tmp_path)
    refused = "ERROR: a rollback of the layer waits for the running edit, nothing was committed"
    for signal, _ in ROLLBACK_EDITS:
        line = out.pop(0)
        assert line == f"{signal} [True, False, False, False, ['{refused}'], False, False] False True 3", line
        assert out.pop(0) == ("[(1, 'p1', 'Point (1 0)'), (2, 'p2', 'Point (2 0)'), (5, 'new', 'Point (5 1)')]")


@pytest.mark.parametrize("kind", KINDS)
def test_commit_asked_for_in_editing_stopped_keeps_the_commit_messages(kind, tmp_path):
    out = child(f"""
layer, path = layer_of("{kind}")
assert layer.startEditing()
assert layer.addFeature(new_feature(layer, 3)) and layer.changeAttributeValue(fid(layer, 1), 1, "changed")
inner = []
layer.editingStopped.connect(lambda: inner.append((layer.commitChanges(), layer.commitErrors())))
del logged[:]
print(layer.commitChanges(), layer.commitErrors())
print(inner)
print([m for m in logged if "commit" in m])
print(stored(layer, path)[0])
""", tmp_path)
    success = "['SUCCESS: 1 feature(s) added.', 'SUCCESS: 1 attribute value(s) changed.']"
    assert out[0] == "True " + success
    # the slot's commit is refused and sees the running commit's messages
    assert out[1] == f"[(False, {success})]"
    assert out[2] == "['t: a commit of the layer is running, another one is not started']"
    assert out[3] == "[(1, 'changed', 'Point (1 0)'), (2, 'p2', 'Point (2 0)'), (3, 'new', 'Point (3 1)')]"


# signal whose slot commits, the call of the undo stack that emits it, and the rows written
STACK_CALLS = {
    "featureDeleted by undo": ("featureDeleted", "undo()", 3),
    "featureAdded by redo": ("featureAdded", "redo()", 4),
    "featureDeleted by setIndex": ("featureDeleted", "setIndex(0)", 3),
}


@pytest.mark.parametrize("name", sorted(STACK_CALLS))
@pytest.mark.parametrize("kind", ["memory", "gpkg"])
def test_commit_from_a_slot_of_an_undo_or_redo(kind, name, tmp_path):
    signal, call, count = STACK_CALLS[name]
    out = child(f"""
layer, path = layer_of("{kind}")
assert layer.startEditing()
assert layer.addFeature(new_feature(layer, 3)) and layer.addFeature(new_feature(layer, 4))
stack = layer.undoStack()
if "{call}" == "redo()":
    stack.undo()
layer.{signal}.connect(lambda *a: calls.append(layer.commitChanges()) if not calls else None)
stack.{call}
# the commit wrote the edits as they were when the slot ran; the stack holds none of them
print(calls, layer.isEditable(), stack.count(), len(stored(layer, path)[0]))
assert layer.startEditing()
print(layer.isModified(), len(rows(layer)))
""", tmp_path)
    assert out == [f"[True] False 0 {count}", f"False {count}"]
