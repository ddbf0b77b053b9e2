"""Layer groups embedded from another project file.

The embedding project shows the other file's layers read-only and keeps references to that
file (its path relative to the embedding project, the layer and group names), never copies of
the layers.
"""

import json
import os
import subprocess
import sys

import pytest
from PyQt5.QtCore import QFile, QIODevice
from PyQt5.QtXml import QDomDocument

from velm import _core
from velm._core import VlmLayerTreeGroup, VlmProject, VlmVectorLayer


def write_points(path, name, count):
    from osgeo import ogr, osr
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    ds = ogr.GetDriverByName('GPKG').CreateDataSource(str(path))
    lyr = ds.CreateLayer(name, srs, ogr.wkbPoint)
    lyr.CreateField(ogr.FieldDefn('n', ogr.OFTInteger))
    for i in range(count):
        f = ogr.Feature(lyr.GetLayerDefn())
        f.SetField('n', i)
        f.SetGeometry(ogr.CreateGeometryFromWkt('POINT (%d 1)' % i))
        lyr.CreateFeature(f)
    ds = None


@pytest.fixture
def source_project(tmp_path):
    """A saved project with the group "Water" (lakes, rivers) and a layer outside it."""
    folder = tmp_path / 'source'
    folder.mkdir()
    for name, count in (('lakes', 3), ('rivers', 2), ('roads', 4)):
        write_points(folder / (name + '.gpkg'), name, count)
    p = VlmProject()
    layers = {}
    for name in ('lakes', 'rivers', 'roads'):
        layer = VlmVectorLayer(str(folder / (name + '.gpkg')) + '|layername=' + name, name, 'ogr')
        assert layer.isValid()
        p.addMapLayer(layer, False)
        layers[name] = layer.id()
    root = p.layerTreeRoot()
    water = root.addGroup('Water')
    water.addLayer(p.mapLayer(layers['lakes']))
    water.addLayer(p.mapLayer(layers['rivers']))
    root.addLayer(p.mapLayer(layers['roads']))
    path = folder / 'source.vlm'
    assert p.write(str(path)), p.error()
    return str(path), layers


def read_dom(path):
    f = QFile(str(path))
    assert f.open(QIODevice.ReadOnly)
    doc = QDomDocument()
    assert doc.setContent(f.readAll())[0]
    return doc


def elements(doc, tag):
    nodes = doc.elementsByTagName(tag)
    return [nodes.at(i).toElement() for i in range(nodes.count())]


def test_embedded_group_brings_read_only_layers(source_project):
    path, ids = source_project
    p = VlmProject()
    group = p.createEmbeddedGroup('Water', path, [ids['rivers']])
    assert isinstance(group, VlmLayerTreeGroup)
    assert group.name() == 'Water'
    assert group.customProperty('embedded') == 1
    assert group.customProperty('embedded_project') == path
    assert [n.layerId() for n in group.findLayers()] == [ids['lakes'], ids['rivers']]
    assert all(n.customProperty('embedded') == 1 for n in group.children())
    # the invisible layers start unchecked
    assert [n.itemVisibilityChecked() for n in group.findLayers()] == [True, False]

    # only the group's layers come over, outside the tree, read-only
    assert sorted(p.mapLayers()) == sorted([ids['lakes'], ids['rivers']])
    assert p.layerTreeRoot().findLayer(ids['lakes']) is None
    lakes = p.mapLayer(ids['lakes'])
    assert lakes.isValid() and lakes.featureCount() == 3
    assert lakes.readOnly() and not lakes.startEditing()
    assert p.layerIsEmbedded(ids['lakes']) == path
    assert p.layerIsEmbedded(ids['roads']) == ''
    assert p.layerIsEmbedded('no such layer') == ''

    # the group is not Python's: the tree that it is put in owns it
    from PyQt5 import sip
    assert not sip.ispyowned(group)
    p.layerTreeRoot().addChildNode(group)
    assert p.layerTreeRoot().findGroup('Water') is group


@pytest.mark.parametrize('name, file', [('No such group', None), ('Water', 'missing.vlm'),
                                        ('Water', 'not-a-project.vlm')])
def test_unreadable_group_gives_none(source_project, tmp_path, name, file):
    path, _ = source_project
    if file:
        path = str(tmp_path / file)
        if file.startswith('not'):
            with open(path, 'w') as f:
                f.write('<html/>')
    p = VlmProject()
    assert p.createEmbeddedGroup(name, path, []) is None
    assert p.count() == 0


def test_removed_layer_is_no_longer_embedded(source_project):
    path, ids = source_project
    p = VlmProject()
    p.layerTreeRoot().addChildNode(p.createEmbeddedGroup('Water', path, []))
    p.removeMapLayer(ids['lakes'])
    assert p.layerIsEmbedded(ids['lakes']) == ''
    assert p.layerIsEmbedded(ids['rivers']) == path


READER = r'''
import json, sys
from velm._core import VlmProject
p = VlmProject()
ok = p.read(sys.argv[1])
root = p.layerTreeRoot()
water = root.findGroup('Water')
print(json.dumps({
    'ok': ok, 'error': p.error(),
    'layers': {i: [l.name(), l.isValid(), l.featureCount(), l.readOnly(), p.layerIsEmbedded(i)]
               for i, l in p.mapLayers().items()},
    'group': water and [water.customProperty('embedded'), water.customProperty('embedded_project'),
                        [[n.layerId(), n.itemVisibilityChecked(), n.layer() is not None]
                         for n in water.findLayers()],
                        water.parent() is root],
    'own': [n.name() for n in root.children()]}))
'''


def read_in_child(path):
    out = subprocess.run([sys.executable, '-c', READER, str(path)], env=dict(os.environ),
                         capture_output=True, check=True)
    return json.loads(out.stdout.decode().strip().splitlines()[-1])


def test_embedding_project_keeps_references_and_reads_them_back(source_project, tmp_path):
    path, ids = source_project
    p = VlmProject()
    own = VlmVectorLayer('Point?field=id:integer', 'own', 'memory')
    p.addMapLayer(own)
    p.layerTreeRoot().addChildNode(p.createEmbeddedGroup('Water', path, [ids['rivers']]))
    folder = tmp_path / 'elsewhere' / 'deeper'
    folder.mkdir(parents=True)
    target = folder / 'embedding.vlm'
    assert p.write(str(target)), p.error()

    # the file holds references: the other file relative to this one, the layer ids
    doc = read_dom(target)
    refs = {e.attribute('id'): e for e in elements(doc, 'maplayer') if e.attribute('embedded') == '1'}
    assert sorted(refs) == sorted([ids['lakes'], ids['rivers']])
    for e in refs.values():
        assert e.attribute('project') == '../../source/source.vlm'
        assert e.firstChildElement('datasource').isNull()
        assert e.firstChildElement('layername').isNull()
    groups = [e for e in elements(doc, 'layer-tree-group') if e.attribute('name') == 'Water']
    assert len(groups) == 1
    assert groups[0].attribute('embedded') == '1'
    assert groups[0].attribute('project') == '../../source/source.vlm'
    assert groups[0].firstChildElement('layer-tree-layer').isNull()
    assert 'source.vlm' not in ''.join(e.attribute('value') for e in elements(doc, 'property'))

    got = read_in_child(target)
    assert got['ok'], got['error']
    source = path
    layers = got['layers']
    assert layers[ids['lakes']] == ['lakes', True, 3, True, source]
    assert layers[ids['rivers']] == ['rivers', True, 2, True, source]
    assert layers[own.id()][4] == ''
    assert got['group'] == [1, source, [[ids['lakes'], True, True], [ids['rivers'], False, True]], True]
    assert got['own'] == ['own', 'Water']


def test_reference_to_a_missing_file_is_kept(source_project, tmp_path):
    path, ids = source_project
    p = VlmProject()
    p.layerTreeRoot().addChildNode(p.createEmbeddedGroup('Water', path, [ids['rivers']]))
    first = tmp_path / 'first.vlm'
    assert p.write(str(first))
    os.rename(path, path + '.gone')

    # the layers cannot be read, but the group and its references survive a save
    again = VlmProject()
    assert again.read(str(first))
    assert again.count() == 0
    second = tmp_path / 'second.vlm'
    assert again.write(str(second))
    os.rename(path + '.gone', path)
    got = read_in_child(second)
    assert got['ok'], got['error']
    assert got['group'][2] == [[ids['lakes'], True, True], [ids['rivers'], False, True]]


UNPLACED = r'''
import gc, sys
from velm._core import VlmProject
p = VlmProject()
group = p.createEmbeddedGroup('Water', sys.argv[1], [])
name = group.name()
del group
gc.collect()
p.clear()
again = p.createEmbeddedGroup('Water', sys.argv[1], [])
del p
print(name)
'''


def test_group_never_placed_in_a_tree_goes_with_its_project(source_project):
    path, _ = source_project
    out = subprocess.run([sys.executable, '-c', UNPLACED, path], env=dict(os.environ),
                         capture_output=True)
    assert out.returncode == 0, out.stderr.decode()
    assert out.stdout.decode().split() == ['Water']


def write_referring_project(path, other, layer_id):
    """A project whose group "Loop" holds the layer `layer_id`, embedded from `other`."""
    p = VlmProject()
    p.layerTreeRoot().addGroup('Loop')
    assert p.write(str(path))
    doc = read_dom(path)
    ref = doc.createElement('maplayer')
    ref.setAttribute('embedded', '1')
    ref.setAttribute('project', other)
    ref.setAttribute('id', layer_id)
    elements(doc, 'projectlayers')[0].appendChild(ref)
    node = doc.createElement('layer-tree-layer')
    node.setAttribute('id', layer_id)
    group = [e for e in elements(doc, 'layer-tree-group') if e.attribute('name') == 'Loop'][0]
    group.appendChild(node)
    with open(path, 'w', encoding='utf-8') as f:
        f.write(doc.toString())


def test_files_that_embed_one_another_end(tmp_path):
    # a.vlm takes the layer from b.vlm, which takes it from a.vlm: no layer, and no endless reading
    write_referring_project(tmp_path / 'a.vlm', './b.vlm', 'looped')
    write_referring_project(tmp_path / 'b.vlm', './a.vlm', 'looped')
    p = VlmProject()
    group = p.createEmbeddedGroup('Loop', str(tmp_path / 'a.vlm'), [])
    assert group is not None
    assert [n.layerId() for n in group.findLayers()] == ['looped']
    assert group.findLayers()[0].layer() is None
    assert p.count() == 0 and p.layerIsEmbedded('looped') == ''
    p.layerTreeRoot().addChildNode(group)
    # reading a file that embeds from itself ends as well
    assert VlmProject().read(str(tmp_path / 'a.vlm'))
