"""The browser model over a real folder tree: root items, background fetching, roles and
signals, favourites and hidden paths kept in settings, MIME data that opens the dragged layers,
and Python subclasses of the model."""

import warnings

import pytest
from osgeo import ogr, osr
from PyQt5 import sip
from PyQt5.QtCore import QModelIndex, QObject, QSettings, Qt
from PyQt5.QtTest import QAbstractItemModelTester
from PyQt5.QtWidgets import QApplication

from velm import _core
from velm._core import (VlmBrowserModel, VlmBrowserProxyModel, VlmDataItem, VlmDirectoryItem,
                        VlmLayerItem, VlmMimeDataUtils)
from conftest import spin, wait_populated

_APP = QApplication.instance() or QApplication([])

# the favourites group comes with its item class
VlmFavoritesItem = getattr(_core, 'VlmFavoritesItem', None)
FIRST_ROOTS = (['Favorites'] if VlmFavoritesItem else []) + ['Home']


def write_layer(path, driver, name, geometry, points):
    """Writes one layer of features with an "id" field through OGR."""
    ds = ogr.GetDriverByName(driver).CreateDataSource(str(path))
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    layer = ds.CreateLayer(name, srs, geometry)
    layer.CreateField(ogr.FieldDefn('id', ogr.OFTInteger))
    for i, wkt in enumerate(points):
        feature = ogr.Feature(layer.GetLayerDefn())
        feature.SetField('id', i)
        feature.SetGeometry(ogr.CreateGeometryFromWkt(wkt))
        layer.CreateFeature(feature)
    ds = None


@pytest.fixture
def tree(tmp_path, monkeypatch):
    """A home folder with data written by OGR; settings kept in the test's folder."""
    QSettings.setPath(QSettings.NativeFormat, QSettings.UserScope, str(tmp_path / 'settings'))
    QSettings.setPath(QSettings.IniFormat, QSettings.UserScope, str(tmp_path / 'settings'))
    home = tmp_path / 'home'
    data = home / 'data'
    (data / 'sub').mkdir(parents=True)
    write_layer(data / 'roads.gpkg', 'GPKG', 'roads', ogr.wkbLineString,
                ['LINESTRING (0 0, 1 1)', 'LINESTRING (1 1, 2 0)', 'LINESTRING (2 0, 3 3)'])
    write_layer(data / 'towns.shp', 'ESRI Shapefile', 'towns', ogr.wkbPoint,
                ['POINT (1 2)', 'POINT (3 4)'])
    write_layer(data / 'sub' / 'lakes.gpkg', 'GPKG', 'lakes', ogr.wkbPolygon,
                ['POLYGON ((0 0, 1 0, 1 1, 0 0))'])
    (home / 'notes.txt').write_text('not a layer')
    monkeypatch.setenv('HOME', str(home))
    # The file system root is hidden: the model testers fetch every level they reach.
    settings = QSettings()
    settings.setValue('browser/hiddenPaths', ['/'])
    settings.sync()
    return home


def names(model, parent=QModelIndex()):
    return [model.index(r, 0, parent).data() for r in range(model.rowCount(parent))]


def child(model, parent, name):
    for r in range(model.rowCount(parent)):
        index = model.index(r, 0, parent)
        if index.data() == name:
            return index
    raise AssertionError(f'{name!r} not among {names(model, parent)}')


def fetch(model, index):
    """Fetches the children of the item at index and waits for them."""
    item = model.dataItem(index)
    if model.canFetchMore(index):
        model.fetchMore(index)
    assert wait_populated(item) == VlmDataItem.Populated
    spin(10)
    return index


def open_path(model, *names_):
    """The index reached from the root by the given names, fetching on the way."""
    index = QModelIndex()
    for name in names_:
        index = fetch(model, child(model, index, name))
    return index


@pytest.fixture
def model(tree):
    m = VlmBrowserModel()
    tester = QAbstractItemModelTester(m, QAbstractItemModelTester.FailureReportingMode.Fatal)
    m.initialize()
    m.tester = tester
    yield m
    # let the background populations end before the next test
    spin(50)


def test_new_model_is_empty_until_initialized(tree):
    m = VlmBrowserModel()
    assert not m.initialized() and m.rowCount() == 0
    assert not m.hasChildren()
    m.initialize()
    assert m.initialized()
    roots = names(m)
    assert roots == FIRST_ROOTS
    m.initialize()
    assert names(m) == roots
    m.removeRootItems()
    assert m.rowCount() == 0
    m.addRootItems()
    assert names(m) == roots
    m.reload()
    assert names(m) == roots


def test_roles_and_item_types(model, tree):
    home = child(model, QModelIndex(), 'Home')
    item = model.dataItem(home)
    assert type(item) is VlmDirectoryItem
    assert item.dirPath() == str(tree)
    assert model.data(home) == 'Home' == model.data(home, Qt.DisplayRole)
    assert model.data(home, VlmBrowserModel.PathRole) == item.path()
    assert (VlmBrowserModel.PathRole, VlmBrowserModel.CommentRole, VlmBrowserModel.SortRole) == (256, 257, 258)
    assert model.headerData(0, Qt.Horizontal) == 'Name'
    assert model.columnCount() == 1
    assert model.dataItem(QModelIndex()) is None
    assert model.findItem(None) == QModelIndex()
    # the wrapper does not own the item
    del item
    assert model.dataItem(home).name() == 'Home'


def test_children_are_fetched_in_the_background(tree):
    model = VlmBrowserModel()
    model.initialize()
    states = []
    model.stateChanged.connect(lambda index, old: states.append((index.data(), old)))
    home = child(model, QModelIndex(), 'Home')
    assert model.canFetchMore(home)
    model.fetchMore(home)
    assert model.dataItem(home).state() == VlmDataItem.Populating
    wait_populated(model.dataItem(home))
    spin(10)
    assert not model.canFetchMore(home)
    assert names(model, home) == ['data']
    assert ('Home', VlmDataItem.Populating) in states

    data = fetch(model, child(model, home, 'data'))
    assert names(model, data) == ['sub', 'roads.gpkg', 'towns.shp'] or \
        sorted(names(model, data)) == ['roads.gpkg', 'sub', 'towns.shp']
    roads = child(model, data, 'roads.gpkg')
    assert isinstance(model.dataItem(roads), VlmLayerItem)
    assert model.parent(roads) == data
    assert model.flags(roads) & Qt.ItemIsDragEnabled
    # the tester walks the tree fetched so far
    tester = QAbstractItemModelTester(model, QAbstractItemModelTester.FailureReportingMode.Fatal)


def test_find_path_and_find_item(model, tree):
    data = open_path(model, 'Home', 'data')
    roads = child(model, data, 'roads.gpkg')
    item = model.dataItem(roads)
    assert model.findPath(item.path()) == roads
    assert model.findPath(item.path(), Qt.MatchExactly) == roads
    assert not model.findPath(item.path() + '/gone').isValid()
    assert model.findPath(item.path() + '/gone', Qt.MatchStartsWith) == roads
    assert model.findItem(item) == roads
    assert model.findItem(item, model.dataItem(data)) == roads
    assert not model.findItem(item, model.dataItem(child(model, data, 'sub'))).isValid()
    stranger = VlmDataItem(VlmDataItem.Custom, None, 'stranger', 'nowhere')
    assert not model.findItem(stranger).isValid()


def test_refresh_overloads_pick_up_new_files(model, tree):
    data = open_path(model, 'Home', 'data')
    write_layer(tree / 'data' / 'wells.gpkg', 'GPKG', 'wells', ogr.wkbPoint, ['POINT (0 0)'])
    model.refresh(model.dataItem(data).path())
    wait_populated(model.dataItem(data))
    spin(50)
    assert 'wells.gpkg' in names(model, data)

    # the tester fetched the sub-folder already
    sub = child(model, data, 'sub')
    assert model.dataItem(sub).state() == VlmDataItem.Populated
    assert names(model, sub) == ['lakes.gpkg']
    (tree / 'data' / 'sub' / 'lakes.gpkg').unlink()
    write_layer(tree / 'data' / 'sub' / 'ponds.gpkg', 'GPKG', 'ponds', ogr.wkbPoint, ['POINT (0 0)'])
    model.refresh(index=sub)
    wait_populated(model.dataItem(sub))
    spin(50)
    assert names(model, sub) == ['ponds.gpkg']
    model.refresh()                 # from the invisible root
    spin(50)
    assert names(model) == FIRST_ROOTS


@pytest.mark.skipif(VlmFavoritesItem is None, reason='no favourites item class')
def test_favourites_persist_and_are_removed(tree):
    m = VlmBrowserModel()
    tester = QAbstractItemModelTester(m, QAbstractItemModelTester.FailureReportingMode.Fatal)
    m.initialize()
    favourites = fetch(m, child(m, QModelIndex(), 'Favorites'))
    assert isinstance(m.dataItem(favourites), VlmFavoritesItem)
    m.addFavoriteDirectory(str(tree / 'data'), 'My data')
    m.addFavoriteDirectory(directory=str(tree / 'data' / 'sub'))
    spin(10)
    assert 'My data' in names(m, favourites)

    again = VlmBrowserModel()
    again.initialize()
    favourites2 = fetch(again, child(again, QModelIndex(), 'Favorites'))
    assert 'My data' in names(again, favourites2)
    mine = fetch(again, child(again, favourites2, 'My data'))
    assert 'roads.gpkg' in names(again, mine)

    again.removeFavorite(child(again, favourites2, 'My data'))
    spin(10)
    assert 'My data' not in names(again, favourites2)
    with pytest.raises(TypeError):
        again.removeFavorite(None)


def test_hidden_paths_stay_hidden(tree):
    m = VlmBrowserModel()
    tester = QAbstractItemModelTester(m, QAbstractItemModelTester.FailureReportingMode.Fatal)
    m.initialize()
    data = open_path(m, 'Home', 'data')
    towns = child(m, data, 'towns.shp')
    m.hidePath(m.dataItem(towns))
    spin(10)
    assert 'towns.shp' not in names(m, data)
    m.hidePath(None)

    again = VlmBrowserModel()
    again.initialize()
    data2 = open_path(again, 'Home', 'data')
    assert 'towns.shp' not in names(again, data2) and 'roads.gpkg' in names(again, data2)


def open_vector(uri):
    """The layer a URI opens (the opener's error argument is optional in newer bindings)."""
    try:
        result = uri.vectorLayer()
    except TypeError:
        result = uri.vectorLayer('')
    return result[0]


def test_mime_data_opens_the_dragged_layers(model, tree):
    data = open_path(model, 'Home', 'data')
    indexes = [child(model, data, 'roads.gpkg'), child(model, data, 'towns.shp'), child(model, data, 'sub')]
    assert model.mimeTypes() == ['application/x-vnd.velm.uri-list']
    mime = model.mimeData(indexes)
    assert VlmMimeDataUtils.isUriList(mime)
    uris = VlmMimeDataUtils.decodeUriList(mime)
    # the folder has no URI; the two layers have
    assert [u.name for u in uris] == ['roads.gpkg', 'towns.shp']
    counts = {}
    for uri in uris:
        assert (uri.layerType, uri.providerKey) == ('vector', 'ogr')
        layer = open_vector(uri)
        assert layer is not None and layer.isValid()
        counts[uri.name] = layer.featureCount()
    # an independent reader agrees
    for name in counts:
        ds = ogr.Open(str(tree / 'data' / name))
        assert counts[name] == ds.GetLayer(0).GetFeatureCount()
    assert counts == {'roads.gpkg': 3, 'towns.shp': 2}

    # the QMimeData belongs to Python
    gone = []
    mime.destroyed.connect(lambda: gone.append(1))
    del mime
    assert gone == [1]


def test_drop_on_an_item_that_refuses_it(model, tree):
    data = open_path(model, 'Home', 'data')
    mime = model.mimeData([child(model, data, 'roads.gpkg')])
    assert model.dropMimeData(mime, Qt.CopyAction, -1, -1, data) is False
    assert model.dropMimeData(None, Qt.CopyAction, -1, -1, data) is False
    with pytest.raises(TypeError):
        model.dropMimeData(mime, Qt.CopyAction, -1, -1, None)


def test_connect_item_is_deprecated(model):
    item = VlmDataItem(VlmDataItem.Custom, None, 'a', 'a')
    with pytest.warns(DeprecationWarning):
        model.connectItem(item)
    with warnings.catch_warnings():
        warnings.simplefilter('error')
        with pytest.raises(DeprecationWarning):
            model.connectItem(item)


def test_parent_does_not_own_the_model(tree):
    parent = QObject()
    gone = []
    m = VlmBrowserModel(parent)
    m.destroyed.connect(lambda: gone.append(1))
    del m
    assert gone == [1]

    kept = VlmBrowserModel(parent=parent)
    sip.delete(parent)
    assert sip.isdeleted(kept)


def test_python_subclass_failures_reach_the_library(tree, excepthook):
    class NoRows(VlmBrowserModel):
        def rowCount(self, parent=QModelIndex()):
            return 'many'

    class NoFlags(VlmBrowserModel):
        def flags(self, index):
            raise RuntimeError('no flags')

        def count(self):
            return self.receivers(self.stateChanged)

    rows = NoRows()
    rows.initialize()
    proxy = VlmBrowserProxyModel()
    proxy.setBrowserModel(rows)
    # the proxy asks its source through the virtuals: the library sees 0 rows
    assert proxy.rowCount() == 0
    assert VlmBrowserModel.rowCount(rows) >= 1
    assert any(t is TypeError for t, _ in excepthook)

    flags = NoFlags()
    flags.initialize()
    proxy2 = VlmBrowserProxyModel()
    proxy2.setBrowserModel(flags)
    excepthook.clear()
    assert int(proxy2.flags(proxy2.index(0, 0))) == 0
    assert [t for t, _ in excepthook] == [RuntimeError]
    assert int(VlmBrowserModel.flags(flags, flags.index(0, 0))) != 0

    assert flags.count() == 0
    flags.stateChanged.connect(lambda *a: None)
    assert flags.count() == 1
    with pytest.raises(TypeError):
        flags.receivers(42)
