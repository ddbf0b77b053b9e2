"""The Python snippets of the documents beside the guide run against the library and do what
their text says: the thread-safe way to read a layer (docs/map-layers.md) and the handler of
layers that cannot be loaded (docs/project-files.md)."""

import json
import os
import re
import shutil
import sys
from xml.etree import ElementTree

import pytest
from osgeo import ogr, osr
from PyQt5.QtGui import QColor
from PyQt5.QtWidgets import QApplication

import hangwatch
import velm
from velm._core import (Velm, VlmApplication, VlmFeature, VlmGeometry, VlmMapThemeCollection, VlmPointXY,
                        VlmProject, VlmVectorLayer, VlmVectorLayerJoinInfo)

DOCS = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'docs')


@pytest.fixture(scope='module', autouse=True)
def app():
    return QApplication.instance() or QApplication([])


def snippets(document, heading):
    """The Python snippets of the section of document under heading."""
    text = open(os.path.join(DOCS, document), encoding='utf-8').read()
    start = text.index('\n' + heading + '\n')
    level = heading.split(' ')[0]
    end = re.search(r'\n#{1,%d} ' % len(level), text[start + 1:])
    section = text[start:start + 1 + end.start()] if end else text[start:]
    return re.findall(r'```python\n(.*?)```', section, re.S)


def geopackage(path, layer_name, rows, fields=(('name', ogr.OFTString),)):
    """A point GeoPackage of rows (tuples of field values), written with OGR."""
    ds = ogr.GetDriverByName('GPKG').CreateDataSource(str(path))
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    layer = ds.CreateLayer(layer_name, srs, ogr.wkbPoint)
    for name, kind in fields:
        layer.CreateField(ogr.FieldDefn(name, kind))
    for i, row in enumerate(rows):
        f = ogr.Feature(layer.GetLayerDefn())
        for (name, _), value in zip(fields, row):
            f.SetField(name, value)
        f.SetGeometry(ogr.CreateGeometryFromWkt('POINT(%d %d)' % (i, i)))
        layer.CreateFeature(f)
    ds = None


# ---------------------------------------------------------------- threads

def test_a_task_and_a_thread_read_their_snapshots_while_the_layer_changes_and_goes(tmp_path, capsys):
    task_code, thread_code = snippets('map-layers.md', '## Threads')
    path = tmp_path / 'towns.gpkg'
    populations = [500, 2000000, 3500000, 20000]
    geopackage(path, 'towns', [('t%d' % i, p) for i, p in enumerate(populations)],
               fields=(('name', ogr.OFTString), ('population', ogr.OFTInteger)))
    project = VlmProject()
    layer = VlmVectorLayer(str(path) + '|layername=towns', 'towns', 'ogr')
    assert layer.isValid()
    project.addMapLayer(layer)
    names = {'layer': layer}
    exec(task_code, names)
    exec(thread_code, names)
    # meanwhile the main thread edits the layer, restyles it and removes it: the snapshots read
    # the features as the layer showed them when they were taken
    assert layer.startEditing()
    assert layer.deleteFeatures(layer.allFeatureIds()[:2])
    layer.renderer().symbol().setColor(QColor('#123456'))
    project.removeMapLayer(layer.id())
    names['worker'].join()
    task = names['task']
    assert task.waitForFinished(60000)
    assert task.count == sum(p > 1000000 for p in populations)
    assert capsys.readouterr().out.split() == [str(len(populations))]


# ---------------------------------------------------------------- projects

@pytest.fixture
def moved_project(tmp_path):
    """maps/city.vlm over three GeoPackages and a memory layer: "roads" (styled, joined to
    "kinds", in a map theme) and "lost" lie in maps/data, whose roads file then goes to
    maps/moved-data and whose lost file is deleted; "kinds" stays where it was."""
    maps = tmp_path / 'maps'
    (maps / 'data').mkdir(parents=True)
    (maps / 'tables').mkdir()
    geopackage(maps / 'data' / 'roads.gpkg', 'roads', [('a1', 'a'), ('b2', 'b'), ('a3', 'a')],
               fields=(('name', ogr.OFTString), ('kind', ogr.OFTString)))
    geopackage(maps / 'data' / 'lost.gpkg', 'lost', [('x',)])
    geopackage(maps / 'tables' / 'kinds.gpkg', 'kinds', [('a', 'avenue'), ('b', 'boulevard')],
               fields=(('kind', ogr.OFTString), ('label', ogr.OFTString)))
    project = VlmProject()
    roads = VlmVectorLayer(str(maps / 'data' / 'roads.gpkg') + '|layername=roads', 'roads', 'ogr')
    lost = VlmVectorLayer(str(maps / 'data' / 'lost.gpkg') + '|layername=lost', 'lost', 'ogr')
    kinds = VlmVectorLayer(str(maps / 'tables' / 'kinds.gpkg') + '|layername=kinds', 'kinds', 'ogr')
    scratch = VlmVectorLayer('Point?crs=EPSG:4326&field=note:string', 'scratch', 'memory')
    f = VlmFeature(scratch.fields())
    f.setAttributes(['kept?'])
    f.setGeometry(VlmGeometry.fromPointXY(VlmPointXY(1, 2)))
    assert scratch.dataProvider().addFeature(f)
    assert all(layer.isValid() for layer in (roads, lost, kinds, scratch))
    project.addMapLayers([roads, lost, kinds, scratch])
    roads.renderer().symbol().setColor(QColor('#123456'))
    join = VlmVectorLayerJoinInfo()
    join.setJoinLayer(kinds)
    join.setTargetFieldName('kind')
    join.setJoinFieldName('kind')
    join.setPrefix('k_')
    assert roads.addJoin(join)
    theme = VlmMapThemeCollection.MapThemeRecord()
    for layer in (roads, lost, kinds):
        theme.addLayerRecord(VlmMapThemeCollection.MapThemeLayerRecord(layer))
    project.mapThemeCollection().insert('everything', theme)
    project.setNonIdentifiableLayers([roads])
    path = maps / 'city.vlm'
    assert project.write(str(path))
    project.clear()
    (maps / 'moved-data').mkdir()
    shutil.move(str(maps / 'data' / 'roads.gpkg'), str(maps / 'moved-data' / 'roads.gpkg'))
    os.remove(str(maps / 'data' / 'lost.gpkg'))
    return maps


def saved_layers(path):
    """(names of the saved layers, layer names of the theme "everything", names in the layer tree)."""
    root = ElementTree.parse(str(path)).getroot()
    ids = {m.findtext('id'): m.findtext('layername') for m in root.iter('maplayer')}
    theme = [p for p in root.iter('visibility-preset') if p.get('name') == 'everything']
    themed = sorted(ids.get(layer.get('id'), '?') for layer in theme[0].iter('layer')) if theme else []
    tree = sorted(node.get('name') for node in root.iter('layer-tree-layer'))
    return sorted(ids.values()), themed, tree


def test_the_handler_repairs_a_moved_file_and_lists_what_is_missing(moved_project, capsys):
    maps = moved_project
    (code,) = snippets('project-files.md', '### Layers that cannot be loaded')
    # the snippet's two paths, as a user would set them
    code, replaced = re.subn(r"project_path = '[^']*'", 'project_path = %r' % str(maps / 'city.vlm'), code)
    code, replaced_too = re.subn(r"new_folder = '[^']*'", 'new_folder = %r' % str(maps / 'moved-data'), code)
    assert replaced == replaced_too == 1
    names = {}
    exec(code, names)
    project, handler = names['project'], names['handler']
    try:
        out = capsys.readouterr().out.splitlines()
        assert sorted(out[:2]) == ['layer lost cannot be loaded from ./data/lost.gpkg|layername=lost',
                                   'layer roads repaired: %s' % (maps / 'moved-data' / 'roads.gpkg')]
        assert out[2:] == ['1 layers are still missing: they are saved as the file held them']
        assert handler.failed == [('lost', './data/lost.gpkg|layername=lost')]
        layers = {layer.name(): layer for layer in project.mapLayers().values()}
        assert sorted(layers) == ['kinds', 'roads', 'scratch']
        # the repaired layer: its features, its style and its join
        roads = layers['roads']
        assert roads.isValid() and roads.featureCount() == 3
        assert roads.source().startswith(str(maps / 'moved-data' / 'roads.gpkg'))
        assert roads.renderer().symbol().color().name() == '#123456'
        assert [j.joinLayerId() for j in roads.vectorJoins()] == [layers['kinds'].id()]
        assert sorted((f['name'], f['k_label']) for f in roads.getFeatures()) == [
            ('a1', 'avenue'), ('a3', 'avenue'), ('b2', 'boulevard')]
        # the memory layer kept its fields, not its feature
        assert [f.name() for f in layers['scratch'].fields()] == ['note']
        assert layers['scratch'].featureCount() == 0
        # the repaired layer keeps its place in the map theme, the layer tree and the project's
        # layer lists, and the project counts as changed from its file
        assert sorted(l.name() for l in project.mapThemeCollection().mapThemeVisibleLayers('everything')) == [
            'kinds', 'roads']
        assert project.layerTreeRoot().findLayer(roads.id()).layer() is roads
        assert roads in project.layerTreeRoot().layerOrder()
        assert project.nonIdentifiableLayers() == [roads.id()]
        # the snippet saved: the repaired layer keeps its new source and its theme entry, and the
        # lost one is written back as the file held it
        assert not project.isDirty()
        assert saved_layers(maps / 'city.vlm') == (['kinds', 'lost', 'roads', 'scratch'], ['kinds', 'lost', 'roads'],
                                                   ['kinds', 'lost', 'roads', 'scratch'])
        root = ElementTree.parse(str(maps / 'city.vlm')).getroot()
        assert [m.findtext('datasource') for m in root.iter('maplayer') if m.findtext('layername') == 'roads'] == [
            './moved-data/roads.gpkg|layername=roads']
    finally:
        project.setBadLayerHandler(None)
        project.clear()


def test_the_default_handler_logs_a_layer_and_the_next_save_writes_it_back(moved_project):
    maps = moved_project
    saved = (maps / 'city.vlm').read_text()
    # the style and the join of "roads", as the project first wrote them
    assert '18,52,86,255' in saved and 'customPrefix="k_"' in saved
    assert saved_layers(maps / 'city.vlm') == (['kinds', 'lost', 'roads', 'scratch'], ['kinds', 'lost', 'roads'],
                                               ['kinds', 'lost', 'roads', 'scratch'])
    log = []
    signal = VlmApplication.messageLog().messageReceived[str, str, Velm.MessageLevel]
    received = lambda message, tag, level: log.append(message)
    signal.connect(received)
    project = VlmProject()
    try:
        assert project.read(str(maps / 'city.vlm'))
    finally:
        signal.disconnect(received)
    assert sorted(layer.name() for layer in project.mapLayers().values()) == ['kinds', 'scratch']
    # keeping them is no change: the project is what its file holds
    assert not project.isDirty()
    assert any('roads' in message for message in log) and any('lost' in message for message in log)
    assert 'roads' in project.error() and 'lost' in project.error()
    assert project.write(str(maps / 'again.vlm'))
    layers, themed, tree = saved_layers(maps / 'again.vlm')
    # written back with their style, joins and theme entries, and their nodes in the layer tree
    assert layers == ['kinds', 'lost', 'roads', 'scratch'] and themed == ['kinds', 'lost', 'roads']
    assert tree == ['kinds', 'lost', 'roads', 'scratch']
    again = (maps / 'again.vlm').read_text()
    assert '18,52,86,255' in again and 'customPrefix="k_"' in again


# The recipe's project, read in a child process whose working folder is argv[1]: what each layer
# of argv[2] became (valid, feature count, source) and what the file stores of roads.
READER = r"""
import json, sys
from xml.etree import ElementTree
from PyQt5.QtWidgets import QApplication
from velm._core import VlmProject
app = QApplication([])
project = VlmProject()
assert project.read(sys.argv[1])
layers = {l.name(): [l.isValid(), l.featureCount(), l.source()] for l in project.mapLayers().values()}
root = ElementTree.parse(sys.argv[1]).getroot()
stored = [m.findtext('datasource') for m in root.iter('maplayer') if m.findtext('layername') == 'roads']
print(json.dumps({'layers': layers, 'stored': stored, 'error': project.error()}))
"""


def run_child(args, cwd, tmp_path):
    package_root = os.path.dirname(os.path.dirname(os.path.abspath(velm.__file__)))
    env = dict(os.environ, PYTHONPATH=package_root, QT_QPA_PLATFORM='offscreen', XDG_CONFIG_HOME=str(tmp_path / 'config'),
               XDG_RUNTIME_DIR=str(tmp_path / 'runtime'))
    (tmp_path / 'runtime').mkdir(mode=0o700, exist_ok=True)
    done = hangwatch.run([sys.executable, *args], cwd=str(cwd), env=env, capture_output=True, text=True, cpu=120)
    assert done.returncode == 0, done.stderr
    return done.stdout


def test_the_handler_recipe_as_printed_saves_a_project_that_reads_from_every_folder(moved_project, tmp_path):
    """The recipe runs as the document prints it, from the folder that holds maps/: the repaired
    layer's source, given relative to that folder, is saved so that the project reads whole from
    its own folder, from that one and from any other."""
    maps = moved_project
    (code,) = snippets('project-files.md', '### Layers that cannot be loaded')
    script = tmp_path / 'repair.py'
    script.write_text(code, encoding='utf-8')
    out = run_child([str(script)], tmp_path, tmp_path).splitlines()
    assert sorted(out[:2]) == ['layer lost cannot be loaded from ./data/lost.gpkg|layername=lost',
                               'layer roads repaired: maps/moved-data/roads.gpkg']
    assert out[2:] == ['1 layers are still missing: they are saved as the file held them']
    elsewhere = tmp_path / 'elsewhere'
    elsewhere.mkdir()
    reader = tmp_path / 'read.py'
    reader.write_text(READER, encoding='utf-8')
    roads = str(maps / 'moved-data' / 'roads.gpkg') + '|layername=roads'
    for cwd, project_path in ((maps, 'city.vlm'), (tmp_path, 'maps/city.vlm'), (elsewhere, str(maps / 'city.vlm')),
                              (maps / 'moved-data', '../city.vlm')):
        seen = json.loads(run_child([str(reader), project_path], cwd, tmp_path).splitlines()[-1])
        assert seen['stored'] == ['./moved-data/roads.gpkg|layername=roads'], cwd
        assert seen['layers']['roads'] == [True, 3, roads], cwd
        assert sorted(seen['layers']) == ['kinds', 'roads', 'scratch'], cwd
        assert 'lost' in seen['error'] and 'roads' not in seen['error'], cwd
