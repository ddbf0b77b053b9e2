"""The tracer reading its graph from vector layers: paths along the features, the feature-count
limit, the extent, and the graph invalidated when a layer changes or goes."""

import gc

import pytest

from velm._core import (VlmCoordinateReferenceSystem, VlmCoordinateTransformContext, VlmFeature,
                        VlmGeometry, VlmPointXY, VlmRectangle, VlmTracer, VlmVectorLayer)


def layer(wkts, kind='linestring', crs='epsg:3857'):
    lyr = VlmVectorLayer(f'{kind}?crs={crs}', 'lines', 'memory')
    for wkt in wkts:
        f = VlmFeature()
        f.setGeometry(VlmGeometry.fromWkt(wkt))
        assert lyr.dataProvider().addFeature(f)
    return lyr


def path_xy(path):
    return [(round(p.x(), 6), round(p.y(), 6)) for p in path]


@pytest.fixture
def lines():
    return layer(['LineString(0 0, 10 0)', 'LineString(10 0, 10 10)', 'LineString(20 20, 30 20)'])


def test_layers_round_trip_without_ownership(lines):
    t = VlmTracer()
    assert t.layers() == []
    t.setLayers(layers=[lines])
    got = t.layers()
    assert len(got) == 1 and got[0] is lines
    t.setLayers([])
    assert t.layers() == []
    with pytest.raises(TypeError):
        t.setLayers([lines, 'not a layer'])
    with pytest.raises(TypeError):
        t.setLayers(None)


def test_path_along_layer_features(lines):
    t = VlmTracer()
    t.setLayers([lines])
    path, err = t.findShortestPath(VlmPointXY(0, 0), VlmPointXY(10, 10))
    assert err == VlmTracer.ErrNone and t.isInitialized()
    assert path_xy(path) == [(0, 0), (10, 0), (10, 10)]
    assert t.isPointSnapped(VlmPointXY(5, 0)) and not t.isPointSnapped(VlmPointXY(5, 5))
    path, err = t.findShortestPath(VlmPointXY(0, 0), VlmPointXY(30, 20))
    assert (path, err) == ([], VlmTracer.ErrNoPath)
    path, err = t.findShortestPath(VlmPointXY(3, 3), VlmPointXY(30, 20))
    assert (path, err) == ([], VlmTracer.ErrPoint1)


def test_polygon_rings_and_multi_parts_are_traced():
    t = VlmTracer()
    polygons = layer(['MultiPolygon(((0 0, 10 0, 10 10, 0 10, 0 0)),((20 0, 30 0, 30 10, 20 0)))'],
                     kind='multipolygon')
    t.setLayers([polygons])
    path, err = t.findShortestPath(VlmPointXY(0, 0), VlmPointXY(10, 10))
    assert err == VlmTracer.ErrNone and len(path) == 3
    assert t.isPointSnapped(VlmPointXY(25, 0))


def test_max_feature_count(lines):
    t = VlmTracer()
    t.setLayers([lines])
    t.setMaxFeatureCount(2)
    assert t.init() is False and not t.isInitialized()
    assert t.findShortestPath(VlmPointXY(0, 0), VlmPointXY(10, 0)) == ([], VlmTracer.ErrTooManyFeatures)
    t.setMaxFeatureCount(3)
    assert t.init() is True
    # the limit applies to the features inside the extent only
    t.invalidateGraph()
    t.setMaxFeatureCount(2)
    t.setExtent(VlmRectangle(-1, -1, 11, 11))
    assert t.init() is True
    assert not t.isPointSnapped(VlmPointXY(25, 20))


def test_adding_a_feature_invalidates_the_graph(lines):
    t = VlmTracer()
    t.setLayers([lines])
    assert t.init()
    assert not t.isPointSnapped(VlmPointXY(0, 5))
    f = VlmFeature()
    f.setGeometry(VlmGeometry.fromWkt('LineString(0 0, 0 10, 10 10)'))
    assert lines.startEditing()
    lines.addFeature(f)
    assert not t.isInitialized()
    assert t.isPointSnapped(VlmPointXY(0, 5))
    # a layer that is no longer set does not invalidate the graph
    t.setLayers([])
    assert t.init()
    lines.addFeature(f)
    assert t.isInitialized()


def test_deleted_layer_is_dropped(lines):
    t = VlmTracer()
    other = layer(['LineString(0 0, 0 10)'])
    t.setLayers([lines, other])
    assert t.init()
    del other
    gc.collect()
    remaining = t.layers()
    assert len(remaining) == 1 and remaining[0] is lines
    assert not t.isInitialized()
    assert t.findShortestPath(VlmPointXY(0, 0), VlmPointXY(10, 10))[1] == VlmTracer.ErrNone


def test_features_are_transformed_to_destination_crs():
    lyr = layer(['LineString(0 0, 1 0)'], crs='epsg:4326')
    t = VlmTracer()
    t.setLayers([lyr])
    t.setDestinationCrs(VlmCoordinateReferenceSystem('EPSG:3857'), VlmCoordinateTransformContext())
    path, err = t.findShortestPath(VlmPointXY(0, 0), VlmPointXY(111319.490793, 0))
    assert err == VlmTracer.ErrNone
    assert path[-1].x() == pytest.approx(111319.490793, abs=1e-3)
