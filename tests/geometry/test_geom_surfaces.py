"""Curve polygons, polygons and triangles: rings, ownership, forms and measures."""

import gc

import pytest
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmAbstractGeometry, VlmCurvePolygon, VlmLineString, VlmPoint,
                        VlmPolygon, VlmSurface, VlmTriangle, VlmVertexId, VlmWkbTypes,
                        VlmConstWkbPtr, VlmMultiLineString, VlmRectangle)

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
