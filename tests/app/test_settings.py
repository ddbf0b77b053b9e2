import pytest
from PyQt5.QtCore import QObject, QSettings

from velm._core import VlmSettings


@pytest.fixture
def global_ini(tmp_path):
    path = tmp_path / 'global.ini'
    path.write_text('[core]\nfromGlobal=42\nshared=global\n\n[extra]\nkey=1\n')
    return str(path)


def test_section_values():
    assert [VlmSettings.NoSection, VlmSettings.Core, VlmSettings.Gui, VlmSettings.Server,
            VlmSettings.Plugins, VlmSettings.Auth, VlmSettings.App, VlmSettings.Providers,
            VlmSettings.Misc] == list(range(9))


def test_user_store_under_config_location(app, config_home):
    s = VlmSettings()
    assert s.fileName().startswith(config_home)
    s.setValue('test/number', 5)
    assert s.value('test/number', type=int) == 5
    assert s.contains('test/number')
    s.remove('test')
    assert not s.contains('test/number')


def test_two_stores(tmp_path, global_ini):
    assert VlmSettings.setGlobalSettingsPath(global_ini)
    assert not VlmSettings.setGlobalSettingsPath(str(tmp_path / 'missing.ini'))
    assert VlmSettings.globalSettingsPath() == global_ini
    try:
        s = VlmSettings(str(tmp_path / 'user.ini'), QSettings.IniFormat)
        assert s.value('fromGlobal', section=VlmSettings.Core) == '42'
        assert s.value('fromGlobal', type=int, section=VlmSettings.Core) == 42
        assert s.value('core/fromGlobal', 0, int) == 42
        assert s.contains('fromGlobal', VlmSettings.Core)
        s.setValue('shared', 'user', VlmSettings.Core)
        assert s.value('core/shared') == 'user'
        s.remove('shared', VlmSettings.Core)
        assert s.value('core/shared') == 'global'    # the global store is read-only
        s.clear()
        assert s.value('fromGlobal', section=VlmSettings.Core) == '42'
        assert 'extra' in s.globalChildGroups()
        s.setValue('mine/x', 1)
        assert 'mine' not in s.globalChildGroups()
        assert {'mine', 'core', 'extra'} <= set(s.childGroups())
    finally:
        # The global path cannot be unset: later tests get an empty global store.
        empty = tmp_path / 'empty.ini'
        empty.write_text('')
        VlmSettings.setGlobalSettingsPath(str(empty))


def test_value_defaults_and_types(tmp_path):
    s = VlmSettings(str(tmp_path / 'u.ini'), QSettings.IniFormat)
    assert s.value('missing') is None
    assert s.value('missing', 'dflt') == 'dflt'
    assert s.value('missing', 3, int) == 3
    s.setValue('flag', True)
    s.setValue('list', ['a', 'b'])
    assert s.value('flag', type=bool) is True
    assert s.value('list', type=list) == ['a', 'b']
    s.setValue('word', 'abc')
    with pytest.raises(TypeError):
        s.value('word', type=int)
    with pytest.raises(TypeError):
        s.value('word', type=0)
    # a type given by name is refused (PyQt5's conversion would read freed memory)
    with pytest.raises(TypeError, match='type object'):
        s.value('word', type='x' * 100000)
    assert s.value(key='word', section=VlmSettings.NoSection) == 'abc'


def test_prefixed_key_and_groups(tmp_path):
    s = VlmSettings(str(tmp_path / 'u.ini'), QSettings.IniFormat)
    assert s.prefixedKey('x', VlmSettings.Core) == 'core/x'
    assert s.prefixedKey('/x', VlmSettings.NoSection) == 'x'
    with pytest.raises(TypeError):
        s.prefixedKey('x')
    s.beginGroup('grp', VlmSettings.Gui)
    s.setValue('k', 1)
    assert s.childKeys() == ['k']
    s.endGroup()
    assert s.value('gui/grp/k', type=int) == 1
    assert 'gui/grp/k' in s.allKeys()


def test_arrays(tmp_path):
    s = VlmSettings(str(tmp_path / 'u.ini'), QSettings.IniFormat)
    s.beginWriteArray('a')
    for i in range(3):
        s.setArrayIndex(i)
        s.setValue('v', i * 10)
    s.endArray()
    s.sync()
    assert s.beginReadArray('a') == 3
    values = []
    for i in range(3):
        s.setArrayIndex(i)
        values.append(s.value('v', type=int))
    s.endArray()
    assert values == [0, 10, 20]


def test_constructor_overloads(tmp_path):
    parent = QObject()
    s = VlmSettings(parent)
    assert s.parent() is parent
    assert VlmSettings().fileName()
    assert VlmSettings(str(tmp_path / 'a.ini'), QSettings.IniFormat).fileName() == str(tmp_path / 'a.ini')
    assert 'org' in VlmSettings(QSettings.UserScope, 'org').fileName()
    assert 'org2' in VlmSettings(QSettings.IniFormat, QSettings.UserScope, 'org2', 'app').fileName()
    assert 'org3' in VlmSettings('org3', 'app').fileName()
    del parent   # the settings object stays owned by Python
    with pytest.raises(TypeError):
        VlmSettings(1, 2, 3, 4, 5, 6)
    with pytest.raises(TypeError):
        VlmSettings().endGroup(x=1)
