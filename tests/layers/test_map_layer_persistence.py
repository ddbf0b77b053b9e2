"""Layer styles as files, database records and XML; SLD; the layer's part of a project."""

import sqlite3

import pytest
from PyQt5.QtCore import QFile, QIODevice
from PyQt5.QtXml import QDomDocument, QDomElement, QDomNode

from velm._core import VlmMapLayer, VlmReadWriteContext, VlmVectorLayer


def styled(layer):
    layer.setScaleBasedVisibility(True)
    layer.setMinimumScale(50000)
    layer.setMaximumScale(2000)
    layer.setCustomProperty('color', 'red')
    layer.setFlags(VlmMapLayer.LayerFlags(VlmMapLayer.Identifiable))
    return layer


def read_xml(path, namespaces=False):
    doc = QDomDocument()
    f = QFile(str(path))
    assert f.open(QIODevice.ReadOnly)
    ok, *_ = doc.setContent(f, namespaces)
    assert ok
    return doc


def test_style_file_round_trip(tmp_path, memory_layer):
    path = tmp_path / 'points.vst'
    message, ok = styled(memory_layer).saveNamedStyle(str(path))
    assert ok, message
    doc = read_xml(path)  # an independent reader
    root = doc.documentElement()
    assert root.tagName() == 'velm' and root.attribute('minScale') == '50000'
    assert root.firstChildElement('customproperties').firstChildElement('property').attribute('key') == 'color'

    other = VlmVectorLayer('Point', 'other', 'memory')
    message, ok = other.loadNamedStyle(str(path))
    assert ok, message
    assert other.hasScaleBasedVisibility() and other.minimumScale() == 50000 and other.maximumScale() == 2000
    assert other.customProperty('color') == 'red' and int(other.flags()) == 1


def test_style_categories(tmp_path, memory_layer):
    styled(memory_layer)
    doc = QDomDocument()
    assert memory_layer.exportNamedStyle(doc, categories=VlmMapLayer.Rendering) == ''
    root = doc.documentElement()
    assert root.hasAttribute('minScale') and root.firstChildElement('customproperties').isNull()
    other = VlmVectorLayer('Point', 'other', 'memory')
    ok, message = other.importNamedStyle(doc, VlmMapLayer.CustomProperties)
    assert (ok, message) == (True, '')
    assert not other.hasScaleBasedVisibility()  # only the category asked for is applied
    full = QDomDocument()
    memory_layer.exportNamedStyle(full, VlmReadWriteContext())
    assert other.importNamedStyle(full, categories=VlmMapLayer.Rendering | VlmMapLayer.CustomProperties)[0]
    assert other.minimumScale() == 50000 and other.customProperty('color') == 'red'


@pytest.mark.parametrize('content', [
    b'',
    b'<velm minScale="1',  # truncated
    b'\x00\xff\xfe not xml',
    b'<qgis></qgis>',  # another root
    b'<velm minScale="abc" hasScaleBasedVisibilityFlag="1"/>',
    b'<velm minScale="1e400"/>',
    b'<velm><blendMode>9999</blendMode></velm>',
    b'<!DOCTYPE velm [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">'
    b'<!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;"><!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">'
    b'<!ENTITY e "&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;"><!ENTITY f "&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;">]>'
    b'<velm minScale="&f;"/>',
])
def test_bad_style_files_change_nothing(tmp_path, memory_layer, content):
    path = tmp_path / 'bad.vst'
    path.write_bytes(content)
    memory_layer.setMinimumScale(7)
    message, ok = memory_layer.loadNamedStyle(str(path))
    assert ok is False and message
    assert memory_layer.minimumScale() == 7 and not memory_layer.hasScaleBasedVisibility()


def test_missing_and_unwritable(tmp_path, memory_layer, user_db):
    message, ok = memory_layer.loadNamedStyle('/no/such/file.vst')
    assert ok is False and isinstance(message, str) and message
    message, ok = memory_layer.saveNamedStyle(str(tmp_path / 'no' / 'dir' / 'x.vst'))
    assert ok is False and message
    message, ok = memory_layer.loadSldStyle(str(tmp_path))
    assert ok is False and message


def test_style_database(memory_layer, user_db):
    uri = "x'; DROP TABLE tbl_styles; --"
    message, ok = styled(memory_layer).saveNamedStyle(uri)
    assert ok, message
    con = sqlite3.connect(user_db)
    rows = con.execute('SELECT uri, style FROM tbl_styles').fetchall()
    con.close()
    assert [r[0] for r in rows] == [uri] and '<velm' in rows[0][1]

    ok, text = memory_layer.loadNamedStyleFromDatabase(user_db, uri)
    assert ok and text == rows[0][1]
    assert memory_layer.loadNamedStyleFromDatabase(user_db, "' OR '1'='1") == (False, '')
    assert memory_layer.loadNamedStyleFromDatabase('/no/such.db', uri) == (False, '')

    other = VlmVectorLayer('Point', 'o', 'memory')
    message, ok = other.loadNamedStyle(uri)
    assert ok, message
    assert other.minimumScale() == 50000
    assert other.loadNamedStyle("nothing stored")[1] is False

    # the default style of a layer without a file source is kept under its source
    message, ok = memory_layer.saveDefaultStyle()
    assert ok, message
    assert memory_layer.styleURI() == memory_layer.publicSource()
    assert other.loadDefaultStyle()[1] is False
    assert VlmVectorLayer('Point?crs=epsg:4326&field=id:integer', 'p', 'memory').loadDefaultStyle()[1]


def test_style_uri_of_file_sources(tmp_path, pylayer_class):
    data = tmp_path / 'roads.gpkg'
    data.write_bytes(b'')
    layer = pylayer_class(source=str(data) + '|layername=roads')
    assert layer.styleURI() == str(tmp_path / 'roads.vst')
    assert VlmMapLayer.extensionPropertyType(VlmMapLayer.Style) == '.vst'
    assert VlmMapLayer.extensionPropertyType(VlmMapLayer.Metadata) == '.vmx'


def test_sld_round_trip(tmp_path, memory_layer):
    styled(memory_layer)
    message, ok = memory_layer.saveSldStyle(str(tmp_path / 'points'))
    assert ok, message
    doc = read_xml(tmp_path / 'points.sld', True)
    root = doc.documentElement()
    assert root.localName() == 'StyledLayerDescriptor' and root.namespaceURI() == 'http://www.opengis.net/sld'
    assert root.attribute('version') == '1.1.0'
    other = VlmVectorLayer('Point', 'o', 'memory')
    message, ok = other.loadSldStyle(str(tmp_path / 'points.sld'))
    assert ok, message
    assert other.name() == 'points' and other.minimumScale() == 50000 and other.maximumScale() == 2000

    exported = QDomDocument()
    memory_layer.exportSldStyle(exported, '')
    assert exported.documentElement().tagName() == 'StyledLayerDescriptor'
    assert exported.documentElement().elementsByTagName('se:MaxScaleDenominator').item(0).toElement().text() == '50000'


@pytest.mark.parametrize('content', [b'<StyledLayerDescriptor/>', b'<a/>', b'<StyledLayerDescriptor><NamedLayer>',
                                     b'<StyledLayerDescriptor><NamedLayer><UserStyle><se:FeatureTypeStyle><se:Rule>'
                                     b'<se:MinScaleDenominator>x</se:MinScaleDenominator></se:Rule></se:FeatureTypeStyle>'
                                     b'</UserStyle></NamedLayer></StyledLayerDescriptor>'])
def test_bad_sld(tmp_path, memory_layer, content):
    path = tmp_path / 'bad.sld'
    path.write_bytes(content)
    message, ok = memory_layer.loadSldStyle(str(path))
    assert ok is False and message
    assert not memory_layer.hasScaleBasedVisibility() and memory_layer.name() == 'points'


def test_read_sld_of_python_layer(pylayer_class):
    assert pylayer_class().readSld(QDomNode(), 'x') is False


def test_layer_xml_round_trip(memory_layer, pylayer_class):
    styled(memory_layer)
    memory_layer.setTitle('Title')
    memory_layer.setKeywordList('a, b')
    doc = QDomDocument('velm')
    element = doc.createElement('maplayer')
    doc.appendChild(element)
    assert memory_layer.writeLayerXml(element, doc, VlmReadWriteContext())
    assert element.attribute('type') == 'vector'
    assert element.firstChildElement('datasource').text() == memory_layer.source()
    assert element.firstChildElement('provider').text() == 'memory'

    again = QDomDocument()
    assert again.setContent(doc.toString())[0]
    copy = VlmVectorLayer()
    context = VlmReadWriteContext()
    assert copy.readLayerXml(again.documentElement(), context)
    assert copy.id() == memory_layer.id() and copy.name() == 'points' and copy.title() == 'Title'
    assert copy.keywordList() == 'a, b' and copy.isValid() and copy.source() == memory_layer.source()
    assert copy.minimumScale() == 50000 and copy.customProperty('color') == 'red'
    assert copy.crs().authid() == 'EPSG:4326'


def test_xml_arguments_refuse_none(memory_layer):
    for call in (lambda: memory_layer.readLayerXml(None, VlmReadWriteContext()),
                 lambda: memory_layer.writeLayerXml(QDomElement(), QDomDocument(), None),
                 lambda: memory_layer.exportNamedStyle(None),
                 lambda: memory_layer.readStyle(None, '', VlmReadWriteContext())):
        with pytest.raises(TypeError):
            call()
    assert memory_layer.readStyle(QDomNode(), '', VlmReadWriteContext()) is False
    assert VlmMapLayer.readStyle(memory_layer, QDomNode(), '', VlmReadWriteContext()) is False


def test_custom_properties_xml(pylayer_class):
    layer = pylayer_class()
    layer.setCustomProperty('xa', 1)
    layer.setCustomProperty('xb', [1.5, 'two'])
    layer.setCustomProperty('y', {'k': True})
    doc = QDomDocument()
    node = doc.createElement('maplayer')
    layer.writeCustomProperties(node, doc)
    props = node.firstChildElement('customproperties')
    assert props.elementsByTagName('property').count() >= 3

    every = pylayer_class()
    every.readCustomProperties(node)
    assert every.customProperty('xb') == [1.5, 'two'] and every.customProperty('y') == {'k': True}
    assert every.customProperty('xa') == 1
    some = pylayer_class()
    some.readCustomProperties(node, keyStartsWith='x')
    assert sorted(some.customPropertyKeys()) == ['xa', 'xb']


def test_database_readers_bind_the_uri(tmp_path, pylayer_class):
    db = tmp_path / 'records.db'
    con = sqlite3.connect(str(db))
    con.execute('CREATE TABLE tbl_metadata (uri TEXT PRIMARY KEY, metadata TEXT)')
    con.execute('CREATE TABLE tbl_styles (uri TEXT PRIMARY KEY, style TEXT)')
    con.execute("INSERT INTO tbl_metadata VALUES ('a', '<vlm/>')")
    con.execute("INSERT INTO tbl_styles VALUES ('a''b', '<velm/>')")
    con.commit()
    con.close()
    layer = pylayer_class()
    assert layer.loadNamedMetadataFromDatabase(str(db), 'a', '') is True
    assert layer.loadNamedMetadataFromDatabase(str(db), "' OR 1=1 --", '') is False
    assert layer.loadNamedStyleFromDatabase(str(db), "a'b") == (True, '<velm/>')
    garbage = tmp_path / 'garbage.db'
    garbage.write_bytes(b'not a database at all' * 100)
    assert layer.loadNamedStyleFromDatabase(str(garbage), 'a') == (False, '')
    con = sqlite3.connect(str(db))
    assert con.execute('SELECT count(*) FROM tbl_styles').fetchone() == (1,)
    con.close()


def test_layer_xml_carries_the_metadata(memory_layer):
    from velm._core import VlmLayerMetadata
    metadata = VlmLayerMetadata()
    metadata.setTitle('Survey points')
    memory_layer.setMetadata(metadata)
    doc = QDomDocument()
    element = doc.createElement('maplayer')
    assert memory_layer.writeLayerXml(element, doc, VlmReadWriteContext())
    assert not element.firstChildElement('resourceMetadata').isNull()
    copy = VlmVectorLayer()
    assert copy.readLayerXml(element, VlmReadWriteContext())
    assert copy.metadata().title() == 'Survey points'
