"""The layer store: ownership of layers between Python and the store."""

import gc

import pytest
from PyQt5.QtCore import QObject

from velm._core import VlmMapLayer, VlmMapLayerStore


def make(cls, name='lyr', valid=True):
    layer = cls(VlmMapLayer.VectorLayer, name)
    layer.setValid(valid)
    return layer


def test_empty_store():
    store = VlmMapLayerStore()
    assert len(store) == 0 and bool(store) is True and store.count() == 0
    assert store.mapLayer('nope') is None and store.mapLayers() == {}


def test_store_owns_what_it_is_given(pylayer_class):
    store = VlmMapLayerStore()
    layer = make(pylayer_class)
    layer.extra = 'python state'
    lid = layer.id()
    added = []
    store.layerWasAdded.connect(lambda l: added.append(l))
    assert store.addMapLayer(layer) is layer
    assert added == [layer]
    del layer, added
    gc.collect()
    assert len(store) == 1
    back = store.mapLayer(lid)
    assert back.extra == 'python state' and isinstance(back, pylayer_class)
    assert store.mapLayers() == {lid: back}
    assert store.mapLayersByName('lyr') == [back]


def test_take_hands_back(pylayer_class):
    store = VlmMapLayerStore()
    layer = make(pylayer_class)
    store.addMapLayer(layer)
    taken = store.takeMapLayer(layer)
    assert taken is layer and len(store) == 0
    assert store.takeMapLayer(layer) is None
    destroyed = []
    layer.destroyed.connect(lambda: destroyed.append(1))
    del layer, taken
    gc.collect()
    assert destroyed == [1]


def test_remove_detaches_python_layers(pylayer_class):
    store = VlmMapLayerStore()
    layers = [make(pylayer_class, 'a'), make(pylayer_class, 'b'), make(pylayer_class, 'c')]
    removed = []
    store.layerRemoved.connect(removed.append)
    assert store.addMapLayers(layers) == layers
    ids = [layer.id() for layer in layers]
    store.removeMapLayer(layers[0])
    store.removeMapLayer(ids[1])
    assert removed == ids[:2]
    for layer in layers[:2]:
        with pytest.raises(RuntimeError):
            layer.name()
    order = []
    store.allLayersRemoved.connect(lambda: order.append('all'))
    store.layerWillBeRemoved['QString'].connect(lambda i: order.append('will'))
    store.removeAllMapLayers()
    assert order == ['all', 'will'] and len(store) == 0
    with pytest.raises(RuntimeError):
        layers[2].name()
    gc.collect()


def test_clear_by_ids_and_none(pylayer_class):
    store = VlmMapLayerStore()
    a, b = make(pylayer_class, 'a'), make(pylayer_class, 'b')
    store.addMapLayers([a, b])
    store.removeMapLayers([None, a])
    store.removeMapLayersById([b.id(), 'unknown'])
    assert len(store) == 0
    store.removeMapLayer(None)
    assert store.removeMapLayer('x') is None


def test_refused_layers_stay_with_python(pylayer_class):
    store = VlmMapLayerStore()
    invalid = make(pylayer_class, valid=False)
    destroyed = []
    invalid.destroyed.connect(lambda: destroyed.append(1))
    assert store.addMapLayer(invalid) is None
    assert store.addMapLayer(None) is None
    assert store.addMapLayers([invalid]) == []
    del invalid
    gc.collect()
    # not taken by the store, so owned by Python again: freed, not leaked
    assert destroyed == [1]


def test_add_list_errors(pylayer_class):
    store = VlmMapLayerStore()
    layer = make(pylayer_class)
    with pytest.raises(TypeError, match="index 1 has type 'str' but 'VlmMapLayer' is expected"):
        store.addMapLayers([layer, 'x'])
    assert len(store) == 0
    # the store was not called, so the layer stays with Python and goes with its last reference
    destroyed = []
    layer.destroyed.connect(lambda: destroyed.append(1))
    del layer
    gc.collect()
    assert destroyed == [1]
    with pytest.raises(TypeError):
        store.addMapLayers('ab')


def test_duplicate_is_added_once(pylayer_class):
    store = VlmMapLayerStore()
    layer = make(pylayer_class)
    assert store.addMapLayers([layer, layer]) == [layer]
    assert store.addMapLayer(layer) is None
    assert len(store) == 1
    # still the store's: the failed second add did not give it back to Python
    del layer
    gc.collect()
    assert len(store) == 1


def test_store_deletion_deletes_layers(pylayer_class):
    store = VlmMapLayerStore()
    layer = make(pylayer_class)
    store.addMapLayer(layer)
    del store
    gc.collect()
    with pytest.raises(RuntimeError):
        layer.name()


def test_transfer_between_stores(pylayer_class):
    one, two = VlmMapLayerStore(), VlmMapLayerStore()
    layer = make(pylayer_class)
    one.addMapLayer(layer)
    two.transferLayersFromStore(one)
    two.transferLayersFromStore(None)
    assert len(one) == 0 and len(two) == 1 and two.mapLayer(layer.id()) is layer


def test_parented_store_survives_its_wrapper():
    parent = QObject()
    store = VlmMapLayerStore(parent)
    store.setObjectName('kept')
    del store
    gc.collect()
    assert parent.findChild(VlmMapLayerStore, 'kept') is not None
