"""Field edits in a project's automatic transaction group on a GeoPackage: undo, redo, rollBack and
destroyEditCommand of added, renamed and deleted fields give the layers the fields the table has
and all its features, a second layer of the same table reads the same fields, a feature added
gets the id the file stores, and a refused rename keeps the redo history. The file is read back
with raw sqlite3 after each commit or rollback."""

import sqlite3

import pytest
from osgeo import ogr, osr
from PyQt5.QtCore import QVariant

from velm._core import VlmFeature, VlmField, VlmGeometry, VlmPointXY, VlmProject, VlmVectorLayer

ogr.UseExceptions()

ROWS = [(1, 10, 's1', 1.5), (2, 20, 's2', None), (3, 30, None, 3.5)]


@pytest.fixture
def project(tmp_path):
    path = str(tmp_path / 'group.gpkg')
    ds = ogr.GetDriverByName('GPKG').CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    for name in ('a', 'b'):
        lyr = ds.CreateLayer(name, srs, ogr.wkbPoint)
        lyr.CreateField(ogr.FieldDefn('v', ogr.OFTInteger))
        lyr.CreateField(ogr.FieldDefn('w', ogr.OFTString))
        lyr.CreateField(ogr.FieldDefn('r', ogr.OFTReal))
        for fid, v, w, r in ROWS:
            f = ogr.Feature(lyr.GetLayerDefn())
            f.SetFID(fid)
            f.SetField('v', v)
            if w is not None:
                f.SetField('w', w)
            if r is not None:
                f.SetField('r', r)
            f.SetGeometry(ogr.CreateGeometryFromWkt('POINT (%d %d)' % (fid, fid)))
            lyr.CreateFeature(f)
    ds = None
    project = VlmProject()
    project.setAutoTransaction(True)
    layers = [VlmVectorLayer(path + '|layername=' + n, label, 'ogr') for n, label in (('a', 'a'), ('a', 'a2'), ('b', 'b'))]
    project.addMapLayers(layers)
    yield path, project, layers
    project.removeAllMapLayers()


def table(path, name='a'):
    """The columns (without fid and geometry) and the rows of a table, read by sqlite3."""
    con = sqlite3.connect(path)
    try:
        columns = [c[1] for c in con.execute('PRAGMA table_info("%s")' % name)][2:]
        rows = con.execute('SELECT fid, %s FROM "%s" ORDER BY fid' % (', '.join('"%s"' % c for c in columns), name)).fetchall()
        assert con.execute('PRAGMA integrity_check').fetchone()[0] == 'ok'
    finally:
        con.close()
    return columns, [tuple(None if isinstance(v, QVariant) else v for v in r) for r in rows]


def value(v):
    return None if isinstance(v, QVariant) and v.isNull() else v


def seen(layer):
    """What a layer hands out: its field names and its features' ids and values."""
    names = [f.name() for f in layer.fields()]
    rows = sorted((f.id(),) + tuple(value(v) for v in f.attributes()) for f in layer.getFeatures())
    assert layer.featureCount() == len(rows)
    return names, rows


ORIGINAL = (['v', 'w', 'r'], [(fid, v, w, r) for fid, v, w, r in ROWS])

EDITS = {
    'add': (lambda l: l.addAttribute(VlmField('x', QVariant.Double)),
            (['v', 'w', 'r', 'x'], [(fid, v, w, r, None) for fid, v, w, r in ROWS])),
    'rename': (lambda l: l.renameAttribute(1, 'name'), (['v', 'name', 'r'], ORIGINAL[1])),
    'delete first': (lambda l: l.deleteAttribute(0), (['w', 'r'], [(fid, w, r) for fid, v, w, r in ROWS])),
    'delete middle': (lambda l: l.deleteAttribute(1), (['v', 'r'], [(fid, v, r) for fid, v, w, r in ROWS])),
}


def check_all(layers, expected):
    a, a2, b = layers
    assert seen(a) == expected
    # the other layer of the same table reads the same fields with the values in them
    assert seen(a2) == expected
    assert seen(b) == ORIGINAL


@pytest.mark.parametrize('edit', sorted(EDITS))
def test_undo_redo_of_a_field_edit(project, edit):
    path, _, layers = project
    a = layers[0]
    change, changed = EDITS[edit]
    assert a.startEditing() and layers[1].isEditable()
    assert change(a)
    check_all(layers, changed)
    stack = a.undoStack()
    stack.undo()
    check_all(layers, ORIGINAL)
    stack.redo()
    check_all(layers, changed)
    stack.undo()
    check_all(layers, ORIGINAL)
    assert a.commitChanges(), a.commitErrors()
    assert table(path) == ORIGINAL == seen(a)
    # redone and committed, the file holds what the layer showed
    assert a.startEditing()
    assert change(a)
    stack = a.undoStack()
    stack.undo()
    stack.redo()
    assert a.commitChanges(), a.commitErrors()
    assert table(path) == changed == seen(a) == seen(layers[1])


@pytest.mark.parametrize('edit', sorted(EDITS))
def test_rollback_and_destroyed_command_of_a_field_edit(project, edit):
    path, _, layers = project
    a = layers[0]
    change, changed = EDITS[edit]
    assert a.startEditing()
    assert change(a)
    check_all(layers, changed)
    assert a.rollBack()
    assert not layers[1].isEditable()
    assert table(path) == ORIGINAL
    check_all(layers, ORIGINAL)

    assert a.startEditing()
    a.beginEditCommand('field edit')
    assert change(a)
    a.destroyEditCommand()
    check_all(layers, ORIGINAL)
    assert a.commitChanges(), a.commitErrors()
    assert table(path) == ORIGINAL


def test_values_of_a_deleted_field_come_back_with_it(project):
    path, _, layers = project
    a = layers[0]
    assert a.startEditing()
    assert a.changeAttributeValue(2, 1, 'changed')
    assert a.deleteAttribute(1)
    assert a.addAttribute(VlmField('w', QVariant.Int))
    stack = a.undoStack()
    stack.undo()
    stack.undo()
    expected = (['v', 'w', 'r'], [(1, 10, 's1', 1.5), (2, 20, 'changed', None), (3, 30, None, 3.5)])
    check_all(layers, expected)
    assert a.commitChanges(), a.commitErrors()
    assert table(path) == expected


def test_added_feature_gets_the_stored_id(project):
    path, _, layers = project
    a = layers[0]
    assert a.startEditing()
    f = VlmFeature(a.fields())
    f.setAttributes([40, 'new', 4.5])
    f.setGeometry(VlmGeometry.fromPointXY(VlmPointXY(4, 4)))
    assert a.addFeature(f)
    assert f.id() == 4 and a.getFeature(f.id()).attribute('w') == 'new'
    assert a.commitChanges(), a.commitErrors()
    assert table(path)[1][-1] == (f.id(), 40, 'new', 4.5)


def test_refused_rename_keeps_the_redo_history(project):
    path, _, layers = project
    a = layers[0]
    assert a.startEditing()
    assert a.changeAttributeValue(1, 0, 11)
    stack = a.undoStack()
    stack.undo()
    assert stack.canRedo()
    assert not a.renameAttribute(0, 'w')  # the name of another field
    assert stack.canRedo() and stack.count() == 1
    check_all(layers, ORIGINAL)
    stack.redo()
    assert a.commitChanges(), a.commitErrors()
    assert table(path)[1][0] == (1, 11, 's1', 1.5)


@pytest.mark.parametrize('edit', sorted(EDITS))
def test_rollback_inside_a_running_transaction(tmp_path, project, edit):
    # a layer's rollBack returns to where its editing began while the transaction goes on
    from velm._core import VlmTransaction
    path, proj, _ = project
    proj.removeAllMapLayers()
    a, a2 = (VlmVectorLayer(path + '|layername=a', n, 'ogr') for n in ('a', 'a2'))
    t = VlmTransaction.create([a, a2])
    assert t.begin()[0]
    assert a.startEditing() and a2.startEditing()
    assert a.changeAttributeValue(1, 2, 9.5)
    change, changed = EDITS[edit]
    assert change(a)
    assert seen(a2)[0] == changed[0]
    assert a.rollBack() and a2.rollBack()
    assert seen(a) == ORIGINAL == seen(a2)
    assert a.startEditing()
    assert a.changeAttributeValue(3, 0, 31)
    assert a.commitChanges()
    assert t.commit() == (True, '')
    expected = (ORIGINAL[0], ORIGINAL[1][:2] + [(3, 31, None, 3.5)])
    assert table(path) == expected == seen(a) == seen(a2)


def test_an_undone_deletion_keeps_the_rules_of_the_field(tmp_path):
    path = str(tmp_path / 'rules.gpkg')
    ds = ogr.GetDriverByName('GPKG').CreateDataSource(path)
    lyr = ds.CreateLayer('a', None, ogr.wkbPoint)
    fd = ogr.FieldDefn('v', ogr.OFTInteger)
    fd.SetNullable(False)
    fd.SetDefault('7')
    lyr.CreateField(fd)
    lyr.CreateField(ogr.FieldDefn('w', ogr.OFTString))
    for i in range(3):
        f = ogr.Feature(lyr.GetLayerDefn())
        f.SetField('v', i)
        f.SetField('w', 's%d' % i)
        f.SetGeometry(ogr.CreateGeometryFromWkt('POINT (%d 1)' % i))
        lyr.CreateFeature(f)
    ds = None

    def definition():
        con = sqlite3.connect(path)
        try:
            return [(c[1], c[2], c[3], c[4]) for c in con.execute('PRAGMA table_info("a")')]
        finally:
            con.close()

    before = definition()
    assert ('v', 'MEDIUMINT', 1, '7') in before
    project = VlmProject()
    project.setAutoTransaction(True)
    a = VlmVectorLayer(path + '|layername=a', 'a', 'ogr')
    project.addMapLayers([a])
    assert a.startEditing()
    assert a.deleteAttribute(0)
    a.undoStack().undo()
    assert seen(a) == (['v', 'w'], [(i + 1, i, 's%d' % i) for i in range(3)])
    assert a.commitChanges(), a.commitErrors()
    assert definition() == before
    assert table(path) == (['v', 'w'], [(i + 1, i, 's%d' % i) for i in range(3)])
    project.removeAllMapLayers()
