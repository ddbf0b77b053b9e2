"""Point geometry: construction, access, equality, text and binary forms, subclassing."""

import math

import pytest
from PyQt5.QtCore import QPointF
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmAbstractGeometry, VlmPoint, VlmWkbTypes, VlmVertexId,
                        VlmConstWkbPtr, VlmLineString)


def test_constructor_forms():
    p = VlmPoint()
    assert (p.x(), p.y()) == (0.0, 0.0)
    assert math.isnan(p.z()) and math.isnan(p.m())
    assert p.wkbType() == VlmWkbTypes.Point
    assert VlmPoint(1, 2, None, None) == VlmPoint(1, 2)
    assert VlmPoint(1, 2, float("nan")).wkbType() == VlmWkbTypes.Point
    assert VlmPoint(1, 2, 3).z() == 3.0
    assert VlmPoint(1, 2, 3).wkbType() == VlmWkbTypes.PointZ
    assert VlmPoint(1, 2, m=4).wkbType() == VlmWkbTypes.PointM
    assert VlmPoint(x=1, y=2, z=3, m=4).wkbType() == VlmWkbTypes.PointZM
    assert VlmPoint(QPointF(3, 4)).toQPointF() == QPointF(3, 4)
    c = VlmPoint(VlmPoint(5, 6, 7))
    assert (c.x(), c.y(), c.z()) == (5, 6, 7)


def test_constructor_refuses_bad_z():
    with pytest.raises(TypeError):
        VlmPoint(1, 2, "a")


@pytest.mark.parametrize("a, b, equal", [
    (VlmPoint(0, 0), VlmPoint(1e-8, 0), True),
    (VlmPoint(1e-8, 0), VlmPoint(0, 0), False),
    (VlmPoint(0, 0), VlmPoint(0, 0, 0), False),
    (VlmPoint(0, 0, m=1), VlmPoint(0, 0, m=1 + 2e-8), False),
    (VlmPoint(0, 0, m=1), VlmPoint(0, 0, m=1 + 5e-9), True),
    (VlmPoint(0, 0, None, None, VlmWkbTypes.PointZ), VlmPoint(0, 0, None, None, VlmWkbTypes.PointZ), True),
])
def test_equality_tolerance(a, b, equal):
    assert (a == b) is equal
    assert (a != b) is (not equal)


def test_equality_with_other_objects():
    nan = VlmPoint(float("nan"), 0)
    assert not (nan == nan)
    assert nan != nan
    p = VlmPoint(1, 2)
    assert not (p == VlmLineString([0, 1], [0, 1]))
    assert not (p == 5)
    assert p != 5
    assert not (p == None)  # noqa: E711


def test_setters_respect_type():
    p = VlmPoint(1, 2)
    p.setZ(5)
    assert math.isnan(p.z()) and p.wkbType() == VlmWkbTypes.Point
    pz = VlmPoint(1, 2, 3)
    pz.setM(4)
    assert math.isnan(pz.m())
    pz.setZ(9)
    pz.setX(7)
    pz.setY(8)
    assert (pz.x(), pz.y(), pz.z()) == (7, 8, 9)


def test_set_x_calls_python_clear_cache():
    calls = []

    class P(VlmPoint):
        def clearCache(self):
            calls.append(1)

    p = P(1, 2)
    p.setX(3)
    assert calls and p.x() == 3


def test_distances():
    a, b = VlmPoint(0, 0, 100), VlmPoint(3, 4, 0)
    assert a.distance(b) == 5.0
    assert a.distanceSquared(b) == 25.0
    assert a.distance(3, 4) == 5.0
    assert a.distance3D(b) == pytest.approx(math.sqrt(25 + 10000))
    assert VlmPoint(0, 0).azimuth(VlmPoint(0, 1)) == pytest.approx(0.0)
    assert VlmPoint(0, 0).azimuth(VlmPoint(1, 0)) == pytest.approx(90.0)
    q = VlmPoint(0, 0).project(1, 90)
    assert (q.x(), q.y()) == pytest.approx((1, 0))


def test_text_and_binary_forms():
    p = VlmPoint(1.5, -2, 3)
    assert p.asWkt() == "PointZ (1.5 -2 3)"
    assert p.asWkt(0) == "PointZ (2 -2 3)"
    assert repr(p) == "<VlmPoint: PointZ (1.5 -2 3)>"
    assert p.asJson() == '{"type": "Point", "coordinates": [1.5, -2, 3]}'
    q = VlmPoint()
    assert q.fromWkb(VlmConstWkbPtr(bytes(p.asWkb())))
    assert q == p
    r = VlmPoint()
    assert r.fromWkt("POINT ZM (1 2 3 4)")
    assert r.wkbType() == VlmWkbTypes.PointZM and r.m() == 4
    assert not r.fromWkt("LineString (1 2, 3 4)")
    doc = QDomDocument()
    assert p.asGml2(doc).tagName() == "gml:Point"
    assert p.asGml2(doc, ns="").tagName() == "Point"
    assert p.asGml3(doc, 17, "x").firstChild().toElement().tagName() == "x:pos"


def test_repr_is_never_shortened():
    p = VlmPoint(1.0 / 3, 2.0 / 3, 1e300)
    assert repr(p) == "<VlmPoint: %s>" % p.asWkt(17)
    assert len(repr(p)) > 300


def test_repr_uses_python_as_wkt():
    class P(VlmPoint):
        def asWkt(self, precision=17):
            return "short"

    assert repr(P()) == "<VlmPoint: short>"


def test_vertex_model():
    p = VlmPoint(1, 2)
    vid = VlmVertexId()
    found, vertex = p.nextVertex(vid)
    assert found and vertex == p
    assert (vid.part, vid.ring, vid.vertex) == (0, 0, 0)
    assert not p.nextVertex(vid)[0]
    dist, segpt, after, left = p.closestSegment(VlmPoint(4, 6))
    assert dist == 25.0 and segpt == p and isinstance(after, VlmVertexId)
    assert p.childGeometry(0) is None
    assert p.childCount() == 1
    assert p.vertexCount() == 1 and p.ringCount() == 1 and p.partCount() == 1


def test_narrowed_results_are_points():
    p = VlmPoint(1.26, 2.74)
    assert type(p.clone()) is VlmPoint
    s = p.snappedToGrid(0.5, 0.5)
    assert type(s) is VlmPoint and (s.x(), s.y()) == (1.5, 2.5)
    assert type(p.createEmptyWithSameType()) is VlmPoint
    assert type(p.toCurveType()) is VlmPoint


def test_z_and_m_operations():
    p = VlmPoint(1, 2)
    assert p.addZValue(5) and p.wkbType() == VlmWkbTypes.PointZ and p.z() == 5
    assert not p.addZValue(6)
    assert p.addMValue() and p.wkbType() == VlmWkbTypes.PointZM
    assert p.dropZValue() and p.wkbType() == VlmWkbTypes.PointM
    assert p.convertTo(VlmWkbTypes.Point) and p.wkbType() == VlmWkbTypes.Point
    assert not p.convertTo(VlmWkbTypes.LineString)
    p.swapXy()
    assert (p.x(), p.y()) == (2, 1)


def test_static_meta_object_is_new_each_read():
    a = VlmPoint.staticMetaObject
    b = VlmPoint.staticMetaObject
    assert a is not b
    assert a.className() == "VlmPoint"
