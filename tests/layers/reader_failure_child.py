"""Run by test_readers_failing.py in a process of its own (under the fault-injecting library):
opens layer "pts" of the GeoPackage given on the command line, makes ready one reader of its
features (an aggregate, a histogram, an index, a cache, a selection, an export ...), then makes
the reads of the file fail (a lock another program holds, an I/O error) and runs the reader. It
prints one JSON line: the reader's answer, the message of its own answer (empty where it has
none), and what reached the layer's raiseError signal and the message log."""

import ctypes
import json
import os
import subprocess
import sys

from PyQt5.QtCore import QEventLoop, QFile, QRectF, QUrl
from PyQt5.QtWidgets import QApplication

from velm import _core as velm

from read_failure_child import LOCKER


def prepared(run):
    """A reader that needs nothing made ready."""
    def prepare(layer, out):
        result = {}

        def go():
            result['r'] = run(layer, out)
        return go, lambda: result['r']
    return prepare


def aggregate(kind):
    def run(layer, out):
        value, ok = layer.aggregate(kind, 'n')
        return {'value': value, 'ok': ok}, ok, ''
    return prepared(run)


def unique_values_prepare(layer, out):
    index = layer.fields().indexOf('n')
    before = len(layer.uniqueValues(index))
    result = {}

    def go():
        values = layer.uniqueValues(index)
        result['r'] = ({'values': len(values), 'before': before}, len(values) == before, '')
    return go, lambda: result['r']


def histogram(layer, out):
    h = velm.VlmHistogram()
    ok = h.setValues(layer, 'n')
    return {'ok': ok, 'counts': sum(h.counts(4)) if ok else None}, ok, ''


def spatial_index(layer, out):
    index = velm.VlmSpatialIndex(layer)
    ids = index.intersects(velm.VlmRectangle(-200, -100, 200, 100))
    return {'ids': len(ids)}, len(ids) == TOTAL[0], ''


def cache(layer, out):
    c = velm.VlmVectorLayerCache(layer, 1000)
    c.setFullCache(True)
    full = c.hasFullCache()
    return {'full': full, 'cached': len(c.cachedFeatureIds())}, full, ''


def select_all_prepare(layer, out):
    # one feature selected before: a selection that could not be made leaves it as it was
    first = next(iter(layer.getFeatures())).id()
    layer.select(first)
    result = {}

    def go():
        layer.selectAll()
        result['r'] = ({'selected': layer.selectedFeatureCount(), 'kept': layer.selectedFeatureIds() == [first]},
                       layer.selectedFeatureCount() == TOTAL[0], '')
    return go, lambda: result['r']


def legend_counts_prepare(layer, out):
    layer.setRenderer(velm.VlmSingleSymbolRenderer(velm.VlmMarkerSymbol.createSimple({})))
    key = layer.renderer().legendSymbolItems()[0].ruleKey()
    result = {}

    def go():
        loop = QEventLoop()
        counter = layer.countSymbolFeatures()
        counter.taskCompleted.connect(loop.quit)
        counter.taskTerminated.connect(loop.quit)
        # the task's signals reach this thread queued: one sent after the connections is
        # delivered in the loop, one sent before shows in the status
        if counter.status() not in (velm.VlmTask.Complete, velm.VlmTask.Terminated):
            loop.exec_()
        settle()
        count = layer.featureCount(key)
        result['r'] = ({'count': count}, count == TOTAL[0], '')
    return go, lambda: result['r']


def virtual_prepare(layer, out):
    velm.VlmProject.instance().addMapLayer(layer)
    url = '?layer_ref=%s:p&query=%s' % (layer.id(), QUrl.toPercentEncoding('SELECT * FROM p').data().decode())
    result = {}

    def go():
        v = velm.VlmVectorLayer(url, 'v', 'virtual')
        count = v.featureCount() if v.isValid() else None
        result['r'] = ({'valid': v.isValid(), 'count': count}, v.isValid() and count == TOTAL[0],
                       v.error().message() if not v.isValid() else '')
    return go, lambda: result['r']


def dxf(layer, out):
    e = velm.VlmDxfExport()
    e.addLayers([velm.VlmDxfExport.DxfLayer(layer)])
    code = e.writeToFile(QFile(out), 'UTF-8')
    return {'code': code, 'written': os.path.exists(out)}, code == 0, ''


def attribute_table_prepare(layer, out):
    project = velm.VlmProject.instance()
    project.addMapLayer(layer)
    layout = velm.VlmPrintLayout(project)
    layout.initializeDefaults()
    table = velm.VlmLayoutItemAttributeTable.create(layout)
    layout.addMultiFrame(table)
    frame = velm.VlmLayoutFrame(layout, table)
    frame.attemptSetSceneRect(QRectF(20, 20, 100, 60))
    table.addFrame(frame)
    table.setVectorLayer(layer)
    table.setMaximumNumberOfFeatures(1000)
    result = {'keep': (layout, table, frame)}

    def go():
        table.refreshAttributes()
        rows = len(table.contents())
        result['r'] = ({'rows': rows}, rows == TOTAL[0], '')
    return go, lambda: result['r']


def atlas_prepare(layer, out, files=False):
    project = velm.VlmProject.instance()
    project.addMapLayer(layer)
    layout = velm.VlmPrintLayout(project)
    layout.initializeDefaults()
    atlas = layout.atlas()
    atlas.setCoverageLayer(layer)
    atlas.setEnabled(True)
    result = {'keep': layout}

    def go():
        E = velm.VlmLayoutExporter
        if files:
            # one file a feature, named by the feature
            atlas.setFilenameExpression('\'f_\' || $id')
            os.makedirs(out, exist_ok=True)
            code, error = E.exportToPdfs(atlas, out, E.PdfExportSettings())
            written = bool(os.listdir(out))
        else:
            code, error = E.exportToPdf(atlas, out, E.PdfExportSettings())
            written = os.path.exists(out)
        result['r'] = ({'code': int(code), 'written': written}, code == E.Success, error)
    return go, lambda: result['r']


READERS = {
    'aggregate_sum': aggregate(velm.VlmAggregateCalculator.Sum),
    'aggregate_count': aggregate(velm.VlmAggregateCalculator.Count),
    'unique_values': unique_values_prepare,
    'histogram': prepared(histogram),
    'spatial_index': prepared(spatial_index),
    'cache': prepared(cache),
    'select_all': select_all_prepare,
    'legend_counts': legend_counts_prepare,
    'virtual_layer': virtual_prepare,
    'dxf': prepared(dxf),
    'attribute_table': attribute_table_prepare,
    'atlas': atlas_prepare,
    'atlas_files': lambda layer, out: atlas_prepare(layer, out, files=True),
}


# the layer's feature count, taken when it opened
TOTAL = [None]


def settle():
    """Delivers what was queued to the layer's thread (a count's failure, log messages)."""
    for _ in range(5):
        QApplication.processEvents()


def main(reader, failure, path, out):
    app = QApplication.instance() or QApplication(sys.argv[:1])
    layer = velm.VlmVectorLayer(path, 'pts', 'ogr')
    assert layer.isValid() and layer.featureCount() > 0
    TOTAL[0] = layer.featureCount()
    raised, logged = [], []
    layer.raiseError.connect(raised.append)
    velm.VlmApplication.messageLog().messageReceived[str, str, velm.Velm.MessageLevel].connect(
        lambda message, tag, level: logged.append(message))
    go, answer = READERS[reader](layer, out)
    locker = None
    if failure == 'lock':
        locker = subprocess.Popen([sys.executable, '-c', LOCKER, path], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, text=True)
        assert locker.stdout.readline().strip() == 'locked'
    elif failure == 'io':
        ctypes.CDLL(None).velm_fault_arm(1)
    try:
        go()
        settle()
    finally:
        if failure == 'io':
            ctypes.CDLL(None).velm_fault_arm(0)
        if locker:
            locker.stdin.close()
            locker.wait()
    answer_value, whole, message = answer()
    # the same reader once the file reads again: the whole answer
    go()
    settle()
    recovered = answer()[1]
    print(json.dumps({'answer': answer_value, 'whole': whole, 'message': message,
                      'raised': raised, 'logged': logged, 'recovered': recovered}))


if __name__ == '__main__':
    main(*sys.argv[1:5])
