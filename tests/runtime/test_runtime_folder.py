"""Qt's runtime folder: a script run as the README runs it (XDG_RUNTIME_DIR unset, as in a
container or a CI job) that imports velm and then makes its application prints nothing of Qt's
on stderr; the folder named is the one Qt falls back on, and is named only when it is a folder
of the user's own that no one else can enter. Each case runs in a new interpreter."""

import os
import pwd
import stat
import sys

import pytest

import hangwatch

SCRIPT = """
import os
import velm
from PyQt5.QtWidgets import QApplication
app = QApplication(['runtime'])
print(os.environ.get('XDG_RUNTIME_DIR', ''))
"""


def run_child(tmp_path, runtime=None):
    env = {k: v for k, v in os.environ.items() if k != 'XDG_RUNTIME_DIR'}
    env.update(TMPDIR=str(tmp_path / 'tmp'), QT_QPA_PLATFORM='offscreen')
    if runtime is not None:
        env['XDG_RUNTIME_DIR'] = runtime
    r = hangwatch.run([sys.executable, '-c', SCRIPT], env=env, capture_output=True, text=True, cpu=60)
    assert r.returncode == 0, r.stderr
    return r.stdout.strip(), r.stderr


@pytest.fixture
def qt_folder(tmp_path):
    """The folder Qt falls back on in this test's temporary folder."""
    (tmp_path / 'tmp').mkdir()
    return str(tmp_path / 'tmp' / ('runtime-' + pwd.getpwuid(os.geteuid()).pw_name))


def test_unset_the_folder_qt_falls_back_on_is_named_and_qt_is_quiet(tmp_path, qt_folder):
    named, stderr = run_child(tmp_path)
    assert 'XDG_RUNTIME_DIR' not in stderr and 'QStandardPaths' not in stderr, stderr
    assert named == qt_folder
    st = os.lstat(qt_folder)
    assert stat.S_ISDIR(st.st_mode) and stat.S_IMODE(st.st_mode) == 0o700 and st.st_uid == os.geteuid()
    # a second run uses the folder made by the first
    assert run_child(tmp_path) == (qt_folder, '')


def test_a_folder_the_session_names_is_kept(tmp_path, qt_folder):
    own = tmp_path / 'own'
    own.mkdir(mode=0o700)
    assert run_child(tmp_path, str(own)) == (str(own), '')
    assert not os.path.exists(qt_folder)


@pytest.mark.parametrize('kind', ['open to others', 'symbolic link', 'file'])
def test_a_fallback_that_is_not_the_users_own_folder_is_not_named(tmp_path, qt_folder, kind):
    if kind == 'open to others':
        os.mkdir(qt_folder)
        os.chmod(qt_folder, 0o755)
    elif kind == 'symbolic link':
        target = tmp_path / 'elsewhere'
        target.mkdir(mode=0o700)
        os.symlink(str(target), qt_folder)
    else:
        open(qt_folder, 'w').close()
    before = os.lstat(qt_folder)
    named, _ = run_child(tmp_path)
    assert named == ''
    after = os.lstat(qt_folder)
    assert (stat.S_IFMT(after.st_mode), after.st_ino) == (stat.S_IFMT(before.st_mode), before.st_ino)
