"""VlmRectangle and VlmBox3d: normalisation, null states, algebra and fuzzy comparison."""

import math
import sys

import pytest
from PyQt5.QtCore import QRectF

from velm._core import VlmBox3d, VlmPointXY, VlmRectangle, VlmVector

DBL_MAX = sys.float_info.max
EPS = 2.0 ** -50


def bounds(r):
    return (r.xMinimum(), r.yMinimum(), r.xMaximum(), r.yMaximum())


def test_constructors_and_null_states():
    assert VlmRectangle().isNull() and VlmRectangle().isEmpty()
    assert VlmRectangle(0, 0, 0, 0).isNull()
    r = VlmRectangle(5)
    assert bounds(r) == (0, 0, 5, 0) and r.isEmpty() and not r.isNull()
    assert bounds(VlmRectangle(VlmPointXY(3, 4), VlmPointXY(1, 2))) == (1, 2, 3, 4)
    assert bounds(VlmRectangle(QRectF(0, 0, -2, 1))) == (0, 0, -2, 1)
    assert bounds(VlmRectangle(3, 4, 1, 2)) == (1, 2, 3, 4)
    copy = VlmRectangle(r)
    copy.setXMaximum(9)
    assert r.xMaximum() == 5
    with pytest.raises(TypeError):
        VlmRectangle((0, 0, 1, 1))


def test_minimal_state():
    r = VlmRectangle(1, 2, 3, 4)
    r.setMinimal()
    assert r.isNull() and r.isEmpty()
    r.normalize()
    assert bounds(r) == (DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX)
    r.include(VlmPointXY(2, 3))
    assert bounds(r) == (2, 3, -DBL_MAX, 3)
    r.setMinimal()
    r.combineExtentWith(2, 3)
    assert bounds(r) == (2, 3, 2, 3)


def test_null_detection_is_fuzzy():
    r = VlmRectangle()
    r.set(1e-17, 0, -1e-17, 0)
    assert r.isNull()
    assert bounds(r) == (1e-17, 0, -1e-17, 0)


def test_combine_extent():
    r = VlmRectangle(1, 1, 2, 2)
    n = VlmRectangle()
    n.combineExtentWith(r)
    assert bounds(n) == bounds(r)
    r.combineExtentWith(VlmRectangle())
    assert bounds(r) == (1, 1, 2, 2)
    r.combineExtentWith(VlmRectangle(0, 1.5, 1.5, 3))
    assert bounds(r) == (0, 1, 2, 3)
    p = VlmRectangle()
    p.combineExtentWith(VlmPointXY(4, 5))
    assert bounds(p) == (4, 5, 4, 5)
    # a NaN bound of the other rectangle keeps this rectangle's value
    q = VlmRectangle(0, 0, 1, 1)
    other = VlmRectangle(0, 0, 1, 1)
    other.setXMinimum(float('nan'))
    q.combineExtentWith(other)
    assert q.xMinimum() == 0
    # with a point, a NaN bound is replaced
    q.setXMinimum(float('nan'))
    q.combineExtentWith(5, 0.5)
    assert q.xMinimum() == 5


def test_intersection_and_containment():
    a = VlmRectangle(0, 0, 2, 2)
    b = VlmRectangle(2, 2, 4, 4)
    assert a.intersects(b)
    assert bounds(a.intersect(b)) == (2, 2, 2, 2)
    c = VlmRectangle(3, 3, 4, 4)
    assert not a.intersects(c)
    assert bounds(a.intersect(c)) == (0, 0, 0, 0)
    assert a.contains(VlmRectangle(0, 0, 2, 1))
    assert a.contains(VlmPointXY(2, 0)) and a.contains(p=VlmPointXY(1, 1))
    assert not a.contains(VlmPointXY(float('nan'), 1))


def test_sizes_and_scaling():
    r = VlmRectangle(0, 0, 4, 2)
    assert (r.width(), r.height(), r.area(), r.perimeter()) == (4, 2, 8, 12)
    assert list(r.center()) == [2.0, 1.0]
    s = VlmRectangle(r)
    s.scale(2)
    assert bounds(s) == (-2, -1, 6, 3)
    s = VlmRectangle(r)
    s.scale(2, None)
    assert bounds(s) == (-2, -1, 6, 3)
    s = VlmRectangle(r)
    s.scale(2, VlmPointXY(0, 0))
    assert bounds(s) == (-4, -2, 4, 2)
    s = VlmRectangle(r)
    s.scale(0.5, 0, 0)
    assert bounds(s) == (-1, -0.5, 1, 0.5)
    s = VlmRectangle(r)
    s.scale(-1)
    assert s.xMinimum() > s.xMaximum()
    assert bounds(r.scaled(2)) == (-2, -1, 6, 3)
    sq = VlmRectangle(0, 0, 4, 4)
    assert bounds(sq.buffered(-10)) == (-6, -6, 10, 10)
    sq.grow(-10)
    assert bounds(sq) == (10, 10, -6, -6) and sq.isEmpty()


def test_invert_finite_and_setters():
    r = VlmRectangle(1, 2, 3, 4)
    r.invert()
    assert bounds(r) == (2, 1, 4, 3)
    assert r.isFinite()
    r.setYMaximum(float('inf'))
    assert not r.isFinite()
    r.set(VlmPointXY(5, 6), VlmPointXY(1, 2))
    assert bounds(r) == (1, 2, 5, 6)


def test_equality_depends_on_side_at_the_boundary():
    r = VlmRectangle(1, 1, 2, 2)
    assert r == VlmRectangle(1, 1, 2, 2) and not r != VlmRectangle(1, 1, 2, 2)
    # at 0.5 the spacing of doubles is finer than 2^-50, so the difference is exactly 2^-50
    a = VlmRectangle(0.5, 0, 0.5, 0)
    b = VlmRectangle(0.5, 0, 0.5, 0)
    b.setXMinimum(0.5 + EPS)
    assert (b.xMinimum() - a.xMinimum()) == EPS
    assert a == b and not b == a
    assert b != a
    n = VlmRectangle(0, 0, 1, 1)
    n.setXMinimum(float('nan'))
    assert not n == n and n != n
    assert not (r == (1, 1, 2, 2))


def test_vector_operators():
    r = VlmRectangle(0, 0, 1, 1)
    assert bounds(r + VlmVector(1, 2)) == (1, 2, 2, 3)
    assert bounds(r - VlmVector(1, 2)) == (-1, -2, 0, -1)
    before = id(r)
    r += VlmVector(1, 1)
    assert id(r) == before and bounds(r) == (1, 1, 2, 2)
    r -= VlmVector(1, 1)
    assert bounds(r) == (0, 0, 1, 1)
    with pytest.raises(TypeError):
        r += 1


def test_texts_and_wkt():
    r = VlmRectangle(1, 2, 3.5, 4)
    assert r.asWktCoordinates() == '1 2, 3.5 4'
    assert r.asWktPolygon() == 'POLYGON((1 2, 3.5 2, 3.5 4, 1 4, 1 2))'
    assert repr(r) == '<VlmRectangle: 1 2, 3.5 4>'
    assert bounds(VlmRectangle.fromWkt(r.asWktPolygon())) == (1, 2, 3.5, 4)
    assert VlmRectangle.fromWkt('POINT(1 2)').isNull()
    assert VlmRectangle.fromWkt('not wkt').isNull()
    assert r.toString(1) == '1.0,2.0 : 3.5,4.0'
    assert bounds(VlmRectangle.fromCenterAndSize(VlmPointXY(0, 0), 4, 2)) == (-2, -1, 2, 1)
    q = r.toRectF()
    assert (q.x(), q.y(), q.width(), q.height()) == (1, 2, 2.5, 2)
    assert bounds(VlmRectangle(0.9, 1.2, 3.1, 3.9).snappedToGrid(1)) == (1, 1, 3, 4)


def test_box3d():
    b = VlmBox3d()
    assert (b.xMinimum(), b.zMaximum(), b.volume()) == (0, 0, 0)
    b = VlmBox3d(VlmRectangle(0, 0, 2, 3))
    assert (b.width(), b.height(), b.depth(), b.zMinimum()) == (2, 3, 0, 0)
    assert b.is2d()
    b = VlmBox3d(1, 2, 3, 4, 6, 8)
    assert (b.width(), b.height(), b.depth(), b.volume()) == (3, 4, 5, 60)
    inv = VlmBox3d(xmin=5, xmax=1, ymax=1, zmax=1)
    assert inv.width() == -4 and inv.volume() < 0
    assert bounds(inv.toRectangle()) == (5, 0, 1, 1)
    inv.normalize()
    assert inv.xMinimum() == 1 and inv.xMaximum() == 5
    copy = VlmBox3d(b)
    copy.setZMaximum(100)
    assert b.zMaximum() == 8 and copy != b
    assert copy == VlmBox3d(1, 2, 3, 4, 6, 100)
    assert b.intersects(VlmBox3d(0, 0, 0, 2, 3, 4))
    i = b.intersect(VlmBox3d(0, 0, 0, 2, 3, 4))
    assert (i.xMinimum(), i.xMaximum(), i.zMinimum(), i.zMaximum()) == (1, 2, 3, 4)
    assert b.contains(VlmBox3d(2, 3, 4, 3, 4, 5))
    assert not (b == VlmRectangle(1, 2, 4, 6)) and b != VlmRectangle(1, 2, 4, 6)
    r3 = VlmRectangle(0, 0, 1, 1).toBox3d(-1, 2)
    assert (r3.zMinimum(), r3.zMaximum(), r3.xMaximum()) == (-1, 2, 1)
    for setter in ('setXMinimum', 'setXMaximum', 'setYMinimum', 'setYMaximum', 'setZMinimum', 'setZMaximum'):
        getattr(b, setter)(42)
    assert (b.xMinimum(), b.yMaximum(), b.zMinimum()) == (42, 42, 42)
