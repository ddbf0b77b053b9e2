"""A project's transaction group on a GeoPackage or SQLite file whose disk keeps refusing writes
(an I/O error, a quota, a disk that stays full): the accepted edits stay in the layer, which shows
them (features, counts, "save as"), a commit under the fault fails and leaves the file as it was,
and once the disk works again the next commit writes every edit. A refused edit does not run the
earlier edits on the disk again. Each case runs in a child process under the fault-injecting
library (or on a small real file system), and the file is read back with sqlite3 and OGR."""

import json
import os
import shutil
import sqlite3
import subprocess

import pytest
from osgeo import ogr

import faultinject
from test_database_commit_failures import DRIVERS, make

ogr.UseExceptions()

TESTS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def table(path, fmt):
    """The rows of table "a" as sqlite3 reads them: {fid: (v, w)}."""
    db = sqlite3.connect(path)
    try:
        key = 'fid' if fmt == 'gpkg' else 'ogc_fid'
        return {fid: (v, w) for fid, v, w in db.execute('SELECT %s, v, w FROM a' % key)}
    finally:
        db.close()


def ogr_rows(path):
    ds = ogr.Open(path)
    layer = ds.GetLayer(0)
    return {f.GetFID(): (f.GetField('v'), f.GetField('w')) for f in layer}


# The child's part shared by the cases: the layer in a transaction group, its rows as it shows
# them, and a "save as" to another folder.
COMMON = faultinject.ARM + r'''
import json, sys
sys.path.insert(0, %(tests)r)
import faultinject
from PyQt5.QtCore import QVariant
from velm._core import (VlmCoordinateReferenceSystem, VlmFeature, VlmField, VlmGeometry, VlmProject,
                        VlmVectorFileWriter, VlmVectorLayer)

path, saved = sys.argv[1], sys.argv[2]
layer = VlmVectorLayer(path + '|layername=a', 'a', 'ogr')
assert layer.isValid()
project = VlmProject()
project.setAutoTransaction(True)
project.addMapLayers([layer])
lib = faultinject.loaded()

def shown():
    rows = {}
    for f in layer.getFeatures():
        rows[str(f.id())] = [f.attribute('v'), f.attribute('w')]
    return rows

def value(v):
    return None if isinstance(v, QVariant) and v.isNull() else v

def fields_of(fid):
    f = layer.getFeature(fid)
    return layer.fields().names(), [value(v) for v in f.attributes()]

def add(v, w):
    f = VlmFeature(layer.fields())
    f.setAttributes([v, w] + [None] * (len(layer.fields()) - 2))
    f.setGeometry(VlmGeometry.fromWkt('POINT (1 2)'))
    return layer.addFeature(f), f.id()

def snapshot(target):
    """Copies the file as it is now (with any journal beside it) for the test to read."""
    import os, shutil
    for suffix in ('', '-journal', '-wal'):
        if os.path.exists(path + suffix):
            shutil.copy(path + suffix, target + suffix)

def save_as():
    err, msg = VlmVectorFileWriter.writeAsVectorFormat(layer, saved, 'UTF-8', VlmCoordinateReferenceSystem(), 'GPKG')
    return int(err), msg
'''

LASTING = COMMON + r'''
error = sys.argv[3]
assert layer.startEditing()
out = {'before': [layer.changeAttributeValue(1, 0, 11), add(60, 'early')[0], layer.deleteFeature(2),
                  layer.addAttribute(VlmField('x', QVariant.Int))]}
# from here on every write to the file fails
faultinject.arm(lib, 1, error, sticky=True)
results = [layer.changeAttributeValue(3, 0, 33)]
for i in range(40):
    results.append(add(100 + i, 'during %%d ' %% i + 'x' * 3000)[0])
out['refused'] = results.count(False)
# the edits after a refused one are accepted, and undo and redo go on working
ok, fid = add(999, 'undone')
out['undo'] = ok and fid in [int(k) for k in shown()]
layer.undoStack().undo()
out['undo'] = out['undo'] and fid not in [int(k) for k in shown()]
results.append(layer.changeAttributeValue(4, 1, 'late'))
# field changes go on too: a value of the field added before, a field added after
results.append(layer.changeAttributeValue(5, layer.fields().indexOf('x'), 7))
results.append(layer.addAttribute(VlmField('y', QVariant.String)))
results.append(layer.changeAttributeValue(5, layer.fields().indexOf('y'), 'why'))
out['accepted'] = [r for r in results]
out['shown'] = shown()
out['fields'] = fields_of(5)
out['count'] = layer.featureCount()
out['commit'] = layer.commitChanges()
out['errors'] = layer.commitErrors()
out['editable'] = layer.isEditable()
out['shown_after_failure'] = shown()
snapshot(sys.argv[4])
out['save'] = save_as()
# the disk works again
faultinject.arm(lib, 0)
out['commit2'] = layer.commitChanges()
out['errors2'] = layer.commitErrors()
out['editable2'] = layer.isEditable()
print(json.dumps(out))
project.removeAllMapLayers()
'''


def run_child(script, *args, path, **kw):
    r = faultinject.run(faultinject.shim(), script % {'tests': TESTS}, path=path, args=args, **kw)
    assert r.returncode == 0, r.stderr[-3000:]
    return json.loads(r.stdout.strip().splitlines()[-1]), r


def rows_of(shown):
    return {int(k): tuple(v) for k, v in shown.items()}


@pytest.mark.parametrize('fmt', sorted(DRIVERS))
@pytest.mark.parametrize('error', ['EIO', 'EDQUOT', 'ENOSPC'])
def test_edits_survive_a_lasting_fault_and_commit_after_it(tmp_path, fmt, error):
    data = tmp_path / 'data'
    data.mkdir()
    path = str(data / ('data.' + fmt))
    make(path, fmt)
    before = table(path, fmt)
    saved = str(tmp_path / 'saved.gpkg')
    failed = str(tmp_path / ('failed.' + fmt))
    out, _ = run_child(LASTING, path, saved, error, failed, path=str(data))
    assert all(out['before'])
    assert out['undo']
    shown = rows_of(out['shown'])
    # every accepted edit shows: the early ones, and those accepted while the disk refused writes
    assert shown[1] == (11, 's1') and 2 not in shown and (60, 'early') in shown.values()
    assert shown[4] == (40, 'late')
    assert out['fields'] == [['v', 'w', 'x', 'y'], [50, 's5', 7, 'why']]
    assert sum(out['accepted']) == len(out['accepted']) - out['refused'] > 30
    assert out['count'] == len(shown) == 5 - 1 + 1 + sum(1 for a in out['accepted'][1:41] if a)
    # a commit while the fault lasts fails, says why, and keeps the layer with its edits
    assert not out['commit'] and out['errors'] and out['editable']
    assert 'lost' not in '\n'.join(out['errors'])
    assert rows_of(out['shown_after_failure']) == shown
    # (the file as it was then, read as the next program to open it reads it)
    assert table(failed, fmt) == before
    # "save as" writes what the layer shows
    assert out['save'][0] == 0, out['save']
    assert sorted(ogr_rows(saved).values()) == sorted(shown.values())
    # with the disk back the next commit writes every edit
    assert out['commit2'], out['errors2']
    assert not out['editable2']
    assert table(path, fmt) == shown
    db = sqlite3.connect(path)
    assert db.execute('SELECT x, y FROM a WHERE v = 50').fetchall() == [(7, 'why')]
    db.close()


@pytest.fixture
def small_disk(tmp_path):
    """A tmpfs with a little room beside the starting file (root may mount one; elsewhere the
    test is skipped)."""
    template = str(tmp_path / 'template.gpkg')
    make(template, 'gpkg')
    mount = tmp_path / 'small'
    mount.mkdir()
    size = os.path.getsize(template) + 400 * 1024
    r = subprocess.run(['mount', '-t', 'tmpfs', '-o', 'size=%d' % size, 'tmpfs', str(mount)], capture_output=True)
    if r.returncode != 0:
        pytest.skip('no small file system can be mounted here: %s' % r.stderr.decode().strip())
    try:
        path = str(mount / 'data.gpkg')
        shutil.copy(template, path)
        yield path
    finally:
        subprocess.run(['umount', '-l', str(mount)], check=False)


FULL = COMMON + r'''
import subprocess
mount = sys.argv[3]
sys.argv[4] = sys.argv[4]
assert layer.startEditing()
accepted, first_refusal, calls_after = 0, None, None
for i in range(1500):
    ok, _ = add(1000 + i, 'a long text to fill the disk %%d ' %% i * 100)
    accepted += ok
    if not ok and first_refusal is None:
        first_refusal = i
        # from the first refusal on, count the calls that write to the disk
        faultinject.arm(lib, 0)
    elif first_refusal is not None and i == first_refusal + 300:
        calls_after = faultinject.count(lib)
        break
out = {'accepted': accepted, 'first_refusal': first_refusal, 'calls_after': calls_after,
       'count': layer.featureCount()}
out['commit'] = layer.commitChanges()
out['errors'] = layer.commitErrors()
out['editable'] = layer.isEditable()
out['count_after_failure'] = layer.featureCount()
snapshot(sys.argv[4])
out['save'] = save_as()
# the disk grows: the next commit writes everything
subprocess.run(['mount', '-o', 'remount,size=64m', mount], check=True)
out['commit2'] = layer.commitChanges()
out['errors2'] = layer.commitErrors()
print(json.dumps(out))
project.removeAllMapLayers()
'''


def test_a_full_disk_refuses_one_edit_and_keeps_the_rest(tmp_path, small_disk):
    path = small_disk
    saved = str(tmp_path / 'saved.gpkg')
    failed = str(tmp_path / 'failed.gpkg')
    out, _ = run_child(FULL, path, saved, os.path.dirname(path), failed, path=os.path.dirname(path))
    assert out['first_refusal'] is not None, 'the disk never refused an edit'
    # after the disk refused an edit, the edits that follow do not touch the file: no replay of
    # the earlier ones on each of them
    assert out['calls_after'] == 0
    assert out['accepted'] == out['first_refusal'] + 300
    assert out['count'] == 5 + out['accepted']
    assert not out['commit'] and 'full' in '\n'.join(out['errors']) and out['editable']
    assert out['count_after_failure'] == out['count']
    assert len(table(failed, 'gpkg')) == 5
    assert out['save'][0] == 0, out['save']
    assert len(ogr_rows(saved)) == out['count']
    assert out['commit2'], out['errors2']
    rows = table(path, 'gpkg')
    assert len(rows) == out['count']
    assert sorted(v for v, _ in rows.values())[-1] == 1000 + out['first_refusal'] + 300


DIRECT = faultinject.ARM + r'''
import json, sys
sys.path.insert(0, %(tests)r)
import faultinject
from velm._core import VlmFeature, VlmGeometry, VlmTransaction, VlmVectorLayer

path, recovered = sys.argv[1], sys.argv[2] == '1'
layer = VlmVectorLayer(path + '|layername=a', 'a', 'ogr')
transaction = VlmTransaction.create({layer})
lib = faultinject.loaded()
ok, error = transaction.begin()
assert ok, error
assert layer.startEditing()
assert layer.changeAttributeValue(1, 0, 11)
faultinject.arm(lib, 1, 'EIO', sticky=True)
results = []
for i in range(40):
    f = VlmFeature(layer.fields())
    f.setAttributes([100 + i, 'x' * 3000])
    f.setGeometry(VlmGeometry.fromWkt('POINT (1 2)'))
    results.append(layer.addFeature(f))
out = {'refused': results.count(False), 'count': layer.featureCount()}
if recovered:
    faultinject.arm(lib, 0)
# leaving editing writes the held edits into the transaction on the file, or is refused
out['left'] = layer.commitChanges()
out['errors'] = layer.commitErrors()
out['editable'] = layer.isEditable()
out['count_after'] = layer.featureCount()
if out['left']:
    out['committed'] = transaction.commit()[0]
print(json.dumps(out))
'''


@pytest.mark.parametrize('recovered', [True, False])
def test_a_transaction_of_its_own_writes_held_edits_when_a_layer_leaves_editing(tmp_path, recovered):
    data = tmp_path / 'data'
    data.mkdir()
    path = str(data / 'data.gpkg')
    make(path, 'gpkg')
    out, _ = run_child(DIRECT, path, '1' if recovered else '0', path=str(data))
    assert out['refused'] >= 1 and out['count'] == 5 + 40 - out['refused']
    rows = table(path, 'gpkg')
    if recovered:
        assert out['left'] and out['committed'], out['errors']
        assert len(rows) == out['count'] and rows[1] == (11, 's1')
    else:
        # still refused: the layer keeps editing with every edit, the file is as it was
        assert not out['left'] and out['editable'] and out['errors']
        assert out['count_after'] == out['count']
        assert rows == {fid: (fid * 10, 's%d' % fid) for fid in range(1, 6)}
