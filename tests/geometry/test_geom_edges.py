"""Geometry operations at their edges, checked against OGR and shapely (the same GEOS build) on
the same input: WKB of snapped polygons, empty points, straight segments of multi-curves."""

import json
import os
import re

import pytest
from osgeo import ogr

from velm._core import VlmGeometry, VlmVectorLayer, VlmWkbTypes

shapely_wkb = pytest.importorskip('shapely.wkb')
shapely_wkt = pytest.importorskip('shapely.wkt')

ogr.UseExceptions()

COUNTRIES = os.path.join(os.path.dirname(__file__), '..', 'realdata', 'data', 'countries-110m.json')


def ogr_from_wkb(g):
    return ogr.CreateGeometryFromWkb(bytes(g.asWkb()))


@pytest.mark.parametrize('wkt', [
    'Polygon ((0.1 0.2, 10.4 0.1, 10.2 9.8, 0.3 10.1, 0.1 0.2))',
    'Polygon ((0 0, 20 0, 20 20, 0 20, 0 0), (5.2 5.1, 9.8 5.3, 9.6 9.9, 5.2 5.1))',
    'PolygonZ ((0 0 1.2, 10 0 2.7, 10 10 3.1, 0 0 1.2))',
    'PolygonM ((0 0 1.2, 10 0 2.7, 10 10 3.1, 0 0 1.2))',
    'MultiPolygon (((0 0, 4 0, 4 4, 0 0)), ((10.4 10.6, 14 10, 14 14, 10.4 10.6)))',
    'Triangle ((0.2 0.1, 4.9 0.2, 4.1 4.2, 0.2 0.1))',
])
def test_snapped_polygon_wkb_is_read_by_ogr_and_shapely(wkt):
    original = VlmGeometry.fromWkt(wkt)
    snapped = original.snappedToGrid(1, 1, 1, 1)
    assert not snapped.isNull()
    # OGR reads the WKB back byte for byte, and finds every coordinate rounded to the grid
    by_ogr = ogr_from_wkb(snapped)
    assert by_ogr.ExportToIsoWkb() == bytes(snapped.asWkb())
    expected = re.sub(r'-?[0-9.]+', lambda m: '%g' % round(float(m.group())), ogr_from_wkb(original).ExportToIsoWkt())
    assert by_ogr.ExportToIsoWkt() == expected
    if 'Triangle' not in wkt:  # shapely has no triangles
        assert shapely_wkb.loads(bytes(snapped.asWkb())).equals(shapely_wkt.loads(expected))
    again = VlmGeometry()
    again.fromWkb(snapped.asWkb())
    assert again.equals(snapped) and again.wkbType() == original.wkbType()


def test_snapped_real_polygons_keep_their_wkb():
    layer = VlmVectorLayer(COUNTRIES + '|layername=countries', 'countries', 'ogr')
    assert layer.isValid()
    count = 0
    for feature in layer.getFeatures():
        g = feature.geometry()
        snapped = g.snappedToGrid(0.5, 0.5)
        if snapped.isNull():
            continue
        by_ogr = ogr_from_wkb(snapped)
        assert by_ogr.ExportToIsoWkb() == bytes(snapped.asWkb())
        assert by_ogr.Equals(ogr.CreateGeometryFromWkt(snapped.asWkt()))
        count += 1
    assert count > 150


@pytest.mark.parametrize('make', [
    lambda: VlmGeometry.fromWkt('Point EMPTY'),
    lambda: VlmGeometry.fromWkt('Polygon ((0 0, 1 0, 1 1, 0 0))').intersection(VlmGeometry.fromWkt('Point (5 5)')),
    lambda: VlmGeometry.fromWkt('Polygon EMPTY').centroid(),
    lambda: VlmGeometry.fromWkt('LineString EMPTY').pointOnSurface(),
], ids=['wkt', 'disjoint intersection', 'centroid of empty', 'point on an empty line'])
def test_empty_points_are_empty(make):
    g = make()
    assert not g.isNull()
    assert g.isEmpty() and g.constGet().isEmpty()
    assert shapely_wkb.loads(bytes(g.asWkb())).is_empty
    assert ogr_from_wkb(g).IsEmpty()
    assert g.asWkt() == 'Point EMPTY'
    assert json.loads(g.asJson()) == {'type': 'Point', 'coordinates': []}


def test_points_with_coordinates_are_not_empty():
    for wkt in ('Point (0 0)', 'Point (nan 1)', 'PointZ (1 2 nan)'):
        assert not VlmGeometry.fromWkt(wkt).isEmpty(), wkt


@pytest.mark.parametrize('wkt', [
    'MultiCurve (CircularString (0 0, 1 1, 2 0), (2 0, 3 0))',
    'MultiCurveZ (CompoundCurveZ (CircularStringZ (0 0 1, 1 1 2, 2 0 3), (2 0 3, 4 0 4)))',
    'MultiSurface (CurvePolygon (CircularString (0 0, 2 0, 0 0)), ((5 5, 6 5, 6 6, 5 5)))',
    'MultiSurfaceM (CurvePolygonM (CompoundCurveM (CircularStringM (0 0 1, 1 1 2, 2 0 3), (2 0 3, 0 0 1))))',
])
def test_straight_segments_of_multi_curves_as_ogr(wkt):
    g = VlmGeometry.fromWkt(wkt)
    assert g.requiresConversionToStraightSegments()
    g.convertToStraightSegment()
    linear = ogr.CreateGeometryFromWkt(ogr.CreateGeometryFromWkb(bytes(VlmGeometry.fromWkt(wkt).asWkb())).ExportToIsoWkt()).GetLinearGeometry()
    assert ogr_from_wkb(g).GetGeometryType() == linear.GetGeometryType()
    assert not g.requiresConversionToStraightSegments()
    # GEOS reads it (through shapely), and finds the area or length of OGR's linear form
    shape = shapely_wkb.loads(bytes(g.asWkb()))
    assert shape.geom_type in ('MultiLineString', 'MultiPolygon')
    if shape.geom_type == 'MultiPolygon':
        assert shape.area == pytest.approx(linear.GetArea(), rel=1e-3)
    else:
        assert shape.length == pytest.approx(linear.Length(), rel=1e-3)


INTERNAL = VlmGeometry.ValidatorVelmInternal
GEOS = VlmGeometry.ValidatorGeos


@pytest.mark.parametrize('wkt, valid', [
    ('Polygon ((0 0, 10 0, 10 10, 0 10, 0 0), (20 20, 21 20, 21 21, 20 20))', False),  # hole outside its shell
    ('MultiPolygon (((0 0, 10 0, 10 10, 0 10, 0 0)), ((5 5, 15 5, 15 15, 5 15, 5 5)))', False),  # parts overlap
    ('MultiPolygon (((0 0, 10 0, 10 10, 0 10, 0 0)), ((2 2, 3 2, 3 3, 2 2)))', False),  # a part inside another
    ('Polygon ((0 0, 1 1, 2 2, 0 0))', False),  # no area
    ('Polygon ((0 0, 10 0, 10 10, 0 10, 0 0), (5 5, 15 5, 15 6, 5 5))', False),  # a hole crosses the shell
    ('Polygon ((0 0, 10 0, 10 10, 0 10, 0 0), (1 1, 9 1, 9 9, 1 9, 1 1), (2 2, 3 2, 3 3, 2 2))', False),  # nested holes
    ('Polygon ((0 0, 10 0, 10 10, nan 10, 0 0))', False),
    ('Polygon ((0 0, 10 0, 10 10, 0 10, 0 0), (2 2, 4 2, 4 4, 2 4, 2 2))', True),
    ('Polygon ((0 0, 10 0, 10 10, 0 10, 0 0), (0 0, 4 2, 4 4, 0 0))', True),  # a hole touching the shell at a point
    ('MultiPolygon (((0 0, 1 0, 1 1, 0 0)), ((1 1, 2 1, 2 2, 1 1)))', True),  # parts touching at a point
    ('MultiPolygon (((0 0, 1 0, 1 1, 0 1, 0 0)), ((1 0, 2 0, 2 1, 1 1, 1 0)))', False),  # parts sharing an edge
    ('LineString (0 0, 1 0, 1 1, 0 0)', True),  # a closed line
])
def test_internal_validator_finds_what_geos_finds(wkt, valid):
    g = VlmGeometry.fromWkt(wkt)
    by_geos = g.validateGeometry(GEOS)
    shape = shapely_wkt.loads(wkt)
    assert (not by_geos) == shape.is_valid == valid
    internal = g.validateGeometry(INTERNAL)
    assert (not internal) == valid, [e.what() for e in internal]


def test_internal_validator_on_real_polygons_agrees_with_geos():
    layer = VlmVectorLayer(os.path.join(os.path.dirname(COUNTRIES), 'countries-50m.json') + '|layername=countries', 'c', 'ogr')
    invalid = []
    for feature in layer.getFeatures():
        g = feature.geometry()
        by_geos = bool(g.validateGeometry(GEOS))
        assert by_geos == bool(g.validateGeometry(INTERNAL)), feature.attribute('name')
        if by_geos:
            invalid.append(feature.attribute('name'))
    assert 'Russia' in invalid and 'Fiji' in invalid


def test_internal_validator_on_real_lines_reports_only_repeated_nodes_and_crossings():
    # the internal rule for lines: a repeated node or a crossing of the line with itself is an
    # error; GEOS finds every line valid and calls such a line not simple
    layer = VlmVectorLayer(os.path.join(os.path.dirname(COUNTRIES), 'states-10m.json') + '|layername=states', 's', 'ogr')
    lines = 0
    for feature in layer.getFeatures():
        for polygon in feature.geometry().asMultiPolygon():
            for ring in polygon:
                line = VlmGeometry.fromPolylineXY(ring)
                lines += 1
                assert not line.validateGeometry(GEOS)
                shape = shapely_wkb.loads(bytes(line.asWkb()))
                repeated = len(set(shape.coords[:-1])) != len(shape.coords) - 1
                assert bool(line.validateGeometry(INTERNAL)) == (repeated or not shape.is_simple), feature.attribute('name')
    assert lines > 100
