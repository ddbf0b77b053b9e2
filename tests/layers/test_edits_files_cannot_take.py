"""Edits of files whose format cannot take every edit, and of files that hold single and multi
geometries side by side, checked by what OGR (osgeo.ogr, ogrinfo) reads back: KML through GDAL's
LIBKML driver (which writes every coordinate with an altitude and cannot delete or change
features) and GeoJSON of Polygons and MultiPolygons."""

import hashlib
import json
import os
import subprocess

import pytest
from osgeo import ogr, osr

from velm._core import VlmFeature, VlmGeometry, VlmVectorLayer

import fsmounts

ogr.UseExceptions()

pytestmark = pytest.mark.skipif(ogr.GetDriverByName('LIBKML') is None, reason="GDAL without LIBKML")


def make_kml(path, driver, wkts):
    """A KML file of one folder 'pts' with a placemark for each WKT, written by OGR's driver."""
    ds = ogr.GetDriverByName(driver).CreateDataSource(str(path))
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    srs.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    layer = ds.CreateLayer('pts', srs, ogr.CreateGeometryFromWkt(wkts[0]).GetGeometryType())
    layer.CreateField(ogr.FieldDefn('Name', ogr.OFTString))
    for i, wkt in enumerate(wkts):
        f = ogr.Feature(layer.GetLayerDefn())
        f['Name'] = 'p%d' % i
        f.SetGeometry(ogr.CreateGeometryFromWkt(wkt))
        layer.CreateFeature(f)
    ds = None
    return str(path)


def ogr_features(path):
    """(name, geometry as ISO WKT) of every feature, as OGR reads the file."""
    ds = ogr.Open(path)
    return [(f['Name'], f.GetGeometryRef().ExportToIsoWkt()) for f in ds.GetLayer(0)]


def digest(path):
    with open(path, 'rb') as f:
        return hashlib.sha256(f.read()).hexdigest()


def test_kml_of_2d_features_is_not_edited_with_the_reason(tmp_path, messages):
    """LIBKML writes the whole file anew with an altitude on every coordinate: an edit of a 2D
    file would turn all its features into 3D ones (z = 0), so editing is refused, saying why."""
    path = make_kml(tmp_path / 'a.kml', 'KML', ['POINT (0 0)', 'POINT (1 1)', 'POINT (2 2)'])
    before, read = digest(path), ogr_features(path)
    assert [w for _, w in read] == ['POINT (0 0)', 'POINT (1 1)', 'POINT (2 2)']
    layer = VlmVectorLayer(path, 'kml', 'ogr')
    assert layer.isValid() and layer.dataProvider().storageType() == 'LIBKML'
    assert not layer.dataProvider().capabilities() & layer.dataProvider().EditingCapabilities
    assert layer.startEditing() is False
    assert any('altitude' in m and '3D' in m for m in messages), messages
    f = VlmFeature(layer.fields())
    f.setAttribute(0, 'new')
    f.setGeometry(VlmGeometry.fromWkt('POINT (5 5)'))
    assert layer.addFeature(f) is False
    assert layer.commitChanges() is False
    assert digest(path) == before and ogr_features(path) == read
    info = subprocess.run(['ogrinfo', '-ro', '-al', '-q', path], capture_output=True, text=True, check=True).stdout
    assert 'POINT (1 1)' in info and 'POINT Z' not in info


def test_kml_of_3d_features_refuses_what_it_cannot_write_and_keeps_the_rest(tmp_path, messages):
    path = make_kml(tmp_path / 'z.kml', 'LIBKML', ['POINT Z (0 0 7)', 'POINT Z (1 1 8)', 'POINT Z (2 2 9)'])
    read = ogr_features(path)
    assert [w for _, w in read] == ['POINT Z (0 0 7)', 'POINT Z (1 1 8)', 'POINT Z (2 2 9)']
    layer = VlmVectorLayer(path, 'kml', 'ogr')
    assert layer.isValid() and layer.startEditing()
    fids = [f.id() for f in layer.getFeatures()]
    # what the driver cannot write is refused when asked, and the log says why
    assert layer.deleteFeature(fids[0]) is False
    assert any('deleting feature %d refused' % fids[0] in m and 'LIBKML' in m for m in messages), messages
    assert layer.changeAttributeValue(fids[1], 0, 'changed') is False
    assert any('changing an attribute of feature %d refused' % fids[1] in m for m in messages), messages
    assert layer.changeGeometry(fids[2], VlmGeometry.fromWkt('POINT Z (3 3 3)')) is False
    assert sum('refused' in m for m in messages) == 3
    # what it can write is written, and the features not touched read back as they were
    f = VlmFeature(layer.fields())
    f.setAttribute(0, 'new')
    f.setGeometry(VlmGeometry.fromWkt('POINT Z (5 5 5)'))
    assert layer.addFeature(f)
    assert layer.commitChanges(), layer.commitErrors()
    assert ogr_features(path) == read + [('new', 'POINT Z (5 5 5)')]


@pytest.mark.parametrize('free', [0, 4096], ids=['no room for a copy', 'room for a copy only'])
def test_kml_commit_that_the_disk_cannot_take_fails_and_keeps_the_file(tmp_path, messages, free):
    """LIBKML writes the file whole when the commit closes it: on a disk that fills up, the
    commit fails with the reason and the file reads as it was (not cut short)."""
    with fsmounts.mount('tmpfs', str(tmp_path / 'disk'), '256k') as folder:
        path = make_kml(os.path.join(folder, 'z.kml'), 'LIBKML', ['POINT Z (0 0 7)', 'POINT Z (1 1 8)'])
        before, read = digest(path), ogr_features(path)
        layer = VlmVectorLayer(path, 'kml', 'ogr')
        assert layer.isValid() and layer.startEditing()
        for i in range(60):
            f = VlmFeature(layer.fields())
            f.setAttribute(0, 'new%d' % i)
            f.setGeometry(VlmGeometry.fromWkt('POINT Z (5 5 5)'))
            assert layer.addFeature(f)
        fill = os.open(os.path.join(folder, 'fill'), os.O_WRONLY | os.O_CREAT)
        try:
            while True:
                os.write(fill, b'x' * 4096)
        except OSError:
            pass
        os.ftruncate(fill, os.fstat(fill).st_size - free)
        os.close(fill)
        assert layer.commitChanges() is False
        assert any('No space left on device' in m for m in messages), messages
        assert digest(path) == before and ogr_features(path) == read
        assert sorted(os.listdir(folder)) == ['fill', 'z.kml']
        del layer


GEOJSON_MIXED = {'type': 'FeatureCollection', 'features': [
    {'type': 'Feature', 'properties': {'n': 'one'},
     'geometry': {'type': 'Polygon', 'coordinates': [[[0, 0], [1, 0], [1, 1], [0, 0]]]}},
    {'type': 'Feature', 'properties': {'n': 'multi of one'},
     'geometry': {'type': 'MultiPolygon', 'coordinates': [[[[3, 3], [4, 3], [4, 4], [3, 3]]]]}},
    {'type': 'Feature', 'properties': {'n': 'two'},
     'geometry': {'type': 'MultiPolygon', 'coordinates': [[[[5, 5], [6, 5], [6, 6], [5, 5]]],
                                                          [[[8, 8], [9, 8], [9, 9], [8, 8]]]]}}]}


@pytest.mark.parametrize('edit', ['translate', 'changeGeometry'])
def test_geojson_features_keep_their_geometry_type(tmp_path, edit):
    """A file of Polygons and MultiPolygons is read as a MultiPolygon layer; every feature
    moved and committed is written back as the type the file held it in."""
    path = str(tmp_path / 'mixed.geojson')
    with open(path, 'w') as f:
        json.dump(GEOJSON_MIXED, f)
    layer = VlmVectorLayer(path, 'mixed', 'ogr')
    assert layer.isValid() and layer.startEditing()
    for feature in layer.getFeatures():
        if edit == 'translate':
            assert layer.translateFeature(feature.id(), 10, 0) == 0
        else:
            g = VlmGeometry(feature.geometry())
            assert g.translate(10, 0) == 0
            assert layer.changeGeometry(feature.id(), g)
    assert layer.commitChanges(), layer.commitErrors()
    ds = ogr.Open(path)
    written = {f['n']: f.GetGeometryRef().Clone() for f in ds.GetLayer(0)}
    assert {n: g.GetGeometryName() for n, g in written.items()} == {
        'one': 'POLYGON', 'multi of one': 'MULTIPOLYGON', 'two': 'MULTIPOLYGON'}
    assert written['one'].ExportToIsoWkt() == 'POLYGON ((10 0,11 0,11 1,10 0))'
    assert written['two'].GetGeometryCount() == 2 and written['two'].GetEnvelope() == (15, 19, 5, 9)
    with open(path) as f:
        assert [g['geometry']['type'] for g in json.load(f)['features']] == ['Polygon', 'MultiPolygon', 'MultiPolygon']
