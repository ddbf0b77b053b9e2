"""The "|" of an OGR source: the keys after it are the provider's own (any other makes the layer
invalid, naming the key), and a path that names an existing file is that file even where it
holds "|" itself (a folder "pi|pe"), in a layer, in the path resolver and in a project moved
into such a folder (written in one process, read in others from other working folders).
Also: sources relative to the working folder read from layer elements, the reasons given for a
source that does not open and for a layer that cannot be edited, and a shapefile's declared
code page. OGR (osgeo.ogr, ogrinfo) is the peer."""

import json
import os
import shutil
import subprocess
import sys
import zipfile

import pytest
from osgeo import gdal, ogr, osr
from PyQt5.QtXml import QDomDocument

import hangwatch
import velm
from velm._core import (VlmLayerDefinition, VlmPathResolver, VlmProject, VlmRasterLayer, VlmReadWriteContext,
                        VlmVectorLayer)

gdal.UseExceptions()

REALDATA = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), 'realdata', 'data')
STATES = os.path.join(REALDATA, 'states-10m.json')
PACKAGE_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(velm.__file__)))


def two_tables(path):
    """A GeoPackage whose first table "towns" holds three points and whose second "rivers"
    holds one line."""
    ds = ogr.GetDriverByName('GPKG').CreateDataSource(str(path))
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    towns = ds.CreateLayer('towns', srs, ogr.wkbPoint)
    towns.CreateField(ogr.FieldDefn('name', ogr.OFTString))
    for i, name in enumerate(['a', 'b|c', 'd']):
        f = ogr.Feature(towns.GetLayerDefn())
        f['name'] = name
        f.SetGeometry(ogr.CreateGeometryFromWkt('POINT (%d %d)' % (i, i)))
        towns.CreateFeature(f)
    rivers = ds.CreateLayer('rivers', srs, ogr.wkbLineString)
    f = ogr.Feature(rivers.GetLayerDefn())
    f.SetGeometry(ogr.CreateGeometryFromWkt('LINESTRING (0 0, 1 1)'))
    rivers.CreateFeature(f)
    ds = None
    return str(path)


def states(path, driver):
    """The US states of the real data (TopoJSON) written by OGR in another format."""
    gdal.VectorTranslate(str(path), STATES, format=driver, layers=['states'], layerName='states',
                         dstSRS='EPSG:4326', reproject=False, srcSRS='EPSG:4326')
    return str(path)


def ogr_names(path, layer=None):
    ds = ogr.Open(path)
    lyr = ds.GetLayerByName(layer) if layer else ds.GetLayer(0)
    return sorted(f['name'] for f in lyr)


def ogr_count(path, table):
    ds = ogr.Open(path)
    return ds.GetLayerByName(table).GetFeatureCount()


def ogrinfo_count(path):
    """The feature count that ogrinfo reports for the first layer of path."""
    out = subprocess.run(['ogrinfo', '-ro', '-so', '-al', path], capture_output=True, text=True, check=True).stdout
    return int(next(line for line in out.splitlines() if line.startswith('Feature Count:')).split(':')[1])


# ---------------------------------------------------------------- keys after "|"

@pytest.mark.parametrize('suffix, key', [
    ('|layer=rivers', 'layer'),                    # GDAL's habit for layername
    ('|LAYER=rivers', 'LAYER'),
    ('|layername=towns|table=rivers', 'table'),
    ('|rivers', 'rivers'),                         # a key without a value
    ('|option:LIST_ALL_TABLES=YES', 'option:LIST_ALL_TABLES'),
])
def test_an_unknown_key_makes_the_layer_invalid_naming_the_key(tmp_path, suffix, key):
    path = two_tables(tmp_path / 'two.gpkg')
    layer = VlmVectorLayer(path + suffix, 'x', 'ogr')
    assert not layer.isValid()
    assert '"%s"' % key in layer.error().summary()
    assert layer.featureCount() in (-1, 0) and list(layer.getFeatures()) == []


def test_open_options_are_refused_rather_than_dropped(tmp_path):
    # a CSV with lon/lat columns: with its open options dropped it would open without geometry
    csv = tmp_path / 'towns.csv'
    csv.write_text('name,lon,lat\na,1,2\nb,3,4\n')
    source = str(csv) + '|option:X_POSSIBLE_NAMES=lon|option:Y_POSSIBLE_NAMES=lat'
    layer = VlmVectorLayer(source, 'towns', 'ogr')
    assert not layer.isValid() and '"option:X_POSSIBLE_NAMES"' in layer.error().summary()
    # OGR reads the geometry only with the options
    peer = gdal.OpenEx(str(csv), gdal.OF_VECTOR, open_options=['X_POSSIBLE_NAMES=lon', 'Y_POSSIBLE_NAMES=lat'])
    assert peer.GetLayer(0).GetGeomType() != ogr.wkbNone


@pytest.mark.parametrize('suffix, table, names', [
    ('', 'towns', ['a', 'b|c', 'd']),
    ('|layername=rivers', 'rivers', [None]),
    ('|LayerName=rivers', 'rivers', [None]),
    ('|layerid=1', 'rivers', [None]),
    ('|layername=towns|geometrytype=Point', 'towns', ['a', 'b|c', 'd']),
    ('|layername=towns|subset="name" = \'b|c\' OR "name" = \'d\'', 'towns', ['b|c', 'd']),
    ('|layername=towns|', 'towns', ['a', 'b|c', 'd']),
])
def test_the_keys_of_the_provider_keep_working(tmp_path, suffix, table, names):
    path = two_tables(tmp_path / 'two.gpkg')
    layer = VlmVectorLayer(path + suffix, 'x', 'ogr')
    assert layer.isValid(), layer.error().summary()
    got = sorted((f['name'] if 'name' in layer.fields().names() else None) for f in layer.getFeatures())
    assert got == names
    # the table OGR reads under that name
    assert len(names) == (2 if 'subset' in suffix else ogr_count(path, table))


# ---------------------------------------------------------------- paths holding "|"

def zipped(path, shapefile):
    """A zip of the files of shapefile, as users receive one."""
    base = os.path.splitext(shapefile)[0]
    with zipfile.ZipFile(str(path), 'w') as z:
        for ext in ('.shp', '.shx', '.dbf', '.prj', '.cpg'):
            if os.path.exists(base + ext):
                z.write(base + ext, os.path.basename(base) + ext)
    return str(path)


@pytest.fixture
def pipe_folder(tmp_path):
    """pi|pe/ holding the real states as a GeoPackage, a shapefile and a zipped shapefile, and a
    GeoPackage whose own name holds "|"."""
    folder = tmp_path / 'pi|pe'
    folder.mkdir()
    states(folder / 'states.gpkg', 'GPKG')
    zipped(folder / 'states.zip', states(folder / 'states.shp', 'ESRI Shapefile'))
    two_tables(folder / 'a|b.gpkg')
    return folder


@pytest.mark.parametrize('source, table', [
    ('{}/states.gpkg', None),
    ('{}/states.gpkg|layername=states', 'states'),
    ('{}/states.shp', None),
    ('/vsizip/{}/states.zip/states.shp', None),
    ('/vsizip/{}/states.zip/states.shp|layername=states', 'states'),
    ('{}/a|b.gpkg|layername=rivers', 'rivers'),
    ('{}/a|b.gpkg', None),
])
def test_a_file_in_a_folder_named_with_a_bar_opens_as_ogr_opens_it(pipe_folder, monkeypatch, source, table):
    absolute = source.format(pipe_folder)
    path = absolute.split('|layername=')[0]
    expected_count = ogrinfo_count(path) if table is None else ogr_count(path, table)
    monkeypatch.chdir(pipe_folder.parent)
    for given in (absolute, source.format('pi|pe')):
        layer = VlmVectorLayer(given, 'x', 'ogr')
        assert layer.isValid(), (given, layer.error().summary())
        assert layer.featureCount() == expected_count
        assert layer.source() == absolute
        if 'states' in source:
            assert sorted(f['name'] for f in layer.getFeatures()) == ogr_names(path)
    # a file that is not there is reported as missing, not as "pi"
    missing = VlmVectorLayer(str(pipe_folder / 'gone.gpkg') + '|layername=x', 'x', 'ogr')
    assert not missing.isValid() and 'gone.gpkg' in missing.error().summary()


@pytest.mark.parametrize('name', ['states.gpkg', 'states.shp', 'a|b.gpkg'])
def test_edits_of_a_file_in_a_folder_named_with_a_bar_reach_the_file(pipe_folder, name):
    from velm._core import VlmFeature
    path = str(pipe_folder / name)
    before = ogrinfo_count(path)
    layer = VlmVectorLayer(path, 'x', 'ogr')
    assert layer.isValid() and layer.startEditing()
    first = next(layer.getFeatures())
    added = VlmFeature(layer.fields())
    added.setGeometry(first.geometry())
    assert layer.addFeature(added)
    assert layer.deleteFeature(first.id())
    text = layer.fields().indexOf('name')
    second = sorted(layer.allFeatureIds())[1]
    assert layer.changeAttributeValue(second, text, 'renamed')
    assert layer.commitChanges(), layer.commitErrors()
    assert ogrinfo_count(path) == before
    ds = ogr.Open(path)
    names = [f['name'] for f in ds.GetLayer(0)]
    assert names.count('renamed') == 1 and names.count(None) == 1 and first['name'] not in names


def test_the_resolver_converts_the_whole_path_that_holds_a_bar(pipe_folder):
    project = pipe_folder / 'sub' / 'p.vlm'
    project.parent.mkdir()
    resolver = VlmPathResolver(str(project))
    for source, stored in (
            (str(pipe_folder / 'states.gpkg') + '|layername=states', '../states.gpkg|layername=states'),
            (str(pipe_folder / 'a|b.gpkg') + '|layername=rivers|subset="x" = \'|\'',
             '../a|b.gpkg|layername=rivers|subset="x" = \'|\''),
            (str(pipe_folder / 'states.shp'), '../states.shp'),
            ('/vsizip/%s/states.zip/states.shp|layername=states' % pipe_folder,
             '/vsizip/../states.zip/states.shp|layername=states')):
        # relative to the project's folder alone: the folder's own name is not in it
        assert resolver.writePath(source) == stored
        assert resolver.readPath(stored) == source
    # a project beside the folder: the folder's name with its "|" is in the stored paths
    beside = VlmPathResolver(str(pipe_folder.parent / 'p.vlm'))
    for source, stored in (
            (str(pipe_folder / 'a|b.gpkg') + '|layername=rivers', './pi|pe/a|b.gpkg|layername=rivers'),
            ('/vsizip/%s/states.zip/states.shp|layername=states' % pipe_folder,
             '/vsizip/./pi|pe/states.zip/states.shp|layername=states')):
        assert beside.writePath(source) == stored
        assert beside.readPath(stored) == source


WRITER = r"""
import json, os, sys
from PyQt5.QtWidgets import QApplication
from velm._core import VlmProject, VlmRasterLayer, VlmVectorLayer
app = QApplication([])
project = VlmProject()
layers = [VlmVectorLayer('data/states.gpkg|layername=states', 'gpkg', 'ogr'),
          VlmVectorLayer('data/states.shp', 'shp', 'ogr'),
          VlmVectorLayer('data/a|b.gpkg|layername=towns', 'bar', 'ogr'),
          VlmVectorLayer('/vsizip/data/states.zip/states.shp', 'zip', 'ogr'),
          VlmRasterLayer('data/grid.tif', 'grid', 'gdal')]
assert all(l.isValid() for l in layers), [l.error().summary() for l in layers]
project.addMapLayers(layers)
assert project.write('maps/p.vlm')
"""

READER = r"""
import json, sys
from PyQt5.QtWidgets import QApplication
from velm._core import VlmProject
app = QApplication([])
project = VlmProject()
assert project.read(sys.argv[1])
print(json.dumps({l.name(): [l.isValid(), l.featureCount() if hasattr(l, 'featureCount') else l.width()]
                  for l in project.mapLayers().values()}))
"""


def child(code, cwd, *args):
    env = dict(os.environ, PYTHONPATH=PACKAGE_ROOT, QT_QPA_PLATFORM='offscreen',
               XDG_CONFIG_HOME=os.path.join(str(cwd), '.config'))
    done = hangwatch.run([sys.executable, '-c', code, *args], cwd=str(cwd), env=env, capture_output=True,
                         text=True, cpu=120)
    assert done.returncode == 0, done.stderr
    return done.stdout


def test_a_project_renamed_into_a_folder_with_a_bar_reopens_with_all_its_layers(tmp_path):
    home = tmp_path / 'project'
    (home / 'data').mkdir(parents=True)
    (home / 'maps').mkdir()
    states(home / 'data' / 'states.gpkg', 'GPKG')
    zipped(home / 'data' / 'states.zip', states(home / 'data' / 'states.shp', 'ESRI Shapefile'))
    two_tables(home / 'data' / 'a|b.gpkg')
    gdal.GetDriverByName('GTiff').CreateCopy(str(home / 'data' / 'grid.tif'), _grid())
    child(WRITER, home)
    count = ogrinfo_count(str(home / 'data' / 'states.gpkg'))
    expected = {'gpkg': [True, count], 'shp': [True, count], 'zip': [True, count], 'bar': [True, 3], 'grid': [True, 4]}
    moved = tmp_path / 'to|day' / 'pro|ject'
    moved.parent.mkdir()
    shutil.move(str(home), str(moved))
    elsewhere = tmp_path / 'elsewhere'
    elsewhere.mkdir()
    for cwd, path in ((moved / 'maps', 'p.vlm'), (elsewhere, str(moved / 'maps' / 'p.vlm')), (moved, 'maps/p.vlm')):
        assert json.loads(child(READER, cwd, path).splitlines()[-1]) == expected, cwd
    # as ogrinfo opens the moved files
    assert ogrinfo_count(str(moved / 'data' / 'states.shp')) == count


def _grid():
    ds = gdal.GetDriverByName('MEM').Create('', 4, 3, 1, gdal.GDT_Byte)
    ds.SetGeoTransform((0, 1, 0, 3, 0, -1))
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    ds.SetProjection(srs.ExportToWkt())
    return ds


# ---------------------------------------------------------------- sources relative to the working folder

def layer_document(source):
    doc = QDomDocument()
    assert doc.setContent('<velm-layer-definition><maplayers><maplayer type="vector"><id>t1</id>'
                          '<layername>towns</layername><provider>ogr</provider><datasource>%s</datasource>'
                          '</maplayer></maplayers></velm-layer-definition>' % source)[0]
    return doc


@pytest.mark.parametrize('entry', ['layer definition', 'readLayer'])
def test_a_source_relative_to_the_working_folder_read_from_an_element_is_stored_relative_to_the_project(
        tmp_path, monkeypatch, entry):
    (tmp_path / 'work' / 'data').mkdir(parents=True)
    (tmp_path / 'maps').mkdir()
    path = two_tables(tmp_path / 'work' / 'data' / 'two.gpkg')
    monkeypatch.chdir(tmp_path / 'work')
    doc = layer_document('data/two.gpkg|layername=towns')
    project = VlmProject()
    project.setFileName(str(tmp_path / 'maps' / 'p.vlm'))
    if entry == 'readLayer':
        assert project.readLayer(doc.documentElement().firstChildElement('maplayers').firstChildElement('maplayer'))
        (layer,) = project.mapLayers().values()
    else:
        (layer,) = VlmLayerDefinition.loadLayerDefinitionLayers(doc, VlmReadWriteContext())
        project.addMapLayer(layer)
    assert layer.isValid() and layer.featureCount() == 3
    assert layer.source() == path + '|layername=towns'
    assert project.write()
    monkeypatch.chdir(tmp_path)
    again = VlmProject()
    assert again.read(str(tmp_path / 'maps' / 'p.vlm'))
    (read,) = again.mapLayers().values()
    assert read.isValid() and read.source() == path + '|layername=towns'
    assert '../work/data/two.gpkg|layername=towns' in (tmp_path / 'maps' / 'p.vlm').read_text()


def test_the_handler_keeps_a_source_relative_to_the_working_folder_absolute(tmp_path, monkeypatch):
    from velm._core import VlmProjectBadLayerHandler
    (tmp_path / 'data').mkdir()
    path = two_tables(tmp_path / 'data' / 'two.gpkg')
    monkeypatch.chdir(tmp_path)
    node = layer_document('./gone.gpkg').documentElement().firstChildElement('maplayers').firstChildElement('maplayer')
    handler = VlmProjectBadLayerHandler()
    handler.setDataSource(node, 'data/two.gpkg|layername=rivers')
    assert handler.dataSource(node) == path + '|layername=rivers'
    # what names no file here (a connection string) is kept as given
    handler.setDataSource(node, 'dbname=x host=y')
    assert handler.dataSource(node) == 'dbname=x host=y'


# ---------------------------------------------------------------- reasons

def test_a_source_that_does_not_open_says_why(tmp_path):
    text = tmp_path / 'notes.txt'
    text.write_text('not vector data')
    empty = tmp_path / 'empty.gpkg'
    empty.write_bytes(b'')
    raster = tmp_path / 'grid.tif'
    gdal.GetDriverByName('GTiff').CreateCopy(str(raster), _grid())
    reasons = {}
    for path in (tmp_path / 'missing.gpkg', text, empty, raster, tmp_path):
        layer = VlmVectorLayer(str(path), 'x', 'ogr')
        assert not layer.isValid()
        reasons[path.name] = layer.error().summary()
        assert str(path) in reasons[path.name]
    assert 'no such file' in reasons['missing.gpkg']
    assert 'not vector data' in reasons['notes.txt'] and 'empty' in reasons['empty.gpkg']
    assert 'raster' in reasons['grid.tif'] and 'folder' in reasons[tmp_path.name]
    assert len(set(reasons.values())) == len(reasons)


@pytest.mark.parametrize('driver, name', [('GML', 'states.gml'), ('TopoJSON', None)])
def test_a_layer_that_cannot_be_edited_logs_why(tmp_path, messages, driver, name):
    if name:
        path = states(tmp_path / name, driver)
    else:
        path = str(tmp_path / 'states.json')
        shutil.copy(STATES, path)
        path += '|layername=states'
    layer = VlmVectorLayer(path, 'states', 'ogr')
    assert layer.isValid(), layer.error().summary()
    # OGR does not update the file either
    with pytest.raises(Exception):
        ds = gdal.OpenEx(path.split('|')[0], gdal.OF_VECTOR | gdal.OF_UPDATE)
        assert ds.GetLayer(0).TestCapability(ogr.OLCDeleteFeature)
    assert not layer.startEditing()
    refusals = [m for m in messages if 'cannot be edited' in m]
    assert len(refusals) == 1 and driver in refusals[0] and 'states' in refusals[0]


# ---------------------------------------------------------------- a shapefile's code page

@pytest.mark.parametrize('ldid, cpg, encoding', [
    (0x57, None, 'ISO-8859-1'),     # the language driver byte of Olinda's DBF
    (0x00, 'UTF-8', 'UTF-8'),
    (0x00, 'CP1252', 'windows-1252'),
])
def test_a_shapefile_reports_the_code_page_it_declares(tmp_path, ldid, cpg, encoding):
    path = tmp_path / 'olinda.shp'
    ds = ogr.GetDriverByName('ESRI Shapefile').CreateDataSource(str(path))
    lyr = ds.CreateLayer('olinda', geom_type=ogr.wkbPoint, options=['ENCODING=' + (cpg or 'ISO-8859-1')])
    lyr.CreateField(ogr.FieldDefn('name', ogr.OFTString))
    f = ogr.Feature(lyr.GetLayerDefn())
    f['name'] = 'São José'
    f.SetGeometry(ogr.CreateGeometryFromWkt('POINT (-34.8 -8.0)'))
    lyr.CreateFeature(f)
    ds = None
    if cpg is None:
        os.remove(str(tmp_path / 'olinda.cpg'))
        dbf = bytearray((tmp_path / 'olinda.dbf').read_bytes())
        dbf[29] = ldid
        (tmp_path / 'olinda.dbf').write_bytes(bytes(dbf))
    layer = VlmVectorLayer(str(path), 'olinda', 'ogr')
    assert layer.isValid()
    assert layer.dataProvider().encoding() == encoding
    assert [f['name'] for f in layer.getFeatures()] == ogr_names(str(path)) == ['São José']
