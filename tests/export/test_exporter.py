"""The layer exporter and the two background tasks: writes through a provider, progress,
cancellation, Python subclasses."""

import gc
import os

import pytest
from osgeo import ogr

from conftest import POINTS, make_layer, process_until
from velm._core import (VlmCoordinateReferenceSystem, VlmFeature, VlmFeedback, VlmGeometry, VlmTaskManager,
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
