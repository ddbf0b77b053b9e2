import gc
import itertools

import pytest
from PyQt5.QtXml import QDomDocument

from velm._core import VlmProjectFileTransform, VlmProjectVersion, VlmRasterLayer


def test_construction_and_text():
    null = VlmProjectVersion()
    assert (null.majorVersion(), null.minorVersion(), null.subVersion()) == (0, 0, 0)
    assert null.isNull() and null.text() == '0.0.0'
    v = VlmProjectVersion(3, 4, 4)
    assert v.minorVersion() == 4 and not v.isNull() and v.text() == '3.4.4'
    named = VlmProjectVersion(major=3, minor=4, sub=4, name='x')
    assert named.text() == '3.4.4-x'
    copy = VlmProjectVersion(named)
    assert copy.text() == '3.4.4-x'
    with pytest.raises(TypeError):
        VlmProjectVersion(1, 2)


@pytest.mark.parametrize('string, numbers, text', [
    ('0.1.0', (0, 1, 0), '0.1.0'),
    ('2.18.21-Las Palmas', (2, 18, 21), '2.18.21-Las Palmas'),
    ('3.4', (3, 4, 0), '3.4.0'),
    ('7', (7, 0, 0), '7.0.0'),
    (' 1.2.3 ', (1, 2, 3), '1.2.3'),
    ('a.b.c', (0, 0, 0), '0.0.0'),
    ('', (0, 0, 0), '0.0.0'),
    ('1.x.3', (1, 0, 3), '1.0.3'),
    ('1.2.3-rc-1', (1, 2, 3), '1.2.3-rc-1'),
])
def test_parsing(string, numbers, text):
    v = VlmProjectVersion(string)
    assert (v.majorVersion(), v.minorVersion(), v.subVersion()) == numbers
    assert v.text() == text
    assert VlmProjectVersion(v.text()) == v  # the text form parses back


def test_ordering():
    versions = [VlmProjectVersion(*n) for n in [(0, 0, 0), (0, 1, 0), (0, 1, 2), (1, 0, 0), (1, 0, 10)]]
    for (i, a), (j, b) in itertools.product(enumerate(versions), repeat=2):
        assert (a == b) == (i == j) and (a != b) == (i != j)
        assert (a < b) == (i < j) and (a <= b) == (i <= j)
        assert (a > b) == (i > j) and (a >= b) == (i >= j)
        assert (a < b) == (not a >= b) and (a <= b) == (not a > b)
    # the release name is a label
    assert VlmProjectVersion(1, 0, 0, 'a') == VlmProjectVersion('1.0.0-b')
    assert VlmProjectVersion('1.0.10') > VlmProjectVersion('1.0.9')  # numbers, not text


@pytest.mark.parametrize('other', [3, None, 'x'])
def test_comparing_with_other_types(other):
    v = VlmProjectVersion()
    assert (v == other) is False and (v != other) is True
    for op in ('__lt__', '__le__', '__gt__', '__ge__'):
        with pytest.raises(TypeError):
            getattr(__import__('operator'), op.strip('_'))(v, other)


OLD_PROJECT = '''<!DOCTYPE velm>
<velm version="0.0.1">
  <title>Rivers &amp; lakes</title>
  <maplayer><id>a</id><layername>rivers</layername></maplayer>
  <properties/>
  <maplayer><id>b</id><layername>lakes</layername></maplayer>
</velm>
'''


def parse(text):
    doc = QDomDocument()
    assert doc.setContent(text)[0]
    return doc


def layer_ids(root):
    layers = root.firstChildElement('projectlayers').elementsByTagName('maplayer')
    return [layers.at(i).firstChildElement('id').text() for i in range(layers.count())]


def test_old_project_is_upgraded_in_the_callers_document():
    doc = parse(OLD_PROJECT)
    transform = VlmProjectFileTransform(doc, VlmProjectVersion('0.0.1'))
    assert transform.updateRevision(version=VlmProjectVersion(0, 1, 0))
    root = doc.documentElement()  # the caller's own document changed
    assert root.attribute('version') == '0.1.0'
    assert root.attribute('projectname') == 'Rivers & lakes'
    assert root.firstChildElement('title').isNull()
    assert layer_ids(root) == ['a', 'b']
    assert root.firstChildElement('maplayer').isNull()
    # the upgraded document reads back through a new parser
    reparsed = parse(doc.toString()).documentElement()
    assert layer_ids(reparsed) == ['a', 'b'] and reparsed.attribute('projectname') == 'Rivers & lakes'


def test_steps_run_only_up_to_the_target():
    doc = parse(OLD_PROJECT)
    assert VlmProjectFileTransform(doc, VlmProjectVersion('0.0.1')).updateRevision(VlmProjectVersion('0.0.2'))
    root = doc.documentElement()
    assert root.attribute('projectname') == 'Rivers & lakes'
    assert root.firstChildElement('projectlayers').isNull()  # a later step
    assert root.attribute('version') == '0.0.2'


def test_current_and_newer_documents():
    current = parse('<velm version="0.1.0"><projectlayers/></velm>')
    before = current.toString()
    assert VlmProjectFileTransform(current, VlmProjectVersion('0.1.0')).updateRevision(VlmProjectVersion('0.1.0'))
    assert current.toString() == before
    newer = parse('<velm version="9.0.0"/>')
    assert VlmProjectFileTransform(newer, VlmProjectVersion('9.0.0')).updateRevision(VlmProjectVersion('0.1.0')) is False
    assert newer.documentElement().attribute('version') == '9.0.0'
    for text in ('<other/>', ''):
        doc = QDomDocument()
        doc.setContent(text)
        assert VlmProjectFileTransform(doc, VlmProjectVersion()).updateRevision(VlmProjectVersion('0.1.0')) is False


def test_transform_keeps_the_tree_alive_and_copies_share_it():
    doc = parse(OLD_PROJECT)
    transform = VlmProjectFileTransform(doc, VlmProjectVersion('0.0.1'))
    copy = VlmProjectFileTransform(transform)
    kept = doc.documentElement()
    del doc
    gc.collect()
    assert copy.updateRevision(VlmProjectVersion('0.1.0'))
    assert layer_ids(kept) == ['a', 'b']  # the copy worked on the same tree
    transform.dump()
    with pytest.raises(TypeError):
        VlmProjectFileTransform(None, VlmProjectVersion())
    with pytest.raises(TypeError):
        transform.updateRevision(None)


def old_raster_layer(style, bands, invert=None, transparency=None):
    doc = QDomDocument()
    layer = doc.createElement('maplayer')
    doc.appendChild(layer)
    props = doc.createElement('rasterproperties')
    layer.appendChild(props)

    def child(parent, tag, text=None):
        e = doc.createElement(tag)
        if text is not None:
            e.appendChild(doc.createTextNode(text))
        parent.appendChild(e)
        return e
    child(props, 'mDrawingStyle', style)
    for tag, name in bands.items():
        child(props, tag, name)
    if invert is not None:
        child(props, 'mInvertColor').setAttribute('boolean', invert)
    if transparency is not None:
        child(layer, 'transparencyLevelInt', transparency)
    return doc, layer, props


@pytest.mark.parametrize('style, bands, invert, transparency, expected', [
    ('SingleBandGray', {'mGrayBandName': 'Band 2'}, 'false', None,
     {'type': 'singlebandgray', 'grayBand': '2', 'gradient': 'BlackToWhite', 'opacity': '1'}),
    ('SingleBandGray', {'mGrayBandName': 'Band 03'}, 'true', '51',
     {'type': 'singlebandgray', 'grayBand': '3', 'gradient': 'WhiteToBlack', 'opacity': '0.20000000000000001'}),
    ('MultiBandColor', {'mRedBandName': 'Band 3', 'mGreenBandName': 'Band 2', 'mBlueBandName': 'Not Set'}, None, '255',
     {'type': 'multibandcolor', 'redBand': '3', 'greenBand': '2', 'blueBand': '-1', 'opacity': '1'}),
    # an unknown band name without a layer to resolve it falls back to the first band
    ('SingleBandPseudoColor', {'mGrayBandName': 'elevation'}, None, None,
     {'type': 'singlebandgray', 'grayBand': '1'}),
])
def test_convert_raster_properties(style, bands, invert, transparency, expected):
    doc, layer, props = old_raster_layer(style, bands, invert, transparency)
    VlmProjectFileTransform.convertRasterProperties(doc, layer, props, None)
    pipes = layer.elementsByTagName('pipe')
    assert pipes.count() == 1
    renderer = pipes.item(0).firstChildElement('rasterrenderer')
    assert {k: renderer.attribute(k) for k in expected} == expected
    # a second conversion replaces the renderer rather than adding one
    VlmProjectFileTransform.convertRasterProperties(doc=doc, parentNode=layer, rasterPropertiesElem=props, rlayer=None)
    assert layer.elementsByTagName('rasterrenderer').count() == 1


def test_convert_raster_properties_resolves_band_names_by_layer_and_refuses_none(tmp_path):
    from osgeo import gdal
    path = str(tmp_path / 'r.tif')
    ds = gdal.GetDriverByName('GTiff').Create(path, 2, 2, 2, gdal.GDT_Byte)
    ds.SetGeoTransform((0, 1, 0, 2, 0, -1))
    ds = None
    rlayer = VlmRasterLayer(path, 'r')
    assert rlayer.isValid()
    doc, layer, props = old_raster_layer('SingleBandGray', {'mGrayBandName': rlayer.bandName(2)})
    VlmProjectFileTransform.convertRasterProperties(doc, layer, props, rlayer)
    assert layer.firstChildElement('pipe').firstChildElement('rasterrenderer').attribute('grayBand') == '2'
    for args in ((None, layer, props, rlayer), (doc, None, props, rlayer), (doc, layer, None, rlayer)):
        with pytest.raises(TypeError, match='convertRasterProperties'):
            VlmProjectFileTransform.convertRasterProperties(*args)
