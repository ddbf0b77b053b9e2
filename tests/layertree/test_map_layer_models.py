"""The map layer model and its proxy: flat, filterable lists of a project's layers."""

import gc

import pytest
from PyQt5 import sip
from PyQt5.QtCore import QModelIndex, QObject, Qt
from PyQt5.QtTest import QAbstractItemModelTester

from velm._core import VlmMapLayerModel, VlmMapLayerProxyModel, VlmProject, VlmVectorLayer


def layer(kind, name):
    return VlmVectorLayer('%s?crs=epsg:4326' % kind, name, 'memory')


@pytest.fixture
def layers():
    """Layers of the application's project: a point, a line, a polygon and a table layer."""
    p = VlmProject.instance()
    made = [layer('Point', 'towns'), layer('LineString', 'rivers'), layer('Polygon', 'lakes'),
            layer('None', 'table')]
    p.addMapLayers(made)
    yield made
    p.removeAllMapLayers()


def names(model):
    if isinstance(model, VlmMapLayerProxyModel):
        model.sort(0)  # by name
    return [model.data(model.index(r, 0)) for r in range(model.rowCount())]


def test_model_lists_the_project_and_follows_it(layers):
    model = VlmMapLayerModel()
    tester = QAbstractItemModelTester(model, QAbstractItemModelTester.FailureReportingMode.Fatal)
    assert sorted(names(model)) == ['lakes', 'rivers', 'table', 'towns']
    towns = layers[0]
    index = model.indexFromLayer(towns)
    assert model.layerFromIndex(index) is towns and model.data(index, VlmMapLayerModel.LayerIdRole) == towns.id()
    assert model.data(index, VlmMapLayerModel.LayerRole) is towns
    assert model.indexFromLayer(None) == QModelIndex() and model.layerFromIndex(QModelIndex()) is None
    extra = layer('Point', 'late')
    VlmProject.instance().addMapLayer(extra)
    assert 'late' in names(model) and model.rowCount() == 5
    VlmProject.instance().removeMapLayer(extra.id())
    assert 'late' not in names(model)
    assert [int(r) for r in (VlmMapLayerModel.LayerIdRole, VlmMapLayerModel.LayerRole,
                             VlmMapLayerModel.EmptyRole, VlmMapLayerModel.AdditionalRole)] == [257, 258, 259, 260]


def test_empty_additional_items_crs_and_checks(layers):
    model = VlmMapLayerModel(layers[:2])
    tester = QAbstractItemModelTester(model, QAbstractItemModelTester.FailureReportingMode.Fatal)
    model.setAllowEmptyLayer(True)
    model.setAdditionalItems(['/data/not_loaded.gpkg'])
    assert model.allowEmptyLayer() and model.additionalItems() == ['/data/not_loaded.gpkg']
    assert model.rowCount() == 4 and model.data(model.index(0, 0), VlmMapLayerModel.EmptyRole)
    assert model.data(model.index(3, 0), VlmMapLayerModel.AdditionalRole)
    assert model.data(model.index(3, 0)) == '/data/not_loaded.gpkg' and model.layerFromIndex(model.index(3, 0)) is None
    model.setShowCrs(True)
    assert model.showCrs() and model.data(model.indexFromLayer(layers[0])) == 'towns [EPSG:4326]'
    assert model.data(model.indexFromLayer(layers[0]), Qt.CheckStateRole) is None
    model.setItemsCheckable(True)
    assert model.itemsCheckable() and model.flags(model.indexFromLayer(layers[0])) & Qt.ItemIsUserCheckable
    assert model.setData(model.indexFromLayer(layers[1]), Qt.Checked, Qt.CheckStateRole)
    assert model.layersChecked() == [layers[1]] and model.layersChecked(Qt.Unchecked) == [layers[0]]
    model.checkAll(Qt.Checked)
    assert model.layersChecked() == layers[:2]
    assert not VlmMapLayerModel.iconForLayer(layers[0]).isNull() and VlmMapLayerModel.iconForLayer(None).isNull()
    with pytest.raises(TypeError, match="index 1 has type 'str' but 'VlmMapLayer' is expected"):
        VlmMapLayerModel([layers[0], 'x'])


def test_model_ownership_follows_the_parent(layers):
    parent = QObject()
    owned = VlmMapLayerModel(parent)
    listed = VlmMapLayerModel(layers, parent)
    assert not sip.ispyowned(owned) and not sip.ispyowned(listed)
    destroyed = []
    listed.destroyed.connect(lambda: destroyed.append(1))
    del parent
    gc.collect()
    assert destroyed == [1]
    alone = VlmMapLayerModel(layers)
    alone.destroyed.connect(lambda: destroyed.append(2))
    del alone
    gc.collect()
    assert destroyed == [1, 2]


@pytest.mark.parametrize('filters, expected', [
    (VlmMapLayerProxyModel.All, ['lakes', 'rivers', 'table', 'towns']),
    (VlmMapLayerProxyModel.PointLayer, ['towns']),
    (VlmMapLayerProxyModel.PointLayer | VlmMapLayerProxyModel.PolygonLayer, ['lakes', 'towns']),
    (VlmMapLayerProxyModel.HasGeometry, ['lakes', 'rivers', 'towns']),
    (VlmMapLayerProxyModel.NoGeometry, ['table']),
    (VlmMapLayerProxyModel.RasterLayer, []),
    (VlmMapLayerProxyModel.VectorLayer | VlmMapLayerProxyModel.WritableLayer, ['lakes', 'rivers', 'table', 'towns']),
])
def test_proxy_filters_by_kind(layers, filters, expected):
    proxy = VlmMapLayerProxyModel()
    assert proxy.setFilters(filters) is proxy
    assert names(proxy) == expected


def test_proxy_lists_strings_and_python_filters(layers, excepthook):
    proxy = VlmMapLayerProxyModel()
    tester = QAbstractItemModelTester(proxy, QAbstractItemModelTester.FailureReportingMode.Fatal)
    assert isinstance(proxy.sourceLayerModel(), VlmMapLayerModel) and proxy.sourceLayerModel() is proxy.sourceLayerModel()
    assert int(VlmMapLayerProxyModel.All | VlmMapLayerProxyModel.WritableLayer) == 127
    proxy.setExceptedLayerList([layers[0]])
    assert proxy.exceptedLayerList() == [layers[0]] and proxy.exceptedLayerIds() == [layers[0].id()]
    assert 'towns' not in names(proxy)
    proxy.setExceptedLayerIds([layers[1].id()])
    assert names(proxy) == ['lakes', 'table', 'towns']
    proxy.setExceptedLayerIds([])
    proxy.setLayerWhitelist([layers[2], layers[3]])
    assert names(proxy) == ['lakes', 'table']
    proxy.setLayerWhitelist([])
    assert proxy.layerWhitelist() == [] and len(names(proxy)) == 4
    proxy.setFilterString('ER')
    assert proxy.filterString() == 'ER' and names(proxy) == ['rivers']
    proxy.setFilterString('')
    proxy.setExcludedProviders(['memory'])
    assert proxy.excludedProviders() == ['memory'] and names(proxy) == []
    proxy.setExcludedProviders([])
    with pytest.raises(TypeError):
        proxy.setFilters(5)

    class Odd(VlmMapLayerProxyModel):
        def filterAcceptsRow(self, row, parent):
            return VlmMapLayerProxyModel.filterAcceptsRow(self, row, parent) and row % 2 == 0

    class Failing(VlmMapLayerProxyModel):
        def filterAcceptsRow(self, row, parent):
            raise ValueError('no')

    odd, failing = Odd(), Failing()
    assert odd.rowCount() == 2 and failing.rowCount() == 0 and excepthook
    excepthook.clear()
