"""Map themes: records, recording from and applying to the layer tree, the project file."""

import gc
import json
import os
import subprocess
import sys

import pytest
from PyQt5.QtXml import QDomDocument

from velm._core import VlmLayerTreeModel, VlmMapThemeCollection, VlmProject, VlmVectorLayer

LayerRecord = VlmMapThemeCollection.MapThemeLayerRecord
ThemeRecord = VlmMapThemeCollection.MapThemeRecord
URI = 'Point?crs=epsg:4326&field=id:integer'


def memory(name):
    return VlmVectorLayer(URI, name, 'memory')


def styled(layer, scales):
    """Gives the layer one named style per scale; the style 'small' is current."""
    m = layer.styleManager()
    for name, scale in scales.items():
        layer.setMinimumScale(scale)
        assert m.addStyleFromLayer(name)
    assert m.setCurrentStyle('small')
    return layer


@pytest.fixture
def project():
    p = VlmProject()
    a = styled(memory('a'), {'small': 100, 'big': 9000})
    b = styled(memory('b'), {'small': 200, 'big': 8000})
    p.addMapLayers([a, b])
    yield p, a, b
    p.clear()


def test_records_defaults_copies_and_equality():
    layer = memory('l')
    r = LayerRecord(l=layer)
    assert r.layer() is layer and not r.usingCurrentStyle and r.currentStyle == ''
    assert r.checkedLegendItems == set() and not r.expandedLayerNode
    items = r.checkedLegendItems
    items.add('x')
    assert r.checkedLegendItems == set()  # reading gives a copy
    r.checkedLegendItems = {'x'}
    assert r.checkedLegendItems == {'x'}
    with pytest.raises(TypeError):
        r.currentStyle = None
    other = LayerRecord(r)
    assert other == r and not other != r
    other.expandedLayerNode = True
    assert other != r

    assert ThemeRecord() == ThemeRecord()
    t = ThemeRecord()
    t.setHasExpandedStateInfo(True)
    assert t != ThemeRecord()
    t.addLayerRecord(r)
    copies = t.layerRecords()
    copies[0].currentStyle = 'changed'
    assert t.layerRecords()[0].currentStyle == ''
    t.setExpandedGroupNodes(['g', 'g/sub'])
    assert t.expandedGroupNodes() == {'g', 'g/sub'}
    assert (ThemeRecord() == 'text') is False and (ThemeRecord() != 'text') is True

    # the record forgets a destroyed layer; a theme holding only that record is a default theme
    alone = ThemeRecord()
    alone.addLayerRecord(LayerRecord(layer))
    del layer, r, other, t
    gc.collect()
    gone = alone.layerRecords()[0]
    assert gone.layer() is None and gone == LayerRecord()
    assert alone == ThemeRecord()


def test_record_and_apply_visibility_and_styles(project):
    p, a, b = project
    root = p.layerTreeRoot()
    assert root.findLayerIds() == [a.id(), b.id()]
    themes = p.mapThemeCollection()
    assert themes.project() is p

    root.findLayer(b).setItemVisibilityChecked(False)
    a.styleManager().setCurrentStyle('big')
    state = VlmMapThemeCollection.createThemeFromCurrentState(root, None)
    assert [(r.layer().name(), r.usingCurrentStyle, r.currentStyle) for r in state.layerRecords()] == \
        [('a', True, 'big')]
    themes.insert('only a', state)

    # change visibility and style, then apply the theme
    root.findLayer(b).setItemVisibilityChecked(True)
    root.findLayer(a).setItemVisibilityChecked(False)
    a.styleManager().setCurrentStyle('small')
    assert a.minimumScale() == 100
    model = VlmLayerTreeModel(root)
    themes.applyTheme('only a', root, model)
    assert root.findLayer(a).itemVisibilityChecked() and not root.findLayer(b).itemVisibilityChecked()
    assert a.styleManager().currentStyle() == 'big' and a.minimumScale() == 9000
    assert themes.mapThemeVisibleLayerIds('only a') == [a.id()]
    assert themes.mapThemeVisibleLayers('only a') == [a]
    assert themes.masterVisibleLayers() == [a] and themes.masterLayerOrder() == [a, b]
    overrides = themes.mapThemeStyleOverrides('only a')
    assert list(overrides) == [a.id()] and overrides[a.id()]


def test_groups_expanded_state(project):
    p, a, b = project
    root = p.layerTreeRoot()
    group = root.addGroup('level1')
    sub = group.addGroup('level2')
    node = root.findLayer(b)
    clone = node.clone()
    root.removeChildNode(node)
    sub.addChildNode(clone)
    assert root.findLayer(b) is clone and clone.parent() is sub
    group.setExpanded(False)
    state = VlmMapThemeCollection.createThemeFromCurrentState(root, None)
    assert state.hasExpandedStateInfo() and state.expandedGroupNodes() == {'level1/level2'}
    p.mapThemeCollection().insert('t', state)
    group.setExpanded(True)
    sub.setExpanded(False)
    group.setItemVisibilityChecked(False)
    p.mapThemeCollection().applyTheme('t', root, None)
    assert not group.isExpanded() and sub.isExpanded()
    assert group.itemVisibilityChecked() and clone.isVisible()


def test_collection_signals_rename_remove(project):
    p, a, b = project
    themes = p.mapThemeCollection()
    seen = []
    themes.mapThemesChanged.connect(lambda: seen.append('themes'))
    themes.mapThemeChanged.connect(lambda n: seen.append(('theme', n)))
    state = VlmMapThemeCollection.createThemeFromCurrentState(p.layerTreeRoot(), None)
    themes.insert('first', state)
    assert seen == ['themes'] and themes.mapThemes() == ['first']
    seen.clear()
    themes.update('first', ThemeRecord())
    assert seen == [('theme', 'first'), 'themes']
    themes.update('missing', state)
    assert not themes.hasMapTheme('missing')

    # a new name: the record goes in under it and the old name goes
    seen.clear()
    themes.insert('renamed', themes.mapThemeState('first'))
    themes.removeMapTheme('first')
    assert themes.mapThemes() == ['renamed'] and seen == ['themes', 'themes']
    seen.clear()
    themes.removeMapTheme('no such theme')
    assert seen == []

    assert themes.mapThemeState('none') == ThemeRecord() and not themes.hasMapTheme('none')
    with pytest.raises(TypeError):
        themes.insert('x', None)

    # a layer that leaves the project leaves the themes
    themes.insert('both', state)
    p.removeMapLayer(b.id())
    assert themes.mapThemeVisibleLayerIds('both') == [a.id()]
    assert p.layerTreeRoot().findLayerIds() == [a.id()]


def test_collection_without_project():
    c = VlmMapThemeCollection()
    assert c.project() is None and c.masterLayerOrder() == [] and c.mapThemes() == []
    changed = []
    c.projectChanged.connect(lambda: changed.append(1))
    p = VlmProject()
    c.setProject(p)
    assert c.project() is p and changed == [1]
    c.setProject(None)
    assert c.project() is None


READER = r'''
import json, sys
from velm._core import VlmProject
p = VlmProject()
assert p.read(sys.argv[1]), p.error()
themes = p.mapThemeCollection()
out = {}
for name in themes.mapThemes():
    s = themes.mapThemeState(name)
    out[name] = {'layers': sorted([r.layer().name(), r.currentStyle, r.usingCurrentStyle, sorted(r.checkedLegendItems)]
                                  for r in s.layerRecords()),
                 'groups': sorted(s.expandedGroupNodes()), 'info': s.hasExpandedStateInfo()}
root = p.layerTreeRoot()
themes.applyTheme('a big', root, None)
a = p.mapLayersByName('a')[0]
out['applied'] = [a.styleManager().currentStyle(), a.minimumScale(),
                  [[n.name(), n.itemVisibilityChecked()] for n in root.findLayers()]]
out['tree'] = [n.name() for n in root.children()]
print(json.dumps(out))
'''


def test_themes_round_trip_through_project_file(project, tmp_path):
    p, a, b = project
    root = p.layerTreeRoot()
    root.addGroup('g').addGroup('inner')
    themes = p.mapThemeCollection()
    root.findLayer(b).setItemVisibilityChecked(False)
    a.styleManager().setCurrentStyle('big')
    state = VlmMapThemeCollection.createThemeFromCurrentState(root, None)
    records = state.layerRecords()
    records[0].usingLegendItems = True
    records[0].checkedLegendItems = {'rule1', 'rule2'}
    state.setLayerRecords(records)
    themes.insert('a big', state)
    root.findLayer(b).setItemVisibilityChecked(True)
    a.styleManager().setCurrentStyle('small')
    themes.insert('both small', VlmMapThemeCollection.createThemeFromCurrentState(root, None))
    path = tmp_path / 'themes.vlm'
    assert p.write(str(path)), p.error()

    # the themes are in the file, read with an independent reader
    doc = QDomDocument()
    with open(path, 'rb') as f:
        assert doc.setContent(f.read())[0]
    presets = doc.documentElement().firstChildElement('visibility-presets').elementsByTagName('visibility-preset')
    assert sorted(presets.at(i).toElement().attribute('name') for i in range(presets.count())) == ['a big', 'both small']

    out = subprocess.run([sys.executable, '-c', READER, str(path)], env=dict(os.environ),
                         capture_output=True, check=True)
    got = json.loads(out.stdout.decode().strip().splitlines()[-1])
    assert got['a big'] == {'layers': [['a', 'big', True, ['rule1', 'rule2']]],
                            'groups': ['g', 'g/inner'], 'info': True}
    assert got['both small']['layers'] == [['a', 'small', True, []], ['b', 'small', True, []]]
    assert got['applied'] == ['big', 9000, [['a', True], ['b', False]]]
    assert got['tree'] == ['a', 'b', 'g']


def test_write_xml_into_callers_document(project):
    p, a, b = project
    themes = p.mapThemeCollection()
    themes.insert('t', VlmMapThemeCollection.createThemeFromCurrentState(p.layerTreeRoot(), None))
    doc = QDomDocument()
    doc.appendChild(doc.createElement('velm'))
    themes.writeXml(doc)
    layers = doc.documentElement().firstChildElement('visibility-presets').elementsByTagName('layer')
    assert sorted(layers.at(i).toElement().attribute('id') for i in range(layers.count())) == sorted([a.id(), b.id()])
    other = VlmMapThemeCollection(p)
    other.readXml(doc)
    assert other.mapThemeState('t') == themes.mapThemeState('t')
