"""Directory items browse real folders in the background: sub-folders, the files that the
registered providers recognise as layers, and error items for folders that cannot be read."""

import gc
import os
import pytest
from osgeo import gdal, ogr

from velm._core import VlmDataItem, VlmDirectoryItem, VlmErrorItem, VlmLayerItem
from conftest import spin, wait_populated


def populated(path):
    item = VlmDirectoryItem(None, os.path.basename(str(path)), str(path))
    item.populate()
    assert wait_populated(item) == VlmDataItem.Populated
    return item


def kinds(item):
    return [(type(c).__name__, c.name()) for c in item.children()]


def test_folder_lists_sub_folders_and_layers(folder):
    item = populated(folder)
    assert kinds(item) == [('VlmLayerItem', 'points.geojson'), ('VlmDirectoryItem', 'sub')]
    points = item.children()[0]
    assert (points.providerKey(), points.uri()) == ('ogr', str(folder / 'points.geojson'))
    assert points.mapLayerType() == 0 and points.mimeUri().layerType == 'vector'
    sub = item.children()[1]
    assert sub.dirPath() == str(folder / 'sub') and sub.state() == VlmDataItem.NotPopulated


def test_raster_and_multi_layer_files(tmp_path):
    ds = gdal.GetDriverByName('GTiff').Create(str(tmp_path / 'dem.tif'), 4, 4, 1)
    ds = None
    src = ogr.GetDriverByName('GPKG').CreateDataSource(str(tmp_path / 'two.gpkg'))
    src.CreateLayer('lines', geom_type=ogr.wkbLineString)
    src.CreateLayer('polys', geom_type=ogr.wkbPolygon)
    src = None
    item = populated(tmp_path)
    by_name = {c.name(): c for c in item.children()}
    dem = by_name['dem.tif']
    assert (type(dem), dem.providerKey(), dem.mapLayerType()) == (VlmLayerItem, 'gdal', 1)
    gpkg = by_name['two.gpkg']
    assert gpkg.type() == VlmDataItem.Collection
    layers = gpkg.children()
    assert [(c.name(), c.uri().split('|')[1]) for c in layers] == \
        [('lines', 'layername=lines'), ('polys', 'layername=polys')]
    assert [c.mimeUri().layerType for c in layers] == ['vector', 'vector']


def test_broken_link_and_missing_folder(folder):
    os.symlink(str(folder / 'gone.geojson'), str(folder / 'broken.geojson'))
    item = populated(folder)
    assert 'broken.geojson' not in [c.name() for c in item.children()]
    missing = populated(folder / 'nowhere')
    assert [type(c) for c in missing.children()] == [VlmErrorItem]


@pytest.mark.skipif(os.geteuid() == 0, reason='root reads every folder')
def test_unreadable_folder_gives_an_error_item(tmp_path):
    locked = tmp_path / 'locked'
    locked.mkdir()
    locked.chmod(0)
    try:
        item = populated(locked)
        assert [type(c) for c in item.children()] == [VlmErrorItem]
    finally:
        locked.chmod(0o755)


def test_huge_folder_does_not_block_the_caller(tmp_path):
    for i in range(3000):
        (tmp_path / ('f%04d.dat' % i)).write_bytes(b'')
    (tmp_path / 'points.geojson').write_text('{"type": "FeatureCollection", "features": []}')
    item = VlmDirectoryItem(None, 'big', str(tmp_path))
    item.populate()
    # the call returns while the worker lists the folder
    assert item.state() == VlmDataItem.Populating and item.rowCount() == 0
    assert wait_populated(item) == VlmDataItem.Populated
    assert [c.name() for c in item.children()] == ['points.geojson']


def test_item_deleted_while_populating(folder):
    item = VlmDirectoryItem(None, 'd', str(folder))
    item.populate()
    destroyed = []
    item.destroyed.connect(lambda: destroyed.append(True))
    item.deleteLater()
    for _ in range(200):
        spin(10)
        if destroyed:
            break
    assert destroyed


def test_python_directory_subclass_adds_to_library_children(folder):
    class Extra(VlmDirectoryItem):
        def createChildren(self):
            children = VlmDirectoryItem.createChildren(self)
            return children + [VlmErrorItem(None, 'extra', self.path() + '/extra')]
    item = Extra(None, 'd', str(folder))
    item.populate()
    wait_populated(item)
    gc.collect()
    assert sorted(c.name() for c in item.children()) == ['extra', 'points.geojson', 'sub']


def test_refresh_keeps_existing_children_and_adds_new_files(folder):
    item = populated(folder)
    sub = item.children()[1]
    (folder / 'more.geojson').write_text((folder / 'points.geojson').read_text())
    (folder / 'points.geojson').unlink()
    item.refresh()
    assert item.state() == VlmDataItem.Populating
    assert wait_populated(item) == VlmDataItem.Populated
    assert kinds(item) == [('VlmLayerItem', 'more.geojson'), ('VlmDirectoryItem', 'sub')]
    assert item.children()[1] is sub


def test_hidden_paths_are_left_out(folder):
    from PyQt5.QtCore import QSettings
    QSettings().setValue('browser/hiddenPaths', [str(folder / 'sub')])
    try:
        assert VlmDirectoryItem.hiddenPath(str(folder / 'sub'))
        assert kinds(populated(folder)) == [('VlmLayerItem', 'points.geojson')]
    finally:
        QSettings().remove('browser/hiddenPaths')


def test_wrappers_of_library_children_are_detached_when_deleted(folder):
    from PyQt5.QtCore import QCoreApplication, QEvent
    item = populated(folder)
    points, sub = item.children()
    item.depopulate()
    assert item.rowCount() == 0 and item.state() == VlmDataItem.NotPopulated
    QCoreApplication.sendPostedEvents(None, QEvent.DeferredDelete)
    for child in (points, sub):
        with pytest.raises(RuntimeError):
            child.name()


def test_web_service_descriptions_are_not_opened(tmp_path):
    # a GDAL WMS description would make the browser fetch from the network
    (tmp_path / 'service.xml').write_text(
        '<GDAL_WMS><Service name="WMS"><ServerUrl>http://127.0.0.1:9/wms</ServerUrl>'
        '<Layers>a</Layers></Service><DataWindow><UpperLeftX>0</UpperLeftX><UpperLeftY>1</UpperLeftY>'
        '<LowerRightX>1</LowerRightX><LowerRightY>0</LowerRightY><SizeX>10</SizeX><SizeY>10</SizeY>'
        '</DataWindow></GDAL_WMS>')
    assert gdal.IdentifyDriver(str(tmp_path / 'service.xml')).ShortName == 'WMS'
    assert populated(tmp_path).rowCount() == 0


@pytest.fixture
def big_folder(tmp_path):
    for i in range(2000):
        (tmp_path / ('f%04d.dat' % i)).write_bytes(b'')
    return tmp_path


def test_dropping_a_populating_directory(big_folder):
    item = VlmDirectoryItem(None, 'big', str(big_folder))
    item.populate()
    assert item.state() == VlmDataItem.Populating
    del item
    gc.collect()
    spin()


def test_parent_deleted_while_a_child_populates(big_folder):
    from velm._core import VlmDataCollectionItem
    root = VlmDataCollectionItem(None, 'root')
    root.addChildItem(VlmDirectoryItem(None, 'big', str(big_folder)))
    child = root.children()[0]
    destroyed = []
    child.destroyed.connect(lambda: destroyed.append(True))
    child.populate()
    del root
    gc.collect()
    # the child goes once its population has ended
    for _ in range(200):
        spin(10)
        if destroyed:
            break
    assert destroyed
    with pytest.raises(RuntimeError):
        child.name()
