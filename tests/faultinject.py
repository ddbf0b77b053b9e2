"""Fault injection for the tests of commits and exports: a preloaded library (faultinject.c,
built here with the system's C compiler) makes the Nth write-side system call on a file fail,
and a child process runs the code under test with it.

A sweep runs the operation once with no fault to learn how many calls it makes
(`count`), then once for every N up to that count, and reads each outcome back with an
independent reader:

    lib = shim()
    total = run(lib, script, path='/the/data/dir', n=0).count
    for n in range(1, total + 1):
        r = run(lib, script, path='/the/data/dir', n=n, error='ENOSPC')
        ...
"""

import ctypes
import errno
import os
import subprocess
import sys
import tempfile
from dataclasses import dataclass

import hangwatch

_HERE = os.path.dirname(os.path.abspath(__file__))
_SOURCE = os.path.join(_HERE, 'faultinject.c')


def shim():
    """Builds the preloaded library once per source version and returns its path. Built under
    the build folder (or the system's temporary folder), beside and then renamed into place, so
    that parallel test processes never load a half-written library."""
    base = os.environ.get('VELM_BUILD_DIR') or tempfile.gettempdir()
    folder = os.path.join(base, 'faultinject')
    os.makedirs(folder, exist_ok=True)
    stamp = int(os.stat(_SOURCE).st_mtime_ns)
    target = os.path.join(folder, f'faultinject-{stamp}.so')
    if os.path.exists(target):
        return target
    fd, partial = tempfile.mkstemp(dir=folder, suffix='.so')
    os.close(fd)
    try:
        subprocess.run(['cc', '-shared', '-fPIC', '-O1', '-o', partial, _SOURCE, '-ldl',
                        '-lpthread'], check=True)
        os.replace(partial, target)
    finally:
        if os.path.exists(partial):
            os.unlink(partial)
    return target


def shim_or_skip():
    """The preloaded library, or the calling test skipped where no C compiler can build it."""
    import pytest
    try:
        return shim()
    except (OSError, subprocess.CalledProcessError) as e:
        pytest.skip('no C compiler for the fault-injection library: %s' % e)


# Python source that defines arm(), which starts the counting in a child run with armed=False.
ARM = 'import ctypes as _c\ndef arm():\n    _c.CDLL(None).velm_fault_arm(1)\n'


@dataclass
class Outcome:
    returncode: int
    stdout: str
    stderr: str
    count: int


def run(lib, script, *, path='', n=0, calls='all', error='ENOSPC', sticky=False, env=None,
        args=(), timeout=300, cwd=None, kill=False, armed=True, delay=None, no_flock=False, trace=None,
        evict=None):
    """Runs `script` (Python source) in a child of Debian's interpreter with the library
    preloaded. Only calls on paths containing `path` are counted; the `n`th fails with
    `error` (and every later one too when `sticky`), or with `kill` the child kills itself with
    SIGKILL at the `n`th. With `armed` false nothing is counted until the script calls `arm()`
    (the text ARM below, pasted into a script). Returns the child's outcome and the number of
    counted calls it made. `delay` (text, milliseconds) makes every unlink() of a path that
    contains the text wait that long first. With `no_flock` every flock() fails with ENOLCK
    whatever is counted (a file system without locks). `trace` (text, file) appends to the file a
    line "create PID INODE PATH" for each file created exclusively and "unlink PID INODE PATH" for
    each removal, of the paths that contain the text (see removals_of_others). With `evict` (text)
    every read of a file whose path contains the text first drops the kernel's caches of names
    and inodes, as memory pressure may at any moment (root only): on FAT, exFAT and FUSE the files
    not open then get new inode numbers. Sanitizer runtimes already preloaded stay first.
    The child hangs (hangwatch.Hang) when it and the children it forks use `timeout` seconds of
    processor time, or stay blocked for hangwatch's time without using any; never by the clock."""
    count_fd, count_file = tempfile.mkstemp(prefix='faultcount-')
    os.close(count_fd)
    child_env = dict(os.environ)
    child_env.update(env or {})
    preload = child_env.get('LD_PRELOAD', '')
    child_env['LD_PRELOAD'] = f'{preload} {lib}'.strip() if preload else lib
    child_env.update({
        'VELM_FAULT_CALLS': calls,
        'VELM_FAULT_PATH': path,
        'VELM_FAULT_N': str(n),
        'VELM_FAULT_STICKY': '1' if sticky else '0',
        'VELM_FAULT_ERRNO': error,
        'VELM_FAULT_COUNT': count_file,
        'VELM_FAULT_ACTION': 'kill' if kill else 'fail',
        'VELM_FAULT_ARMED': '1' if armed else '0',
        'VELM_FAULT_NO_FLOCK': '1' if no_flock else '0',
    })
    if trace:
        child_env.update({'VELM_FAULT_TRACE_PATH': trace[0], 'VELM_FAULT_TRACE': trace[1]})
    if evict:
        child_env['VELM_FAULT_EVICT'] = evict
    if delay:
        child_env.update({'VELM_FAULT_DELAY_PATH': delay[0], 'VELM_FAULT_DELAY_MS': str(int(delay[1]))})
    try:
        p = hangwatch.run([sys.executable, '-c', script, *args], env=child_env,
                          capture_output=True, text=True, cpu=timeout, cwd=cwd)
        with open(count_file) as f:
            text = f.read().strip()
        count = int(text) if text else 0
    finally:
        os.unlink(count_file)
    return Outcome(p.returncode, p.stdout, p.stderr, count)


def removals_of_others(trace_file, path):
    """From a trace written by run(trace=...): every removal of the file `path` that a process
    made while the file was one that another traced process had created, as (creator, remover)."""
    creators, found = {}, []
    if not os.path.exists(trace_file):
        return found
    with open(trace_file) as f:
        for line in f:
            parts = line.rstrip('\n').split(' ', 3)
            if len(parts) != 4 or parts[3] != path:
                continue
            what, pid, inode = parts[0], int(parts[1]), int(parts[2])
            if what == 'create':
                creators[inode] = pid
            elif what == 'unlink':
                creator = creators.pop(inode, None)
                if creator is not None and creator != pid:
                    found.append((creator, pid))
    return found


ERRORS = {'ENOSPC': errno.ENOSPC, 'EIO': errno.EIO, 'EACCES': errno.EACCES, 'EROFS': errno.EROFS,
          'EDQUOT': errno.EDQUOT, 'ENOLCK': errno.ENOLCK, 'EPERM': errno.EPERM,
          'ENOTSUP': errno.ENOTSUP, 'EXDEV': errno.EXDEV, 'EINVAL': errno.EINVAL}


def loaded():
    """In a child run under the library: the preloaded library, through which the fault is
    armed again (arm) and the calls of the last run counted (count)."""
    path = os.environ['LD_PRELOAD'].split()[-1]
    lib = ctypes.CDLL(path)
    lib.velm_fault_rearm.argtypes = [ctypes.c_long, ctypes.c_int, ctypes.c_int]
    lib.velm_fault_count.restype = ctypes.c_long
    return lib


def arm(lib, n, error='ENOSPC', sticky=False):
    """Resets the count and makes the `n`th counted call from now on fail (0: none)."""
    lib.velm_fault_rearm(n, ERRORS[error] if isinstance(error, str) else int(error), 1 if sticky else 0)


def count(lib):
    return lib.velm_fault_count()
