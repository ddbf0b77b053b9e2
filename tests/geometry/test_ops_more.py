"""Vertex queries and the further constructive operations of the geometry value, checked against
shapely (GEOS) where it has the same operation."""

import math

import pytest
from PyQt5.QtCore import Qt
from PyQt5.QtGui import QColor, QImage, QPainter
from shapely import wkt as swkt
from shapely.geometry import box
from shapely.ops import clip_by_rect, polylabel

from velm._core import VlmGeometry, VlmPoint, VlmPointXY, VlmRectangle, VlmWkbTypes

G = VlmGeometry
LINE = 'LineString (0 0, 10 0, 10 10)'
SQUARE = 'Polygon ((0 0, 10 0, 10 10, 0 10, 0 0))'
WOBBLY = 'Polygon ((0 0, 4 1, 10 0, 9 5, 10 10, 5 8, 0 10, 1 5, 0 0), (3 3, 5 3, 5 5, 3 3))'


def coords(g):
    return [(p.x(), p.y()) for p in g.vertices()]


def shp(g):
    return swkt.loads(g.asWkt())


# --- vertex queries --------------------------------------------------------------------------

def test_closest_vertex():
    g = G.fromWkt(LINE)
    pt, closest, before, after, dist = g.closestVertex(VlmPointXY(9, 1))
    assert isinstance(pt, VlmPointXY) and (pt.x(), pt.y()) == (10, 0)
    assert (closest, before, after, dist) == (1, 0, 2, 2.0)
    assert g.closestVertex(VlmPointXY(-1, 0))[1:4] == (0, -1, 1)
    assert g.closestVertexWithContext(VlmPointXY(9, 9)) == (2.0, 2)
    assert G().closestVertexWithContext(VlmPointXY(0, 0))[0] < 0
    assert G().closestVertex(VlmPointXY(0, 0))[1:] == (-1, -1, -1, -1.0)
    with pytest.raises(TypeError) as info:
        g.closestVertex(5)
    assert 'closestVertex(self, point: VlmPointXY)' in str(info.value)


def test_closest_segment():
    g = G.fromWkt(LINE)
    dist, pt, after, side = g.closestSegmentWithContext(VlmPointXY(5, 1))
    assert dist == pytest.approx(1) and isinstance(pt, VlmPointXY) and (pt.x(), pt.y()) == (5, 0)
    assert after == 1 and side < 0
    assert g.closestSegmentWithContext(VlmPointXY(5, -2))[3] > 0
    assert g.closestSegmentWithContext(VlmPointXY(11, 5), epsilon=0.5)[2] == 2
    assert G().closestSegmentWithContext(VlmPointXY(0, 0))[0] < 0


@pytest.mark.parametrize('wkt, vertex, expected', [
    (LINE, 0, (-1, 1)),
    (LINE, 2, (1, -1)),
    (LINE, 7, (-1, -1)),
    # on a closed ring the first and last vertex are one
    (SQUARE, 0, (3, 1)),
    (SQUARE, 4, (3, 1)),
    ('Point (1 1)', 0, (-1, -1)),
])
def test_adjacent_vertices(wkt, vertex, expected):
    assert G.fromWkt(wkt).adjacentVertices(vertex) == expected


def test_vertex_measures():
    g = G.fromWkt(LINE)
    assert g.angleAtVertex(0) == pytest.approx(math.pi / 2)
    assert g.angleAtVertex(1) == pytest.approx(math.pi / 4)
    assert g.angleAtVertex(9) == 0
    assert [g.distanceToVertex(i) for i in range(3)] == [0, 10, 20]
    assert g.distanceToVertex(3) == -1 and G().distanceToVertex(0) == -1
    # no jump between parts is counted
    m = G.fromWkt('MultiLineString ((0 0, 3 0),(100 100, 100 104))')
    assert m.distanceToVertex(3) == 7
    assert g.sqrDistToVertexAt(VlmPointXY(1, 1), 2) == 162
    assert g.sqrDistToVertexAt(VlmPointXY(1, 1), 5) == -1


@pytest.mark.parametrize('distance, expected', [
    (5, math.pi / 2), (15, 0), (10, math.pi / 4), (0, math.pi / 2), (20, 0), (25, 0), (-1, 0),
])
def test_interpolate_angle(distance, expected):
    assert G.fromWkt(LINE).interpolateAngle(distance) == pytest.approx(expected)


def test_interpolate_angle_multiline_and_others():
    m = G.fromWkt('MultiLineString ((0 0, 10 0),(0 0, 0 10))')
    assert m.interpolateAngle(15) == pytest.approx(0)
    # along a polygon boundary; its start is a node between the last and the first segment
    square = G.fromWkt(SQUARE)
    assert square.interpolateAngle(15) == pytest.approx(0)
    assert square.interpolateAngle(25) == pytest.approx(3 * math.pi / 2)
    assert square.interpolateAngle(0) == pytest.approx(3 * math.pi / 4)
    assert square.interpolateAngle(40) == pytest.approx(3 * math.pi / 4)
    assert G.fromWkt('Point (1 1)').interpolateAngle(1) == 0
    assert G().interpolateAngle(1) == 0


# --- buffers ---------------------------------------------------------------------------------

@pytest.mark.parametrize('side, join', [
    (G.SideLeft, G.JoinStyleRound), (G.SideRight, G.JoinStyleRound), (G.SideLeft, G.JoinStyleMiter),
    (G.SideRight, G.JoinStyleBevel),
])
def test_single_sided_buffer_matches_geos(side, join):
    g = G.fromWkt(LINE)
    res = g.singleSidedBuffer(2, 8, side, join, 2)
    expected = shp(g).buffer(2 if side == G.SideLeft else -2, 8, single_sided=True, join_style=join, mitre_limit=2)
    assert res.area() == pytest.approx(expected.area, rel=1e-9)
    assert shp(res).symmetric_difference(expected).area < 1e-6


def test_single_sided_buffer_sides_and_defaults():
    g = G.fromWkt('LineString (0 0, 10 0)')
    left = g.singleSidedBuffer(1, 8, G.SideLeft)
    right = g.singleSidedBuffer(distance=1, segments=8, side=G.SideRight)
    assert left.area() == pytest.approx(10) and right.area() == pytest.approx(10)
    assert left.boundingBox().yMaximum() == pytest.approx(1) and right.boundingBox().yMinimum() == pytest.approx(-1)
    assert G.fromWkt(SQUARE).singleSidedBuffer(1, 8, G.SideLeft).isEmpty()
    assert G().singleSidedBuffer(1, 8, G.SideLeft).isNull()


def test_tapered_and_m_buffers():
    g = G.fromWkt('LineString (0 0, 10 0)')
    # a constant width gives the ordinary round buffer
    even = g.taperedBuffer(2, 2, 8)
    assert even.area() == pytest.approx(shp(g).buffer(1, 8).area, rel=1e-3)
    tapered = g.taperedBuffer(0, 4, 8)
    assert tapered.isGeosValid() and tapered.type() == VlmWkbTypes.PolygonGeometry
    assert tapered.boundingBox().yMaximum() == pytest.approx(2, rel=1e-3)
    assert tapered.boundingBox().xMinimum() == pytest.approx(0, abs=1e-9)
    assert tapered.area() < even.area() * 2.1
    assert g.taperedBuffer(-1, 2, 8).isNull()
    assert G.fromWkt(SQUARE).taperedBuffer(1, 2, 8).isNull()

    m = G.fromWkt('LineStringM (0 0 2, 10 0 2)')
    assert m.variableWidthBufferByM(8).area() == pytest.approx(even.area(), rel=1e-9)
    assert g.variableWidthBufferByM(8).isNull()
    multi = G.fromWkt('MultiLineStringM ((0 0 1, 10 0 3),(0 20 2, 10 20 2))')
    assert multi.variableWidthBufferByM(8).wkbType() == VlmWkbTypes.MultiPolygon


@pytest.mark.parametrize('azimuth, width, outer, inner, area', [
    (0, 90, 10, 0, math.pi * 100 / 4),
    (45, 90, 10, 5, math.pi * 75 / 4),
    (0, 360, 10, 0, math.pi * 100),
    (0, 360, 10, 5, math.pi * 75),
])
def test_wedge_buffer(azimuth, width, outer, inner, area):
    w = G.createWedgeBuffer(VlmPoint(1, 2), azimuth, width, outer, inner)
    assert w.wkbType() == VlmWkbTypes.CurvePolygon
    assert 'CircularString' in w.asWkt()
    assert w.area() == pytest.approx(area, rel=1e-3)


def test_wedge_points_at_azimuth():
    w = G.createWedgeBuffer(VlmPoint(0, 0), 90, 10, 10)
    box_ = w.boundingBox()
    assert box_.xMaximum() == pytest.approx(10) and box_.xMinimum() == pytest.approx(0, abs=1e-9)
    assert G.createWedgeBuffer(center=VlmPoint(0, 0), azimuth=0, angularWidth=20, outerRadius=5).area() > 0


# --- clipping, difference, subdivision -------------------------------------------------------

@pytest.mark.parametrize('wkt', [WOBBLY, LINE, 'MultiPoint ((1 1),(20 20))'])
def test_clipped_matches_geos(wkt):
    g = G.fromWkt(wkt)
    res = g.clipped(VlmRectangle(2, -1, 8, 6))
    expected = clip_by_rect(shp(g), 2, -1, 8, 6)
    assert shp(res).equals(expected)


def test_clipped_null_inputs():
    assert G().clipped(VlmRectangle(0, 0, 1, 1)).isNull()
    assert G.fromWkt(SQUARE).clipped(VlmRectangle()).isNull()
    assert G.fromWkt(SQUARE).clipped(VlmRectangle(20, 20, 30, 30)).isEmpty()


def test_make_difference():
    g = G.fromWkt(SQUARE)
    cut = G.fromWkt('Polygon ((5 -1, 11 -1, 11 11, 5 11, 5 -1))')
    res = g.makeDifference(cut)
    assert res.wkbType() == VlmWkbTypes.Polygon and res.area() == pytest.approx(50)
    # a difference that leaves nothing keeps the type, empty
    gone = g.makeDifference(G.fromWkt('Polygon ((-1 -1, 11 -1, 11 11, -1 11, -1 -1))'))
    assert gone.isEmpty() and gone.type() == VlmWkbTypes.PolygonGeometry
    multi = G.fromWkt('MultiPolygon (((0 0, 10 0, 10 10, 0 10, 0 0)))').makeDifference(cut)
    assert multi.wkbType() == VlmWkbTypes.MultiPolygon
    # touching leftovers of a lower dimension are dropped
    line = G.fromWkt('LineString (0 0, 20 0)').makeDifference(G.fromWkt(SQUARE))
    assert line.type() == VlmWkbTypes.LineGeometry and line.length() == pytest.approx(10)
    assert G().makeDifference(cut).isNull() and g.makeDifference(G()).isNull()


@pytest.mark.parametrize('max_nodes', [8, 10, 50])
def test_subdivide(max_nodes):
    circle = G.fromWkt('Point (0 0)').buffer(10, 32)
    parts = circle.subdivide(max_nodes)
    assert parts.wkbType() == VlmWkbTypes.MultiPolygon and parts.isMultipart()
    cells = parts.asGeometryCollection()
    assert len(cells) > 1
    assert all(p.get().nCoordinates() <= max(8, max_nodes) for p in cells)
    assert parts.area() == pytest.approx(circle.area(), rel=1e-9)
    assert shp(parts).buffer(0).symmetric_difference(shp(circle)).area < 1e-6


def test_subdivide_small_and_minimum():
    g = G.fromWkt(SQUARE)
    assert g.subdivide().asWkt() == 'MultiPolygon (((0 0, 10 0, 10 10, 0 10, 0 0)))'
    # the minimum of 8 nodes applies
    long_line = G.fromPolylineXY([VlmPointXY(i, (i % 2)) for i in range(40)])
    parts = long_line.subdivide(2).asGeometryCollection()
    assert all(p.get().nCoordinates() <= 8 for p in parts)
    assert sum(p.length() for p in parts) == pytest.approx(long_line.length())
    assert G().subdivide().isNull()
    curved = G.fromWkt('CurvePolygon (CircularString (0 0, 10 0, 0 0))').subdivide(20)
    assert curved.wkbType() == VlmWkbTypes.MultiPolygon


# --- densify, smooth, orthogonalize ----------------------------------------------------------

def test_densify_by_distance():
    g = G.fromWkt('LineStringZM (0 0 0 0, 10 0 10 20)')
    res = g.densifyByDistance(3)
    assert coords(res) == [(0, 0), (2.5, 0), (5, 0), (7.5, 0), (10, 0)]
    assert [p.z() for p in res.vertices()] == [0, 2.5, 5, 7.5, 10]
    assert [p.m() for p in res.vertices()] == [0, 5, 10, 15, 20]
    poly = G.fromWkt(WOBBLY).densifyByDistance(0.7)
    segs = shp(poly)
    for ring in [segs.exterior] + list(segs.interiors):
        c = list(ring.coords)
        assert max(math.dist(a, b) for a, b in zip(c, c[1:])) <= 0.7 + 1e-12
    assert poly.area() == pytest.approx(G.fromWkt(WOBBLY).area())
    assert g.densifyByDistance(0).equals(g) and g.densifyByDistance(-1).equals(g)
    assert G().densifyByDistance(1).isNull()


def test_densify_by_count():
    g = G.fromWkt('LineStringZ (0 0 0, 3 0 3, 3 3 6)')
    res = g.densifyByCount(2)
    assert coords(res) == [(0, 0), (1, 0), (2, 0), (3, 0), (3, 1), (3, 2), (3, 3)]
    assert [p.z() for p in res.vertices()] == [0, 1, 2, 3, 4, 5, 6]
    assert g.densifyByCount(0).equals(g)
    assert G.fromWkt('Point (1 1)').densifyByCount(3).asWkt() == 'Point (1 1)'
    # curves are segmentized
    arc = G.fromWkt('CircularString (0 0, 1 1, 2 0)').densifyByCount(1)
    assert arc.wkbType() == VlmWkbTypes.LineString
    multi = G.fromWkt('MultiPolygon (((0 0, 2 0, 2 2, 0 0)))').densifyByCount(1)
    assert multi.asWkt() == 'MultiPolygon (((0 0, 1 0, 2 0, 2 1, 2 2, 1 1, 0 0)))'


def test_smooth_line():
    g = G.fromWkt(LINE)
    assert coords(g.smooth()) == [(0, 0), (7.5, 0), (10, 2.5), (10, 10)]
    assert coords(g.smooth(1, 0.1)) == [(0, 0), pytest.approx((9, 0)), pytest.approx((10, 1)), (10, 10)]
    twice = g.smooth(2)
    assert len(coords(twice)) == 6 and coords(twice)[0] == (0, 0) and coords(twice)[-1] == (10, 10)
    # segments shorter than the minimum distance are left alone
    assert g.smooth(1, 0.25, 20).equals(g)
    # a right angle is a 90 degree turn: kept when the maximum angle is smaller
    assert g.smooth(maxAngle=45).equals(g)
    assert G().smooth().isNull()


def test_smooth_polygon_stays_closed():
    g = G.fromWkt(SQUARE)
    res = g.smooth(3)
    ring = coords(res)
    assert ring[0] == ring[-1] and len(ring) > 5
    assert res.isGeosValid() and 50 < res.area() < 100
    assert G.fromWkt('Point (1 2)').smooth().asWkt() == 'Point (1 2)'


def test_orthogonalize():
    g = G.fromWkt('Polygon ((0 0, 10 0.5, 10.3 10, 0 10, 0 0))')
    res = g.orthogonalize()
    pts = coords(res)[:-1]
    for i in range(4):
        a, b, c = pts[i - 1], pts[i], pts[(i + 1) % 4]
        v1, v2 = (a[0] - b[0], a[1] - b[1]), (c[0] - b[0], c[1] - b[1])
        cos = (v1[0] * v2[0] + v1[1] * v2[1]) / (math.hypot(*v1) * math.hypot(*v2))
        assert abs(cos) < 1e-3
    assert res.area() == pytest.approx(g.area(), rel=0.05)
    # angles far from square are left as they are
    tri = G.fromWkt('Polygon ((0 0, 10 0, 5 8, 0 0))')
    assert tri.orthogonalize().equals(tri)
    # a near straight node of a line is straightened
    line = G.fromWkt('LineString (0 0, 5 0.2, 10 0)').orthogonalize()
    assert abs(line.vertexAt(1).y()) < 1e-3
    assert G().orthogonalize().isNull()


# --- lines and polygons ----------------------------------------------------------------------

def test_extend_line():
    g = G.fromWkt(LINE)
    assert g.extendLine(1, 2).asWkt() == 'LineString (-1 0, 10 0, 10 12)'
    m = G.fromWkt('MultiLineString ((0 0, 1 0),(0 5, 0 6))').extendLine(1, 1)
    assert m.asWkt() == 'MultiLineString ((-1 0, 2 0), (0 4, 0 7))'
    assert G.fromWkt(SQUARE).extendLine(1, 1).isNull() and G().extendLine(1, 1).isNull()


def test_extrude():
    g = G.fromWkt('LineString (0 0, 10 0)')
    res = g.extrude(0, 5)
    assert res.wkbType() == VlmWkbTypes.Polygon and res.area() == pytest.approx(50)
    assert G.fromWkt('MultiLineString ((0 0, 1 0),(5 5, 6 5))').extrude(0, 1).wkbType() == VlmWkbTypes.MultiPolygon
    assert G.fromWkt('Point (0 0)').extrude(1, 1).isNull() and G().extrude(1, 1).isNull()


def ring_is_clockwise(ring):
    c = list(ring.coords)
    return sum(a[0] * b[1] - b[0] * a[1] for a, b in zip(c, c[1:])) < 0


@pytest.mark.parametrize('wkt', [
    'Polygon ((0 0, 10 0, 10 10, 0 10, 0 0), (2 2, 2 4, 4 4, 4 2, 2 2))',
    'Polygon ((0 0, 0 10, 10 10, 10 0, 0 0), (2 2, 4 2, 4 4, 2 4, 2 2))',
    'MultiPolygon (((0 0, 10 0, 10 10, 0 0)), ((20 0, 20 10, 30 10, 20 0)))',
])
def test_force_rhr(wkt):
    res = G.fromWkt(wkt).forceRHR()
    for poly in getattr(shp(res), 'geoms', [shp(res)]):
        assert ring_is_clockwise(poly.exterior)
        assert all(not ring_is_clockwise(r) for r in poly.interiors)
    assert res.isGeosEqual(G.fromWkt(wkt))


def test_force_rhr_other_inputs():
    assert G.fromWkt(LINE).forceRHR().asWkt() == G.fromWkt(LINE).asWkt()
    assert G().forceRHR().isNull()
    curved = G.fromWkt('CurvePolygon (CircularString (0 0, 10 0, 0 0))').forceRHR()
    assert curved.wkbType() == VlmWkbTypes.CurvePolygon


@pytest.mark.parametrize('wkt', [SQUARE, WOBBLY, 'MultiPolygon (((0 0, 1 0, 1 1, 0 1, 0 0)), ((5 5, 15 5, 15 15, 5 15, 5 5)))'])
def test_pole_of_inaccessibility(wkt):
    g = G.fromWkt(wkt)
    point, dist = g.poleOfInaccessibility(0.01)
    assert point.type() == VlmWkbTypes.PointGeometry and g.contains(point)
    assert dist == pytest.approx(shp(point).distance(shp(g).boundary), abs=1e-9)
    polys = getattr(shp(g), 'geoms', [shp(g)])
    best = max((polylabel(p, 0.01) for p in polys), key=lambda p: p.distance(shp(g).boundary))
    assert dist == pytest.approx(best.distance(shp(g).boundary), abs=0.02)


def test_pole_of_inaccessibility_other_inputs():
    assert G.fromWkt(LINE).poleOfInaccessibility(1)[0].isNull()
    assert G().poleOfInaccessibility(1)[0].isNull()
    # no precision at all still ends
    point, dist = G.fromWkt(SQUARE).poleOfInaccessibility(0)
    assert dist == pytest.approx(5)


def test_draw():
    img = QImage(20, 20, QImage.Format_ARGB32)
    img.fill(Qt.white)
    p = QPainter(img)
    p.setPen(Qt.NoPen)
    p.setBrush(QColor(Qt.black))
    G.fromWkt('Polygon ((2 2, 18 2, 18 18, 2 18, 2 2))').draw(p)
    G().draw(p)
    p.end()
    assert QColor(img.pixel(10, 10)) == QColor(Qt.black) and QColor(img.pixel(0, 0)) == QColor(Qt.white)
    with pytest.raises(TypeError):
        G().draw(None)


def test_unbounded_requests_end():
    g = G.fromWkt(LINE)
    dense = g.densifyByCount(2 ** 31 - 1)
    assert dense.isNull() and dense.lastError()
    assert g.densifyByDistance(1e-12).isNull()
    # smoothing stops before the line grows without bound
    smooth = G.fromWkt(SQUARE).smooth(4000000000)
    assert smooth.isGeosValid() and smooth.get().nCoordinates() <= 2 ** 20 + 1
    # an unreachable tolerance ends once the shape no longer improves
    square = G.fromWkt('Polygon ((0 0, 10 0.5, 10.3 10, 0 10, 0 0))').orthogonalize(-1, 2 ** 31 - 1)
    assert square.isGeosValid()
