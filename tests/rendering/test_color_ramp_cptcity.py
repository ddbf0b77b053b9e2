"""cpt-city ramps read from SVG gradient files of an archive folder, and the archive registry."""

import os
import xml.etree.ElementTree as ET

import pytest
from PyQt5.QtCore import QSettings
from PyQt5.QtGui import QColor
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmColorBrewerPalette, VlmCptCityArchive, VlmCptCityColorRamp, VlmGradientColorRamp,
                        VlmSymbolLayerUtils)


def svg_stops(path):
    """An independent reader of the gradient stops of an SVG file: [(offset, '#rrggbb')]."""
    ns = {'svg': 'http://www.w3.org/2000/svg'}
    stops = []
    for stop in ET.parse(path).getroot().find('svg:linearGradient', ns).findall('svg:stop', ns):
        r, g, b = (int(x) for x in stop.get('stop-color')[4:-1].split(','))
        stops.append((float(stop.get('offset').rstrip('%')) / 100, '#%02x%02x%02x' % (r, g, b)))
    return stops


@pytest.fixture
def archives():
    VlmCptCityArchive.clearArchives()
    yield
    VlmCptCityArchive.clearArchives()


def write_svg(path, stops):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    items = ''.join('<stop offset="%s" %s/>' % s for s in stops)
    with open(path, 'w') as f:
        f.write('<svg xmlns="http://www.w3.org/2000/svg"><linearGradient id="g">%s</linearGradient></svg>' % items)


def test_default_ramp_reads_the_shipped_archive(archives):
    base = VlmCptCityArchive.defaultBaseDir()
    assert os.path.isdir(base)
    ramp = VlmCptCityColorRamp()
    assert (ramp.schemeName(), ramp.variantName(), ramp.type()) == ('cb/div/BrBG_', '05', 'cpt-city')
    assert ramp.fileLoaded() and ramp.hasMultiStops() and ramp.isDiscrete()
    assert ramp.fileName() == os.path.join(base, 'cb/div/BrBG_05.svg')
    # the file's classes, read independently, are the ColorBrewer colours
    classes = [c for _, c in svg_stops(ramp.fileName())][::2]
    assert classes == [c.name() for c in VlmColorBrewerPalette.listSchemeColors('BrBG', 5)]
    assert [ramp.color(v).name() for v in (0.1, 0.3, 0.5, 0.7, 0.9, 1.0)] == classes + [classes[-1]]
    assert ramp.count() == len(ramp.stops()) + 2 == 6
    assert ramp.copyingInfo()['authors'] == 'Cynthia Brewer'
    assert VlmCptCityArchive.description(ramp.descFileName())['name'] == 'Diverging'
    ramp.invert()
    assert [ramp.color(v).name() for v in (0.1, 0.9)] == [classes[-1], classes[0]]
    assert ramp.properties()['inverted'] == '1'


def test_unloaded_ramp_and_names(archives):
    ramp = VlmCptCityColorRamp(doLoadFile=False)
    assert (ramp.schemeName(), ramp.variantName(), ramp.fileLoaded(), ramp.type()) == \
        ('cb/div/BrBG_', '05', False, 'cpt-city')
    assert ramp.count() == len(ramp.stops()) + 2
    assert ramp.loadPalette() is None and ramp.fileLoaded()
    ramp.setVariantList(['a'])
    assert ramp.fileLoaded() and ramp.variantList() == ['a']
    ramp.setName('x', 'y')
    assert ramp.variantList() == [] and not ramp.fileLoaded()
    assert ramp.loadFile() is False and not ramp.fileLoaded()   # no such file: colours kept
    for setter in (ramp.setSchemeName, ramp.setVariantName):
        ramp.loadFile()
        setter('cb/div/BrBG_' if setter == ramp.setSchemeName else '03')
        assert not ramp.fileLoaded()
    second = VlmCptCityColorRamp('name', ['1', '2'])
    assert second.variantList() == ['1', '2'] and second.schemeName() == 'name'
    with pytest.raises(TypeError):
        VlmCptCityColorRamp(schemeName='name', variantList=None)


def test_continuous_file_with_style_and_opacity(archives):
    ramp = VlmCptCityColorRamp('velm/ember', '')
    assert ramp.fileLoaded() and not ramp.hasMultiStops() and not ramp.isDiscrete()
    assert ramp.color(0).name() == '#000000' and ramp.color(1).getRgb() == (255, 240, 200, 255)
    (stop,) = ramp.stops()
    assert stop.offset == pytest.approx(0.4) and stop.color.getRgb()[:3] == (200, 30, 0)
    assert stop.color.alpha() in (127, 128)
    plain = ramp.cloneGradientRamp()
    assert type(plain) is VlmGradientColorRamp and plain.color(0.4).name() == ramp.color(0.4).name()


def test_properties_clone_copy_and_xml_round_trip(archives):
    ramp = VlmCptCityColorRamp('cb/seq/Blues_', '09', inverted=True)
    made = VlmCptCityColorRamp.create(ramp.properties())
    assert type(made) is VlmCptCityColorRamp and made.properties() == ramp.properties()
    assert made.color(0.05).name() == ramp.color(0.05).name() == '#08306b'
    clone = ramp.clone()
    assert type(clone) is VlmCptCityColorRamp and clone.fileLoaded() and clone.color(0.95).name() == '#f7fbff'
    other = VlmCptCityColorRamp(doLoadFile=False)
    other.copy(ramp)
    assert other.properties() == ramp.properties() and other.color(0.05).name() == '#08306b'
    other.copy(None)
    assert other.schemeName() == 'cb/seq/Blues_'
    doc = QDomDocument()
    back = VlmSymbolLayerUtils.loadColorRamp(VlmSymbolLayerUtils.saveColorRamp('c', ramp, doc))
    assert type(back) is VlmCptCityColorRamp and back.properties() == ramp.properties()


def test_archive_registry_and_files(archives, tmp_path):
    assert VlmCptCityArchive.defaultArchive() is None and VlmCptCityArchive.archiveRegistry() == {}
    base = str(tmp_path / 'mine')
    write_svg(os.path.join(base, 'a', 'b', 'two.svg'),
              [('0', 'stop-color="#ff0000"'), ('1', 'stop-color="#0000ff"')])
    with open(os.path.join(base, 'a', 'COPYING.xml'), 'w') as f:
        f.write('<copying><authors><author><name>Me</name></author></authors>'
                '<license><informal>free</informal></license></copying>')
    VlmCptCityArchive.initArchive('mine', base)
    archive = VlmCptCityArchive.defaultArchive()
    assert archive.archiveName() == 'mine' and archive.baseDir() == base
    assert VlmCptCityArchive.baseDir('mine') == base and archive.baseDir('mine') == base
    assert list(VlmCptCityArchive.archiveRegistry()) == ['mine'] and not archive.isEmpty()
    # the file found in the folder itself or a parent, never above the base folder
    assert archive.copyingFileName('a/b') == os.path.join(base, 'a', 'COPYING.xml')
    assert VlmCptCityArchive.copyingInfo(archive.copyingFileName('a/b'))['license/informal'] == 'free'
    assert archive.descFileName('a/b') == ''
    with open(str(tmp_path / 'DESC.xml'), 'w') as f:
        f.write('<description><name>outside</name></description>')
    assert VlmCptCityArchive.findFileName('DESC.xml', os.path.join(base, 'a'), base) == ''
    assert VlmCptCityArchive.findFileName('DESC.xml', os.path.join(base, '..', '..'), base) == ''
    ramp = VlmCptCityColorRamp('a/b/two', '')
    assert ramp.fileLoaded() and (ramp.color(0).name(), ramp.color(1).name()) == ('#ff0000', '#0000ff')
    assert ramp.copyingInfo()['authors'] == 'Me'
    empty = VlmCptCityArchive('none', str(tmp_path / 'nothing'))
    assert empty.isEmpty() and empty.baseDir() == str(tmp_path / 'nothing')
    empty.setBaseDir(base)
    assert not empty.isEmpty()
    VlmCptCityArchive.initDefaultArchive()
    assert VlmCptCityArchive.defaultArchive().archiveName() == 'cpt-city-velm'
    assert sorted(VlmCptCityArchive.archiveRegistry()) == ['cpt-city-velm', 'mine']


@pytest.mark.parametrize('content', ['', 'not xml', '<svg/>',
                                     '<svg><linearGradient><stop offset="0" stop-color="bad"/></linearGradient></svg>'])
def test_unreadable_files_load_nothing(archives, tmp_path, content):
    base = str(tmp_path)
    with open(os.path.join(base, 'bad.svg'), 'w') as f:
        f.write(content)
    VlmCptCityArchive.initArchive('bad', base)
    ramp = VlmCptCityColorRamp('bad', '')
    assert not ramp.fileLoaded() and ramp.loadFile() is False


def test_wrappers_of_deleted_archives_refuse_use(archives, tmp_path):
    VlmCptCityArchive.initArchive('one', str(tmp_path))
    first = VlmCptCityArchive.defaultArchive()
    listed = VlmCptCityArchive.archiveRegistry()['one']
    VlmCptCityArchive.initArchive('one', str(tmp_path / 'other'))   # replaces the archive of that name
    with pytest.raises(RuntimeError):
        first.baseDir()
    assert VlmCptCityArchive.defaultArchive().baseDir() == str(tmp_path / 'other')
    second = VlmCptCityArchive.defaultArchive()
    VlmCptCityArchive.clearArchives()
    for stale in (listed, second):
        with pytest.raises(RuntimeError):
            stale.archiveName()
    assert VlmCptCityArchive.defaultArchive() is None
