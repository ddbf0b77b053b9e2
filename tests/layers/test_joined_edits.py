"""Edits of joined fields go through the joined layer's edit buffer: nothing reaches the joined
file before the target layer commits, undo and roll back take the edit back, and a commit writes
it. The files are read back with sqlite3."""

import sqlite3

import pytest
from osgeo import ogr

from velm._core import (VlmFeature, VlmGeometry, VlmPointXY, VlmVectorLayer,
                        VlmVectorLayerJoinInfo)

ogr.UseExceptions()


def gpkg(path, table, fields, rows, geometry=True):
    ds = ogr.GetDriverByName('GPKG').CreateDataSource(str(path))
    layer = ds.CreateLayer(table, None, ogr.wkbPoint if geometry else ogr.wkbNone)
    for name, kind in fields:
        layer.CreateField(ogr.FieldDefn(name, kind))
    for i, values in enumerate(rows):
        f = ogr.Feature(layer.GetLayerDefn())
        for (name, _), v in zip(fields, values):
            f.SetField(name, v)
        if geometry:
            f.SetGeometry(ogr.CreateGeometryFromWkt('POINT(%d %d)' % (i, i)))
        layer.CreateFeature(f)
    ds = None
    return str(path)


@pytest.fixture
def joined_pair(tmp_path):
    target_path = gpkg(tmp_path / 'target.gpkg', 'target', [('id', ogr.OFTInteger), ('code', ogr.OFTString)],
                       [(0, 'a'), (1, 'b'), (2, 'c')])
    info_path = gpkg(tmp_path / 'info.gpkg', 'info', [('code', ogr.OFTString), ('label', ogr.OFTString)],
                     [('a', 'alpha'), ('b', 'beta')], geometry=False)
    target = VlmVectorLayer(target_path, 'target', 'ogr')
    joined = VlmVectorLayer(info_path, 'info', 'ogr')
    info = VlmVectorLayerJoinInfo()
    info.setJoinLayer(joined)
    info.setTargetFieldName('code')
    info.setJoinFieldName('code')
    info.setEditable(True)
    info.setUpsertOnEdit(True)
    assert target.addJoin(info)
    assert target.fields().names() == ['id', 'code', 'info_label']
    return target, joined, info_path


def labels(path):
    with sqlite3.connect(path) as db:
        return dict(db.execute('SELECT code, label FROM info').fetchall())


def target_fid(layer, ident):
    return [f.id() for f in layer.getFeatures() if f['id'] == ident][0]


def file_bytes(path):
    return open(path, 'rb').read()


def test_joined_edit_waits_for_the_commit_and_is_undone(joined_pair):
    target, joined, info_path = joined_pair
    before = file_bytes(info_path)
    assert target.startEditing()
    label = target.fields().indexOf('info_label')
    assert target.changeAttributeValue(target_fid(target, 0), label, 'ALPHA')
    # the layers show the edit, the file does not have it
    assert [f['info_label'] for f in target.getFeatures() if f['id'] == 0] == ['ALPHA']
    assert labels(info_path) == {'a': 'alpha', 'b': 'beta'}
    assert target.isModified()
    # one undo step of the target takes it back, redo brings it again
    target.undoStack().undo()
    assert [f['info_label'] for f in target.getFeatures() if f['id'] == 0] == ['alpha']
    target.undoStack().redo()
    assert [f['info_label'] for f in target.getFeatures() if f['id'] == 0] == ['ALPHA']
    assert target.rollBack()
    assert not joined.isEditable()
    assert [f['label'] for f in joined.getFeatures() if f['code'] == 'a'] == ['alpha']
    assert file_bytes(info_path) == before


def test_joined_edit_and_upsert_are_committed_with_the_target(joined_pair):
    target, joined, info_path = joined_pair
    assert target.startEditing()
    label = target.fields().indexOf('info_label')
    assert target.changeAttributeValue(target_fid(target, 1), label, 'BETA')
    # upsert: the target feature without joined feature gets one
    assert target.changeAttributeValue(target_fid(target, 2), label, 'gamma')
    assert labels(info_path) == {'a': 'alpha', 'b': 'beta'}
    assert target.commitChanges(), target.commitErrors()
    assert labels(info_path) == {'a': 'alpha', 'b': 'BETA', 'c': 'gamma'}
    assert not target.isEditable() and not joined.isEditable()


def test_upsert_on_add_is_rolled_back_with_the_target(joined_pair):
    target, joined, info_path = joined_pair
    before = file_bytes(info_path)
    assert target.startEditing()
    f = VlmFeature(target.fields())
    f.setAttributes([7, 'q', 'kappa'])
    f.setGeometry(VlmGeometry.fromPointXY(VlmPointXY(7, 7)))
    assert target.addFeature(f)
    assert 'q' not in labels(info_path)
    assert target.rollBack()
    assert file_bytes(info_path) == before
    assert [g['code'] for g in joined.getFeatures()] == ['a', 'b']


def test_joined_layer_the_user_edits_keeps_its_own_session(joined_pair):
    target, joined, info_path = joined_pair
    assert joined.startEditing()
    assert target.startEditing()
    assert target.changeAttributeValue(target_fid(target, 0), target.fields().indexOf('info_label'), 'A2')
    assert target.commitChanges(), target.commitErrors()
    # the edit is in the joined layer's own edit session, which its user commits
    assert joined.isEditable() and joined.isModified()
    assert labels(info_path)['a'] == 'alpha'
    assert joined.commitChanges(), joined.commitErrors()
    assert labels(info_path)['a'] == 'A2'


def test_joined_value_the_file_cannot_hold_fails_the_commit(tmp_path):
    target_path = gpkg(tmp_path / 'target.gpkg', 'target', [('code', ogr.OFTString)], [('a',)])
    info_path = gpkg(tmp_path / 'info.gpkg', 'info', [('code', ogr.OFTString), ('size', ogr.OFTInteger)],
                     [('a', 1)], geometry=False)
    target = VlmVectorLayer(target_path, 'target', 'ogr')
    joined = VlmVectorLayer(info_path, 'info', 'ogr')
    info = VlmVectorLayerJoinInfo()
    info.setJoinLayer(joined)
    info.setTargetFieldName('code')
    info.setJoinFieldName('code')
    info.setEditable(True)
    assert target.addJoin(info)
    assert target.startEditing()
    fid = next(target.getFeatures()).id()
    assert target.changeAttributeValue(fid, target.fields().indexOf('info_size'), 'big')
    assert not target.commitChanges()
    assert any('size' in e and 'big' in e for e in target.commitErrors())
    with sqlite3.connect(info_path) as db:
        assert db.execute('SELECT size FROM info').fetchall() == [(1,)]
    # the joined edit is kept for mending
    assert joined.isEditable() and joined.isModified()


@pytest.mark.parametrize('edit', ['add', 'delete'])
def test_edit_reaching_a_joined_layer_is_one_undo_step(joined_pair, edit):
    target, joined, info_path = joined_pair
    assert target.startEditing()
    if edit == 'add':
        f = VlmFeature(target.fields())
        f.setAttributes([7, 'q', 'kappa'])
        f.setGeometry(VlmGeometry.fromPointXY(VlmPointXY(7, 7)))
        assert target.addFeature(f)
    else:
        # cascaded delete of the joined feature
        target.vectorJoins()
        info = target.vectorJoins()[0]
        info.setCascadedDelete(True)
        assert target.removeJoin(joined.id()) and target.addJoin(info)
        assert target.deleteFeature(target_fid(target, 0))
    assert target.undoStack().count() == 1
    codes = sorted(g['code'] for g in joined.getFeatures())
    assert codes == (['a', 'b', 'q'] if edit == 'add' else ['b'])
    # one undo takes back the target's edit and the joined one
    target.undoStack().undo()
    assert sorted(g['code'] for g in joined.getFeatures()) == ['a', 'b']
    assert len(list(target.getFeatures())) == 3
    assert target.rollBack()
    assert labels(info_path) == {'a': 'alpha', 'b': 'beta'}


def test_edit_that_changes_nothing_leaves_no_undo_step(joined_pair):
    target, joined, info_path = joined_pair
    assert target.startEditing()
    assert not target.deleteFeature(12345)
    assert target.undoStack().count() == 0
    assert target.rollBack()
