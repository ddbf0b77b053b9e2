"""A layer written onto the file it reads: refused with the reason and the file left as it was
(ogr2ogr refuses it too), whichever way the path names the file (another spelling, a link, a
name the writer completes with the driver's extension or a folder) and through every way in
(the static functions, their options, the background tasks, the layer exporter). Another table
of the same file, and a copy of the file, are written as usual. The file is read back with
osgeo.ogr and ogrinfo."""

import hashlib
import os
import shutil
import subprocess

import pytest
from osgeo import ogr, osr

from conftest import POINTS, process_until
from gdaltools import ogr_tables
from velm._core import (VlmCoordinateReferenceSystem, VlmCoordinateTransform, VlmProject, VlmTaskManager,
                        VlmVectorFileWriter as W, VlmVectorFileWriterTask, VlmVectorLayer,
                        VlmVectorLayerExporter as E, VlmVectorLayerExporterTask)

ogr.UseExceptions()

DRIVERS = {'gpkg': 'GPKG', 'shp': 'ESRI Shapefile', 'geojson': 'GeoJSON'}


def write_table(ds, table):
    """A table of the points of the fixture layer in the OGR data set `ds`."""
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    layer = ds.CreateLayer(table, srs, ogr.wkbPoint)
    layer.CreateField(ogr.FieldDefn('name', ogr.OFTString))
    for name, _, _, wkt in POINTS:
        f = ogr.Feature(layer.GetLayerDefn())
        f['name'] = name
        f.SetGeometry(ogr.CreateGeometryFromWkt(wkt))
        layer.CreateFeature(f)


def make_source(folder, ext):
    """A file of the points of the fixture layer, table 't', written by OGR."""
    path = os.path.join(str(folder), 't.' + ext)
    ds = ogr.GetDriverByName(DRIVERS[ext]).CreateDataSource(path)
    write_table(ds, 't')
    ds = None
    return path


def digests(folder):
    out = {}
    for name in sorted(os.listdir(folder)):
        p = os.path.join(folder, name)
        if os.path.isfile(p):
            with open(p, 'rb') as f:
                out[name] = hashlib.sha256(f.read()).hexdigest()
    return out


def ogr_names(path, table=None):
    ds = ogr.Open(path)
    layer = ds.GetLayerByName(table) if table else ds.GetLayer(0)
    return sorted(f['name'] for f in layer)


NAMES = sorted(p[0] for p in POINTS)


def options(driver, **values):
    o = W.SaveVectorOptions()
    o.driverName = driver
    for key, value in values.items():
        setattr(o, key, value)
    return o


def spelled(folder, path, how):
    """The path of the same file, written another way."""
    if how == 'as given':
        return path
    if how == 'relative with ..':
        os.makedirs(os.path.join(folder, 'sub'), exist_ok=True)
        return os.path.relpath(os.path.join(folder, 'sub', '..', os.path.basename(path)))
    if how == 'symbolic link':
        link = os.path.join(folder, 'link' + os.path.splitext(path)[1])
        os.symlink(path, link)
        return link
    if how == 'hard link':
        link = os.path.join(folder, 'hard' + os.path.splitext(path)[1])
        os.link(path, link)
        return link
    if how == 'without the extension':
        return os.path.splitext(path)[0]
    if how == 'its folder':
        return folder
    if how == 'upper-case extension':
        return os.path.splitext(path)[0] + os.path.splitext(path)[1].upper()
    raise AssertionError(how)


CASES = [('gpkg', 'as given', 'positional'), ('gpkg', 'relative with ..', 'options'), ('gpkg', 'symbolic link', 'options'),
         ('gpkg', 'hard link', 'transform'), ('gpkg', 'without the extension', 'options'),
         ('shp', 'as given', 'positional'), ('shp', 'without the extension', 'options'), ('shp', 'its folder', 'options'),
         ('shp', 'upper-case extension', 'options'),
         ('geojson', 'as given', 'transform'), ('geojson', 'symbolic link', 'positional')]


@pytest.mark.parametrize('ext,how,call', CASES)
def test_written_onto_its_own_file_is_refused(tmp_path, monkeypatch, ext, how, call):
    monkeypatch.chdir(tmp_path)
    folder = str(tmp_path)
    source = make_source(folder, ext)
    layer = VlmVectorLayer(source, 't', 'ogr')
    assert layer.isValid() and layer.featureCount() == 3
    target = spelled(folder, source, how)
    before = digests(folder)
    driver = DRIVERS[ext]
    if call == 'positional':
        result = W.writeAsVectorFormat(layer, target, 'UTF-8', VlmCoordinateReferenceSystem('EPSG:3857'), driver)
    elif call == 'transform':
        ct = VlmCoordinateTransform(layer.crs(), VlmCoordinateReferenceSystem('EPSG:3857'), VlmProject.instance())
        result = W.writeAsVectorFormat(layer, target, 'UTF-8', ct, driver)
    else:
        result = W.writeAsVectorFormat(layer, target, options(driver))
    assert result[0] == W.ErrCreateDataSource, result
    assert 'the layer t reads' in result[1] and 'not written over itself' in result[1], result
    # nothing written: the files as they were, the layer and OGR read every feature
    assert digests(folder) == before
    assert sorted(f.attribute('name') for f in layer.getFeatures()) == NAMES
    assert ogr_names(source) == NAMES
    info = subprocess.run(['ogrinfo', '-ro', '-so', '-al', source], capture_output=True, text=True, check=True).stdout
    assert 'Feature Count: 3' in info


@pytest.mark.parametrize('mode,table,refused', [
    ('CreateOrOverwriteLayer', 't', True), ('CreateOrOverwriteLayer', 'T', True),
    ('AppendToLayerNoNewFields', 't', True), ('AppendToLayerAddFields', '', True),
    ('CreateOrOverwriteLayer', 'other', False)])
def test_tables_of_its_own_geopackage(tmp_path, mode, table, refused):
    """In a file of several tables, the layer's own table is not replaced or appended to; a table
    of another name is written beside it."""
    source = make_source(tmp_path, 'gpkg')
    layer = VlmVectorLayer(source + '|layername=t', 't', 'ogr')
    assert layer.isValid()
    before = digests(str(tmp_path))
    # no name: the writer names the table after the file, 't'
    result = W.writeAsVectorFormat(layer, source, options('GPKG', layerName=table, actionOnExistingFile=getattr(W, mode)))
    if refused:
        assert result[0] == W.ErrCreateDataSource, result
        assert 'holds the table' in result[1] and 'that the layer t reads' in result[1], result
        assert digests(str(tmp_path)) == before
    else:
        assert result[0] == W.NoError, result
        assert ogr_names(source, 'other') == NAMES
    assert ogr_names(source, 't') == NAMES
    assert sorted(f.attribute('name') for f in layer.getFeatures()) == NAMES


@pytest.mark.parametrize('target,table,refused', [('folder', '', True), ('t.shp', '', True), ('folder', 'v', False)])
def test_a_shapefile_of_a_folder_data_set(tmp_path, target, table, refused):
    """A layer of a folder of shapefiles reads one of them: that one is not written over, a
    new shapefile beside it is written."""
    folder = tmp_path / 'shapes'
    folder.mkdir()
    source = make_source(folder, 'shp')
    layer = VlmVectorLayer(str(folder) + '|layername=t', 't', 'ogr')
    assert layer.isValid() and layer.featureCount() == 3
    before = digests(str(folder))
    path = str(folder) if target == 'folder' else str(folder / target)
    result = W.writeAsVectorFormat(layer, path, options('ESRI Shapefile', layerName=table))
    if refused:
        assert result[0] == W.ErrCreateDataSource and 'the layer t reads' in result[1], result
        assert digests(str(folder)) == before
    else:
        assert result[0] == W.NoError, result
        assert ogr_names(str(folder / 'v.shp')) == NAMES
    assert ogr_names(source) == NAMES
    assert sorted(f.attribute('name') for f in layer.getFeatures()) == NAMES


def test_a_copy_of_its_file_is_written(tmp_path):
    """The same bytes elsewhere are another file: written over as asked."""
    source = make_source(tmp_path, 'gpkg')
    copy = str(tmp_path / 'copy.gpkg')
    shutil.copy(source, copy)
    layer = VlmVectorLayer(source, 't', 'ogr')
    assert W.writeAsVectorFormat(layer, copy, options('GPKG', layerName='t'))[0] == W.NoError
    assert ogr_names(copy) == NAMES and ogr_names(source) == NAMES


def task_errors(task, completed):
    """Runs the task; the errors it reported, after checking that it did not complete (the
    signal `completed` of the task)."""
    done, errors = [], []
    completed.connect(lambda *args: done.append(True))
    task.errorOccurred.connect(lambda code, message: errors.append((code, message)))
    manager = VlmTaskManager()
    manager.addTask(task)
    assert process_until(lambda: done or errors)
    assert not done
    return errors


def test_the_background_task_refuses_it_too(qapp, tmp_path):
    source = make_source(tmp_path, 'geojson')
    layer = VlmVectorLayer(source, 't', 'ogr')
    before = digests(str(tmp_path))
    task = VlmVectorFileWriterTask(layer, source, options('GeoJSON'))
    errors = task_errors(task, task.writeComplete)
    assert len(errors) == 1
    assert errors[0][0] == W.ErrCreateDataSource and 'not written over itself' in errors[0][1]
    assert digests(str(tmp_path)) == before and ogr_names(source) == NAMES


@pytest.fixture
def two_tables(tmp_path, monkeypatch):
    """A GeoPackage of the tables t and u, and an open layer of its table t."""
    monkeypatch.chdir(tmp_path)
    source = make_source(tmp_path, 'gpkg')
    ds = ogr.Open(source, 1)
    write_table(ds, 'u')
    ds = None
    layer = VlmVectorLayer(source + '|layername=t', 't', 'ogr')
    assert layer.isValid() and layer.featureCount() == 3
    return source, layer


# the exporter's overwrite replaces the whole file: over its own file, whatever the table named
@pytest.mark.parametrize('how,table', [('as given', ''), ('relative with ..', ''), ('symbolic link', ''), ('hard link', ''),
                                       ('without the extension', ''), ('as given', '|layername=t'),
                                       ('symbolic link', '|layername=t'), ('as given', '|layername=other')])
def test_exported_onto_its_own_file_is_refused(two_tables, tmp_path, how, table):
    source, layer = two_tables
    target = spelled(str(tmp_path), source, how) + table
    before = digests(str(tmp_path))
    result = E.exportLayer(layer, target, 'ogr', layer.crs(), options={'overwrite': True})
    assert result[0] == E.ErrCreateDataSource, result
    assert 'is the file that the layer t reads: it is not written over itself' in result[1], result
    assert digests(str(tmp_path)) == before
    assert sorted(f.attribute('name') for f in layer.getFeatures()) == NAMES
    assert ogr_tables(source) == {'t': NAMES, 'u': NAMES}


def test_a_shapefile_exported_onto_itself_is_refused(tmp_path):
    source = make_source(tmp_path, 'shp')
    layer = VlmVectorLayer(source, 't', 'ogr')
    before = digests(str(tmp_path))
    result = E.exportLayer(layer, source, 'ogr', layer.crs(), options={'overwrite': True})
    assert result[0] == E.ErrCreateDataSource and 'not written over itself' in result[1], result
    assert digests(str(tmp_path)) == before and ogr_names(source) == NAMES


@pytest.mark.parametrize('table,overwrite,code,tables', [
    ('|layername=new', False, E.NoError, {'t': NAMES, 'u': NAMES, 'new': NAMES}),
    ('', False, E.ErrCreateDataSource, {'t': NAMES, 'u': NAMES}),
    ('|layername=t', False, E.ErrCreateLayer, {'t': NAMES, 'u': NAMES}),
    ('copy', True, E.NoError, {'t': NAMES, 'u': NAMES})])
def test_exports_beside_its_own_table(two_tables, tmp_path, table, overwrite, code, tables):
    """Without overwrite the export adds another table to its own file, or is refused as any
    existing data source or table is; a copy of the file elsewhere is replaced as asked."""
    source, layer = two_tables
    target = source + table
    if table == 'copy':
        target = str(tmp_path / 'copy.gpkg')
        shutil.copy(source, target)
    result = E.exportLayer(layer, target, 'ogr', layer.crs(), options={'overwrite': overwrite})
    assert result[0] == code, result
    if code == E.ErrCreateDataSource:
        assert 'exists already' in result[1], result
    assert ogr_tables(source) == tables
    if table == 'copy':
        assert ogr_tables(target) == {'copy': NAMES}
    assert sorted(f.attribute('name') for f in layer.getFeatures()) == NAMES


def test_the_exporter_task_refuses_it_too(qapp, two_tables, tmp_path):
    source, layer = two_tables
    before = digests(str(tmp_path))
    task = VlmVectorLayerExporterTask(layer, source + '|layername=t', 'ogr', layer.crs(), {'overwrite': True})
    errors = task_errors(task, task.exportComplete)
    assert len(errors) == 1
    assert errors[0][0] == E.ErrCreateDataSource and 'not written over itself' in errors[0][1]
    assert digests(str(tmp_path)) == before
    assert sorted(f.attribute('name') for f in layer.getFeatures()) == NAMES
