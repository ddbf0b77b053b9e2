"""Colour schemes and their registry: GPL palette files, settings, project entries and the
ownership of registered schemes.

The user's configuration location points at a temporary folder before the library reads
any setting, so the recent and standard colours and the palettes folder are the test's own.
"""

import gc
import os
import tempfile

_CONFIG = tempfile.mkdtemp(prefix='velm-schemes-tests-')
os.environ['XDG_CONFIG_HOME'] = os.path.join(_CONFIG, 'config')
os.environ['HOME'] = os.path.join(_CONFIG, 'home')

import pytest  # noqa: E402
from PyQt5.QtCore import QCoreApplication, QSettings, Qt  # noqa: E402
from PyQt5.QtGui import QColor  # noqa: E402

from velm._core import (  # noqa: E402
    VlmApplication, VlmColorScheme, VlmColorSchemeRegistry, VlmCustomColorScheme,
    VlmGplColorScheme, VlmProject, VlmProjectColorScheme, VlmRecentColorScheme,
    VlmUserColorScheme)

QCoreApplication.setOrganizationName('VelmSchemesTests')
QCoreApplication.setApplicationName('schemes')
for _fmt in (QSettings.NativeFormat, QSettings.IniFormat):
    QSettings.setPath(_fmt, QSettings.UserScope, os.path.join(_CONFIG, 'settings'))


def palettes_folder():
    folder = os.path.join(VlmApplication.velmSettingsDirPath(), 'palettes')
    assert os.path.realpath(folder).startswith(os.path.realpath(_CONFIG))
    os.makedirs(folder, exist_ok=True)
    return folder


def parse_gpl(path):
    """An independent reader of GPL palettes: (name, [(r, g, b, label)])."""
    with open(path, encoding='utf-8') as f:
        lines = f.read().splitlines()
    assert lines[0] == 'GIMP Palette'
    name = None
    colors = []
    for line in lines[1:]:
        if line.startswith('Name:'):
            name = line[5:].strip()
        elif line.startswith('#') or not line.strip():
            continue
        else:
            parts = line.split(None, 3)
            colors.append((int(parts[0]), int(parts[1]), int(parts[2]), parts[3] if len(parts) > 3 else ''))
    return name, colors


def rgb_names(colors):
    return [(c.red(), c.green(), c.blue(), n) for c, n in colors]


class TupleScheme(VlmColorScheme):
    def __init__(self, colors=None):
        super().__init__()
        self.colors = colors or [(QColor(1, 2, 3), 'one')]

    def schemeName(self):
        return 'Tuple'

    def fetchColors(self, context='', baseColor=QColor()):
        return list(self.colors)


class FileScheme(VlmGplColorScheme):
    def __init__(self, path):
        super().__init__()
        self.path = path

    def schemeName(self):
        return 'File scheme'

    def clone(self):
        return FileScheme(self.path)

    def gplFilePath(self):
        return self.path

    def isEditable(self):
        return True


# ---- the interface


def test_abstract_classes_refused():
    with pytest.raises(TypeError):
        VlmColorScheme()
    with pytest.raises(TypeError):
        VlmGplColorScheme()


def test_python_subclass_defaults_and_abstract_clone():
    s = TupleScheme()
    assert int(s.flags()) == 1
    assert s.isEditable() is False
    assert s.setColors([(QColor(0, 0, 0), 'x')]) is False
    assert rgb_names(s.fetchColors()) == [(1, 2, 3, 'one')]
    with pytest.raises(TypeError):
        VlmColorScheme.fetchColors(VlmRecentColorScheme())


def test_scheme_flags():
    F = VlmColorScheme.SchemeFlags
    assert F(VlmColorScheme.ShowInAllContexts) == VlmColorScheme.ShowInColorDialog | VlmColorScheme.ShowInColorButtonMenu
    assert not (F(3) == 3)
    assert not bool(F())
    assert int(~F()) == -1 and hash(~F()) == 4294967295
    f = F()
    g = f
    f |= VlmColorScheme.ShowInColorButtonMenu
    assert f is g and int(f) == 2
    with pytest.raises(TypeError):
        f |= 'x'


@pytest.mark.parametrize('cls,name,flags,editable', [
    (VlmRecentColorScheme, 'Recent colors', 3, False),
    (VlmCustomColorScheme, 'Standard colors', 3, True),
    (VlmProjectColorScheme, 'Project colors', 3, True),
])
def test_fixed_schemes(cls, name, flags, editable):
    s = cls()
    assert s.schemeName() == name
    assert int(s.flags()) == flags
    assert s.isEditable() is editable
    c = s.clone()
    assert type(c) is cls and c is not s


# ---- storage


def test_gpl_subclass_writes_and_reads_palette(tmp_path):
    path = str(tmp_path / 'mine.gpl')
    s = FileScheme(path)
    colors = [(QColor(255, 0, 0), 'red'), (QColor(0, 128, 255), 'sky blue'), (QColor(1, 2, 3), '')]
    assert s.setColors(colors)
    name, parsed = parse_gpl(path)
    assert name == 'File scheme'
    assert parsed == [(255, 0, 0, 'red'), (0, 128, 255, 'sky blue'), (1, 2, 3, '#ff010203')]
    assert rgb_names(s.fetchColors()) == parsed
    assert FileScheme(str(tmp_path / 'missing.gpl')).fetchColors() == []


def test_user_scheme_reads_palette_from_profile():
    folder = palettes_folder()
    path = os.path.join(folder, 'earth.gpl')
    with open(path, 'w', encoding='utf-8') as f:
        f.write('GIMP Palette\nName: Earth tones\nColumns: 4\n#\n139  69  19\tsaddle\n 34 139  34 forest green\n')
    s = VlmUserColorScheme('earth.gpl')
    assert s.schemeName() == 'Earth tones'
    assert s.isEditable()
    assert rgb_names(s.fetchColors()) == [(139, 69, 19, 'saddle'), (34, 139, 34, 'forest green')]
    assert s.gplFilePath() == path
    assert s.setColors([(QColor(10, 20, 30), 'dark')])
    assert parse_gpl(path) == ('Earth tones', [(10, 20, 30, 'dark')])

    s.setName('Renamed')
    copy = VlmUserColorScheme(s)
    assert copy.schemeName() == 'Renamed' and copy.isEditable() and copy.gplFilePath() == path
    assert type(s.clone()) is VlmUserColorScheme

    assert int(s.flags()) == 1
    s.setShowSchemeInMenu(True)
    assert int(s.flags()) == 3
    s.setShowSchemeInMenu(False)
    assert int(s.flags()) == 1

    assert s.erase()
    assert not os.path.exists(path)
    assert not s.erase()


@pytest.mark.parametrize('hostile', ['../victim.gpl', '../../victim.gpl', 'sub/victim.gpl',
                                     'sub\\victim.gpl', '..', '.', '', '/tmp/victim.gpl'])
def test_user_scheme_confined_to_palettes_folder(hostile, tmp_path):
    folder = palettes_folder()
    # a file just outside the palettes folder, which a hostile name would reach
    victim = os.path.join(os.path.dirname(folder), 'victim.gpl')
    with open(victim, 'w') as f:
        f.write('GIMP Palette\nName: victim\n1 2 3 a\n')
    try:
        s = VlmUserColorScheme(hostile)
        assert s.gplFilePath() == ''
        assert s.fetchColors() == []
        assert not s.setColors([(QColor(1, 1, 1), 'x')])
        assert not s.erase()
        assert os.path.exists(victim)
        assert parse_gpl(victim) == ('victim', [(1, 2, 3, 'a')])
    finally:
        os.remove(victim)


def test_recent_colors_in_settings():
    assert VlmRecentColorScheme.addRecentColor(Qt.red) is None
    VlmRecentColorScheme.addRecentColor(QColor(0, 0, 255, 100))
    VlmRecentColorScheme.addRecentColor(QColor(255, 0, 0))
    assert VlmRecentColorScheme.lastUsedColor() == QColor(255, 0, 0)
    assert [c.name() for c, _ in VlmRecentColorScheme().fetchColors()][:2] == ['#ff0000', '#0000ff']
    with pytest.raises(TypeError):
        VlmRecentColorScheme.addRecentColor(None)
    for i in range(30):
        VlmRecentColorScheme.addRecentColor(QColor(i, i, i))
    assert len(VlmRecentColorScheme().fetchColors()) == 20
    QSettings().sync()
    stored = QSettings().value('colors/recent')
    assert stored[0] == '#ff1d1d1d'


def test_standard_colors_in_settings():
    s = VlmCustomColorScheme()
    assert len(s.fetchColors()) > 0
    assert s.setColors([(QColor(5, 6, 7), 'five'), (QColor(8, 9, 10, 128), 'eight')])
    assert rgb_names(VlmCustomColorScheme().fetchColors()) == [(5, 6, 7, 'five'), (8, 9, 10, 'eight')]
    assert VlmCustomColorScheme().fetchColors()[1][0].alpha() == 128
    QSettings().sync()
    assert list(QSettings().value('colors/palettelabels')) == ['five', 'eight']


def test_project_colors_in_project_entries(tmp_path):
    project = VlmProject.instance()
    s = VlmProjectColorScheme()
    assert s.setColors([(QColor(200, 100, 50), 'brick'), (QColor(0, 0, 0), 'black')])
    assert project.readListEntry('Palette', '/Labels')[0] == ['brick', 'black']
    assert rgb_names(VlmProjectColorScheme().fetchColors()) == [(200, 100, 50, 'brick'), (0, 0, 0, 'black')]
    # the colours are saved with the project
    path = str(tmp_path / 'colours.vlm')
    assert project.write(path)
    text = open(path, encoding='utf-8').read()
    assert 'Palette' in text and 'brick' in text and '#ffc86432' in text
    assert s.setColors([])
    assert VlmProjectColorScheme().fetchColors() == []


# ---- the registry


def test_empty_registry():
    r = VlmColorSchemeRegistry()
    assert r.schemes() == []
    assert r.randomStyleColorScheme() is None
    assert r.fetchRandomStyleColor().isValid()


def test_registry_owns_added_schemes():
    r = VlmColorSchemeRegistry()
    s = TupleScheme()
    recent = VlmRecentColorScheme()
    r.addColorScheme(s)
    r.addColorScheme(recent)
    r.addColorScheme(None)
    sid = id(s)
    del s, recent
    gc.collect()
    listed = r.schemes()
    assert [id(x) for x in listed][0] == sid
    assert isinstance(listed[0], TupleScheme) and type(listed[1]) is VlmRecentColorScheme
    assert rgb_names(listed[0].fetchColors()) == [(1, 2, 3, 'one')]
    assert listed[0].schemeName() == 'Tuple'


def test_registry_lists_a_scheme_given_twice_once():
    r = VlmColorSchemeRegistry()
    s = TupleScheme()
    r.addColorScheme(s)
    r.addColorScheme(s)
    assert r.schemes() == [s]
    assert r.removeColorScheme(s) and r.schemes() == []


def test_registry_filters_by_flag():
    r = VlmColorSchemeRegistry()
    s = TupleScheme()
    r.addColorScheme(s)
    r.addColorScheme(VlmCustomColorScheme())
    assert [x.schemeName() for x in r.schemes(VlmColorScheme.ShowInColorButtonMenu)] == ['Standard colors']
    assert len(r.schemes(flag=VlmColorScheme.ShowInColorDialog)) == 2
    with pytest.raises(TypeError):
        r.schemes(VlmColorScheme.SchemeFlags())


def test_registry_remove_and_random_scheme():
    r = VlmColorSchemeRegistry()
    s = TupleScheme([(QColor(9, 9, 9), 'nine')])
    r.addColorScheme(s)
    r.setRandomStyleColorScheme(s)
    assert r.randomStyleColorScheme() is s
    assert all(r.fetchRandomStyleColor() == QColor(9, 9, 9) for _ in range(5))
    assert r.removeColorScheme(s)
    assert not r.removeColorScheme(VlmRecentColorScheme())
    assert not r.removeColorScheme(None)
    assert r.schemes() == []
    # the removed scheme was the random one: the registry no longer points at it
    assert r.randomStyleColorScheme() is None
    r.setRandomStyleColorScheme(None)
    assert r.randomStyleColorScheme() is None


def test_registry_copies_share_schemes_safely():
    r = VlmColorSchemeRegistry()
    r.addColorScheme(VlmRecentColorScheme())
    r.addColorScheme(VlmCustomColorScheme())
    r.setRandomStyleColorScheme(r.schemes()[1])
    copy = VlmColorSchemeRegistry(r)
    assert [x.schemeName() for x in copy.schemes()] == ['Recent colors', 'Standard colors']
    assert copy.randomStyleColorScheme().schemeName() == 'Standard colors'
    del r
    gc.collect()
    # the schemes outlive the registry they were copied from
    assert [x.schemeName() for x in copy.schemes()] == ['Recent colors', 'Standard colors']
    assert copy.fetchRandomStyleColor().isValid()
    second = VlmColorSchemeRegistry(copy)
    del copy
    gc.collect()
    assert len(second.schemes()[0].fetchColors()) >= 0
    del second
    gc.collect()


def test_default_and_user_schemes():
    folder = palettes_folder()
    with open(os.path.join(folder, 'aaa.gpl'), 'w', encoding='utf-8') as f:
        f.write('GIMP Palette\nName: First palette\n1 2 3 one\n')
    with open(os.path.join(folder, 'notes.txt'), 'w') as f:
        f.write('not a palette')
    try:
        r = VlmColorSchemeRegistry()
        r.addDefaultSchemes()
        names = [s.schemeName() for s in r.schemes()]
        assert names[:3] == ['Recent colors', 'Standard colors', 'Project colors']
        assert 'First palette' in names and len(names) == 4
        assert type(r.schemes()[3]) is VlmUserColorScheme
        r.initStyleScheme()
        assert r.randomStyleColorScheme().schemeName() == 'Standard colors'
    finally:
        os.remove(os.path.join(folder, 'aaa.gpl'))
        os.remove(os.path.join(folder, 'notes.txt'))


def test_colour_arguments_out_of_range_refused():
    with pytest.raises(TypeError):
        VlmRecentColorScheme.addRecentColor(Qt.GlobalColor(2147483647))
    with pytest.raises(TypeError):
        VlmProjectColorScheme().fetchColors('a', 2147483647)
    assert VlmProjectColorScheme().fetchColors(baseColor=QColor(1, 2, 3)) is not None


def test_failing_python_flags_gives_no_flag(excepthook):
    class BadFlags(TupleScheme):
        def flags(self):
            return 3

    class GoodFlags(TupleScheme):
        def flags(self):
            return VlmColorScheme.ShowInColorButtonMenu

    r = VlmColorSchemeRegistry()
    r.addColorScheme(BadFlags())
    r.addColorScheme(GoodFlags())
    # the registry asks the library virtual, which reaches the Python reimplementations
    listed = r.schemes(VlmColorScheme.ShowInColorDialog)
    assert listed == []
    assert len(excepthook) == 1
    assert [type(s).__name__ for s in r.schemes(VlmColorScheme.ShowInColorButtonMenu)] == ['GoodFlags']


def test_populate_from_application_registry_clones_schemes():
    app_registry = VlmApplication.colorSchemeRegistry()
    mine = VlmProjectColorScheme()
    app_registry.addColorScheme(mine)
    try:
        r = VlmColorSchemeRegistry()
        r.populateFromInstance()
        copies = [s for s in r.schemes() if isinstance(s, VlmProjectColorScheme)]
        # library-made clones, given their own type by the convertor
        assert len(copies) == 1 and copies[0] is not mine
        del r
        gc.collect()
        assert mine.schemeName() == 'Project colors'
    finally:
        assert app_registry.removeColorScheme(mine)


def test_gpl_file_path_unbound(tmp_path):
    s = FileScheme(str(tmp_path / 'p.gpl'))
    with pytest.raises(TypeError):
        VlmGplColorScheme.gplFilePath(s)
    user = VlmUserColorScheme('x.gpl')
    assert VlmUserColorScheme.gplFilePath(user) == os.path.join(palettes_folder(), 'x.gpl')
