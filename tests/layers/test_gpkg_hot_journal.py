"""A GeoPackage whose writer was killed inside a write transaction opens as it was before that
transaction. With a rollback journal the killed writer leaves a hot journal beside the file and
pages of the transaction already in it; only a connection that may write rolls it back. With
write-ahead logging it leaves a log whose last transaction never committed. The layer (and a
project read in a new process) reads what sqlite3 and OGR read after their own recovery; where
the file may not be written, the layer is invalid and says why, and nothing is touched.

The writer is a real program: osgeo.ogr in a child process, killed with SIGKILL while its
transaction has spilled to the file. The data are the US counties of tests/realdata."""

import hashlib
import json
import os
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile

import pytest
from osgeo import gdal, ogr

import hangwatch

from velm._core import VlmProject, VlmVectorLayer

ogr.UseExceptions()
gdal.UseExceptions()

COUNTIES = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), 'realdata', 'data', 'counties-10m.json')

# Renames every other county and deletes the others in one transaction, with a cache of a few
# pages so that the transaction spills to the file, then waits to be killed. In WAL mode one
# deletion is committed first: that one stays.
WRITER = r'''
import sys
from osgeo import gdal
gdal.UseExceptions()
path, mode = sys.argv[1], sys.argv[2]
ds = gdal.OpenEx(path, gdal.OF_VECTOR | gdal.OF_UPDATE)
ds.ExecuteSQL('PRAGMA journal_mode=%s' % mode)
ds.ExecuteSQL('PRAGMA cache_size=16')
if mode == 'WAL':
    ds.StartTransaction()
    ds.GetLayerByName('counties').DeleteFeature(1)
    ds.CommitTransaction()
ds.StartTransaction()
ds.ExecuteSQL("UPDATE counties SET name = 'X' || name WHERE fid % 2 = 1")
ds.ExecuteSQL("DELETE FROM counties WHERE fid % 2 = 0")
print('in the transaction', flush=True)
sys.stdin.read()
'''


def digest(path):
    with open(path, 'rb') as f:
        return hashlib.sha256(f.read()).hexdigest()


@pytest.fixture(scope='module')
def pristine(tmp_path_factory):
    path = str(tmp_path_factory.mktemp('pristine') / 'counties.gpkg')
    subprocess.run(['ogr2ogr', '-q', '-f', 'GPKG', '-a_srs', 'EPSG:4326', path, COUNTIES, 'counties'],
                   check=True, capture_output=True)
    return path


def ogr_rows(path):
    """(fid, name, rounded bounding box) of every county, as OGR reads them."""
    ds = gdal.OpenEx(path, gdal.OF_VECTOR | gdal.OF_READONLY)
    lyr = ds.GetLayerByName('counties')
    out = sorted((f.GetFID(), f['name'], tuple(round(v, 6) for v in f.GetGeometryRef().GetEnvelope())) for f in lyr)
    ds = None
    return out


def layer_rows(layer):
    out = []
    for f in layer.getFeatures():
        box = f.geometry().boundingBox()
        out.append((f.id(), f['name'], tuple(round(v, 6) for v in (box.xMinimum(), box.xMaximum(), box.yMinimum(), box.yMaximum()))))
    return sorted(out)


def kill_inside_transaction(path, mode):
    """Runs the writer on path until its transaction has spilled, and kills it."""
    before = digest(path)
    child = subprocess.Popen([sys.executable, '-c', WRITER, path, mode], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
    try:
        line = child.stdout.readline()
        assert line.strip() == b'in the transaction', child.stderr.read().decode()
    finally:
        child.send_signal(signal.SIGKILL)
        child.wait()
        child.stdout.close()
        child.stderr.close()
    log = path + ('-wal' if mode == 'WAL' else '-journal')
    assert os.path.getsize(log) > 0
    if mode == 'DELETE':
        # the journal is hot (its header is written), and the file holds pages of the transaction
        with open(log, 'rb') as f:
            assert f.read(8) == bytes.fromhex('d9d505f920a163d7')
        assert digest(path) != before


def recovered_elsewhere(path, tmp_path):
    """What sqlite3 and then OGR read from a copy of the file and its journal after their own recovery."""
    folder = tmp_path / 'copy'
    folder.mkdir()
    copy = str(folder / os.path.basename(path))
    for suffix in ('', '-journal', '-wal', '-shm'):
        if os.path.exists(path + suffix):
            shutil.copyfile(path + suffix, copy + suffix)
    db = sqlite3.connect(copy)
    names = db.execute('SELECT fid, name FROM counties ORDER BY fid').fetchall()
    db.close()
    assert not os.path.exists(copy + '-journal')
    rows = ogr_rows(copy)
    assert [(fid, name) for fid, name, _ in rows] == names
    return rows


@pytest.mark.parametrize('mode', ['DELETE', 'WAL'])
def test_a_killed_writers_file_opens_as_it_was(tmp_path, pristine, mode, messages):
    path = str(tmp_path / 'counties.gpkg')
    shutil.copyfile(pristine, path)
    original = ogr_rows(path)
    kill_inside_transaction(path, mode)
    expected = recovered_elsewhere(path, tmp_path)
    if mode == 'DELETE':
        assert expected == original
    else:
        # the committed deletion stays, the transaction that was running is gone
        assert expected == [r for r in original if r[0] != 1]

    layer = VlmVectorLayer(path + '|layername=counties', 'counties', 'ogr')
    assert layer.isValid(), layer.error().summary()
    assert layer.featureCount() == len(expected)
    assert layer_rows(layer) == expected
    assert not os.path.exists(path + '-journal')
    if mode == 'DELETE':
        assert any('journal of an interrupted write was rolled back' in m for m in messages), messages
        # the file is the one from before the transaction, byte for byte
        assert digest(path) == digest(pristine)
    # and it takes edits again
    assert layer.startEditing()
    assert layer.deleteFeature(expected[0][0])
    assert layer.commitChanges(), layer.commitErrors()
    assert ogr_rows(path) == expected[1:]


PROJECT_READER = r'''
import json, sys
from velm._core import VlmProject
p = VlmProject()
ok = p.read(sys.argv[1])
layer = list(p.mapLayers().values())[0]
names = sorted((f.id(), f['name']) for f in layer.getFeatures()) if layer.isValid() else []
print(json.dumps({'ok': ok, 'valid': layer.isValid(), 'error': layer.error().summary(), 'names': names}))
'''


def test_a_project_read_in_a_new_process_opens_the_file_as_it_was(tmp_path, pristine):
    path = str(tmp_path / 'counties.gpkg')
    shutil.copyfile(pristine, path)
    original = ogr_rows(path)
    project = VlmProject()
    layer = VlmVectorLayer(path + '|layername=counties', 'counties', 'ogr')
    assert layer.isValid()
    project.addMapLayer(layer)
    project_path = str(tmp_path / 'p.vlm')
    assert project.write(project_path), project.error()
    project.clear()

    kill_inside_transaction(path, 'DELETE')
    out = hangwatch.run([sys.executable, '-c', PROJECT_READER, project_path], env=dict(os.environ),
                        capture_output=True, text=True, cpu=120)
    assert out.returncode == 0, out.stderr
    got = json.loads(out.stdout.strip().splitlines()[-1])
    assert got['ok'] and got['valid'], got['error']
    assert [tuple(n) for n in got['names']] == [(fid, name) for fid, name, _ in original]
    assert not os.path.exists(path + '-journal')


NOT_WRITABLE_READER = r'''
import json, os, sys
if os.getuid() == 0:
    # a user who may read the file but not write it
    os.setgid(65534)
    os.setuid(65534)
from velm._core import VlmVectorLayer
layer = VlmVectorLayer(sys.argv[1] + '|layername=counties', 'counties', 'ogr')
print(json.dumps({'valid': layer.isValid(), 'error': layer.error().summary()}))
'''


@pytest.fixture
def shared_folder():
    """A folder (and a home) that another user can reach: pytest's own are private to this one."""
    folder = tempfile.mkdtemp(prefix='velm-journal-')
    home = tempfile.mkdtemp(prefix='velm-home-')
    os.chmod(folder, 0o755)
    os.chmod(home, 0o777)
    yield folder, home
    os.chmod(folder, 0o755)
    shutil.rmtree(folder)
    shutil.rmtree(home)


def test_a_file_that_may_not_be_written_says_why_it_cannot_be_read(shared_folder, pristine):
    folder, home = shared_folder
    path = os.path.join(folder, 'counties.gpkg')
    shutil.copyfile(pristine, path)
    kill_inside_transaction(path, 'DELETE')
    files = {p: digest(p) for p in (path, path + '-journal')}
    os.chmod(path, 0o444)
    os.chmod(path + '-journal', 0o444)
    os.chmod(folder, 0o555)
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, 'config'))
    out = hangwatch.run([sys.executable, '-c', NOT_WRITABLE_READER, path], env=env, cwd='/',
                        capture_output=True, text=True, cpu=120)
    os.chmod(folder, 0o755)
    os.chmod(path, 0o644)
    assert out.returncode == 0, out.stderr
    got = json.loads(out.stdout.strip().splitlines()[-1])
    assert not got['valid']
    assert 'journal of a write that was interrupted' in got['error'] and 'may write' in got['error'], got['error']
    # nothing was rolled back or changed
    assert {p: digest(p) for p in files} == files
    # with write access the same file opens as it was
    layer = VlmVectorLayer(path + '|layername=counties', 'counties', 'ogr')
    assert layer.isValid(), layer.error().summary()
    assert digest(path) == digest(pristine)
