"""A virtual layer's query only reads: whatever its text, built in code or read from a project
file, it changes no database and creates no file, and a statement that is not a query gives an
invalid layer whose error says so."""

import os
import sqlite3
import xml.etree.ElementTree as ET

import pytest
from osgeo import ogr

from velm._core import VlmProject, VlmVectorLayer, VlmVirtualLayerDefinition

ogr.UseExceptions()


def write_gpkg(path):
    ds = ogr.GetDriverByName('GPKG').CreateDataSource(str(path))
    layer = ds.CreateLayer('pts', None, ogr.wkbPoint)
    layer.CreateField(ogr.FieldDefn('v', ogr.OFTInteger))
    for i in range(3):
        f = ogr.Feature(layer.GetLayerDefn())
        f.SetField(0, i)
        f.SetGeometry(ogr.CreateGeometryFromWkt('POINT(%d 1)' % i))
        layer.CreateFeature(f)
    ds = None


def write_secrets(path, wal=False):
    con = sqlite3.connect(str(path))
    if wal:
        con.execute('PRAGMA journal_mode = WAL')
    con.execute('CREATE TABLE secrets (k TEXT, v TEXT)')
    con.executemany('INSERT INTO secrets VALUES (?, ?)', [('a', 'x'), ('b', 'y')])
    con.commit()
    con.close()


def snapshot(folder):
    """Every file under folder with its bytes."""
    out = {}
    for root, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(root, name)
            with open(path, 'rb') as f:
                out[os.path.relpath(path, folder)] = f.read()
    return out


@pytest.fixture
def files(tmp_path):
    """A GeoPackage and a plain SQLite database of secrets, in a folder of their own."""
    data = tmp_path / 'data'
    data.mkdir()
    write_gpkg(data / 'data.gpkg')
    write_secrets(data / 'secrets.db')
    # in WAL mode: reading it must not leave its "-wal" and "-shm" files behind
    write_secrets(data / 'wal.db', wal=True)
    assert sorted(os.listdir(data)) == ['data.gpkg', 'secrets.db', 'wal.db']
    return data


# (database the definition names, query, what the refusal names); {d} is the data folder
WRITING = [
    ('data.gpkg', 'DELETE FROM pts', 'DELETE'),
    ('data.gpkg', 'WITH x AS (SELECT 1) DELETE FROM main.pts', 'DELETE'),
    ('secrets.db', 'DELETE FROM secrets', 'DELETE'),
    ('wal.db', 'DELETE FROM secrets', 'DELETE'),
    ('secrets.db', "UPDATE secrets SET v = 'gone'", 'UPDATE'),
    ('secrets.db', "INSERT INTO secrets VALUES ('c', 'z') RETURNING k", 'INSERT'),
    ('secrets.db', 'CREATE TABLE main.x (a)', 'CREATE'),
    ('secrets.db', 'CREATE TABLE main.x AS SELECT * FROM secrets', 'CREATE'),
    ('secrets.db', 'DROP TABLE secrets', 'DROP'),
    ('secrets.db', 'ALTER TABLE secrets ADD COLUMN w', 'ALTER TABLE'),
    ('secrets.db', 'PRAGMA user_version = 7', 'PRAGMA'),
    ('secrets.db', 'BEGIN', 'transaction'),
    ('secrets.db', 'VACUUM', 'SELECT statement'),
    ('secrets.db', "VACUUM INTO '{d}/copy.db'", 'SELECT statement'),
    ('secrets.db', "ATTACH DATABASE '{d}/new.db' AS x", 'ATTACH'),
    (None, "ATTACH DATABASE '{d}/new.db' AS x", 'ATTACH'),
    (None, "VACUUM INTO '{d}/copy.db'", 'SELECT statement'),
    (None, "SELECT * FROM pragma_table_info('p')", 'PRAGMA'),
]


def writing_definition(files, database, query):
    d = VlmVirtualLayerDefinition(str(files / database) if database else '')
    d.addSource('p', str(files / 'data.gpkg') + '|layername=pts', 'ogr')
    d.setQuery(query.format(d=files))
    return d


@pytest.mark.parametrize('database, query, refused', WRITING)
def test_a_statement_that_writes_gives_an_invalid_layer_and_changes_nothing(files, database, query, refused):
    before = snapshot(files)
    layer = VlmVectorLayer(writing_definition(files, database, query).toString(), 'v', 'virtual')
    assert not layer.isValid()
    message = layer.error().summary()
    assert 'can only read data' in message and refused in message, message
    assert list(layer.getFeatures()) == [] and layer.featureCount() == -1
    layer.dataProvider().reloadData()
    assert not layer.isValid()
    del layer
    assert snapshot(files) == before


@pytest.mark.parametrize('database', ['secrets.db', 'wal.db'])
def test_queries_still_read_the_definitions_database(files, database):
    before = snapshot(files)
    d = VlmVirtualLayerDefinition(str(files / database))
    d.addSource('p', str(files / 'data.gpkg') + '|layername=pts', 'ogr')
    d.setQuery('SELECT s.k, s.v, p.v AS n FROM main.secrets s JOIN p ON p.v = length(s.k) ORDER BY s.k')
    layer = VlmVectorLayer(d.toString(), 'v', 'virtual')
    assert layer.isValid(), layer.error().summary()
    assert [f.attributes() for f in layer.getFeatures()] == [['a', 'x', 1], ['b', 'y', 1]]
    # table-valued functions read too
    d.setQuery("SELECT value FROM json_each('[3, 4]') ORDER BY value DESC")
    layer = VlmVectorLayer(d.toString(), 'v', 'virtual')
    assert layer.isValid(), layer.error().summary()
    assert [f['value'] for f in layer.getFeatures()] == [4, 3]
    del layer
    assert snapshot(files) == before


def project_with_virtual_layer(files, tmp_path, definition):
    """A project file holding one virtual layer whose data source is the definition's text: the
    file is written for a harmless query, then its data source is replaced, as anyone can."""
    harmless = VlmVirtualLayerDefinition()
    harmless.setQuery('SELECT 1 AS one')
    layer = VlmVectorLayer(harmless.toString(), 'v', 'virtual')
    assert layer.isValid()
    project = VlmProject.instance()
    project.clear()
    project.addMapLayer(layer)
    path = tmp_path / 'crafted.vlm'
    assert project.write(str(path))
    project.clear()
    tree = ET.parse(str(path))
    sources = tree.getroot().findall('.//maplayer/datasource')
    assert len(sources) == 1
    sources[0].text = definition.toString()
    tree.write(str(path), encoding='utf-8', xml_declaration=True)
    return path


@pytest.mark.parametrize('database, query, refused', [w for w in WRITING if w[2] in ('DELETE', 'INSERT', 'ATTACH', 'SELECT statement')])
def test_reading_a_project_changes_and_creates_no_file(files, tmp_path, database, query, refused):
    path = project_with_virtual_layer(files, tmp_path, writing_definition(files, database, query))
    before = snapshot(files)
    project = VlmProject.instance()
    messages = []
    project.loadingLayerMessageReceived.connect(lambda name, ms: messages.extend(m.message() for m in ms))
    try:
        assert project.read(str(path))
        # the layer is not loaded, and its message says why
        assert project.mapLayers() == {}
        assert any('can only read data' in m and refused in m for m in messages), messages
    finally:
        project.loadingLayerMessageReceived.disconnect()
        project.clear()
    assert snapshot(files) == before
    # the tables still hold their rows, as sqlite3 reads them
    con = sqlite3.connect(str(files / 'secrets.db'))
    assert con.execute('SELECT count(*) FROM secrets').fetchone() == (2,)
    con.close()
    assert ogr.Open(str(files / 'data.gpkg')).GetLayerByName('pts').GetFeatureCount() == 3
