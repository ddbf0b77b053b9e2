"""A project read while one layer's data file is away, and saved, keeps that layer.

The layer that cannot be loaded is written back as the file held it, with everything that
refers to it; once the file is back the project reads whole again. Each step runs in a fresh
process, as a user's sessions would.
"""

import json
import os
import shutil
import subprocess
import sys

import pytest
from PyQt5.QtXml import QDomDocument

ogr = pytest.importorskip('osgeo.ogr')
osr = pytest.importorskip('osgeo.osr')

import velm

HERE = os.path.dirname(os.path.abspath(__file__))
CHILD = os.path.join(HERE, 'unloaded_layers_child.py')
PACKAGE_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(velm.__file__)))


def run(step, folder, *args):
    env = dict(os.environ, PYTHONPATH=PACKAGE_ROOT, QT_QPA_PLATFORM='offscreen',
               XDG_CONFIG_HOME=os.path.join(folder, 'config'))
    done = subprocess.run([sys.executable, CHILD, step, folder, *args], capture_output=True, text=True, env=env)
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout.strip().splitlines()[-1])


def make_points(path, layer_name, rows):
    driver = ogr.GetDriverByName('GPKG')
    ds = driver.CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    layer = ds.CreateLayer(layer_name, srs, ogr.wkbPoint)
    layer.CreateField(ogr.FieldDefn('code', ogr.OFTInteger))
    layer.CreateField(ogr.FieldDefn('name', ogr.OFTString))
    for code, name, x, y in rows:
        f = ogr.Feature(layer.GetLayerDefn())
        f.SetField('code', code)
        f.SetField('name', name)
        f.SetGeometry(ogr.CreateGeometryFromWkt('POINT (%f %f)' % (x, y)))
        layer.CreateFeature(f)
    ds = None


def elements(doc, tag):
    nodes = doc.elementsByTagName(tag)
    return [nodes.at(i).toElement() for i in range(nodes.count())]


@pytest.fixture(scope='module')
def sessions(tmp_path_factory):
    folder = str(tmp_path_factory.mktemp('kept'))
    os.mkdir(os.path.join(folder, 'data'))
    make_points(os.path.join(folder, 'data', 'towns.gpkg'), 'towns', [(1, 'Ash', 1, 1), (2, 'Elm', 2, 2)])
    make_points(os.path.join(folder, 'data', 'regions.gpkg'), 'regions', [(1, 'North', 0, 5), (2, 'South', 0, -5)])
    ids = run('build', folder)
    os.mkdir(os.path.join(folder, 'copies'))
    # the drive with the towns is unplugged for one session, in which the project is saved
    away = os.path.join(folder, 'away.gpkg')
    shutil.move(os.path.join(folder, 'data', 'towns.gpkg'), away)
    resaved = run('resave', folder)
    doc = QDomDocument()
    with open(os.path.join(folder, 'project.vlm'), 'rb') as f:
        assert doc.setContent(f.read())[0]
    shutil.move(away, os.path.join(folder, 'data', 'towns.gpkg'))
    back = run('report', folder)
    back_copy = run('report', folder, 'copies/copy.vlm')
    return ids, resaved, doc, back, back_copy


def test_the_read_with_the_file_away_says_which_layer_it_kept(sessions):
    ids, resaved, doc, back, back_copy = sessions
    assert resaved['read'] is True
    assert 'towns' in resaved['error'] and 'towns.gpkg' in resaved['error']
    # the project itself has only the layer it could load
    assert resaved['layers'] == ['regions']
    assert resaved['written'] is True and resaved['write_error'] == ''
    # once the file is back, the project reads whole: nothing to report
    assert back['read'] is True and back['error'] == '' and back['towns'] == ids['towns']
    # the copy written in another folder while the file was away finds it too
    assert resaved['copied'] is True
    assert back_copy['error'] == '' and back_copy['towns'] == ids['towns'] and back_copy['style'] == ['Ash', 'Elm']


# what refers to the layer, as the saved file holds it (QtXml) and as the project reads it back
XML_CHECKS = {
    'style': lambda doc, tid: any(
        e.firstChildElement('id').text() == tid and e.firstChildElement('renderer-v2').attribute('type') == 'categorizedSymbol'
        for e in elements(doc, 'maplayer')),
    'tree node': lambda doc, tid: any(e.attribute('id') == tid for e in elements(doc, 'layer-tree-layer')),
    'theme': lambda doc, tid: any(e.attribute('id') == tid for p in elements(doc, 'visibility-preset')
                                  for e in elements_of(p, 'layer')),
    'map layer list': lambda doc, tid: tid in [e.attribute('id') for s in elements(doc, 'LayerSet') for e in elements_of(s, 'Layer')],
    'atlas coverage': lambda doc, tid: [e.attribute('coverageLayer') for e in elements(doc, 'Atlas')] == [tid],
    'relation': lambda doc, tid: [e.attribute('referencingLayer') for e in elements(doc, 'relation')] == [tid],
    'join': lambda doc, tid: [e.attribute('joinLayerId') for e in elements(doc, 'join')] == [tid],
    'layout table': lambda doc, tid: any(e.attribute('vectorLayer') == tid for e in elements(doc, 'LayoutMultiFrame')),
    'layer list': lambda doc, tid: tid in [v.text() for e in elements(doc, 'disabledLayers') for v in elements_of(e, 'value')],
    'snapping': lambda doc, tid: tid in [e.attribute('id') for e in elements(doc, 'layer-setting')],
    'layer order': lambda doc, tid: [v.text() for e in elements(doc, 'custom-order') for v in elements_of(e, 'item')][1:] == [tid],
}

EXPECTED_BACK = {
    'style': ['Ash', 'Elm'],
    'tree node': True,
    'theme': True,
    'map layer list': ['regions', 'towns'],
    'atlas coverage': True,
    'relation': True,
    'join': True,
    'layout table': [True, ['code', 'name']],
    'layer list': True,
    'layer order': ['regions', 'towns'],
    'snapping': ['regions', 'towns'],
}


def elements_of(element, tag):
    result = []
    child = element.firstChildElement(tag)
    while not child.isNull():
        result.append(child)
        child = child.nextSiblingElement(tag)
    return result


@pytest.mark.parametrize('referrer', sorted(XML_CHECKS))
def test_what_refers_to_the_layer_survives_the_save(sessions, referrer):
    ids, resaved, doc, back, back_copy = sessions
    assert XML_CHECKS[referrer](doc, ids['towns']), 'the saved file lost the layer\'s ' + referrer
    assert back[referrer] == EXPECTED_BACK[referrer]


@pytest.mark.parametrize('drop', [lambda p, tid: p.removeMapLayer(tid), lambda p, tid: p.removeAllMapLayers()],
                         ids=['removeMapLayer', 'removeAllMapLayers'])
def test_a_kept_layer_is_dropped_on_request(tmp_path, drop):
    from velm._core import VlmProject, VlmVectorLayer
    (tmp_path / 'data').mkdir()
    make_points(str(tmp_path / 'data' / 'towns.gpkg'), 'towns', [(1, 'Ash', 1, 1)])
    project = VlmProject()
    towns = VlmVectorLayer(str(tmp_path / 'data' / 'towns.gpkg') + '|layername=towns', 'towns', 'ogr')
    project.addMapLayer(towns)
    tid = towns.id()
    path = str(tmp_path / 'p.vlm')
    assert project.write(path)
    os.remove(str(tmp_path / 'data' / 'towns.gpkg'))
    again = VlmProject()
    assert again.read(path) and 'towns' in again.error() and not again.isDirty()
    assert again.write(str(tmp_path / 'kept.vlm'))
    kept = QDomDocument()
    assert kept.setContent(open(str(tmp_path / 'kept.vlm'), 'rb').read())[0]
    assert [e.firstChildElement('id').text() for e in elements(kept, 'maplayer')] == [tid]
    drop(again, tid)
    assert again.isDirty()
    assert again.write(str(tmp_path / 'dropped.vlm'))
    dropped = QDomDocument()
    assert dropped.setContent(open(str(tmp_path / 'dropped.vlm'), 'rb').read())[0]
    assert elements(dropped, 'maplayer') == []
