"""Refusals say why: a subset string that does not parse is refused on every kind of layer
with its reason in the provider's errors and in the message log (as OGR refuses the same
clause), and a request in a destination system on a layer without a reference system reports
each geometry it cannot bring there (ogr2ogr refuses such a layer)."""

import pytest
from osgeo import gdal, ogr

from velm._core import (VlmCoordinateReferenceSystem, VlmCoordinateTransformContext, VlmFeatureRequest, VlmRectangle,
                        VlmVectorLayer)

from test_filter_errors_logged import layer_of

BAD = "\"A3\" LIKE 'F%"


@pytest.mark.parametrize('kind, tag', [('memory', 'Expressions'), ('gpkg', 'OGR'), ('shp', 'OGR')])
def test_a_subset_that_does_not_parse_is_refused_with_its_reason(tmp_path, message_log, kind, tag):
    layer = layer_of(kind, tmp_path)
    assert layer.setSubsetString('"n" > 2')
    logged = message_log(tag)
    assert not layer.setSubsetString(BAD)
    assert len(logged) == 1 and BAD in logged[0]
    assert layer.dataProvider().errors()[-1] == logged[0]
    # the subset in use stays
    assert layer.subsetString() == '"n" > 2' and sorted(f['n'] for f in layer.getFeatures()) == [3, 4]
    if kind != 'memory':
        # the peer refuses the clause too: when it is set, or at the first read (GeoPackage)
        ds = ogr.Open(str(tmp_path / ('pts.' + kind)))
        lyr = ds.GetLayer(0)
        gdal.PushErrorHandler('CPLQuietErrorHandler')
        try:
            gdal.ErrorReset()
            try:
                refused = lyr.SetAttributeFilter(BAD) != 0 or (lyr.GetNextFeature() is None and gdal.GetLastErrorMsg() != '')
            except RuntimeError:  # GDAL's exceptions turned on
                refused = True
        finally:
            gdal.PopErrorHandler()
        assert refused


@pytest.fixture
def csv_without_crs(tmp_path):
    path = tmp_path / 'pts.csv'
    path.write_text('id,WKT\n1,POINT (10 20)\n2,POINT (30 40)\n3,\n')
    layer = VlmVectorLayer(str(path), 'pts', 'ogr')
    assert layer.isValid() and not layer.crs().isValid()
    return str(path), layer


def test_a_request_in_a_destination_system_reports_a_layer_without_one(csv_without_crs, message_log, tmp_path):
    path, layer = csv_without_crs
    logged = message_log('CRS')
    failed = []
    request = VlmFeatureRequest()
    request.setDestinationCrs(VlmCoordinateReferenceSystem('EPSG:3857'), VlmCoordinateTransformContext())
    request.setTransformErrorCallback(lambda f: failed.append(f.id()))
    features = list(layer.getFeatures(request))
    # every feature comes, none with a geometry in the wrong system; each geometry is reported
    assert len(features) == 3 and not any(f.hasGeometry() for f in features)
    assert sorted(failed) == sorted(f.id() for f in layer.getFeatures() if f.hasGeometry()) and len(failed) == 2
    assert len(logged) == 1 and 'pts' in logged[0] and 'EPSG:3857' in logged[0]
    # a rectangle in the destination system selects nothing
    request.setFilterRect(VlmRectangle(-1e7, -1e7, 1e7, 1e7))
    assert list(layer.getFeatures(request)) == []
    # without a destination the features keep their own coordinates
    assert [f.geometry().asWkt() for f in layer.getFeatures() if f.hasGeometry()] == ['Point (10 20)', 'Point (30 40)']
    # the peer: ogr2ogr cannot determine the layer's system and refuses
    gdal.PushErrorHandler('CPLQuietErrorHandler')
    try:
        try:
            translated = gdal.VectorTranslate(str(tmp_path / 'out.gpkg'), path, format='GPKG', dstSRS='EPSG:3857')
        except RuntimeError:  # GDAL's exceptions turned on
            translated = None
        assert translated is None
    finally:
        gdal.PopErrorHandler()
