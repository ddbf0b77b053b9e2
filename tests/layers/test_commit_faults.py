"""A commit of a shapefile or a GeoJSON file says True only when the file holds every edit. The
commit runs in a child process under the fault-injection library, which fails its Nth write,
truncation, sync, rename, unlink, link, mkdir or open for writing inside the data's folder with
ENOSPC, EIO or EACCES; N is swept over every such call the commit makes, for each kind of edit.
Each outcome is read back with osgeo.ogr: True means the file is wholly after the commit, False
means it is wholly before, the layer still holds its edits, and the same commit made again
(the fault gone) succeeds. The same holds on a real small disk (a tmpfs), in a folder the user
cannot write, and while another commit of the data set holds its lock."""

import errno
import json
import os
import shutil
import struct
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

import pytest
from osgeo import ogr, osr

import faultinject
from velm._core import VlmVectorLayer

import hangwatch

ogr.UseExceptions()

DRIVERS = {'shp': ('ESRI Shapefile', 'data.shp'), 'geojson': ('GeoJSON', 'data.geojson')}
KINDS = ['values', 'geometries', 'additions', 'deletions', 'schema']
ERRORS = ['ENOSPC', 'EIO', 'EACCES']

# What osgeo.ogr reads of a file: field names, rows (values and point) in an order of their own,
# and the feature count; the text of an error where OGR cannot open it. The test and its child
# both read through it.
FILE_VIEW = r'''
def file_view(path):
    import json
    from osgeo import ogr
    try:
        ds = ogr.Open(path)
    except RuntimeError as e:
        return str(e)
    if ds is None:
        return 'cannot open %s' % path
    lyr = ds.GetLayer(0)
    defn = lyr.GetLayerDefn()
    names = [defn.GetFieldDefn(i).GetName() for i in range(defn.GetFieldCount())]
    rows = sorted(json.dumps([f.GetField(i) for i in range(len(names))] + [f.GetGeometryRef().GetX(), f.GetGeometryRef().GetY()])
                  for f in lyr)
    return [names, rows, lyr.GetFeatureCount()]
'''
exec(FILE_VIEW)

# The child: opens the layer, makes the edits of one kind, commits (the counting of calls starts
# there), and reports the outcome, the layer's view and the file as osgeo.ogr reads it; after a
# refused commit it commits again.
CHILD = faultinject.ARM + FILE_VIEW + r'''
import json, sys
from osgeo import ogr
from PyQt5.QtCore import QVariant
from velm._core import VlmFeature, VlmField, VlmGeometry, VlmPointXY, VlmVectorLayer

path, kind = sys.argv[1], sys.argv[2]


def plain(v):
    return None if isinstance(v, QVariant) and v.isNull() else v


def layer_view(layer):
    names = layer.fields().names()
    rows = sorted(json.dumps([plain(v) for v in f.attributes()] + [f.geometry().asPoint().x(), f.geometry().asPoint().y()])
                  for f in layer.getFeatures())
    return [names, rows, len(rows)]


layer = VlmVectorLayer(path, 'data', 'ogr')
assert layer.isValid()
assert layer.startEditing()
by_n = {f['n']: f.id() for f in layer.getFeatures()}
fields = layer.fields()
if kind == 'values':
    for n in (1, 3):
        assert layer.changeAttributeValue(by_n[n], fields.indexOf('name'), 'changed %d' % n)
elif kind == 'geometries':
    assert layer.changeGeometry(by_n[2], VlmGeometry.fromPointXY(VlmPointXY(50, 50)))
elif kind == 'additions':
    for n in (100, 101):
        f = VlmFeature(fields)
        f.setAttributes([n, 'added %d' % n])
        f.setGeometry(VlmGeometry.fromPointXY(VlmPointXY(n, -n)))
        assert layer.addFeature(f)
elif kind == 'deletions':
    assert layer.deleteFeatures([by_n[1], by_n[4]])
elif kind == 'schema':
    assert layer.addAttribute(VlmField('extra', QVariant.Int))
    assert layer.changeAttributeValue(by_n[0], layer.fields().indexOf('extra'), 7)
    assert layer.deleteAttribute(layer.fields().indexOf('name'))
edited = layer_view(layer)
arm()
ok = layer.commitChanges()
out = {'ok': ok, 'errors': list(layer.commitErrors()), 'file': file_view(path), 'edited': edited}
if not ok:
    out.update(editable=layer.isEditable(), modified=layer.isModified(), kept=layer_view(layer))
    out['retry'] = layer.commitChanges()
    out['retry_errors'] = list(layer.commitErrors())
    out['retried_file'] = file_view(path)
print(json.dumps(out), flush=True)
'''


def make_base(directory, fmt, count=6):
    os.makedirs(directory, exist_ok=True)
    driver, name = DRIVERS[fmt]
    path = os.path.join(directory, name)
    ds = ogr.GetDriverByName(driver).CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    lyr = ds.CreateLayer('data', srs, ogr.wkbPoint)
    lyr.CreateField(ogr.FieldDefn('n', ogr.OFTInteger))
    fd = ogr.FieldDefn('name', ogr.OFTString)
    fd.SetWidth(20)
    lyr.CreateField(fd)
    for i in range(count):
        f = ogr.Feature(lyr.GetLayerDefn())
        f.SetField('n', i)
        f.SetField('name', 'feature %d' % i)
        f.SetGeometry(ogr.CreateGeometryFromWkt('POINT (%d %d)' % (i, i * 2)))
        lyr.CreateFeature(f)
    ds = None
    return path


def copy_base(base, directory):
    os.makedirs(directory)
    for name in os.listdir(os.path.dirname(base)):
        shutil.copy(os.path.join(os.path.dirname(base), name), directory)
    return os.path.join(directory, os.path.basename(base))


def check_structure(path, fmt):
    """A shapefile's .dbf and .shx hold as many records as OGR reads features (no deleted record
    left behind); a GeoJSON file is JSON."""
    if fmt == 'shp':
        count = len(file_view(path)[1])
        with open(path[:-4] + '.dbf', 'rb') as f:
            assert struct.unpack('<I', f.read(8)[4:8])[0] == count
        assert os.path.getsize(path[:-4] + '.shx') == 100 + 8 * count
    else:
        with open(path) as f:
            json.load(f)


def reopened_listing(path):
    """Opening the layer again tidies what a commit left; the folder's files after that."""
    layer = VlmVectorLayer(path, 'again', 'ogr')
    assert layer.isValid()
    del layer
    return sorted(os.listdir(os.path.dirname(path)))


@pytest.fixture(scope='module')
def lib():
    return faultinject.shim_or_skip()


def child(lib, path, kind, **kw):
    r = faultinject.run(lib, CHILD, path=os.path.dirname(path) + '/', args=(path, kind), armed=False, **kw)
    assert r.returncode == 0 and r.stdout.strip(), r.stderr[-3000:]
    return json.loads(r.stdout.strip().splitlines()[-1]), r.count


SUMMARY = {}


@pytest.mark.parametrize('fmt', list(DRIVERS))
@pytest.mark.parametrize('kind', KINDS)
@pytest.mark.parametrize('sticky', [False, True], ids=['one-fault', 'disk-stays-full'])
def test_every_fault_of_a_commit_leaves_the_file_before_or_after(tmp_path, lib, fmt, kind, sticky):
    base = make_base(str(tmp_path / 'base'), fmt)
    before = file_view(base)
    listing = sorted(os.listdir(os.path.dirname(base)))
    reference = copy_base(base, str(tmp_path / 'reference'))
    out, total = child(lib, reference, kind, calls='write,truncate,sync,open,mkdir' if sticky else 'all')
    assert out['ok'], out['errors']
    after = out['file']
    assert after != before and after[:2] == out['edited'][:2]
    assert total > 0

    def one(n):
        path = copy_base(base, str(tmp_path / ('n%d' % n)))
        error = 'ENOSPC' if sticky else ERRORS[n % len(ERRORS)]
        # a disk that stays full refuses what takes room (writes, syncs, new files and folders)
        # from the Nth such call on; renames, links and removals still work there
        out, _ = child(lib, path, kind, n=n, error=error, sticky=sticky,
                       calls='write,truncate,sync,open,mkdir' if sticky else 'all')
        return n, error, path, out

    outcomes = {'after': 0, 'before': 0}
    with ThreadPoolExecutor(max_workers=4) as pool:
        results = list(pool.map(one, range(1, total + 1)))
    for n, error, path, out in results:
        where = (fmt, kind, n, error, out['errors'])
        if out['ok']:
            assert out['file'] == after, where
            outcomes['after'] += 1
            final = after
        else:
            # wholly before, the edits kept, and a reason given
            assert out['file'] == before, where
            assert out['editable'] and out['modified'], where
            assert out['kept'] == out['edited'], where
            assert any(e.strip() and not e.startswith('SUCCESS') for e in out['errors']), where
            outcomes['before'] += 1
            if sticky:
                assert not out['retry'] and out['retried_file'] == before, where
                final = before
            else:
                assert out['retry'], (where, out['retry_errors'])
                assert out['retried_file'] == after, where
                final = after
        check_structure(path, fmt)
        assert reopened_listing(path) == listing, where
        assert file_view(path) == final, where
    SUMMARY[(fmt, kind, sticky)] = (total, outcomes)
    print('\n%s %s %s: %d calls swept: %s' % (fmt, kind, 'disk stays full' if sticky else 'one fault', total, outcomes))
    assert sum(outcomes.values()) == total


@pytest.fixture
def small_disk(tmp_path):
    """A real tmpfs of 512 kB, unmounted afterwards (skipped where it cannot be mounted)."""
    mount = tmp_path / 'disk'
    mount.mkdir()
    if subprocess.run(['mount', '-t', 'tmpfs', '-o', 'size=512k', 'tmpfs', str(mount)], capture_output=True).returncode != 0:
        pytest.skip('no tmpfs can be mounted here')
    yield str(mount)
    subprocess.run(['umount', '-l', str(mount)], capture_output=True)


@pytest.mark.parametrize('fmt', list(DRIVERS))
def test_a_nearly_full_disk_refuses_the_commit_and_keeps_the_edits(small_disk, fmt):
    from velm._core import VlmFeature, VlmGeometry, VlmPointXY
    path = make_base(os.path.join(small_disk, 'd'), fmt, count=400)
    before = file_view(path)
    # the disk is filled until less room is left than a copy of the data needs
    size = sum(os.path.getsize(os.path.join(os.path.dirname(path), n)) for n in os.listdir(os.path.dirname(path)))
    st = os.statvfs(small_disk)
    with open(os.path.join(small_disk, 'filler'), 'wb') as f:
        f.write(b'\0' * max(0, st.f_bavail * st.f_frsize - size // 2))
    layer = VlmVectorLayer(path, 'data', 'ogr')
    assert layer.startEditing()
    for i in range(50):
        f = VlmFeature(layer.fields())
        f.setAttributes([1000 + i, 'added'])
        f.setGeometry(VlmGeometry.fromPointXY(VlmPointXY(i, i)))
        assert layer.addFeature(f)
    assert layer.changeAttributeValue(0, 1, 'changed')
    assert not layer.commitChanges()
    assert any(os.strerror(errno.ENOSPC) in e for e in layer.commitErrors()), layer.commitErrors()
    assert file_view(path) == before
    assert layer.isModified() and layer.featureCount() == 450
    # room again: the same edits commit
    os.remove(os.path.join(small_disk, 'filler'))
    assert layer.commitChanges(), layer.commitErrors()
    names, rows, count = file_view(path)
    assert count == 450 and any('"changed"' in r for r in rows)
    assert sorted(n for n in os.listdir(os.path.dirname(path)) if n.startswith('.')) == []


def open_to_others(path, own_root):
    """Lets other users through the folders above `path` that the test run made (pytest makes
    them 0700); skips where another folder above is closed to them."""
    p = os.path.dirname(os.path.abspath(path))
    while p != '/':
        if not os.stat(p).st_mode & 0o001:
            if not p.startswith(own_root):
                pytest.skip('%s is closed to other users' % p)
            os.chmod(p, os.stat(p).st_mode | 0o711)
        p = os.path.dirname(p)


@pytest.mark.parametrize('fmt', list(DRIVERS))
def test_a_folder_the_user_cannot_write_refuses_the_commit(tmp_path, tmp_path_factory, fmt):
    if os.getuid() != 0:
        pytest.skip('the child is run as another user, which needs root')
    folder = tmp_path / 'readonly'
    path = make_base(str(folder), fmt)
    # the files can be written, the folder cannot: no copy, no lock file beside them
    for name in os.listdir(folder):
        os.chmod(folder / name, 0o666)
    os.chmod(folder, 0o755)
    open_to_others(folder / 'x', str(tmp_path_factory.getbasetemp().parent))
    before = file_view(path)
    listing = sorted(os.listdir(folder))
    script = r'''
import json, os, sys
from velm._core import VlmVectorLayer
layer = VlmVectorLayer(sys.argv[1], 'data', 'ogr')
assert layer.isValid()
assert layer.startEditing()
assert layer.changeAttributeValue(0, 1, 'changed')
assert layer.deleteFeature(2)
ok = layer.commitChanges()
print(json.dumps({'ok': ok, 'errors': list(layer.commitErrors()), 'modified': layer.isModified(), 'uid': os.getuid()}))
'''
    env = dict(os.environ, HOME=str(tmp_path))
    try:
        p = hangwatch.run([sys.executable, '-c', script, path], capture_output=True, text=True, env=env,
                          preexec_fn=lambda: (os.setgid(65534), os.setuid(65534)))
    except hangwatch.Hang:
        raise
    except (OSError, subprocess.SubprocessError) as e:
        pytest.skip('cannot run a child as an unprivileged user: %s' % e)
    if p.returncode != 0 and 'Permission denied' in p.stderr and 'import' in p.stderr.lower():
        pytest.skip('the unprivileged user cannot read the build')
    assert p.returncode == 0, p.stderr[-3000:]
    out = json.loads(p.stdout.strip().splitlines()[-1])
    assert out['uid'] == 65534
    assert not out['ok'] and out['modified']
    assert any(os.strerror(errno.EACCES) in e for e in out['errors']), out['errors']
    assert file_view(path) == before
    assert sorted(os.listdir(folder)) == listing


@pytest.mark.parametrize('fmt', list(DRIVERS))
def test_two_processes_adding_to_one_file_both_land(tmp_path, fmt):
    """Two processes commit additions to the same file at once: the lock makes them one after
    the other, and the second applies its features to the file the first one wrote."""
    path = make_base(str(tmp_path / 'two'), fmt)
    go = str(tmp_path / 'go')
    script = r'''
import os, sys, time
from velm._core import VlmFeature, VlmGeometry, VlmPointXY, VlmVectorLayer
path, first, go = sys.argv[1], int(sys.argv[2]), sys.argv[3]
layer = VlmVectorLayer(path, 'data', 'ogr')
assert layer.startEditing()
for i in range(200):
    f = VlmFeature(layer.fields())
    f.setAttributes([first + i, 'p%d' % first])
    f.setGeometry(VlmGeometry.fromPointXY(VlmPointXY(i, first)))
    assert layer.addFeature(f)
print('ready', flush=True)
while not os.path.exists(go):
    time.sleep(0.005)
ok = layer.commitChanges()
print('done', ok, '|'.join(layer.commitErrors()), flush=True)
'''
    children = [subprocess.Popen([sys.executable, '-c', script, path, str(first), go], stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, text=True) for first in (1000, 2000)]
    for c in children:
        assert hangwatch.readline(c, what='a child adding its features').strip() == 'ready'
    open(go, 'w').close()
    for c in children:
        out, err = hangwatch.communicate(c, what='a commit')
        assert c.returncode == 0 and out.startswith('done True'), (out, err[-2000:])
    names, rows, count = file_view(path)
    assert count == 6 + 400
    ns = sorted(json.loads(r)[0] for r in rows)
    assert ns == list(range(6)) + list(range(1000, 1200)) + list(range(2000, 2200))
    check_structure(path, fmt)
    assert not [n for n in os.listdir(os.path.dirname(path)) if n.startswith('.')]
