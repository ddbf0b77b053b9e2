"""The oriented minimum bounding box of real polygons: the smallest rotated rectangle that
covers the geometry, as rotating calipers over the convex hull find it (shapely's
minimum_rotated_rectangle on the same GEOS build)."""

import os

import pytest

from velm._core import VlmGeometry, VlmVectorLayer

shapely_wkb = pytest.importorskip('shapely.wkb')

DATA = os.path.join(os.path.dirname(__file__), 'data')


def geometries(file_name, layer_name, limit=None):
    layer = VlmVectorLayer(os.path.join(DATA, file_name) + '|layername=' + layer_name, layer_name, 'ogr')
    assert layer.isValid()
    out = [f.geometry() for f in layer.getFeatures() if f.hasGeometry()]
    return out[:limit] if limit else out


def check_box(g):
    box, area, angle, width, height = g.orientedMinimumBoundingBox()
    shape = shapely_wkb.loads(bytes(g.asWkb()))
    expected = shape.minimum_rotated_rectangle
    ours = shapely_wkb.loads(bytes(box.asWkb()))
    # as small as the calipers' rectangle, and it covers the geometry
    assert ours.area == pytest.approx(expected.area, rel=1e-9, abs=1e-12)
    assert area == pytest.approx(ours.area, rel=1e-9) and width * height == pytest.approx(area, rel=1e-9)
    size = max(ours.bounds[2] - ours.bounds[0], ours.bounds[3] - ours.bounds[1])
    # the hull, which is valid where the country is not; within the rounding of the coordinates
    tolerance = size * 1e-9 + max(abs(v) for v in ours.bounds) * 1e-15
    assert ours.buffer(tolerance).covers(shape.convex_hull)
    return ours


@pytest.mark.parametrize('file_name, layer_name, limit', [
    ('countries-50m.json', 'countries', None),
    ('counties-10m.json', 'counties', 400),
])
def test_oriented_box_of_real_polygons(file_name, layer_name, limit):
    for g in geometries(file_name, layer_name, limit):
        check_box(g)


@pytest.mark.parametrize('at', [0.0, 1e15, -1e15])
def test_oriented_box_far_from_the_origin(at):
    g = VlmGeometry.fromWkt('Polygon (({0} {0}, {1} {0}, {1} {1}, {0} {1}, {0} {0}))'.format(at, at + 1000))
    box, area, angle, width, height = g.orientedMinimumBoundingBox()
    assert sorted((width, height)) == pytest.approx([1000, 1000], rel=1e-9)
    assert area == pytest.approx(1e6, rel=1e-9)
    check_box(g)
