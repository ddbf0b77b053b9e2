"""Commits of GeoPackage and SQLite layers, in a project's automatic transaction group and on their
own, when the database cannot take them: another connection holding a read transaction, a write,
sync, truncation, rename, unlink or open that fails (a preloaded library, swept over every such
call the session makes), a small disk. True means that OGR then reads every edit from the file;
False leaves the file as it was, the layer editing with its edits (a second commit writes them)
and the reason in commitErrors(); a rollBack after it leaves nothing of the edits in the file.
A memory layer's commit that its store refuses part of leaves the store as it was."""

import json
import os
import shutil
import sqlite3
import subprocess
import tempfile

import pytest
from osgeo import ogr, osr
from PyQt5.QtCore import QVariant

import commit_fault_child as child
import faultinject
from velm._core import VlmFeature, VlmField, VlmGeometry, VlmProject, VlmVectorLayer

ogr.UseExceptions()

DRIVERS = {'gpkg': 'GPKG', 'sqlite': 'SQLite'}
CHILD = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'commit_fault_child.py')


def make(path, fmt, text=''):
    ds = ogr.GetDriverByName(DRIVERS[fmt]).CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    layer = ds.CreateLayer('a', srs, ogr.wkbPoint)
    layer.CreateField(ogr.FieldDefn('v', ogr.OFTInteger))
    layer.CreateField(ogr.FieldDefn('w', ogr.OFTString))
    for fid in range(1, 6):
        f = ogr.Feature(layer.GetLayerDefn())
        f.SetFID(fid)
        f.SetField('v', fid * 10)
        f.SetField('w', 's%d%s' % (fid, text))
        f.SetGeometry(ogr.CreateGeometryFromWkt('POINT (%d %d)' % (fid, fid)))
        layer.CreateFeature(f)
    ds = None


class Files:
    """A fresh copy of the starting file for each run, and what the file holds after OGR itself
    made each kind of edit."""

    def __init__(self, base, fmt):
        self.base, self.fmt, self.runs = base, fmt, 0
        self.template = str(base / ('template.' + fmt))
        make(self.template, fmt)
        self.before = child.ogr_view(self.template)
        self.expected = {}

    def fresh(self):
        self.runs += 1
        folder = self.base / ('run%d' % self.runs)
        folder.mkdir()
        path = str(folder / ('data.' + self.fmt))
        shutil.copy(self.template, path)
        return path

    def after(self, kind):
        if kind not in self.expected:
            path = self.fresh()
            child.ogr_edit(path, kind)
            self.expected[kind] = child.ogr_view(path)
        return self.expected[kind]


def same_file(view, expected, mode):
    """Whether the file holds what OGR's own edit wrote: with the same ids in a transaction group
    (features are added as they are edited); outside one the added features may be numbered in
    another order."""
    return view == expected if mode == 'group' else rows(view) == rows(expected) and set(view[1]) == set(expected[1])


def rows(view):
    """The field names and the features of a view, without their ids (a layer's added features
    have temporary ids until a commit outside a transaction)."""
    assert view is not None, 'OGR cannot read the file'
    return view[0], sorted(json.dumps(r) for r in view[1].values())


@pytest.fixture(params=list(DRIVERS))
def files(request, tmp_path):
    return Files(tmp_path, request.param)


def open_layer(path, mode):
    layer = VlmVectorLayer(path + '|layername=a', 'a', 'ogr')
    assert layer.isValid()
    project = None
    if mode == 'group':
        project = VlmProject()
        project.setAutoTransaction(True)
        project.addMapLayers([layer])
    return layer, project


# (each refused commit first waits the few seconds that OGR gives a lock to go)
@pytest.mark.parametrize('mode, kind', [('group', 'values'), ('group', 'additions'), ('group', 'schema'),
                                        ('group', 'mixed'), ('plain', 'mixed')])
def test_a_reader_holding_a_read_transaction(files, mode, kind):
    path = files.fresh()
    expected = files.after(kind)
    layer, project = open_layer(path, mode)
    assert layer.startEditing() and child.velm_edit(layer, kind)
    assert rows(child.layer_view(layer)) == rows(expected)
    reader = sqlite3.connect(path, isolation_level=None)
    reader.execute('BEGIN')
    reader.execute('SELECT count(*) FROM a').fetchone()
    assert not layer.commitChanges()
    assert 'locked' in '\n'.join(layer.commitErrors()), layer.commitErrors()
    # the layer goes on editing with its edits; every other reader still reads the file as it was
    assert layer.isEditable() and layer.isModified()
    assert rows(child.layer_view(layer)) == rows(expected)
    assert child.ogr_view(path) == files.before
    reader.execute('COMMIT')
    reader.close()
    assert layer.commitChanges(), layer.commitErrors()
    assert not layer.isEditable()
    assert same_file(child.ogr_view(path), expected, mode)
    if project is not None:
        project.removeAllMapLayers()


def test_a_reader_during_a_group_session_reads_the_last_commit(files):
    # a failed commit does not keep the database locked: others go on reading while the layer edits
    path = files.fresh()
    layer, project = open_layer(path, 'group')
    assert layer.startEditing() and child.velm_edit(layer, 'values')
    reader = sqlite3.connect(path, isolation_level=None)
    reader.execute('BEGIN')
    reader.execute('SELECT count(*) FROM a').fetchone()
    assert not layer.commitChanges()
    reader.execute('COMMIT')
    other = sqlite3.connect(path)
    assert other.execute('SELECT v FROM a ORDER BY 1').fetchall() == [(10,), (20,), (30,), (40,), (50,)]
    other.close()
    # and the edits can still be undone one by one
    layer.undoStack().undo()
    assert layer.getFeature(3).attribute('v') == 103 and layer.getFeature(4).attribute('w') == 's4'
    assert layer.rollBack()
    assert child.ogr_view(path) == files.before
    assert rows(child.layer_view(layer)) == rows(files.before)
    project.removeAllMapLayers()


def check_outcome(files, out, mode, kind, after):
    """The rules every run must keep, whatever failed."""
    if not out['valid']:
        return 'invalid'
    expected = files.after(kind)
    if out['accepted']:
        assert rows(out['shown']) == rows(expected)
    if out['ok']:
        assert not out['editable']
        assert rows(out['file']) == rows(out['shown'])
        if out['accepted']:
            assert same_file(out['file'], expected, mode)
        assert out['final'] == out['file']
        return 'committed'
    # (read in the child while a disk that stays broken keeps a failed commit's journal in place,
    # the file cannot be opened; it is read afterwards)
    assert out['file'] == files.before or (after == 'rollback' and out['file'] is None)
    if not out['started']:
        return 'not started'
    assert out['errors'], 'a failed commit without a reason'
    assert out['editable'], 'a failed commit left editing'
    outcome = 'refused'
    # (a disk that fails every write and open: a transaction group holds the edits until a commit
    # can write them; none is lost)
    assert 'lost' not in '\n'.join(out['errors']), out['errors']
    if mode == 'group':
        assert rows(out['layer']) == rows(out['shown']), 'the layer lost edits'
    elif after == 'rollback' and not all(any(int(fid) > 0 for fid in view[1]) for view in (out['shown'], out['layer'])):
        # (nor can the layer always read the file's features there: what it holds itself stays,
        # and a read that misses the file's features says why)
        assert all(out['shown'][1].get(fid) == row for fid, row in out['layer'][1].items() if int(fid) < 0)
        if any(int(fid) > 0 for fid in out['shown'][1]) and not any(int(fid) > 0 for fid in out['layer'][1]):
            assert len(out['layer']) == 3, 'the file could not be read and the read answered success'
    else:
        assert rows(out['layer']) == rows(out['shown']), 'the layer lost edits'
    if after == 'retry':
        assert out['ok2'], out['errors2']
        assert rows(out['file2']) == rows(out['shown']) and out['final'] == out['file2']
    else:
        assert out['rolled']
        assert out['final'] == files.before, 'an edit survived rollBack()'
        assert out['file2'] in (None, files.before)
        assert rows(out['layer2']) == rows(files.before) or out['layer2'][1] == {}
    return outcome


SWEEPS = [('ENOSPC', False, 'retry'), ('EIO', True, 'rollback')]


# A sweep's child: imports the library once, then runs each step (one edit-and-commit, see
# commit_fault_child.main) in a process forked from it, armed anew there so that each step counts
# and fails on its own. A step writes its lines to a file of its own, outside the folder whose
# calls are counted; the child prints each step's exit status.
SWEEP_CHILD = r"""
import json, os, sys, traceback
sys.path[:0] = [%(layers)r, %(tests)r]
import faultinject
import commit_fault_child as child
lib = faultinject.loaded()
mode, kind, after, error, sticky = sys.argv[1:6]
for n, path, out in json.loads(sys.argv[6]):
    sys.stdout.flush()
    sys.stderr.flush()
    pid = os.fork()
    if pid == 0:
        status = 0
        try:
            fd = os.open(out, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
            os.dup2(fd, 1)
            os.close(fd)
            faultinject.arm(lib, n, error, sticky == '1')
            child.main(path, mode, kind, after)
            print(json.dumps({'count': faultinject.count(lib)}))
        except BaseException:
            traceback.print_exc()
            status = 1
        sys.stdout.flush()
        sys.stderr.flush()
        os._exit(status)
    print(json.dumps([n, os.waitpid(pid, 0)[1]]), flush=True)
"""


@pytest.mark.parametrize('mode', ['group', 'plain'])
@pytest.mark.parametrize('kind', ['values', 'geometries', 'additions', 'deletions', 'schema'])
def test_every_failing_call(files, mode, kind):
    lib = faultinject.shim()
    script = SWEEP_CHILD % {'layers': os.path.dirname(CHILD), 'tests': os.path.dirname(os.path.dirname(CHILD))}

    def sweep(steps, error='ENOSPC', sticky=False, after='retry'):
        """Runs the edit and commit once for each n of `steps` (the nth counted call fails, and
        every later one with `sticky`), each on a fresh copy of the file; returns for each the
        number of counted calls and what the child read."""
        outputs = tempfile.mkdtemp(prefix='sweep-')
        try:
            jobs = [[n, files.fresh(), os.path.join(outputs, '%d.json' % n)] for n in steps]
            r = faultinject.run(lib, script, path=str(files.base), error=error,
                                args=(mode, kind, after, error, '1' if sticky else '0', json.dumps(jobs)),
                                timeout=1500)
            assert r.returncode == 0, r.stderr[-3000:]
            statuses = dict(json.loads(line) for line in r.stdout.split('\n') if line.startswith('['))
            results = []
            for n, path, output in jobs:
                assert statuses.get(n) == 0, 'call %d: exit status %r\n%s' % (n, statuses.get(n), r.stderr[-3000:])
                with open(output) as f:
                    lines = f.read().strip().splitlines()
                out = json.loads(lines[-2])
                # the next program that opens the file for writing finishes what the child left (a
                # journal that a failed commit kept is rolled back): then OGR reads what the file
                # holds for good
                db = sqlite3.connect(path)
                db.execute('SELECT count(*) FROM sqlite_master').fetchone()
                db.close()
                out['final'] = child.ogr_view(path)
                results.append((n, json.loads(lines[-1])['count'], out))
            return results
        finally:
            shutil.rmtree(outputs, ignore_errors=True)

    [(_, count, out)] = sweep([0])
    assert check_outcome(files, out, mode, kind, 'retry') == 'committed'
    assert count > 0
    outcomes = {}
    for error, sticky, after in SWEEPS:
        for n, _, out in sweep(range(1, count + 1), error, sticky, after):
            try:
                outcome = check_outcome(files, out, mode, kind, after)
            except AssertionError as e:
                raise AssertionError('%s at call %d of %d (%s): %s\n%s' % (error, n, count, after, e, out)) from e
            outcomes[outcome] = outcomes.get(outcome, 0) + 1
    print('%s %s %s: %d calls, %r' % (files.fmt, mode, kind, count, outcomes))
    # the sweep reaches the commit itself: some runs were refused there
    assert outcomes.get('refused', 0) > 0


@pytest.fixture
def small_disk(tmp_path, files):
    """A file system with a few kB free beside a copy of the starting file (root may mount one;
    elsewhere the test is skipped)."""
    mount = tmp_path / 'small'
    mount.mkdir()
    size = os.path.getsize(files.template) + 48 * 1024
    r = subprocess.run(['mount', '-t', 'tmpfs', '-o', 'size=%d' % size, 'tmpfs', str(mount)], capture_output=True)
    if r.returncode != 0:
        pytest.skip('no small file system can be mounted here: %s' % r.stderr.decode().strip())
    try:
        path = str(mount / ('data.' + files.fmt))
        shutil.copy(files.template, path)
        yield path
    finally:
        subprocess.run(['umount', '-l', str(mount)], check=False)


@pytest.mark.parametrize('mode', ['group', 'plain'])
def test_a_nearly_full_disk(files, small_disk, mode):
    path = small_disk
    layer, project = open_layer(path, mode)
    assert layer.startEditing()
    accepted = 0
    for i in range(3000):
        f = VlmFeature(layer.fields())
        f.setAttributes([1000 + i, 'a long text to fill the disk %d ' % i * 4])
        f.setGeometry(VlmGeometry.fromWkt('POINT (%d %d)' % (i % 90, i % 45)))
        accepted += bool(layer.addFeature(f))
    assert accepted > 0
    ok = layer.commitChanges()
    assert not ok, 'the commit of %d features said it succeeded on a full disk' % accepted
    assert layer.commitErrors()
    assert 'full' in '\n'.join(layer.commitErrors()) or 'could not' in '\n'.join(layer.commitErrors())
    assert layer.isEditable()
    # the file is as it was; a rollBack leaves nothing of the edits in it
    assert child.ogr_view(path) == files.before
    assert layer.rollBack()
    assert child.ogr_view(path) == files.before
    assert rows(child.layer_view(layer)) == rows(files.before)
    # and with room again the same layer commits an edit
    assert layer.startEditing()
    assert layer.changeAttributeValue(1, layer.fields().indexOf('v'), 11)
    assert layer.commitChanges(), layer.commitErrors()
    assert child.ogr_view(path)[1]['1'][0][0] == 11
    if project is not None:
        project.removeAllMapLayers()


def memory_state(provider):
    return provider.fields().names(), sorted((f.id(), [child.value(v) for v in f.attributes()], f.geometry().asWkt(0))
                                             for f in provider.getFeatures())


MEMORY_EDITS = {
    'value': lambda l: l.changeAttributeValue(1, 1, 'b'),
    'geometry': lambda l: l.changeGeometry(1, VlmGeometry.fromWkt('POINT (5 5)')),
    'added field': lambda l: l.addAttribute(VlmField('x', QVariant.Int)),
    'renamed field': lambda l: l.renameAttribute(1, 'w2'),
    'deletion': lambda l: l.deleteFeature(1),
    'addition': lambda l: l.addFeature(VlmFeature(l.fields())),
}


@pytest.mark.parametrize('edit', sorted(MEMORY_EDITS))
def test_a_memory_commit_is_whole_or_nothing(edit):
    layer = VlmVectorLayer('Point?crs=epsg:4326&field=v:integer&field=w:string', 'm', 'memory')
    f = VlmFeature(layer.fields())
    f.setAttributes([1, 'a'])
    f.setGeometry(VlmGeometry.fromWkt('POINT (1 1)'))
    assert layer.dataProvider().addFeatures([f])[0]
    before = memory_state(layer.dataProvider())
    assert layer.startEditing()
    assert MEMORY_EDITS[edit](layer)
    # a feature whose value the integer field cannot hold is refused when the commit stores it
    bad = VlmFeature(layer.fields())
    bad.setAttributes(['not a number'] + [None] * (len(layer.fields()) - 1))
    assert layer.addFeature(bad)
    shown = sorted(json.dumps([child.value(v) for v in g.attributes()]) for g in layer.getFeatures())
    assert not layer.commitChanges()
    assert any('not added' in e for e in layer.commitErrors()), layer.commitErrors()
    # the store is as it was; the layer keeps every edit
    assert memory_state(layer.dataProvider()) == before
    assert layer.isEditable()
    assert sorted(json.dumps([child.value(v) for v in g.attributes()]) for g in layer.getFeatures()) == shown
    assert layer.deleteFeature(bad.id())
    assert layer.commitChanges(), layer.commitErrors()
    assert memory_state(layer.dataProvider()) != before


# Holds an exclusive lock on the database argv[1], inside a write, until it is killed.
LOCK_HOLDER = r'''
import sqlite3, sys, time
c = sqlite3.connect(sys.argv[1], isolation_level=None)
c.execute("PRAGMA locking_mode=EXCLUSIVE")
c.execute("BEGIN EXCLUSIVE")
c.execute("CREATE TABLE other_work (a)")
print("held", flush=True)
time.sleep(600)
'''


def test_a_geopackage_another_program_keeps_locked_fails_to_open_saying_so(tmp_path):
    import sys
    path = str(tmp_path / 'locked.gpkg')
    ds = ogr.GetDriverByName('GPKG').CreateDataSource(path)
    lyr = ds.CreateLayer('t', geom_type=ogr.wkbPoint)
    f = ogr.Feature(lyr.GetLayerDefn())
    f.SetGeometry(ogr.CreateGeometryFromWkt('POINT (1 2)'))
    lyr.CreateFeature(f)
    ds = None
    holder = subprocess.Popen([sys.executable, '-c', LOCK_HOLDER, path], stdout=subprocess.PIPE, text=True)
    try:
        assert holder.stdout.readline().strip() == 'held'
        layer = VlmVectorLayer(path, 't', 'ogr')
        assert not layer.isValid()
        message = layer.error().message()
        assert '%s is locked by another program (waited 1 s)' % path in message, message
    finally:
        holder.kill()
        holder.wait()
    # the program is gone (its write interrupted): the file opens as it was
    layer = VlmVectorLayer(path, 't', 'ogr')
    assert layer.isValid() and layer.featureCount() == 1
