"""A commit of a shapefile (or of a file OGR rewrites whole, such as GeoJSON) writes a staged copy
in the hidden folder ".<name>.velm-commit" beside it and moves it into place once the folder's
COMMIT marker lists the new files and the originals (size, modification time, content hash).
Every state a killed process can leave on the way is built here by hand; opening the layer
completes the replacement when the marker is there, an original has left its place and the
files are still those it started from, removes the staged set when every original is still in
its place (the marker alone makes no commit), puts the originals back when the new set is no longer whole, moves the staged set aside
when another program wrote the files since, and removes the staged copy when there is no marker.
osgeo.ogr then reads wholly one set."""

import fcntl
import glob
import hashlib
import os

import pytest
from osgeo import ogr, osr

from velm._core import VlmFeature, VlmGeometry, VlmPointXY, VlmVectorLayer

ogr.UseExceptions()

OLD = [1, 2, 3]
NEW = [10, 20, 30, 40]
EXT = {'shp': ('ESRI Shapefile', 'data.shp'), 'geojson': ('GeoJSON', 'data.geojson')}


def make(directory, values, fmt='shp', index=False):
    os.makedirs(directory, exist_ok=True)
    driver, name = EXT[fmt]
    path = os.path.join(directory, name)
    ds = ogr.GetDriverByName(driver).CreateDataSource(path)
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


def values(path):
    ds = ogr.Open(path)
    rows = sorted(f.GetField('v') for f in ds.GetLayer(0))
    ds = None
    return rows


def contents(path):
    ds = ogr.Open(path)
    rows = sorted((f.GetField('v'), f.GetGeometryRef().ExportToWkt()) for f in ds.GetLayer(0))
    ds = None
    return rows


def set_names(folder, fmt):
    return sorted(n for n in os.listdir(folder) if n.startswith('data.')) if fmt == 'shp' else [EXT[fmt][1]]


def mark(here, staging, fmt):
    """The marker a commit writes: the new files by identity, the originals by size, time and hash."""
    lines = ['velm-commit 2']
    for n in set_names(staging, fmt):
        st = os.stat(os.path.join(staging, n))
        lines.append('new\t%d\t%d\t%d\t%s' % (st.st_ino, st.st_size, st.st_mtime_ns, n))
    for n in set_names(here, fmt):
        p = os.path.join(here, n)
        st = os.stat(p)
        with open(p, 'rb') as f:
            digest = hashlib.sha1(f.read()).hexdigest()
        lines.append('old\t%d\t%d\t%s\t%s' % (st.st_size, st.st_mtime_ns, digest, n))
    with open(os.path.join(staging, 'COMMIT'), 'w') as f:
        f.write('\n'.join(lines) + '\n')


def move(here, staging, name):
    os.replace(os.path.join(staging, name), os.path.join(here, name))


@pytest.fixture(params=['shp', 'geojson'])
def sets(request, tmp_path):
    """The old data set (a shapefile with a spatial index the new one lacks) in place and the new
    one staged; returns the format, the folder, the staging folder and the new set's names."""
    fmt = request.param
    here = str(tmp_path / 'here')
    make(here, OLD, fmt, index=fmt == 'shp')
    staging = os.path.join(here, '.%s.velm-commit' % EXT[fmt][1])
    make(staging, NEW, fmt)
    return fmt, here, staging, set_names(staging, fmt)


def open_layer(here, fmt):
    layer = VlmVectorLayer(os.path.join(here, EXT[fmt][1]), 'data', 'ogr')
    assert layer.isValid()
    return layer


def cut_replacement(fmt, here, staging, names, cut):
    """Leaves the state a commit killed at `cut` leaves (the marker written first)."""
    if fmt != 'shp' and cut in ('one moved', 'all but main moved'):
        pytest.skip('a single file moves into place in one step')
    mark(here, staging, fmt)
    main = EXT[fmt][1]
    if cut == 'marker written':
        return
    os.mkdir(os.path.join(staging, 'old'))
    for n in set_names(here, fmt):
        os.link(os.path.join(here, n), os.path.join(staging, 'old', n))
    if cut == 'originals kept':
        return
    if fmt == 'shp':
        os.remove(os.path.join(here, main))
    if cut == 'one moved':
        move(here, staging, names[0] if names[0] != main else names[1])
    if cut in ('all but main moved', 'all moved'):
        for n in names:
            if n != main:
                move(here, staging, n)
    if cut == 'all moved':
        move(here, staging, main)


CUTS = ['marker written', 'originals kept', 'one moved', 'all but main moved', 'all moved']


# until an original leaves its place the commit is not made (its marker may be one that a
# failing disk kept from being removed after the commit answered False)
UNTOUCHED = ('marker written', 'originals kept')


@pytest.mark.parametrize('cut', CUTS)
def test_a_made_commit_is_completed_on_open(sets, cut):
    fmt, here, staging, names = sets
    # (the staging folder is there already, as the fixture made it)
    before = sorted(n for n in os.listdir(here) if not n.startswith('.'))
    cut_replacement(fmt, here, staging, names, cut)
    layer = open_layer(here, fmt)
    if cut in UNTOUCHED:
        assert layer.featureCount() == len(OLD)
        assert values(os.path.join(here, EXT[fmt][1])) == OLD
        assert sorted(os.listdir(here)) == before
        return
    assert layer.featureCount() == len(NEW)
    assert values(os.path.join(here, EXT[fmt][1])) == NEW
    # the new set alone: the old spatial index went with the old set
    assert sorted(os.listdir(here)) == names


@pytest.mark.parametrize('cut', CUTS)
@pytest.mark.parametrize('writer', ['edits in place', 'writes a new set'])
def test_files_another_program_wrote_since_are_never_replaced(sets, cut, writer, message_log):
    fmt, here, staging, names = sets
    logged = message_log('OGR')
    cut_replacement(fmt, here, staging, names, cut)
    path = os.path.join(here, EXT[fmt][1])
    ds = None
    if writer == 'edits in place' and cut in ('marker written', 'originals kept'):
        ds = ogr.Open(path, 1)
    if ds is not None:
        lyr = ds.GetLayer(0)
        f = lyr.GetNextFeature()
        f.SetField('v', 99)
        lyr.SetFeature(f)
        ds = None
        theirs = sorted([99] + OLD[1:])
    else:
        # a set the other program writes from scratch over what is there
        for n in set_names(here, fmt):
            os.remove(os.path.join(here, n))
        make(here, [7, 8], fmt)
        theirs = [7, 8]
    layer = open_layer(here, fmt)
    assert layer.featureCount() == len(theirs)
    assert values(path) == theirs
    # the staged set was moved aside under a name that says so, and the log says why
    stale = glob.glob(os.path.join(here, '.%s.velm-stale-*' % EXT[fmt][1]))
    assert len(stale) == 1 and not os.path.exists(staging)
    assert 'COMMIT' in os.listdir(stale[0])
    assert any('not completed' in m and stale[0] in m for m in logged), logged


def test_a_new_set_that_is_no_longer_whole_is_undone(sets):
    fmt, here, staging, names = sets
    if fmt != 'shp':
        pytest.skip('a single file is never in part in place')
    cut_replacement(fmt, here, staging, names, 'one moved')
    # the new main file is lost (a commit that put back part of the originals): the originals return
    os.remove(os.path.join(staging, EXT[fmt][1]))
    layer = open_layer(here, fmt)
    assert layer.featureCount() == len(OLD)
    assert values(os.path.join(here, EXT[fmt][1])) == OLD
    assert not os.path.exists(staging)


def test_a_marker_that_records_no_originals_is_not_trusted(sets):
    fmt, here, staging, names = sets
    with open(os.path.join(staging, 'COMMIT'), 'w') as f:
        f.write('\n'.join(names) + '\n')
    assert open_layer(here, fmt).featureCount() == len(OLD)
    assert values(os.path.join(here, EXT[fmt][1])) == OLD
    assert glob.glob(os.path.join(here, '.*.velm-stale-*'))


def test_an_unmade_commit_is_removed_on_open(sets):
    fmt, here, staging, names = sets
    before = sorted(n for n in os.listdir(here) if not n.startswith('.'))
    assert open_layer(here, fmt).featureCount() == len(OLD)
    assert values(os.path.join(here, EXT[fmt][1])) == OLD
    assert sorted(os.listdir(here)) == before


def test_a_running_commit_of_another_process_is_left_alone(sets):
    fmt, here, staging, names = sets
    lock = os.path.join(here, '.%s.velm-lock' % EXT[fmt][1])
    with open(lock, 'w') as held:
        fcntl.flock(held, fcntl.LOCK_EX)
        layer = open_layer(here, fmt)
        assert layer.featureCount() == len(OLD)
        assert sorted(n for n in os.listdir(staging) if n.startswith('data.')) == names
        # its own commit waits a bounded time for the other one, then refuses and keeps its edits
        assert layer.startEditing()
        assert layer.changeAttributeValue(0, 0, 5)
        assert not layer.commitChanges()
        assert any('Another commit of %s is running' % EXT[fmt][1] in e for e in layer.commitErrors()), layer.commitErrors()
        assert values(os.path.join(here, EXT[fmt][1])) == OLD
        assert layer.isEditable() and layer.getFeature(0)['v'] == 5
        assert sorted(n for n in os.listdir(staging) if n.startswith('data.')) == names
    # once the other commit ends, the same edits commit
    os.remove(lock)
    import shutil
    shutil.rmtree(staging)
    assert layer.commitChanges(), layer.commitErrors()
    assert values(os.path.join(here, EXT[fmt][1])) == sorted([5] + OLD[1:])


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
    assert contents(path) == [(3, 'POINT (2 3)'), (7, 'POINT (9 7)'), (22, 'POINT (1 2)')]
    assert layer.featureCount() == 3 and sorted(f['v'] for f in layer.getFeatures()) == [3, 7, 22]
    # a layer that read the old set reads the new one, not the files the commit replaced
    assert sorted(f['v'] for f in other.getFeatures()) == [3, 7, 22]
    left = sorted(os.listdir(os.path.dirname(path)))
    assert not [n for n in left if n.startswith('.')] and set(left) <= set(names)
    # a refused commit changes nothing
    assert layer.startEditing()
    assert layer.changeAttributeValue(1, 0, 'not a number')
    assert not layer.commitChanges()
    assert contents(path) == [(3, 'POINT (2 3)'), (7, 'POINT (9 7)'), (22, 'POINT (1 2)')]
    assert layer.rollBack()
