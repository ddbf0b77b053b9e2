"""The browser proxy model over a browser model of a real folder tree: filtering by text in
its three syntaxes, by case and by layer type, and Python filters."""

import pytest
from osgeo import gdal
from PyQt5 import sip
from PyQt5.QtCore import QModelIndex, QObject, Qt
from PyQt5.QtTest import QAbstractItemModelTester

from velm._core import VlmBrowserModel, VlmBrowserProxyModel, VlmMapLayer
from conftest import spin, wait_populated
from test_browser_model import tree  # noqa: F401  (the folder tree fixture)

LAYERS = {'roads.gpkg', 'towns.shp', 'lakes.gpkg', 'relief.tif'}


@pytest.fixture
def browser(tree):  # noqa: F811
    ds = gdal.GetDriverByName('GTiff').Create(str(tree / 'data' / 'relief.tif'), 4, 4, 1, gdal.GDT_Byte)
    ds.GetRasterBand(1).Fill(7)
    ds = None
    model = VlmBrowserModel()
    # the tester fetches every level of the tree; wait for all of them
    model.tester = QAbstractItemModelTester(model, QAbstractItemModelTester.FailureReportingMode.Fatal)
    model.initialize()
    settle(model)
    return model


def settle(model, parent=QModelIndex()):
    for row in range(model.rowCount(parent)):
        index = model.index(row, 0, parent)
        item = model.dataItem(index)
        if model.canFetchMore(index):
            model.fetchMore(index)
        if model.hasChildren(index):
            wait_populated(item)
            spin(5)
            settle(model, index)


def visible(proxy, parent=QModelIndex()):
    out = set()
    for row in range(proxy.rowCount(parent)):
        index = proxy.index(row, 0, parent)
        out.add(index.data())
        out |= visible(proxy, index)
    return out


@pytest.fixture
def proxy(browser):
    p = VlmBrowserProxyModel()
    p.setBrowserModel(browser)
    p.tester = QAbstractItemModelTester(p, QAbstractItemModelTester.FailureReportingMode.Fatal)
    return p


def test_unfiltered_proxy_shows_the_whole_tree(proxy):
    assert {'Home', 'data', 'sub'} | LAYERS <= visible(proxy)
    assert proxy.filterString() == '' and proxy.filterSyntax() == VlmBrowserProxyModel.Normal
    assert proxy.caseSensitivity() == Qt.CaseInsensitive and not proxy.filterByLayerType()


@pytest.mark.parametrize('syntax, text, case, layers', [
    (VlmBrowserProxyModel.Normal, 'roads', Qt.CaseInsensitive, {'roads.gpkg'}),
    (VlmBrowserProxyModel.Normal, 'ROADS', Qt.CaseInsensitive, {'roads.gpkg'}),
    (VlmBrowserProxyModel.Normal, 'ROADS', Qt.CaseSensitive, set()),
    (VlmBrowserProxyModel.Normal, 'own | lake', Qt.CaseInsensitive, {'towns.shp', 'lakes.gpkg'}),
    (VlmBrowserProxyModel.Normal, 's*', Qt.CaseInsensitive, set()),
    (VlmBrowserProxyModel.Wildcards, 'r*.gpkg', Qt.CaseInsensitive, {'roads.gpkg'}),
    (VlmBrowserProxyModel.Wildcards, 'l*|t*', Qt.CaseInsensitive, {'lakes.gpkg', 'towns.shp'}),
    (VlmBrowserProxyModel.Wildcards, 'oads', Qt.CaseInsensitive, set()),
    # a long run of stars is one star (it used to take minutes to compile)
    pytest.param(VlmBrowserProxyModel.Wildcards, 'r' + '*' * 20000 + '.gpkg', Qt.CaseInsensitive, {'roads.gpkg'},
                 id='star-run'),
    (VlmBrowserProxyModel.RegularExpression, '^t.*p$', Qt.CaseInsensitive, {'towns.shp'}),
    (VlmBrowserProxyModel.RegularExpression, r'\.TIF$', Qt.CaseSensitive, set()),
    (VlmBrowserProxyModel.RegularExpression, r'\.TIF$', Qt.CaseInsensitive, {'relief.tif'}),
    (VlmBrowserProxyModel.RegularExpression, '([', Qt.CaseInsensitive, set()),
])
def test_filter_by_text(proxy, syntax, text, case, layers):
    proxy.setFilterSyntax(syntax)
    proxy.setFilterCaseSensitivity(case)
    proxy.setFilterString(text)
    shown = visible(proxy)
    assert shown & LAYERS == layers
    # the folders on the way to a match stay
    if layers:
        assert {'Home', 'data'} <= shown
    if 'lakes.gpkg' in layers:
        assert 'sub' in shown
    assert proxy.filterString() == text and proxy.filterSyntax() == syntax


def test_a_matching_folder_shows_its_contents(proxy):
    proxy.setFilterString('data')
    assert LAYERS | {'sub'} <= visible(proxy)


@pytest.mark.parametrize('layer_type, layers', [
    (VlmMapLayer.RasterLayer, {'relief.tif'}),
    (VlmMapLayer.VectorLayer, {'roads.gpkg', 'towns.shp', 'lakes.gpkg'}),
])
def test_filter_by_layer_type(proxy, layer_type, layers):
    proxy.setLayerType(layer_type)
    assert proxy.layerType() == layer_type
    assert visible(proxy) & LAYERS == LAYERS      # not filtering yet
    proxy.setFilterByLayerType(True)
    assert visible(proxy) & LAYERS == layers
    assert {'Home', 'data', 'sub'} <= visible(proxy)
    # with a text filter as well
    proxy.setFilterString('r')
    assert visible(proxy) & LAYERS == {n for n in layers if 'r' in n}


def test_data_items_through_the_proxy(proxy, browser):
    assert proxy.browserModel() is browser
    assert proxy.dataItem(QModelIndex()) is None
    home = [proxy.index(r, 0) for r in range(proxy.rowCount()) if proxy.index(r, 0).data() == 'Home'][0]
    assert proxy.dataItem(home) is browser.dataItem(proxy.mapToSource(home))
    assert proxy.dataItem(home).name() == 'Home'
    with pytest.raises(TypeError):
        proxy.dataItem(None)
    proxy.setBrowserModel(None)
    assert proxy.browserModel() is None and proxy.rowCount() == 0


def test_deleted_browser_model_leaves_no_dangling_pointer(tree):  # noqa: F811
    model = VlmBrowserModel()
    model.initialize()
    p = VlmBrowserProxyModel()
    p.setBrowserModel(model)
    index = p.index(0, 0)
    assert p.dataItem(index) is not None
    del model
    assert p.browserModel() is None
    assert p.dataItem(index) is None and p.rowCount() == 0


def test_enumeration_and_ownership():
    assert (VlmBrowserProxyModel.Normal, VlmBrowserProxyModel.Wildcards,
            VlmBrowserProxyModel.RegularExpression) == (0, 1, 2)
    assert VlmBrowserProxyModel.Wildcards == VlmBrowserProxyModel.FilterSyntax.Wildcards

    gone = []
    p = VlmBrowserProxyModel()
    p.destroyed.connect(lambda: gone.append(1))
    del p
    assert gone == [1]

    parent = QObject()
    p = VlmBrowserProxyModel(parent)
    p.setObjectName('kept')
    del p
    kept = parent.findChild(VlmBrowserProxyModel, 'kept')
    assert kept is not None
    sip.delete(parent)
    assert sip.isdeleted(kept)


def test_python_filter_accepts_everything(browser):
    class Everything(VlmBrowserProxyModel):
        def filterAcceptsRow(self, row, parent):
            return True

    p = Everything()
    p.setBrowserModel(browser)
    p.setFilterString('nothing matches this')
    assert LAYERS <= visible(p)
    # the library's own filter, reached through the class, rejects the rows
    assert VlmBrowserProxyModel.filterAcceptsRow(p, 0, QModelIndex()) is False
    p.setFilterString('')
    assert VlmBrowserProxyModel.filterAcceptsRow(p, 0, QModelIndex()) is True
    with pytest.raises(TypeError):
        VlmBrowserProxyModel.filterAcceptsRow(p, 0, None)


def test_python_filter_that_raises_rejects_rows(browser, excepthook):
    class Failing(VlmBrowserProxyModel):
        def filterAcceptsRow(self, row, parent):
            raise ValueError('broken filter')

    p = Failing()
    p.setBrowserModel(browser)
    assert p.rowCount() == 0
    assert excepthook and excepthook[0][0] is ValueError
