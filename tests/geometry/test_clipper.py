"""Trimming of lines and polygons to rectangles, checked against shapely where the results agree."""

import math

import pytest
import shapely
from shapely.geometry import LineString, Polygon, box
from PyQt5.QtCore import QPointF
from PyQt5.QtGui import QPolygonF

from velm._core import VlmCircularString, VlmClipper, VlmLineString, VlmPoint, VlmRectangle


def qpoly(coords):
    return QPolygonF([QPointF(x, y) for x, y in coords])


def coords(poly):
    return [(p.x(), p.y()) for p in poly]


def test_constants_and_enum():
    assert VlmClipper.MIN_X < VlmClipper.MAX_X and VlmClipper.MIN_Y < VlmClipper.MAX_Y
    with pytest.raises(AttributeError):
        VlmClipper().MAX_X = 1
    assert (VlmClipper.XMax, VlmClipper.XMin, VlmClipper.YMax, VlmClipper.YMin) == (0, 1, 2, 3)
    VlmClipper(VlmClipper())


RINGS = [
    [(0, 0), (20, 0), (20, 10), (0, 10)],
    [(-5, -5), (25, 3), (8, 30), (2, 12), (-10, 12)],                  # concave, crossing every side
    [(3, 3), (7, 3), (7, 7), (3, 7)],                                  # inside
    [(5, 5), (6, 14), (7, 5), (8, 14), (9, 5), (10, -8)],             # a comb leaving through one side
]


@pytest.mark.parametrize("ring", RINGS)
def test_trim_polygon_matches_the_intersection_area(ring):
    rect = (2, 1, 12, 11)
    pts = qpoly(ring)
    assert VlmClipper.trimPolygon(pts, VlmRectangle(*rect)) is None
    expected = Polygon(ring).buffer(0).intersection(box(*rect))
    if len(pts) >= 3:
        got = Polygon(coords(pts)).buffer(0)
        assert got.area == pytest.approx(expected.area)
        assert got.symmetric_difference(expected).area == pytest.approx(0, abs=1e-9)
    else:
        assert expected.area == 0
    for x, y in coords(pts):
        assert 2 <= x <= 12 and 1 <= y <= 11


def test_trim_polygon_edge_cases():
    empty = QPolygonF()
    VlmClipper.trimPolygon(empty, VlmRectangle(0, 0, 1, 1))
    assert len(empty) == 0
    inside = qpoly(RINGS[2])
    VlmClipper.trimPolygon(inside, VlmRectangle(0, 0, 10, 10))
    assert coords(inside) == RINGS[2]                              # same points, same order
    beyond = qpoly([(20, 0), (30, 0), (30, 5)])
    VlmClipper.trimPolygon(beyond, VlmRectangle(0, 0, 10, 10))
    assert len(beyond) == 0
    # a point on the boundary counts as outside: the entering edge adds the boundary point itself
    on = qpoly([(10, 5), (5, 5), (5, 6)])
    VlmClipper.trimPolygon(on, VlmRectangle(0, 0, 10, 10))
    got = coords(on)
    assert (10, 5) not in got[2:] and got[1:3] == [(10, 5), (5, 5)]
    with pytest.raises(TypeError):
        VlmClipper.trimPolygon([(0, 0)], VlmRectangle(0, 0, 1, 1))


def trim(x, y, shape_open):
    x, y = list(x), list(y)
    assert VlmClipper.trimFeature(x, y, shape_open) is None
    return list(zip(x, y))


def test_trim_feature_inside_and_outside():
    M = VlmClipper.MAX_X
    assert trim([0, 1, 2], [0, 1, 0], True) == [(0, 0), (1, 1), (2, 0)]
    assert trim([], [], False) == []
    assert trim([M + 1, M + 2], [0, 0], True) == []


def test_trim_feature_closed_ring_against_shapely():
    M, N = VlmClipper.MAX_X, VlmClipper.MIN_X
    ring = [(0, 0), (2 * M, 0), (2 * M, 100), (0, 100)]
    got = trim(*zip(*ring), False)
    expected = Polygon(ring).intersection(box(N, VlmClipper.MIN_Y, M, VlmClipper.MAX_Y))
    assert Polygon(got).area == pytest.approx(expected.area)
    assert max(x for x, _ in got) == M


def test_trim_feature_open_line_keeps_no_closing_crossing():
    M = VlmClipper.MAX_X
    # closed, the edge from the last point back to the first crosses the boundary: one crossing more
    line = ([0, 10, M + 10], [0, 0, 0])
    opened, closed = trim(*line, True), trim(*line, False)
    assert opened == [(0, 0), (10, 0), (M, 0)]
    assert closed == [(M, 0), (0, 0), (10, 0), (M, 0)]


def test_trim_feature_skips_the_edges_of_non_finite_points():
    got = trim([0, 1, math.nan, 3, 4], [0, 0, 0, 0, 0], True)
    assert got == [(0, 0), (1, 0), (4, 0)]
    assert trim([0, 1, 2], [0, math.inf, 0], False) == [(0, 0)]


def test_trim_feature_other_iterables_and_bad_input():
    VlmClipper.trimFeature((0, 1), (0, 1), True)                # tuples: accepted, left alone
    x, y = [0, 1, 2], [0, 1]
    VlmClipper.trimFeature(x, y, True)                           # never past the shorter one
    assert len(x) == len(y) == 2
    with pytest.raises(TypeError):
        VlmClipper.trimFeature([0, "a"], [0, 1], True)
    with pytest.raises(TypeError):
        VlmClipper.trimFeature(None, [0], True)


@pytest.mark.parametrize("line", [
    [(-10, 5), (30, 5)],
    [(5, 5), (8, 8)],
    [(-5, -5), (15, 15), (15, -5)],
    [(20, 20), (30, 30)],
])
def test_clipped_line_against_shapely(line):
    rect = (0, 0, 10, 10)
    clipped = VlmClipper.clippedLine(VlmLineString([VlmPoint(*p) for p in line]), VlmRectangle(*rect))
    assert isinstance(clipped, QPolygonF)
    expected = LineString(line).intersection(box(*rect))
    got = coords(clipped)
    if expected.is_empty:
        assert got == []
    else:
        parts = list(getattr(expected, "geoms", [expected]))
        for part in parts:   # every visible stretch of the line is in the clipped line
            assert shapely.geometry.Point(part.coords[0]).distance(LineString(got) if len(got) > 1 else shapely.geometry.Point(got[0])) < 1e-9
        assert all(0 <= x <= 10 and 0 <= y <= 10 for x, y in got)


def test_clipped_curve_is_segmentized():
    arc = VlmCircularString(VlmPoint(-5, 0), VlmPoint(0, 5), VlmPoint(5, 0))
    got = coords(VlmClipper.clippedLine(arc, VlmRectangle(-10, 0, 10, 10)))
    assert len(got) > 3 and all(math.hypot(x, y) == pytest.approx(5) for x, y in got)
