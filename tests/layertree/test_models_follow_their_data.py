"""Item models under a kept model tester through seeded random walks: layers added, removed and
renamed in the project, nodes added, moved, renamed and removed in a layer tree, filters set
and cleared; after every step each model is compared with what it models."""

import random

import pytest
from PyQt5.QtCore import QModelIndex, Qt
from PyQt5.QtTest import QAbstractItemModelTester

from velm._core import (VlmLayerTree, VlmLayerTreeGroup, VlmLayerTreeModel, VlmMapLayerModel,
                        VlmMapLayerProxyModel, VlmProject, VlmVectorLayer)

FATAL = QAbstractItemModelTester.FailureReportingMode.Fatal
KINDS = {'Point': VlmMapLayerProxyModel.PointLayer, 'LineString': VlmMapLayerProxyModel.LineLayer,
         'Polygon': VlmMapLayerProxyModel.PolygonLayer, 'None': VlmMapLayerProxyModel.NoGeometry}
FILTERS = [VlmMapLayerProxyModel.All, VlmMapLayerProxyModel.PointLayer, VlmMapLayerProxyModel.HasGeometry,
           VlmMapLayerProxyModel.PolygonLayer | VlmMapLayerProxyModel.NoGeometry, VlmMapLayerProxyModel.LineLayer]


def rows(model, parent=QModelIndex()):
    return [model.data(model.index(r, 0, parent), Qt.DisplayRole) for r in range(model.rowCount(parent))]


def expected_layers(layers, kinds, flt, text, excepted, whitelist):
    out = []
    for lyr in layers:
        if whitelist and lyr not in whitelist:
            continue
        if lyr in excepted or text.lower() not in lyr.name().lower():
            continue
        if int(flt) & int(KINDS[kinds[lyr.id()]]):
            out.append(lyr.name())
    return sorted(out)


@pytest.fixture
def project():
    p = VlmProject.instance()
    yield p
    p.removeAllMapLayers()


@pytest.mark.parametrize('seed', range(6))
def test_map_layer_models_and_proxies_follow_the_project(project, seed):
    rnd = random.Random(seed)
    model = VlmMapLayerModel()
    own = VlmMapLayerProxyModel()
    given = VlmMapLayerProxyModel()
    source = VlmMapLayerModel()
    given.setSourceModel(source)
    testers = [QAbstractItemModelTester(m, FATAL) for m in (model, own, given, source)]
    kinds = {}
    filter_state = dict(flt=VlmMapLayerProxyModel.All, text='', excepted=[], whitelist=[])
    for step in range(60):
        layers = list(project.mapLayers().values())
        action = rnd.choice(['add', 'add', 'remove', 'rename', 'filter', 'text', 'except', 'whitelist'])
        if action == 'add' or not layers:
            kind = rnd.choice(list(KINDS))
            lyr = VlmVectorLayer('%s?crs=epsg:4326' % kind, 'lyr%02d' % rnd.randrange(40), 'memory')
            kinds[lyr.id()] = kind
            project.addMapLayer(lyr)
        elif action == 'remove':
            gone = rnd.choice(layers)
            # the proxies drop a deleted layer from their lists by themselves
            for key in ('excepted', 'whitelist'):
                filter_state[key] = [lyr for lyr in filter_state[key] if lyr is not gone]
            project.removeMapLayer(gone.id())
        elif action == 'rename':
            rnd.choice(layers).setName('lyr%02d' % rnd.randrange(40))
        elif action == 'filter':
            filter_state['flt'] = rnd.choice(FILTERS)
        elif action == 'text':
            filter_state['text'] = rnd.choice(['', '0', '1', 'LYR2', 'x'])
        elif action == 'except':
            filter_state['excepted'] = rnd.sample(layers, min(len(layers), rnd.randrange(3)))
        else:
            filter_state['whitelist'] = rnd.sample(layers, min(len(layers), rnd.randrange(4)))
        for proxy in (own, given):
            if action == 'remove':
                continue
            proxy.setFilters(filter_state['flt'])
            proxy.setFilterString(filter_state['text'])
            proxy.setExceptedLayerList(filter_state['excepted'])
            proxy.setLayerWhitelist(filter_state['whitelist'])

        layers = list(project.mapLayers().values())
        names = sorted(lyr.name() for lyr in layers)
        assert sorted(rows(model)) == names == sorted(rows(source)), (seed, step, action)
        # each model row is the layer it names
        for r in range(model.rowCount()):
            index = model.index(r, 0)
            assert model.layerFromIndex(index).name() == model.data(index)
        want = expected_layers(layers, kinds, **filter_state)
        assert sorted(rows(own)) == want, (seed, step, action, filter_state)
        assert sorted(rows(given)) == want, (seed, step, action, filter_state)


def tree_rows(model, parent=QModelIndex()):
    """The model's tree as (name, children) pairs."""
    return [(model.data(model.index(r, 0, parent)), tree_rows(model, model.index(r, 0, parent)))
            for r in range(model.rowCount(parent))]


def node_rows(group):
    return [(child.name(), node_rows(child) if isinstance(child, VlmLayerTreeGroup) else [])
            for child in group.children()]


def groups_of(group):
    out = [group]
    for child in group.children():
        if isinstance(child, VlmLayerTreeGroup):
            out.extend(groups_of(child))
    return out


def nodes_of(group):
    out = []
    for child in group.children():
        out.append(child)
        if isinstance(child, VlmLayerTreeGroup):
            out.extend(nodes_of(child))
    return out


@pytest.mark.parametrize('seed', range(6))
def test_layer_tree_model_follows_its_tree(project, seed):
    rnd = random.Random(100 + seed)
    root = VlmLayerTree()
    model = VlmLayerTreeModel(root)
    tester = QAbstractItemModelTester(model, FATAL)
    kept = []  # layers stay alive for the nodes that show them
    for step in range(80):
        groups = groups_of(root)
        nodes = nodes_of(root)
        action = rnd.choice(['group', 'layer', 'layer', 'remove', 'move', 'rename', 'clone'])
        target = rnd.choice(groups)
        if action == 'group' or (not nodes and action != 'layer'):
            target.insertGroup(rnd.randint(0, len(target.children())), 'g%d' % step)
        elif action == 'layer':
            lyr = VlmVectorLayer('Point?crs=epsg:4326', 'l%d' % step, 'memory')
            kept.append(lyr)
            target.insertLayer(rnd.randint(0, len(target.children())), lyr)
        elif action == 'remove':
            node = rnd.choice(nodes)
            node.parent().removeChildNode(node)
        elif action == 'move':
            node = rnd.choice(nodes)
            # a node moves to a group that is not inside it
            inside = set(map(id, nodes_of(node))) if isinstance(node, VlmLayerTreeGroup) else set()
            places = [g for g in groups if id(g) not in inside and g is not node]
            dest = rnd.choice(places)
            copy = node.clone()
            node.parent().removeChildNode(node)
            dest.insertChildNode(rnd.randint(0, len(dest.children())), copy)
        elif action == 'rename':
            node = rnd.choice(nodes)
            node.setName('r%d' % step)
        else:
            node = rnd.choice(nodes)
            node.parent().insertChildNode(0, node.clone())
        assert tree_rows(model) == node_rows(root), (seed, step, action)
        for node in nodes_of(root):
            assert model.index2node(model.node2index(node)) is node


@pytest.mark.parametrize('seed', range(4))
def test_legend_rows_follow_renderers_and_layers(project, seed):
    """Layers drawn by classes added to and removed from a tree, their renderers replaced, the
    legend shown and hidden: under each layer node, one row a class of its renderer."""
    from velm._core import (VlmCategorizedSymbolRenderer, VlmFillSymbol, VlmLegendModel,
                            VlmRendererCategory)
    rnd = random.Random(200 + seed)
    root = VlmLayerTree()
    model = VlmLayerTreeModel(root)
    model.setFlags(VlmLayerTreeModel.ShowLegend)
    legend = VlmLegendModel(root)
    testers = [QAbstractItemModelTester(m, FATAL) for m in (model, legend)]
    kept = []
    shown = True

    def classes(count):
        labels = rnd.sample(['wood', 'field', 'lake', 'town', 'rock', 'ice'], count)
        return VlmCategorizedSymbolRenderer('kind', [VlmRendererCategory(
            label, VlmFillSymbol.createSimple({'color': '%d,0,0' % (40 * i)}), label.title()) for i, label in enumerate(labels)])

    for step in range(50):
        layers = root.findLayers()
        action = rnd.choice(['add', 'renderer', 'renderer', 'remove', 'legend'])
        if action == 'add' or not layers:
            lyr = VlmVectorLayer('Polygon?crs=epsg:4326&field=kind:string', 'p%d' % step, 'memory')
            lyr.setRenderer(classes(rnd.randint(2, 5)))
            kept.append(lyr)
            root.insertLayer(rnd.randint(0, len(root.children())), lyr)
        elif action == 'renderer':
            rnd.choice(layers).layer().setRenderer(classes(rnd.randint(2, 5)))
        elif action == 'remove':
            node = rnd.choice(layers)
            root.removeChildNode(node)
        else:
            shown = not shown
            model.setFlags(VlmLayerTreeModel.ShowLegend if shown else VlmLayerTreeModel.Flags())
        for m, has_legend in ((model, shown), (legend, True)):
            assert rows(m) == [n.name() for n in root.children()], (seed, step, action)
            for node in root.findLayers():
                expected = [c.label() for c in node.layer().renderer().categories()] if has_legend else []
                assert rows(m, m.node2index(node)) == expected, (seed, step, action, m)
