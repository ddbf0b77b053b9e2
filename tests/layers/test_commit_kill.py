"""A commit killed anywhere leaves the file wholly before or wholly after it. A child process
(commit_kill_child.py) commits a large change set (added features, value changes, geometry
changes and deletions) to a shapefile or a GeoPackage; the parent kills it with SIGKILL after it
said it is committing, after delays spread over the time the commit takes. Each file is then
read with osgeo.ogr (sqlite3's integrity check for the GeoPackage; the record counts of the .dbf
and .shx for the shapefile) and must equal the file before or the file after the commit; opened
again as a layer, a shapefile whose replacement was cut completes it. The delays (and, for the
shapefile, a few kills sent as soon as its commit marker appears) only spread the kills: whatever
moment a kill meets, the outcome is checked the same way.
VELM_KILL_TEST_KILLS sets the number of kills per format (default 12)."""

import json
import os
import shutil
import signal
import sqlite3
import struct
import subprocess
import sys
import time

import pytest

from osgeo import ogr, osr

import hangwatch

from velm._core import VlmVectorLayer

ogr.UseExceptions()

CHILD = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'commit_kill_child.py')
KILLS = int(os.environ.get('VELM_KILL_TEST_KILLS', '12'))
FEATURES = 4000
SHAPEFILE_SET = ('.shp', '.shx', '.dbf', '.prj', '.cpg')


FORMATS = {'shp': ('ESRI Shapefile', 'data.shp'), 'gpkg': ('GPKG', 'data.gpkg'), 'geojson': ('GeoJSON', 'data.geojson')}


def make_base(directory, fmt, features=FEATURES):
    os.makedirs(directory)
    path = os.path.join(directory, FORMATS[fmt][1])
    driver = ogr.GetDriverByName(FORMATS[fmt][0])
    ds = driver.CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    lyr = ds.CreateLayer('data', srs, ogr.wkbPoint)
    lyr.CreateField(ogr.FieldDefn('n', ogr.OFTInteger))
    fd = ogr.FieldDefn('name', ogr.OFTString)
    fd.SetWidth(40)
    lyr.CreateField(fd)
    fd = ogr.FieldDefn('value', ogr.OFTReal)
    fd.SetWidth(18)
    fd.SetPrecision(6)
    lyr.CreateField(fd)
    if fmt == 'gpkg':
        ds.StartTransaction()
    for i in range(features):
        f = ogr.Feature(lyr.GetLayerDefn())
        f.SetField('n', i)
        f.SetField('name', 'feature %d' % i)
        f.SetField('value', i * 0.5)
        f.SetGeometry(ogr.CreateGeometryFromWkt('POINT (%.4f %.4f)' % (i * 0.01, i * 0.005)))
        lyr.CreateFeature(f)
    if fmt == 'gpkg':
        ds.CommitTransaction()
    ds = None
    return path


def copy_base(base, directory):
    os.makedirs(directory)
    stem = os.path.splitext(os.path.basename(base))[0]
    for name in os.listdir(os.path.dirname(base)):
        if name.startswith(stem + '.'):
            shutil.copy(os.path.join(os.path.dirname(base), name), directory)
    return os.path.join(directory, os.path.basename(base))


def content(path):
    """The features of the file as osgeo.ogr reads them, in an order of their own; None when OGR
    cannot open it."""
    try:
        ds = ogr.Open(path)
    except RuntimeError:
        return None
    if ds is None:
        return None
    lyr = ds.GetLayer(0)
    rows = sorted((f.GetField('n'), f.GetField('name'), f.GetField('value'), f.GetGeometryRef().ExportToWkt()) for f in lyr)
    assert lyr.GetFeatureCount() == len(rows)
    ds = None
    return rows


def check_storage(path, fmt, count):
    """What the format's own structure says: no deleted records left in a shapefile's .dbf and
    .shx, a GeoPackage whose database is intact, a GeoJSON file that is whole JSON."""
    if fmt == 'geojson':
        with open(path) as f:
            assert len(json.load(f)['features']) == count
    elif fmt == 'shp':
        assert count is not None
        with open(path[:-4] + '.dbf', 'rb') as f:
            assert struct.unpack('<I', f.read(8)[4:8])[0] == count
        assert os.path.getsize(path[:-4] + '.shx') == 100 + 8 * count
    else:
        con = sqlite3.connect(path)
        try:
            assert con.execute('PRAGMA integrity_check').fetchone()[0] == 'ok'
        finally:
            con.close()


def run_child(path, kill_after=None, kill_when=None):
    """Runs the child on the file; with kill_after, kills it that many seconds after it said it
    commits; with kill_when, as soon as that test of the files holds. Returns (finished, commit
    seconds or None)."""
    child = subprocess.Popen([sys.executable, CHILD, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             text=True, env=os.environ.copy())
    line = hangwatch.readline(child, what='the child before its commit')
    assert line.strip() == 'commit', (line, child.stderr.read())
    if kill_after is None and kill_when is None:
        out, err = hangwatch.communicate(child, what='the commit')
        assert child.returncode == 0, err
        return True, float(out.split()[2])
    if kill_when is not None:
        while child.poll() is None and not kill_when():
            pass
    else:
        time.sleep(kill_after)
    child.send_signal(signal.SIGKILL)
    out, _ = hangwatch.communicate(child, what='the killed commit')
    return out.startswith('done'), None


# each format's kills run in two halves (every other kill), cases of their own that CTest can run
# side by side
@pytest.mark.parametrize('half', [0, 1])
@pytest.mark.parametrize('fmt', ['shp', 'gpkg', 'geojson'])
def test_a_killed_commit_is_all_or_nothing(tmp_path, fmt, half):
    base = make_base(str(tmp_path / 'base'), fmt)
    before = content(base)
    assert len(before) == FEATURES

    # the commit run to its end gives the file after it
    reference = copy_base(base, str(tmp_path / 'reference'))
    _, seconds = run_child(reference)
    after = content(reference)
    assert after != before and len(after) == FEATURES + 1500 - 500
    check_storage(reference, fmt, len(after))
    assert sorted(os.listdir(os.path.dirname(reference))) == sorted(os.listdir(os.path.dirname(base)))

    outcomes = {'before': 0, 'after': 0, 'finished': 0, 'cut replacement': 0, 'made, replacement pending': 0}
    # a shapefile's files are replaced in a short moment after the marker: a few kills are timed
    # by the marker's arrival in the staging folder, the others by delays
    marked = 0 if fmt == 'gpkg' else 4
    kills = range(half, KILLS + marked, 2)
    for k in kills:
        path = copy_base(base, str(tmp_path / ('kill%d' % k)))
        marker = os.path.join(os.path.dirname(path), '.%s.velm-commit' % FORMATS[fmt][1], 'COMMIT')
        if k < KILLS:
            finished, _ = run_child(path, kill_after=seconds * 1.2 * k / max(KILLS - 1, 1))
        else:
            finished, _ = run_child(path, kill_when=lambda: os.path.exists(marker))
        if fmt == 'gpkg':
            # a read-only reader cannot roll back the journal a killed writer left: sqlite3 does
            check_storage(path, fmt, None)
        found = content(path)
        # a file's commit is made once the marker listing the new files is in the staging folder
        made = os.path.exists(marker)
        if found is None:
            # only between the removal of the old .shp and the arrival of the new one, with the
            # marker of a made commit in the staging folder
            assert fmt == 'shp' and made, k
            outcomes['cut replacement'] += 1
        else:
            assert found in (before, after), k
            check_storage(path, fmt, len(found))
            if finished:
                assert found == after
                outcomes['finished'] += 1
            else:
                outcomes['before' if found == before else 'after'] += 1
        if made:
            outcomes['made, replacement pending'] += 1
        # opening the layer completes a replacement under way, or removes a staged copy never committed
        layer = VlmVectorLayer(path, 'again', 'ogr')
        assert layer.isValid()
        assert layer.featureCount() in (len(before), len(after))
        del layer
        again = content(path)
        # (a made commit whose originals were all still in place is removed, not completed)
        assert again == (found if found is not None else after), k
        check_storage(path, fmt, len(again))
        # nothing is left beside the files (a GeoPackage's emptied rollback journal aside)
        left = [n for n in os.listdir(os.path.dirname(path)) if not n.endswith('-journal')]
        assert sorted(left) == sorted(os.listdir(os.path.dirname(base)))
    print('\n%s: %d kills in a commit of %.3f s: %s' % (fmt, len(kills), seconds, outcomes))
    assert sum(outcomes.values()) - outcomes['made, replacement pending'] == len(kills)


def other_program_writes(path, fmt):
    """Another program writes the data set as it finds it: an edit in place where OGR can open
    it, else a new data set over what is there. Returns what it wrote, as OGR reads it."""
    try:
        ds = ogr.Open(path, 1)
    except RuntimeError:
        ds = None
    if ds is not None:
        lyr = ds.GetLayer(0)
        f = lyr.GetNextFeature()
        f.SetField('name', 'written by another program')
        lyr.SetFeature(f)
        ds = None
    else:
        stem = os.path.splitext(os.path.basename(path))[0]
        for name in os.listdir(os.path.dirname(path)):
            if name.startswith(stem + '.'):
                os.remove(os.path.join(os.path.dirname(path), name))
        made = make_base(os.path.join(os.path.dirname(path), 'fresh'), fmt, features=3)
        for name in os.listdir(os.path.dirname(made)):
            os.replace(os.path.join(os.path.dirname(made), name), os.path.join(os.path.dirname(path), name))
        os.rmdir(os.path.dirname(made))
    return content(path)


@pytest.mark.parametrize('writer', [False, True], ids=['opened', 'written-over'])
@pytest.mark.parametrize('fmt', ['shp', 'geojson'])
def test_a_kill_at_every_step_of_the_replacement(tmp_path, fmt, writer):
    """The child is killed at each rename, link and removal of its commit in turn; the data set is
    then opened as a layer, directly or (writer) after another program wrote it. Opened directly,
    it holds the data before or after the commit; written by another program, it holds what that
    program wrote: never a torn set, never the staged set over newer files."""
    import faultinject
    try:
        lib = faultinject.shim()
    except (OSError, subprocess.CalledProcessError) as e:
        pytest.skip('no C compiler for the fault-injection library: %s' % e)
    base = make_base(str(tmp_path / 'base'), fmt, features=400)
    before = content(base)
    listing = sorted(os.listdir(os.path.dirname(base)))
    script = open(CHILD).read()

    def run(path, n):
        return faultinject.run(lib, script, path=os.path.dirname(path) + '/', n=n, calls='rename,link,unlink',
                               kill=True, armed=False, args=(path,))

    reference = copy_base(base, str(tmp_path / 'reference'))
    r = run(reference, 0)
    assert r.returncode == 0, r.stderr[-2000:]
    after = content(reference)
    steps = r.count
    assert steps >= 3 and after != before
    outcomes = {'before': 0, 'after': 0, 'torn': 0, 'newer kept': 0, 'newer replaced': 0}
    for n in range(1, steps + 1):
        path = copy_base(base, str(tmp_path / ('n%d-%s' % (n, writer))))
        r = run(path, n)
        assert r.returncode == -signal.SIGKILL, (n, r.returncode, r.stderr[-2000:])
        theirs = other_program_writes(path, fmt) if writer else None
        layer = VlmVectorLayer(path, 'again', 'ogr')
        assert layer.isValid(), n
        del layer
        found = content(path)
        try:
            check_storage(path, fmt, len(found))
            whole = True
        except (AssertionError, ValueError, TypeError):
            whole = False
        if not whole or found not in ((theirs,) if writer else (before, after)):
            outcomes['torn' if not writer else 'newer replaced'] += 1
        elif writer:
            outcomes['newer kept'] += 1
        else:
            outcomes['before' if found == before else 'after'] += 1
        # nothing is left beside the files but a staged set moved aside, which says so
        left = [x for x in os.listdir(os.path.dirname(path)) if x not in listing]
        assert all('.velm-stale-' in x for x in left), (n, left)
        assert writer or not left, (n, left)
    print('\n%s: %d steps killed, each opened %s: %s'
          % (fmt, steps, 'after another program wrote' if writer else 'directly', outcomes))
    assert outcomes['torn'] == 0 and outcomes['newer replaced'] == 0, outcomes
    if writer:
        assert outcomes['newer kept'] == steps, outcomes
    else:
        assert outcomes['before'] + outcomes['after'] == steps, outcomes
