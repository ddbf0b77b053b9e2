"""Run by test_commit_kill.py in a process of its own: opens the layer given on the command line,
makes a large set of edits (added features, value and geometry changes, deletions), says "commit"
on its standard output and commits; says "done" with the outcome and the commit's time in seconds
when the commit returns. The parent kills it somewhere in between (or the fault-injection library
does, at a chosen call of the commit)."""

import ctypes
import os
import sys
import time

from velm._core import VlmFeature, VlmGeometry, VlmPointXY, VlmVectorLayer

ADDED, CHANGED_VALUES, CHANGED_GEOMETRIES, DELETED = 1500, 3000, 1000, 500


def main(source):
    layer = VlmVectorLayer(source, 'kill', 'ogr')
    assert layer.isValid(), source
    assert layer.startEditing()
    fields = layer.fields()
    name = fields.indexOf('name')
    ids = sorted(f.id() for f in layer.getFeatures())
    added = []
    for i in range(ADDED):
        f = VlmFeature(fields)
        f.setAttributes([100000 + i, 'added %d' % i, i * 0.25])
        f.setGeometry(VlmGeometry.fromPointXY(VlmPointXY(-50 + i * 0.01, 20)))
        added.append(f)
    assert layer.addFeatures(added)
    for k, fid in enumerate(ids[:CHANGED_VALUES]):
        assert layer.changeAttributeValue(fid, name, 'changed %d' % k)
    for k, fid in enumerate(ids[CHANGED_VALUES - CHANGED_GEOMETRIES // 2:][:CHANGED_GEOMETRIES]):
        assert layer.changeGeometry(fid, VlmGeometry.fromPointXY(VlmPointXY(k * 0.02, -30)))
    assert layer.deleteFeatures(ids[-DELETED:])
    print('commit', flush=True)
    if os.environ.get('VELM_FAULT_ARMED') == '0':
        # run under the fault-injection library: the calls of the commit alone are counted
        ctypes.CDLL(None).velm_fault_arm(1)
    start = time.perf_counter()
    ok = layer.commitChanges()
    print('done', ok, time.perf_counter() - start, flush=True)
    return 0 if ok else 1


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
