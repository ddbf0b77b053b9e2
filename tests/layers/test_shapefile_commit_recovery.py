"""A shapefile commit writes a staged copy of the file set in the hidden folder
".<name>.shp.velm-commit" beside it and moves it into place once the folder's COMMIT marker
lists the new files. Every state a killed process can leave on the way is built here by hand;
opening the layer completes the replacement when the marker is there and removes the staged copy
when it is not, and osgeo.ogr then reads wholly the new or wholly the old set."""

import os
import shutil

import pytest
from osgeo import ogr, osr

from velm._core import VlmFeature, VlmGeometry, VlmPointXY, VlmVectorLayer

ogr.UseExceptions()

STAGING = '.data.shp.velm-commit'


def make(directory, values, index=False):
    os.makedirs(directory, exist_ok=True)
    path = os.path.join(directory, 'data.shp')
    ds = ogr.GetDriverByName('ESRI Shapefile').CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    lyr = ds.CreateLayer('data', srs, ogr.wkbPoint)
    lyr.CreateField(ogr.FieldDefn('v', ogr.OFTInteger))
    for i, v in enumerate(values):
        f = ogr.Feature(lyr.GetLayerDefn())
        f.SetField('v', v)
        f.SetGeometry(ogr.CreateGeometryFromWkt('POINT (%d %d)' % (i, v)))
        lyr.CreateFeature(f)
    if index:
        ds.ExecuteSQL('CREATE SPATIAL INDEX ON data')
    ds = None
    return path


def content(path):
    ds = ogr.Open(path)
    rows = sorted((f.GetField('v'), f.GetGeometryRef().ExportToWkt()) for f in ds.GetLayer(0))
    ds = None
    return rows


OLD = [1, 2, 3]
NEW = [10, 20, 30, 40]


@pytest.fixture
def sets(tmp_path):
    """The old set (with a spatial index the new one lacks) in place and the new set staged, with
    its lock file; returns the folder, the staging folder and the new set's file names."""
    here = str(tmp_path / 'here')
    make(here, OLD, index=True)
    assert os.path.exists(os.path.join(here, 'data.qix'))
    staging = os.path.join(here, STAGING)
    make(staging, NEW)
    open(os.path.join(staging, 'lock'), 'w').close()
    names = sorted(n for n in os.listdir(staging) if n.startswith('data.'))
    return here, staging, names


def mark(staging, names):
    with open(os.path.join(staging, 'COMMIT'), 'w') as f:
        f.write('\n'.join(names) + '\n')


def move(here, staging, name):
    os.replace(os.path.join(staging, name), os.path.join(here, name))


@pytest.mark.parametrize('cut', ['marker written', 'old shp removed', 'dbf moved', 'all but shp moved', 'all moved'])
def test_a_made_commit_is_completed_on_open(sets, cut):
    here, staging, names = sets
    mark(staging, names)
    if cut != 'marker written':
        os.remove(os.path.join(here, 'data.shp'))
    if cut == 'dbf moved':
        move(here, staging, 'data.dbf')
    if cut in ('all but shp moved', 'all moved'):
        for n in names:
            if n != 'data.shp':
                move(here, staging, n)
    if cut == 'all moved':
        move(here, staging, 'data.shp')
    layer = VlmVectorLayer(os.path.join(here, 'data.shp'), 'data', 'ogr')
    assert layer.isValid() and layer.featureCount() == len(NEW)
    assert content(os.path.join(here, 'data.shp')) == [(v, 'POINT (%d %d)' % (i, v)) for i, v in enumerate(NEW)]
    # the new set alone: the old spatial index went with the old set
    assert sorted(os.listdir(here)) == names


@pytest.mark.parametrize('left', ['staged without marker', 'copy never staged'])
def test_an_unmade_commit_is_removed_on_open(sets, left):
    here, staging, names = sets
    if left == 'copy never staged':
        os.rename(staging, os.path.join(here, '.data.shp.velm-new-999999-1'))
    before = sorted(n for n in os.listdir(here) if not n.startswith('.'))
    layer = VlmVectorLayer(os.path.join(here, 'data.shp'), 'data', 'ogr')
    assert layer.isValid() and layer.featureCount() == len(OLD)
    assert content(os.path.join(here, 'data.shp')) == [(v, 'POINT (%d %d)' % (i, v)) for i, v in enumerate(OLD)]
    assert sorted(os.listdir(here)) == before


def test_a_running_commit_of_another_process_is_left_alone(sets):
    import fcntl
    here, staging, names = sets
    with open(os.path.join(staging, 'lock'), 'w') as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        layer = VlmVectorLayer(os.path.join(here, 'data.shp'), 'data', 'ogr')
        assert layer.featureCount() == len(OLD)
        assert sorted(os.listdir(staging)) == sorted(names + ['lock'])
        # its own commit waits for none: it writes in place and says why
        assert layer.startEditing()
        assert layer.changeAttributeValue(0, 0, 5)
        assert layer.commitChanges(), layer.commitErrors()
        assert content(os.path.join(here, 'data.shp'))[0][0] == 2
        assert sorted(os.listdir(staging)) == sorted(names + ['lock'])


def test_a_commit_leaves_only_the_new_set(tmp_path):
    path = make(str(tmp_path / 'c'), OLD, index=True)
    names = sorted(os.listdir(os.path.dirname(path)))
    layer = VlmVectorLayer(path, 'data', 'ogr')
    other = VlmVectorLayer(path, 'other', 'ogr')
    assert sorted(f['v'] for f in other.getFeatures()) == OLD
    assert layer.startEditing()
    f = VlmFeature(layer.fields())
    f.setAttributes([7])
    f.setGeometry(VlmGeometry.fromPointXY(VlmPointXY(9, 7)))
    assert layer.addFeature(f)
    assert layer.deleteFeature(0)
    assert layer.changeAttributeValue(1, 0, 22)
    assert layer.commitChanges(), layer.commitErrors()
    assert content(path) == [(3, 'POINT (2 3)'), (7, 'POINT (9 7)'), (22, 'POINT (1 2)')]
    assert layer.featureCount() == 3 and sorted(f['v'] for f in layer.getFeatures()) == [3, 7, 22]
    # a layer that read the old set reads the new one, not the files the commit replaced
    assert sorted(f['v'] for f in other.getFeatures()) == [3, 7, 22]
    left = sorted(os.listdir(os.path.dirname(path)))
    assert not [n for n in left if n.startswith('.')] and set(left) <= set(names)
    # a refused commit changes nothing
    assert layer.startEditing()
    assert layer.changeAttributeValue(1, 0, 'not a number')
    assert not layer.commitChanges()
    assert content(path) == [(3, 'POINT (2 3)'), (7, 'POINT (9 7)'), (22, 'POINT (1 2)')]
    assert layer.rollBack()
