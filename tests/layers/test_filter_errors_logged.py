"""A request whose filter cannot select anything (it does not parse, or it names a column the
layer does not have) keeps its empty result, and the message log says why, once a request,
under the expressions' tag; on every kind of layer."""

import pytest
from osgeo import ogr

from velm._core import VlmFeature, VlmFeatureRequest, VlmGeometry, VlmVectorLayer


def layer_of(kind, tmp_path):
    if kind == 'memory':
        layer = VlmVectorLayer('Point?crs=EPSG:4326&field=A3:string&field=n:integer', 'pts', 'memory')
        features = []
        for i in range(5):
            f = VlmFeature(layer.fields())
            f.setGeometry(VlmGeometry.fromWkt('POINT(%d 0)' % i))
            f.setAttributes(['F%d' % i, i])
            features.append(f)
        assert layer.dataProvider().addFeatures(features)[0]
        return layer
    path = str(tmp_path / ('pts.' + kind))
    driver = {'gpkg': 'GPKG', 'shp': 'ESRI Shapefile', 'geojson': 'GeoJSON'}[kind]
    ds = ogr.GetDriverByName(driver).CreateDataSource(path)
    lyr = ds.CreateLayer('pts', geom_type=ogr.wkbPoint)
    lyr.CreateField(ogr.FieldDefn('A3', ogr.OFTString))
    lyr.CreateField(ogr.FieldDefn('n', ogr.OFTInteger))
    for i in range(5):
        f = ogr.Feature(lyr.GetLayerDefn())
        f.SetField('A3', 'F%d' % i)
        f.SetField('n', i)
        f.SetGeometry(ogr.CreateGeometryFromWkt('POINT (%d 0)' % i))
        lyr.CreateFeature(f)
    ds = None
    layer = VlmVectorLayer(path, 'pts', 'ogr')
    assert layer.isValid()
    return layer


@pytest.mark.parametrize('kind', ['memory', 'gpkg', 'shp', 'geojson'])
@pytest.mark.parametrize('expression, why', [
    ("\"A3\" LIKE 'F%", 'does not parse'),
    ('"A4" > 1', 'A4'),
])
def test_a_filter_that_cannot_select_says_why_once(tmp_path, message_log, kind, expression, why):
    layer = layer_of(kind, tmp_path)
    logged = message_log('Expressions')
    assert list(layer.getFeatures(VlmFeatureRequest().setFilterExpression(expression))) == []
    assert len(logged) == 1 and why in logged[0] and expression in logged[0]
    # a filter that works says nothing
    assert len(list(layer.getFeatures(VlmFeatureRequest().setFilterExpression("\"A3\" LIKE 'F%'")))) == 5
    assert len(logged) == 1
