"""A shapefile is one layer item, with its sidecar files, in folders and in zip archives."""

import zipfile

import pytest
from osgeo import ogr, osr

from conftest import wait_populated
from velm._core import VlmDataItem, VlmDirectoryItem, VlmLayerItem, VlmZipItem

ogr.UseExceptions()


def write_shapefile(folder, name='roads'):
    ds = ogr.GetDriverByName('ESRI Shapefile').CreateDataSource(str(folder / (name + '.shp')))
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    lyr = ds.CreateLayer(name, srs, ogr.wkbLineString, ['ENCODING=UTF-8'])
    lyr.CreateField(ogr.FieldDefn('k', ogr.OFTString))
    f = ogr.Feature(lyr.GetLayerDefn())
    f.SetField('k', 'a')
    f.SetGeometry(ogr.CreateGeometryFromWkt('LINESTRING (0 0, 1 1)'))
    lyr.CreateFeature(f)
    ds = None
    # the files a shapefile comes with beside its .shp
    (folder / (name + '.shp.xml')).write_text('<metadata/>')
    (folder / (name + '.qix')).write_bytes(b'SQT\x01')
    return sorted(p.name for p in folder.iterdir() if p.name.startswith(name + '.'))


def populated(item):
    item.populate(True)
    assert wait_populated(item) == VlmDataItem.Populated
    return item


def layer_children(item):
    return [(c.name(), c.uri()) for c in populated(item).children() if isinstance(c, VlmLayerItem)]


@pytest.fixture
def shapefile_zip(tmp_path):
    src = tmp_path / 'src'
    src.mkdir()
    names = write_shapefile(src)
    assert {'roads.shp', 'roads.shx', 'roads.dbf', 'roads.prj', 'roads.cpg'} <= set(names)
    path = tmp_path / 'roads.zip'
    with zipfile.ZipFile(str(path), 'w') as z:
        for n in names:
            z.write(str(src / n), 'data/' + n)
        # a table of its own: a .dbf without a .shp is a layer
        ogr.GetDriverByName('ESRI Shapefile').CreateDataSource(str(src / 'table.dbf')).CreateLayer('table', None, ogr.wkbNone)
        z.write(str(src / 'table.dbf'), 'table.dbf')
    return path


def test_zip_lists_a_shapefile_once(shapefile_zip):
    zip_item = VlmZipItem(None, 'z', str(shapefile_zip))
    assert layer_children(zip_item) == [('roads.shp', '/vsizip/%s/data/roads.shp' % shapefile_zip),
                                        ('table.dbf', '/vsizip/%s/table.dbf' % shapefile_zip)]
    item = [c for c in zip_item.children() if c.name() == 'roads.shp'][0]
    layer, owner = item.mimeUri().vectorLayer('')
    assert owner and layer.isValid() and layer.featureCount() == 1


def test_folder_lists_a_shapefile_once(tmp_path):
    write_shapefile(tmp_path)
    assert layer_children(VlmDirectoryItem(None, 'd', str(tmp_path))) == [('roads.shp', str(tmp_path / 'roads.shp'))]
