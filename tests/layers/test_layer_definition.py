"""Layer definition documents and files: layers exported and loaded in dependency order."""

import pytest
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmLayerDefinition, VlmMapLayerDependency, VlmPathResolver, VlmProject,
                        VlmReadWriteContext, VlmVectorLayer)

Sorter = VlmLayerDefinition.DependencySorter


def document(layers):
    """A document of maplayer elements: (id, [dependency ids])."""
    xml = '<velm-layer-definition><maplayers>%s</maplayers></velm-layer-definition>' % ''.join(
        '<maplayer type="vector"><id>%s</id><layerDependencies>%s</layerDependencies></maplayer>' % (
            lid, ''.join('<layer id="%s"/>' % d for d in deps)) for lid, deps in layers)
    doc = QDomDocument()
    assert doc.setContent(xml)[0]
    return doc


@pytest.mark.parametrize('layers, order, cycle, missing', [
    ([('a', []), ('b', [])], ['a', 'b'], False, False),
    ([('c', ['b']), ('b', ['a']), ('a', [])], ['a', 'b', 'c'], False, False),
    ([('a', ['zz']), ('b', ['a'])], ['a', 'b'], False, True),
    ([('a', ['b']), ('b', ['a']), ('c', [])], ['c'], True, False),
])
def test_dependency_sorter(layers, order, cycle, missing):
    s = Sorter(doc=document(layers))
    assert s.sortedLayerIds() == order
    assert [n.firstChildElement('id').text() for n in s.sortedLayerNodes()] == order
    assert s.hasCycle() == cycle and s.hasMissingDependency() == missing
    copy = Sorter(s)
    assert copy.sortedLayerIds() == order


def test_sorter_of_a_missing_file(tmp_path):
    s = Sorter(fileName=str(tmp_path / 'none.vyl'))
    assert s.sortedLayerIds() == [] and not s.hasCycle()


def test_export_and_load_layers_with_dependencies(tmp_path):
    base = VlmVectorLayer('Point?crs=epsg:4326&field=id:integer', 'base', 'memory')
    derived = VlmVectorLayer('Point?field=id:integer', 'derived', 'memory')
    derived.setDependencies([VlmMapLayerDependency(base.id())])
    context = VlmReadWriteContext()
    doc = VlmLayerDefinition.exportLayerDefinitionLayers([derived, base], context)
    root = doc.documentElement()
    assert root.tagName() == 'velm-layer-definition'
    assert root.firstChildElement('maplayers').elementsByTagName('maplayer').count() == 2
    # the dependent layer stands first in the document but is loaded after its dependency
    layers = VlmLayerDefinition.loadLayerDefinitionLayers(doc, VlmReadWriteContext())
    assert [l.name() for l in layers] == ['base', 'derived']
    assert layers[0].id() == base.id() and isinstance(layers[1], VlmVectorLayer)
    assert layers[1].source() == 'Point?field=id:integer'
    project = VlmProject()
    assert project.addMapLayers(layers) == layers  # the project keeps them

    path = tmp_path / 'layers ü.vyl'
    path.write_text(doc.toString(), encoding='utf-8')
    from_file = VlmLayerDefinition.loadLayerDefinitionLayers(vylfile=str(path))
    assert [l.name() for l in from_file] == ['base', 'derived']
    VlmProject().addMapLayers(from_file)
    assert VlmLayerDefinition.loadLayerDefinitionLayers(str(tmp_path / 'missing.vyl')) == []


def test_project_reads_layers_in_dependency_order(tmp_path):
    base = VlmVectorLayer('Point?field=id:integer', 'base', 'memory')
    derived = VlmVectorLayer('Point?field=id:integer', 'derived', 'memory')
    derived.setDependencies([VlmMapLayerDependency(base.id())])
    p = VlmProject()
    p.addMapLayers([base, derived])
    path = str(tmp_path / 'deps.vlm')
    assert p.write(path)
    q = VlmProject()
    order = []
    q.readMapLayer.connect(lambda layer, element: order.append(layer.name()))
    assert q.read(path)
    assert order == ['base', 'derived']


def test_project_hands_layers_of_a_cycle_to_the_bad_layer_handler(tmp_path):
    from velm._core import VlmProjectBadLayerHandler

    def layer(lid, dep):
        return ('<maplayer type="vector"><id>%s</id><layername>%s</layername><provider>memory</provider>'
                '<datasource>Point?field=id:integer</datasource><layerDependencies>%s</layerDependencies>'
                '</maplayer>' % (lid, lid, '<layer id="%s"/>' % dep if dep else ''))
    path = tmp_path / 'cycle.vlm'
    path.write_text('<velm version="0.1.0"><projectlayers>%s%s%s</projectlayers></velm>' % (
        layer('a', 'b'), layer('b', 'a'), layer('c', None)))

    class Collect(VlmProjectBadLayerHandler):
        seen = []

        def handleBadLayers(self, layers):
            self.seen.extend(n.firstChildElement('id').text() for n in layers)

    p = VlmProject()
    handler = Collect()
    p.setBadLayerHandler(handler)
    assert p.read(str(path)), p.error()
    assert list(p.mapLayers()) == ['c'] and sorted(handler.seen) == ['a', 'b']


def test_layer_tree_form_round_trip(tmp_path):
    from velm._core import VlmLayerTree, VlmReadWriteContext, VlmVectorLayer
    source = VlmProject()
    a = VlmVectorLayer('Point?crs=epsg:4326&field=id:integer', 'a', 'memory')
    b = VlmVectorLayer('Point?crs=epsg:4326&field=id:integer', 'b', 'memory')
    source.addMapLayers([a, b])
    root = source.layerTreeRoot()
    group = root.addGroup('g')
    group.addChildNode(root.findLayer(b).clone())
    group.children()[0].setItemVisibilityChecked(False)
    root.removeChildNode(root.findLayer(b))

    path = tmp_path / 'g.vyl'
    assert VlmLayerDefinition.exportLayerDefinition(str(path), [group]) == (True, '')
    doc = QDomDocument()
    with open(path, 'rb') as f:
        assert doc.setContent(f.read())[0]
    top = doc.documentElement()
    assert top.elementsByTagName('maplayer').count() == 1  # only the layer of the group
    assert top.firstChildElement('layer-tree-group').firstChildElement('layer-tree-group').attribute('name') == 'g'

    target = VlmProject()
    holder = target.layerTreeRoot().addGroup('holder')
    ok, error = VlmLayerDefinition.loadLayerDefinition(str(path), target, holder)
    assert (ok, error) == (True, '')
    loaded = holder.findGroup('g').children()
    assert [n.name() for n in loaded] == ['b'] and not loaded[0].itemVisibilityChecked()
    assert loaded[0].layer() is target.mapLayer(b.id())
    # loading again: the project keeps its layer of that ID and says so
    ok, error = VlmLayerDefinition.loadLayerDefinition(str(path), target, None)
    assert not ok and 'b' in error and target.count() == 1
    assert VlmLayerDefinition.loadLayerDefinition(str(tmp_path / 'none.vyl'), target, None)[0] is False
    assert VlmLayerDefinition.loadLayerDefinition(str(path), None, None)[0] is False

    # into a document handed in by the caller (a document with a tree, so the handle is shared)
    mine = QDomDocument('velm-layer-definition')
    assert VlmLayerDefinition.exportLayerDefinition(mine, [root.findLayer(a)], VlmReadWriteContext()) == (True, '')
    assert mine.documentElement().elementsByTagName('layer-tree-layer').count() == 1
