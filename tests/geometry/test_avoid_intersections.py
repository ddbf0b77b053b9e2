"""Avoiding intersections: the geometries of other layers' features are subtracted from a
polygon, with result codes for the cases where that cannot be done."""

import pytest

from velm._core import VlmFeature, VlmGeometry, VlmVectorLayer


def layer(wkts, kind='polygon'):
    lyr = VlmVectorLayer(f'{kind}?crs=epsg:3857', 'avoid', 'memory')
    for wkt in wkts:
        f = VlmFeature()
        f.setGeometry(VlmGeometry.fromWkt(wkt))
        assert lyr.dataProvider().addFeature(f)
    return lyr


SQUARE = 'Polygon((0 0, 10 0, 10 10, 0 10, 0 0))'


def test_subtracts_features_of_all_layers():
    g = VlmGeometry.fromWkt(SQUARE)
    a = layer(['Polygon((5 0, 20 0, 20 10, 5 10, 5 0))'])
    b = layer(['Polygon((0 8, 5 8, 5 20, 0 20, 0 8))', 'Polygon((100 100, 101 100, 101 101, 100 100))'])
    assert g.avoidIntersections(avoidIntersectionsLayers=[a, b]) == 0
    assert g.area() == pytest.approx(40)
    assert g.wkbType() == VlmGeometry.fromWkt(SQUARE).wkbType()
    assert g.isGeosEqual(VlmGeometry.fromWkt('Polygon((0 0, 5 0, 5 8, 0 8, 0 0))'))


def test_layer_geometry_types_and_multipolygons():
    g = VlmGeometry.fromWkt('MultiPolygon(((0 0, 10 0, 10 10, 0 10, 0 0)))')
    # a line subtracts nothing from the area, a polygon does; the result stays multi
    lyr = layer(['Polygon((-1 -1, 3 -1, 3 11, -1 11, -1 -1))'])
    lines = layer(['LineString(0 5, 10 5)'], kind='linestring')
    assert g.avoidIntersections([lines, lyr]) == 0
    assert g.isMultipart() and g.area() == pytest.approx(70)


@pytest.mark.parametrize('wkt, others, code, area', [
    # nothing to subtract: success, unchanged
    (SQUARE, [], 0, 100),
    (SQUARE, ['Polygon((50 50, 60 50, 60 60, 50 50))'], 0, 100),
    # not a polygon
    ('LineString(0 0, 10 10)', ['Polygon((0 0, 10 0, 10 10, 0 0))'], 1, 0),
    ('Point(1 1)', [], 1, 0),
    # a single polygon cut in two, or covered completely, would change its type
    (SQUARE, ['Polygon((4 -1, 6 -1, 6 11, 4 11, 4 -1))'], 2, 100),
    (SQUARE, ['Polygon((-1 -1, 11 -1, 11 11, -1 11, -1 -1))'], 2, 100),
])
def test_result_codes_leave_geometry_unchanged_on_failure(wkt, others, code, area):
    g = VlmGeometry.fromWkt(wkt)
    before = g.asWkt()
    lyr = layer(others)
    assert g.avoidIntersections([lyr]) == code
    assert g.area() == pytest.approx(area)
    if code:
        assert g.asWkt() == before


def test_empty_list_null_geometry_and_bad_arguments():
    assert VlmGeometry.fromWkt(SQUARE).avoidIntersections([]) == 0
    assert VlmGeometry().avoidIntersections([]) == 1
    g = VlmGeometry.fromWkt(SQUARE)
    with pytest.raises(TypeError):
        g.avoidIntersections([g])
    with pytest.raises(TypeError):
        g.avoidIntersections(None)
    with pytest.raises(TypeError):
        g.avoidIntersections([], ignoreFeatures={})


def test_copies_are_not_changed():
    g = VlmGeometry.fromWkt(SQUARE)
    copy = VlmGeometry(g)
    lyr = layer(['Polygon((5 0, 20 0, 20 10, 5 10, 5 0))'])
    assert g.avoidIntersections([lyr]) == 0
    assert g.area() == pytest.approx(50) and copy.area() == pytest.approx(100)


def test_python_subclass_layer_features_are_read():
    class Layer(VlmVectorLayer):
        pass
    lyr = Layer('polygon?crs=epsg:3857', 'sub', 'memory')
    f = VlmFeature()
    f.setGeometry(VlmGeometry.fromWkt('Polygon((5 0, 20 0, 20 10, 5 10, 5 0))'))
    lyr.dataProvider().addFeature(f)
    g = VlmGeometry.fromWkt(SQUARE)
    assert g.avoidIntersections([lyr]) == 0 and g.area() == pytest.approx(50)
