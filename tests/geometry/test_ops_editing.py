"""Vertex access and editing, type conversion, translation and rotation, and the further GEOS
measures of the geometry value class."""

import pytest

from velm._core import (VlmGeometry, VlmGeometryConstPartIterator, VlmPoint, VlmPointXY,
                        VlmVertexId, VlmVertexIterator, VlmWkbTypes)

LINE = 'LineString (0 0, 10 0, 10 10)'


def test_vertices_and_parts():
    g = VlmGeometry.fromWkt('MultiPoint ((1 1), (2 2))')
    assert [p.asWkt() for p in g.vertices()] == ['Point (1 1)', 'Point (2 2)']
    assert isinstance(g.vertices(), VlmVertexIterator)
    parts = g.constParts()
    assert isinstance(parts, VlmGeometryConstPartIterator)
    assert [p.asWkt() for p in parts] == ['Point (1 1)', 'Point (2 2)']
    for part in g.parts():
        part.setX(part.x() + 10)
    assert g.asWkt() == 'MultiPoint ((11 1), (12 2))'
    assert list(VlmGeometry().vertices()) == []


def test_vertex_numbers():
    g = VlmGeometry.fromWkt(LINE)
    found, vid = g.vertexIdFromVertexNr(2)
    assert found and isinstance(vid, VlmVertexId) and vid.vertex == 2
    assert g.vertexNrFromVertexId(vid) == 2
    assert g.vertexIdFromVertexNr(3)[0] is False
    assert g.vertexAt(1).asWkt() == 'Point (10 0)'
    assert g.vertexAt(99) == VlmPoint(0, 0)
    assert g.moveVertex(5, 5, 2) and g.vertexAt(2).asWkt() == 'Point (5 5)'
    assert g.moveVertex(VlmPoint(6, 6), 2) and g.vertexAt(2).asWkt() == 'Point (6 6)'
    assert not g.moveVertex(1, 1, 7)
    assert g.insertVertex(5, 0, 1) and g.asWkt() == 'LineString (0 0, 5 0, 10 0, 6 6)'
    assert g.insertVertex(VlmPoint(7, 7), 4) and g.vertexAt(4).asWkt() == 'Point (7 7)'
    assert not g.insertVertex(1, 1, 9)
    assert g.deleteVertex(1) and g.asWkt() == 'LineString (0 0, 10 0, 6 6, 7 7)'
    assert not g.deleteVertex(9)
    pt = VlmGeometry.fromWkt('Point (1 1)')
    assert not pt.deleteVertex(0) and not pt.insertVertex(0, 0, 0)
    assert not VlmGeometry().moveVertex(0, 0, 0)


def test_copies_are_independent_of_edits():
    g = VlmGeometry.fromWkt(LINE)
    copy = VlmGeometry(g)
    g.moveVertex(1, 1, 0)
    assert copy.asWkt() == LINE and g.vertexAt(0).asWkt() == 'Point (1 1)'


def test_type_conversions():
    g = VlmGeometry.fromWkt('Point (1 2)')
    assert g.convertToMultiType() and g.wkbType() == VlmWkbTypes.MultiPoint
    assert g.convertToMultiType()
    assert g.convertToSingleType() and g.asWkt() == 'Point (1 2)'
    assert not VlmGeometry().convertToMultiType()
    curve = VlmGeometry.fromWkt('CircularString (0 0, 1 1, 2 0)')
    assert curve.requiresConversionToStraightSegments()
    curve.convertToStraightSegment()
    assert curve.wkbType() == VlmWkbTypes.LineString and not curve.requiresConversionToStraightSegments()


def test_translate_rotate():
    g = VlmGeometry.fromWkt('Point (1 2)')
    assert g.translate(1, 1) == VlmGeometry.Success and g.asWkt() == 'Point (2 3)'
    r = VlmGeometry.fromWkt('Point (1 0)')
    assert r.rotate(90, VlmPointXY(0, 0)) == VlmGeometry.Success
    p = r.asPoint()
    assert p.x() == pytest.approx(0, abs=1e-12) and p.y() == pytest.approx(-1)
    assert VlmGeometry().translate(1, 1) == VlmGeometry.InvalidBaseGeometry


def test_more_measures():
    a = VlmGeometry.fromWkt('LineString (0 0, 10 0)')
    b = VlmGeometry.fromWkt('LineString (0 1, 10 3)')
    assert a.hausdorffDistance(b) == pytest.approx(3)
    assert a.hausdorffDistanceDensify(b, 0.5) == pytest.approx(3)
    assert a.hausdorffDistance(VlmGeometry()) == -1
    pt = VlmGeometry.fromWkt('Point (4 5)')
    assert a.nearestPoint(pt).asWkt() == 'Point (4 0)'
    assert a.shortestLine(pt).asWkt() == 'LineString (4 0, 4 5)'
    assert a.lineLocatePoint(pt) == pytest.approx(4)
    assert pt.lineLocatePoint(a) == -1
    lines = [VlmGeometry.fromWkt('LineString (0 0, 1 0, 1 1, 0 1, 0 0)')]
    poly = VlmGeometry.polygonize(lines)
    assert poly.area() == pytest.approx(1)
    assert VlmGeometry.polygonize([]).isNull()
    holed = VlmGeometry.fromWkt('Polygon ((0 0, 10 0, 10 10, 0 10, 0 0), (1 1, 2 1, 2 2, 1 1))')
    assert holed.removeInteriorRings().area() == pytest.approx(100)
    assert holed.removeInteriorRings(0.1).area() == pytest.approx(99.5)
    assert a.removeInteriorRings().isNull()
    assert VlmGeometry.fromWkt('Point (1.2 2.7)').snappedToGrid(1, 1).asWkt() == 'Point (1 3)'
    dup = VlmGeometry.fromWkt('LineString (0 0, 0 0, 1 1)')
    assert dup.removeDuplicateNodes() and dup.asWkt() == 'LineString (0 0, 1 1)'


def test_oriented_box_and_enclosing_circle():
    rect = VlmGeometry.fromWkt('Polygon ((0 0, 4 0, 4 2, 0 2, 0 0))')
    box, area, angle, width, height = rect.orientedMinimumBoundingBox()
    assert box.area() == pytest.approx(8) and area == pytest.approx(8)
    assert sorted((width, height)) == pytest.approx([2, 4])
    assert angle in (pytest.approx(0), pytest.approx(90))
    assert VlmGeometry().orientedMinimumBoundingBox()[0].isNull()
    pts = VlmGeometry.fromWkt('MultiPoint ((-1 0), (1 0), (0 0.5))')
    circle, center, radius = pts.minimalEnclosingCircle(segments=8)
    assert radius == pytest.approx(1) and (center.x(), center.y()) == pytest.approx((0, 0))
    assert len(circle.asPolygon()[0]) == 9
    assert VlmGeometry().minimalEnclosingCircle()[0].isNull()


@pytest.mark.parametrize('wkt, moved', [
    ('Polygon ((0 0, 4 0, 4 3, 0 0), (1 0.5, 2 0.5, 2 1, 1 0.5))',
     'Polygon ((5 1, 9 1, 9 4, 5 1), (6 1.5, 7 1.5, 7 2, 6 1.5))'),
    ('MultiPolygon (((0 0, 1 0, 1 1, 0 0)))', 'MultiPolygon (((5 1, 6 1, 6 2, 5 1)))'),
    ('CircularString (0 0, 1 1, 2 0)', 'CircularString (5 1, 6 2, 7 1)'),
    ('CompoundCurve ((0 0, 1 0), CircularString (1 0, 2 1, 3 0))',
     'CompoundCurve ((5 1, 6 1), CircularString (6 1, 7 2, 8 1))'),
    ('GeometryCollection (Point (1 1), LineString (0 0, 1 1))',
     'GeometryCollection (Point (6 2), LineString (5 1, 6 2))'),
    ('Triangle ((0 0, 1 0, 0 1, 0 0))', 'Triangle ((5 1, 6 1, 5 2, 5 1))'),
])
def test_translate_moves_every_vertex_of_every_kind(wkt, moved):
    g = VlmGeometry.fromWkt(wkt)
    assert g.translate(5, 1) == VlmGeometry.Success
    assert g.asWkt() == moved
