"""The registry bridge keeps a layer tree in step with a project's layers; the project's own
tree and its file."""

import gc

import pytest
from PyQt5.QtCore import QCoreApplication
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmLayerTree, VlmLayerTreeGroup, VlmLayerTreeLayer, VlmLayerTreeRegistryBridge,
                        VlmProject, VlmVectorLayer)

URI = 'Point?crs=epsg:4326&field=id:integer'


def memory(name):
    return VlmVectorLayer(URI, name, 'memory')


def settle():
    for _ in range(5):
        QCoreApplication.processEvents()


@pytest.fixture
def bridged():
    p = VlmProject()
    root = VlmLayerTree()
    bridge = VlmLayerTreeRegistryBridge(root, p)
    yield p, root, bridge
    del bridge
    gc.collect()
    p.clear()


def test_added_layers_get_nodes_at_the_insertion_point(bridged):
    p, root, bridge = bridged
    assert bridge.isEnabled() and bridge.newLayersVisible()
    seen = []
    bridge.addedLayersToLayerTree.connect(lambda layers: seen.append([l.name() for l in layers]))
    a, b = memory('a'), memory('b')
    p.addMapLayers([a, b])
    assert [n.name() for n in root.children()] == ['a', 'b'] and seen == [['a', 'b']]
    hidden = memory('hidden')
    p.addMapLayer(hidden, False)  # not a legend layer: no node
    assert root.findLayer(hidden) is None and seen == [['a', 'b']]

    group = root.addGroup('g')
    bridge.setLayerInsertionPoint(group, 0)
    bridge.setNewLayersVisible(enabled=False)
    c = memory('c')
    p.addMapLayer(c)
    node = root.findLayer(c)
    assert node.parent() is group and not node.itemVisibilityChecked()
    bridge.setLayerInsertionPoint(root, 1)
    d = memory('d')
    p.addMapLayer(d)
    assert [n.name() for n in root.children()] == ['a', 'd', 'b', 'g']


def test_removed_layers_lose_their_nodes_and_removed_nodes_their_layers(bridged):
    p, root, bridge = bridged
    a, b, c = memory('a'), memory('b'), memory('c')
    p.addMapLayers([a, b, c])
    group = root.addGroup('g')
    group.addLayer(a)  # a second node of a
    a_id = a.id()
    p.removeMapLayer(a_id)
    assert root.findLayer(a_id) is None and p.count() == 2

    b_id, c_id = b.id(), c.id()
    root.removeChildNode(root.findLayer(b_id))
    assert p.mapLayer(b_id) is not None  # the store follows once the event loop runs
    settle()
    assert p.mapLayer(b_id) is None

    # a node taken out and put back (here a clone in a group) keeps its layer
    node = root.findLayer(c_id)
    clone = node.clone()
    root.removeChildNode(node)
    group.addChildNode(clone)
    settle()
    assert p.mapLayer(c_id) is not None and root.findLayer(c_id) is clone


def test_disabled_bridge_changes_nothing(bridged):
    p, root, bridge = bridged
    bridge.setEnabled(False)
    assert not bridge.isEnabled()
    a = memory('a')
    p.addMapLayer(a)
    assert root.children() == []
    root.addLayer(a)
    root.removeAllChildren()
    settle()
    assert p.mapLayer(a.id()) is a
    bridge.layersWillBeRemoved([])
    bridge.layersWillBeRemoved(iter(['nope']))
    bridge.setEnabled(True)
    bridge.removeLayersFromRegistry((x for x in [a.id()]))
    assert p.count() == 0
    with pytest.raises(TypeError):
        VlmLayerTreeRegistryBridge(None, p)


def test_project_tree_follows_layers_and_round_trips(tmp_path):
    p = VlmProject()
    assert isinstance(p.layerTreeRegistryBridge(), VlmLayerTreeRegistryBridge)
    a, b = memory('a'), memory('b')
    p.addMapLayers([a, b])
    root = p.layerTreeRoot()
    group = root.insertGroup(0, 'g')
    node = root.findLayer(b)
    group.addChildNode(node.clone())
    root.removeChildNode(node)
    group.setIsMutuallyExclusive(True)
    group.setCustomProperty('note', 'kept')
    root.findLayer(a).setItemVisibilityChecked(False)
    settle()
    assert p.count() == 2
    path = str(tmp_path / 'tree.vlm')
    assert p.write(path)

    doc = QDomDocument()
    with open(path, encoding='utf-8') as f:
        assert doc.setContent(f.read())
    tree = doc.documentElement().firstChildElement('layer-tree-group')
    assert tree.firstChildElement('layer-tree-group').attribute('name') == 'g'

    q = VlmProject()
    assert q.read(path)
    qroot = q.layerTreeRoot()
    qgroup = qroot.findGroup('g')
    assert qgroup.isMutuallyExclusive() and qgroup.customProperty('note') == 'kept'
    assert [type(n) for n in qroot.children()] == [VlmLayerTreeGroup, VlmLayerTreeLayer]
    assert qgroup.children()[0].layer() is q.mapLayer(b.id())
    assert not qroot.findLayer(a.id()).itemVisibilityChecked() and q.count() == 2
    settle()
    assert q.count() == 2  # reading the stored tree removed no layer
    p.clear()
    q.clear()
