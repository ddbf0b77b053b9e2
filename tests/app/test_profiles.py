import os
import time

import pytest
from PyQt5.QtCore import QCoreApplication, QObject
from PyQt5.QtGui import QIcon

from velm._core import VlmError, VlmUserProfile, VlmUserProfileManager

import hangwatch


@pytest.fixture
def manager(app, tmp_path):
    root = tmp_path / 'profiles'
    root.mkdir()
    return VlmUserProfileManager(str(root))


def test_resolve_profiles_folder(app, config_home):
    assert VlmUserProfileManager.resolveProfilesFolder('/base') == '/base/profiles'
    assert VlmUserProfileManager.resolveProfilesFolder(basePath='/b/') == '/b/profiles'
    default = VlmUserProfileManager.resolveProfilesFolder()
    assert default.startswith(config_home) and default.endswith('/profiles')


def test_create_list_delete(manager):
    assert manager.rootLocationIsSet()
    assert manager.allProfiles() == []
    err = manager.createUserProfile('alice')
    assert isinstance(err, VlmError) and err.isEmpty()
    manager.createUserProfile(name='bob')
    assert manager.allProfiles() == ['alice', 'bob']
    assert manager.profileExists('alice')
    assert manager.deleteProfile('alice').isEmpty()
    assert not manager.profileExists('alice')
    assert not manager.deleteProfile('alice').isEmpty()


@pytest.mark.parametrize('bad', ['../evil', 'a/b', '..', 'a\\b', '', 'x/../../y'])
def test_bad_names_are_refused_before_anything_happens(manager, tmp_path, bad):
    outside = tmp_path / 'evil'
    outside.mkdir(exist_ok=True)
    (outside / 'keep.txt').write_text('x')
    assert not manager.createUserProfile(bad).isEmpty()
    assert not manager.deleteProfile(bad).isEmpty()
    assert manager.profileForName(bad) is None
    assert not manager.profileExists(bad)
    manager.loadUserProfile(bad)
    assert (outside / 'keep.txt').exists()
    assert manager.allProfiles() == []
    assert sorted(os.listdir(tmp_path)) == ['evil', 'profiles']


def test_get_profile_defaults(manager, tmp_path):
    p = manager.getProfile(initSettings=False)
    assert isinstance(p, VlmUserProfile)
    assert p.name() == 'default'
    assert os.path.isdir(p.folder())
    assert manager.getProfile('', True, False).name() == 'default'
    assert manager.getProfile('missing', createNew=False, initSettings=False) is None
    other = manager.getProfile(defaultProfile='other', initSettings=False)
    assert other.folder() == str(tmp_path / 'profiles' / 'other')


def test_profile_object(manager, tmp_path):
    manager.createUserProfile('carol')
    p = manager.profileForName('carol')
    assert p.validate().isEmpty()
    assert p.alias() == 'carol'
    assert p.setAlias('Carol C.').isEmpty()
    assert p.alias() == 'Carol C.'
    assert VlmUserProfile(p).alias() == 'Carol C.'
    assert isinstance(p.icon(), QIcon)
    gone = VlmUserProfile(str(tmp_path / 'nowhere'))
    assert not gone.validate().isEmpty()
    assert not gone.setAlias('x').isEmpty()


def test_active_profile_and_default_name(manager):
    assert manager.userProfile() is None
    manager.createUserProfile('one')
    manager.createUserProfile('two')
    manager.setActiveUserProfile('one')
    manager.setActiveUserProfile('two')
    assert manager.userProfile().name() == 'one'
    assert manager.defaultProfileName() == 'default'
    manager.setDefaultProfileName('two')
    assert manager.defaultProfileName() == 'two'
    manager.setDefaultFromActive()
    assert manager.defaultProfileName() == 'one'
    assert os.path.exists(os.path.join(manager.rootLocation(), 'profiles.ini'))


def test_load_user_profile_runs_no_shell(manager, tmp_path, monkeypatch, capfd):
    # The name goes to the new instance as one argument. A shell would first run the command
    # substitution (its text on the shared standard error), then start the program, which
    # refuses its arguments on the same stream: once that refusal is there, anything a shell
    # ran is there before it.
    monkeypatch.chdir(tmp_path)
    name = 'x$(echo injected >&2; touch pwned)'
    assert manager.createUserProfile(name).isEmpty()
    manager.loadUserProfile(name)
    seen = []

    def read():
        QCoreApplication.processEvents()
        time.sleep(0.01)
        seen.append(capfd.readouterr().err)
    hangwatch.wait_until(lambda: '--profile' in ''.join(seen), between=read)
    seen = ''.join(seen)
    assert '--profile' in seen, seen
    assert 'injected' not in seen and not (tmp_path / 'pwned').exists()


def test_notification(manager, tmp_path):
    assert not manager.isNewProfileNotificationEnabled()
    changes = []
    manager.profilesChanged.connect(lambda: changes.append(1))
    manager.setNewProfileNotificationEnabled(True)
    assert manager.isNewProfileNotificationEnabled()
    manager.createUserProfile('new')
    hangwatch.wait_until(lambda: changes, between=lambda: (QCoreApplication.processEvents(), time.sleep(0.02)))
    assert changes
    manager.setNewProfileNotificationEnabled(False)


def test_manager_ownership_and_arguments(app, tmp_path):
    parent = QObject()
    m = VlmUserProfileManager(str(tmp_path), parent)
    assert m.parent() is parent
    assert m.rootLocation() == str(tmp_path)
    m.setRootLocation(rootProfileLocation=str(tmp_path / 'r'))
    assert m.rootLocation() == str(tmp_path / 'r')
    empty = VlmUserProfileManager()
    assert not empty.rootLocationIsSet()
    assert empty.getProfile() is None
    with pytest.raises(TypeError):
        m.profileExists(1)


def test_get_profile_initialises_settings(run_script, tmp_path):
    done = run_script('''
import sys
from velm._core import VlmApplication, VlmSettings, VlmUserProfileManager
app = VlmApplication([b'p'], True)
manager = VlmUserProfileManager(sys.argv[0].rsplit('/', 1)[0] + '/root')
profile = manager.getProfile()
print(profile.name())
print(VlmSettings().fileName().startswith(profile.folder() + '/'))
''')
    assert done.returncode == 0, done.stderr
    assert done.stdout.split() == ['default', 'True']
    assert (tmp_path / 'root' / 'default').is_dir()


@pytest.mark.parametrize('root', ['\x00', '\x00/x', 'a\x00b'])
def test_root_with_zero_character_is_not_taken(app, tmp_path, monkeypatch, root):
    # A zero character would cut the path short at the system ("\0/x" would be "/").
    monkeypatch.chdir(tmp_path)
    keep = tmp_path / 'keep'
    keep.mkdir()
    m = VlmUserProfileManager(root)
    assert not m.rootLocationIsSet()
    assert not m.profileExists('keep')
    assert not m.deleteProfile('keep').isEmpty()
    assert not m.createUserProfile('new').isEmpty()
    m.setDefaultProfileName('x')
    assert keep.is_dir()
    assert sorted(os.listdir(tmp_path)) == ['keep']


def test_delete_refuses_links_and_profile_files(manager, tmp_path):
    outside = tmp_path / 'outside'
    outside.mkdir()
    (outside / 'data.txt').write_text('x')
    os.symlink(str(outside), os.path.join(manager.rootLocation(), 'link'))
    assert not manager.deleteProfile('link').isEmpty()
    assert (outside / 'data.txt').exists()
    (tmp_path / 'profiles' / 'file').write_text('x')
    assert not manager.deleteProfile('file').isEmpty()
    assert (tmp_path / 'profiles' / 'file').exists()


@pytest.mark.parametrize('folder', ['', '\x00', '\x00/tmp'])
def test_profile_without_usable_folder(app, folder, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    p = VlmUserProfile(folder)
    assert not p.validate().isEmpty()
    assert not p.setAlias('x').isEmpty()
    p.initSettings()
    assert not os.path.exists('/profile.ini') or os.path.getmtime('/profile.ini') < time.time() - 60


@pytest.mark.parametrize('name', ['\udcff', 'a\udcffb', 'tab\there', 'nl\n'])
def test_names_that_do_not_survive_encoding_are_refused(manager, name):
    # An unpaired surrogate is dropped when the path is encoded: "<root>/\udcff" would name
    # the root folder itself.
    root = manager.rootLocation()
    manager.createUserProfile('keep')
    assert not manager.createUserProfile(name).isEmpty()
    assert not manager.profileExists(name)
    assert not manager.deleteProfile(name).isEmpty()
    assert manager.profileForName(name) is None
    assert os.path.isdir(os.path.join(root, 'keep'))


def test_roots_that_do_not_survive_encoding_are_not_taken(app):
    # Only operations that cannot touch the file system are tried with such a root.
    for root in ['\udcff', 'x/\udcff']:
        m = VlmUserProfileManager(root)
        assert not m.rootLocationIsSet()
        assert m.allProfiles() == []
    p = VlmUserProfile('\udcff')
    assert not p.validate().isEmpty()


def test_non_ascii_profile_names(manager):
    assert manager.createUserProfile('\u00e9t\u00e9').isEmpty()
    assert manager.profileExists('\u00e9t\u00e9')
    assert manager.deleteProfile('\u00e9t\u00e9').isEmpty()
