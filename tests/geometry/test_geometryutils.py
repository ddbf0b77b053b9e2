"""Static geometry utility functions: angles, circles and arcs, lines, 3D lines, whole geometries."""

import math

import pytest

from velm._core import (VlmAbstractGeometry, VlmGeometry, VlmGeometryUtils as G, VlmLineString,
                        VlmPoint, VlmPointXY, VlmVector, VlmVector3D, VlmVertexId, VlmWkbTypes)


def xy(p):
    return (p.x(), p.y())


class TestProjectPointOnSegment:
    def test_inside_the_segment_gives_a_2d_point(self):
        r = G.projectPointOnSegment(VlmPoint(5, 5), VlmPoint(0, 0, 3, 4), VlmPoint(10, 0, 3, 4))
        assert xy(r) == (5, 0)
        assert r.wkbType() == VlmWkbTypes.Point and math.isnan(r.z())

    @pytest.mark.parametrize("p, expected", [((-3, 1), "s1"), ((12, -1), "s2")])
    def test_beyond_an_end_copies_that_end(self, p, expected):
        s1, s2 = VlmPoint(0, 0, 7, 8), VlmPoint(10, 0, 9, 10)
        r = G.projectPointOnSegment(VlmPoint(*p), s1, s2)
        end = s1 if expected == "s1" else s2
        assert r.wkbType() == VlmWkbTypes.PointZM and (r.x(), r.y(), r.z(), r.m()) == (end.x(), end.y(), end.z(), end.m())

    def test_exactly_above_the_start_is_2d(self):
        r = G.projectPointOnSegment(VlmPoint(0, 5), VlmPoint(0, 0, 1), VlmPoint(10, 0, 1))
        assert xy(r) == (0, 0) and not r.is3D()

    def test_degenerate_segment_gives_nan(self):
        r = G.projectPointOnSegment(VlmPoint(1, 1), VlmPoint(2, 2), VlmPoint(2, 2))
        assert math.isnan(r.x()) and math.isnan(r.y())


def test_circle_center_radius_matches_the_circumcircle():
    r, cx, cy = G.circleCenterRadius(VlmPoint(0, 0), VlmPoint(4, 0), VlmPoint(0, 3))
    assert (r, cx, cy) == pytest.approx((2.5, 2, 1.5))
    # colinear points have no circle
    assert G.circleCenterRadius(VlmPoint(0, 0), VlmPoint(1, 1), VlmPoint(2, 2))[0] == -1


def test_segment_intersection():
    ok, pt, lines = G.segmentIntersection(VlmPoint(0, 0), VlmPoint(2, 2), VlmPoint(0, 2), VlmPoint(2, 0))
    assert ok and lines and xy(pt) == pytest.approx((1, 1))
    # parallel segments: the intersection point keeps its initial value
    ok, pt, lines = G.segmentIntersection(VlmPoint(0, 0), VlmPoint(0, 1), VlmPoint(1, 1), VlmPoint(1, 0))
    assert not ok and xy(pt) == (0, 0) and not pt.is3D()
    # the lines cross, the segments do not
    ok, pt, lines = G.segmentIntersection(p1=VlmPoint(0, 0), p2=VlmPoint(1, 0), q1=VlmPoint(5, -1), q2=VlmPoint(5, 1))
    assert not ok and lines and xy(pt) == pytest.approx((5, 0))
    # touching at an end only counts as improper
    args = (VlmPoint(0, 0), VlmPoint(1, 0), VlmPoint(1, 0), VlmPoint(1, 1))
    assert not G.segmentIntersection(*args)[0]
    assert G.segmentIntersection(*args, acceptImproperIntersection=True)[0]


def test_line_circle_intersection_changes_and_returns_the_given_point():
    p = VlmPointXY(10, 1)
    found, same = G.lineCircleIntersection(VlmPointXY(0, 0), 1, VlmPointXY(-5, 0), VlmPointXY(5, 0), p)
    assert found and same is p and xy(p) == pytest.approx((1, 0))
    p = VlmPointXY(-10, 1)
    G.lineCircleIntersection(VlmPointXY(0, 0), 1, VlmPointXY(-5, 0), VlmPointXY(5, 0), p)
    assert xy(p) == pytest.approx((-1, 0))
    p = VlmPointXY(3, 3)
    assert G.lineCircleIntersection(VlmPointXY(0, 0), 1, VlmPointXY(-5, 5), VlmPointXY(5, 5), p) == (False, p)
    assert xy(p) == (3, 3)


def test_circle_intersections_and_tangents():
    n, a, b = G.circleCircleIntersections(VlmPointXY(0, 0), 5, VlmPointXY(8, 0), 5)
    assert n == 2 and sorted([xy(a), xy(b)]) == pytest.approx([(4, -3), (4, 3)])
    n, a, b = G.circleCircleIntersections(VlmPointXY(0, 0), 1, VlmPointXY(8, 0), 1)
    assert n == 0 and xy(a) == (0, 0) and xy(b) == (0, 0)
    found, t1, t2 = G.tangentPointAndCircle(VlmPointXY(0, 0), 3, VlmPointXY(5, 0))
    assert found
    for t in (t1, t2):   # a tangent point is on the circle and sees the centre at a right angle
        assert math.hypot(*xy(t)) == pytest.approx(3)
        assert t.x() * (5 - t.x()) + t.y() * (0 - t.y()) == pytest.approx(0, abs=1e-9)
    assert G.tangentPointAndCircle(VlmPointXY(0, 0), 3, VlmPointXY(1, 0))[0] is False
    res = G.circleCircleOuterTangents(VlmPointXY(0, 0), 1, VlmPointXY(10, 0), 1)
    assert res[0] == 2 and sorted(round(p.y(), 9) for p in res[1:]) == [-1, -1, 1, 1]
    assert G.circleCircleOuterTangents(VlmPointXY(0, 0), 5, VlmPointXY(1, 0), 1)[0] == 0


@pytest.mark.parametrize("call, expected", [
    (lambda: G.lineAngle(0, 0, 0, 1), 0.0),
    (lambda: G.lineAngle(0, 0, 1, 0), math.pi / 2),
    (lambda: G.lineAngle(0, 0, -1, 0), 3 * math.pi / 2),
    (lambda: G.normalizedAngle(-math.pi / 2), 3 * math.pi / 2),
    (lambda: G.normalizedAngle(5 * math.pi), math.pi),
    (lambda: G.angleBetweenThreePoints(1, 0, 0, 0, 0, 1), math.pi / 2),
    (lambda: G.averageAngle(1.0, 2.0), 1.5),
    (lambda: G.averageAngle(a1=0.1, a2=2 * math.pi - 0.1), 0.0),
    (lambda: G.averageAngle(0, 0, 1, 0, 2, 1), math.pi * 3 / 8),
    (lambda: G.ccwAngle(1, 0), 90.0),
    (lambda: G.ccwAngle(dy=-1, dx=0), 270.0),
    (lambda: G.sweepAngle(0, 0, 1, 0, 0, 1, -1, 0), 180.0),
    (lambda: G.sweepAngle(0, 0, -1, 0, 0, 1, 1, 0), -180.0),
    (lambda: G.circleLength(-1, 0, 0, 1, 1, 0), math.pi),
    (lambda: G.circleLength(0, 0, 2, 0, 0, 0), 2 * math.pi),
    (lambda: G.gradient(VlmPoint(0, 0), VlmPoint(2, 1)), 0.5),
    (lambda: G.gradient(VlmPoint(1, 0), VlmPoint(1, 5)), math.inf),
    (lambda: G.sqrDistance2D(VlmPoint(0, 0), VlmPoint(3, 4)), 25.0),
    (lambda: G.interpolateArcValue(90, 0, 90, 180, 0, 10, 20), 10.0),
    (lambda: G.interpolateArcValue(45, 0, 90, 180, 0, 10, 20), 5.0),
    (lambda: G.skewLinesDistance(VlmVector3D(0, 0, 0), VlmVector3D(1, 0, 0), VlmVector3D(0, 0, 2), VlmVector3D(0, 1, 2)), 2.0),
    (lambda: G.distanceToVertex(VlmLineString([VlmPoint(0, 0), VlmPoint(3, 4), VlmPoint(3, 10)]), VlmVertexId(0, 0, 2)), 11.0),
    (lambda: G.distanceToVertex(VlmLineString([VlmPoint(0, 0), VlmPoint(3, 4)]), VlmVertexId(0, 0, 7)), -1.0),
])
def test_plain_values(call, expected):
    assert call() == pytest.approx(expected)


@pytest.mark.parametrize("call, expected", [
    (lambda: G.leftOfLine(-1, 0.5, 0, 0, 0, 1), -1),
    (lambda: G.leftOfLine(1, 0.5, 0, 0, 0, 1), 1),
    (lambda: G.leftOfLine(0, 5, 0, 0, 0, 1), 0),
    (lambda: G.segmentSide(VlmPoint(0, 0), VlmPoint(0, 1), VlmPoint(1, 0.5)), 1),   # right of the line pt1 -> pt3
    (lambda: G.segmentSide(pt1=VlmPoint(0, 0), pt3=VlmPoint(0, 1), pt2=VlmPoint(-1, 0.5)), -1),
    (lambda: G.circleClockwise(90, 45, 0), True),
    (lambda: G.circleClockwise(0, 45, 90), False),
    (lambda: G.angleOnCircle(30, 0, 45, 90), True),
    (lambda: G.angleOnCircle(180, 0, 45, 90), False),
    (lambda: G.circleAngleBetween(30, 90, 0, True), True),
    (lambda: G.circleAngleBetween(30, 90, 0, False), False),
])
def test_sides_and_orientations(call, expected):
    assert call() == expected


def test_overloads_and_instances():
    assert isinstance(G.interpolatePointOnLine(0, 0, 10, 0, 0.5), VlmPointXY)
    assert xy(G.interpolatePointOnLine(0, 0, 10, 0, 1.5)) == (15, 0)
    p = G.interpolatePointOnLine(VlmPoint(0, 0, 0, 10), VlmPoint(10, 0, 10, 20), 0.25)
    assert isinstance(p, VlmPoint) and (p.x(), p.z(), p.m()) == (2.5, 2.5, 12.5)
    assert xy(G.interpolatePointOnLineByValue(0, 0, 10, 10, 0, 20, 15)) == (5, 0)
    assert G().lineAngle(0, 0, 0, 1) == 0.0
    assert G.averageAngle(0, 0, 1, 0, 2, 1) != G.averageAngle(0, 0)
    G(G())   # copy
    with pytest.raises(TypeError):
        G.midpoint(None, VlmPoint(1, 1))
    with pytest.raises(TypeError):
        G.sqrDistance2D(VlmPointXY(0, 0), VlmPoint(1, 1))


def test_out_parameter_tuples():
    assert G.coefficients(VlmPoint(0, 0), VlmPoint(1, 1)) == (-1, 1, 0)
    assert G.coefficients(VlmPoint(2, 0), VlmPoint(2, 1)) == (1, 0, -2)
    d, x, y = G.sqrDistToLine(1, 1, 0, 0, 2, 0, 1e-8)
    assert (d, x, y) == (1, 1, 0)
    assert G.sqrDistToLine(ptX=5, ptY=0, x1=0, y1=0, x2=2, y2=0, epsilon=1e-8) == (9, 2, 0)
    ok, pt = G.lineIntersection(VlmPoint(0, 0), VlmVector(1, 1), VlmPoint(2, 0), VlmVector(-1, 1))
    assert ok and xy(pt) == pytest.approx((1, 1))
    ok, pt = G.lineIntersection(VlmPoint(0, 0), VlmVector(1, 0), VlmPoint(0, 1), VlmVector(1, 0))
    assert not ok and xy(pt) == (0, 0)
    ok, X1 = G.skewLinesProjection(VlmVector3D(0, 0, 0), VlmVector3D(1, 0, 0), VlmVector3D(3, -1, 2), VlmVector3D(3, 1, 2))
    assert ok and (X1.x(), X1.y(), X1.z()) == pytest.approx((3, 0, 0))
    ok, X = G.linesIntersection3D(VlmVector3D(0, 0, 0), VlmVector3D(2, 2, 2), VlmVector3D(0, 2, 0), VlmVector3D(2, 0, 2))
    assert ok and (X.x(), X.y(), X.z()) == pytest.approx((1, 1, 1))
    ok, X = G.linesIntersection3D(VlmVector3D(0, 0, 0), VlmVector3D(1, 0, 0), VlmVector3D(0, 1, 0), VlmVector3D(1, 1, 0))
    assert not ok and (X.x(), X.y(), X.z()) == (0, 0, 0)
    ok, mid = G.segmentMidPoint(VlmPoint(-1, 0), VlmPoint(1, 0), 1, VlmPoint(0, 5))
    assert ok and xy(mid) == pytest.approx((0, 1))
    ok, mid = G.segmentMidPoint(VlmPoint(-1, 0), VlmPoint(1, 0), 1, VlmPoint(0, -5))
    assert ok and xy(mid) == pytest.approx((0, -1))
    assert G.segmentMidPoint(VlmPoint(-1, 0), VlmPoint(1, 0), 0.5, VlmPoint(0, 5))[0] is False


def test_points_on_lines_and_arcs():
    p = G.pointOnLineWithDistance(VlmPoint(0, 0), VlmPoint(3, 4), 10)
    assert xy(p) == pytest.approx((6, 8))
    p = G.interpolatePointOnArc(VlmPoint(1, 0), VlmPoint(0, 1), VlmPoint(-1, 0), math.pi / 2)
    assert xy(p) == pytest.approx((0, 1))
    p = G.segmentMidPointFromCenter(VlmPoint(1, 0), VlmPoint(0, 1), VlmPoint(0, 0))
    assert xy(p) == pytest.approx((math.sqrt(0.5), math.sqrt(0.5)))
    p = G.segmentMidPointFromCenter(VlmPoint(1, 0), VlmPoint(0, 1), VlmPoint(0, 0), useShortestArc=False)
    assert xy(p) == pytest.approx((-math.sqrt(0.5), -math.sqrt(0.5)))
    m = G.midpoint(VlmPoint(0, 0, 2), VlmPoint(2, 4, 6))
    assert (m.x(), m.y(), m.z()) == (1, 2, 4)
    line = G.perpendicularSegment(VlmPoint(5, 5), VlmPoint(0, 0), VlmPoint(10, 0))
    assert isinstance(line, VlmLineString) and line.asWkt() == "LineString (5 5, 5 0)"
    # counter-clockwise arc: direction north at its east point
    assert G.circleTangentDirection(VlmPoint(1, 0), VlmPoint(0, -1), VlmPoint(1, 0), VlmPoint(0, 1)) == pytest.approx(0)


def test_segmentize_arc():
    pts = G.segmentizeArc(VlmPoint(-1, 0), VlmPoint(0, 1), VlmPoint(1, 0))
    assert isinstance(pts, list) and len(pts) == 181      # one-degree steps over half a circle
    assert all(math.hypot(p.x(), p.y()) == pytest.approx(1) for p in pts)
    assert xy(pts[0]) == (-1, 0) and xy(pts[-1]) == (1, 0) and pts[90].y() == pytest.approx(1)
    coarse = G.segmentizeArc(VlmPoint(-1, 0), VlmPoint(0, 1), VlmPoint(1, 0), math.pi / 4)
    assert len(coarse) == 5
    by_distance = G.segmentizeArc(VlmPoint(-1, 0), VlmPoint(0, 1), VlmPoint(1, 0), tolerance=0.01,
                                  toleranceType=VlmAbstractGeometry.MaximumDifference)
    # the chord of each step stays within 0.01 of the arc
    step = math.pi / (len(by_distance) - 1)
    assert 1 - math.cos(step / 2) <= 0.01
    z = G.segmentizeArc(VlmPoint(-1, 0, 0), VlmPoint(0, 1, 5), VlmPoint(1, 0, 10), hasZ=True)
    assert z[0].is3D() and z[90].z() == pytest.approx(5) and z[-1].z() == 10


def test_whole_geometry_functions():
    line = VlmLineString([VlmPoint(0, 0, 0), VlmPoint(10, 0, 10)])
    p = G.closestPoint(line, VlmPoint(4, 3))
    assert (p.x(), p.y(), p.z()) == pytest.approx((4, 0, 4))
    v, vid = G.closestVertex(line, VlmPoint(9, 9))
    assert v.x() == 10 and (vid.part, vid.ring, vid.vertex) == (0, 0, 1)
    v, vid = G.closestVertex(VlmLineString(), VlmPoint(9, 9))
    assert (vid.part, vid.ring, vid.vertex) == (-1, -1, -1)
    three = VlmLineString([VlmPoint(0, 0), VlmPoint(5, 0), VlmPoint(10, 0)])
    ok, prev, nxt = G.verticesAtDistance(three, 7)
    assert ok and (prev.vertex, nxt.vertex) == (1, 2)
    ok, prev, nxt = G.verticesAtDistance(three, 5)
    assert ok and prev.vertex == nxt.vertex == 1
    ok, prev, nxt = G.verticesAtDistance(three, 50)
    assert not ok


def test_extract_line_strings():
    g = VlmGeometry.fromWkt("GeometryCollection (Point (1 1), LineString (0 0, 1 1), "
                            "Polygon ((0 0, 4 0, 4 4, 0 0), (1 0.5, 2 0.5, 2 1, 1 0.5)), "
                            "CircularString (0 0, 1 1, 2 0))")
    lines = G.extractLineStrings(g.constGet())
    assert [type(l) for l in lines] == [VlmLineString] * 4
    assert lines[0].asWkt() == "LineString (0 0, 1 1)" and lines[2].numPoints() == 4
    assert lines[3].numPoints() > 3       # the arc is segmentized
    assert G.extractLineStrings(None) == []
    del g
    assert lines[1].asWkt() == "LineString (0 0, 4 0, 4 4, 0 0)"   # the lines are the list's own


def test_set_z_value_from_points_changes_the_point():
    pt = VlmPoint(1, 1)
    assert G.setZValueFromPoints([VlmPoint(0, 0), VlmPoint(0, 0, 5)], pt) is True
    assert pt.is3D() and pt.z() == 5
    other = VlmPoint(1, 1)
    assert G.setZValueFromPoints([VlmPoint(0, 0)], other) is False and not other.is3D()
    with pytest.raises(TypeError):
        G.setZValueFromPoints([VlmPointXY(0, 0)], other)
