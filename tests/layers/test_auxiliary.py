"""Auxiliary storage: the database beside a project, auxiliary layers joined to vector layers,
their fields of data-defined properties, and the project and archive round trips."""

import os
import sqlite3
import subprocess
import sys
import time
import zipfile

import pytest
from PyQt5.QtCore import QVariant

import hangwatch

from velm._core import (VlmAuxiliaryLayer, VlmAuxiliaryStorage, VlmDataSourceUri, VlmFeature, VlmField,
                        VlmGeometry, VlmPointXY, VlmProject, VlmPropertyDefinition, VlmVectorLayer)

POSITION_X = VlmPropertyDefinition('positionx', VlmPropertyDefinition.DataTypeNumeric, 'Position X', '', 'labeling')
LABEL_TEXT = VlmPropertyDefinition('text', VlmPropertyDefinition.DataTypeString, 'Text', '', 'labeling')


def points(path):
    """A GeoPackage with three points keyed by "pk"."""
    from osgeo import ogr
    ds = ogr.GetDriverByName('GPKG').CreateDataSource(str(path))
    lyr = ds.CreateLayer('pts', None, ogr.wkbPoint)
    lyr.CreateField(ogr.FieldDefn('pk', ogr.OFTInteger))
    for i in range(3):
        f = ogr.Feature(lyr.GetLayerDefn())
        f.SetField('pk', 10 + i)
        f.SetGeometry(ogr.CreateGeometryFromWkt('POINT (%d %d)' % (i, i)))
        lyr.CreateFeature(f)
    ds = None
    return VlmVectorLayer(str(path) + '|layername=pts', 'pts', 'ogr')


def memory_points():
    layer = VlmVectorLayer('Point?crs=EPSG:4326&field=pk:integer', 'pts', 'memory')
    for i in range(3):
        f = VlmFeature(layer.fields())
        f.setAttributes([10 + i])
        f.setGeometry(VlmGeometry.fromPointXY(VlmPointXY(i, i)))
        layer.dataProvider().addFeature(f)
    return layer


def with_auxiliary(layer, storage):
    aux = storage.createAuxiliaryLayer(layer.fields().field('pk'), layer)
    assert isinstance(aux, VlmAuxiliaryLayer)
    layer.setAuxiliaryLayer(aux)
    assert layer.auxiliaryLayer() is aux
    assert aux.addAuxiliaryField(POSITION_X)
    return aux


def set_position(layer, pk, value):
    index = layer.fields().lookupField('auxiliary_storage_labeling_positionx')
    fid = [f.id() for f in layer.getFeatures() if f['pk'] == pk][0]
    return layer.changeAttributeValue(fid, index, value)


def positions(layer):
    return {f['pk']: f['auxiliary_storage_labeling_positionx'] for f in layer.getFeatures()
            if f['auxiliary_storage_labeling_positionx'] is not None}


def test_storage_construction_and_statics(tmp_path):
    storage = VlmAuxiliaryStorage()
    assert storage.isValid() and storage.fileName() == '' and storage.errorString() == ''
    assert os.path.exists(storage.currentFileName())
    assert not storage.save()  # no target file
    copy = VlmAuxiliaryStorage(storage)
    assert (copy.fileName(), copy.currentFileName()) == (storage.fileName(), storage.currentFileName())
    assert VlmAuxiliaryStorage.extension() == 'vlx'
    project = VlmProject()
    project.setFileName(str(tmp_path / 'p.vlm'))
    assert not VlmAuxiliaryStorage.exists(project)
    (tmp_path / 'p.vlx').write_bytes(b'')
    assert VlmAuxiliaryStorage.exists(project)


@pytest.mark.parametrize('args', [(None,), (None, False), (42,), (b'aux.vlx',)])
def test_storage_refuses_a_name_that_is_not_a_str(args):
    # None is no name: it does not make a temporary database as the empty name does
    with pytest.raises(TypeError):
        VlmAuxiliaryStorage(*args)


def test_storage_forms_are_tried_in_order():
    doc = VlmAuxiliaryStorage.__doc__
    forms = ['VlmAuxiliaryStorage(project: VlmProject', "VlmAuxiliaryStorage(filename: str = ''",
             'VlmAuxiliaryStorage(a0: VlmAuxiliaryStorage)']
    assert [doc.index(f) for f in forms] == sorted(doc.index(f) for f in forms)
    # an object that is no name reaches the copy
    other = VlmAuxiliaryStorage()
    assert VlmAuxiliaryStorage(other).currentFileName() == other.currentFileName()


def test_storage_name_by_keyword(tmp_path):
    path = str(tmp_path / 'kw.vlx')
    storage = VlmAuxiliaryStorage(filename=path, copy=False)
    assert storage.isValid() and storage.fileName() == path and os.path.exists(path)
    assert VlmAuxiliaryStorage(copy=False).fileName() == ''


@pytest.mark.parametrize('copy', [True, False])
def test_file_storage_modes(tmp_path, copy):
    path = str(tmp_path / 'aux.vlx')
    storage = VlmAuxiliaryStorage(path, copy)
    assert storage.isValid()
    # without copy mode the file is the database; with it the file appears at save()
    assert os.path.exists(path) is (not copy)
    assert (storage.currentFileName() == path) is (not copy)
    layer = memory_points()
    aux = with_auxiliary(layer, storage)
    layer.startEditing()
    assert set_position(layer, 11, 4.5)
    assert aux.save()
    assert storage.save()
    with sqlite3.connect(path) as db:
        assert db.execute('SELECT "ASPK", "labeling_positionx" FROM "%s"' % layer.id()).fetchall() == [(11, 4.5)]


def test_corrupt_database_is_reported_and_kept(tmp_path):
    path = tmp_path / 'bad.vlx'
    path.write_bytes(b'this is not a database' * 100)
    for copy in (True, False):
        storage = VlmAuxiliaryStorage(str(path), copy)
        assert not storage.isValid()
        assert 'bad.vlx' in storage.errorString()
        assert storage.createAuxiliaryLayer(VlmField('pk'), memory_points()) is None
    assert path.read_bytes() == b'this is not a database' * 100


def test_auxiliary_fields_hold_property_values():
    storage = VlmAuxiliaryStorage()
    layer = memory_points()
    aux = with_auxiliary(layer, storage)
    assert aux.exists(POSITION_X) and not aux.exists(LABEL_TEXT)
    assert not aux.addAuxiliaryField(POSITION_X)
    assert [f.name() for f in aux.auxiliaryFields()] == ['labeling_positionx']
    index = layer.fields().lookupField('auxiliary_storage_labeling_positionx')
    assert layer.isAuxiliaryField(index) == (True, aux.fields().lookupField('labeling_positionx'))
    assert layer.isAuxiliaryField(0) == (False, -1)
    assert layer.editorWidgetSetup(index).type() == 'Hidden'
    layer.startEditing()
    assert set_position(layer, 10, 1.5) and set_position(layer, 12, 3.0)
    assert set_position(layer, 10, 2.5)  # an update, not a second row
    assert positions(layer) == {10: 2.5, 12: 3.0}
    assert aux.featureCount() == 2
    definition = aux.propertyDefinitionFromIndex(aux.indexOfPropertyDefinition(POSITION_X))
    assert (definition.origin(), definition.name()) == ('labeling', 'positionx')
    # deleting a target feature deletes its auxiliary row
    assert layer.deleteFeature([f.id() for f in layer.getFeatures() if f['pk'] == 12][0])
    assert positions(layer) == {10: 2.5}
    assert aux.clear() and aux.featureCount() == 0 and aux.isEditable()


def test_names_and_fields_of_properties():
    assert VlmAuxiliaryLayer.nameFromProperty(POSITION_X) == 'labeling_positionx'
    assert VlmAuxiliaryLayer.nameFromProperty(POSITION_X, True) == 'auxiliary_storage_labeling_positionx'
    field = VlmAuxiliaryLayer.createAuxiliaryField(POSITION_X)
    assert (field.name(), field.type()) == ('labeling_positionx', QVariant.Double)
    assert VlmAuxiliaryLayer.createAuxiliaryField(VlmField('auxiliary_storage_labeling_text', QVariant.String)).name() == 'labeling_text'
    back = VlmAuxiliaryLayer.propertyDefinitionFromField(field)
    assert (back.origin(), back.name(), back.dataType()) == ('labeling', 'positionx', VlmPropertyDefinition.DataTypeNumeric)


def test_clone_spatial_layer_and_removal():
    storage = VlmAuxiliaryStorage()
    layer = memory_points()
    aux = with_auxiliary(layer, storage)
    layer.startEditing()
    set_position(layer, 11, 7.0)
    aux.save()
    with pytest.raises(TypeError):
        aux.clone()
    other = memory_points()
    copy = aux.clone(other)
    assert isinstance(copy, VlmAuxiliaryLayer)
    assert [f['labeling_positionx'] for f in copy.getFeatures()] == [7.0]
    spatial = aux.toSpatialLayer()
    rows = [(f['labeling_positionx'], f.geometry().asWkt(0)) for f in spatial.getFeatures()]
    assert rows == [(7.0, 'Point (1 1)')]
    del spatial  # the wrapper does not own the layer
    uri = VlmDataSourceUri()
    uri.setDatabase(storage.currentFileName())
    uri.setDataSource('', other.id(), '')
    assert VlmAuxiliaryStorage.deleteTable(uri)
    assert not VlmAuxiliaryStorage.deleteTable(uri)
    layer.setAuxiliaryLayer()
    assert layer.auxiliaryLayer() is None
    assert 'auxiliary_storage_labeling_positionx' not in layer.fields().names()


def test_hand_over_twice_is_refused():
    storage = VlmAuxiliaryStorage()
    a, b = memory_points(), memory_points()
    aux = storage.createAuxiliaryLayer(a.fields().field('pk'), a)
    a.setAuxiliaryLayer(aux)
    with pytest.raises(ValueError):
        b.setAuxiliaryLayer(aux)


READER = r'''
import sys
import time
from velm._core import VlmProject
p = VlmProject()
assert p.read(sys.argv[1]), p.error()
layer = list(p.mapLayers().values())[0]
print(p.auxiliaryStorage().isValid(), layer.auxiliaryLayer() is not None)
print(sorted((f['pk'], f['auxiliary_storage_labeling_positionx']) for f in layer.getFeatures()
             if f['auxiliary_storage_labeling_positionx'] is not None))
'''


@pytest.mark.parametrize('name', ['p.vlm', 'p.vlk'])
def test_auxiliary_data_survive_the_project_round_trip(tmp_path, name):
    project = VlmProject()
    layer = points(tmp_path / 'pts.gpkg')
    assert layer.isValid()
    project.addMapLayer(layer)
    with_auxiliary(layer, project.auxiliaryStorage())
    layer.startEditing()
    assert set_position(layer, 10, 1.25) and set_position(layer, 12, -2.0)
    path = tmp_path / name
    assert project.write(str(path)), project.error()
    if name.endswith('.vlk'):
        with zipfile.ZipFile(path) as archive:
            assert 'p.vlx' in archive.namelist()
            data = archive.read('p.vlx')
        (tmp_path / 'check.vlx').write_bytes(data)
        db_path = tmp_path / 'check.vlx'
    else:
        db_path = tmp_path / 'p.vlx'
    with sqlite3.connect(str(db_path)) as db:
        assert sorted(db.execute('SELECT "ASPK", "labeling_positionx" FROM "%s"' % layer.id()).fetchall()) == [(10, 1.25), (12, -2.0)]
    out = hangwatch.run([sys.executable, '-c', READER, str(path)], env=dict(os.environ), capture_output=True,
                        text=True, cpu=120)
    assert out.returncode == 0, out.stderr
    assert out.stdout.split('\n')[:2] == ['True True', '[(10, 1.25), (12, -2.0)]']


def test_corrupt_database_beside_a_project_is_not_replaced(tmp_path):
    project = VlmProject()
    layer = points(tmp_path / 'pts.gpkg')
    project.addMapLayer(layer)
    path = tmp_path / 'p.vlm'
    assert project.write(str(path))
    bad = tmp_path / 'p.vlx'
    bad.write_bytes(b'garbage' * 50)
    reader = VlmProject()
    assert reader.read(str(path))
    assert not reader.auxiliaryStorage().isValid()
    assert 'p.vlx' in reader.auxiliaryStorage().errorString()
    assert reader.write()
    assert bad.read_bytes() == b'garbage' * 50


def labelled_layer_with_storage(storage, diagram_expression=None):
    from velm._core import VlmDiagramLayerSettings, VlmPalLayerSettings, VlmProperty, VlmVectorLayerSimpleLabeling
    layer = memory_points()
    aux = storage.createAuxiliaryLayer(layer.fields().field('pk'), layer)
    layer.setAuxiliaryLayer(aux)
    layer.setLabeling(VlmVectorLayerSimpleLabeling(VlmPalLayerSettings()))
    settings = VlmDiagramLayerSettings()
    if diagram_expression:
        settings.dataDefinedProperties().setProperty(VlmDiagramLayerSettings.PositionX,
                                                     VlmProperty.fromExpression(diagram_expression))
    layer.setDiagramLayerSettings(settings)
    return layer


def test_create_property_binds_labeling_and_diagram_keys():
    from velm._core import VlmDiagramLayerSettings, VlmPalLayerSettings, VlmProperty
    storage = VlmAuxiliaryStorage()
    layer = labelled_layer_with_storage(storage, diagram_expression='"pk" * 2')
    label_index = VlmAuxiliaryLayer.createProperty(VlmPalLayerSettings.PositionX, layer)
    assert label_index >= 0
    assert layer.fields().at(label_index).name() == 'auxiliary_storage_labeling_positionx'
    settings = layer.labeling().settings()
    prop = settings.dataDefinedProperties().property(VlmPalLayerSettings.PositionX)
    assert prop.isActive()
    assert (prop.propertyType(), prop.field()) == (VlmProperty.FieldBasedProperty, 'auxiliary_storage_labeling_positionx')
    # a second call finds the field and adds no other
    assert VlmAuxiliaryLayer.createProperty(VlmPalLayerSettings.PositionX, layer) == label_index
    assert [f.name() for f in layer.auxiliaryLayer().auxiliaryFields()] == ['labeling_positionx']

    # the same key number of the diagram enumeration takes the diagram overload
    diagram_index = VlmAuxiliaryLayer.createProperty(VlmDiagramLayerSettings.PositionX, layer)
    assert layer.fields().at(diagram_index).name() == 'auxiliary_storage_diagram_positionx'
    diagram = layer.diagramLayerSettings().dataDefinedProperties().property(VlmDiagramLayerSettings.PositionX)
    # the expression that was active stays as the fallback of empty auxiliary values
    assert diagram.isActive() and diagram.propertyType() == VlmProperty.ExpressionBasedProperty
    assert diagram.expressionString() == 'coalesce("auxiliary_storage_diagram_positionx","pk" * 2)'
    aux = layer.auxiliaryLayer()
    assert aux.propertyFromIndex(aux.fields().lookupField('labeling_positionx')) == VlmPalLayerSettings.PositionX
    assert aux.propertyFromIndex(aux.fields().lookupField('diagram_positionx')) == VlmDiagramLayerSettings.PositionX

    # the values stored in the auxiliary field reach the property
    layer.startEditing()
    fid = [f.id() for f in layer.getFeatures() if f['pk'] == 11][0]
    assert layer.changeAttributeValue(fid, label_index, 7.5)
    feature = layer.getFeature(fid)
    from velm._core import VlmExpressionContext, VlmExpressionContextUtils
    context = VlmExpressionContext()
    context.appendScope(VlmExpressionContextUtils.layerScope(layer))
    context.setFeature(feature)
    assert prop.value(context)[0] == 7.5


def test_create_property_without_layer_labeling_or_storage():
    from velm._core import VlmDiagramLayerSettings, VlmPalLayerSettings
    assert VlmAuxiliaryLayer.createProperty(VlmPalLayerSettings.PositionX, None) == -1
    assert VlmAuxiliaryLayer.createProperty(VlmDiagramLayerSettings.PositionX, None) == -1
    bare = memory_points()  # no auxiliary layer, no labeling, no diagram settings
    assert VlmAuxiliaryLayer.createProperty(VlmPalLayerSettings.PositionY, bare) == -1
    assert VlmAuxiliaryLayer.createProperty(VlmDiagramLayerSettings.PositionY, bare) == -1
    with pytest.raises(TypeError):
        VlmAuxiliaryLayer.createProperty('PositionX', bare)


def test_reexposed_members_on_a_library_made_auxiliary_layer():
    from PyQt5.QtXml import QDomDocument
    from velm._core import VlmError, VlmErrorMessage, VlmMapLayer, VlmReadWriteContext, VlmRectangle
    storage = VlmAuxiliaryStorage()
    target = memory_points()
    aux = storage.createAuxiliaryLayer(VlmField('pk'), target)
    assert type(aux) is VlmAuxiliaryLayer
    doc = QDomDocument()
    element = doc.createElement('maplayer')

    aux.setCustomProperty('k', 'v')
    aux.writeCustomProperties(element, doc)
    aux.removeCustomProperty('k')
    aux.readCustomProperties(element)
    assert aux.customProperty('k') == 'v'

    aux.setMaximumScale(500)
    aux.writeCommonStyle(element, doc, VlmReadWriteContext())
    aux.setMaximumScale(0)
    aux.readCommonStyle(element, VlmReadWriteContext())
    assert aux.maximumScale() == 500
    aux.writeStyleManager(element, doc)
    aux.readStyleManager(element)

    aux.setExtent(VlmRectangle(1, 2, 3, 4))
    aux.setError(VlmError('first', 'test'))
    aux.appendError(VlmErrorMessage('second', 'test'))
    assert [m.message() for m in aux.error().messageList()] == ['first', 'second']
    aux.setValid(False)
    assert not aux.isValid()
    aux.setValid(True)
    assert aux.hasDependencyCycle(set()) is False

    # the QObject members
    assert aux.sender() is None and aux.senderSignalIndex() == -1
    before = aux.receivers(aux.layerModified)
    aux.layerModified.connect(lambda: None)
    assert aux.receivers(aux.layerModified) == before + 1
    meta = aux.metaObject()
    assert aux.isSignalConnected(meta.method(meta.indexOfSignal('layerModified()')))


KILLED_READER = r'''
import sys
import time
from velm._core import VlmProject
for path in sys.argv[1:]:
    p = VlmProject()
    assert p.read(path), p.error()
    layer = list(p.mapLayers().values())[0]
    print(path, layer.auxiliaryLayer() is not None, flush=True)
print('read', flush=True)
sys.stdin.readline()  # killed while waiting here
'''


def start_reader(private_tmp, *projects):
    child = subprocess.Popen([sys.executable, '-c', KILLED_READER] + [str(p) for p in projects],
                             env=dict(os.environ, TMPDIR=str(private_tmp)), stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    lines = [hangwatch.readline(child, what='the reader reading the projects') for _ in range(len(projects) + 1)]
    if lines[-1] != 'read\n':
        child.kill()
        raise AssertionError((lines, child.communicate()[1]))
    return child, [line.split()[1] == 'True' for line in lines[:-1]]


def kill(child):
    child.kill()
    # a killed process that waits for the disk ends once its write is done
    hangwatch.wait_child(child, lambda: False, 'the killed reader ending')
    assert child.returncode == -9


def age(folder):
    # the files as a process that died a while ago left them
    for name in os.listdir(folder):
        old = time.time() - 3600
        os.utime(os.path.join(folder, name), (old, old))


def test_reading_projects_leaves_no_database_behind_a_killed_process(tmp_path):
    plain = VlmProject()
    plain.addMapLayer(points(tmp_path / 'plain.gpkg'))
    assert plain.write(str(tmp_path / 'plain.vlm'))
    kept = VlmProject()
    layer = points(tmp_path / 'kept.gpkg')
    kept.addMapLayer(layer)
    with_auxiliary(layer, kept.auxiliaryStorage())
    layer.startEditing()
    assert set_position(layer, 10, 1.25)
    assert kept.write(str(tmp_path / 'kept.vlm'))
    private_tmp = tmp_path / 'tmp'
    private_tmp.mkdir()
    # a project whose layers keep no auxiliary data makes no temporary database at all
    child, loaded = start_reader(private_tmp, tmp_path / 'plain.vlm', tmp_path / 'plain.vlm')
    assert loaded == [False, False]
    kill(child)
    assert os.listdir(private_tmp) == []
    # a layer with auxiliary data works on a temporary copy; the copy of a killed process
    # goes as soon as another process makes one, the copy of a live process stays
    child, loaded = start_reader(private_tmp, tmp_path / 'kept.vlm')
    assert loaded == [True]
    kill(child)
    (killed,) = os.listdir(private_tmp)
    age(private_tmp)
    live, loaded = start_reader(private_tmp, tmp_path / 'kept.vlm')
    try:
        assert loaded == [True]
        (current,) = os.listdir(private_tmp)
        assert current != killed
        age(private_tmp)
        child, loaded = start_reader(private_tmp, tmp_path / 'kept.vlm')
        child.stdin.close()
        hangwatch.communicate(child, what='the reader ending')
        assert child.returncode == 0 and loaded == [True]
        assert os.listdir(private_tmp) == [current]
    finally:
        kill(live)
    with sqlite3.connect(str(tmp_path / 'kept.vlx')) as db:
        assert db.execute('SELECT "ASPK", "labeling_positionx" FROM "%s"' % layer.id()).fetchall() == [(10, 1.25)]
