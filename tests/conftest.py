"""Shared fixtures of the test suite.

Tests run against the build tree: CTest sets PYTHONPATH to <build>/python and
QT_QPA_PLATFORM=offscreen.
"""

import atexit
import os
import shutil
import sys
import tempfile

import pytest

# --velm-shard=K/N: CTest runs the long files as several entries, each with its part of the cases
from sharding import (pytest_addoption, pytest_collection_modifyitems,  # noqa: F401
                      pytest_configure, pytest_sessionfinish)

# Under CTest (VELM_OWN_SESSION=1 in each entry's environment) every test process runs in a
# session of its own, as the children hangwatch starts do. Where the kernel shares the processors
# among sessions (autogroup scheduling), the entries CTest runs side by side would otherwise share
# one session's part, and on a machine that other sessions keep busy get a few percent of it
# together. Out of CTest's session an entry no longer hears the terminal's Ctrl-C: it is ended
# when CTest ends. Run by hand, pytest stays in the terminal's session.
def _own_session():
    if os.environ.get('VELM_OWN_SESSION') != '1' or os.getsid(0) == os.getpid():
        return
    try:
        os.setsid()
    except OSError:
        return
    import ctypes
    import signal
    try:
        ctypes.CDLL(None, use_errno=True).prctl(1, int(signal.SIGTERM))  # PR_SET_PDEATHSIG
    except (OSError, AttributeError):
        pass
    # CTest may have ended before the death signal was asked for
    if os.getppid() == 1:
        os._exit(1)


_own_session()


# With VELM_TEST_SLOT_GB=G set (scripts/sanitize sets it), each test process first takes one of
# this machine's test slots, one per G gigabytes of three quarters of its memory, or
# VELM_TEST_SLOTS. Under the sanitizers a test process and its sweep child hold a gigabyte or more
# together; each run chooses its jobs from the memory it sees free at its start, and runs started
# at the same time each see all of it: the slots, shared by every run of this user on the
# machine, keep them together within the memory. A slot is a lock on a file in
# VELM_TEST_SLOT_DIR (default: a folder of this user's in $TMPDIR or /tmp), held by this process
# until it ends, however it ends. Where no lock can be taken, the tests run at once. The process
# says which slot it took (or that it took none): the entry's time limit counts from there.
def _slot_count():
    given = os.environ.get('VELM_TEST_SLOTS')
    if given:
        if not given.isdigit() or int(given) < 1:
            raise SystemExit('VELM_TEST_SLOTS must be a positive whole number, not %r' % given)
        return int(given)
    try:
        size = float(os.environ['VELM_TEST_SLOT_GB'])
    except ValueError:
        raise SystemExit('VELM_TEST_SLOT_GB must be a number of gigabytes, not %r'
                         % os.environ['VELM_TEST_SLOT_GB']) from None
    total_kb = 0
    with open('/proc/meminfo') as f:
        for line in f:
            if line.startswith('MemTotal:'):
                total_kb = int(line.split()[1])
    return max(1, int(total_kb * 3 / 4 / (size * 1024 * 1024)))


def _say(text):
    # to the process's own standard error: pytest captures sys.stderr while it loads this file
    os.write(2, text.encode() + b'\n')


def _take_test_slot():
    if not os.environ.get('VELM_TEST_SLOT_GB') and not os.environ.get('VELM_TEST_SLOTS'):
        return None
    import fcntl
    import time
    slots = _slot_count()
    folder = os.environ.get('VELM_TEST_SLOT_DIR') or os.path.join(
        tempfile.gettempdir(), 'velm-test-slots-%d' % os.getuid())
    waiting = 'waiting for one of the %d test slots of this machine' % slots

    def none(why):
        # CTest's clock of this entry starts again at this line, as at a slot taken
        # (cmake/TestLimits.cmake)
        _say('took no test slot: %s' % why)

    try:
        os.makedirs(folder, exist_ok=True)
        queue = open(os.path.join(folder, 'queue'), 'ab')
    except OSError as e:
        none('%s cannot be used (%s); running at once' % (folder, e.strerror))
        return None
    said = False
    # The processes that wait line up on the queue's lock, and only the first of them looks
    # for a free slot: a process that a run starts as another ends must not take the slot
    # before one that has waited for it (under a load, a process looking every half second
    # could wait for ever).
    try:
        try:
            fcntl.flock(queue, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            _say(waiting)
            said = True
            fcntl.flock(queue, fcntl.LOCK_EX)
    except OSError as e:
        queue.close()
        none('the queue of %s cannot be locked (%s); running at once' % (folder, e.strerror))
        return None
    # each process starts looking at a slot of its own, so that many starting at once do not
    # all try the same one first
    first = os.getpid() % slots
    try:
        while True:
            for i in range(slots):
                k = (first + i) % slots
                try:
                    f = open(os.path.join(folder, 'slot%d' % k), 'ab')
                except OSError as e:
                    none('%s cannot be used (%s); running at once' % (folder, e.strerror))
                    return None
                try:
                    fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
                    _say('took test slot %d of %d' % (k + 1, slots))
                    return f
                except BlockingIOError:
                    f.close()
                except OSError as e:
                    f.close()
                    none('%s cannot be locked (%s); running at once' % (folder, e.strerror))
                    return None
            if not said:
                _say(waiting)
                said = True
            time.sleep(0.2)
    finally:
        queue.close()


_TEST_SLOT = _take_test_slot()

# Every test process writes settings, caches and user data into folders of its own: under the
# user's shared locations, test processes running in parallel would read each other's settings
# and remove each other's caches. Set before any test module imports the library.
_PRIVATE_ROOT = os.path.join(os.environ.get('VELM_BUILD_DIR') or tempfile.gettempdir(), 'test-home')
os.makedirs(_PRIVATE_ROOT, exist_ok=True)
_PRIVATE = tempfile.mkdtemp(prefix=f'{os.getpid()}-', dir=_PRIVATE_ROOT)
atexit.register(shutil.rmtree, _PRIVATE, True)
for _name, _sub in (('XDG_CONFIG_HOME', 'config'), ('XDG_CACHE_HOME', 'cache'),
                    ('XDG_DATA_HOME', 'data')):
    os.environ[_name] = os.path.join(_PRIVATE, _sub)
    os.makedirs(os.environ[_name], mode=0o700, exist_ok=True)


@pytest.fixture
def excepthook():
    """Installs a custom sys.excepthook for the duration of a test and yields the list of
    (type, value) pairs it received.

    PyQt5's handler of errors in Python reimplementations of library virtuals aborts the
    process while the default hook is installed; with a custom hook it reports the error
    and the library receives the virtual's failure value. Tests that check failure values
    use this fixture.
    """
    seen = []

    def hook(exc_type, exc_value, exc_tb):
        seen.append((exc_type, exc_value))

    old = sys.excepthook
    sys.excepthook = hook
    try:
        yield seen
    finally:
        sys.excepthook = old


@pytest.fixture
def message_log():
    """Collects the messages that reach the application's log: call it with a tag to get the
    list of the texts logged under that tag from then on, for the rest of the test."""
    from velm._core import Velm, VlmApplication
    signal = VlmApplication.messageLog().messageReceived[str, str, Velm.MessageLevel]
    slots = []

    def collect(tag):
        seen = []

        def received(message, message_tag, level):
            if message_tag == tag:
                seen.append(message)

        signal.connect(received)
        slots.append(received)
        return seen

    yield collect
    for received in slots:
        signal.disconnect(received)
