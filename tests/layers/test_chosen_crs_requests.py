"""A reference system the user chose for a layer is the one its coordinates are in: features
requested in another system are transformed from it (compared with pyproj), whatever the
provider reports, and a filter rectangle in the requested system selects by it."""

import pyproj
import pytest
from osgeo import ogr, osr

from velm._core import (VlmCoordinateReferenceSystem, VlmCoordinateTransformContext, VlmFeature,
                        VlmFeatureRequest, VlmGeometry, VlmRectangle, VlmVectorLayer)

POINTS = [(400000.0, 200000.0), (530000.0, 180000.0), (300000.0, 650000.0)]


def gpkg_layer(tmp_path, declared):
    """A GeoPackage of POINTS declaring `declared` (an EPSG code or None), opened by "ogr"."""
    path = str(tmp_path / 'points.gpkg')
    ds = ogr.GetDriverByName('GPKG').CreateDataSource(path)
    srs = None
    if declared:
        srs = osr.SpatialReference()
        srs.ImportFromEPSG(declared)
    lyr = ds.CreateLayer('points', srs, ogr.wkbPoint)
    for x, y in POINTS:
        f = ogr.Feature(lyr.GetLayerDefn())
        f.SetGeometry(ogr.CreateGeometryFromWkt('POINT (%r %r)' % (x, y)))
        lyr.CreateFeature(f)
    ds = None
    layer = VlmVectorLayer(path + '|layername=points', 'points', 'ogr')
    assert layer.isValid()
    return layer


def memory_layer(tmp_path, declared):
    layer = VlmVectorLayer('Point' + ('?crs=EPSG:%d' % declared if declared else ''), 'points', 'memory')
    features = []
    for x, y in POINTS:
        f = VlmFeature(layer.fields())
        f.setGeometry(VlmGeometry.fromWkt('POINT (%r %r)' % (x, y)))
        features.append(f)
    assert layer.dataProvider().addFeatures(features)
    return layer


@pytest.mark.parametrize('make', [gpkg_layer, memory_layer])
@pytest.mark.parametrize('declared', [None, 2154])
def test_requests_transform_from_the_chosen_system(tmp_path, make, declared):
    layer = make(tmp_path, declared)
    layer.setCrs(VlmCoordinateReferenceSystem('EPSG:27700'))
    wgs84 = VlmCoordinateReferenceSystem('EPSG:4326')
    request = VlmFeatureRequest().setDestinationCrs(wgs84, VlmCoordinateTransformContext())
    got = sorted((p.x(), p.y()) for p in (f.geometry().asPoint() for f in layer.getFeatures(request)))
    to_wgs84 = pyproj.Transformer.from_crs('EPSG:27700', 'EPSG:4326', always_xy=True)
    expected = sorted(to_wgs84.transform(x, y) for x, y in POINTS)
    assert got == pytest.approx(expected, abs=1e-9)

    # a filter rectangle in the requested system: a small box round the second point only
    lon, lat = to_wgs84.transform(*POINTS[1])
    request.setFilterRect(VlmRectangle(lon - 0.01, lat - 0.01, lon + 0.01, lat + 0.01))
    hits = [f.geometry().asPoint() for f in layer.getFeatures(request)]
    assert [(p.x(), p.y()) for p in hits] == pytest.approx([(lon, lat)], abs=1e-9)

    # asked in its own chosen system, the coordinates come back as they are stored
    own = VlmFeatureRequest().setDestinationCrs(layer.crs(), VlmCoordinateTransformContext())
    assert sorted((f.geometry().asPoint().x(), f.geometry().asPoint().y()) for f in layer.getFeatures(own)) == sorted(POINTS)
