"""Library tasks work on what they took of a layer when they were made: while a task runs, the
main thread rolls the layer back, commits it, restyles it or removes it from the project, at a
moment that the task's worker waits for (before its work, or in the middle of it). Each
output is compared with the same work run alone on an unchanged copy of the layer."""


import pytest
from osgeo import ogr
from PyQt5.QtCore import QSize, Qt
from PyQt5.QtGui import QColor, QImage

from velm._core import (VlmCoordinateReferenceSystem, VlmFeature, VlmFillSymbol, VlmGeometry, VlmMapRendererTask,
                        VlmMapSettings, VlmMarkerSymbol, VlmProcessingAlgorithm,
                        VlmProcessingAlgRunnerTask, VlmProcessingContext, VlmProcessingParameterFeatureSource,
                        VlmProject, VlmRectangle,
                        VlmSingleSymbolRenderer, VlmTask, VlmTaskManager, VlmVectorFileWriter, VlmVectorFileWriterTask,
                        VlmVectorLayer, VlmVectorLayerExporterTask, VlmVectorLayerFeatureCounter, VlmVirtualLayerDefinition,
                        VlmVirtualLayerTask)
from gates import Gate, GateEffect
from taskutil import process_until

import hangwatch

FINAL = (VlmTask.Complete, VlmTask.Terminated)
CHANGES = ['rollback', 'commit', 'restyle', 'remove']
MOMENTS = ['before the work', 'during the work']
COUNT = 300


def edited_layer():
    """A project layer of COUNT points with pending edits: changed values, added and deleted
    features, all of which a rollback throws away."""
    layer = VlmVectorLayer('Point?crs=EPSG:3857&field=v:integer&field=name:string', 'pts', 'memory')
    features = []
    for i in range(COUNT):
        f = VlmFeature(layer.fields())
        f.setAttributes([i, 'p%d' % i])
        f.setGeometry(VlmGeometry.fromWkt('POINT(%d %d)' % (5 + (i % 20) * 5, 5 + (i // 20) * 6)))
        features.append(f)
    assert layer.dataProvider().addFeatures(features)[0]
    layer.updateExtents()
    style(layer, '200,30,30')
    VlmProject.instance().addMapLayer(layer)
    assert layer.startEditing()
    ids = sorted(f.id() for f in layer.getFeatures())
    for fid in ids[::7]:
        assert layer.changeAttributeValue(fid, 1, 'edited')
    for fid in ids[3::11]:
        assert layer.deleteFeature(fid)
    for i in range(10):
        f = VlmFeature(layer.fields())
        f.setAttributes([1000 + i, 'added'])
        f.setGeometry(VlmGeometry.fromWkt('POINT(%d 97)' % (3 + i * 9)))
        assert layer.addFeature(f)
    return layer


def style(layer, colour):
    layer.setRenderer(VlmSingleSymbolRenderer(VlmMarkerSymbol.createSimple({'color': colour, 'size': '3'})))


def change(layer, kind):
    if kind == 'rollback':
        assert layer.rollBack()
    elif kind == 'commit':
        assert layer.commitChanges()
    elif kind == 'restyle':
        style(layer, '20,20,220')
    else:
        VlmProject.instance().removeMapLayer(layer.id())


class GateConverter(VlmVectorFileWriter.FieldValueConverter):
    """Passes values on; the first value converted on the worker stops at the gate."""

    def __init__(self, gate):
        super().__init__()
        self.gate = gate

    def convert(self, index, value):
        if self.gate:
            self.gate.wait_here()
        return value

    def clone(self):
        return GateConverter(self.gate)


def ogr_rows(path):
    ds = ogr.Open(path)
    assert ds is not None, path
    lyr = ds.GetLayer(0)
    return sorted((f.GetField('v'), f.GetField('name'), f.GetGeometryRef().ExportToWkt()) for f in lyr)


def image_pixels(path):
    image = QImage(path)
    assert not image.isNull(), path
    image = image.convertToFormat(QImage.Format_ARGB32)
    return image.size(), bytes(image.constBits().asarray(image.sizeInBytes()))


def map_settings(layers):
    ms = VlmMapSettings()
    ms.setOutputSize(QSize(120, 120))
    ms.setExtent(VlmRectangle(0, 0, 110, 110))
    ms.setDestinationCrs(VlmCoordinateReferenceSystem('EPSG:3857'))
    ms.setBackgroundColor(QColor(255, 255, 255))
    ms.setLayers(layers)
    return ms


def gate_layer(gate):
    """A polygon layer drawn below the others, whose renderer's effect holds the gate."""
    layer = VlmVectorLayer('Polygon?crs=EPSG:3857', 'gate', 'memory')
    f = VlmFeature(layer.fields())
    f.setGeometry(VlmGeometry.fromWkt('POLYGON((0 0, 10 0, 10 10, 0 10, 0 0))'))
    assert layer.dataProvider().addFeatures([f])[0]
    layer.updateExtents()
    layer.setRenderer(VlmSingleSymbolRenderer(VlmFillSymbol.createSimple({'color': '0,160,0', 'outline_style': 'no'})))
    layer.renderer().setPaintEffect(GateEffect(gate))
    return layer


# Each kind makes a task over the layer (with `gate` reached at the moment of the work it
# stands for, or None) and reads what the finished task produced.

def writer(layer, path, gate, mid):
    options = VlmVectorFileWriter.SaveVectorOptions()
    options.driverName = 'GPKG'
    if mid:
        options.fieldValueConverter = GateConverter(gate)
    return VlmVectorFileWriterTask(layer, path + '.gpkg', options), lambda task: ogr_rows(path + '.gpkg')


def exporter(layer, path, gate, mid):
    task = VlmVectorLayerExporterTask(layer, path + '.gpkg', 'ogr', layer.crs(), {'driverName': 'GPKG'})
    if mid:
        task.progressChanged.connect(gate.wait_here, Qt.DirectConnection)
    return task, lambda task: ogr_rows(path + '.gpkg')


def renderer(layer, path, gate, mid):
    layers = [layer] + ([gate_layer(gate)] if mid else [])
    task = VlmMapRendererTask(map_settings(layers), path + '.png', 'PNG')
    task.keep = layers[1:]
    return task, lambda task: image_pixels(path + '.png')


class VirtualTask(VlmVirtualLayerTask):
    def finished(self, result):
        # the load: its validity, fields and geometry type; the features read later follow
        # the live source layers, as a virtual layer's do
        layer = self.layer()
        self.loaded = (result, layer.isValid(), layer.fields().names(), layer.wkbType())


def virtual(layer, path, gate, mid):
    definition = VlmVirtualLayerDefinition()
    definition.addSource('t', layer.id())
    definition.setQuery('SELECT v, name, geometry FROM t WHERE v % 3 <> 1')
    return VirtualTask(definition), lambda task: task.loaded


class Reading(VlmProcessingAlgorithm):
    """Reads its INPUT on the worker, in its process step; the gate stands between taking the
    source and reading its features."""

    def __init__(self, gate=None, out=None):
        super().__init__()
        self.gate = gate
        self.out = out

    def name(self):
        return 'reading'

    def displayName(self):
        return 'Reading'

    def createInstance(self):
        return Reading(self.gate, self.out)

    def initAlgorithm(self, configuration={}):
        self.addParameter(VlmProcessingParameterFeatureSource('INPUT', 'Input'))

    def processAlgorithm(self, parameters, context, feedback):
        source = self.parameterAsSource(parameters, 'INPUT', context)
        if self.gate:
            self.gate.wait_here()
        self.out.extend(sorted((f['v'], f['name'], f.geometry().asWkt()) for f in source.getFeatures()))
        return {}


def processing(layer, path, gate, mid):
    out = []
    context = VlmProcessingContext()
    context.setProject(VlmProject.instance())
    task = VlmProcessingAlgRunnerTask(Reading(gate if mid else None, out), {'INPUT': layer.id()}, context)
    task.keep = context
    return task, lambda task: out


class Counter(VlmVectorLayerFeatureCounter):
    def finished(self, result):
        # the one symbol's key: the renderer's legend has a single item
        self.counted = (result, self.featureCount('0'))


def counter(layer, path, gate, mid):
    return Counter(layer), lambda task: task.counted


KINDS = {'counter': counter, 'writer': writer, 'exporter': exporter, 'render': renderer, 'virtual': virtual, 'processing': processing}


def run_task(manager, task, gate=None, moment=None, action=None):
    """Runs the task in the manager; with a gate, the worker waits at `moment` while the main
    thread runs `action`. Returns the task's final status once the manager has called the
    task's finished() and let it go (its completion signal comes before that)."""
    status, deleted = [], []
    task.taskCompleted.connect(lambda: status.append(VlmTask.Complete))
    task.taskTerminated.connect(lambda: status.append(VlmTask.Terminated))
    manager.taskAboutToBeDeleted.connect(deleted.append)
    if gate is not None and moment == 'before the work':
        task.begun.connect(gate.wait_here, Qt.DirectConnection)
    tid = manager.addTask(task)
    if gate is not None:
        assert hangwatch.wait_event(gate.reached), 'the worker never reached its gate'
        action()
        gate.release.set()
    assert process_until(lambda: status and tid in deleted)
    manager.taskAboutToBeDeleted.disconnect(deleted.append)
    return status[0]


@pytest.fixture
def manager(app):
    m = VlmTaskManager()
    yield m
    assert process_until(lambda: m.count() == 0)


# the query of a virtual layer and the counter offer no hook in the middle of their work
CASES = [(kind, moment) for kind in KINDS for moment in MOMENTS
         if moment == 'before the work' or kind not in ('virtual', 'counter')]


@pytest.mark.parametrize('kind, moment', CASES)
@pytest.mark.parametrize('what', CHANGES)
def test_task_reads_the_layer_as_it_was_made(manager, tmp_path, kind, what, moment):
    make = KINDS[kind]
    mid = moment == 'during the work'

    # the same work alone, on an unchanged copy of the layer
    alone = edited_layer()
    free = Gate()
    free.release.set()
    task, read = make(alone, str(tmp_path / 'alone'), free, mid)
    assert run_task(manager, task) == VlmTask.Complete
    expected = read(task)
    assert expected
    VlmProject.instance().removeMapLayer(alone.id())

    layer = edited_layer()
    gate = Gate()
    task, read = make(layer, str(tmp_path / 'changed'), gate, mid)
    status = run_task(manager, task, gate, moment, lambda: change(layer, what))
    if what == 'remove' and status == VlmTask.Terminated:
        # a task that depends on the removed layer may be cancelled with it; nothing is half done
        assert kind in ('writer', 'exporter')
        assert not (tmp_path / 'changed.gpkg').exists()
        return
    assert status == VlmTask.Complete
    assert read(task) == expected
    if what != 'remove':
        VlmProject.instance().removeMapLayer(layer.id())

