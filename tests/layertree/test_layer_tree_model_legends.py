"""The layer tree model with legends: legend rows made by the layers' legends, their ownership,
filters, flags, mime data and drops; map layer legends written in Python and the legend
utilities."""

import gc

import pytest
from PyQt5 import sip
from PyQt5.QtCore import QMimeData, QModelIndex, Qt
from PyQt5.QtGui import QColor
from PyQt5.QtTest import QAbstractItemModelTester
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmLayerTree, VlmLayerTreeLayer, VlmLayerTreeModel, VlmLayerTreeModelLegendNode,
                        VlmMapLayerLegend, VlmMapLayerLegendUtils, VlmMapSettings, VlmProject,
                        VlmRasterSymbolLegendNode, VlmSimpleLegendNode, VlmSymbolLegendNode, VlmVectorLayer)

URI = 'Point?crs=epsg:4326&field=id:integer'


class ScaledNode(VlmSimpleLegendNode):
    """A simple node valid only up to a scale denominator."""

    def __init__(self, nodeLayer, label, max_scale):
        super().__init__(nodeLayer, label, key=label)
        self.max_scale = max_scale

    def isScaleOK(self, scale):
        return scale <= self.max_scale


class Legend(VlmMapLayerLegend):
    """Three nodes: 'a' valid to 1:1000, 'b' to 1:100000, 'c' always."""

    def createLayerTreeModelLegendNodes(self, nodeLayer):
        return [ScaledNode(nodeLayer, 'a', 1000), ScaledNode(nodeLayer, 'b', 100000),
                VlmSimpleLegendNode(nodeLayer, 'c', key='c')]


@pytest.fixture
def setup():
    p = VlmProject()
    one, two = VlmVectorLayer(URI, 'one', 'memory'), VlmVectorLayer(URI, 'two', 'memory')
    p.addMapLayers([one, two], False)
    one.setLegend(Legend())
    root = VlmLayerTree()
    root.addLayer(one)
    group = root.addGroup('g')
    group.addLayer(two)
    model = VlmLayerTreeModel(root)
    tester = QAbstractItemModelTester(model, QAbstractItemModelTester.FailureReportingMode.Fatal)
    yield p, root, group, model, one, two
    del model
    gc.collect()
    p.clear()


def labels(model, parent):
    return [model.data(model.index(r, 0, parent)) for r in range(model.rowCount(parent))]


def test_legend_rows_below_layer_nodes(setup):
    p, root, group, model, one, two = setup
    node_one = root.findLayer(one)
    index = model.node2index(node_one)
    assert labels(model, index) == ['a', 'b', 'c']
    legend_index = model.index(1, 0, index)
    node = model.index2legendNode(legend_index)
    assert isinstance(node, ScaledNode) and model.index2node(legend_index) is None
    assert VlmLayerTreeModel.index2legendNode(QModelIndex()) is None
    assert model.legendNode2index(node) == legend_index and model.parent(legend_index) == index
    assert node.model() is model and node.layerNode() is node_one and not sip.ispyowned(node)
    assert model.findLegendNode(one.id(), 'c').data(Qt.DisplayRole) == 'c'
    assert model.findLegendNode(one.id(), 'x') is None and model.findLegendNode('nope', 'c') is None
    # the default legend of a layer with one unlabelled symbol: the layer node shows the symbol
    node_two = root.findLayer(two)
    assert model.rowCount(model.node2index(node_two)) == 0 and model.layerLegendNodes(node_two, True) == []
    embedded = model.legendNodeEmbeddedInParent(node_two)
    assert isinstance(embedded, VlmSymbolLegendNode) and embedded.data(Qt.DisplayRole) == 'two'
    assert not model.data(model.node2index(node_two), Qt.DecorationRole).isNull()
    # the nodes live with the model: dropping the Python references keeps them
    del node
    gc.collect()
    assert model.layerLegendNodes(node_one)[1].data(Qt.DisplayRole) == 'b'
    model.setFlag(VlmLayerTreeModel.ShowLegend, False)
    assert model.rowCount(model.node2index(node_one)) == 0


def test_legends_follow_their_layers(setup):
    p, root, group, model, one, two = setup
    old = model.layerLegendNodes(root.findLayer(one))
    one.legend().itemsChanged.emit()
    new = model.layerLegendNodes(root.findLayer(one))
    assert [n.data(Qt.DisplayRole) for n in new] == ['a', 'b', 'c']
    with pytest.raises(RuntimeError):
        old[0].data(Qt.DisplayRole)  # the model deleted the nodes it replaced

    class Colours(VlmMapLayerLegend):
        def createLayerTreeModelLegendNodes(self, nodeLayer):
            return (VlmRasterSymbolLegendNode(nodeLayer, QColor(1, 2, 3), 'x'),)

    two.setLegend(Colours())
    assert labels(model, model.node2index(root.findLayer(two))) == ['x']
    # a layer node added later gets its legend; a removed one loses it
    extra = group.addLayer(one)
    assert labels(model, model.node2index(extra)) == ['a', 'b', 'c']
    group.removeChildNode(extra)
    assert model.rowCount(model.node2index(group)) == 1


@pytest.mark.parametrize('result', [None, 'ab', [1], 5])
def test_bad_python_legend_results_give_no_nodes(setup, excepthook, result):
    p, root, group, model, one, two = setup

    class Bad(VlmMapLayerLegend):
        def createLayerTreeModelLegendNodes(self, nodeLayer):
            return result

    two.setLegend(Bad())
    assert model.layerLegendNodes(root.findLayer(two)) == [] and excepthook


def test_legend_without_reimplementation_gives_no_nodes(setup, excepthook):
    p, root, group, model, one, two = setup

    class Empty(VlmMapLayerLegend):
        pass

    with pytest.raises(TypeError):
        VlmMapLayerLegend()
    two.setLegend(Empty())
    assert model.layerLegendNodes(root.findLayer(two)) == [] and excepthook
    with pytest.raises(TypeError):
        VlmMapLayerLegend.createLayerTreeModelLegendNodes(two.legend(), root.findLayer(two))


def test_python_legend_called_from_python_gives_owned_nodes(setup):
    p, root, group, model, one, two = setup
    nodes = one.legend().createLayerTreeModelLegendNodes(root.findLayer(one))
    # the caller owns the new nodes; Python is the caller here
    assert [n.data(Qt.DisplayRole) for n in nodes] == ['a', 'b', 'c'] and all(sip.ispyowned(n) for n in nodes)


def test_scale_filter(setup):
    p, root, group, model, one, two = setup
    index = model.node2index(root.findLayer(one))
    model.setLegendFilterByScale(5000)
    assert model.legendFilterByScale() == 5000 and labels(model, index) == ['b', 'c']
    model.setLegendFilterByScale(500000)
    assert labels(model, index) == ['c']
    model.setLegendFilterByScale(0)
    assert labels(model, index) == ['a', 'b', 'c']
    assert len(model.layerOriginalLegendNodes(root.findLayer(one))) == 3


def test_custom_order_and_user_labels(setup):
    p, root, group, model, one, two = setup
    node_one = root.findLayer(one)
    assert not VlmMapLayerLegendUtils.hasLegendNodeOrder(node_one)
    VlmMapLayerLegendUtils.setLegendNodeOrder(node_one, [2, 0])
    VlmMapLayerLegendUtils.setLegendNodeUserLabel(node_one, 0, 'first')
    assert VlmMapLayerLegendUtils.legendNodeOrder(node_one) == [2, 0]
    assert VlmMapLayerLegendUtils.hasLegendNodeUserLabel(node_one, 0)
    assert not VlmMapLayerLegendUtils.hasLegendNodeUserLabel(node_one, 1)
    assert VlmMapLayerLegendUtils.legendNodeUserLabel(node_one, 0) == 'first'
    # the model follows the layer node's properties
    assert labels(model, model.node2index(node_one)) == ['c', 'first']

    nodes = [VlmSimpleLegendNode(node_one, t) for t in 'xyz']
    ordered = VlmMapLayerLegendUtils.applyLayerNodeProperties(node_one, nodes)
    assert [n.data(Qt.DisplayRole) for n in ordered] == ['z', 'first']
    assert [n.data(Qt.DisplayRole) for n in nodes] == ['first', 'y', 'z']  # the input keeps its order
    VlmMapLayerLegendUtils.setLegendNodeOrder(node_one, [])
    assert VlmMapLayerLegendUtils.hasLegendNodeOrder(node_one) and labels(model, model.node2index(node_one)) == []
    assert VlmMapLayerLegendUtils() is not None and VlmMapLayerLegendUtils(VlmMapLayerLegendUtils()) is not None


def test_embedded_single_node_is_the_layer_icon(setup):
    p, root, group, model, one, two = setup

    class Single(VlmMapLayerLegend):
        def createLayerTreeModelLegendNodes(self, nodeLayer):
            node = VlmRasterSymbolLegendNode(nodeLayer, QColor(9, 9, 9), '')
            node.setEmbeddedInParent(True)
            return [node]

    two.setLegend(Single())
    node_two = root.findLayer(two)
    index = model.node2index(node_two)
    assert model.rowCount(index) == 0 and model.legendNodeEmbeddedInParent(node_two) is not None
    assert not model.data(index, Qt.DecorationRole).isNull()
    assert model.layerLegendNodes(node_two) == [model.legendNodeEmbeddedInParent(node_two)]
    assert model.layerLegendNodes(node_two, True) == []


def test_flags_and_stored_state(setup):
    p, root, group, model, one, two = setup
    model.setFlags(VlmLayerTreeModel.ShowLegend)
    assert isinstance(model.flags(), VlmLayerTreeModel.Flags) and model.flags() == VlmLayerTreeModel.ShowLegend
    model.setFlags(VlmLayerTreeModel.Flags(5))
    assert model.testFlag(VlmLayerTreeModel.ShowLegendAsTree)
    with pytest.raises(TypeError):
        model.setFlags(5)
    combined = VlmLayerTreeModel.AllowNodeReorder | VlmLayerTreeModel.AllowNodeRename
    assert isinstance(combined, VlmLayerTreeModel.Flags)
    model.setFlags(combined | VlmLayerTreeModel.ShowLegend)
    index = model.node2index(group)
    assert isinstance(model.flags(index), Qt.ItemFlags)
    assert model.flags(index) & Qt.ItemIsDropEnabled and model.flags(index) & Qt.ItemIsEditable
    assert model.setData(index, 'renamed') and group.name() == 'renamed'
    assert model.flags(QModelIndex()) & Qt.ItemIsDropEnabled

    seen = []
    model.dataChanged.connect(lambda *a: seen.append(a))
    assert model.autoCollapseLegendNodes() == -1
    model.setAutoCollapseLegendNodes(3)
    assert model.autoCollapseLegendNodes() == 3 and seen == []
    assert model.legendMapViewData() == (0.0, 0, 0.0)
    model.setLegendMapViewData(2.5, 96, 1000.0)
    assert model.legendMapViewData() == (2.5, 96, 1000.0)
    node = model.layerLegendNodes(root.findLayer(one))[0]
    context = node.createTemporaryRenderContext()
    assert context is not None and context.rendererScale() == 1000.0
    model.setLayerStyleOverrides({one.id(): 'night'})
    assert model.layerStyleOverrides() == {one.id(): 'night'}


def test_auto_collapse_and_map_filter_settings(setup):
    p, root, group, model, one, two = setup
    model.setAutoCollapseLegendNodes(2)
    model.refreshLayerLegend(root.findLayer(one))
    assert not root.findLayer(one).isExpanded()
    assert model.legendFilterMapSettings() is None
    settings = VlmMapSettings()
    from velm._core import VlmRectangle
    from PyQt5.QtCore import QSize
    settings.setExtent(VlmRectangle(0, 0, 10, 10))
    settings.setOutputSize(QSize(100, 100))
    model.setLegendFilterByMap(settings)
    assert model.legendFilterMapSettings().extent() == VlmRectangle(0, 0, 10, 10)
    model.setLegendFilterByMap(None)
    assert model.legendFilterMapSettings() is None
    model.setLegendFilterByMap(VlmMapSettings())  # invalid settings switch the filter off
    assert model.legendFilterMapSettings() is None


def test_mime_data_and_drop_move_nodes(setup):
    p, root, group, model, one, two = setup
    model.setFlags(VlmLayerTreeModel.ShowLegend | VlmLayerTreeModel.AllowNodeReorder)
    assert model.mimeTypes() == ['application/velm.layertreemodeldata']
    assert model.supportedDropActions() & Qt.MoveAction
    index_one = model.node2index(root.findLayer(one))
    legend_index = model.index(0, 0, index_one)
    mime = model.mimeData([index_one, legend_index])
    assert isinstance(mime, QMimeData) and sip.ispyowned(mime)
    doc = QDomDocument()
    assert doc.setContent(bytes(mime.data('application/velm.layertreemodeldata')).decode())
    elems = doc.documentElement().childNodes()
    assert doc.documentElement().tagName() == 'layer_tree_model_data' and elems.count() == 1
    assert elems.at(0).toElement().attribute('id') == one.id()

    # a move: the view drops the copy into the group, then removes the source row
    assert model.dropMimeData(mime, Qt.MoveAction, 0, 0, model.node2index(group))
    assert model.removeRows(index_one.row(), 1, QModelIndex())
    moved = group.children()[0]
    assert isinstance(moved, VlmLayerTreeLayer) and moved.layer() is one
    assert [c.name() for c in root.children()] == ['g'] and p.mapLayer(one.id()) is one
    assert labels(model, model.node2index(moved)) == ['a', 'b', 'c']

    plain = QMimeData()
    plain.setText('x')
    assert not model.dropMimeData(plain, Qt.MoveAction, 0, 0, QModelIndex())
    assert not model.dropMimeData(mime, Qt.MoveAction, 0, 0, model.node2index(moved))  # not a group
    assert model.dropMimeData(mime, Qt.IgnoreAction, 0, 0, QModelIndex())
    assert model.mimeData([]) is None


def test_python_model_failures_give_failure_values(setup, excepthook):
    p, root, group, model, one, two = setup

    class Broken(VlmLayerTreeModel):
        def rowCount(self, parent=QModelIndex()):
            raise ValueError('no')

        def supportedDropActions(self):
            return 'wrong'

    broken = Broken(root)
    from PyQt5.QtCore import QSortFilterProxyModel
    proxy = QSortFilterProxyModel()
    proxy.setSourceModel(broken)
    assert proxy.rowCount() == 0 and proxy.supportedDropActions() == Qt.DropActions()
    assert excepthook
    # before the hook goes (the reported tracebacks hold the model): the tree's removals would
    # reach the broken model
    excepthook.clear()
    del proxy, broken
    gc.collect()
    with pytest.raises(TypeError):
        VlmLayerTreeModel(None)


def test_legend_model_for_layouts(setup):
    from velm._core import VlmLegendModel
    p, root, group, model, one, two = setup
    legend = VlmLegendModel(root)
    tester = QAbstractItemModelTester(legend, QAbstractItemModelTester.FailureReportingMode.Fatal)
    assert isinstance(legend, VlmLayerTreeModel)
    index = legend.node2index(root.findLayer(one))
    assert legend.data(index, Qt.DisplayRole) == 'one'
    root.findLayer(one).setCustomProperty('legend/title-label', 'Layer one')
    assert legend.data(index, Qt.DisplayRole) == 'Layer one'
    assert VlmLayerTreeModel.data(legend, index) == 'one'  # the base class's own answer
    with pytest.raises(TypeError):
        legend.data(index)
    assert not legend.flags(legend.index(0, 0, index)) & Qt.ItemIsUserCheckable
    assert isinstance(VlmLayerTreeModel.flags(legend), VlmLayerTreeModel.Flags)
    # the renderer draws the content of the legend model as of any layer tree model
    from velm._core import VlmLegendRenderer, VlmLegendSettings
    assert VlmLegendRenderer(legend, VlmLegendSettings()).minimumSize().height() > 0
    del legend
