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
