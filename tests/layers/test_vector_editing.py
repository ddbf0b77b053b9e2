import pytest
from osgeo import ogr, osr

from velm._core import (VlmFeature, VlmFeatureRequest, VlmField, VlmGeometry, VlmPointXY,
                        VlmVectorLayer, VlmVectorLayerEditBuffer)
from PyQt5.QtCore import QVariant

ogr.UseExceptions()


def write_gpkg(path, n=5):
    ds = ogr.GetDriverByName('GPKG').CreateDataSource(str(path))
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    lyr = ds.CreateLayer('pts', srs, ogr.wkbPoint)
    lyr.CreateField(ogr.FieldDefn('id', ogr.OFTInteger))
    lyr.CreateField(ogr.FieldDefn('name', ogr.OFTString))
    for i in range(n):
        f = ogr.Feature(lyr.GetLayerDefn())
        f.SetField('id', i)
        f.SetField('name', 'n%d' % i)
        f.SetGeometry(ogr.CreateGeometryFromWkt('POINT (%d %d)' % (i, i)))
        lyr.CreateFeature(f)
    ds = None
    return str(path)


def read_back(path):
    """The file's rows, read by OGR alone: {fid: (fields dict, wkt)}."""
    ds = ogr.Open(path)
    lyr = ds.GetLayer(0)
    names = [lyr.GetLayerDefn().GetFieldDefn(i).GetName() for i in range(lyr.GetLayerDefn().GetFieldCount())]
    rows = {}
    for f in lyr:
        g = f.GetGeometryRef()
        rows[f.GetFID()] = ({n: f.GetField(n) for n in names}, g.ExportToWkt() if g else None)
    return names, rows


def memory_layer():
    layer = VlmVectorLayer('Point?crs=EPSG:4326&field=id:integer&field=name:string', 'm', 'memory')
    for i in range(3):
        f = VlmFeature(layer.fields())
        f.setAttributes([i, 'n%d' % i])
        f.setGeometry(VlmGeometry.fromPointXY(VlmPointXY(i, i)))
        assert layer.dataProvider().addFeature(f)
    return layer


@pytest.fixture(params=['memory', 'ogr'])
def layer(request, tmp_path):
    if request.param == 'memory':
        return memory_layer()
    lyr = VlmVectorLayer(write_gpkg(tmp_path / 'a.gpkg', 3), 'g', 'ogr')
    assert lyr.isValid()
    return lyr


def snapshot(layer):
    return {f.id(): (list(f.attributes()), f.geometry().asWkt(0)) for f in layer.getFeatures()}


def test_editing_mode_and_pending_edits_are_visible(layer):
    assert not layer.isEditable() and layer.editBuffer() is None
    assert layer.changeAttributeValue(1, 1, 'x') is False
    started = []
    layer.editingStarted.connect(lambda: started.append(1))
    assert layer.startEditing()
    assert started == [1] and layer.isEditable() and not layer.isModified()
    buf = layer.editBuffer()
    assert isinstance(buf, VlmVectorLayerEditBuffer)
    ids = sorted(snapshot(layer))
    first, second = ids[0], ids[1]

    f = VlmFeature(layer.fields())
    f.setAttributes([10, 'new'])
    f.setGeometry(VlmGeometry.fromPointXY(VlmPointXY(9, 9)))
    assert layer.addFeature(f)
    assert f.id() < 0 and buf.isFeatureAdded(f.id())
    assert layer.changeAttributeValue(first, 1, 'changed')
    g = VlmGeometry.fromPointXY(VlmPointXY(5, 6))
    assert layer.changeGeometry(first, g)
    assert layer.deleteFeature(second)
    assert layer.isModified()

    snap = snapshot(layer)
    assert second not in snap
    assert snap[first] == ([0, 'changed'], 'Point (5 6)')
    assert snap[f.id()] == ([10, 'new'], 'Point (9 9)')
    assert layer.featureCount() == 3
    # a filtered request sees the edits too
    got = [x.id() for x in layer.getFeatures(VlmFeatureRequest().setFilterExpression("name = 'changed'"))]
    assert got == [first]
    assert buf.deletedFeatureIds() == [second]
    assert buf.changedAttributeValues() == {first: {1: 'changed'}}


def test_rollback_changes_nothing(layer):
    before = snapshot(layer)
    assert layer.startEditing()
    ids = sorted(before)
    layer.deleteFeature(ids[0])
    layer.changeAttributeValues(ids[1], {1: 'zz'})
    assert layer.addAttribute(VlmField('extra', QVariant.Int))
    assert layer.rollBack()
    assert not layer.isEditable() and layer.editBuffer() is None
    assert snapshot(layer) == before
    assert layer.fields().names() == ['id', 'name']


def test_rollback_false_keeps_the_buffer(layer):
    assert layer.startEditing()
    assert layer.rollBack(False)
    assert layer.editBuffer() is not None and not layer.isEditable()


def test_commit_writes_the_file(tmp_path):
    path = write_gpkg(tmp_path / 'c.gpkg', 3)
    layer = VlmVectorLayer(path, 'g', 'ogr')
    assert layer.startEditing()
    f = VlmFeature(layer.fields())
    f.setAttributes([7, 'added'])
    f.setGeometry(VlmGeometry.fromPointXY(VlmPointXY(7, 8)))
    old_id = f.id()
    assert layer.addFeatures([f])
    assert f.id() == old_id   # addFeatures works on copies
    assert len(layer.editBuffer().addedFeatures()) == 1
    assert layer.changeAttributeValue(1, 1, 'one')
    assert layer.changeGeometry(2, VlmGeometry.fromPointXY(VlmPointXY(20, 20)))
    assert layer.deleteFeature(3)
    assert layer.addAttribute(VlmField('score', QVariant.Double))
    assert layer.renameAttribute(0, 'ident')
    assert layer.changeAttributeValue(1, 2, 1.5)
    committed = []
    layer.committedFeaturesAdded.connect(lambda lid, feats: committed.append(len(feats)))
    assert layer.commitChanges(), layer.commitErrors()
    assert committed == [1]
    assert not layer.isEditable()
    assert any(e.startswith('SUCCESS') for e in layer.commitErrors())

    names, rows = read_back(path)
    assert names == ['ident', 'name', 'score']
    assert 3 not in rows and len(rows) == 3
    assert rows[1][0] == {'ident': 0, 'name': 'one', 'score': 1.5}
    assert rows[2][1] == 'POINT (20 20)'
    new = [r for fid, r in rows.items() if fid not in (1, 2)]
    assert new == [({'ident': 7, 'name': 'added', 'score': None}, 'POINT (7 8)')]
    assert layer.fields().names() == ['ident', 'name', 'score']


def test_delete_attribute_commits(tmp_path):
    path = write_gpkg(tmp_path / 'd.gpkg', 2)
    layer = VlmVectorLayer(path, 'g', 'ogr')
    assert layer.startEditing()
    assert layer.changeAttributeValue(1, 1, 'kept')
    assert layer.deleteAttribute(0)
    assert layer.fields().names() == ['name']
    assert [f.attributes() for f in layer.getFeatures(VlmFeatureRequest(1))] == [['kept']]
    assert layer.deleteAttribute(5) is False
    assert layer.commitChanges(), layer.commitErrors()
    names, rows = read_back(path)
    assert names == ['name'] and rows[1][0] == {'name': 'kept'}


def test_failed_commit_keeps_every_edit_and_the_file(tmp_path):
    path = write_gpkg(tmp_path / 'e.gpkg', 2)
    layer = VlmVectorLayer(path, 'g', 'ogr')
    before = read_back(path)
    assert layer.startEditing()
    f = VlmFeature(layer.fields())
    f.setAttributes([3, 'ok'])
    assert layer.addFeature(f)
    assert layer.changeAttributeValue(1, 1, 'pending')
    # a feature that is gone from the file makes the later stage fail
    assert layer.deleteFeature(2)
    ds = ogr.Open(path, 1)
    ds.GetLayer(0).DeleteFeature(2)
    ds = None
    before = read_back(path)
    assert layer.commitChanges() is False
    errors = layer.commitErrors()
    assert any(e.startswith('ERROR') for e in errors)
    assert layer.isEditable() and layer.isModified()
    buf = layer.editBuffer()
    assert len(buf.addedFeatures()) == 1 and buf.changedAttributeValues() == {1: {1: 'pending'}}
    # nothing of the failed commit reached the file
    assert read_back(path) == before


def test_failed_commit_emits_errors_on_a_layer_with_no_edits_left(tmp_path):
    layer = VlmVectorLayer(write_gpkg(tmp_path / 'f.gpkg', 1), 'g', 'ogr')
    assert layer.commitChanges() is False
    assert layer.commitErrors()


def test_buffer_queries_are_snapshots():
    layer = memory_layer()
    layer.startEditing()
    buf = layer.editBuffer()
    layer.deleteFeature(1)
    ids = buf.deletedFeatureIds()
    ids.append(99)
    assert buf.deletedFeatureIds() == [1]
    assert buf.isFeatureDeleted(1) and not buf.isFeatureDeleted(2)
    errors = []
    assert buf.commitChanges(errors) and errors == []
    assert VlmVectorLayerEditBuffer().isModified() is False


def test_delete_outside_editing_mode_is_a_result(tmp_path):
    layer = VlmVectorLayer(write_gpkg(tmp_path / 'g.gpkg', 1), 'g', 'ogr')
    assert layer.changeGeometry(1, VlmGeometry()) is False
    assert layer.addAttribute(VlmField('x', QVariant.Int)) is False
    assert layer.deleteFeature(42) is False


def test_undo_and_redo_restore_the_exact_state(tmp_path):
    layer = VlmVectorLayer(write_gpkg(tmp_path / 'u.gpkg', 3), 'g', 'ogr')
    assert layer.startEditing()
    stack = layer.undoStack()
    states = [(snapshot(layer), layer.fields().names())]

    def edit(action):
        assert action()
        states.append((snapshot(layer), layer.fields().names()))

    f = VlmFeature(layer.fields())
    f.setAttributes([5, 'five'])
    edit(lambda: layer.addFeature(f))
    edit(lambda: layer.changeAttributeValue(1, 1, 'a'))
    edit(lambda: layer.changeAttributeValue(1, 1, 'b'))
    edit(lambda: layer.changeAttributeValue(f.id(), 0, 55))
    edit(lambda: layer.changeGeometry(2, VlmGeometry.fromPointXY(VlmPointXY(8, 8))))
    edit(lambda: layer.addAttribute(VlmField('extra', QVariant.Int)))
    edit(lambda: layer.changeAttributeValue(3, 2, 42))
    edit(lambda: layer.renameAttribute(1, 'label'))
    edit(lambda: layer.deleteAttribute(0))
    edit(lambda: layer.deleteFeature(3))
    edit(lambda: layer.deleteFeature(f.id()))
    assert stack.count() == len(states) - 1
    for i in range(len(states) - 1, 0, -1):
        stack.undo()
        assert (snapshot(layer), layer.fields().names()) == states[i - 1], i
    assert not layer.isModified()
    for i in range(1, len(states)):
        stack.redo()
        assert (snapshot(layer), layer.fields().names()) == states[i], i
    assert layer.commitChanges(), layer.commitErrors()
    assert stack.count() == 0
    names, rows = read_back(layer.source())
    assert names == ['label', 'extra'] and sorted(rows) == [1, 2]
    assert rows[1][0] == {'label': 'b', 'extra': None}


def test_command_types_and_the_geometry_merge():
    from velm._core import (VlmVectorLayerUndoCommand, VlmVectorLayerUndoCommandChangeGeometry,
                            VlmVectorLayerUndoCommandChangeAttribute, VlmVectorLayerUndoCommandDeleteFeature)
    layer = memory_layer()
    layer.startEditing()
    buf = layer.editBuffer()
    base = VlmVectorLayerUndoCommand(buf)
    assert base.id() == -1 and base.mergeWith(None) is False
    assert base.layer() is layer
    assert VlmVectorLayerUndoCommand(VlmVectorLayerEditBuffer()).layer() is None

    class Mine(VlmVectorLayerUndoCommand):
        def id(self):
            return 7
    assert VlmVectorLayerUndoCommand.id(Mine(buf)) == -1

    with pytest.raises(TypeError):
        VlmVectorLayerUndoCommandChangeAttribute(buf, 1, 0, 5)
    g1 = VlmVectorLayerUndoCommandChangeGeometry(buf, 1, VlmGeometry.fromPointXY(VlmPointXY(1, 1)))
    assert g1.id() != -1 and VlmVectorLayerUndoCommandDeleteFeature(buf, 1).id() == -1
    # successive geometry changes of one feature merge into one undo step
    stack = layer.undoStack()
    layer.changeGeometry(1, VlmGeometry.fromPointXY(VlmPointXY(3, 3)))
    layer.changeGeometry(1, VlmGeometry.fromPointXY(VlmPointXY(4, 4)))
    assert stack.count() == 1
    stack.undo()
    assert layer.getFeature(1).geometry().asWkt() == 'Point (0 0)'
    assert not layer.isModified()


def test_a_python_owned_buffer_survives_its_command():
    from velm._core import VlmVectorLayerUndoCommandDeleteFeature
    buf = VlmVectorLayerEditBuffer()
    cmd = VlmVectorLayerUndoCommandDeleteFeature(buf, 1)
    del buf
    cmd.redo()
    cmd.undo()


def test_python_buffer_subclass_reaches_the_library_through_super():
    class Logged(VlmVectorLayerEditBuffer):
        def __init__(self):
            super().__init__()
            self.calls = []

        def isModified(self):
            self.calls.append('isModified')
            return super().isModified()

    buf = Logged()
    assert buf.isModified() is False and buf.calls == ['isModified']
    assert buf.deleteFeature(1) is False   # a buffer without a layer has no provider
