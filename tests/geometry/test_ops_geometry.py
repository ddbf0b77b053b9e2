"""The geometry value class: building, export, Python protocol, conversion to points, lines and
polygons, and the coordinate list comparison."""

import struct

import pytest
from PyQt5.QtCore import QByteArray, QMetaObject, QPointF, QVariant
from PyQt5.QtGui import QPolygonF

from velm._core import (VlmGeometry, VlmLineString, VlmMultiPoint, VlmPoint, VlmPointXY,
                        VlmPolygon, VlmRectangle, VlmWkbTypes)

SQUARE = 'Polygon ((0 0, 10 0, 10 10, 0 10, 0 0))'


def test_null_geometry():
    g = VlmGeometry()
    assert g.isNull() and g.isEmpty()
    assert repr(g) == '<VlmGeometry: null>'
    assert bool(g) is True
    assert (VlmGeometry() == VlmGeometry()) is False
    assert g.wkbType() == VlmWkbTypes.Unknown
    assert g.asWkt() == ''
    assert g.constGet() is None and g.get() is None
    assert not g.equals(VlmGeometry())
    assert not g.isGeosEqual(VlmGeometry())
    assert VlmGeometry(None).isNull()


def test_from_wkt_and_export():
    g = VlmGeometry.fromWkt('Point (1 2)')
    assert not g.isNull() and g.wkbType() == VlmWkbTypes.Point
    assert g.type() == VlmWkbTypes.PointGeometry
    assert g.asWkt() == 'Point (1 2)'
    assert repr(g) == '<VlmGeometry: Point (1 2)>'
    assert g.equals(VlmGeometry.fromWkt('Point (1 2)'))
    assert '"Point"' in g.asJson() and VlmGeometry().asJson() == 'null'
    assert VlmGeometry.fromWkt('nonsense').isNull()
    wkb = g.asWkb()
    assert isinstance(wkb, QByteArray)
    h = VlmGeometry()
    h.fromWkb(wkb)
    assert h.equals(g)
    h.fromWkb(bytes(wkb))
    assert h.equals(g)
    h.fromWkb(b'\x01\x02')
    assert h.isNull()


def test_repr_shortened_at_1000_characters():
    pts = ', '.join('%d 0' % i for i in range(400))
    g = VlmGeometry.fromWkt('LineString (%s)' % pts)
    wkt = g.asWkt(17)
    assert len(wkt) > 1000
    assert repr(g) == '<VlmGeometry: %s...>' % wkt[:1000]


def test_factories():
    assert VlmGeometry.fromPointXY(VlmPointXY(1, 2)).asWkt() == 'Point (1 2)'
    line = VlmGeometry.fromPolylineXY([VlmPointXY(0, 0), VlmPointXY(3, 4)])
    assert line.wkbType() == VlmWkbTypes.LineString and line.length() == pytest.approx(5)
    z = VlmGeometry.fromPolyline([VlmPoint(0, 0, 1), VlmPoint(1, 1, 2)])
    assert z.wkbType() == VlmWkbTypes.LineStringZ
    mp = VlmGeometry.fromMultiPointXY([VlmPointXY(0, 0), VlmPointXY(1, 1)])
    assert mp.wkbType() == VlmWkbTypes.MultiPoint and mp.isMultipart()
    assert mp.asMultiPoint() == [VlmPointXY(0, 0), VlmPointXY(1, 1)]
    poly = VlmGeometry.fromPolygonXY([[VlmPointXY(0, 0), VlmPointXY(4, 0), VlmPointXY(4, 4), VlmPointXY(0, 4)]])
    assert poly.area() == pytest.approx(16)
    ml = VlmGeometry.fromMultiPolylineXY([[VlmPointXY(0, 0), VlmPointXY(1, 0)], [VlmPointXY(5, 5), VlmPointXY(5, 6)]])
    assert ml.wkbType() == VlmWkbTypes.MultiLineString and ml.length() == pytest.approx(2)
    mpoly = VlmGeometry.fromMultiPolygonXY([poly.asPolygon(), [[VlmPointXY(10, 10), VlmPointXY(11, 10), VlmPointXY(11, 11), VlmPointXY(10, 10)]]])
    assert mpoly.wkbType() == VlmWkbTypes.MultiPolygon and mpoly.area() == pytest.approx(16.5)
    assert len(mpoly.asMultiPolygon()) == 2
    rect = VlmGeometry.fromRect(VlmRectangle(1, 2, 3, 5))
    assert rect.area() == pytest.approx(6)
    assert rect.boundingBox() == VlmRectangle(1, 2, 3, 5)
    assert VlmGeometry.fromQPointF(QPointF(1.5, 2)).asPoint() == VlmPointXY(1.5, 2)
    closed = QPolygonF([QPointF(0, 0), QPointF(1, 0), QPointF(1, 1), QPointF(0, 0)])
    assert VlmGeometry.fromQPolygonF(closed).type() == VlmWkbTypes.PolygonGeometry
    assert VlmGeometry.fromQPolygonF(QPolygonF([QPointF(0, 0), QPointF(1, 0)])).type() == VlmWkbTypes.LineGeometry
    assert VlmGeometry.createPolylineFromQPolygonF(closed)[1] == VlmPointXY(1, 0)
    coll = VlmGeometry.collectGeometry([VlmGeometry.fromWkt('Point (1 1)'), VlmGeometry.fromWkt('Point (2 2)')])
    assert coll.wkbType() == VlmWkbTypes.MultiPoint
    assert [p.asWkt() for p in coll.asGeometryCollection()] == ['Point (1 1)', 'Point (2 2)']
    out = []
    assert VlmGeometry.convertPointList([VlmPointXY(1, 2)], out) is None and out == []


@pytest.mark.parametrize('bad', [
    lambda: VlmGeometry.fromPolylineXY([VlmPointXY(0, 0), 5]),
    lambda: VlmGeometry.fromPolylineXY('abc'),
    lambda: VlmGeometry.fromPointXY(None),
    lambda: VlmGeometry.fromWkt(5),
    lambda: VlmGeometry.fromRect(None),
    lambda: VlmGeometry.collectGeometry([VlmGeometry(), 1]),
])
def test_wrong_types_raise(bad):
    with pytest.raises(TypeError):
        bad()


def test_ownership_and_access():
    pt = VlmPoint(1, 2)
    g = VlmGeometry(geom=pt)
    assert g.constGet().asWkt() == 'Point (1 2)'
    assert isinstance(g.get(), VlmPoint)
    g.get().setX(7)
    assert g.asWkt() == 'Point (7 2)'
    copy = VlmGeometry(g)
    copy.get().setX(9)
    assert g.asWkt() == 'Point (7 2)' and copy.asWkt() == 'Point (9 2)'
    g.set(VlmLineString([VlmPointXY(0, 0), VlmPointXY(1, 1)]))
    assert g.wkbType() == VlmWkbTypes.LineString
    g.set(None)
    assert g.isNull()


def test_cached_geos_form_follows_changes():
    g = VlmGeometry.fromWkt(SQUARE)
    assert g.area() == pytest.approx(100)
    g.get().exteriorRing().setXAt(1, 20)
    assert g.area() == pytest.approx(150)
    copy = VlmGeometry(g)
    assert copy.area() == pytest.approx(150)
    g.set(VlmPolygon())
    assert g.area() == 0 and copy.area() == pytest.approx(150)


def test_as_point_polyline_polygon():
    with pytest.raises(ValueError, match='^Null geometry cannot be converted to a point.$'):
        VlmGeometry().asPoint()
    with pytest.raises(ValueError, match='^Null geometry cannot be converted to a polyline.$'):
        VlmGeometry().asPolyline()
    with pytest.raises(ValueError, match='^Null geometry cannot be converted to a polygon.$'):
        VlmGeometry().asPolygon()
    mp = VlmGeometry.fromWkt('MultiPoint ((1 1))')
    with pytest.raises(TypeError) as err:
        mp.asPoint()
    assert str(err.value) == VlmWkbTypes.displayString(VlmWkbTypes.MultiPoint) + \
        ' geometry cannot be converted to a point. Only Point types are permitted.'
    assert VlmGeometry.fromWkt('PointZM (1 2 3 4)').asPoint() == VlmPointXY(1, 2)
    arc = VlmGeometry.fromWkt('CircularString (0 0, 1 1, 2 0)').asPolyline()
    assert len(arc) > 3 and arc[0] == VlmPointXY(0, 0)
    assert len(VlmGeometry.fromWkt('CompoundCurve ((0 0, 1 0))').asPolyline()) == 2
    ml25 = VlmGeometry()
    ml25.fromWkb(struct.pack('<BIIBII6d', 1, 0x80000005, 1, 1, 0x80000002, 2, 0, 0, 0, 1, 1, 1))
    assert ml25.wkbType() == VlmWkbTypes.MultiLineString25D
    for g in (VlmGeometry.fromWkt('MultiLineString ((0 0, 1 1))'), ml25):
        with pytest.raises(TypeError, match='cannot be converted to a polyline. Only single line or curve types are permitted.'):
            g.asPolyline()
    tri = VlmGeometry.fromWkt('Triangle ((0 0, 1 0, 0 1, 0 0))').asPolygon()
    assert len(tri) == 1 and len(tri[0]) == 4
    assert VlmGeometry.fromWkt('CurvePolygon (CircularString (0 0, 1 1, 2 0, 1 -1, 0 0))').asPolygon()
    p25 = VlmGeometry()
    p25.fromWkb(struct.pack('<BIII12d', 1, 0x80000003, 1, 4, 0, 0, 1, 1, 0, 1, 0, 1, 1, 0, 0, 1))
    assert p25.wkbType() == VlmWkbTypes.Polygon25D
    assert p25.asPolygon()[0][1] == VlmPointXY(1, 0)
    with pytest.raises(TypeError, match='Only single polygon or curve polygon types are permitted.'):
        VlmGeometry.fromWkt('MultiPolygon (((0 0, 1 0, 0 1, 0 0)))').asPolygon()


def test_compare():
    p1, p2 = VlmPointXY(1, 2), VlmPointXY(3, 4)
    assert VlmGeometry.compare([], []) is False
    assert VlmGeometry.compare([p1, p2], [p1, p2]) is True
    assert VlmGeometry.compare([p1, p2], [p1, VlmPointXY(3, 4.1)]) is False
    assert VlmGeometry.compare([p1, p2], [p1, VlmPointXY(3, 4.1)], epsilon=0.2) is True
    assert VlmGeometry.compare([p1], [[p1]]) is False
    assert VlmGeometry.compare((p1,), (p1,)) is False
    assert VlmGeometry.compare([[p1, p2]], [[p1, p2]]) is True
    assert VlmGeometry.compare([[[p1]]], [[[p1]]]) is True
    assert VlmGeometry.compare(1, 'x') is False
    with pytest.raises(TypeError, match="index 1 has type 'int' but 'VlmPointXY' is expected"):
        VlmGeometry.compare([p1, 5], [p1, p1])


def test_variant_and_meta_object():
    g = VlmGeometry.fromWkt('Point (1 2)')
    v = QVariant(g)
    assert v.typeName() == 'VlmGeometry'
    assert v.value().equals(g)
    assert isinstance(VlmGeometry.staticMetaObject, QMetaObject)
    assert VlmGeometry.staticMetaObject is not VlmGeometry.staticMetaObject


def test_enumerations():
    assert VlmGeometry.Success == 0 and VlmGeometry.SplitCannotSplitPoint == 1013
    assert VlmGeometry.NothingHappened == 1000 and VlmGeometry.OperationResult.GeometryEngineError == 1005
    assert (VlmGeometry.SideLeft, VlmGeometry.SideRight) == (0, 1)
    assert (VlmGeometry.CapRound, VlmGeometry.CapFlat, VlmGeometry.CapSquare) == (1, 2, 3)
    assert (VlmGeometry.JoinStyleRound, VlmGeometry.JoinStyleMiter, VlmGeometry.JoinStyleBevel) == (1, 2, 3)
    assert (VlmGeometry.ValidatorVelmInternal, VlmGeometry.ValidatorGeos) == (0, 1)


def test_wrappers_outlive_the_value():
    import gc
    pt = VlmPoint(1, 2)
    g = VlmGeometry(geom=pt)
    del g
    gc.collect()
    assert pt.asWkt() == 'Point (1 2)'
    g = VlmGeometry.fromWkt('Polygon ((0 0, 1 0, 0 1, 0 0))')
    inner = g.get()
    ring = inner.exteriorRing()
    g.set(VlmPoint(5, 5))
    gc.collect()
    assert inner.area() == pytest.approx(0.5) and ring.numPoints() == 4
    h = VlmGeometry.fromWkt('Polygon ((0 0, 2 0, 0 2, 0 0))')
    ring2 = h.constGet().exteriorRing()
    del h
    gc.collect()
    assert ring2.numPoints() == 4
    # a part of another geometry is taken as a copy
    poly = VlmPolygon()
    poly.fromWkt('Polygon ((0 0, 3 0, 0 3, 0 0))')
    borrowed = VlmGeometry(poly.exteriorRing())
    del borrowed
    gc.collect()
    assert poly.exteriorRing().numPoints() == 4
    k = VlmGeometry.fromWkt('Point (1 1)')
    held = k.constGet()
    k.fromWkb(VlmGeometry.fromWkt('Point (3 3)').asWkb())
    assert held.asWkt() == 'Point (1 1)' and k.asWkt() == 'Point (3 3)'
