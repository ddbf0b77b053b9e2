"""Fixtures of the application-services tests.

Settings, profiles and logs go under the user's configuration location; it is pointed at a
temporary directory before the module is imported, so that no test touches the real one.
"""

import os
import sys
import tempfile
import textwrap

import pytest

import hangwatch

_CONFIG_HOME = tempfile.mkdtemp(prefix='velm-app-tests-')
os.environ['XDG_CONFIG_HOME'] = os.path.join(_CONFIG_HOME, 'config')
os.environ['HOME'] = os.path.join(_CONFIG_HOME, 'home')
os.environ.setdefault('XDG_RUNTIME_DIR', os.path.join(_CONFIG_HOME, 'runtime'))
for d in (os.environ['XDG_CONFIG_HOME'], os.environ['HOME'], os.environ['XDG_RUNTIME_DIR']):
    os.makedirs(d, mode=0o700, exist_ok=True)

from PyQt5.QtWidgets import QApplication  # noqa: E402

import velm  # noqa: E402
from velm._core import VlmApplication  # noqa: E402

# The folder that holds the velm package, for scripts run in a fresh interpreter.
_PACKAGE_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(velm.__file__)))


_KEEP = []


@pytest.fixture(scope='session')
def app():
    """The one application object of the test process."""
    existing = QApplication.instance()
    if existing is not None:
        return existing
    application = VlmApplication([b'velm-tests'], True)
    # Kept on the module so that it outlives every test of the session.
    _KEEP.append(application)
    return application


@pytest.fixture
def config_home():
    """The temporary configuration location of this test process."""
    return os.environ['XDG_CONFIG_HOME']


@pytest.fixture
def run_script(tmp_path):
    """Runs a Python script in a fresh interpreter (one application object per process) and
    returns the completed process. The script's configuration location is a new temporary
    directory; the script can import hangwatch. It hangs when it used `cpu` seconds of
    processor time or stayed blocked (hangwatch)."""
    def run(code, env=None, cpu=300):
        script = tmp_path / 'script.py'
        script.write_text(textwrap.dedent(code))
        e = dict(os.environ)
        e['XDG_CONFIG_HOME'] = str(tmp_path / 'config')
        e['PYTHONPATH'] = _PACKAGE_ROOT
        e.update(env or {})
        e = hangwatch.child_env(e)
        return hangwatch.run([sys.executable, str(script)], env=e, capture_output=True,
                             text=True, cpu=cpu * hangwatch.SCALE, cwd=str(tmp_path))
    return run
