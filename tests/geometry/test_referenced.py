"""The referenced point and rectangle: coordinate values that carry a reference system."""

from velm._core import (VlmCoordinateReferenceSystem as Crs, VlmPointXY, VlmRectangle, VlmReferencedGeometryBase,
                        VlmReferencedPointXY, VlmReferencedRectangle, VlmVector)


def test_defaults():
    p = VlmReferencedPointXY()
    assert list(p) == [0.0, 0.0] and not p.crs().isValid()
    r = VlmReferencedRectangle()
    assert r.isNull() and not r.crs().isValid()
    assert not VlmReferencedGeometryBase().crs().isValid()
    assert VlmReferencedGeometryBase(Crs('EPSG:4326')).crs().authid() == 'EPSG:4326'


def test_point_behaves_as_its_bases():
    wgs, merc = Crs('EPSG:4326'), Crs('EPSG:3857')
    a = VlmReferencedPointXY(VlmPointXY(1, 2), wgs)
    b = VlmReferencedPointXY(point=VlmPointXY(1, 2), crs=merc)
    assert isinstance(a, VlmPointXY) and isinstance(a, VlmReferencedGeometryBase)
    assert a == b and a == VlmPointXY(1, 2)
    assert len(a) == 2 and a[1] == 2.0
    assert repr(a) == '<VlmPointXY: POINT(1 2)>'
    doubled = a * 2.0
    assert type(doubled) is VlmPointXY and list(doubled) == [2.0, 4.0]
    a *= 2.0
    assert isinstance(a, VlmReferencedPointXY) and a.crs() == wgs and list(a) == [2.0, 4.0]
    copy = VlmReferencedPointXY(a)
    assert copy.crs() == wgs and list(copy) == [2.0, 4.0]
    from_referenced = VlmReferencedPointXY(b, wgs)
    assert from_referenced.crs() == wgs


def test_rectangle_behaves_as_its_bases():
    wgs = Crs('EPSG:4326')
    r = VlmReferencedRectangle(VlmRectangle(0, 0, 2, 2), wgs)
    assert repr(r) == '<VlmRectangle: 0 0, 2 2>'
    assert type(r.buffered(1)) is VlmRectangle
    assert type(r + VlmVector(1, 1)) is VlmRectangle
    r.grow(1)
    r.combineExtentWith(VlmRectangle(0, 0, 5, 5))
    assert (r.xMinimum(), r.xMaximum()) == (-1, 5) and r.crs() == wgs
    first, second = r.crs(), r.crs()
    assert first is not second
    r.setCrs(Crs('EPSG:3857'))
    assert r.crs().authid() == 'EPSG:3857'
    assert r == VlmRectangle(-1, -1, 5, 5)
    assert VlmReferencedRectangle(r).crs().authid() == 'EPSG:3857'


def test_variants():
    from PyQt5.QtCore import QVariant
    v = QVariant(VlmPointXY(1, 2))
    assert v.typeName() == 'VlmPointXY'
    assert list(v.value()) == [1.0, 2.0]
    r = QVariant(VlmRectangle(0, 0, 1, 2))
    assert r.typeName() == 'VlmRectangle' and r.value() == VlmRectangle(0, 0, 1, 2)
    c = QVariant(Crs('EPSG:4326'))
    assert c.typeName() == 'VlmCoordinateReferenceSystem' and c.value().authid() == 'EPSG:4326'
    rp = QVariant(VlmReferencedPointXY(VlmPointXY(3, 4), Crs('EPSG:3857')))
    assert rp.typeName() in ('VlmReferencedPointXY', 'VlmPointXY')
    assert list(rp.value()) == [3.0, 4.0]
    rr = QVariant(VlmReferencedRectangle(VlmRectangle(0, 0, 1, 1), Crs('EPSG:3857')))
    assert rr.value() == VlmRectangle(0, 0, 1, 1)
