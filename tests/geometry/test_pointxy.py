"""VlmPointXY, VlmVector and VlmVector3D: the inline arithmetic, special methods and texts."""

import math

import pytest
from PyQt5.QtCore import QPoint, QPointF
from PyQt5.QtGui import QVector3D

from velm._core import VlmPoint, VlmPointXY, VlmVector, VlmVector3D

EPS = 2.0 ** -50


def test_constructors():
    assert (VlmPointXY().x(), VlmPointXY().y()) == (0.0, 0.0)
    assert list(VlmPointXY(VlmPointXY(3, 4))) == [3.0, 4.0]
    assert list(VlmPointXY(QPointF(1.5, 2.5))) == [1.5, 2.5]
    assert list(VlmPointXY(QPoint(3, -4))) == [3.0, -4.0]
    with pytest.raises(TypeError):
        VlmPointXY((1, 2))
    with pytest.raises(TypeError):
        VlmPointXY(None)


@pytest.mark.parametrize('args, kwargs, expected', [
    ((1, 2), {}, (1.0, 2.0)),
    ((1.5, -2.5), {}, (1.5, -2.5)),
    ((), {'y': 4, 'x': 3}, (3.0, 4.0)),
    ((), {'p': VlmPointXY(5, 6)}, (5.0, 6.0)),
    ((), {'point': QPointF(0.5, 1.5)}, (0.5, 1.5)),
    ((), {'point': QPoint(7, -8)}, (7.0, -8.0)),
    ((VlmPoint(9, 10, 11),), {}, (9.0, 10.0)),
    ((float('inf'), -1e308), {}, (float('inf'), -1e308)),
])
def test_constructor_forms(args, kwargs, expected):
    p = VlmPointXY(*args, **kwargs)
    assert (p.x(), p.y()) == expected
    assert all(type(c) is float for c in p)


# Every overload is tried in its declared order, and a call that none takes lists them so.
@pytest.mark.parametrize('args, details', [
    ((1.0,), ["too many arguments", "argument 1 has unexpected type 'float'", "not enough arguments",
              "argument 1 has unexpected type 'float'", "argument 1 has unexpected type 'float'",
              "argument 1 has unexpected type 'float'"]),
    ((1.0, 'a'), ["too many arguments", "argument 1 has unexpected type 'float'",
                  "argument 2 has unexpected type 'str'", "argument 1 has unexpected type 'float'",
                  "argument 1 has unexpected type 'float'", "argument 1 has unexpected type 'float'"]),
    ((1, 2, 3), ["too many arguments", "argument 1 has unexpected type 'int'", "too many arguments",
                 "argument 1 has unexpected type 'int'", "argument 1 has unexpected type 'int'",
                 "argument 1 has unexpected type 'int'"]),
])
def test_constructor_errors_list_the_overloads_in_order(args, details):
    with pytest.raises(TypeError) as e:
        VlmPointXY(*args)
    assert str(e.value) == "VlmPointXY(): arguments did not match any overloaded call:" + ''.join(
        '\n  overload %d: %s' % (i + 1, d) for i, d in enumerate(details))


def test_sequence_protocol():
    p = VlmPointXY(1.5, -2)
    assert len(p) == 2
    x, y = p
    assert (x, y) == (1.5, -2.0)
    assert bool(VlmPointXY())
    with pytest.raises(IndexError, match=r"^Bad index: 2$"):
        p[2]
    with pytest.raises(IndexError, match=r"^Bad index: -1$"):
        p[-1]
    with pytest.raises(TypeError):
        p['x']


@pytest.mark.parametrize('x, y, expected', [
    (1, 2, 5),
    (3.7, -2.2, 1),
    (0.5, 0.5, 0),
    (-1, 0, 0),
    (float('nan'), float('inf'), 0),
    (-2.5, 0, 1),
    (2.0 ** 63 + 2.0 ** 33, 0, 4),
    (2.0 ** 64, 3, 6),
    (-1e300, float('-inf'), 0),
])
def test_hash(x, y, expected):
    assert hash(VlmPointXY(x, y)) == expected


def test_equal_points_can_hash_differently():
    a, b = VlmPointXY(0.9999999999999999, 0), VlmPointXY(1.0, 0)
    assert a == b
    assert hash(a) != hash(b)


def test_equality_and_compare():
    assert VlmPointXY(0.1 + 0.2, 0) == VlmPointXY(0.3, 0)
    nan = VlmPointXY(float('nan'), 0)
    assert not nan == nan and nan != nan
    p = VlmPointXY(1, 2)
    assert not p.compare(p, 0.0)
    assert p.compare(VlmPointXY(1.05, 2), 0.1)
    assert not p.compare(VlmPointXY(1.2, 2), epsilon=0.1)
    # the near test is strict below and inclusive above
    assert VlmPointXY(1, 0) == VlmPointXY(1 - EPS, 0)
    assert not (VlmPointXY(1 - EPS, 0) == VlmPointXY(1, 0))
    assert not (p == (1, 2)) and p != (1, 2)


def test_arithmetic():
    p = VlmPointXY(1, 2)
    q = VlmPointXY(4, 6)
    v = q - p
    assert isinstance(v, VlmVector) and (v.x(), v.y()) == (3.0, 4.0)
    assert list(p + v) == [4.0, 6.0]
    assert list(q - v) == [1.0, 2.0]
    assert list(p * 2.0) == [2.0, 4.0]
    assert list(p / 2.0) == [0.5, 1.0]
    inf = p / 0.0
    assert math.isinf(inf.x()) and math.isinf(inf.y())
    with pytest.raises(TypeError):
        2.0 * p
    before = id(p)
    p += v
    assert id(p) == before and list(p) == [4.0, 6.0]
    p -= v
    p *= 3
    assert list(p) == [3.0, 6.0]
    p /= 3
    assert list(p) == [1.0, 2.0]
    p.multiply(-1)
    assert list(p) == [-1.0, -2.0]
    p.set(5, 6)
    p.setX(7)
    p.setY(8)
    assert list(p) == [7.0, 8.0]


def test_distances():
    p = VlmPointXY(1, 1)
    assert p.distance(4, 5) == 5.0
    assert p.distance(VlmPointXY(4, 5)) == 5.0
    assert p.sqrDist(4, 5) == 25.0
    assert p.sqrDist(VlmPointXY(4, 5)) == 25.0
    d, closest = VlmPointXY(1, 2).sqrDistToSegment(0, 0, 2, 0)
    assert d == pytest.approx(4.0) and list(closest) == [1.0, 0.0]
    d, closest = VlmPointXY(5, 0).sqrDistToSegment(0, 0, 2, 0)
    assert d == pytest.approx(9.0) and list(closest) == [2.0, 0.0]


def test_azimuth_and_project():
    assert VlmPointXY(0, 0).azimuth(VlmPointXY(1, 1)) == pytest.approx(45.0)
    assert VlmPointXY(0, 0).azimuth(VlmPointXY(0, -1)) == pytest.approx(180.0)
    q = VlmPointXY(1, 1).project(2, 90)
    assert q.x() == pytest.approx(3.0) and q.y() == pytest.approx(1.0)


def test_texts():
    p = VlmPointXY(1, 2.5)
    assert p.asWkt() == 'POINT(1 2.5)'
    assert repr(p) == '<VlmPointXY: POINT(1 2.5)>'
    assert p.toString(2) == '1,2.5'
    assert VlmPointXY(0.1, -3).toString() == '0.1,-3'
    q = p.toQPointF()
    assert isinstance(q, QPointF) and (q.x(), q.y()) == (1.0, 2.5)


def test_vector():
    assert (VlmVector().x(), VlmVector().y()) == (0.0, 0.0)
    assert VlmVector(3, 4).lengthSquared() == 25.0
    assert VlmVector(3, 4).length() == 5.0
    assert VlmVector(1, 2) * VlmVector(3, 4) == 11.0
    w = VlmVector(1, 2) * 2
    assert isinstance(w, VlmVector) and (w.x(), w.y()) == (2.0, 4.0)
    with pytest.raises(TypeError):
        2 * VlmVector(1, 2)
    assert (-VlmVector(1, 2)) == VlmVector(-1, -2)
    assert (VlmVector(1, 2) / 2) == VlmVector(0.5, 1)
    assert VlmVector(1, 0).perpVector() == VlmVector(0, 1)
    assert VlmVector(0, 1).angle() == pytest.approx(math.pi / 2)
    assert VlmVector(1, 0).angle(VlmVector(0, 1)) == pytest.approx(math.pi / 2)
    assert VlmVector(1, 0).crossProduct(VlmVector(0, 1)) == 1.0
    r = VlmVector(1, 0).rotateBy(math.pi / 2)
    assert r.x() == pytest.approx(0.0, abs=1e-15) and r.y() == pytest.approx(1.0)
    n = VlmVector(3, 4).normalized()
    assert (n.x(), n.y()) == pytest.approx((0.6, 0.8))
    with pytest.raises(Exception):
        VlmVector().normalized()
    v = VlmVector(1, 1)
    before = id(v)
    v += VlmVector(1, 2)
    v -= VlmVector(0, 1)
    assert id(v) == before and v == VlmVector(2, 2)
    with pytest.raises(TypeError):
        v += 1
    copy = VlmVector(v)
    assert copy == v and copy is not v


def test_vector3d():
    assert VlmVector3D(-0.0, 0.0, 0.0).isNull()
    assert not VlmVector3D(1e-300, 0, 0).isNull()
    z = VlmVector3D.crossProduct(VlmVector3D(1, 0, 0), VlmVector3D(0, 1, 0))
    assert (z.x(), z.y(), z.z()) == (0.0, 0.0, 1.0)
    z = VlmVector3D.crossProduct(v1=VlmVector3D(0, 1, 0), v2=VlmVector3D(1, 0, 0))
    assert z.z() == -1.0
    assert VlmVector3D.dotProduct(VlmVector3D(1, 2, 3), VlmVector3D(4, 5, 6)) == 32.0
    assert VlmVector3D(2, 3, 6).length() == 7.0
    inf = VlmVector3D(1, 2, 3) / 0.0
    assert all(math.isinf(c) for c in (inf.x(), inf.y(), inf.z()))
    assert VlmVector3D(QVector3D(0.1, 0, 0)).x() == 0.10000000149011612
    nan = VlmVector3D(float('nan'), 0, 0)
    assert not nan == nan and nan != nan
    assert not VlmVector3D(1, 2, 3) == 5
    assert VlmVector3D(1, 2, 3) != None  # noqa: E711
    with pytest.raises(TypeError):
        2.0 * VlmVector3D(1, 2, 3)
    s = VlmVector3D(1, 2, 3) + VlmVector3D(1, 1, 1) - VlmVector3D(0, 0, 1)
    assert s == VlmVector3D(2, 3, 3)
    assert VlmVector3D(1, 2, 3) * 2 == VlmVector3D(2, 4, 6)


@pytest.mark.parametrize('components, expected_length', [
    ((0, 0, 0), 0.0),
    ((1e-16, 0, 0), 1e-16),
    ((1e-15, 0, 0), 1.0),
    ((3, 0, 4), 1.0),
])
def test_vector3d_normalize(components, expected_length):
    v = VlmVector3D(*components)
    v.normalize()
    assert v.length() == pytest.approx(expected_length)


def test_vector3d_normalize_nan():
    v = VlmVector3D(float('nan'), 1, 1)
    v.normalize()
    assert all(math.isnan(c) for c in (v.x(), v.y(), v.z()))


def test_point_from_point_geometry_drops_z_and_m():
    from velm._core import VlmPoint
    p = VlmPointXY(VlmPoint(1.5, -2, 3, 4))
    assert (p.x(), p.y()) == (1.5, -2)
    assert VlmPointXY(point=VlmPoint(7, 8)) == VlmPointXY(7, 8)
