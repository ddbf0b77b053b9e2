import os

import pytest

from velm._core import (VlmPathResolver, VlmProjectServicesProbe, VlmProjectTranslator,
                        VlmReadWriteContext)


def test_constructors_and_copy(tmp_path):
    base = str(tmp_path / 'project.vlm')
    r = VlmPathResolver(baseFileName=base)
    copy = VlmPathResolver(r)
    data = str(tmp_path / 'data' / 'roads.gpkg')
    assert copy.writePath(data) == r.writePath(data) == './data/roads.gpkg'
    assert VlmPathResolver().writePath(data) == data
    with pytest.raises(TypeError):
        VlmPathResolver(3)
    with pytest.raises(TypeError):
        VlmPathResolver(r, r)
    for result in (r.readPath(''), r.writePath(''), VlmPathResolver().readPath('')):
        assert type(result) is str and result == ''


@pytest.mark.parametrize('name', [
    'plain.shp',
    'with space/and more.gpkg',
    "quo'te\"s.tif",
    'ünïcødé/地図.geojson',
    '../sibling/outside.csv',
    'deep/er/x.vrt',
])
def test_odd_paths_round_trip(tmp_path, name):
    base = tmp_path / 'proj dir' / 'project.vlm'
    r = VlmPathResolver(str(base))
    absolute = os.path.normpath(str(base.parent / name))
    stored = r.writePath(absolute)
    assert stored.startswith('./') or stored.startswith('../')
    assert r.readPath(stored) == absolute
    # a resolver of another project file resolves the same stored path elsewhere
    other = VlmPathResolver(str(tmp_path / 'else' / 'where' / 'p.vlm'))
    assert other.readPath(stored) != absolute


def test_sources_that_are_not_relative_paths_pass_unchanged(tmp_path):
    r = VlmPathResolver(str(tmp_path / 'p.vlm'))
    for source in ('memory?geometry=Point', "dbname='x' host=y", 'https://example.org/a.tif',
                   'relative/no/dot.shp'):
        assert r.readPath(source) == source
        assert r.writePath(source) == source
    # options after "|" stay as they are, only the path part is converted
    stored = r.writePath(str(tmp_path / 'a.gpkg') + '|layername=roads')
    assert stored == './a.gpkg|layername=roads'
    assert r.readPath(stored) == str(tmp_path / 'a.gpkg') + '|layername=roads'


class Upper(VlmProjectTranslator):
    def __init__(self):
        super().__init__()
        self.calls = []

    def translate(self, context, sourceText, disambiguation=None, n=-1):
        self.calls.append((context, sourceText, disambiguation, n))
        return sourceText.upper()


def test_translator_is_abstract_and_subclassable():
    with pytest.raises(TypeError):
        VlmProjectTranslator()
    t = Upper()
    assert t.translate('ctx', 'hello') == 'HELLO'
    assert t.calls[-1] == ('ctx', 'hello', None, -1)
    with pytest.raises(TypeError, match='abstract'):
        VlmProjectTranslator.translate(t, 'c', 's')


def test_library_reaches_the_python_translator_through_a_context():
    t = Upper()
    context = VlmReadWriteContext()
    assert VlmProjectServicesProbe.translate(context, 'c', 'untranslated') == 'untranslated'
    context.setProjectTranslator(t)
    assert VlmProjectServicesProbe.translate(context, 'layers', 'roads') == 'ROADS'
    # the library passes no disambiguation (None) and the default plural choice
    assert t.calls[-1] == ('layers', 'roads', None, -1)


def test_translator_failures_give_an_empty_translation(excepthook):
    class Missing(VlmProjectTranslator):
        pass

    class WrongType(VlmProjectTranslator):
        def translate(self, context, sourceText, disambiguation=None, n=-1):
            return 42

    class Raises(VlmProjectTranslator):
        def translate(self, context, sourceText, disambiguation=None, n=-1):
            raise RuntimeError('no dictionary')

    context = VlmReadWriteContext()
    for cls in (Missing, WrongType, Raises):
        t = cls()
        context.setProjectTranslator(t)
        assert VlmProjectServicesProbe.translate(context, 'c', 'text') == ''
    # the raising and the wrongly typed reimplementations were reported
    assert len([e for e in excepthook if e[0] is not NotImplementedError]) == 2
