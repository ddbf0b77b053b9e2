"""Files written by the vector file writer declare the type their rows have: read back with
osgeo.ogr, without a GDAL warning."""

import pytest
from osgeo import gdal, ogr, osr

from velm._core import (VlmCoordinateReferenceSystem, VlmFeature, VlmField, VlmFields, VlmGeometry,
                        VlmVectorFileWriter as W, VlmVectorLayer, VlmWkbTypes)
from PyQt5.QtCore import QVariant

ogr.UseExceptions()

MIXED = ['POLYGON ((0 0, 1 0, 1 1, 0 0))',
         'MULTIPOLYGON (((2 0, 3 0, 3 1, 2 0)), ((4 0, 5 0, 5 1, 4 0)))']


@pytest.fixture
def gdal_messages():
    """GDAL's warnings and errors raised while the test runs (ours and osgeo's share GDAL)."""
    seen = []

    def handler(level, number, message):
        if level >= gdal.CE_Warning:
            seen.append(message)
    gdal.PushErrorHandler(handler)
    yield seen
    gdal.PopErrorHandler()


def shapefile(tmp_path):
    ds = ogr.GetDriverByName('ESRI Shapefile').CreateDataSource(str(tmp_path / 'in.shp'))
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    lyr = ds.CreateLayer('in', srs, ogr.wkbPolygon)
    lyr.CreateField(ogr.FieldDefn('k', ogr.OFTString))
    for i, wkt in enumerate(MIXED):
        f = ogr.Feature(lyr.GetLayerDefn())
        f.SetField('k', 'f%d' % i)
        f.SetGeometry(ogr.CreateGeometryFromWkt(wkt))
        lyr.CreateFeature(f)
    ds = None
    return str(tmp_path / 'in.shp')


def read_back(path):
    ds = ogr.Open(path)
    lyr = ds.GetLayer(0)
    return lyr.GetGeomType(), [f.GetGeometryRef().GetGeometryType() for f in lyr]


@pytest.mark.parametrize('driver,name', [('GPKG', 'out.gpkg'), ('FlatGeobuf', 'out.fgb')])
@pytest.mark.parametrize('force_multi', [False, True])
def test_a_shapefile_layer_writes_a_conformant_file(tmp_path, gdal_messages, driver, name, force_multi):
    layer = VlmVectorLayer(shapefile(tmp_path), 'in')
    o = W.SaveVectorOptions()
    o.driverName = driver
    o.forceMulti = force_multi
    out = str(tmp_path / name)
    assert W.writeAsVectorFormat(layer, out, o) == (W.NoError, '')
    declared, rows = read_back(out)
    assert declared == ogr.wkbMultiPolygon
    assert rows == [ogr.wkbMultiPolygon] * 2
    assert gdal_messages == []


def fields():
    f = VlmFields()
    f.append(VlmField('k', QVariant.String))
    return f


def feature(wkt, key):
    f = VlmFeature(fields())
    f.setAttributes([key])
    f.setGeometry(VlmGeometry.fromWkt(wkt))
    return f


def test_rows_take_the_declared_type_or_are_refused(tmp_path, gdal_messages):
    path = str(tmp_path / 'w.gpkg')
    w = W(path, 'UTF-8', fields(), VlmWkbTypes.Polygon, VlmCoordinateReferenceSystem('EPSG:4326'))
    assert w.addFeature(feature('POLYGON ((0 0, 1 0, 1 1, 0 0))', 'plain'))
    # one part is a polygon; a Z value is dropped for the 2D layer
    assert w.addFeature(feature('MULTIPOLYGON (((2 0, 3 0, 3 1, 2 0)))', 'one part'))
    assert w.addFeature(feature('POLYGON Z ((4 0 1, 5 0 1, 5 1 1, 4 0 1))', 'z'))
    # two parts do not fit a polygon row, nor does a point
    assert not w.addFeature(feature(MIXED[1], 'two parts'))
    assert 'MultiPolygon' in w.errorMessage() or 'Multi Polygon' in w.errorMessage()
    assert not w.addFeature(feature('POINT (1 1)', 'point'))
    del w
    ds = ogr.Open(path)
    lyr = ds.GetLayer(0)
    rows = {f.GetField('k'): f.GetGeometryRef().GetGeometryType() for f in lyr}
    assert lyr.GetGeomType() == ogr.wkbPolygon
    assert rows == {'plain': ogr.wkbPolygon, 'one part': ogr.wkbPolygon, 'z': ogr.wkbPolygon}
    assert gdal_messages == []


def test_single_rows_are_promoted_in_a_multi_layer(tmp_path, gdal_messages):
    path = str(tmp_path / 'm.gpkg')
    w = W(path, 'UTF-8', fields(), VlmWkbTypes.MultiLineStringZ, VlmCoordinateReferenceSystem('EPSG:4326'))
    assert w.addFeature(feature('LINESTRING (0 0, 1 1)', 'a'))
    assert w.addFeature(feature('MULTILINESTRING Z ((0 0 1, 1 1 2), (2 2 3, 3 3 4))', 'b'))
    del w
    declared, rows = read_back(path)
    assert declared == ogr.wkbMultiLineString25D
    assert rows == [ogr.wkbMultiLineString25D] * 2
    assert gdal_messages == []


def test_processing_file_sinks_write_the_declared_type(tmp_path, gdal_messages):
    from velm._core import VlmProcessingContext, VlmProcessingUtils
    path = str(tmp_path / 'sink.gpkg')
    sink, dest = VlmProcessingUtils.createFeatureSink(path, VlmProcessingContext(), fields(), VlmWkbTypes.MultiPolygon,
                                                      VlmCoordinateReferenceSystem('EPSG:4326'))
    assert sink.addFeatures([feature(MIXED[0], 'single'), feature(MIXED[1], 'multi')])
    # a point has no place in a polygon layer: refused, not written
    assert not sink.addFeatures([feature('POINT (1 1)', 'point')])
    del sink
    declared, rows = read_back(dest)
    assert declared == ogr.wkbMultiPolygon and rows == [ogr.wkbMultiPolygon] * 2
    assert gdal_messages == []
