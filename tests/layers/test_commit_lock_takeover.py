"""The lock of commits on a file system without flock() (NFS without a lock manager, some FUSE
file systems), where the lock is a file created exclusively: a takeover of a stale lock that a
crash left half done, three commits then finding the stale lock at once with every removal slowed,
a takeover file that names no process, and takeover files left of lock files long gone. Every
outcome is read back with osgeo.ogr; which process removed which lock file is read from the
fault-injection library's trace."""

import datetime
import json
import os
import socket
import time

import pytest

import faultinject
from test_commit_file_systems import CHILD, RACER, child, gone_pid, lock_file, make_data, rows


@pytest.fixture(scope='module')
def lib():
    return faultinject.shim_or_skip()


def takeover_files(path):
    folder = os.path.dirname(path)
    return sorted(n for n in os.listdir(folder) if n.startswith('.%s.velm-lock.takeover' % os.path.basename(path)))


def test_a_takeover_left_by_a_crash_keeps_the_lock_exclusive(tmp_path, lib):
    """A commit killed while it took over a stale lock leaves its takeover file; three commits
    that then find the stale lock, each slowed before every removal of a lock or takeover file,
    still hold the lock one at a time: each answer is what the file holds, each addition once."""
    from concurrent.futures import ThreadPoolExecutor
    racers = 3
    # (start after the signal in s, slowing of every removal of a file of the data set in ms): the
    # second removes the first one's new takeover file as the crashed one's, and the third comes
    # while the first holds the takeover, so that a takeover by name lets two of them in at once
    timing = [(0, 300), (0.15, 300), (0.4, 900)]
    broken = []
    for round_ in range(3):
        path = make_data(str(tmp_path / ('round%d' % round_)), 'shp')
        listing = sorted(os.listdir(os.path.dirname(path)))
        go = str(tmp_path / ('go%d' % round_))
        trace = str(tmp_path / ('trace%d' % round_))

        def race(k):
            r = faultinject.run(lib, RACER, path=os.path.dirname(path), args=(path, str(k), go, str(timing[k][0])),
                                calls='lock', no_flock=True, delay=('data.shp', timing[k][1]),
                                trace=('.velm-lock', trace))
            assert r.returncode == 0 and r.stdout.strip(), r.stderr[-3000:]
            return json.loads(r.stdout.strip().splitlines()[-1])

        with ThreadPoolExecutor(max_workers=racers) as pool:
            futures = [pool.submit(race, k) for k in range(racers)]
            while not all(os.path.exists(go + '.ready%d' % k) or futures[k].done() for k in range(racers)):
                time.sleep(0.01)
            # (once every racer has opened its layer: an opening takes a stale lock over too)
            with open(lock_file(path), 'w') as f:
                f.write('%d %s\n' % (gone_pid(), socket.gethostname()))
            # a commit killed in its takeover, right before it removes the stale lock file
            r = faultinject.run(lib, CHILD, path=os.path.basename(lock_file(path)), args=(path,), calls='unlink', n=1,
                                kill=True, no_flock=True)
            assert r.returncode == -9, (r.returncode, r.stderr[-3000:])
            left = takeover_files(path)
            assert left and os.path.exists(lock_file(path)), os.listdir(os.path.dirname(path))
            # and found long after the crash
            for name in left:
                old = time.time() - 60
                os.utime(os.path.join(os.path.dirname(path), name), (old, old))
            open(go, 'w').close()
            outs = [f.result() for f in futures]
        found = [r[0] for r in rows(path)]
        # every answer is what the file holds: True with the addition in it once, False without it
        for k, o in enumerate(outs):
            if found.count(200 + k) != (1 if o['ok'] else 0):
                broken.append((round_, k, o, sorted(found)))
        # and no commit ever removed the lock file of another while that one held it
        taken = faultinject.removals_of_others(trace, lock_file(path))
        if taken:
            broken.append((round_, 'lock removed by another process', taken))
        assert sorted(n for n in found if n < 200) == [0, 1, 2, 3, 4], (round_, found)
        if not broken:
            # (one of them may wait longer than a commit waits for the lock, each slowed as it is,
            # and be refused: its answer is then False, and its addition is not in the file)
            assert any(o['ok'] for o in outs), (round_, outs)
            # the lock, the dead commit's takeover file and every new one are gone
            assert sorted(os.listdir(os.path.dirname(path))) == listing, round_
    assert not broken, broken


def test_a_takeover_file_that_names_no_process_is_named_and_taken_over_once_old(tmp_path, lib):
    path = make_data(str(tmp_path / 'nfs'), 'geojson')
    listing = sorted(os.listdir(os.path.dirname(path)))
    with open(lock_file(path), 'w') as f:
        f.write('%d %s\n' % (gone_pid(), socket.gethostname()))
    # killed as it writes its name into its takeover file: the file names no process
    r = faultinject.run(lib, CHILD, path='.takeover', args=(path,), calls='write', n=1, kill=True, no_flock=True)
    assert r.returncode == -9, r.stderr[-3000:]
    [left] = takeover_files(path)
    guard = os.path.join(os.path.dirname(path), left)
    assert os.path.getsize(guard) == 0
    out = child(lib, path, calls='lock', no_flock=True)
    assert not out['ok'] and out['modified'], out
    error = ' '.join(out['errors'])
    when = datetime.datetime.fromtimestamp(os.stat(guard).st_mtime + 10, datetime.timezone.utc).strftime('%Y-%m-%dT%H:%M:%S')
    assert 'The lock of data.geojson is being taken over from a commit that ended' in error, error
    assert 'which has ended' in error and guard in error and 'it is taken over from %s' % when in error, error
    assert 'is running' not in error, error
    assert len(rows(path)) == 5
    # once it is old, it is taken over; the lock and every takeover file of it go
    old = time.time() - 20
    os.utime(guard, (old, old))
    out = child(lib, path, calls='lock', no_flock=True)
    assert out['ok'], out['errors']
    assert len(rows(path)) == 6
    assert sorted(os.listdir(os.path.dirname(path))) == listing


def test_takeover_files_whose_lock_is_gone_are_removed(tmp_path, lib):
    path = make_data(str(tmp_path / 'nfs'), 'shp')
    listing = sorted(os.listdir(os.path.dirname(path)))
    # left by takeovers that ended half way, of lock files long gone (and one of an older form)
    for name in ('.data.shp.velm-lock.takeover', '.data.shp.velm-lock.takeover-1f-2-3', '.data.shp.velm-lock.takeover-1f-2-3.2'):
        with open(os.path.join(os.path.dirname(path), name), 'w') as f:
            f.write('%d %s\n' % (gone_pid(), socket.gethostname()))
    for no_flock in (True, False):
        out = child(lib, path, calls='lock', no_flock=no_flock)
        assert out['ok'], out['errors']
        assert sorted(os.listdir(os.path.dirname(path))) == listing
