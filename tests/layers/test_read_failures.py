"""A read that fails after the layer opened (another program locks the GeoPackage with a write
in progress for longer than the busy wait, the device fails, the file is cut short) reaches
every consumer of the features as an error with its reason, never as success over the features
that could be read: Python's loop, the file writer, a processing run, a commit, a render job
and the example map service. Each case runs in a child process (faultinject.py) that opens the
layer, then makes its reads fail; ogr2ogr on the same set-up is the reference."""

import json
import os
import subprocess
import sys

import pytest
from osgeo import ogr

import faultinject
import hangwatch

HERE = os.path.dirname(os.path.abspath(__file__))
CHILD = os.path.join(HERE, 'read_failure_child.py')
COUNT = 100


@pytest.fixture
def gpkg(tmp_path):
    """100 points in a GeoPackage as ogr2ogr writes it (from a CSV)."""
    csv = tmp_path / 'pts.csv'
    csv.write_text('n,x,y\n' + ''.join('%d,%d,%d\n' % (i, i % 10, i // 10) for i in range(COUNT)))
    path = str(tmp_path / 'pts.gpkg')
    subprocess.run(['ogr2ogr', '-f', 'GPKG', path, str(csv), '-nln', 'pts', '-a_srs', 'EPSG:4326',
                    '-oo', 'X_POSSIBLE_NAMES=x', '-oo', 'Y_POSSIBLE_NAMES=y', '-oo', 'AUTODETECT_TYPE=YES'],
                   check=True, capture_output=True)
    return path


def run_child(consumer, failure, path, out, n=1):
    script = ('import sys\nsys.path[:0] = [%r, %r]\nimport read_failure_child as child\nchild.main(*sys.argv[1:5])\n'
              % (HERE, os.path.dirname(HERE)))
    lib = faultinject.shim_or_skip()
    # an I/O error: every read of the file fails once the layer is open (armed by the child)
    r = faultinject.run(lib, script, path=os.path.basename(path), calls='read', n=n if failure == 'io' else 0,
                        error='EIO', sticky=True, armed=False, args=(consumer, failure, path, out),
                        env={'QT_QPA_PLATFORM': 'offscreen'})
    assert r.returncode == 0, r.stderr[-3000:]
    return json.loads(r.stdout.strip().splitlines()[-1])


FAILURES = ['lock', 'io', 'truncated']
CONSUMERS = ['iterate', 'writer', 'processing', 'commit', 'render', 'service']
# what each failure's message says (SQLite's words for a page it could not read whole)
REASONS = {'lock': ('locked',), 'io': ('malformed', 'I/O'), 'truncated': ('malformed', 'I/O')}


@pytest.mark.parametrize('failure', FAILURES)
@pytest.mark.parametrize('consumer', CONSUMERS)
def test_a_read_failing_after_the_layer_opened_fails_every_consumer(tmp_path, gpkg, consumer, failure):
    out = str(tmp_path / 'out.gpkg')
    result = run_child(consumer, failure, gpkg, out)
    # the layer opened whole: the count says 100 whatever the reads give later
    assert result['valid'] and result['count'] == COUNT
    assert result['ok'] is False, result
    message = result['message']
    assert message.strip(), 'a failure without a reason: %r' % result
    if consumer == 'service':
        # an exception report, not a picture (the reason goes to the server's log)
        assert result['produced'] == 500 and 'ServiceException' in message and 'pts' in message
    else:
        assert any(reason in message for reason in REASONS[failure]), message
        if consumer != 'commit':
            # the reader's message names the layer it could not read
            assert 'pts' in message, message
    if consumer == 'iterate':
        assert result['produced'] < COUNT
    if consumer in ('writer', 'processing') and os.path.exists(out):
        # nothing half-written is left as the copy of the layer
        ds = ogr.Open(out)
        assert ds is None or ds.GetLayerCount() == 0 or ds.GetLayer(0).GetFeatureCount() in (0, COUNT)


def test_a_read_failing_partway_hands_out_what_it_read_then_raises(tmp_path):
    """The device fails from the 20th read of the file on: the loop has read part of a table of
    20000 rows (read beside OGR, from the GeoPackage's own rows) when it raises."""
    csv = tmp_path / 'many.csv'
    csv.write_text('n,s,x,y\n' + ''.join('%d,%s,%d,%d\n' % (i, 'x' * 50, i % 100, i // 100) for i in range(20000)))
    path = str(tmp_path / 'many.gpkg')
    subprocess.run(['ogr2ogr', '-f', 'GPKG', path, str(csv), '-nln', 'pts', '-a_srs', 'EPSG:4326',
                    '-oo', 'X_POSSIBLE_NAMES=x', '-oo', 'Y_POSSIBLE_NAMES=y', '-oo', 'AUTODETECT_TYPE=YES'],
                   check=True, capture_output=True)
    result = run_child('iterate', 'io', path, str(tmp_path / 'out.gpkg'), n=20)
    assert result['count'] == 20000 and result['ok'] is False
    assert 0 < result['produced'] < 20000 and 'pts' in result['message'], result


def test_ogr2ogr_fails_on_the_same_lock(tmp_path, gpkg):
    locker = subprocess.Popen([sys.executable, '-c', __import__('read_failure_child').LOCKER, gpkg],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        assert locker.stdout.readline().strip() == 'locked'
        r = hangwatch.run(['ogr2ogr', '-f', 'GeoJSON', str(tmp_path / 'o.json'), gpkg],
                          capture_output=True, text=True, cpu=120)
    finally:
        locker.stdin.close()
        locker.wait()
    assert r.returncode != 0


def test_a_lock_released_leaves_the_layer_readable_and_the_edit_committable(tmp_path, gpkg):
    """After the failures above the same layer reads and commits again once the lock is gone."""
    script = r"""
import json, subprocess, sys
sys.path[:0] = [%r]
import read_failure_child as child
from PyQt5.QtGui import QGuiApplication
from velm import _core as velm
app = QGuiApplication(sys.argv[:1])
path = sys.argv[1]
layer = velm.VlmVectorLayer(path, 'pts', 'ogr')
assert layer.startEditing()
fid = next(iter(layer.getFeatures())).id()
assert layer.changeAttributeValue(fid, layer.fields().indexOf('n'), 777)
locker = subprocess.Popen([sys.executable, '-c', child.LOCKER, path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
assert locker.stdout.readline().strip() == 'locked'
first = layer.commitChanges()
locker.stdin.close(); locker.wait()
second = layer.commitChanges()
print(json.dumps({'first': first, 'second': second, 'errors': layer.commitErrors(), 'fid': fid,
                  'read': sum(1 for _ in layer.getFeatures())}))
""" % HERE
    r = hangwatch.run([sys.executable, '-c', script, gpkg], capture_output=True, text=True, cpu=120,
                      env=dict(os.environ, QT_QPA_PLATFORM='offscreen'))
    assert r.returncode == 0, r.stderr[-3000:]
    out = json.loads(r.stdout.strip().splitlines()[-1])
    assert out['first'] is False and out['second'] is True, out
    assert out['read'] == COUNT
    ds = ogr.Open(gpkg)
    assert ds.GetLayer(0).GetFeature(out['fid'])['n'] == 777
