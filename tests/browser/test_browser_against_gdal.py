"""The browser lists what GDAL finds in a folder of files: one item for each vector layer,
each sub-dataset (netCDF variables, GeoPackage raster tables) and each file's own bands, every
URI opening that layer and no other, and error items for files that cannot be read."""

import os
import pathlib
import shutil
import sys
import tempfile
import textwrap
import zipfile

import numpy as np
import pytest
from osgeo import gdal, ogr

import hangwatch

from velm._core import (VlmDataCollectionItem, VlmDataItem, VlmDirectoryItem, VlmErrorItem,
                        VlmLayerItem, VlmMapLayer, VlmRasterLayer, VlmVectorLayer, VlmZipItem)
from conftest import wait_populated

gdal.UseExceptions()
REALDATA = os.path.join(os.path.dirname(__file__), '..', 'realdata', 'data')


def populated(item):
    item.populate()
    assert wait_populated(item) == VlmDataItem.Populated
    return item


def points_layer(ds, name, count):
    layer = ds.CreateLayer(name, geom_type=ogr.wkbPoint)
    layer.CreateField(ogr.FieldDefn('n', ogr.OFTInteger))
    for i in range(count):
        f = ogr.Feature(layer.GetLayerDefn())
        f['n'] = i
        f.SetGeometry(ogr.CreateGeometryFromWkt('POINT (%d 1)' % i))
        layer.CreateFeature(f)


def byte_raster(bands=1):
    mem = gdal.GetDriverByName('MEM').Create('', 4, 3, bands, gdal.GDT_Byte)
    mem.SetGeoTransform((0, 1, 0, 3, 0, -1))
    for b in range(bands):
        mem.GetRasterBand(b + 1).WriteArray(np.arange(12, dtype='u1').reshape(3, 4) + b)
    return mem


def netcdf(path, variables):
    ds = gdal.GetDriverByName('netCDF').CreateMultiDimensional(path)
    root = ds.GetRootGroup()
    dims = [root.CreateDimension('y', None, None, 3), root.CreateDimension('x', None, None, 4)]
    for name in variables:
        root.CreateMDArray(name, dims, gdal.ExtendedDataType.Create(gdal.GDT_Float32)).Write(
            np.arange(12, dtype='f4').reshape(3, 4))


@pytest.fixture(scope='module')
def data(tmp_path_factory):
    d = tmp_path_factory.mktemp('browse')
    gpkg = ogr.GetDriverByName('GPKG').CreateDataSource(str(d / 'layers.gpkg'))
    # names that hold the provider's option separator, and the layer that one of them names
    for name, count in (('plain', 1), ('a|b', 2), ('x|layername=y', 3), ('y', 7)):
        points_layer(gpkg, name, count)
    gpkg = None
    gdal.Translate(str(d / 'mixed.gpkg'), byte_raster(), format='GPKG', creationOptions=['RASTER_TABLE=tiles1'])
    mixed = ogr.Open(str(d / 'mixed.gpkg'), 1)
    points_layer(mixed, 'pts', 4)
    mixed = None
    gdal.Translate(str(d / 'rasters.gpkg'), byte_raster(), format='GPKG', creationOptions=['RASTER_TABLE=first'])
    gdal.Translate(str(d / 'rasters.gpkg'), byte_raster(), format='GPKG',
                   creationOptions=['RASTER_TABLE=second', 'APPEND_SUBDATASET=YES'])
    netcdf(str(d / 'vars.nc'), ['temp', 'rain', 'wind'])
    netcdf(str(d / 'one.nc'), ['temp'])
    vec = ogr.GetDriverByName('netCDF').CreateDataSource(str(d / 'stations.nc'))
    points_layer(vec, 'stations', 3)
    vec = None
    gdal.Translate(str(d / 'image.tif'), byte_raster(3), format='GTiff')
    gdal.Translate(str(d / 'pages.tif'), byte_raster(2), format='GTiff')
    gdal.Translate(str(d / 'pages.tif'), byte_raster(1), format='GTiff', creationOptions=['APPEND_SUBDATASET=YES'])
    shp = ogr.GetDriverByName('ESRI Shapefile').CreateDataSource(str(d / 'shapes.shp'))
    points_layer(shp, 'shapes', 5)
    shp = None
    shutil.copy(os.path.join(REALDATA, 'countries-110m.json'), d / 'countries.topojson')
    shutil.copy(os.path.join(REALDATA, 'counties-10m.json'), d / 'counties.topojson')
    topo = str(d / 'countries.topojson')
    for name, driver, options in (('countries.geojson', 'GeoJSON', {'layers': ['countries']}),
                                  ('countries.fgb', 'FlatGeobuf', {'layers': ['countries']}),
                                  ('countries.csv', 'CSV', {'layers': ['countries'], 'layerCreationOptions': ['GEOMETRY=AS_WKT']}),
                                  ('world.kml', 'KML', {}),
                                  ('world.gml', 'GML', {})):
        gdal.VectorTranslate(str(d / name), topo, format=driver, **options)
    shp_zip = d / 'zipped'
    shp_zip.mkdir()
    gdal.VectorTranslate(str(shp_zip / 'land.shp'), topo, format='ESRI Shapefile', layers=['land'])
    with zipfile.ZipFile(d / 'mixed.zip', 'w') as z:
        for f in sorted(os.listdir(shp_zip)):
            z.write(shp_zip / f, 'shp/' + f)
        z.write(d / 'image.tif', 'image.tif')
        z.write(d / 'layers.gpkg', 'layers.gpkg')
        z.write(d / 'countries.geojson', 'countries.geojson')
    shutil.rmtree(shp_zip)
    return d


def gdal_layers(path):
    """What GDAL opens in a file: (kind, name-free count) per layer, sub-dataset or own raster,
    as a sorted list of ('vector', features) and ('raster', bands)."""
    ds = gdal.OpenEx(path, gdal.OF_VECTOR | gdal.OF_RASTER)
    found = [('vector', ds.GetLayer(i).GetFeatureCount()) for i in range(ds.GetLayerCount())]
    subs = ds.GetMetadata('SUBDATASETS')
    names = [v for k, v in sorted(subs.items()) if k.endswith('_NAME')]
    found += [('raster', gdal.Open(n).RasterCount) for n in names]
    if not names and ds.RasterCount:
        found.append(('raster', ds.RasterCount))
    return sorted(found)


def opened(item):
    """What the item's URI opens through its provider."""
    if item.providerKey() == 'gdal':
        layer = VlmRasterLayer(item.uri(), 'r', 'gdal')
        assert layer.isValid(), item.uri()
        return ('raster', layer.bandCount())
    layer = VlmVectorLayer(item.uri(), 'v', 'ogr')
    assert layer.isValid(), item.uri()
    return ('vector', layer.featureCount())


def layer_items(item):
    if isinstance(item, VlmDataCollectionItem) and not isinstance(item, VlmLayerItem):
        return list(populated(item).children())
    return [item]


@pytest.fixture(scope='module')
def listing(data):
    folder = populated(VlmDirectoryItem(None, 'data', str(data)))
    yield {c.name(): c for c in folder.children()}
    del folder


FILES = ['layers.gpkg', 'mixed.gpkg', 'rasters.gpkg', 'vars.nc', 'one.nc', 'stations.nc',
         'image.tif', 'pages.tif', 'shapes.shp', 'countries.topojson', 'counties.topojson', 'countries.geojson',
         'countries.fgb', 'countries.csv', 'world.kml', 'world.gml']


@pytest.mark.parametrize('name', FILES)
def test_every_layer_that_gdal_finds_is_listed_and_opens(data, listing, name):
    assert name in listing, sorted(listing)
    items = layer_items(listing[name])
    assert all(isinstance(i, VlmLayerItem) for i in items)
    assert sorted(opened(i) for i in items) == gdal_layers(str(data / name))
    for i in items:
        assert (i.providerKey() == 'gdal') == (i.mapLayerType() == VlmMapLayer.RasterLayer)


def test_archive_members_are_listed_as_gdal_reads_them(data, listing):
    archive = populated(listing['mixed.zip'])
    members = {c.name(): c for c in archive.children()}
    assert sorted(members) == ['countries.geojson', 'image.tif', 'land.shp', 'layers.gpkg']
    inside = '/vsizip/%s/' % (data / 'mixed.zip')
    for name, member in ('countries.geojson', 'countries.geojson'), ('image.tif', 'image.tif'), \
            ('land.shp', 'shp/land.shp'), ('layers.gpkg', 'layers.gpkg'):
        items = layer_items(members[name])
        assert sorted(opened(i) for i in items) == gdal_layers(inside + member), name


def test_layer_names_with_a_bar_open_their_own_layer(listing):
    items = {i.name(): i for i in layer_items(listing['layers.gpkg'])}
    assert sorted(items) == ['a|b', 'plain', 'x|layername=y', 'y']
    counts = {name: opened(i)[1] for name, i in items.items()}
    assert counts == {'plain': 1, 'a|b': 2, 'x|layername=y': 3, 'y': 7}
    assert items['plain'].uri().endswith('|layername=plain')


def test_sub_datasets_and_raster_tables_are_raster_items(data, listing):
    def names(file):
        return sorted((i.name(), i.mapLayerType(), i.providerKey()) for i in layer_items(listing[file]))
    raster, point = VlmMapLayer.RasterLayer, VlmMapLayer.VectorLayer
    assert names('vars.nc') == [('rain', raster, 'gdal'), ('temp', raster, 'gdal'), ('wind', raster, 'gdal')]
    assert names('mixed.gpkg') == [('pts', point, 'ogr'), ('tiles1', raster, 'gdal')]
    assert names('rasters.gpkg') == [('first', raster, 'gdal'), ('second', raster, 'gdal')]
    # one variable, one raster table: the file is the item, and opens that raster
    assert isinstance(listing['one.nc'], VlmLayerItem) and listing['one.nc'].mapLayerType() == raster
    assert sorted(i.uri() for i in layer_items(listing['vars.nc'])) == \
        sorted('NETCDF:"%s":%s' % (data / 'vars.nc', v) for v in ('temp', 'rain', 'wind'))


def broken_files(folder):
    good = ogr.GetDriverByName('GPKG').CreateDataSource(str(folder / 'whole.gpkg'))
    points_layer(good, 'p', 50)
    good = None
    data = (folder / 'whole.gpkg').read_bytes()
    (folder / 'truncated.gpkg').write_bytes(data[:2048])
    (folder / 'corrupt.zip').write_bytes(b'PK\x03\x04 this is no archive' * 20)
    with zipfile.ZipFile(folder / 'good.zip', 'w') as z:
        z.write(folder / 'whole.gpkg', 'inner.gpkg')
    (folder / 'whole.gpkg').unlink()


def test_unreadable_files_get_error_items_with_the_reason(tmp_path):
    broken_files(tmp_path)
    folder = populated(VlmDirectoryItem(None, 'broken', str(tmp_path)))
    children = {c.name(): c for c in folder.children()}
    errors = [n for n, c in children.items() if isinstance(c, VlmErrorItem)]
    # GDAL's own reason for the GeoPackage
    with pytest.raises(RuntimeError) as gdal_error:
        gdal.OpenEx(str(tmp_path / 'truncated.gpkg'))
    assert [n for n in errors if n.startswith('truncated.gpkg: ')], children
    truncated = [n for n in errors if n.startswith('truncated.gpkg: ')][0]
    assert truncated.split(': ', 1)[1].split(':')[0] in str(gdal_error.value)

    corrupt = populated(children['corrupt.zip'])
    assert isinstance(corrupt, VlmZipItem) and len(corrupt.children()) == 1
    error = corrupt.children()[0]
    assert isinstance(error, VlmErrorItem) and 'Not a zip archive' in error.name()
    good = populated(children['good.zip'])
    assert [type(c) for c in good.children()] == [VlmLayerItem]


@pytest.fixture
def open_folder():
    """A folder that any user can list (the test's own folders are private to their owner)."""
    d = tempfile.mkdtemp(prefix='velm-browse-')
    os.chmod(d, 0o755)
    yield pathlib.Path(d)
    shutil.rmtree(d, ignore_errors=True)


def test_a_geopackage_without_read_permission_gets_an_error_item(open_folder):
    good = ogr.GetDriverByName('GPKG').CreateDataSource(str(open_folder / 'locked.gpkg'))
    points_layer(good, 'p', 2)
    good = None
    (open_folder / 'notes.unknownext').write_bytes(b'x')
    os.chmod(open_folder / 'locked.gpkg', 0)
    os.chmod(open_folder / 'notes.unknownext', 0)
    # Run where the permissions count: as an unprivileged user when the tests run as root.
    code = textwrap.dedent('''
        import sys
        from PyQt5.QtWidgets import QApplication
        app = QApplication([])
        from velm._core import VlmDataItem, VlmDirectoryItem
        from PyQt5.QtCore import QEventLoop, QTimer
        item = VlmDirectoryItem(None, 'd', sys.argv[1])
        item.populate()
        loop = QEventLoop()
        item.stateChanged.connect(lambda *a: loop.quit() if item.state() == VlmDataItem.Populated else None)
        QTimer.singleShot(120000, loop.quit)
        if item.state() != VlmDataItem.Populated:
            loop.exec_()
        for c in item.children():
            print(type(c).__name__, '|', c.name())
    ''')
    extra = {'user': 'nobody'} if os.geteuid() == 0 else {}
    home = tempfile.mkdtemp(prefix='velm-browse-home-')
    if extra:
        import pwd
        nobody = pwd.getpwnam('nobody')
        os.chown(home, nobody.pw_uid, nobody.pw_gid)
    try:
        path = os.pathsep.join(os.path.abspath(p) for p in os.environ.get('PYTHONPATH', '').split(os.pathsep) if p)
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home, XDG_RUNTIME_DIR=home, PYTHONPATH=path)
        out = hangwatch.run([sys.executable, '-c', code, str(open_folder)], capture_output=True, text=True,
                            cpu=120, env=env, cwd=home, **extra)
    finally:
        shutil.rmtree(home, ignore_errors=True)
    assert out.returncode == 0, out.stderr
    assert out.stdout.splitlines() == ['VlmErrorItem | Cannot read locked.gpkg: Permission denied'], out.stdout + out.stderr


def test_a_filtered_layer_with_a_bar_keeps_its_layer(listing):
    item = [i for i in layer_items(listing['layers.gpkg']) if i.name() == 'x|layername=y'][0]
    layer = VlmVectorLayer(item.uri(), 'v', 'ogr')
    assert layer.setSubsetString('"n" >= 1')
    # the data source that a project stores names the same layer, filtered
    again = VlmVectorLayer(layer.source(), 'again', 'ogr')
    assert again.isValid() and again.featureCount() == 2 and layer.featureCount() == 2
