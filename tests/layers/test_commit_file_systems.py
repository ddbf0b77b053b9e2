"""Commits of shapefiles and GeoJSON files where users keep them: a USB stick's exFAT (no hard
links), a folder without locks (NFS without a lock manager: flock() refused), data sets reached
through symbolic links, private files (mode, group and owner), disks that fail after the new files
are in place, and the copies that interrupted commits leave. Every outcome is read back with
osgeo.ogr; test_commit_lasting_faults.py sweeps a lasting fault over every step."""

import json
import os
import socket
import subprocess
import time

import pytest
from osgeo import ogr

import faultinject
import fsmounts
from test_commit_faults import DRIVERS, make_base
from velm._core import VlmFeature, VlmGeometry, VlmPointXY, VlmVectorLayer

ogr.UseExceptions()


def make_data(directory, fmt, count=5):
    return make_base(directory, fmt, count)


def rows(path):
    """What osgeo.ogr reads: (n, name, x, y) of every feature, sorted."""
    ds = ogr.Open(path)
    return sorted((f.GetField('n'), f.GetField('name'), f.GetGeometryRef().GetX(), f.GetGeometryRef().GetY())
                  for f in ds.GetLayer(0))


def edit(layer):
    """A change of value, an addition and a deletion; the rows the file must then hold."""
    by_n = {f['n']: f.id() for f in layer.getFeatures()}
    assert layer.startEditing()
    assert layer.changeAttributeValue(by_n[1], layer.fields().indexOf('name'), 'changed')
    f = VlmFeature(layer.fields())
    f.setAttributes([100, 'added'])
    f.setGeometry(VlmGeometry.fromPointXY(VlmPointXY(100, -100)))
    assert layer.addFeature(f)
    assert layer.deleteFeatures([by_n[3]])
    return [(0, 'feature 0', 0.0, 0.0), (1, 'changed', 1.0, 2.0), (2, 'feature 2', 2.0, 4.0),
            (4, 'feature 4', 4.0, 8.0), (100, 'added', 100.0, -100.0)]


def commit(path):
    layer = VlmVectorLayer(path, 'data', 'ogr')
    assert layer.isValid()
    expected = edit(layer)
    ok = layer.commitChanges()
    return ok, list(layer.commitErrors()), expected


@pytest.fixture(scope='module')
def lib():
    return faultinject.shim_or_skip()


def test_commits_on_a_stick_without_hard_links(tmp_path):
    with fsmounts.mount('exfat', str(tmp_path / 'stick')) as stick:
        assert not fsmounts.hard_links_work(stick)
        for fmt in DRIVERS:
            path = make_data(os.path.join(stick, fmt), fmt)
            listing = sorted(os.listdir(os.path.dirname(path)))
            ok, errors, expected = commit(path)
            assert ok, errors
            assert rows(path) == expected
            # nothing left beside the data: no staging folder, no kept originals, no lock
            assert sorted(os.listdir(os.path.dirname(path))) == listing
            # and a second commit over the first one
            layer = VlmVectorLayer(path, 'data', 'ogr')
            assert layer.startEditing()
            assert layer.deleteFeatures([f.id() for f in layer.getFeatures() if f['n'] == 100])
            assert layer.commitChanges(), layer.commitErrors()
            assert rows(path) == expected[:-1]


# Edits by id and commits on a stick while the kernel drops its cached inodes (before each read
# of the .shx, and once before the edit and once before the commit), which gives the files not
# open then new numbers: prints whether the numbers changed and what the edit and the commit
# answered.
RENUMBERED = r'''
import json, os, sys
import fsmounts
from velm._core import VlmFeature, VlmGeometry, VlmPointXY, VlmVectorLayer

path = sys.argv[1]
folder = os.path.dirname(path)


def drop():
    return fsmounts.renumber([os.path.join(folder, name) for name in os.listdir(folder)])


layer = VlmVectorLayer(path, 'data', 'ogr')
assert layer.isValid()
by_n = {f['n']: f.id() for f in layer.getFeatures()}
assert layer.startEditing()
out = {'renumbered': [drop()]}
out['deleted'] = layer.deleteFeatures([by_n[1]])
out['changed'] = layer.changeAttributeValue(by_n[2], layer.fields().indexOf('name'), 'changed')
f = VlmFeature(layer.fields())
f.setAttributes([100, 'added'])
f.setGeometry(VlmGeometry.fromPointXY(VlmPointXY(100, -100)))
out['added'] = layer.addFeature(f)
out['renumbered'].append(drop())
out['ok'] = layer.commitChanges()
out['errors'] = list(layer.commitErrors())
print(json.dumps(out), flush=True)
'''


def test_files_that_get_new_inode_numbers_on_a_stick_are_not_another_writer_s(tmp_path, lib):
    """On exFAT (and FAT, and FUSE) a file's inode number lasts only while the kernel keeps the
    file cached; a machine short of memory drops it at any moment, and the same file has another
    number afterwards."""
    with fsmounts.mount('exfat', str(tmp_path / 'stick')) as stick:
        path = make_data(os.path.join(stick, 'set'), 'shp')
        listing = sorted(os.listdir(os.path.dirname(path)))
        env = {'PYTHONPATH': os.pathsep.join([os.environ.get('PYTHONPATH', ''), os.path.dirname(fsmounts.__file__)])}
        r = faultinject.run(lib, RENUMBERED, args=(path,), env=env, evict=os.path.join(os.path.dirname(path), 'data.shx'))
        assert r.returncode == 0 and r.stdout.strip(), r.stderr[-3000:]
        out = json.loads(r.stdout.strip().splitlines()[-1])
        # the files were renumbered after editing started (before the commit they may be open
        # and keep their numbers: the second drop renumbers what it can)
        assert out['renumbered'][0], out
        assert out['deleted'] and out['changed'] and out['added'], out
        assert out['ok'], out['errors']
        assert rows(path) == [(0, 'feature 0', 0.0, 0.0), (2, 'changed', 2.0, 4.0), (3, 'feature 3', 3.0, 6.0),
                              (4, 'feature 4', 4.0, 8.0), (100, 'added', 100.0, -100.0)]
        assert sorted(os.listdir(os.path.dirname(path))) == listing


def test_a_commit_killed_half_way_on_a_stick_is_completed_after_the_files_got_new_numbers(tmp_path, lib):
    """Killed between the new .dbf and .prj put in place and the new .shx, on exFAT; the kernel
    then drops the cached inodes, and the files it put in place have other numbers than the
    commit's marker recorded. The next opening completes the commit all the same: the new files
    are known by their size and time there."""
    with fsmounts.mount('exfat', str(tmp_path / 'stick')) as stick:
        path = make_data(os.path.join(stick, 'set'), 'shp')
        listing = sorted(os.listdir(os.path.dirname(path)))
        expected = rows(path) + [(100, 'added', 100.0, -100.0)]
        # the renames of the .shx are its original's, kept aside, then the new one's, put in place
        shx = os.path.join(os.path.dirname(path), 'data.shx')
        r = faultinject.run(lib, CHILD, path=shx, args=(path,), calls='rename', n=2, kill=True, armed=False)
        assert r.returncode == -9, r.stderr[-3000:]
        assert not os.path.exists(shx) and not os.path.exists(path)
        assert fsmounts.renumber([os.path.join(os.path.dirname(path), 'data.dbf')])
        assert VlmVectorLayer(path, 'data', 'ogr').isValid()
        assert rows(path) == sorted(expected)
        assert sorted(os.listdir(os.path.dirname(path))) == listing


# The child commits one edit under the fault-injection library and prints the outcome.
CHILD = faultinject.ARM + r'''
import json, os, sys
from osgeo import ogr
from velm._core import VlmFeature, VlmGeometry, VlmPointXY, VlmVectorLayer

path = sys.argv[1]
layer = VlmVectorLayer(path, 'data', 'ogr')
assert layer.isValid()
assert layer.startEditing()
f = VlmFeature(layer.fields())
f.setAttributes([100, 'added'])
f.setGeometry(VlmGeometry.fromPointXY(VlmPointXY(100, -100)))
assert layer.addFeature(f)
from velm._core import Velm, VlmApplication
messages = []
VlmApplication.messageLog().messageReceived[str, str, Velm.MessageLevel].connect(lambda m, t, l: messages.append(m))
arm()
ok = layer.commitChanges()
print(json.dumps({'ok': ok, 'errors': list(layer.commitErrors()), 'listing': sorted(os.listdir(os.path.dirname(path))),
                  'modified': layer.isModified(), 'messages': messages}), flush=True)
'''


def child(lib, path, within=None, armed=False, **kw):
    """Runs CHILD on `path`, counting the calls on paths that contain `within` (the data's folder
    and what is inside it by default)."""
    r = faultinject.run(lib, CHILD, path=within or os.path.dirname(path), args=(path,), armed=armed, **kw)
    assert r.returncode == 0 and r.stdout.strip(), r.stderr[-3000:]
    return json.loads(r.stdout.strip().splitlines()[-1])


@pytest.mark.parametrize('error', ['ENOLCK', 'ENOTSUP', 'EINVAL'])
@pytest.mark.parametrize('fmt', list(DRIVERS))
def test_a_folder_without_locks_still_commits_and_leaves_no_lock_file(tmp_path, lib, fmt, error):
    path = make_data(str(tmp_path / 'nfs'), fmt)
    listing = sorted(os.listdir(os.path.dirname(path)))
    out = child(lib, path, calls='lock', n=1, sticky=True, error=error, armed=True)
    assert out['ok'], out['errors']
    assert out['listing'] == listing
    assert (100, 'added', 100.0, -100.0) in rows(path) and len(rows(path)) == 6


def lock_file(path):
    return os.path.join(os.path.dirname(path), '.%s.velm-lock' % os.path.basename(path))


def test_a_lock_file_of_a_live_process_is_waited_for_and_one_of_a_gone_process_taken_over(tmp_path, lib):
    path = make_data(str(tmp_path / 'nfs'), 'geojson')
    before = rows(path)
    host = socket.gethostname()
    # a holder that runs: the commit waits its 5 s and is refused; the holder's file stays its own
    holder = subprocess.Popen(['sleep', '60'])
    try:
        with open(lock_file(path), 'w') as f:
            f.write('%d %s\n' % (holder.pid, host))
        out = child(lib, path, calls='lock', n=1, sticky=True, error='ENOLCK', armed=True)
        assert not out['ok'] and out['modified']
        assert any('Another commit' in e for e in out['errors']), out['errors']
        assert rows(path) == before
        with open(lock_file(path)) as f:
            assert f.read() == '%d %s\n' % (holder.pid, host)
    finally:
        holder.kill()
        holder.wait()
    # the holder is gone: its lock file is taken over, and the commit removes it when it ends
    out = child(lib, path, calls='lock', n=1, sticky=True, error='ENOLCK', armed=True)
    assert out['ok'], out['errors']
    assert not os.path.exists(lock_file(path))
    assert len(rows(path)) == 6


def test_a_lock_file_that_cannot_be_written_is_not_left_behind(tmp_path, lib):
    path = make_data(str(tmp_path / 'nfs'), 'shp')
    listing = sorted(os.listdir(os.path.dirname(path)))
    # no flock(), and the disk refuses the lock file's content
    out = child(lib, path, within=lock_file(path), calls='lock,write', n=1, sticky=True, error='ENOLCK',
                armed=True)
    assert not out['ok'] and out['modified']
    assert out['listing'] == listing
    assert len(rows(path)) == 5


def private(path, mode, owner):
    for name in os.listdir(os.path.dirname(path)):
        full = os.path.join(os.path.dirname(path), name)
        os.chmod(full, mode)
        if owner:
            os.chown(full, *owner)


def attributes(folder):
    return {name: (os.stat(os.path.join(folder, name)).st_mode & 0o7777, os.stat(os.path.join(folder, name)).st_uid,
                   os.stat(os.path.join(folder, name)).st_gid) for name in sorted(os.listdir(folder))}


@pytest.mark.parametrize('mode', [0o600, 0o640])
@pytest.mark.parametrize('fmt', list(DRIVERS))
def test_a_commit_keeps_mode_group_and_owner(tmp_path, fmt, mode):
    path = make_data(str(tmp_path / 'private'), fmt)
    # as root: another owner and group (nobody's); else the user's own
    owner = (65534, 65534) if os.geteuid() == 0 else None
    private(path, mode, owner)
    before = attributes(os.path.dirname(path))
    ok, errors, expected = commit(path)
    assert ok, errors
    assert rows(path) == expected
    assert attributes(os.path.dirname(path)) == before


def test_a_file_whose_group_cannot_be_kept_is_not_opened_to_another_group(tmp_path, lib):
    path = make_data(str(tmp_path / 'group'), 'geojson')
    os.chmod(path, 0o640)
    # the group change is refused (a group the user is not in): the new file gives its group nothing
    out = child(lib, path, calls='attr', n=1, sticky=True, error='EPERM')
    assert out['ok'], out['errors']
    assert os.stat(path).st_mode & 0o777 & ~0o640 == 0
    assert len(rows(path)) == 6


@pytest.mark.parametrize('fmt', list(DRIVERS))
def test_a_data_set_reached_through_links_is_committed_where_they_lead(tmp_path, fmt):
    real = make_data(str(tmp_path / 'real'), fmt)
    links = tmp_path / 'links'
    links.mkdir()
    for name in os.listdir(os.path.dirname(real)):
        os.symlink(os.path.join(os.path.dirname(real), name), str(links / name))
    path = str(links / os.path.basename(real))
    link_listing = sorted(os.listdir(str(links)))
    real_listing = sorted(os.listdir(os.path.dirname(real)))
    ok, errors, expected = commit(path)
    assert ok, errors
    # the edits are in the linked data, the links are links to it still, nothing is left over
    assert rows(real) == expected
    for name in link_listing:
        assert os.path.islink(str(links / name))
        assert os.readlink(str(links / name)) == os.path.join(os.path.dirname(real), name)
    assert sorted(os.listdir(str(links))) == link_listing
    assert sorted(os.listdir(os.path.dirname(real))) == real_listing


def test_links_on_another_file_system_commit_into_the_folder_they_lead_to(tmp_path):
    # the links on a tmpfs, the data in the test's folder: staged and replaced beside the data
    real = make_data(str(tmp_path / 'real'), 'shp')
    with fsmounts.mount('tmpfs', str(tmp_path / 'other')) as other:
        for name in os.listdir(os.path.dirname(real)):
            os.symlink(os.path.join(os.path.dirname(real), name), os.path.join(other, name))
        links = sorted(os.listdir(other))
        ok, errors, expected = commit(os.path.join(other, 'data.shp'))
        assert ok, errors
        assert rows(real) == expected
        assert sorted(os.listdir(other)) == links and all(os.path.islink(os.path.join(other, n)) for n in links)
        assert not [n for n in os.listdir(os.path.dirname(real)) if n.startswith('.')]


def test_a_failing_folder_sync_after_the_new_files_are_in_place_is_a_warning(tmp_path, lib):
    path = make_data(str(tmp_path / 'sync'), 'shp')
    # the first sync of a folder is the marker's, before the commit point: refused, untouched
    out = child(lib, path, calls='folder', n=1, error='EIO')
    assert not out['ok'] and out['modified'] and len(rows(path)) == 5
    total = faultinject.run(lib, CHILD, path=os.path.dirname(path), args=(path,), calls='folder', armed=False).count
    assert len(rows(path)) == 6
    # from the last one on (the data set's folder, after the new files are in): done, with a warning
    out = child(lib, path, calls='folder', n=total, sticky=True, error='EIO')
    assert out['ok'] and not out['modified'], out
    assert len(rows(path)) == 7
    assert any('the commit is done, but' in m and 'could not be written to the disk' in m for m in out['messages']), out['messages']


def test_only_the_newest_stale_copy_of_a_data_set_is_kept(tmp_path, messages):
    import glob
    path = make_data(str(tmp_path / 'stale'), 'geojson')
    other = make_data(str(tmp_path / 'stale'), 'shp')
    staging = os.path.join(os.path.dirname(path), '.data.geojson.velm-commit')
    for cycle in range(5):
        # an interrupted commit whose file another program rewrote since: its staged set goes aside
        os.mkdir(staging)
        with open(os.path.join(staging, 'COMMIT'), 'w') as f:
            f.write('velm-commit 2\nnew\t1\t1\t1\tdata.geojson\nold\t1\t1\t00\tdata.geojson\n')
        with open(os.path.join(staging, 'cycle'), 'w') as f:
            f.write(str(cycle))
        assert VlmVectorLayer(path, 'data', 'ogr').isValid()
        stale = glob.glob(os.path.join(os.path.dirname(path), '.data.geojson.velm-stale-*'))
        assert len(stale) == 1 and not os.path.exists(staging), stale
        with open(os.path.join(stale[0], 'cycle')) as f:
            assert f.read() == str(cycle)
        assert any(stale[0] in m for m in messages), messages
    # another data set's copy in the same folder is its own
    os.mkdir(os.path.join(os.path.dirname(other), '.data.shp.velm-stale-20000101T000000'))
    os.mkdir(staging)
    with open(os.path.join(staging, 'COMMIT'), 'w') as f:
        f.write('velm-commit 2\nnew\t1\t1\t1\tdata.geojson\nold\t1\t1\t00\tdata.geojson\n')
    assert VlmVectorLayer(path, 'data', 'ogr').isValid()
    assert len(glob.glob(os.path.join(os.path.dirname(path), '.data.geojson.velm-stale-*'))) == 1
    assert os.path.isdir(os.path.join(os.path.dirname(other), '.data.shp.velm-stale-20000101T000000'))
    assert rows(path) == rows(other)


# Commits one addition (n = 200 + K) once the file GO exists, K * 10 ms after it (or START s): several
# processes find one lock at nearly the same moment.
RACER = r'''
import json, os, sys, time
from velm._core import VlmFeature, VlmGeometry, VlmPointXY, VlmVectorLayer

path, k, go = sys.argv[1], int(sys.argv[2]), sys.argv[3]
start = float(sys.argv[4]) if len(sys.argv) > 4 else 0.01 * k
layer = VlmVectorLayer(path, 'data', 'ogr')
assert layer.isValid() and layer.startEditing()
f = VlmFeature(layer.fields())
f.setAttributes([200 + k, 'racer %d' % k])
f.setGeometry(VlmGeometry.fromPointXY(VlmPointXY(200 + k, 0)))
assert layer.addFeature(f)
open(go + '.ready%d' % k, 'w').close()
while not os.path.exists(go):
    time.sleep(0.005)
time.sleep(start)
ok = layer.commitChanges()
print(json.dumps({'ok': ok, 'errors': list(layer.commitErrors())}), flush=True)
'''


def gone_pid():
    p = subprocess.Popen(['true'])
    p.wait()
    return p.pid


@pytest.mark.parametrize('fmt', list(DRIVERS))
def test_a_stale_lock_found_by_several_processes_at_once_is_taken_over_by_one(tmp_path, lib, fmt):
    from concurrent.futures import ThreadPoolExecutor
    racers = 2
    for round_ in range(3):
        path = make_data(str(tmp_path / ('round%d' % round_)), fmt)
        listing = sorted(os.listdir(os.path.dirname(path)))
        go = str(tmp_path / ('go%d' % round_))
        # a lock file whose process is gone, found by every racer; each one is slowed between its
        # look at the lock file and its removal, so that they overlap there
        with open(lock_file(path), 'w') as f:
            f.write('%d %s\n' % (gone_pid(), socket.gethostname()))

        def race(k):
            r = faultinject.run(lib, RACER, path=os.path.dirname(path), args=(path, str(k), go), calls='lock', n=1,
                                sticky=True, error='ENOLCK', delay=('.velm-lock', 300))
            assert r.returncode == 0 and r.stdout.strip(), r.stderr[-3000:]
            return json.loads(r.stdout.strip().splitlines()[-1])

        with ThreadPoolExecutor(max_workers=racers) as pool:
            futures = [pool.submit(race, k) for k in range(racers)]
            # every racer is ready (or has ended, its failure reported below) before they are let go
            while not all(os.path.exists(go + '.ready%d' % k) or futures[k].done() for k in range(racers)):
                time.sleep(0.01)
            open(go, 'w').close()
            outs = [f.result() for f in futures]
        # one holder at a time: every commit is made, each addition once
        assert all(o['ok'] for o in outs), (round_, outs)
        assert sorted(r[0] for r in rows(path)) == [0, 1, 2, 3, 4] + [200 + k for k in range(racers)], round_
        assert sorted(os.listdir(os.path.dirname(path))) == listing, round_


@pytest.mark.parametrize('holder', ['another host', 'a reused pid'])
def test_a_lock_that_is_not_taken_over_names_its_file_and_holder(tmp_path, lib, holder):
    import datetime
    path = make_data(str(tmp_path / 'nfs'), 'shp')
    if holder == 'another host':
        pid, host = 4242, 'elsewhere.example'
    else:
        # a process of this host runs under the number that the lock file names
        pid, host = os.getpid(), socket.gethostname()
    with open(lock_file(path), 'w') as f:
        f.write('%d %s\n' % (pid, host))
    since = datetime.datetime.fromtimestamp(os.stat(lock_file(path)).st_mtime, datetime.timezone.utc).strftime('%Y-%m-%dT%H:%M:%S')
    out = child(lib, path, calls='lock', n=1, sticky=True, error='ENOLCK', armed=True)
    assert not out['ok'] and out['modified']
    error = ' '.join(out['errors'])
    assert 'Another commit of data.shp is running' in error, error
    assert 'the lock file %s is held by process %d on host %s since %s' % (lock_file(path), pid, host, since) in error, error
    assert 'If that process is known to have ended, remove %s and commit again' % lock_file(path) in error, error
    assert len(rows(path)) == 5
    # done as the message says, the next commit is made
    os.unlink(lock_file(path))
    out = child(lib, path, calls='lock', n=1, sticky=True, error='ENOLCK', armed=True)
    assert out['ok'], out['errors']
    assert len(rows(path)) == 6


ACL = 'system.posix_acl_access'


def set_acls(folder, user=65534):
    """Gives every file of `folder` the ACL; {name: attribute} as the kernel reads it back."""
    out = {}
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        os.chmod(path, 0o640)
        try:
            os.setxattr(path, ACL, fsmounts.access_acl(0o640, user))
        except OSError as e:
            pytest.skip('no ACLs here: %s' % e)
        out[name] = os.getxattr(path, ACL)
    return out


def acls(folder):
    out = {}
    for name in os.listdir(folder):
        try:
            out[name] = os.getxattr(os.path.join(folder, name), ACL)
        except OSError:
            out[name] = None
    return out


@pytest.mark.parametrize('fmt', list(DRIVERS))
def test_a_commit_keeps_the_access_control_lists_of_the_files(tmp_path, fmt):
    path = make_data(str(tmp_path / 'acl'), fmt)
    if fmt == 'shp':
        assert os.path.exists(path[:-4] + '.prj')
    want = set_acls(os.path.dirname(path))
    ok, errors, expected = commit(path)
    assert ok, errors
    assert rows(path) == expected
    assert acls(os.path.dirname(path)) == want
    assert all(os.stat(os.path.join(os.path.dirname(path), n)).st_mode & 0o777 == 0o640 for n in want)
