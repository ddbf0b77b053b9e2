"""Ordering by a geometry expression (x(centroid($geometry)), $area) in a request that wants no
geometry: the features are sorted by their geometries all the same and handed out without them,
on memory, OGR and virtual layers, through the layer and through its provider. The order is
checked against the geometries as OGR reads them from the same file."""

import random

import pytest
from osgeo import ogr

from velm._core import VlmFeatureRequest, VlmVectorLayer

ogr.UseExceptions()

DRIVERS = {'gpkg': 'GPKG', 'shp': 'ESRI Shapefile', 'geojson': 'GeoJSON'}


@pytest.fixture(scope='module')
def squares(tmp_path_factory):
    """Twenty squares of seeded positions and sizes, written by OGR in three formats."""
    rng = random.Random(7)
    rows = []
    for n in range(20):
        x, y, side = rng.uniform(-170, 160), rng.uniform(-80, 70), rng.uniform(0.5, 9.0)
        rows.append((n, 'POLYGON((%r %r,%r %r,%r %r,%r %r,%r %r))' % (
            x, y, x + side, y, x + side, y + side, x, y + side, x, y)))
    folder = tmp_path_factory.mktemp('order')
    paths = {}
    for ext, driver in DRIVERS.items():
        path = str(folder / ('squares.' + ext))
        ds = ogr.GetDriverByName(driver).CreateDataSource(path)
        layer = ds.CreateLayer('squares', geom_type=ogr.wkbPolygon)
        layer.CreateField(ogr.FieldDefn('n', ogr.OFTInteger))
        for n, wkt in rows:
            f = ogr.Feature(layer.GetLayerDefn())
            f['n'] = n
            f.SetGeometry(ogr.CreateGeometryFromWkt(wkt))
            layer.CreateFeature(f)
        ds = None
        paths[ext] = path
    return paths


def peer_order(path, key, descending):
    ds = ogr.Open(path)
    keys = []
    for f in ds.GetLayer(0):
        g = f.GetGeometryRef()
        keys.append((g.Centroid().GetX() if key == 'x(centroid($geometry))' else g.GetArea(), f['n']))
    keys.sort(reverse=descending)
    return [n for _, n in keys]


def layer_of(kind, paths):
    if kind == 'memory':
        source = VlmVectorLayer(paths['gpkg'], 'src', 'ogr')
        layer = source.materialize(VlmFeatureRequest())
        return layer, paths['gpkg']
    if kind == 'virtual':
        layer = VlmVectorLayer('?layer=ogr:%s:src&query=SELECT * FROM src' % paths['gpkg'], 'v', 'virtual')
        return layer, paths['gpkg']
    return VlmVectorLayer(paths[kind], 's', 'ogr'), paths[kind]


@pytest.mark.parametrize('kind', ['gpkg', 'shp', 'geojson', 'memory', 'virtual'])
@pytest.mark.parametrize('through_provider', [False, True])
@pytest.mark.parametrize('key, descending', [('x(centroid($geometry))', False), ('$area', True)])
def test_order_by_geometry_without_geometry(squares, kind, through_provider, key, descending):
    layer, path = layer_of(kind, squares)
    assert layer.isValid()
    request = VlmFeatureRequest().setFlags(VlmFeatureRequest.NoGeometry).addOrderBy(key, not descending)
    source = layer.dataProvider() if through_provider else layer
    features = list(source.getFeatures(request))
    assert [f['n'] for f in features] == peer_order(path, key, descending)
    assert not any(f.hasGeometry() for f in features)
    # with a limit, the first ones of the same order
    limited = list(source.getFeatures(VlmFeatureRequest(request).setLimit(5)))
    assert [f['n'] for f in limited] == peer_order(path, key, descending)[:5]


@pytest.mark.parametrize('kind', ['gpkg', 'memory'])
def test_order_by_geometry_with_geometry_keeps_it(squares, kind):
    layer, path = layer_of(kind, squares)
    features = list(layer.getFeatures(VlmFeatureRequest().addOrderBy('$area', False)))
    assert [f['n'] for f in features] == peer_order(path, '$area', True)
    assert all(f.hasGeometry() for f in features)
