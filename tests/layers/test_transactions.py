"""Transactions on a GeoPackage: layers read and write through one transaction, savepoints,
pass-through editing with undo, transaction groups, and the data checked with osgeo.ogr."""

import pytest
from osgeo import ogr, osr

from velm._core import (VlmFeature, VlmFeatureRequest, VlmGeometry, VlmPointXY, VlmProject, VlmTransaction,
                        VlmTransactionGroup, VlmVectorLayer, VlmVectorLayerEditPassthrough)

ogr.UseExceptions()


@pytest.fixture
def gpkg(tmp_path):
    path = str(tmp_path / 'data.gpkg')
    ds = ogr.GetDriverByName('GPKG').CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    for name in ('a', 'b'):
        lyr = ds.CreateLayer(name, srs, ogr.wkbPoint)
        lyr.CreateField(ogr.FieldDefn('v', ogr.OFTInteger))
        for i in range(3):
            f = ogr.Feature(lyr.GetLayerDefn())
            f.SetField('v', i)
            f.SetGeometry(ogr.CreateGeometryFromWkt('POINT (%d %d)' % (i, i)))
            lyr.CreateFeature(f)
    ds = None
    return path


def on_disk(path, name):
    ds = ogr.Open(path)
    return sorted(f.GetField('v') for f in ds.GetLayerByName(name))


def layers(path):
    return [VlmVectorLayer(path + '|layername=' + n, n, 'ogr') for n in ('a', 'b')]


def add(layer, v):
    f = VlmFeature(layer.fields())
    f.setAttributes([None] * len(layer.fields()))
    f.setAttribute('v', v)
    f.setGeometry(VlmGeometry.fromPointXY(VlmPointXY(v, v)))
    assert layer.addFeature(f)
    return f


def test_create_and_refusals(gpkg):
    a, b = layers(gpkg)
    assert VlmTransaction.supportsTransaction(a)
    assert VlmTransaction.create(gpkg, 'memory') is None
    memory = VlmVectorLayer('point?crs=epsg:4326', 'm', 'memory')
    assert not VlmTransaction.supportsTransaction(memory)
    assert VlmTransaction.create({a, memory}) is None
    t = VlmTransaction.create([a, b])
    assert isinstance(t, VlmTransaction) and not t.addLayer(memory)
    with pytest.raises(TypeError):
        VlmTransaction()
    a.startEditing()
    t2 = VlmTransaction.create(gpkg, 'ogr')
    assert not t2.addLayer(a)  # editing layers cannot join
    a.rollBack()
    assert not t2.addLayer(a)  # it belongs to the first transaction


def test_edits_inside_a_transaction_commit_and_rollback(gpkg):
    a, b = layers(gpkg)
    t = VlmTransaction.create({a, b})
    assert t.begin() == (True, '')
    assert a.startEditing() and b.startEditing()
    assert isinstance(a.editBuffer(), VlmVectorLayerEditPassthrough)
    add(a, 10)
    add(b, 20)
    # the layers see the transaction's state; the file does not yet
    assert sorted(f['v'] for f in a.getFeatures()) == [0, 1, 2, 10]
    assert a.featureCount() == 4
    assert on_disk(gpkg, 'a') == [0, 1, 2]
    ok, msg = t.commit()
    assert not ok and 'editing' in msg
    assert a.commitChanges() and b.commitChanges()
    assert t.commit() == (True, '')
    assert on_disk(gpkg, 'a') == [0, 1, 2, 10] and on_disk(gpkg, 'b') == [0, 1, 2, 20]

    # the layers stay with their transaction until it goes
    assert VlmTransaction.create({a, b}) is None
    del t
    t = VlmTransaction.create({a, b})
    assert t.begin()[0]
    rolled = []
    t.afterRollback.connect(lambda: rolled.append(1))
    a.startEditing()
    fid = next(a.getFeatures()).id()
    assert a.deleteFeature(fid)
    a.commitChanges()
    assert t.rollback() == (True, '')
    assert rolled == [1]
    assert on_disk(gpkg, 'a') == [0, 1, 2, 10]
    assert a.featureCount() == 4


def test_undo_through_savepoints(gpkg):
    a, b = layers(gpkg)
    t = VlmTransaction.create({a})
    t.begin()
    a.startEditing()
    add(a, 7)
    first = sorted(f.id() for f in a.getFeatures())[0]
    assert a.changeAttributeValue(first, a.fields().indexOf('v'), 99)
    assert sorted(f['v'] for f in a.getFeatures()) == [1, 2, 7, 99]
    a.undoStack().undo()
    assert sorted(f['v'] for f in a.getFeatures()) == [0, 1, 2, 7]
    a.undoStack().undo()
    assert sorted(f['v'] for f in a.getFeatures()) == [0, 1, 2]
    a.undoStack().redo()
    assert sorted(f['v'] for f in a.getFeatures()) == [0, 1, 2, 7]
    # rolling the layer back returns to where editing started
    assert a.rollBack()
    assert sorted(f['v'] for f in a.getFeatures()) == [0, 1, 2]
    assert t.commit()[0]
    assert on_disk(gpkg, 'a') == [0, 1, 2]


def test_sql_savepoints_and_passthrough_update(gpkg):
    a, _ = layers(gpkg)
    t = VlmTransaction.create({a})
    assert t.executeSql('SELECT 1') == (False, 'The transaction is not running')
    t.begin()
    name, err = t.createSavepoint()
    assert name and err == '' and t.createSavepoint() == (name, '')
    dirtied = []
    t.dirtied.connect(lambda sql, n: dirtied.append(n))
    ok, err = t.executeSql('UPDATE a SET v = v + 100', True, 'bump')
    assert ok and err == '' and dirtied == ['bump']
    assert t.lastSavePointIsDirty()
    assert sorted(f['v'] for f in a.getFeatures()) == [100, 101, 102]
    assert t.rollbackToSavepoint(name)[0]
    assert sorted(f['v'] for f in a.getFeatures()) == [0, 1, 2]
    assert name in t.savePoints()
    # a hostile savepoint id is a name, never SQL
    hostile = 'x"; DROP TABLE a; --'
    assert t.createSavepoint(hostile) == (hostile, '')
    assert t.rollbackToSavepoint(hostile)[0]
    assert t.rollbackToSavepoint('nope')[0] is False
    ok, err = t.executeSql('NOT SQL AT ALL')
    assert not ok and err

    a.startEditing()
    ok, _ = t.executeSql('UPDATE a SET v = 5', True, 'five')
    assert a.editBuffer().update(t, 'UPDATE a SET v = 5', 'five')
    assert a.undoStack().undoText() == 'five'
    assert sorted(f['v'] for f in a.getFeatures()) == [5, 5, 5]
    a.undoStack().undo()
    assert sorted(f['v'] for f in a.getFeatures()) == [0, 1, 2]
    a.commitChanges()
    t.rollback()
    assert on_disk(gpkg, 'a') == [0, 1, 2]


def test_transaction_group_edits_its_layers_together(gpkg):
    a, b = layers(gpkg)
    group = VlmTransactionGroup()
    assert group.isEmpty()
    assert group.addLayer(a) and group.addLayer(b)
    assert group.layers() == {a, b}
    assert group.providerKey() == 'ogr' and group.connString().endswith('data.gpkg')
    other = VlmVectorLayer('point?crs=epsg:4326', 'm', 'memory')
    assert not group.addLayer(other) and not group.addLayer(None)
    assert a.startEditing()
    assert b.isEditable()  # started by the group
    add(b, 30)
    assert group.modified()
    assert on_disk(gpkg, 'b') == [0, 1, 2]
    assert a.commitChanges()
    assert not b.isEditable()
    assert on_disk(gpkg, 'b') == [0, 1, 2, 30]
    # a rollback of one rolls back all
    a.startEditing()
    add(a, 40)
    add(b, 41)
    assert b.rollBack()
    assert not a.isEditable()
    assert on_disk(gpkg, 'a') == [0, 1, 2] and on_disk(gpkg, 'b') == [0, 1, 2, 30]
    assert sorted(f['v'] for f in a.getFeatures()) == [0, 1, 2]


def test_deleting_a_running_transaction_rolls_back(gpkg):
    a, _ = layers(gpkg)
    t = VlmTransaction.create({a})
    t.begin()
    a.startEditing()
    add(a, 50)
    a.commitChanges()
    del t
    import gc
    gc.collect()
    assert on_disk(gpkg, 'a') == [0, 1, 2]
    assert a.dataProvider().transaction() is None
    # the layer edits on its own again
    assert a.startEditing()
    add(a, 51)
    assert a.commitChanges(), a.commitErrors()
    assert on_disk(gpkg, 'a') == [0, 1, 2, 51]


def test_project_transaction_groups_follow_auto_transaction(gpkg):
    probe = VlmTransactionGroup()
    assert probe.addLayer(layers(gpkg)[0])
    conn = probe.connString()
    project = VlmProject()
    changes = []
    project.transactionGroupsChanged.connect(lambda: changes.append(1))
    a, b = layers(gpkg)
    memory = VlmVectorLayer('point?crs=epsg:4326', 'm', 'memory')
    project.addMapLayers([a, b, memory])
    assert project.transactionGroup('ogr', conn) is None
    project.setAutoTransaction(True)
    group = project.transactionGroup('ogr', conn)
    assert isinstance(group, VlmTransactionGroup) and changes == [1]
    assert group.layers() == {a, b} and group is project.transactionGroup(providerKey='ogr', connString=conn)
    assert project.transactionGroup('memory', '') is None and project.transactionGroup('ogr', 'other.gpkg') is None
    # the project owns the group: edits through it reach both layers at once
    a.startEditing()
    assert b.isEditable()
    add(b, 7)
    assert a.commitChanges() and not b.isEditable()
    assert on_disk(gpkg, 'b') == [0, 1, 2, 7]
    # a group left without layers goes; so do all of them when automatic transactions stop
    project.removeMapLayers([a.id(), b.id()])
    assert project.transactionGroup('ogr', conn) is None and changes == [1, 1]
    c, d = layers(gpkg)
    project.addMapLayers([c, d])
    assert project.transactionGroup('ogr', conn).layers() == {c, d}
    project.setAutoTransaction(False)
    assert project.transactionGroup('ogr', conn) is None
    with pytest.raises(TypeError):
        project.transactionGroup('ogr')


COMMIT_SIGNALS = ('beforeCommitChanges', 'committedAttributesAdded', 'committedAttributesDeleted', 'committedFeaturesAdded',
                  'committedAttributeValuesChanges', 'committedGeometriesChanges', 'committedFeaturesRemoved',
                  'editingStopped')


def plain(value):
    """A signal's argument in a form that compares across layers (no layer id, geometries as WKT)."""
    if isinstance(value, VlmGeometry):
        return value.asWkt()
    if isinstance(value, VlmFeature):
        return (value.id(), list(value.attributes()), value.geometry().asWkt())
    if isinstance(value, dict):
        return sorted((k, plain(v)) for k, v in value.items())
    if isinstance(value, (list, set, tuple)):
        items = [plain(v) for v in value]
        return items if isinstance(value, list) else sorted(items)
    return value


def recorder(layer):
    seen = []
    for name in COMMIT_SIGNALS:
        getattr(layer, name).connect(lambda *args, name=name: seen.append((name, plain(args[1:]))))
    return seen


def edit_session(a, b):
    """The same edits of both layers: an addition, a value, a geometry and a deletion in a, a value in b."""
    ids = sorted(f.id() for f in a.getFeatures())
    v = a.fields().indexOf('v')
    add(a, 10)
    assert a.changeAttributeValue(ids[0], v, 99)
    assert a.changeGeometry(ids[1], VlmGeometry.fromPointXY(VlmPointXY(5, 5)))
    assert a.deleteFeature(ids[2])
    assert b.changeAttributeValue(sorted(f.id() for f in b.getFeatures())[0], v, 77)


def test_a_transaction_group_commit_reports_and_signals_as_a_commit_without_one(gpkg, tmp_path):
    import shutil
    copy = str(tmp_path / 'copy.gpkg')
    shutil.copy(gpkg, copy)
    outcomes = {}
    for path, grouped in ((copy, False), (gpkg, True)):
        a, b = layers(path)
        project = VlmProject()
        project.addMapLayers([a, b])
        project.setAutoTransaction(grouped)
        seen_a, seen_b = recorder(a), recorder(b)
        assert a.startEditing() and (b.isEditable() or b.startEditing())
        assert isinstance(a.editBuffer(), VlmVectorLayerEditPassthrough) == grouped
        edit_session(a, b)
        # the layer committed first, then the other (which the group commits with it)
        assert a.commitChanges(), a.commitErrors()
        if not grouped:
            assert b.commitChanges(), b.commitErrors()
        assert not a.isEditable() and not b.isEditable()
        outcomes[grouped] = (list(a.commitErrors()), list(b.commitErrors()), seen_a, seen_b,
                             on_disk(path, 'a'), on_disk(path, 'b'))
    errors_a, errors_b, seen_a, seen_b, disk_a, disk_b = outcomes[False]
    assert errors_a == ['SUCCESS: 1 feature(s) added.', 'SUCCESS: 1 attribute value(s) changed.',
                        'SUCCESS: 1 geometries were changed.', 'SUCCESS: 1 feature(s) deleted.']
    assert errors_b == ['SUCCESS: 1 attribute value(s) changed.']
    assert [name for name, _ in seen_a] == ['beforeCommitChanges', 'committedFeaturesAdded', 'committedAttributeValuesChanges',
                                            'committedGeometriesChanges', 'committedFeaturesRemoved', 'editingStopped']
    assert disk_a == [1, 10, 99] and disk_b == [1, 2, 77]
    # in the group: the same messages, the same signals with the same ids, values and geometries,
    # the same files
    assert outcomes[True] == outcomes[False]
