"""A layer's metadata: copies, signal, HTML, and its .vmx files and database records."""

import os
import sqlite3
import subprocess
import sys
import textwrap
from html.parser import HTMLParser

import pytest
from PyQt5.QtXml import QDomDocument

from velm._core import VlmLayerMetadata, VlmMapLayer, VlmVectorLayer

from metadata_samples import full_layer_metadata

HERE = os.path.dirname(os.path.abspath(__file__))
URI = 'Point?crs=epsg:4326&field=id:integer'


def memory_layer():
    return VlmVectorLayer(URI, 'pts', 'memory')


def run_python(script, *args, env=None):
    return subprocess.run([sys.executable, '-c', textwrap.dedent(script), *map(str, args)],
                          capture_output=True, text=True, check=True, env=env).stdout.split('\n')


def test_metadata_is_copied_both_ways_and_announced():
    layer = memory_layer()
    assert layer.metadata() == VlmLayerMetadata()
    seen = []
    layer.metadataChanged.connect(lambda: seen.append(layer.metadata().title()))
    m = full_layer_metadata()
    layer.setMetadata(m)
    assert seen == ['Rivers & <lakes>']
    m.setTitle('changed')
    got = layer.metadata()
    assert type(got) is VlmLayerMetadata and got.title() == 'Rivers & <lakes>'
    got.setTitle('other')
    assert layer.metadata().title() == 'Rivers & <lakes>'
    # the layer's CRS and the metadata's are independent
    assert layer.metadata().crs().authid() == 'EPSG:2154'


class Headings(HTMLParser):
    def __init__(self, html):
        super().__init__()
        self.headings, self.tables, self._in = [], 0, False
        self.feed(html)

    def handle_starttag(self, tag, attrs):
        self._in = tag == 'h1'
        self.tables += tag == 'table'

    def handle_endtag(self, tag):
        self._in = False

    def handle_data(self, data):
        if self._in:
            self.headings.append(data)


def test_html_metadata_is_a_page_of_every_section():
    layer = memory_layer()
    layer.setMetadata(full_layer_metadata())
    html = layer.htmlMetadata()
    assert html.startswith('<!DOCTYPE html>')
    parsed = Headings(html)
    assert parsed.headings == ['Identification', 'Extent', 'Access', 'Contacts', 'Links', 'History']
    assert parsed.tables == 6
    assert 'Rivers &amp; &lt;lakes&gt;' in html


def read_vmx(path):
    doc = QDomDocument()
    with open(path, encoding='utf-8') as f:
        ok, message, line, column = doc.setContent(f.read())
    assert ok, message
    return doc


def test_vmx_file_round_trip(tmp_path):
    layer = memory_layer()
    layer.setMetadata(full_layer_metadata())
    path = str(tmp_path / 'rivers.vmx')
    message, ok = layer.saveNamedMetadata(path)
    assert ok is True and message

    doc = read_vmx(path)
    root = doc.documentElement()
    assert root.tagName() == 'vlm' and root.attribute('version')
    assert root.firstChildElement('resourceMetadata').firstChildElement('identifier').text() == 'id-1'

    fresh = memory_layer()
    message, ok = fresh.loadNamedMetadata(path)
    assert ok is True and message
    assert fresh.metadata() == full_layer_metadata()

    # and in a new process
    out = run_python('''
        import sys
        sys.path.insert(0, sys.argv[2])
        from velm._core import VlmVectorLayer
        from metadata_samples import full_layer_metadata
        layer = VlmVectorLayer('Point', 'p', 'memory')
        message, ok = layer.loadNamedMetadata(sys.argv[1])
        print(ok, layer.metadata() == full_layer_metadata())
    ''', path, HERE)
    assert out[0] == 'True True'


def test_vmx_keeps_white_space_and_line_ends(tmp_path):
    m = VlmLayerMetadata()
    m.setTitle('   ')
    m.setAbstract(' a\r\nb\n\tc ')
    m.setHistory(['\n', 'x ]]> y'])
    m.setFees('&lt; <![CDATA[ not markup ]]>')
    layer = memory_layer()
    layer.setMetadata(m)
    path = str(tmp_path / 'space.vmx')
    assert layer.saveNamedMetadata(path)[1]
    fresh = memory_layer()
    assert fresh.loadNamedMetadata(path)[1]
    got = fresh.metadata()
    assert (got.title(), got.abstract(), got.history(), got.fees()) == \
        (m.title(), m.abstract(), m.history(), m.fees())


def test_export_and_import_fill_and_read_documents():
    layer = memory_layer()
    layer.setMetadata(full_layer_metadata())
    doc = QDomDocument()
    assert layer.exportNamedMetadata(doc, '') is None
    assert doc.documentElement().tagName() == 'vlm'
    other = memory_layer()
    assert other.importNamedMetadata(doc, '') is True
    assert other.metadata() == full_layer_metadata()
    with pytest.raises(TypeError):
        other.importNamedMetadata(None, '')
    with pytest.raises(TypeError):
        layer.exportNamedMetadata(None, '')


def test_default_metadata_beside_a_file_source(tmp_path):
    data = tmp_path / 'rivers.shp'
    assert VlmVectorLayer(str(data), 'rivers', 'ogr').metadataUri() == str(data)
    data.write_bytes(b'')
    layer = VlmVectorLayer(str(data) + '|layername=rivers', 'rivers', 'ogr')
    assert layer.metadataUri() == str(tmp_path / 'rivers.vmx')
    layer.setMetadata(full_layer_metadata())
    message, ok = layer.saveDefaultMetadata()
    assert ok is True and os.path.exists(tmp_path / 'rivers.vmx')
    fresh = VlmVectorLayer(str(data), 'rivers', 'ogr')
    message, ok = fresh.loadDefaultMetadata()
    assert ok is True and fresh.metadata() == full_layer_metadata()


DEEP = '<vlm>' + '<a>' * 100000 + '</a>' * 100000 + '</vlm>'
LAUGHS = ('<?xml version="1.0"?><!DOCTYPE vlm [<!ENTITY a "aaaaaaaaaa">'
          + ''.join('<!ENTITY %s "%s">' % (chr(98 + i), ('&%s;' % chr(97 + i)) * 10) for i in range(8))
          + ']><vlm><resourceMetadata><title>&i;</title></resourceMetadata></vlm>')


def valid_vmx(tmp_path):
    layer = memory_layer()
    layer.setMetadata(full_layer_metadata())
    path = str(tmp_path / 'good.vmx')
    assert layer.saveNamedMetadata(path)[1]
    with open(path, encoding='utf-8') as f:
        return f.read()


@pytest.mark.parametrize('name, content', [
    ('truncated', lambda good: good[:len(good) // 2]),
    ('empty', lambda good: ''),
    ('binary', lambda good: b'\x00\xff\xfe garbage \x89PNG'),
    ('not metadata', lambda good: '<vlm version="1.0"><other/></vlm>'),
    ('deep nesting', lambda good: DEEP),
    ('entity expansion', lambda good: LAUGHS),
])
def test_bad_files_give_false_and_leave_the_metadata(tmp_path, name, content):
    layer = memory_layer()
    before = VlmLayerMetadata()
    before.setTitle('kept')
    layer.setMetadata(before)
    data = content(valid_vmx(tmp_path))
    path = tmp_path / 'bad.vmx'
    if isinstance(data, bytes):
        path.write_bytes(data)
    else:
        path.write_text(data)
    message, ok = layer.loadNamedMetadata(str(path))
    assert ok is False and message
    assert layer.metadata() == before


def test_oversized_file_is_refused_unread(tmp_path):
    path = tmp_path / 'huge.vmx'
    with open(path, 'wb') as f:
        f.truncate(65 * 1024 * 1024)  # sparse: nothing is written
    layer = memory_layer()
    message, ok = layer.loadNamedMetadata(str(path))
    assert ok is False and 'too large' in message


def test_external_entities_are_never_read(tmp_path):
    secret = tmp_path / 'secret.txt'
    secret.write_text('top secret')
    path = tmp_path / 'entity.vmx'
    path.write_text('<?xml version="1.0"?><!DOCTYPE vlm [<!ENTITY x SYSTEM "%s">]>'
                    '<vlm><resourceMetadata><title>&x;</title></resourceMetadata></vlm>' % secret.as_uri())
    layer = memory_layer()
    message, ok = layer.loadNamedMetadata(str(path))
    assert ok is True and layer.metadata().title() == ''


def test_unreadable_and_missing_sources(tmp_path):
    layer = memory_layer()
    message, ok = layer.loadNamedMetadata(str(tmp_path))
    assert ok is False and message
    message, ok = layer.loadNamedMetadata('')
    assert ok is False and message
    message, ok = layer.saveNamedMetadata(str(tmp_path / 'no' / 'such' / 'dir.vmx'))
    assert ok is False and message
    assert not os.path.exists(tmp_path / 'no')


@pytest.mark.skipif(os.geteuid() == 0, reason='root reads every file')
def test_unreadable_file(tmp_path):
    path = tmp_path / 'locked.vmx'
    path.write_text(valid_vmx(tmp_path))
    path.chmod(0)
    message, ok = memory_layer().loadNamedMetadata(str(path))
    assert ok is False and message


def test_user_database_records(tmp_path):
    env = dict(os.environ, HOME=str(tmp_path), XDG_CONFIG_HOME=str(tmp_path / 'config'))
    out = run_python('''
        import sys
        sys.path.insert(0, sys.argv[1])
        from velm._core import VlmApplication, VlmVectorLayer
        from metadata_samples import full_layer_metadata
        layer = VlmVectorLayer('Point', 'p', 'memory')
        print(layer.loadNamedMetadata('rivers-key'))
        layer.setMetadata(full_layer_metadata())
        print(layer.saveNamedMetadata('rivers-key'))
        print(VlmApplication.velmUserDatabaseFilePath())
    ''', HERE, env=env)
    assert out[0].endswith(', False)') and out[1].endswith(', True)')
    db = out[2]
    assert db.startswith(str(tmp_path)) and os.path.exists(db)
    with sqlite3.connect(db) as con:
        (vmx,), = con.execute("SELECT metadata FROM tbl_metadata WHERE uri = 'rivers-key'").fetchall()
    assert '<identifier>id-1</identifier>' in vmx

    out = run_python('''
        import sys
        sys.path.insert(0, sys.argv[1])
        from velm._core import VlmApplication, VlmVectorLayer
        from metadata_samples import full_layer_metadata
        layer = VlmVectorLayer('Point', 'p', 'memory')
        message, ok = layer.loadNamedMetadata('rivers-key')
        print(ok, layer.metadata() == full_layer_metadata())
        print(layer.loadNamedMetadataFromDatabase(VlmApplication.velmUserDatabaseFilePath(), 'rivers-key', ''),
              layer.loadNamedMetadataFromDatabase(VlmApplication.velmUserDatabaseFilePath(), "x' OR '1'='1", ''))
    ''', HERE, env=env)
    assert out[:2] == ['True True', 'True False']


@pytest.mark.parametrize('db', ['', '/no/such/velm.db'])
def test_database_reads_that_fail(tmp_path, db):
    assert memory_layer().loadNamedMetadataFromDatabase(db, 'k', '') is False
    junk = tmp_path / 'junk.db'
    junk.write_bytes(b'not a database')
    assert memory_layer().loadNamedMetadataFromDatabase(str(junk), 'k', '') is False


class MetadataLayer(VlmVectorLayer):
    """A layer whose metadata comes from Python, built anew on every call."""

    def __init__(self, title, fail=False):
        super().__init__(URI, 'py', 'memory')
        self.title, self.fail, self.calls = title, fail, 0

    def metadata(self):
        self.calls += 1
        if self.fail:
            raise RuntimeError('no metadata')
        m = VlmLayerMetadata()
        m.setTitle(self.title)
        m.setAbstract('x' * 10000)
        return m


def test_python_metadata_is_used_by_the_library(tmp_path):
    layer = MetadataLayer('from python')
    # the library's HTML and export read the reimplementation's fresh object
    assert 'from python' in VlmMapLayer.htmlMetadata(layer) and layer.calls >= 1
    doc = QDomDocument()
    layer.exportNamedMetadata(doc, '')
    meta = doc.documentElement().firstChildElement('resourceMetadata')
    assert meta.firstChildElement('title').text() == 'from python'
    assert meta.firstChildElement('abstract').text() == 'x' * 10000


def test_failing_python_metadata_gives_empty_metadata(excepthook):
    layer = MetadataLayer('t', fail=True)
    doc = QDomDocument()
    layer.exportNamedMetadata(doc, '')
    assert doc.documentElement().firstChildElement('resourceMetadata').firstChildElement('title').text() == ''
    assert excepthook and excepthook[0][0] is RuntimeError


class RoutedLayer(VlmVectorLayer):
    """Reimplements where the default metadata lives and how named metadata is loaded."""

    def __init__(self, folder):
        super().__init__(URI, 'routed', 'memory')
        self.folder, self.loaded = folder, []

    def metadataUri(self):
        return os.path.join(self.folder, 'routed.vmx')

    def loadNamedMetadata(self, uri):
        self.loaded.append(uri)
        message, ok = VlmVectorLayer.loadNamedMetadata(self, uri)
        return 'python: ' + message, ok


def test_default_metadata_goes_through_python_reimplementations(tmp_path):
    layer = RoutedLayer(str(tmp_path))
    layer.setMetadata(full_layer_metadata())
    # the library's default save and load ask the reimplemented URI and loader
    message, ok = layer.saveDefaultMetadata()
    assert ok is True and os.path.exists(tmp_path / 'routed.vmx')
    layer.setMetadata(VlmLayerMetadata())
    message, ok = layer.loadDefaultMetadata()
    assert ok is True and message.startswith('python: ')
    assert layer.loaded == [str(tmp_path / 'routed.vmx')]
    assert layer.metadata() == full_layer_metadata()
