"""The layer tree: nodes, groups, layer nodes, the root, their XML and the item model."""

import gc

import pytest
from PyQt5.QtCore import QObject, Qt
from PyQt5.QtTest import QAbstractItemModelTester
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmLayerTree, VlmLayerTreeGroup, VlmLayerTreeLayer, VlmLayerTreeModel,
                        VlmLayerTreeNode, VlmProject, VlmReadWriteContext, VlmVectorLayer)

URI = 'Point?crs=epsg:4326&field=id:integer'


def memory(name):
    return VlmVectorLayer(URI, name, 'memory')


@pytest.fixture
def tree():
    """A root with a layer, a group holding a sub-group with a layer; the layers are in a project."""
    p = VlmProject()
    a, b = memory('a'), memory('b')
    p.addMapLayers([a, b], False)
    root = VlmLayerTree()
    root.addLayer(a)
    group = root.addGroup('g')
    sub = group.addGroup('sub')
    sub.addLayer(b)
    yield p, root, group, sub, a, b
    p.clear()


def test_structure_types_and_find(tree):
    p, root, group, sub, a, b = tree
    assert root.parent() is None and VlmLayerTree().children() == []
    kinds = [type(n) for n in root.children()]
    assert kinds == [VlmLayerTreeLayer, VlmLayerTreeGroup]
    assert type(sub.parent()) is VlmLayerTreeGroup and type(group.parent()) is VlmLayerTree
    assert root.findLayerIds() == [a.id(), b.id()]
    assert root.findLayer(b).layer() is b and root.findLayer(b.id()).parent() is sub
    assert root.findLayer('nope') is None and root.findGroup('sub') is sub
    assert root.findGroups() == [group, sub] and root.findGroup('x') is None
    assert VlmLayerTree.isGroup(root) and VlmLayerTree.isLayer(root.findLayer(a))
    assert not VlmLayerTree.isGroup(None) and not VlmLayerTree.isLayer(None)
    assert root.layerOrder() == [a, b]
    with pytest.raises(TypeError):
        VlmLayerTreeNode(VlmLayerTreeNode.NodeGroup)


def test_visibility_checked_layers_and_signals(tree):
    p, root, group, sub, a, b = tree
    seen = []
    root.visibilityChanged.connect(lambda n: seen.append(n.name()))
    group.setItemVisibilityChecked(False)
    node_b = root.findLayer(b)
    assert node_b.itemVisibilityChecked() and not node_b.isVisible()
    assert root.checkedLayers() == [a, b]  # the stored flags
    assert seen == ['g']
    group.setItemVisibilityCheckedRecursive(False)
    assert group.isItemVisibilityUncheckedRecursive() and root.checkedLayers() == [a]
    node_b.setItemVisibilityCheckedParentRecursive(True)
    assert node_b.isVisible() and sub.itemVisibilityChecked()

    names = []
    root.nameChanged.connect(lambda n, name: names.append(name))
    sub.setName('renamed')
    b.setName('b2')
    assert names == ['renamed', 'b2'] and node_b.name() == 'b2'

    assert isinstance(root.customProperty('missing'), object) and root.customProperty('k', 5) == 5
    root.findLayer(a).setCustomProperty('k', 'v')
    assert root.findLayer(a).customProperties() == ['k'] and root.findLayer(a).customProperty('k') == 'v'


def test_ownership_of_children(tree):
    p, root, group, sub, a, b = tree
    added = []
    root.addedChildren.connect(lambda n, i, j: added.append((n.name(), i, j)))
    made = VlmLayerTreeGroup('made in python')
    group.insertChildNode(0, made)
    del made
    gc.collect()
    assert [c.name() for c in group.children()] == ['made in python', 'sub'] and added == [('g', 0, 0)]
    # the root deletes the subtree: wrappers of deleted nodes are detached
    node_b = root.findLayer(b)
    root.removeChildNode(group)
    with pytest.raises(RuntimeError):
        node_b.name()
    assert root.findLayerIds() == [a.id()]
    # a root cannot become a child of its own subtree
    inner = root.addGroup('inner')
    inner.addChildNode(root)
    assert inner.children() == [] and root.parent() is None
    root.removeChildNode(inner)
    taken = root.findLayer(a)
    assert root.takeChild(taken) and root.children() == [] and taken.parent() is None


def test_xml_round_trip(tree):
    p, root, group, sub, a, b = tree
    group.setExpanded(False)
    root.findLayer(b).setItemVisibilityChecked(False)
    root.setCustomLayerOrder([b, a])
    root.setHasCustomLayerOrder(True)
    assert root.layerOrder() == [b, a]
    doc = QDomDocument()
    parent = doc.createElement('doc')
    doc.appendChild(parent)
    root.writeXml(parent, VlmReadWriteContext())
    element = parent.firstChildElement('layer-tree-group')
    assert element.elementsByTagName('layer-tree-layer').count() == 2

    back = VlmLayerTree.readXml(element, VlmReadWriteContext())
    assert back.findLayer(b.id()).layer() is None  # not resolved yet
    back.resolveReferences(p)
    assert back.findLayer(b).layer() is b and not back.findLayer(b).itemVisibilityChecked()
    assert not back.findGroup('g').isExpanded() and back.layerOrder() == [b, a]
    clone = back.clone()
    assert type(clone) is VlmLayerTree and clone.findLayerIds() == [a.id(), b.id()]
    node = VlmLayerTreeNode.readXml(element.firstChildElement('layer-tree-layer'), p)
    assert type(node) is VlmLayerTreeLayer and node.layer() is a
    assert VlmLayerTreeNode.readXml(doc.createElement('other'), VlmReadWriteContext()) is None


def test_project_tree_follows_layers():
    p = VlmProject()
    a, b, hidden = memory('a'), memory('b'), memory('hidden')
    p.addMapLayers([a, b])
    p.addMapLayer(hidden, False)  # not for the legend
    root = p.layerTreeRoot()
    assert type(root) is VlmLayerTree and root is p.layerTreeRoot()
    assert root.findLayerIds() == [a.id(), b.id()]
    group = root.addGroup('g')
    group.addChildNode(root.findLayer(b).clone())
    root.removeChildNode(root.findLayer(b))
    p.removeMapLayer(b)
    assert root.findLayerIds() == [a.id()] and group.children() == []
    p.clear()
    assert root.children() == []


def test_model_over_tree(tree):
    p, root, group, sub, a, b = tree
    model = VlmLayerTreeModel(root)
    tester = QAbstractItemModelTester(model, QAbstractItemModelTester.FailureReportingMode.Fatal)
    assert model.rowCount() == 2
    index = model.node2index(root.findLayer(b))
    assert model.index2node(index) is root.findLayer(b) and model.data(index) == 'b'
    # check states are shown and changed only when the model allows it
    assert model.data(index, Qt.CheckStateRole) is None
    assert not model.setData(index, Qt.Unchecked, Qt.CheckStateRole)
    model.setFlag(VlmLayerTreeModel.AllowNodeChangeVisibility)
    assert model.data(index, Qt.CheckStateRole) == Qt.Checked
    assert model.setData(index, Qt.Unchecked, Qt.CheckStateRole)
    assert not root.findLayer(b).itemVisibilityChecked()
    group.addGroup('late')
    assert model.rowCount(model.node2index(group)) == 2
    root.removeAllChildren()
    assert model.rowCount() == 0


@pytest.mark.parametrize('kind', [VlmLayerTreeNode.NodeGroup, VlmLayerTreeNode.NodeLayer])
def test_bare_nodes_are_not_taken_as_groups_or_layers(kind):
    # A node subclassed from the base in Python claims a type it does not have: a group reads its
    # children of type group or layer as those classes, so it refuses such a node.
    class Bare(VlmLayerTreeNode):
        def name(self):
            return 'bare'

        def setName(self, name):
            pass

        def writeXml(self, element, context):
            pass

        def dump(self):
            return ''

        def clone(self):
            return Bare(kind)

        def resolveReferences(self, project, looseMatching=False):
            pass

    root = VlmLayerTree()
    root.addGroup('g')
    bare = Bare(kind)
    root.addChildNode(bare)
    assert [c.name() for c in root.children()] == ['g']
    assert root.findGroup('x') is None and root.findLayers() == [] and bare.parent() is None
    assert bare.checkedLayers() == []
