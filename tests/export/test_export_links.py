"""Shapefiles and other data sets written and committed through symbolic links: a .shp that alone
is a link (its .shx and .dbf plain files beside it), every file a link (a spatial index among
them), a link that leads to no file yet (relative, a chain, on another file system, into a folder
on an exFAT stick). A shapefile's files stay one set: the links are followed only where every
file is linked the same way, else they are replaced at the given name. Everything is read back
with osgeo.ogr, rectangle requests included."""

import contextlib
import os
import shutil

import pytest
from osgeo import ogr

import fsmounts
from velm._core import (VlmFeature, VlmGeometry, VlmRectangle, VlmFeatureRequest, VlmVectorFileWriter,
                        VlmVectorLayer)

ogr.UseExceptions()

DRIVERS = {'shp': ('ESRI Shapefile', 'data.shp'), 'geojson': ('GeoJSON', 'data.geojson'), 'gpkg': ('GPKG', 'data.gpkg')}
PARTS = ('.shp', '.shx', '.dbf', '.prj', '.qix')


def point(i, shift):
    return (i * 10 + shift, i * 10 + shift)


def make_ogr_set(folder, count, shift=0, index=False):
    """A shapefile written by osgeo.ogr: `count` points n = 1000 + i, with a spatial index when `index`."""
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, 'data.shp')
    ds = ogr.GetDriverByName('ESRI Shapefile').CreateDataSource(path)
    lyr = ds.CreateLayer('data', geom_type=ogr.wkbPoint)
    lyr.CreateField(ogr.FieldDefn('n', ogr.OFTInteger))
    for i in range(count):
        f = ogr.Feature(lyr.GetLayerDefn())
        f['n'] = 1000 + i
        f.SetGeometry(ogr.CreateGeometryFromWkt('POINT (%g %g)' % point(i, shift)))
        lyr.CreateFeature(f)
    if index:
        ds.ExecuteSQL('CREATE SPATIAL INDEX ON data')
    ds = None
    return path


def memory_points(count, shift):
    layer = VlmVectorLayer('Point?crs=EPSG:4326&field=n:integer', 'points', 'memory')
    features = []
    for i in range(count):
        f = VlmFeature(layer.fields())
        f.setAttributes([i])
        f.setGeometry(VlmGeometry.fromWkt('POINT (%g %g)' % point(i, shift)))
        features.append(f)
    assert layer.dataProvider().addFeatures(features)
    return layer


def export(path, count=100, shift=5, driver='ESRI Shapefile'):
    err, msg = VlmVectorFileWriter.writeAsVectorFormat(memory_points(count, shift), path, 'UTF-8', driverName=driver)
    return err == VlmVectorFileWriter.NoError, msg


def read(path):
    """(n, x, y) of every feature as osgeo.ogr reads it; None for a feature without geometry."""
    ds = ogr.Open(path)
    out = sorted((f['n'], (f.GetGeometryRef().GetX(), f.GetGeometryRef().GetY()) if f.GetGeometryRef() else None)
                 for f in ds.GetLayer(0))
    ds = None
    return out


def expected(count, shift, first=0):
    return [(first + i, (float(point(i, shift)[0]), float(point(i, shift)[1]))) for i in range(count)]


def commit_addition(path):
    layer = VlmVectorLayer(path, 'data', 'ogr')
    assert layer.isValid()
    assert layer.startEditing()
    f = VlmFeature(layer.fields())
    f.setAttributes([7777])
    f.setGeometry(VlmGeometry.fromWkt('POINT (-50 -50)'))
    assert layer.addFeature(f)
    return layer.commitChanges(), list(layer.commitErrors())


@pytest.mark.parametrize('how', ['export', 'commit'])
def test_a_shp_that_alone_is_a_link_is_replaced_at_the_given_name(tmp_path, how):
    real = make_ogr_set(str(tmp_path / 'real'), 100)
    given = str(tmp_path / 'given')
    os.makedirs(given)
    path = os.path.join(given, 'data.shp')
    os.symlink(real, path)
    for ext in ('.shx', '.dbf'):
        shutil.copyfile(real[:-4] + ext, path[:-4] + ext)
    old = read(real)
    if how == 'export':
        ok, msg = export(path)
        want = expected(100, 5)
    else:
        ok, msg = commit_addition(path)
        want = sorted(old + [(7777, (-50.0, -50.0))])
    assert ok, msg
    # the linked folder's data set is whole, every feature with its geometry, as before
    assert read(real) == old and all(g is not None for _, g in old)
    # the given name holds the new data, in files of its own
    assert read(path) == want
    assert not os.path.islink(path)


@pytest.mark.parametrize('index_linked', [True, False], ids=['index linked', 'index not linked'])
@pytest.mark.parametrize('how', ['export', 'commit'])
def test_a_spatial_index_through_links_made_for_every_file_never_goes_stale(tmp_path, how, index_linked):
    real = make_ogr_set(str(tmp_path / 'real'), 10, shift=0, index=True)
    assert os.path.exists(real[:-4] + '.qix')
    given = str(tmp_path / 'given')
    os.makedirs(given)
    for name in os.listdir(os.path.dirname(real)):
        if index_linked or not name.endswith('.qix'):
            os.symlink(os.path.join(os.path.dirname(real), name), os.path.join(given, name))
    path = os.path.join(given, 'data.shp')
    if how == 'export':
        ok, msg = export(path, count=10, shift=5)
        want = expected(10, 5)
    else:
        ok, msg = commit_addition(path)
        want = sorted(expected(10, 0, 1000) + [(7777, (-50.0, -50.0))])
    assert ok, msg
    assert read(real) == want
    # every feature is found by a rectangle around it, by osgeo.ogr and by the layer, through
    # the links and where they lead
    for where in (path, real):
        ds = ogr.Open(where)
        lyr = ds.GetLayer(0)
        layer = VlmVectorLayer(where, 'data', 'ogr')
        for n, (x, y) in want:
            lyr.SetSpatialFilterRect(x - 1, y - 1, x + 1, y + 1)
            assert [f['n'] for f in lyr] == [n], (where, n)
            found = [f['n'] for f in layer.getFeatures(VlmFeatureRequest().setFilterRect(VlmRectangle(x - 1, y - 1, x + 1, y + 1)))]
            assert found == [n], (where, n)
        ds = None
    # the links are links still, to the files where the data now are
    assert all(os.path.islink(os.path.join(given, n)) for n in os.listdir(given))


def dangling(tmp_path, kind, name):
    """A link data.shp in the folder `given` that leads to no file yet, made as `kind` says."""
    given = str(tmp_path / 'given')
    elsewhere = str(tmp_path / 'elsewhere')
    os.makedirs(given)
    os.makedirs(elsewhere, exist_ok=True)
    path = os.path.join(given, name)
    if kind == 'relative':
        os.symlink(os.path.join('..', 'elsewhere', name), path)
    elif kind == 'chain':
        os.symlink(os.path.join(elsewhere, 'middle.shp'), path)
        os.symlink(os.path.join(elsewhere, 'end.shp'), os.path.join(elsewhere, 'middle.shp'))
    return path


@pytest.mark.parametrize('kind', ['relative', 'chain', 'another file system'])
def test_a_shapefile_exported_onto_a_dangling_shp_link_opens_at_the_given_name(tmp_path, kind):
    if kind == 'another file system':
        with fsmounts.mount('tmpfs', str(tmp_path / 'other')) as other:
            path = str(tmp_path / 'given' / 'data.shp')
            os.makedirs(os.path.dirname(path))
            os.symlink(os.path.join(other, 'data.shp'), path)
            ok, msg = export(path)
            assert ok, msg
            assert read(path) == expected(100, 5)
        return
    path = dangling(tmp_path, kind, 'data.shp')
    ok, msg = export(path)
    assert ok, msg
    assert read(path) == expected(100, 5)


@pytest.mark.parametrize('fmt', list(DRIVERS))
def test_an_export_onto_a_dangling_link_into_an_exfat_folder(tmp_path, fmt):
    driver, name = DRIVERS[fmt]
    with fsmounts.mount('exfat', str(tmp_path / 'stick')) as stick:
        os.makedirs(os.path.join(stick, 'out'))
        given = str(tmp_path / 'given')
        os.makedirs(given)
        path = os.path.join(given, name)
        os.symlink(os.path.join(stick, 'out', name), path)
        ok, msg = export(path, driver=driver)
        assert ok, msg
        assert read(path) == expected(100, 5)
        if fmt != 'shp':
            # the file is created where the link leads, as ogr2ogr does
            assert os.path.islink(path) and read(os.path.join(stick, 'out', name)) == expected(100, 5)


@pytest.fixture(params=[0o022, 0o077], ids=['umask 022', 'umask 077'])
def umask(request):
    old = os.umask(request.param)
    yield request.param
    os.umask(old)


def modes(folder):
    return {n: oct(os.lstat(os.path.join(folder, n)).st_mode & 0o7777) for n in os.listdir(folder) if not n.startswith('.')}


@pytest.mark.parametrize('where', ['folder', 'dangling link into tmpfs', 'shp link into exfat'])
def test_new_files_take_the_mode_of_the_umask(tmp_path, umask, where):
    """Every file an export or a commit creates where the file system keeps modes has the mode
    a new file of the process gets (0644 under umask 022), as ogr2ogr gives; a link into a file
    system that keeps none (exFAT reports 0777) passes nothing of it on to the file that replaces
    the link at its name."""
    want = oct(0o666 & ~umask)
    given = str(tmp_path / 'given')
    with contextlib.ExitStack() as stack:
        if where == 'shp link into exfat':
            stick = stack.enter_context(fsmounts.mount('exfat', str(tmp_path / 'stick')))
            for how in ('export', 'commit'):
                real = make_ogr_set(os.path.join(stick, how), 10)
                path = os.path.join(given, how, 'data.shp')
                os.makedirs(os.path.dirname(path))
                os.symlink(real, path)
                if how == 'commit':
                    for ext in ('.shx', '.dbf'):
                        shutil.copyfile(real[:-4] + ext, path[:-4] + ext)
                    ok, msg = commit_addition(path)
                    new = sorted(expected(10, 0, 1000) + [(7777, (-50.0, -50.0))])
                else:
                    ok, msg = export(path)
                    new = expected(100, 5)
                assert ok, msg
                assert read(path) == new and read(real) == expected(10, 0, 1000)
                files = modes(os.path.dirname(path))
                assert {'data.shp', 'data.shx', 'data.dbf'} <= set(files), files
                assert files == dict.fromkeys(files, want), (how, files)
            return
        other = str(tmp_path / 'other')
        if where == 'dangling link into tmpfs':
            stack.enter_context(fsmounts.mount('tmpfs', other))
        for fmt, (driver, name) in DRIVERS.items():
            path = os.path.join(given, fmt, name)
            os.makedirs(os.path.dirname(path))
            written = os.path.dirname(path)
            if where == 'dangling link into tmpfs':
                os.makedirs(os.path.join(other, fmt))
                os.symlink(os.path.join(other, fmt, name), path)
                # a file is created where the link leads (copied there from beside the link); a
                # shapefile's link is replaced at its name
                if fmt != 'shp':
                    written = os.path.join(other, fmt)
            ok, msg = export(path, driver=driver)
            assert ok, msg
            assert read(path) == expected(100, 5)
            files = modes(written)
            assert name in files and files == dict.fromkeys(files, want), (fmt, files)
