"""Favourites kept in the settings, zip archives browsed through GDAL's /vsizip/, and project
files shown as project items."""

import gc
import os
import zipfile

import pytest
from PyQt5.QtCore import QSettings

from velm._core import (VlmDataCollectionItem, VlmDataItem, VlmDirectoryItem, VlmFavoritesItem,
                        VlmLayerItem, VlmProjectItem, VlmZipItem, vlmVsiPrefix)
from conftest import POINTS, wait_populated


@pytest.fixture
def favorites():
    QSettings().remove('browser/favourites')
    yield
    QSettings().remove('browser/favourites')


def populated(item):
    item.populate()
    assert wait_populated(item) == VlmDataItem.Populated
    return item


def test_favourites_persist_in_settings(favorites, folder):
    fav = populated(VlmFavoritesItem(None, 'Favourites'))
    assert fav.rowCount() == 0
    fav.addDirectory(str(folder))
    fav.addDirectory(str(folder / 'sub'), name='The sub folder')
    assert [c.name() for c in fav.children()] == [str(folder), 'The sub folder']
    # an independent reader sees both in the settings
    stored = QSettings().value('browser/favourites')
    assert [(f['path'], f['name']) for f in stored] == [(str(folder), ''), (str(folder / 'sub'), 'The sub folder')]

    again = populated(VlmFavoritesItem(None, 'Favourites'))
    children = again.children()
    assert all(type(c) is VlmDirectoryItem for c in children)
    assert sorted(c.dirPath() for c in children) == [str(folder), str(folder / 'sub')]
    assert children[0].path().startswith('favorites:')

    again.renameFavorite(str(folder), 'Data')
    assert 'Data' in [c.name() for c in again.children()]
    sub = [c for c in again.children() if c.dirPath() == str(folder / 'sub')][0]
    again.removeDirectory(sub)
    again.removeDirectory(None)
    last = populated(VlmFavoritesItem(None, 'F'))
    assert [c.name() for c in last.children()] == ['Data']


def test_favourite_directory_browses_its_folder(favorites, folder):
    fav = populated(VlmFavoritesItem(None, 'Favourites'))
    fav.addDirectory(str(folder))
    d = populated(fav.children()[0])
    assert sorted(c.name() for c in d.children()) == ['points.geojson', 'sub']


def test_favourites_children_through_the_class(favorites, folder):
    class Mine(VlmFavoritesItem):
        def createChildren(self):
            return []
    VlmFavoritesItem(None, 'x').addDirectory(str(folder))
    item = Mine(None, 'x')
    children = VlmFavoritesItem.createChildren(item)
    assert [c.dirPath() for c in children] == [str(folder)]
    del children
    gc.collect()
    assert item.sortKey() == VlmFavoritesItem.sortKey(item)


@pytest.fixture
def archive(tmp_path):
    path = tmp_path / 'data.zip'
    with zipfile.ZipFile(str(path), 'w') as z:
        z.writestr('inner/points.geojson', POINTS)
        z.writestr('readme.md', 'nothing to see')
    return path


def test_zip_file_in_folder_lists_its_layers(archive):
    d = populated(VlmDirectoryItem(None, 'd', str(archive.parent)))
    zips = [c for c in d.children() if c.name() == 'data.zip']
    assert [type(z) for z in zips] == [VlmZipItem]
    z = zips[0]
    assert sorted(z.getZipFileList()) == ['inner/points.geojson', 'readme.md']
    layers = populated(z).children()
    assert [type(c) for c in layers] == [VlmLayerItem]
    assert layers[0].uri() == '/vsizip/' + str(archive) + '/inner/points.geojson'
    layer, owner = layers[0].mimeUri().vectorLayer('')
    assert owner and layer.isValid() and layer.featureCount() == 1


def test_zip_item_factories_and_prefix(archive, tmp_path):
    assert VlmZipItem.itemFromPath(None, str(tmp_path / 'none.txt'), 'none') is None
    item = VlmZipItem.itemFromPath(parent=None, path=str(archive), name='a')
    assert type(item) is VlmZipItem
    other = VlmZipItem.itemFromFilePath(None, filePath=str(archive), name='b', path='tree/b')
    assert other.path() == 'tree/b'
    for p in (str(archive), 'x.tar.gz', 'x.gz', '/vsizip/x.zip', 'plain'):
        assert VlmZipItem.vsiPrefix(uri=p) == vlmVsiPrefix(p)
    assert VlmZipItem(None, 'z', filePath=str(archive), path='p').path() == 'p'


def test_zip_provider_names(archive):
    names = VlmZipItem.sProviderNames
    names.append('other')
    assert VlmZipItem.sProviderNames == ['ogr', 'gdal']
    try:
        VlmZipItem.sProviderNames = ['gdal']
        z = populated(VlmZipItem(None, 'z', str(archive)))
        assert z.rowCount() == 0
        with pytest.raises(TypeError):
            VlmZipItem.sProviderNames = None
        assert VlmZipItem.sProviderNames == ['gdal']
    finally:
        VlmZipItem.sProviderNames = ['ogr', 'gdal']


def test_project_files_are_project_items(tmp_path):
    (tmp_path / 'city.vlm').write_text('<!DOCTYPE vlm><vlm version="1"/>')
    (tmp_path / 'packed.vlk').write_bytes(b'PK\x05\x06' + b'\x00' * 18)
    d = populated(VlmDirectoryItem(None, 'd', str(tmp_path)))
    items = {c.name(): c for c in d.children()}
    assert set(items) == {'city', 'packed'}
    city = items['city']
    assert type(city) is VlmProjectItem and city.path() == str(tmp_path / 'city.vlm')
    assert city.hasDragEnabled()
    uri = city.mimeUri()
    assert uri.isValid() and uri.uri == str(tmp_path / 'city.vlm')
    # a project record opens no layer
    assert uri.vectorLayer('') == (None, False)


def test_project_item_from_python():
    class NoDrag(VlmProjectItem):
        def hasDragEnabled(self):
            return False
    item = NoDrag(None, 'p', '/x/p.vlm')
    assert not item.hasDragEnabled() and VlmProjectItem.hasDragEnabled(item)
    assert VlmProjectItem(None, 'p', '/x/p.vlm').mimeUri().name == 'p'


def test_library_items_come_back_with_their_types(archive, tmp_path):
    (tmp_path / 'p.vlm').write_text('<vlm/>')
    root = VlmDataCollectionItem(None, 'root')
    root.addChildItem(VlmDirectoryItem(None, 'd', str(tmp_path)))
    d = populated(root.children()[0])
    gc.collect()
    assert {type(c).__name__ for c in d.children()} == {'VlmZipItem', 'VlmProjectItem'}
    assert all(type(c.parent()) is VlmDirectoryItem for c in d.children())
