"""Offline editing: layers of the project copied into a GeoPackage or SpatiaLite file, edited
offline and synchronised back into the remote GeoPackage, read with osgeo.ogr."""

import os
import sqlite3

import pytest
from osgeo import ogr, osr

from velm._core import VlmFeature, VlmGeometry, VlmOfflineEditing as OE, VlmProject, VlmVectorLayer


@pytest.fixture
def remote(tmp_path):
    path = str(tmp_path / 'remote.gpkg')
    ds = ogr.GetDriverByName('GPKG').CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    lyr = ds.CreateLayer('sites', srs, ogr.wkbPoint)
    lyr.CreateField(ogr.FieldDefn('name', ogr.OFTString))
    lyr.CreateField(ogr.FieldDefn('n', ogr.OFTInteger))
    for i, name in enumerate(['a', 'b', 'c']):
        f = ogr.Feature(lyr.GetLayerDefn())
        f.SetField('name', name)
        f.SetField('n', i)
        f.SetGeometry(ogr.CreateGeometryFromWkt(f'POINT ({i} {i})'))
        lyr.CreateFeature(f)
    ds = None
    project = VlmProject.instance()
    project.clear()
    layer = VlmVectorLayer(path + '|layername=sites', 'sites', 'ogr')
    assert layer.isValid()
    project.addMapLayer(layer)
    yield path, layer
    project.clear()


def remote_rows(path):
    ds = ogr.Open(path)
    return sorted((f.GetField('name'), f.GetField('n'), f.GetGeometryRef().ExportToWkt()) for f in ds.GetLayer('sites'))


@pytest.mark.parametrize('container', [OE.GPKG, OE.SpatiaLite])
def test_offline_edits_synchronise_back(tmp_path, remote, container):
    path, layer = remote
    offline = OE()
    modes = []
    offline.progressModeSet.connect(lambda mode, maximum: modes.append((mode, maximum)))
    db = 'offline.gpkg' if container == OE.GPKG else 'offline.sqlite'
    assert offline.convertToOfflineProject(offlineDataPath=str(tmp_path), offlineDbFile=db,
                                           layerIds=[layer.id()], containerType=container)
    assert offline.isOfflineProject() is True
    assert os.path.exists(str(tmp_path / db)) and db in layer.source()
    assert modes[0] == (OE.CopyFeatures, 3) and isinstance(modes[0][0], OE.ProgressMode)

    by_name = {f.attribute('name'): f for f in layer.getFeatures()}
    assert layer.startEditing()
    # GDAL's SQLite driver offers no feature deletion: SpatiaLite copies keep their features.
    deletes = container == OE.GPKG
    if deletes:
        assert layer.deleteFeature(by_name['a'].id())
    assert layer.changeAttributeValue(by_name['b'].id(), layer.fields().indexFromName('n'), 42)
    assert layer.changeGeometry(by_name['c'].id(), VlmGeometry.fromWkt('POINT (9 9)'))
    new = VlmFeature(layer.fields())
    new.setAttribute('name', 'd')
    new.setAttribute('n', 7)
    new.setGeometry(VlmGeometry.fromWkt('POINT (5 6)'))
    assert layer.addFeature(new)
    assert layer.commitChanges()
    assert remote_rows(path) == [('a', 0, 'POINT (0 0)'), ('b', 1, 'POINT (1 1)'), ('c', 2, 'POINT (2 2)')]

    assert offline.synchronize() is None
    expected = [('b', 42, 'POINT (1 1)'), ('c', 2, 'POINT (9 9)'), ('d', 7, 'POINT (5 6)')]
    assert remote_rows(path) == (expected if deletes else [('a', 0, 'POINT (0 0)')] + expected)
    assert offline.isOfflineProject() is False
    assert layer.source().startswith(path)


def test_only_selected_and_failures(tmp_path, remote):
    path, layer = remote
    ids = sorted(f.id() for f in layer.getFeatures())
    layer.selectByIds(ids[:1])
    offline = OE()
    warnings = []
    offline.warning.connect(lambda title, message: warnings.append(message))
    assert not offline.convertToOfflineProject(str(tmp_path / 'missing'), 'x.sqlite', [layer.id()])
    assert warnings
    assert not offline.convertToOfflineProject(str(tmp_path), 'x.sqlite', ['no-such-layer'])
    assert offline.isOfflineProject() is False
    assert offline.convertToOfflineProject(str(tmp_path), 'sel.sqlite', [layer.id()], True)
    assert [f.attribute('name') for f in layer.getFeatures()] == ['a']
    assert OE.GPKG == 1 and OE.UpdateGeometries == 6


@pytest.mark.parametrize('container, db', [(OE.GPKG, 'case.gpkg'), (OE.SpatiaLite, 'case.sqlite')])
def test_offline_copy_keeps_the_case_of_field_names(tmp_path, container, db):
    path = str(tmp_path / 'upper.gpkg')
    ds = ogr.GetDriverByName('GPKG').CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    lyr = ds.CreateLayer('Sites', srs, ogr.wkbPoint)
    lyr.CreateField(ogr.FieldDefn('NAME', ogr.OFTString))
    lyr.CreateField(ogr.FieldDefn('PopMax', ogr.OFTInteger))
    f = ogr.Feature(lyr.GetLayerDefn())
    f.SetField('NAME', 'Oslo')
    f.SetField('PopMax', 700000)
    f.SetGeometry(ogr.CreateGeometryFromWkt('POINT (10.75 59.91)'))
    lyr.CreateFeature(f)
    ds = None
    project = VlmProject.instance()
    project.clear()
    layer = VlmVectorLayer(path + '|layername=Sites', 'Sites', 'ogr')
    project.addMapLayer(layer)
    try:
        offline = OE()
        assert offline.convertToOfflineProject(str(tmp_path), db, [layer.id()], containerType=container)
        assert db in layer.source()
        feature = next(layer.getFeatures())
        assert (feature['NAME'], feature['PopMax']) == ('Oslo', 700000)
        # the file itself, as sqlite3 reads it
        con = sqlite3.connect(str(tmp_path / db))
        tables = [r[0] for r in con.execute("SELECT name FROM sqlite_master WHERE type = 'table'")]
        table = next(t for t in tables if t.lower() == 'sites')
        columns = [r[1] for r in con.execute(f'PRAGMA table_info("{table}")')]
        con.close()
        assert {'NAME', 'PopMax'} <= set(columns)
        # an edit made offline under the field's own name goes back to the remote field
        assert layer.startEditing()
        assert layer.changeAttributeValue(feature.id(), layer.fields().indexFromName('PopMax'), 709000)
        assert layer.commitChanges()
        offline.synchronize()
        ds = ogr.Open(path)
        assert [(f.GetField('NAME'), f.GetField('PopMax')) for f in ds.GetLayer('Sites')] == [('Oslo', 709000)]
    finally:
        project.clear()
