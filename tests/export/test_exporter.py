"""The layer exporter and the two background tasks: writes to OGR formats and memory layers,
read back with OGR and json, failures without files left behind, progress, cancellation,
Python subclasses."""

import gc
import hashlib
import json
import os

import pytest
from osgeo import ogr

from conftest import POINTS, make_layer, process_until
from gdaltools import ogr_tables, write_point_tables
from velm._core import (VlmCoordinateReferenceSystem, VlmFeature, VlmFeedback, VlmFields, VlmGeometry, VlmTaskManager,
                        VlmVectorFileWriter as W, VlmVectorFileWriterTask, VlmVectorLayer,
                        VlmVectorLayerExporter as E, VlmVectorLayerExporterTask, VlmWkbTypes)


def names(path):
    ds = ogr.Open(path)
    return sorted(f.GetField('name') for f in ds.GetLayer(0))


def test_export_layer_to_ogr_and_memory(tmp_path, points):
    path = str(tmp_path / 'e.gpkg')
    result = E.exportLayer(points, path, 'ogr', VlmCoordinateReferenceSystem('EPSG:3857'))
    assert result == (E.NoError, '')
    ds = ogr.Open(path)
    lyr = ds.GetLayer(0)
    assert lyr.GetSpatialRef().GetAuthorityCode(None) == '3857'
    assert lyr.GetFeatureCount() == 3
    assert lyr.GetNextFeature().GetGeometryRef().GetX() == pytest.approx(1113194.9, abs=1)
    # The existing data source is not overwritten silently.
    err, msg = E.exportLayer(points, path, 'ogr', points.crs())
    assert err == E.ErrCreateDataSource and msg
    assert E.exportLayer(points, path, 'ogr', points.crs(), options={'overwrite': True})[0] == E.NoError
    assert E.exportLayer(points, 'x', 'no-such-provider', points.crs())[0] == E.ErrInvalidProvider
    assert E.exportLayer(None, path, 'ogr', points.crs())[0] == E.ErrInvalidLayer


def test_export_only_selected(tmp_path, points):
    ids = sorted(f.id() for f in points.getFeatures())
    points.selectByIds(ids[:2])
    path = str(tmp_path / 's.gpkg')
    assert E.exportLayer(points, path, 'ogr', points.crs(), onlySelected=True) == (E.NoError, '')
    assert names(path) == ['alpha', 'beta']


def test_exporter_instance_writes_through_the_provider(tmp_path, points):
    path = str(tmp_path / 'i.gpkg')
    ex = E(path, 'ogr', points.fields(), VlmWkbTypes.Point, points.crs())
    assert ex.errorCode() == E.NoError and ex.errorCount() == 0 and ex.errorMessage() == ''
    f = VlmFeature(points.fields())
    f.setAttributes(['solo', 9, 9.5])
    f.setGeometry(VlmGeometry.fromWkt('POINT (1 1)'))
    assert ex.addFeature(f)
    assert ex.addFeatures(list(points.getFeatures()))
    assert ex.flushBuffer()
    del ex
    assert names(path) == sorted([p[0] for p in POINTS] + ['solo'])
    bad = E(str(tmp_path / 'no' / 'dir' / 'x.gpkg'), 'ogr', points.fields(), VlmWkbTypes.Point, points.crs())
    assert bad.errorCode() == E.ErrCreateDataSource and bad.errorCount() == 1
    assert not bad.addFeature(f)


def test_exporter_subclass(tmp_path, points, excepthook):
    calls = []

    class Counting(E):
        def addFeature(self, feature, *flags):
            calls.append(feature.attribute(0))
            return super().addFeature(feature, *flags)

    path = str(tmp_path / 'sub.gpkg')
    ex = Counting(path, 'memory', points.fields(), VlmWkbTypes.Point, points.crs())
    for f in points.getFeatures():
        assert ex.addFeature(f)
    assert calls == [p[0] for p in POINTS]

    class Raising(E):
        def addFeature(self, feature, *flags):
            raise RuntimeError('refused')

    ex = Raising(path, 'memory', points.fields(), VlmWkbTypes.Point, points.crs())
    assert ex.addFeatures(list(points.getFeatures())) is False
    assert excepthook[0][0] is RuntimeError


def run_task(task):
    done, errors = [], []
    if isinstance(task, VlmVectorFileWriterTask):
        task.writeComplete.connect(done.append)
    else:
        task.exportComplete.connect(lambda: done.append(True))
    task.errorOccurred.connect(lambda code, msg: errors.append((code, msg)))
    manager = VlmTaskManager()
    manager.addTask(task)
    assert process_until(lambda: done or errors)
    return done, errors


def test_exporter_task_in_the_background(qapp, tmp_path, points):
    path = str(tmp_path / 't.gpkg')
    task = VlmVectorLayerExporterTask(points, path, 'ogr', points.crs())
    progress = []
    task.progressChanged.connect(progress.append)
    done, errors = run_task(task)
    assert done and not errors
    assert names(path) == sorted(p[0] for p in POINTS)
    assert progress and progress[-1] == pytest.approx(100.0)


def test_exporter_task_reports_errors(qapp, tmp_path, points):
    task = VlmVectorLayerExporterTask(points, 'x', 'no-such-provider', points.crs())
    done, errors = run_task(task)
    assert not done and errors[0][0] == E.ErrInvalidProvider and errors[0][1]


def test_task_with_layer_ownership_deletes_the_layer(qapp, tmp_path):
    layer = make_layer()
    destroyed = []
    layer.destroyed.connect(lambda: destroyed.append(True))
    path = str(tmp_path / 'own.gpkg')
    task = VlmVectorLayerExporterTask.withLayerOwnership(layer, path, 'ogr', layer.crs())
    del layer
    gc.collect()
    assert not destroyed       # the task holds it now
    done, errors = run_task(task)
    assert done and not errors
    assert process_until(lambda: destroyed)
    assert names(path) == sorted(p[0] for p in POINTS)


def test_python_task_subclass_run_failure(qapp, tmp_path, points, excepthook):
    class Broken(VlmVectorLayerExporterTask):
        def run(self):
            raise ValueError('no run')

    task = Broken(points, str(tmp_path / 'b.gpkg'), 'ogr', points.crs())
    done, errors = run_task(task)
    assert not done and errors
    assert not os.path.exists(str(tmp_path / 'b.gpkg'))
    assert excepthook[0][0] is ValueError


def test_canceled_export_leaves_no_half_file(tmp_path):
    rows = [(f'p{i}', i, float(i), f'POINT ({i} {i})') for i in range(3000)]
    layer = make_layer(rows=rows)
    feedback = VlmFeedback()
    seen = []

    def cancel_midway(p):
        seen.append(p)
        if p > 30:
            feedback.cancel()
    feedback.progressChanged.connect(cancel_midway)
    path = str(tmp_path / 'cancel.gpkg')
    err, msg = E.exportLayer(layer, path, 'ogr', layer.crs(), feedback=feedback)
    assert err == E.ErrUserCanceled and msg
    assert seen and not os.path.exists(path)


def test_file_writer_task_writes_with_its_options(qapp, tmp_path, points):
    class Tag(W.FieldValueConverter):
        def convert(self, index, value):
            return f'[{value}]' if index == 0 else value

    o = W.SaveVectorOptions()
    o.driverName = 'GeoJSON'
    o.fieldValueConverter = Tag()
    path = str(tmp_path / 'task.geojson')
    task = VlmVectorFileWriterTask(points, path, o)
    del o
    gc.collect()
    done, errors = run_task(task)
    assert done == [path] and not errors
    assert names(path) == sorted(f'[{p[0]}]' for p in POINTS)


def test_file_writer_task_errors(qapp, tmp_path, points):
    o = W.SaveVectorOptions()
    o.driverName = 'NoSuchDriver'
    done, errors = run_task(VlmVectorFileWriterTask(points, str(tmp_path / 'x'), o))
    assert not done and errors[0][0] == W.ErrDriverNotFound
    with pytest.raises(TypeError):
        VlmVectorFileWriterTask(points, str(tmp_path / 'x'))
    with pytest.raises(TypeError):
        VlmVectorFileWriterTask(points, str(tmp_path / 'x'), None)


def test_owning_task_takes_a_python_owned_layer(qapp, tmp_path):
    layer = make_layer()
    destroyed = []
    layer.destroyed.connect(lambda: destroyed.append(True))
    task = VlmVectorLayerExporterTask(layer, str(tmp_path / 'o.gpkg'), 'ogr', layer.crs(), {}, True)
    del layer
    gc.collect()
    assert not destroyed            # the task holds it, not the Python object
    done, errors = run_task(task)
    assert done and process_until(lambda: destroyed)


@pytest.mark.parametrize('kind', ['writer', 'exporter'])
def test_canceled_task_reports_an_error_and_leaves_no_file(qapp, tmp_path, kind):
    rows = [(f'p{i}', i, float(i), f'POINT ({i} {i})') for i in range(20000)]
    layer = make_layer(rows=rows)
    path = str(tmp_path / 'canceled.gpkg')
    if kind == 'writer':
        task = VlmVectorFileWriterTask(layer, path, W.SaveVectorOptions())
        code = W.Canceled
    else:
        task = VlmVectorLayerExporterTask(layer, path, 'ogr', layer.crs())
        code = E.ErrUserCanceled
    task.progressChanged.connect(lambda p: task.cancel() if p > 5 else None)
    done, errors = run_task(task)
    assert not done and errors and errors[0][0] == code
    assert not os.path.exists(path)


COUNTRIES = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'realdata', 'data', 'countries-110m.json')


@pytest.fixture(scope='module')
def countries():
    """Natural Earth's countries (holes, multipart, non-ASCII names), in WGS 84."""
    layer = VlmVectorLayer(COUNTRIES + '|layername=countries', 'countries', 'ogr')
    assert layer.isValid() and layer.featureCount() == 177
    return layer


def ogr_rows(path, name_field='name'):
    """{name: (id, envelope)} as OGR reads the file back (the names are unique, some ids are not set)."""
    ds = ogr.Open(path)
    assert ds is not None, path
    rows = {f.GetField(name_field): (f.GetField('id'), f.GetGeometryRef().GetEnvelope()) for f in ds.GetLayer(0)}
    assert len(rows) == len(ds.GetLayer(0))
    return rows


# (extension, field that OGR reads the name from): KML keeps a placemark's name in <name>,
# which OGR reads as "Name"
@pytest.mark.parametrize('ext, name_field', [('geojson', 'name'), ('fgb', 'name'), ('gml', 'name'),
                                             ('kml', 'Name'), ('gpkg', 'name'), ('shp', 'name'), ('sqlite', 'name'),
                                             ('geojsonl', 'name')])
def test_export_layer_to_every_format_keeps_the_fields_by_name(tmp_path, countries, ext, name_field):
    path = str(tmp_path / f'countries.{ext}')
    assert E.exportLayer(countries, path, 'ogr', VlmCoordinateReferenceSystem('EPSG:4326')) == (E.NoError, '')
    source = ogr_rows(COUNTRIES)
    written = ogr_rows(path, name_field=name_field)
    assert len(written) == len(source) == 177
    for name, (key, env) in source.items():
        assert written[name][0] == key
        assert written[name][1] == pytest.approx(env, abs=1e-6)
    if ext == 'geojson':
        with open(path, encoding='utf-8') as f:
            doc = json.load(f)
        assert {f['properties']['name'] for f in doc['features']} == set(source)
    if ext == 'kml':
        # the attributes are the layer's: nothing lands in KML's own fields by position
        ds = ogr.Open(path)
        assert all(f.GetField('timestamp') is None and f.GetField('description') is None for f in ds.GetLayer(0))


def test_exporter_instance_writes_formats_that_cannot_be_reopened(tmp_path, points):
    path = str(tmp_path / 'i.fgb')
    ex = E(path, 'ogr', points.fields(), VlmWkbTypes.Point, points.crs())
    assert ex.errorCode() == E.NoError
    assert ex.addFeatures(list(points.getFeatures()))
    assert ex.flushBuffer()
    del ex
    ds = ogr.Open(path)
    assert sorted((f.GetField('name'), f.GetField('count')) for f in ds.GetLayer(0)) == sorted((p[0], p[1]) for p in POINTS)


def test_failed_export_reports_the_driver_message_and_leaves_no_file(tmp_path, points):
    # GPX holds only its own fields unless asked for extensions
    path = str(tmp_path / 'p.gpx')
    err, msg = E.exportLayer(points, path, 'ogr', points.crs())
    assert err == E.ErrAttributeCreationFailed
    assert 'GPX' in msg and 'count' in msg
    assert not os.path.exists(path)
    # with the extensions the driver asks for, the same layer is written
    err, msg = E.exportLayer(points, path, 'ogr', points.crs(), options={'datasourceOptions': ['GPX_USE_EXTENSIONS=YES']})
    assert (err, msg) == (E.NoError, '')
    ds = ogr.Open(path)
    assert len(ds.GetLayerByName('waypoints')) == 3


def test_failed_layer_leaves_an_existing_data_source_as_it_was(tmp_path, points):
    path = str(tmp_path / 'two.gpkg')
    assert E.exportLayer(points, path, 'ogr', points.crs(), options={'layerName': 'first'})[0] == E.NoError
    feedback = VlmFeedback()
    feedback.cancel()
    err, _ = E.exportLayer(points, path, 'ogr', points.crs(), options={'layerName': 'second'}, feedback=feedback)
    assert err == E.ErrUserCanceled
    ds = ogr.Open(path)
    assert [ds.GetLayer(i).GetName() for i in range(ds.GetLayerCount())] == ['first']
    assert len(ds.GetLayer(0)) == 3


@pytest.mark.parametrize('wkb', [VlmWkbTypes.LineStringZ, VlmWkbTypes.MultiPolygonZM, VlmWkbTypes.PointM])
def test_exporter_to_memory_takes_types_with_dimensions(wkb):
    ex = E('unused', 'memory', VlmFields(), wkb, VlmCoordinateReferenceSystem('EPSG:4326'))
    assert (ex.errorCode(), ex.errorMessage()) == (E.NoError, '')
    f = VlmFeature()
    f.setGeometry(VlmGeometry.fromWkt({VlmWkbTypes.LineStringZ: 'LineString Z (0 0 1, 1 1 2)',
                                       VlmWkbTypes.MultiPolygonZM: 'MultiPolygon ZM (((0 0 1 2, 1 0 1 2, 1 1 1 2, 0 0 1 2)))',
                                       VlmWkbTypes.PointM: 'Point M (1 2 3)'}[wkb]))
    assert ex.addFeature(f) and ex.flushBuffer()
    # the memory layer that the exporter makes is named by the type's own name
    layer = VlmVectorLayer(f'{VlmWkbTypes.displayString(wkb)}?crs=EPSG:4326', 'copy', 'memory')
    assert layer.isValid() and layer.wkbType() == wkb


def file_digests(folder):
    return {p.name: hashlib.sha256(p.read_bytes()).hexdigest() for p in sorted(folder.iterdir()) if p.is_file()}


OLD = {'t': ['old t'], 'u': ['old u']}
EXPORTED = sorted(p[0] for p in POINTS)


@pytest.mark.parametrize('ext,driver,table,options,code,message,tables', [
    ('gpkg', 'GPKG', '', {}, E.ErrCreateDataSource, 'The data source {} exists already', OLD),
    ('gpkg', 'GPKG', '|layername=t', {}, E.ErrCreateLayer, 'Layer t exists already in {}', OLD),
    ('gpkg', 'GPKG', '', {'layerName': 'u'}, E.ErrCreateLayer, 'Layer u exists already in {}', OLD),
    ('gpkg', 'GPKG', '|layername=new', {}, E.NoError, '', dict(OLD, new=EXPORTED)),
    ('shp', 'ESRI Shapefile', '', {'driverName': 'ESRI Shapefile'}, E.ErrCreateDataSource,
     'The data source {} exists already', {'x': ['old x']}),
    ('json', 'GeoJSON', '', {'driverName': 'GeoJSON', 'layerName': 'v'}, E.ErrCreateDataSource,
     'The data source {} exists already', {'x': ['old x']})])
def test_an_export_to_a_name_without_its_extension_answers_as_the_full_name(tmp_path, points, ext, driver, table,
                                                                            options, code, message, tables):
    """Without overwrite, the file that the writer completes the name to is the existing file:
    it keeps its other tables (or is refused) exactly as when it is named in full."""
    for form in ('full name', 'without extension'):
        folder = tmp_path / form.replace(' ', '_')
        folder.mkdir()
        path = str(folder / ('x.' + ext))
        write_point_tables(path, OLD if ext == 'gpkg' else {'x': ['old x']}, driver)
        before = file_digests(folder)
        target = (path if form == 'full name' else os.path.splitext(path)[0]) + table
        result = E.exportLayer(points, target, 'ogr', points.crs(), options=options)
        assert result == (code, message.format(path)), form
        assert ogr_tables(path) == tables, form
        if code != E.NoError:
            assert file_digests(folder) == before, form
        assert sorted(p.name for p in folder.iterdir() if p.stem != 'x') == [], form
