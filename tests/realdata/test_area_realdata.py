"""Ellipsoidal areas of a real polygon that encloses the south pole and runs along the
antimeridian: Antarctica from Natural Earth (110m), against pyproj's geodesic areas."""

import json
import os

import pytest

from velm._core import VlmCoordinateTransformContext, VlmDistanceArea, VlmGeometry, VlmVectorLayer

DATA = os.path.join(os.path.dirname(__file__), 'data', 'antarctica.geojson')
# The continent with its ice shelves is about 14.2 million km²; at 110m the coast is coarse.
KNOWN_AREA = 14.2e12


@pytest.fixture(scope='module')
def antarctica():
    layer = VlmVectorLayer(DATA, 'antarctica', 'ogr')
    assert layer.isValid()
    feature = next(layer.getFeatures())
    return layer, feature.geometry()


@pytest.fixture
def measure(antarctica):
    layer, _ = antarctica
    da = VlmDistanceArea()
    da.setSourceCrs(layer.crs(), VlmCoordinateTransformContext())
    assert da.setEllipsoid('EPSG:7030')
    return da


def geojson_parts():
    with open(DATA) as f:
        return json.load(f)['features'][0]['geometry']['coordinates']


def test_area_is_positive_and_matches_pyproj(antarctica, measure):
    pyproj = pytest.importorskip('pyproj')
    shapely = pytest.importorskip('shapely.geometry')
    _, geometry = antarctica
    with open(DATA) as f:
        shape = shapely.shape(json.load(f)['features'][0]['geometry'])
    signed, _ = pyproj.Geod(ellps='WGS84').geometry_area_perimeter(shape)
    area = measure.measureArea(geometry)
    assert area > 0
    assert area == pytest.approx(abs(signed), rel=1e-9)
    assert area == pytest.approx(KNOWN_AREA, rel=0.15)


@pytest.mark.parametrize('reverse', [False, True], ids=['as-written', 'reversed'])
def test_pole_vertices_and_orientation_give_the_same_region(measure, reverse):
    # The largest part is the continent: its coast is closed at the antimeridian. Written the
    # way shapefiles of Natural Earth write it, it runs down to the pole and along it.
    parts = geojson_parts()
    ring = max((p[0] for p in parts), key=len)[:-1]
    start = next(i for i, (x, _) in enumerate(ring) if x == -180.0)
    ring = ring[start:] + ring[:start]
    lat = ring[0][1]
    assert ring[-1][0] == 180.0 and ring[-1][1] == lat
    expected = measure.measurePolygon([VlmGeometry.fromWkt('POINT(%r %r)' % tuple(p)).asPoint() for p in ring])
    with_pole = ring + [(180.0, -90.0), (-180.0, -90.0)]
    if reverse:
        with_pole.reverse()
    wkt = 'POLYGON((%s))' % ', '.join('%r %r' % tuple(p) for p in with_pole + with_pole[:1])
    area = measure.measureArea(VlmGeometry.fromWkt(wkt))
    assert area == pytest.approx(expected, rel=2e-3)
    assert area == pytest.approx(KNOWN_AREA, rel=0.15)

