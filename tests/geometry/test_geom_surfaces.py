"""Curve polygons, polygons and triangles: rings, ownership, forms and measures."""

import gc

import pytest
from PyQt5 import sip
from PyQt5.QtCore import QPoint
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmAbstractGeometry, VlmCurvePolygon, VlmLineString, VlmPoint,
                        VlmPolygon, VlmSurface, VlmTriangle, VlmVertexId, VlmWkbTypes,
                        VlmConstWkbPtr, VlmMultiLineString, VlmRectangle, VlmCircularString,
                        VlmPointXY)

SQUARE = "Polygon ((0 0, 4 0, 4 4, 0 4, 0 0), (1 1, 2 1, 2 2, 1 1), (3 3, 3.5 3, 3.5 3.5, 3 3))"


@pytest.fixture
def poly():
    p = VlmPolygon()
    assert p.fromWkt(SQUARE)
    return p


def ring(*coords):
    return VlmLineString([c[0] for c in coords], [c[1] for c in coords])


def test_wkt_and_measures(poly):
    assert poly.asWkt() == SQUARE
    assert repr(poly) == "<VlmPolygon: %s>" % SQUARE
    assert poly.area() == pytest.approx(16 - 0.5 - 0.125)
    assert poly.perimeter() == pytest.approx(16 + (2 + 2 ** 0.5) + (1 + 0.5 ** 0.5))
    assert poly.numInteriorRings() == 2
    assert poly.ringCount() == 3 and poly.partCount() == 1
    assert poly.vertexCount(0, 1) == 4
    assert poly.boundingBox() == VlmRectangle(0, 0, 4, 4)
    assert poly.dimension() == 2


def test_ring_access_index_errors(poly):
    assert type(poly.exteriorRing()) is VlmLineString
    assert poly.interiorRing(1)[1] == VlmPoint(3.5, 3)
    for bad in (-1, 2):
        with pytest.raises(IndexError) as err:
            poly.interiorRing(bad)
        assert str(err.value) == str(bad)
    with pytest.raises(IndexError) as err:
        poly.removeInteriorRing(5)
    assert str(err.value) == "5"
    assert poly.numInteriorRings() == 2
    assert poly.removeInteriorRing(0)
    assert poly.numInteriorRings() == 1


def test_borrowed_ring_keeps_polygon_alive():
    p = VlmPolygon()
    p.fromWkt(SQUARE)
    r = p.exteriorRing()
    del p
    gc.collect()
    assert r.numPoints() == 5 and r[2] == VlmPoint(4, 4)


def test_removed_ring_seen_from_python_survives(poly):
    inner = poly.interiorRing(0)
    assert poly.removeInteriorRing(0)
    # the ring was handed back to Python rather than deleted
    assert inner.asWkt() == "LineString (1 1, 2 1, 2 2, 1 1)"


def test_added_rings_pass_to_the_polygon():
    p = VlmPolygon()
    ext = ring((0, 0), (10, 0), (10, 10), (0, 10), (0, 0))
    p.setExteriorRing(ext)
    p.addInteriorRing(ring((1, 1), (2, 1), (2, 2), (1, 1)))
    assert p.area() == pytest.approx(99.5)
    del ext
    gc.collect()
    assert p.exteriorRing().numPoints() == 5
    # replacing the exterior ring hands the old one back to Python, which still uses it
    old = p.exteriorRing()
    p.setExteriorRing(ring((0, 0), (1, 0), (1, 1), (0, 0)))
    assert old.numPoints() == 5
    assert p.area() == pytest.approx(0.5 - 0.5)


def test_wkb_round_trip(poly):
    other = VlmPolygon()
    assert other.fromWkb(VlmConstWkbPtr(bytes(poly.asWkb())))
    assert other == poly
    assert not VlmPolygon().fromWkb(VlmConstWkbPtr(bytes(poly.asWkb())[:-3]))


def test_curve_polygon_forms():
    cp = VlmCurvePolygon()
    assert cp.fromWkt("CurvePolygon ((0 0, 2 0, 2 2, 0 0))")
    assert cp.asWkt() == "CurvePolygon ((0 0, 2 0, 2 2, 0 0))"
    assert repr(cp).startswith("<VlmCurvePolygon: CurvePolygon")
    assert cp.area() == pytest.approx(2)
    assert type(cp.surfaceToPolygon()) is VlmPolygon
    assert type(cp.segmentize()) is VlmPolygon
    again = VlmCurvePolygon()
    assert again.fromWkb(VlmConstWkbPtr(bytes(cp.asWkb()))) and again == cp


def test_json_and_gml(poly):
    assert poly.asJson().startswith('{"type": "Polygon", "coordinates": [[[0, 0], [4, 0]')
    doc = QDomDocument()
    e = poly.asGml2(doc)
    assert e.tagName() == "gml:Polygon"
    assert e.firstChild().toElement().tagName() == "gml:outerBoundaryIs"
    assert poly.asGml3(doc, ns="").firstChild().toElement().tagName() == "exterior"


def test_boundary_and_types(poly):
    b = poly.boundary()
    assert type(b) is VlmMultiLineString and len(b) == 3
    single = VlmPolygon()
    single.fromWkt("Polygon ((0 0, 1 0, 1 1, 0 0))")
    assert type(single.boundary()) is VlmLineString
    assert type(poly.clone()) is VlmPolygon
    assert type(poly.toCurveType()) is VlmCurvePolygon
    assert type(VlmAbstractGeometry.clone(poly) if False else poly.createEmptyWithSameType()) is VlmPolygon


def test_vertex_editing(poly):
    assert poly.moveVertex(VlmVertexId(0, 0, 0), VlmPoint(-1, -1))
    assert poly.exteriorRing()[-1] == VlmPoint(-1, -1)
    assert poly.vertexAt(VlmVertexId(0, 1, 1)) == VlmPoint(2, 1)
    vid, seen = VlmVertexId(), 0
    while poly.nextVertex(vid)[0]:
        seen += 1
    assert seen == 13 and poly.nCoordinates() == 13
    assert poly.deleteVertex(VlmVertexId(0, 1, 0))
    assert poly.numInteriorRings() == 1


def test_bad_wkt():
    for text in ("Polygon ((0 0, 1 0, 1 1, 0 0)", "Polygon (0 0, 1 1)", "LineString (0 0, 1 1)",
                 "Polygon ((0 0, 1 0, 1 1, 0 0), (a))"):
        p = VlmPolygon()
        assert not p.fromWkt(text)
        assert p.isEmpty()


def test_triangle():
    t = VlmTriangle(VlmPoint(0, 0), VlmPoint(0, 5), VlmPoint(5, 5))
    assert t.asWkt() == "Triangle ((0 0, 0 5, 5 5, 0 0))"
    assert repr(t) == "<VlmPolygon: Triangle ((0 0, 0 5, 5 5, 0 0))>"
    assert t.medial().asWkt() == "Triangle ((0 2.5, 2.5 5, 2.5 2.5, 0 2.5))"
    assert VlmTriangle().asWkt() == "Triangle ( )"
    assert t.area() == pytest.approx(12.5)
    assert t.isRight() and t.isIsocele() and not t.isEquilateral()
    assert t.lengths() == pytest.approx([5, 5, 50 ** 0.5])
    assert t.vertexAt(3) == VlmPoint(0, 0)
    assert t.wkbType() == VlmWkbTypes.Triangle
    assert type(t.clone()) is VlmTriangle
    assert isinstance(t, VlmPolygon) and isinstance(t, VlmSurface)
    t.addInteriorRing(ring((1, 1), (2, 1), (2, 2), (1, 1)))
    assert t.numInteriorRings() == 0
    other = VlmTriangle()
    assert other.fromWkt(t.asWkt()) and other == t
    assert not other.fromWkt("Triangle ((0 0, 1 0, 1 1, 2 2, 0 0))")
    assert other.fromWkb(VlmConstWkbPtr(bytes(t.asWkb()))) and other == t


def test_surface_is_abstract():
    with pytest.raises(TypeError):
        VlmSurface()


def test_python_polygon_subclass():
    class P(VlmPolygon):
        def asWkt(self, precision=17):
            return "mine"

    assert repr(P()) == "<VlmPolygon: mine>"


def test_triangle_documented_results():
    t = VlmTriangle(VlmPoint(0, 0), VlmPoint(0, 5), VlmPoint(5, 5))
    assert t.lengths() == [5.0, 5.0, 7.0710678118654755]
    assert [round(a * 180 / 3.141592653589793, 9) for a in t.angles()] == [45, 90, 45]
    assert t.circumscribedCenter().asWkt() == "Point (2.5 2.5)"
    assert t.circumscribedRadius() == pytest.approx(3.5355339059327378)
    c = t.inscribedCenter()
    assert (c.x(), c.y()) == pytest.approx((1.46446609406726225, 3.53553390593273775))
    assert t.inscribedRadius() == pytest.approx(1.4644660940672622)
    assert t.orthocenter().asWkt() == "Point (0 5)"
    assert not t.isDegenerate()
    assert [m.endPoint() for m in t.medians()] == [VlmPoint(2.5, 5), VlmPoint(2.5, 2.5), VlmPoint(0, 2.5)]
    assert t.altitudes()[1].endPoint() == VlmPoint(2.5, 2.5)
    assert len(t.bisectors()) == 3
    empty = VlmTriangle()
    assert empty.lengths() == [] and empty.angles() == [] and empty.altitudes() == []
    assert empty.medians() == [] and empty.bisectors() == []
    assert empty.circumscribedRadius() == 0.0 and empty.inscribedRadius() == 0.0
    assert empty.circumscribedCenter().asWkt() == "Point (0 0)"
    assert empty.medial().asWkt() == "Triangle ( )"
    assert empty.isDegenerate()
    assert not (empty.isRight() or empty.isIsocele() or empty.isEquilateral() or empty.isScalene())
    assert VlmTriangle(VlmPoint(0, 0), VlmPoint(5, 5), VlmPoint(10, 10)).isDegenerate()
    assert VlmTriangle(VlmPoint(0, 0), VlmPoint(0, 0), VlmPoint(5, 5)).isDegenerate()


def test_borrowed_rings_survive_clear_and_parse(poly):
    ext, inner = poly.exteriorRing(), poly.interiorRing(1)
    poly.clear()
    assert poly.isEmpty()
    assert ext.numPoints() == 5 and inner.numPoints() == 4
    again = VlmPolygon()
    again.fromWkt(SQUARE)
    ring0 = again.interiorRing(0)
    assert again.fromWkt("Polygon ((0 0, 1 0, 1 1, 0 0))")
    assert ring0.asWkt() == "LineString (1 1, 2 1, 2 2, 1 1)"


def test_ring_dropped_by_the_library_raises_instead_of_crashing(poly):
    inner = poly.interiorRing(0)
    # a ring of four points loses its last vertex: the library drops the ring
    assert poly.deleteVertex(VlmVertexId(0, 1, 0))
    assert poly.numInteriorRings() == 1
    with pytest.raises(RuntimeError):
        inner.numPoints()
    small = poly.interiorRing(0)
    poly.removeInteriorRings(1.0)
    with pytest.raises(RuntimeError):
        small.asWkt()


def test_set_interior_rings_replaces_every_ring_and_adopts_the_new_ones(poly):
    old = poly.interiorRing(0)
    a = ring((1, 1), (3, 1), (3, 3), (1, 1))
    b = VlmCircularString(VlmPoint(0.5, 0.5), VlmPoint(1, 1), VlmPoint(0.5, 0.5))
    poly.setInteriorRings([a, b])
    assert poly.numInteriorRings() == 2
    assert poly.interiorRing(0) is a and not sip.ispyowned(a)
    # the polygon keeps straight rings: its own rule turns the arc into a line string
    assert type(poly.interiorRing(1)) is VlmLineString
    # a replaced ring that Python refers to goes back to Python instead of being deleted
    assert sip.ispyowned(old) and old.asWkt() == "LineString (1 1, 2 1, 2 2, 1 1)"
    del a, b
    gc.collect()
    assert poly.interiorRing(0).asWkt() == "LineString (1 1, 3 1, 3 3, 1 1)"
    poly.setInteriorRings([])
    assert poly.numInteriorRings() == 0 and poly.area() == pytest.approx(16)


def test_set_interior_rings_of_a_curve_polygon_keeps_curves():
    p = VlmCurvePolygon()
    assert p.fromWkt("CurvePolygon ((0 0, 10 0, 10 10, 0 10, 0 0))")
    arc = VlmCircularString(VlmPoint(1, 1), VlmPoint(2, 2), VlmPoint(1, 1))
    p.setInteriorRings([arc])
    assert p.interiorRing(0) is arc and p.asWkt().endswith("CircularString (1 1, 2 2, 1 1))")


def test_set_interior_rings_copies_rings_it_cannot_take(poly):
    own = poly.interiorRing(1)
    a = ring((1, 1), (3, 1), (3, 3), (1, 1))
    # the same ring twice, and a ring that this polygon holds: each held once, the others copied
    poly.setInteriorRings([a, a, own])
    assert poly.numInteriorRings() == 3
    assert poly.interiorRing(0) is a and poly.interiorRing(1) is not a
    assert poly.interiorRing(1) == a and poly.interiorRing(2) == own
    # the old ring went back to Python; the adopted one is the polygon's
    assert sip.ispyowned(own) and not sip.ispyowned(a)
    assert own.asWkt() == "LineString (3 3, 3.5 3, 3.5 3.5, 3 3)"


@pytest.mark.parametrize("rings", [
    lambda r: (r,),
    lambda r: [r, None],
    lambda r: [r, VlmPoint(1, 1)],
    lambda r: r,
])
def test_set_interior_rings_takes_a_list_of_curves_only(poly, rings):
    r = ring((1, 1), (3, 1), (3, 3), (1, 1))
    with pytest.raises(TypeError, match="argument 1 has unexpected type"):
        poly.setInteriorRings(rings(r))
    # nothing changed and nothing was taken
    assert poly.numInteriorRings() == 2 and sip.ispyowned(r)


class CountingBox(VlmPolygon):
    def __init__(self, box):
        super().__init__()
        self.box = box
        self.calls = 0

    def calculateBoundingBox(self):
        self.calls += 1
        if self.box is None:
            raise ValueError("no box")
        return self.box


@pytest.mark.parametrize("coords, calls", [
    ((0, 0, 2, 3), 1),
    ((), 3),
    ((0, 0, 0, 0), 3),
    (None, 3),
])
def test_null_computed_box_counts_as_not_computed(excepthook, coords, calls):
    box = VlmRectangle(*coords) if coords is not None else None
    s = CountingBox(box)
    expected = box if box is not None else VlmRectangle()
    for _ in range(3):
        assert s.boundingBox() == expected
    assert s.calls == calls
    s.clearCache()
    s.boundingBox()
    assert s.calls == calls + 1


def test_triangle_vertex_access_takes_an_index_only():
    t = VlmTriangle(VlmPoint(0, 0), VlmPoint(0, 5), VlmPoint(5, 5))
    assert t.vertexAt(1) == VlmPoint(0, 5)
    assert t.vertexAt(4) == VlmPoint(0, 0) and t.vertexAt(-1) == VlmPoint(0, 0)
    with pytest.raises(TypeError):
        t.vertexAt(VlmVertexId(0, 0, 1))
    # code written for any surface still reaches the vertex-id form through a base class
    assert VlmCurvePolygon.vertexAt(t, VlmVertexId(0, 0, 1)) == VlmPoint(0, 5)


def test_triangle_from_2d_points():
    t = VlmTriangle(VlmPointXY(0, 0), VlmPointXY(0, 5), VlmPointXY(5, 5))
    assert t.asWkt() == "Triangle ((0 0, 0 5, 5 5, 0 0))"
    k = VlmTriangle(p1=VlmPointXY(0, 0), p2=VlmPointXY(0, 5), p3=VlmPointXY(5, 5))
    assert k == t and k.wkbType() == VlmWkbTypes.Triangle
    assert VlmTriangle(QPoint(0, 0), QPoint(0, 5), QPoint(5, 5)) == t
    with pytest.raises(TypeError):
        VlmTriangle(VlmPoint(0, 0), VlmPointXY(0, 5), VlmPoint(5, 5))
