"""Ellipses, circles and regular polygons: values that produce geometries on request."""

import math

import pytest

from velm._core import (VlmCircle, VlmCircularString, VlmEllipse, VlmLineString, VlmPoint, VlmPointXY,
                        VlmPolygon, VlmRectangle, VlmRegularPolygon, VlmTriangle, VlmWkbTypes)


def xy(p):
    return (round(p.x(), 9) + 0.0, round(p.y(), 9) + 0.0)


class TestEllipse:
    def test_default(self):
        e = VlmEllipse()
        c = e.center()
        assert (c.x(), c.y()) == (0, 0) and math.isnan(c.z()) and math.isnan(c.m())
        assert (e.semiMajorAxis(), e.semiMinorAxis(), e.azimuth()) == (0.0, 0.0, 90.0)
        assert e.isEmpty() and math.isnan(e.eccentricity())

    def test_construction_and_measures_against_the_formulas(self):
        e = VlmEllipse(VlmPoint(1, 2), 5, 3)
        assert e.azimuth() == 90.0
        assert VlmEllipse(center=VlmPoint(1, 2), semiMajorAxis=5, semiMinorAxis=3, azimuth=30).azimuth() == 30.0
        a, b = 5, 3
        assert e.area() == pytest.approx(math.pi * a * b)
        assert e.perimeter() == pytest.approx(math.pi * (3 * (a + b) - math.sqrt((3 * a + b) * (a + 3 * b))))
        assert e.focusDistance() == pytest.approx(4)
        assert e.eccentricity() == pytest.approx(0.8)
        assert sorted(xy(f) for f in e.foci()) == [(-3, 2), (5, 2)]
        assert [xy(q) for q in e.quadrant()] == [(6, 2), (1, -1), (-4, 2), (1, 5)]
        bb = e.boundingBox()
        assert (bb.xMinimum(), bb.yMinimum(), bb.xMaximum(), bb.yMaximum()) == pytest.approx((-4, -1, 6, 5))

    def test_semi_minor_larger_swaps_the_axes(self):
        e = VlmEllipse(VlmPoint(0, 0), 2, 5, 10)
        assert (e.semiMajorAxis(), e.semiMinorAxis(), e.azimuth()) == pytest.approx((5, 2, 100))
        e.setSemiMinorAxis(7)
        assert (e.semiMajorAxis(), e.semiMinorAxis(), e.azimuth()) == pytest.approx((7, 5, 190))
        e.setAzimuth(-90)
        assert e.azimuth() == pytest.approx(270)

    def test_segmented_geometries(self):
        e = VlmEllipse(VlmPoint(0, 0), 4, 2, 0)   # major axis to the north
        pts = e.points()
        assert len(pts) == 36
        for p in pts:   # every point lies on the ellipse
            assert (p.y() / 4) ** 2 + (p.x() / 2) ** 2 == pytest.approx(1)
        assert xy(pts[0]) == (0, 4)
        assert len(e.points(segments=8)) == 8 and e.points(2) == []
        line = e.toLineString()
        assert isinstance(line, VlmLineString) and line.numPoints() == 37 and line.isClosed()
        poly = e.toPolygon(64)
        assert isinstance(poly, VlmPolygon) and poly.area() == pytest.approx(e.area(), rel=0.01)
        box = e.orientedBoundingBox()
        assert box.area() == pytest.approx(4 * 4 * 2)
        assert VlmEllipse().toPolygon().isEmpty()
        with pytest.raises((TypeError, OverflowError)):
            e.points(-1)

    def test_static_constructors(self):
        e = VlmEllipse.fromCenterPoint(VlmPoint(0, 0), VlmPoint(3, 4))
        assert (e.semiMajorAxis(), e.semiMinorAxis()) == (4, 3)
        e = VlmEllipse.fromFoci(VlmPoint(-4, 0), VlmPoint(4, 0), VlmPoint(0, 3))
        assert (e.semiMajorAxis(), e.semiMinorAxis(), e.azimuth()) == pytest.approx((5, 3, 90))
        e = VlmEllipse.fromExtent(VlmPoint(0, 0), VlmPoint(10, 4))
        assert xy(e.center()) == (5, 2) and (e.semiMajorAxis(), e.semiMinorAxis()) == (5, 2)
        e = VlmEllipse.fromCenter2Points(VlmPoint(0, 0, 7), VlmPoint(0, 5), VlmPoint(2, 0))
        assert (e.semiMajorAxis(), e.semiMinorAxis(), e.azimuth()) == pytest.approx((5, 2, 0))
        assert e.center().z() == 7

    def test_center_is_a_copy_and_set_center_takes_the_point_whole(self):
        e = VlmEllipse(VlmPoint(1, 2), 5, 3)
        c = e.center()
        c.setX(9)
        assert e.center().x() == 1
        e.setCenter(VlmPoint(4, 5, 6, 7))
        c = e.center()
        assert c.wkbType() == VlmWkbTypes.PointZM and (c.z(), c.m()) == (6, 7)
        assert (e.semiMajorAxis(), e.azimuth()) == (5, 90)

    def test_repr_comparisons_and_copies(self):
        e = VlmEllipse(VlmPoint(1, 2), 5, 3)
        assert repr(e) == "<VlmEllipse: %s>" % e.toString(17, 17, 2)
        assert e.toString(2, 1, 0) == "Ellipse (Center: Point (1 2), Semi-Major Axis: 5.0, Semi-Minor Axis: 3.0, Azimuth: 90)"
        assert e == VlmEllipse(e) and not e != VlmEllipse(e)
        assert e != VlmEllipse(VlmPoint(1, 2), 5, 2)
        assert (e == 5) is False and (e != 5) is True
        with pytest.raises(TypeError):
            VlmEllipse(None, 1, 1)

    def test_python_subclass(self, excepthook):
        class Fixed(VlmEllipse):
            def toString(self, *args):
                return "fixed"

        assert repr(Fixed()) == "<VlmEllipse: fixed>"

        class Failing(VlmEllipse):
            def toString(self, *args):
                raise ValueError("no text")

        assert repr(Failing()) == "<VlmEllipse: >"
        assert excepthook and excepthook[0][0] is ValueError

        class Custom(VlmEllipse):
            # the library's segmentations read the points and the emptiness through these
            def points(self, segments=36):
                if segments == 5:
                    raise ValueError("no points")
                return [VlmPoint(0, 0), VlmPoint(1, 0), VlmPoint(1, 1)]

            def isEmpty(self):
                return True

        c = Custom(VlmPoint(0, 0), 2, 1)
        assert c.toLineString().asWkt() == "LineString (0 0, 1 0, 1 1, 0 0)"
        assert c.toLineString(5).isEmpty()            # a failing override gives an empty vector
        assert math.isnan(c.eccentricity())
        assert len(excepthook) == 2


class TestCircle:
    def test_construction(self):
        c = VlmCircle(VlmPoint(0, 0), 2)
        assert (c.radius(), c.azimuth()) == (2.0, 0.0)
        assert VlmCircle(center=VlmPoint(0, 0), radius=2, azimuth=45).azimuth() == 45.0
        assert isinstance(c, VlmEllipse)
        c.setRadius(-3)
        assert (c.radius(), c.semiMajorAxis(), c.semiMinorAxis()) == (3.0, 3.0, 3.0)
        c.setSemiMinorAxis(4)
        assert (c.semiMajorAxis(), c.semiMinorAxis()) == (4, 4)
        assert VlmCircle().isEmpty()

    def test_measures(self):
        c = VlmCircle(VlmPoint(1, 1), 2)
        assert c.area() == pytest.approx(4 * math.pi) and c.perimeter() == pytest.approx(4 * math.pi)
        bb = c.boundingBox()
        assert (bb.xMinimum(), bb.yMinimum(), bb.xMaximum(), bb.yMaximum()) == (-1, -1, 3, 3)
        assert [xy(p) for p in c.northQuadrant()] == [(1, 3), (3, 1), (1, -1), (-1, 1)]
        assert c.contains(VlmPoint(2, 2)) and not c.contains(VlmPoint(3, 3))
        assert c.contains(point=VlmPoint(3, 1), epsilon=0)

    def test_from_points_against_computed_values(self):
        # circumcircle of a 3-4-5 right triangle: the hypotenuse is the diameter
        c = VlmCircle.from3Points(VlmPoint(0, 0), VlmPoint(4, 0), VlmPoint(0, 3))
        assert xy(c.center()) == (2, 1.5) and c.radius() == pytest.approx(2.5)
        c = VlmCircle.from3Points(VlmPoint(1, 0, 5), VlmPoint(0, 1, 6), VlmPoint(-1, 0))
        assert xy(c.center()) == (0, 0) and c.center().z() == 5 and not c.center().isMeasure()
        assert VlmCircle.from3Points(VlmPoint(0, 0), VlmPoint(1, 1), VlmPoint(2, 2)).isEmpty()
        c = VlmCircle.from2Points(VlmPoint(0, 0), VlmPoint(0, 4))
        assert xy(c.center()) == (0, 2) and c.radius() == 2 and c.azimuth() == pytest.approx(0)
        c = VlmCircle.fromCenterPoint(VlmPoint(0, 0), VlmPoint(3, 0))
        assert c.radius() == 3 and c.azimuth() == pytest.approx(90)
        c = VlmCircle.fromCenterDiameter(VlmPoint(1, 1, 2), 6, 30)
        assert (c.radius(), c.azimuth(), c.center().z()) == (3, 30, 2)
        c = VlmCircle.fromExtent(VlmPoint(0, 0), VlmPoint(4, 4))
        assert xy(c.center()) == (2, 2) and c.radius() == 2
        assert VlmCircle.fromExtent(VlmPoint(0, 0), VlmPoint(4, 2)).isEmpty()
        # incircle of the 3-4-5 triangle: radius (3 + 4 - 5) / 2 = 1 at (1, 1)
        c = VlmCircle.from3Tangents(VlmPoint(0, 0), VlmPoint(4, 0), VlmPoint(4, 0), VlmPoint(0, 3),
                                    VlmPoint(0, 3), VlmPoint(0, 0))
        assert xy(c.center()) == (1, 1) and c.radius() == pytest.approx(1)
        assert VlmCircle.from3Tangents(VlmPoint(0, 0), VlmPoint(1, 0), VlmPoint(0, 1), VlmPoint(1, 1),
                                       VlmPoint(0, 0), VlmPoint(0, 1)).isEmpty()
        # an obtuse triangle: the smallest circle has the longest side as diameter
        c = VlmCircle.minimalCircleFrom3Points(VlmPoint(0, 0), VlmPoint(10, 0), VlmPoint(5, 1))
        assert xy(c.center()) == (5, 0) and c.radius() == pytest.approx(5)
        c = VlmCircle.minimalCircleFrom3Points(VlmPoint(0, 0), VlmPoint(4, 0), VlmPoint(2, 3))
        assert c.radius() == pytest.approx(VlmCircle.from3Points(VlmPoint(0, 0), VlmPoint(4, 0), VlmPoint(2, 3)).radius())

    def test_intersections_and_tangents(self):
        a, b = VlmCircle(VlmPoint(0, 0), 5), VlmCircle(VlmPoint(8, 0), 5)
        n, p1, p2 = a.intersections(b)
        assert n == 2 and sorted([xy(p1), xy(p2)]) == [(4, -3), (4, 3)]
        n, p1, p2 = a.intersections(VlmCircle(VlmPoint(100, 0), 1))
        assert n == 0 and (p1.x(), p1.y()) == (0, 0) and math.isnan(p1.z()) and math.isnan(p2.m())
        za, zb = VlmCircle(VlmPoint(0, 0, 1), 5), VlmCircle(VlmPoint(8, 0, 2), 5)
        assert za.intersections(zb, useZ=True)[0] == 0 and za.intersections(zb)[0] == 2
        zc = VlmCircle(VlmPoint(8, 0, 1), 5)
        n, p1, _ = za.intersections(zc, True)
        assert n == 2 and p1.z() == 1
        found, t1, t2 = a.tangentToPoint(VlmPointXY(10, 0))
        assert found and t1.distance(VlmPointXY(0, 0)) == pytest.approx(5)
        found, t1, t2 = a.tangentToPoint(VlmPointXY(1, 0))
        assert not found and (t1.x(), t1.y(), t2.x(), t2.y()) == (0, 0, 0, 0)
        res = a.outerTangents(VlmCircle(VlmPoint(20, 0), 5))
        assert len(res) == 5 and res[0] == 2
        assert sorted(round(p.y(), 9) for p in res[1:]) == [-5, -5, 5, 5]
        assert a.outerTangents(VlmCircle(VlmPoint(0, 0), 1))[0] == 0

    def test_circular_string(self):
        c = VlmCircle(VlmPoint(0, 0), 1, 90)
        cs = c.toCircularString()
        assert isinstance(cs, VlmCircularString) and cs.numPoints() == 5
        assert xy(cs.startPoint()) == (0, 1)
        assert xy(c.toCircularString(oriented=True).startPoint()) == (1, 0)
        assert cs.length() == pytest.approx(2 * math.pi)

    def test_text_and_comparisons(self):
        c = VlmCircle(VlmPoint(1, 2), 3)
        assert repr(c) == "<VlmCircle: %s>" % c.toString(17, 17, 2)
        assert c.toString(pointPrecision=3, radiusPrecision=1, azimuthPrecision=0) == "Circle (Center: Point (1 2), Radius: 3.0, Azimuth: 0)"
        with pytest.raises(TypeError):
            c.toString(axisPrecision=3)
        assert c == VlmEllipse(c.center(), c.radius(), c.radius(), c.azimuth())
        assert c == VlmCircle(c) and c != VlmCircle(VlmPoint(1, 2), 4)

    def test_triangle_circles(self):
        t = VlmTriangle(VlmPoint(0, 0), VlmPoint(0, 4), VlmPoint(3, 0))
        cc, ic = t.circumscribedCircle(), t.inscribedCircle()
        assert isinstance(cc, VlmCircle) and xy(cc.center()) == (1.5, 2) and cc.radius() == pytest.approx(2.5)
        assert xy(ic.center()) == (1, 1) and ic.radius() == pytest.approx(1)
        assert VlmTriangle().circumscribedCircle().isEmpty() and VlmTriangle().inscribedCircle().isEmpty()


class TestRegularPolygon:
    def test_default(self):
        p = VlmRegularPolygon()
        assert p.numberSides() == 0 and p.radius() == 0.0 and p.isEmpty()
        assert math.isnan(p.center().z()) and math.isnan(p.firstVertex().m())
        assert math.isnan(p.apothem())
        assert p.points() == [] and p.triangulate() == [] and p.area() == 0 and p.perimeter() == 0
        assert VlmRegularPolygon.InscribedCircle == 0 and VlmRegularPolygon.CircumscribedCircle == 1

    def test_hexagon_against_the_formulas(self):
        p = VlmRegularPolygon(VlmPoint(0, 0), 2, 0, 6, VlmRegularPolygon.InscribedCircle)
        assert xy(p.firstVertex()) == (0, 2)
        assert p.apothem() == 2 * 0.8660254037844387
        assert p.length() == pytest.approx(2) and p.perimeter() == pytest.approx(12)
        assert p.area() == pytest.approx(3 * math.sqrt(3) / 2 * 4)
        assert (p.interiorAngle(), p.centralAngle()) == pytest.approx((120, 60))
        pts = p.points()
        assert len(pts) == 6 and all(math.hypot(q.x(), q.y()) == pytest.approx(2) for q in pts)
        ring = p.toLineString()
        assert ring.numPoints() == 7 and ring.isClosed()
        assert p.toPolygon().area() == pytest.approx(p.area())
        tris = p.triangulate()
        assert len(tris) == 6 and all(isinstance(t, VlmTriangle) for t in tris)
        assert sum(t.area() for t in tris) == pytest.approx(p.area())
        assert p.circumscribedCircle().radius() == 2 and p.inscribedCircle().radius() == pytest.approx(p.apothem())

    def test_other_constructors(self):
        p = VlmRegularPolygon(center=VlmPoint(0, 0), radius=1, azimuth=0, numberSides=4,
                              circle=VlmRegularPolygon.CircumscribedCircle)
        assert p.apothem() == pytest.approx(1) and p.radius() == pytest.approx(math.sqrt(2))
        assert xy(p.firstVertex()) == (-1, 1)
        p = VlmRegularPolygon(VlmPoint(0, 0), VlmPoint(0, 3), 5, VlmRegularPolygon.InscribedCircle)
        assert p.radius() == 3 and xy(p.firstVertex()) == (0, 3)
        sq = VlmRegularPolygon(VlmPoint(0, 0), VlmPoint(1, 0), 4)
        assert sorted(xy(q) for q in sq.points()) == [(0, -1), (0, 0), (1, -1), (1, 0)]
        assert sq.length() == pytest.approx(1)
        assert VlmRegularPolygon(VlmPoint(0, 0), 2, 0, 2, VlmRegularPolygon.InscribedCircle).isEmpty()
        with pytest.raises(TypeError):
            VlmRegularPolygon(VlmPoint(0, 0), 2, 0, 6)
        with pytest.raises((TypeError, OverflowError)):
            VlmRegularPolygon(VlmPoint(0, 0), VlmPoint(1, 0), -4)

    def test_setters(self):
        p = VlmRegularPolygon(VlmPoint(0, 0), 2, 90, 6, VlmRegularPolygon.InscribedCircle)
        p.setNumberSides(2)
        assert p.numberSides() == 6
        with pytest.raises((TypeError, OverflowError)):
            p.setNumberSides(-1)
        p.setCenter(VlmPoint(10, 0))
        assert xy(p.firstVertex()) == (12, 0) and p.radius() == 2
        p.setRadius(5)
        assert xy(p.center()) == (10, 0) and xy(p.firstVertex()) == (15, 0)
        p.setFirstVertex(VlmPoint(0, 0))
        assert xy(p.center()) == (-5, 0) and p.radius() == 5
        c = p.center()
        c.setX(99)
        assert p.center().x() == -5

    def test_triangles(self):
        t = VlmRegularPolygon(VlmPoint(0, 0), 2, 0, 3, VlmRegularPolygon.InscribedCircle)
        assert t.apothem() == 1.0000000000000002
        tri = t.toTriangle()
        assert isinstance(tri, VlmTriangle) and tri.isEquilateral() and tri.area() == pytest.approx(t.area())
        square = VlmRegularPolygon(VlmPoint(0, 0), 2, 0, 4, VlmRegularPolygon.InscribedCircle)
        assert square.toTriangle().isEmpty()

    def test_huge_side_counts_give_empty_geometries(self):
        p = VlmRegularPolygon(VlmPoint(0, 0), 2, 0, 4000000000, VlmRegularPolygon.InscribedCircle)
        assert p.numberSides() == 4000000000 and not p.isEmpty()
        assert p.points() == [] and p.triangulate() == [] and p.toPolygon().isEmpty()
        assert p.area() == pytest.approx(4 * math.pi)
        assert p.toString(pointPrecision=2147483647, radiusPrecision=2147483647, anglePrecision=-5).startswith("RegularPolygon")
        e = VlmEllipse(VlmPoint(0, 0), 2, 1)
        assert e.points(4000000000) == [] and e.toLineString(4000000000).isEmpty()
        assert e.toString(2147483647, 2147483647, 2147483647).startswith("Ellipse")

    def test_comparisons_and_text(self):
        p = VlmRegularPolygon(VlmPoint(0, 0), 2, 0, 6, VlmRegularPolygon.InscribedCircle)
        assert p == VlmRegularPolygon(p) and not p != VlmRegularPolygon(p)
        assert p != VlmRegularPolygon(VlmPoint(0, 0), 2, 0, 5, VlmRegularPolygon.InscribedCircle)
        assert (p == 5) is False and (p != 5) is True
        assert repr(p).startswith("<velm._core.VlmRegularPolygon object")
        assert p.toString(1, 1, 0) == "RegularPolygon (Center: Point (0 0), First Vertex: Point (0 2), Radius: 2.0, Azimuth: 0)"
        assert VlmRegularPolygon().toString() == "Empty"
