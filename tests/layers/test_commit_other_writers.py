"""A layer whose file another writer changed since the layer started editing (another layer in
the same process, another program) never applies its edits to features that its ids no longer
name: a shapefile renumbers its records after a deletion, a GeoJSON file without ids does too.
Such a commit is refused with a message that the file changed, and the edits are kept; new
features alone still commit onto fields that are the same. What the other writer committed (a
deletion, a field) stays in the file. Files are read back with osgeo.ogr."""

import os

import pytest
from osgeo import ogr, osr
from PyQt5.QtCore import QVariant

from velm._core import VlmFeature, VlmField, VlmGeometry, VlmPointXY, VlmVectorLayer

ogr.UseExceptions()

DRIVERS = {'shp': ('ESRI Shapefile', 'c.shp'), 'geojson': ('GeoJSON', 'c.geojson')}
COUNTIES = ['Alamance', 'Catawba', 'Pitt', 'Wake', 'Dare']


def make(tmp_path, fmt):
    driver, name = DRIVERS[fmt]
    path = str(tmp_path / name)
    ds = ogr.GetDriverByName(driver).CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    lyr = ds.CreateLayer('c', srs, ogr.wkbPoint)
    fd = ogr.FieldDefn('name', ogr.OFTString)
    fd.SetWidth(20)
    lyr.CreateField(fd)
    lyr.CreateField(ogr.FieldDefn('pop', ogr.OFTInteger))
    for i, county in enumerate(COUNTIES):
        f = ogr.Feature(lyr.GetLayerDefn())
        f['name'] = county
        f['pop'] = i
        f.SetGeometry(ogr.CreateGeometryFromWkt('POINT (%d 35)' % i))
        lyr.CreateFeature(f)
    ds = None
    return path


def rows(path):
    ds = ogr.Open(path)
    lyr = ds.GetLayer(0)
    defn = lyr.GetLayerDefn()
    names = [defn.GetFieldDefn(i).GetName() for i in range(defn.GetFieldCount())]
    out = sorted((f['name'], f['pop']) for f in lyr)
    ds = None
    return names, out


def fid_of(layer, county):
    return next(f.id() for f in layer.getFeatures() if f['name'] == county)


def add(layer, county, pop):
    f = VlmFeature(layer.fields())
    f.setAttributes([county, pop])
    f.setGeometry(VlmGeometry.fromPointXY(VlmPointXY(9, 35)))
    assert layer.addFeature(f)


def commit_deletion(path, county, add_field=False):
    a = VlmVectorLayer(path, 'a', 'ogr')
    assert a.startEditing()
    assert a.deleteFeature(fid_of(a, county))
    if add_field:
        assert a.addAttribute(VlmField('area', QVariant.Int))
    assert a.commitChanges(), a.commitErrors()


def other_program_deletes(path, county):
    ds = ogr.Open(path, 1)
    lyr = ds.GetLayer(0)
    fid = next(f.GetFID() for f in lyr if f['name'] == county)
    lyr.DeleteFeature(fid)
    if path.endswith('.shp'):
        ds.ExecuteSQL('REPACK c')
    ds = None


@pytest.mark.parametrize('fmt', list(DRIVERS))
@pytest.mark.parametrize('writer', ['another layer', 'another program'])
def test_edits_by_id_are_refused_after_another_writer_renumbered(tmp_path, fmt, writer):
    path = make(tmp_path, fmt)
    b = VlmVectorLayer(path, 'b', 'ogr')
    assert b.startEditing()
    pitt = fid_of(b, 'Pitt')
    assert b.changeAttributeValue(pitt, 1, 99)
    # the other writer deletes a county before Pitt: the later records move down one id
    if writer == 'another layer':
        commit_deletion(path, 'Catawba')
    else:
        other_program_deletes(path, 'Catawba')
    committed = rows(path)
    assert ('Catawba', 1) not in committed[1]
    assert not b.commitChanges()
    assert any('was changed by another writer since editing started' in e for e in b.commitErrors()), b.commitErrors()
    # nothing of B's reached the file (Catawba's old id now names Pitt; Pitt's names Wake)
    assert rows(path) == committed
    assert b.isEditable() and b.isModified()
    assert b.rollBack()
    assert sorted((f['name'], f['pop']) for f in b.getFeatures()) == committed[1]


@pytest.mark.parametrize('fmt', list(DRIVERS))
def test_new_features_land_beside_another_writers_deletion(tmp_path, fmt):
    path = make(tmp_path, fmt)
    b = VlmVectorLayer(path, 'b', 'ogr')
    assert b.startEditing()
    add(b, 'Orange', 50)
    commit_deletion(path, 'Catawba')
    assert b.commitChanges(), b.commitErrors()
    names, found = rows(path)
    # the deletion B never saw stays, B's feature is added
    assert [n for n, _ in found] == sorted(['Alamance', 'Pitt', 'Wake', 'Dare', 'Orange'])


@pytest.mark.parametrize('fmt', list(DRIVERS))
def test_new_features_are_refused_when_another_writer_changed_the_fields(tmp_path, fmt):
    path = make(tmp_path, fmt)
    b = VlmVectorLayer(path, 'b', 'ogr')
    assert b.startEditing()
    add(b, 'Orange', 50)
    commit_deletion(path, 'Catawba', add_field=True)
    committed = rows(path)
    assert committed[0] == ['name', 'pop', 'area']
    assert not b.commitChanges()
    assert any('changed by another writer' in e for e in b.commitErrors()), b.commitErrors()
    # A's field and deletion stay; B's edits wait in its buffer
    assert rows(path) == committed and b.isModified()


@pytest.mark.parametrize('fmt', list(DRIVERS))
def test_a_layer_edits_again_after_its_own_commit(tmp_path, fmt):
    """Its own commit is no other writer: the next session of the same layer commits."""
    path = make(tmp_path, fmt)
    layer = VlmVectorLayer(path, 'l', 'ogr')
    for county in ('Catawba', 'Wake'):
        assert layer.startEditing()
        assert layer.deleteFeature(fid_of(layer, county))
        assert layer.changeAttributeValue(fid_of(layer, 'Dare'), 1, 40)
        assert layer.commitChanges(), layer.commitErrors()
    assert rows(path)[1] == [('Alamance', 0), ('Dare', 40), ('Pitt', 2)]
