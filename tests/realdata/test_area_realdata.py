"""Ellipsoidal areas of real polygons against pyproj's geodesic areas: Antarctica from Natural
Earth (110m), which encloses the south pole and runs along the antimeridian, and every feature of
the world countries at two scales and of the US counties."""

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



# Every feature of the world countries (both scales) and of the US counties against pyproj: the
# files hold rings through explicit +-180 vertices (Fiji), rings closed along the antimeridian and
# a continent stored as a tiny ring round the pole with its coast as a hole (Antarctica at 1:50m).
WORLD_FILES = [('countries-110m.json', 'countries'), ('countries-50m.json', 'countries'),
               ('counties-10m.json', 'counties')]


def first(pair):
    return pair[0]


def relative(a, b):
    return abs(a - b) / abs(b) if b else abs(a)


@pytest.mark.parametrize('file_name, layer_name', WORLD_FILES, ids=[f for f, _ in WORLD_FILES])
def test_every_feature_matches_pyproj(file_name, layer_name):
    pyproj = pytest.importorskip('pyproj')
    wkb = pytest.importorskip('shapely.wkb')
    from osgeo import ogr
    from velm._core import VlmCoordinateReferenceSystem
    path = os.path.join(os.path.dirname(__file__), 'data', file_name)
    layer = VlmVectorLayer('%s|layername=%s' % (path, layer_name), layer_name, 'ogr')
    assert layer.isValid()
    if not layer.crs().isValid():
        # the TopoJSON names no reference system: its coordinates are WGS 84 degrees
        layer.setCrs(VlmCoordinateReferenceSystem('EPSG:4326'))
    da = VlmDistanceArea()
    da.setSourceCrs(layer.crs(), VlmCoordinateTransformContext())
    assert da.setEllipsoid('EPSG:7030')
    ours = {f.id(): (da.measureArea(f.geometry()), da.measurePerimeter(f.geometry())) for f in layer.getFeatures()}

    geod = pyproj.Geod(ellps='WGS84')
    ds = ogr.Open(path)
    worst_area = worst_perimeter = (0.0, None)
    for feature in ds.GetLayerByName(layer_name):
        shape = wkb.loads(bytes(feature.GetGeometryRef().ExportToWkb()))
        area = abs(geod.geometry_area_perimeter(shape)[0])
        # pyproj's perimeter leaves out the holes; a polygon's perimeter here includes them
        perimeter = sum(geod.geometry_area_perimeter(ring)[1]
                        for part in getattr(shape, 'geoms', [shape]) for ring in [part.exterior, *part.interiors])
        measured_area, measured_perimeter = ours.pop(feature.GetFID())
        assert measured_area >= 0
        worst_area = max(worst_area, (relative(measured_area, area), feature.GetField('name')), key=first)
        worst_perimeter = max(worst_perimeter, (relative(measured_perimeter, perimeter), feature.GetField('name')),
                              key=first)
    assert not ours
    print('%s: largest relative difference to pyproj: area %.3g (%s), perimeter %.3g (%s)'
          % (file_name, *worst_area, *worst_perimeter))
    assert worst_area[0] <= 1e-6, worst_area
    assert worst_perimeter[0] <= 1e-6, worst_perimeter


@pytest.mark.parametrize('name, crs, ellipsoid, ellps', [
    ('Fiji', 'EPSG:3832', 'EPSG:7030', 'WGS84'),         # Pacific-centred Mercator: 180 is no edge
    ('Antarctica', 'EPSG:3031', 'EPSG:7019', 'GRS80'),   # polar stereographic round the pole
], ids=['fiji-3832', 'antarctica-3031'])
def test_projected_source_is_measured_on_the_chosen_ellipsoid(tmp_path, name, crs, ellipsoid, ellps):
    pyproj = pytest.importorskip('pyproj')
    wkb = pytest.importorskip('shapely.wkb')
    from osgeo import ogr
    from conftest import ogr2ogr
    world = os.path.join(os.path.dirname(__file__), 'data', 'countries-50m.json')
    projected = str(tmp_path / 'country.gpkg')
    ogr2ogr('-f', 'GPKG', '-s_srs', 'EPSG:4326', '-t_srs', crs, '-where', "name = '%s'" % name,
            '-nln', 'country', projected, world, 'countries')
    layer = VlmVectorLayer(projected, 'country', 'ogr')
    assert layer.crs().authid() == crs
    da = VlmDistanceArea()
    da.setSourceCrs(layer.crs(), VlmCoordinateTransformContext())
    assert da.setEllipsoid(ellipsoid)
    area = da.measureArea(next(layer.getFeatures()).geometry())

    ds = ogr.Open(world)
    source = ds.GetLayerByName('countries')
    source.SetAttributeFilter("name = '%s'" % name)
    feature = source.GetNextFeature()   # its geometry lives as long as the feature
    shape = wkb.loads(bytes(feature.GetGeometryRef().ExportToWkb()))
    expected = abs(pyproj.Geod(ellps=ellps).geometry_area_perimeter(shape)[0])
    assert area == pytest.approx(expected, rel=1e-6)
