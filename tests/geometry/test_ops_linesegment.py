"""The 2D line segment value."""

import math

import pytest

from velm._core import VlmLineSegment2D, VlmPointXY


def test_construction_and_measures():
    s = VlmLineSegment2D(0, 0, 3, 4)
    assert s.length() == 5.0 and s.lengthSquared() == 25.0
    k = VlmLineSegment2D(x1=1, y1=2, x2=3, y2=4)
    assert (k.start(), k.end()) == (VlmPointXY(1, 2), VlmPointXY(3, 4))
    p = VlmLineSegment2D(start=VlmPointXY(1, 1), end=VlmPointXY(2, 2))
    assert (p.startX(), p.startY(), p.endX(), p.endY()) == (1, 1, 2, 2)
    copy = VlmLineSegment2D(p)
    copy.setEndX(9)
    assert p.endX() == 2 and copy.endX() == 9
    with pytest.raises(TypeError):
        VlmLineSegment2D()
    with pytest.raises(TypeError):
        VlmLineSegment2D(None, VlmPointXY(1, 1))


def test_setters_reverse_and_copies():
    s = VlmLineSegment2D(0, 0, 1, 2)
    start = s.start()
    start.setX(5)
    assert s.startX() == 0
    s.reverse()
    assert s.start() == VlmPointXY(1, 2) and s.end() == VlmPointXY(0, 0)
    s.reverse()
    assert s == VlmLineSegment2D(0, 0, 1, 2)
    s.setStart(VlmPointXY(7, 8))
    s.setEnd(end=VlmPointXY(9, 10))
    s.setStartX(x=1)
    s.setStartY(2)
    s.setEndY(y=3)
    assert (s.startX(), s.startY(), s.endX(), s.endY()) == (1, 2, 9, 3)
    with pytest.raises(TypeError):
        s.setStart(None)


def test_point_side():
    s = VlmLineSegment2D(0, 0, 1, 0)
    assert s.pointLeftOfLine(VlmPointXY(0.5, 1)) == -1
    assert s.pointLeftOfLine(point=VlmPointXY(0.5, -1)) == 1
    assert s.pointLeftOfLine(VlmPointXY(5, 0)) == 0


def test_fuzzy_equality():
    base = VlmLineSegment2D(0, 0, 1, 1)
    assert base == VlmLineSegment2D(1e-16, 0, 1, 1)
    assert base != VlmLineSegment2D(1e-15, 0, 1, 1)
    assert (VlmLineSegment2D(2 ** -50, 0, 1, 1) == base) is True
    assert (base == VlmLineSegment2D(2 ** -50, 0, 1, 1)) is False
    nan = VlmLineSegment2D(math.nan, 0, 1, 1)
    assert (nan == nan) is False and (nan != nan) is True
    assert (base == 5) is False and (base != 5) is True
