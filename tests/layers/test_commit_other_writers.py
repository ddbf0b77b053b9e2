"""A layer whose file another writer changed since the layer started editing (another layer in
the same process, another program) never applies its edits to features that its ids no longer
name: a shapefile renumbers its records after a deletion, a GeoJSON file without ids does too.
Such a commit is refused with a message that the file changed, and the edits are kept; new
features alone still commit onto fields that are the same. What the other writer committed (a
deletion, a field) stays in the file, also when its commit was caught halfway through replacing
the files. Files are read back with osgeo.ogr."""

import os

import pytest
from osgeo import ogr, osr
from PyQt5.QtCore import QVariant

import faultinject

from velm._core import VlmFeature, VlmField, VlmGeometry, VlmPointXY, VlmVectorLayer

ogr.UseExceptions()

DRIVERS = {'shp': ('ESRI Shapefile', 'c.shp'), 'geojson': ('GeoJSON', 'c.geojson')}
# the formats make() writes: those of the tests above, and a CSV file for the replacement tests
FORMATS = dict(DRIVERS, csv=('CSV', 'c.csv'))
COUNTIES = ['Alamance', 'Catawba', 'Pitt', 'Wake', 'Dare']


def make(tmp_path, fmt):
    """The counties in the format, as OGR writes it (a CSV file with its geometry as WKT and a .csvt)."""
    driver, name = FORMATS[fmt]
    path = str(tmp_path / name)
    ds = ogr.GetDriverByName(driver).CreateDataSource(path)
    if fmt == 'csv':
        lyr = ds.CreateLayer('c', None, ogr.wkbPoint, ['GEOMETRY=AS_WKT', 'CREATE_CSVT=YES'])
    else:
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
    f.setAttribute('name', county)
    f.setAttribute('pop', pop)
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


# Another program's commit of one new feature, killed as it moves the first new companion into
# place: its old main file is gone already (a set loses its main file first), the new one not yet
# in place, and its staged set says the commit is made.
KILLED_COMMIT = r'''
import sys
from velm._core import VlmFeature, VlmGeometry, VlmPointXY, VlmVectorLayer
layer = VlmVectorLayer(sys.argv[1], 'other', 'ogr')
assert layer.isValid() and layer.startEditing()
f = VlmFeature(layer.fields())
f.setAttribute('name', 'Halifax')
f.setAttribute('pop', 70)
f.setGeometry(VlmGeometry.fromPointXY(VlmPointXY(7, 36)))
assert layer.addFeature(f)
layer.commitChanges()
'''


@pytest.mark.parametrize('fmt,companion', [('shp', 'c.dbf'), ('csv', 'c.csvt')])
def test_a_commit_made_while_another_commit_replaces_the_files_keeps_both(tmp_path, fmt, companion):
    """A layer that edits while another program's commit is between the removal of the old main
    file and the arrival of the new one still commits through a staged copy under the lock: the
    other commit is completed first, and both additions are in the file. (Written in place instead,
    its addition went into files that the other commit's set then replaced, and the commit
    answered True all the same.)"""
    lib = faultinject.shim_or_skip()
    path = make(tmp_path, fmt)
    listing = sorted(os.listdir(str(tmp_path)))
    before = rows(path)
    layer = VlmVectorLayer(path, 'l', 'ogr')
    assert layer.startEditing()
    add(layer, 'Orange', 50)
    r = faultinject.run(lib, KILLED_COMMIT, path=os.path.join(str(tmp_path), companion), calls='rename', n=1, kill=True,
                        args=(path,))
    assert r.returncode == -9, (r.returncode, r.stderr[-3000:])
    assert not os.path.exists(path)
    assert layer.commitChanges(), layer.commitErrors()
    # nothing is left beside the files: no staged set, no lock, no set moved aside
    assert sorted(os.listdir(str(tmp_path))) == listing
    assert rows(path) == (before[0], sorted(before[1] + [('Halifax', 70), ('Orange', 50)]))


@pytest.mark.parametrize('fmt', ['shp', 'csv'])
def test_a_commit_whose_main_file_was_removed_is_refused_and_keeps_the_edits(tmp_path, fmt):
    path = make(tmp_path, fmt)
    layer = VlmVectorLayer(path, 'l', 'ogr')
    assert layer.startEditing()
    add(layer, 'Orange', 50)
    os.unlink(path)

    def files():
        return {name: open(str(tmp_path / name), 'rb').read() if os.path.isfile(str(tmp_path / name)) else None
                for name in os.listdir(str(tmp_path))}

    left = files()
    assert not layer.commitChanges()
    assert any('%s does not exist' % path in e for e in layer.commitErrors()), layer.commitErrors()
    assert layer.isModified()
    # the companions are untouched, and no main file, staged set or lock is left
    assert files() == left
