"""Editing of parts and rings, transforms, reshaping and type conversion of the geometry value."""

import gc

import pytest
from PyQt5 import sip
from PyQt5.QtGui import QTransform

from velm._core import (VlmCoordinateReferenceSystem, VlmCoordinateTransform, VlmCoordinateTransformContext,
                        VlmCsException, VlmGeometry, VlmLineString, VlmPoint, VlmPointXY, VlmWkbTypes)

G = VlmGeometry
SQUARE = 'Polygon ((0 0, 10 0, 10 10, 0 10, 0 0))'


def xy(*coords):
    return [VlmPointXY(x, y) for x, y in coords]


def line(*coords):
    return VlmLineString([VlmPoint(x, y) for x, y in coords])


# --- parts -----------------------------------------------------------------------------------

@pytest.mark.parametrize('wkt, part, expected', [
    ('Point (1 1)', 'Point (2 2)', 'MultiPoint ((1 1), (2 2))'),
    ('MultiLineString ((0 0, 1 1))', 'LineString (5 5, 6 6)', 'MultiLineString ((0 0, 1 1),(5 5, 6 6))'),
    ('Polygon ((0 0, 1 0, 1 1, 0 0))', 'MultiPolygon (((5 5, 6 5, 6 6, 5 5)),((7 7, 8 7, 8 8, 7 7)))',
     'MultiPolygon (((0 0, 1 0, 1 1, 0 0)),((5 5, 6 5, 6 6, 5 5)),((7 7, 8 7, 8 8, 7 7)))'),
])
def test_add_part_geometry(wkt, part, expected):
    g = G.fromWkt(wkt)
    assert g.addPartGeometry(G.fromWkt(part)) == G.Success
    assert g.equals(G.fromWkt(expected))


def test_add_part_refusals():
    assert G.fromWkt('MultiPoint ((0 0))').addPartGeometry(G.fromWkt('LineString (0 0, 1 1)')) == G.InvalidInputGeometryType
    assert G.fromWkt('Point (0 0)').addPartGeometry(G()) == G.InvalidInputGeometryType
    assert G().addPart(None) == G.InvalidInputGeometryType
    # a null geometry with no type given takes the kind of the part
    g = G()
    assert g.addPoints([VlmPoint(0, 0), VlmPoint(1, 1)]) == G.Success and g.wkbType() == VlmWkbTypes.MultiLineString
    # an open ring is no polygon part
    g = G.fromWkt('MultiPolygon (((0 0, 1 0, 1 1, 0 0)))')
    assert g.addPart(line((5, 5), (6, 5), (6, 6))) == G.InvalidInputGeometryType
    assert g.asWkt() == 'MultiPolygon (((0 0, 1 0, 1 1, 0 0)))'


def test_add_part_takes_ownership():
    p = VlmPoint(1, 2)
    g = G()
    assert g.addPart(p) == G.Success
    assert not sip.ispyowned(p)
    assert g.wkbType() == VlmWkbTypes.MultiPoint and g.asWkt() == 'MultiPoint ((1 2))'
    # the wrapper stays usable while the value holds the point, and survives the value
    assert p.x() == 1
    del g
    gc.collect()
    assert p.asWkt() == 'Point (1 2)' and sip.ispyowned(p)
    # also when the part is refused
    q = line((0, 0), (1, 1))
    assert G.fromWkt('MultiPoint ((0 0))').addPart(q) == G.InvalidInputGeometryType
    gc.collect()
    assert q.asWkt() == 'LineString (0 0, 1 1)'


def test_add_part_keeps_part_of_other_geometry():
    src = G.fromWkt('MultiPoint ((1 1), (2 2))')
    part = src.get().geometryN(0)
    g = G.fromWkt('MultiPoint ((0 0))')
    assert g.addPart(part) == G.Success
    assert g.asWkt() == 'MultiPoint ((0 0), (1 1))' and src.asWkt() == 'MultiPoint ((1 1), (2 2))'


@pytest.mark.parametrize('geom_type, points, expected', [
    (VlmWkbTypes.PointGeometry, [(1, 2)], 'MultiPoint ((1 2))'),
    (VlmWkbTypes.LineGeometry, [(0, 0), (1, 1)], 'MultiLineString ((0 0, 1 1))'),
    # a ring given without its closing point is closed
    (VlmWkbTypes.PolygonGeometry, [(0, 0), (1, 0), (1, 1)], 'MultiPolygon (((0 0, 1 0, 1 1, 0 0)))'),
])
def test_add_points_to_null(geom_type, points, expected):
    g = G()
    assert g.addPointsXY(xy(*points), geom_type) == G.Success
    assert g.asWkt() == expected
    g2 = G()
    assert g2.addPoints([VlmPoint(x, y) for x, y in points], geomType=geom_type) == G.Success
    assert g2.asWkt() == expected


def test_add_points_keeps_z():
    g = G.fromWkt('LineStringZ (0 0 1, 1 1 2)')
    assert g.addPoints([VlmPoint(5, 5, 3), VlmPoint(6, 6, 4)]) == G.Success
    assert g.asWkt() == 'MultiLineStringZ ((0 0 1, 1 1 2), (5 5 3, 6 6 4))'
    with pytest.raises(TypeError):
        g.addPointsXY([VlmPointXY(0, 0), 5])


def test_delete_part():
    g = G.fromWkt('MultiPoint ((0 0), (1 1))')
    assert not g.deletePart(2) and not g.deletePart(-1)
    assert g.deletePart(0) and g.asWkt() == 'MultiPoint ((1 1))'
    single = G.fromWkt('Point (1 1)')
    assert not single.deletePart(1)
    assert single.deletePart(0) and single.isNull()
    assert not G().deletePart(0)


# --- rings -----------------------------------------------------------------------------------

HOLE = [(2, 2), (4, 2), (4, 4), (2, 4), (2, 2)]


def test_add_and_delete_ring():
    g = G.fromWkt(SQUARE)
    assert g.addRing(xy(*HOLE)) == G.Success
    assert g.area() == pytest.approx(96)
    assert g.deleteRing(0) is False
    assert g.deleteRing(2) is False
    assert g.deleteRing(1) and g.area() == pytest.approx(100)
    m = G.fromWkt('MultiPolygon (((0 0, 1 0, 1 1, 0 0)),((0 20, 10 20, 10 30, 0 30, 0 20)))')
    assert m.addRing(xy((2, 22), (4, 22), (4, 24), (2, 22))) == G.Success
    assert m.deleteRing(1, 0) is False
    assert m.deleteRing(ringNum=1, partNum=1) and m.area() == pytest.approx(100.5)


@pytest.mark.parametrize('wkt, ring, code', [
    (SQUARE, [(2, 2), (4, 2), (4, 4)], G.AddRingNotClosed),
    (SQUARE, [(2, 2), (4, 2), (2, 2)], G.AddRingNotValid),
    (SQUARE, [(2, 2), (4, 4), (4, 2), (2, 4), (2, 2)], G.AddRingNotValid),
    (SQUARE, [(20, 20), (24, 20), (24, 24), (20, 20)], G.AddRingNotInExistingFeature),
    ('Polygon ((0 0, 10 0, 10 10, 0 10, 0 0),(2 2, 4 2, 4 4, 2 4, 2 2))', [(3, 3), (5, 3), (5, 5), (3, 3)],
     G.AddRingCrossesExistingRings),
    ('LineString (0 0, 1 1)', HOLE, G.InvalidInputGeometryType),
    (None, HOLE, G.InvalidBaseGeometry),
])
def test_add_ring_failures(wkt, ring, code):
    g = G.fromWkt(wkt) if wkt else G()
    before = g.asWkt()
    assert g.addRing(xy(*ring)) == code
    assert g.asWkt() == before


def test_add_ring_curve_takes_ownership():
    g = G.fromWkt(SQUARE)
    ring = line(*HOLE)
    assert g.addRing(ring) == G.Success
    assert not sip.ispyowned(ring)
    assert g.area() == pytest.approx(96)
    refused = line((20, 20), (24, 20), (24, 24), (20, 20))
    assert g.addRing(refused) == G.AddRingNotInExistingFeature
    del g
    gc.collect()
    assert ring.asWkt() == 'LineString (2 2, 4 2, 4 4, 2 4, 2 2)'
    assert refused.numPoints() == 4
    assert G.fromWkt(SQUARE).addRing(None) == G.InvalidInputGeometryType


def test_add_curved_ring_to_polygon_is_segmentized():
    g = G.fromWkt(SQUARE)
    ring = VlmGeometry.fromWkt('CircularString (3 5, 7 5, 3 5)').get().clone()
    assert g.addRing(ring) == G.Success
    assert g.wkbType() == VlmWkbTypes.Polygon
    assert g.area() == pytest.approx(100 - 3.14159 * 4, rel=1e-2)


# --- transforms ------------------------------------------------------------------------------

@pytest.fixture(scope='module')
def to_mercator():
    return VlmCoordinateTransform(VlmCoordinateReferenceSystem('EPSG:4326'), VlmCoordinateReferenceSystem('EPSG:3857'),
                                  VlmCoordinateTransformContext())


def test_coordinate_transform(to_mercator):
    g = G.fromWkt('LineString (10 50, 11 51)')
    assert g.transform(to_mercator) == G.Success
    p = g.vertexAt(0)
    assert p.x() == pytest.approx(1113194.9079, abs=1e-3) and p.y() == pytest.approx(6446275.8410, abs=1e-3)
    assert g.transform(to_mercator, 1) == G.Success
    assert g.vertexAt(1).x() == pytest.approx(11) and g.vertexAt(1).y() == pytest.approx(51)
    assert g.transform(to_mercator, VlmCoordinateTransform.ReverseTransform, transformZ=True) == G.Success
    assert G().transform(to_mercator) == G.InvalidBaseGeometry


def test_coordinate_transform_failure_raises(to_mercator):
    g = G.fromWkt('LineString (10 50, 10 95)')
    copy = G(g)
    with pytest.raises(VlmCsException) as info:
        g.transform(to_mercator)
    assert info.value.args[0]
    # a failed transform leaves the geometry (and its copies) as they were
    assert g.asWkt() == 'LineString (10 50, 10 95)' and copy.equals(g)


def test_qtransform():
    g = G.fromWkt('PointZM (1 2 3 4)')
    assert g.transform(QTransform().translate(10, 20)) == G.Success
    assert g.asWkt() == 'PointZM (11 22 3 4)'
    assert g.transform(QTransform(), zScale=2, zTranslate=1, mTranslate=1, mScale=3) == G.Success
    assert g.asWkt() == 'PointZM (11 22 7 13)'
    assert G().transform(QTransform()) == G.InvalidBaseGeometry
    with pytest.raises(TypeError):
        g.transform(None)


def test_transform_detaches_copies():
    g = G.fromWkt('Point (1 1)')
    copy = G(g)
    g.transform(QTransform().scale(2, 2))
    assert g.asWkt() == 'Point (2 2)' and copy.asWkt() == 'Point (1 1)'


# --- reshape ---------------------------------------------------------------------------------

@pytest.mark.parametrize('wkt, reshape, expected', [
    ('LineString (0 0, 10 0)', [(2, -1), (3, 3), (7, 3), (8, -1)], 'LineString (0 0, 2.25 0, 3 3, 7 3, 7.75 0, 10 0)'),
    # drawn against the direction of the line
    ('LineString (0 0, 10 0)', [(8, -1), (7, 3), (3, 3), (2, -1)], 'LineString (0 0, 2.25 0, 3 3, 7 3, 7.75 0, 10 0)'),
    # the top of the square replaced by the roof drawn over it
    (SQUARE, [(-1, 5), (5, 12), (11, 5)], None),
])
def test_reshape(wkt, reshape, expected):
    g = G.fromWkt(wkt)
    assert g.reshapeGeometry(line(*reshape)) == G.Success
    if expected:
        assert g.equals(G.fromWkt(expected)), g.asWkt()
    else:
        assert g.isGeosValid() and g.area() == pytest.approx(10 * 37 / 6 + 10 * 35 / 12)
        assert g.contains(VlmPointXY(5, 11)) and not g.contains(VlmPointXY(1, 9))


def test_reshape_polygon_cut():
    g = G.fromWkt(SQUARE)
    assert g.reshapeGeometry(line((5, -1), (5, 11))) == G.Success
    assert g.area() == pytest.approx(50)


@pytest.mark.parametrize('wkt, reshape, code', [
    ('LineString (0 0, 10 0)', [(0, 5), (10, 5)], G.NothingHappened),
    ('LineString (0 0, 10 0)', [(0, 5)], G.InvalidInputGeometryType),
    ('Point (1 1)', [(0, 0), (2, 2)], G.InvalidBaseGeometry),
    (None, [(0, 0), (2, 2)], G.InvalidBaseGeometry),
])
def test_reshape_failures(wkt, reshape, code):
    g = G.fromWkt(wkt) if wkt else G()
    before = g.asWkt()
    assert g.reshapeGeometry(line(*reshape)) == code
    assert g.asWkt() == before


def test_reshape_multiline_changes_crossed_part_only():
    g = G.fromWkt('MultiLineString ((0 0, 10 0),(0 20, 10 20))')
    assert g.reshapeGeometry(line((2, -1), (5, 3), (8, -1))) == G.Success
    assert g.asGeometryCollection()[1].asWkt() == 'LineString (0 20, 10 20)'
    assert g.asGeometryCollection()[0].length() > 10


# --- type conversion -------------------------------------------------------------------------

@pytest.mark.parametrize('wkt, dest, multi, expected', [
    ('Point (1 2)', VlmWkbTypes.PointGeometry, True, 'MultiPoint ((1 2))'),
    ('MultiPoint ((1 2))', VlmWkbTypes.PointGeometry, False, 'Point (1 2)'),
    ('MultiPoint ((1 2),(3 4))', VlmWkbTypes.PointGeometry, False, None),
    ('LineString (0 0, 1 1)', VlmWkbTypes.PointGeometry, True, 'MultiPoint ((0 0), (1 1))'),
    ('MultiPoint ((0 0), (1 1))', VlmWkbTypes.LineGeometry, False, 'LineString (0 0, 1 1)'),
    ('Point (0 0)', VlmWkbTypes.LineGeometry, False, None),
    (SQUARE, VlmWkbTypes.LineGeometry, False, 'LineString (0 0, 10 0, 10 10, 0 10, 0 0)'),
    ('Polygon ((0 0, 10 0, 10 10, 0 0),(1 0.5, 2 0.5, 2 1, 1 0.5))', VlmWkbTypes.LineGeometry, False, None),
    ('Polygon ((0 0, 10 0, 10 10, 0 0),(1 0.5, 2 0.5, 2 1, 1 0.5))', VlmWkbTypes.LineGeometry, True,
     'MultiLineString ((0 0, 10 0, 10 10, 0 0),(1 0.5, 2 0.5, 2 1, 1 0.5))'),
    ('LineString (0 0, 1 0, 1 1)', VlmWkbTypes.PolygonGeometry, False, 'Polygon ((0 0, 1 0, 1 1, 0 0))'),
    ('LineString (0 0, 1 0)', VlmWkbTypes.PolygonGeometry, False, None),
    ('MultiPoint ((0 0),(1 0),(1 1))', VlmWkbTypes.PolygonGeometry, True, 'MultiPolygon (((0 0, 1 0, 1 1, 0 0)))'),
    (SQUARE, VlmWkbTypes.PolygonGeometry, True, 'MultiPolygon (((0 0, 10 0, 10 10, 0 10, 0 0)))'),
    (SQUARE, VlmWkbTypes.UnknownGeometry, False, None),
])
def test_convert_to_type(wkt, dest, multi, expected):
    g = G.fromWkt(wkt)
    res = g.convertToType(dest, multi)
    assert isinstance(res, G)
    if expected is None:
        assert res.isNull()
    else:
        assert res.equals(G.fromWkt(expected)), res.asWkt()
    assert g.asWkt() == G.fromWkt(wkt).asWkt()
    assert G().convertToType(VlmWkbTypes.PointGeometry).isNull()


def test_convert_collection_to_subclass():
    g = G.fromWkt('GeometryCollection (Point (1 1), LineString (0 0, 1 1), MultiPoint ((2 2),(3 3)))')
    assert g.convertGeometryCollectionToSubclass(VlmWkbTypes.PointGeometry)
    assert g.asWkt() == 'MultiPoint ((1 1), (2 2), (3 3))'
    assert not g.convertGeometryCollectionToSubclass(VlmWkbTypes.PointGeometry)  # no longer a collection
    lines = G.fromWkt('GeometryCollection (Point (1 1))')
    assert not lines.convertGeometryCollectionToSubclass(VlmWkbTypes.PolygonGeometry)
    assert lines.wkbType() == VlmWkbTypes.GeometryCollection
    assert not G().convertGeometryCollectionToSubclass(geomType=VlmWkbTypes.LineGeometry)
