"""Spatial operations of the geometry value class and the GEOS geometry engine: predicates,
overlays, buffers, measures, validity, triangulation, splitting; bad and empty input."""

import threading

import pytest

from velm._core import (VlmGeometry, VlmGeometryEngine, VlmLineString, VlmPoint, VlmPointXY,
                        VlmPolygon, VlmRectangle, VlmWkbTypes)

A = VlmGeometry.fromWkt('Polygon ((0 0, 10 0, 10 10, 0 10, 0 0))')
B = VlmGeometry.fromWkt('Polygon ((5 5, 15 5, 15 15, 5 15, 5 5))')
FAR = VlmGeometry.fromWkt('Polygon ((20 20, 30 20, 30 30, 20 20))')
INNER = VlmGeometry.fromWkt('Point (2 3)')
BOWTIE = VlmGeometry.fromWkt('Polygon ((0 0, 10 10, 10 0, 0 10, 0 0))')


@pytest.mark.parametrize('name,other,expected', [
    ('intersects', B, True), ('intersects', FAR, False),
    ('contains', INNER, True), ('contains', B, False),
    ('within', B, False), ('disjoint', FAR, True), ('disjoint', B, False),
    ('overlaps', B, True), ('touches', VlmGeometry.fromWkt('Point (0 5)'), True),
    ('crosses', VlmGeometry.fromWkt('LineString (-5 5, 5 5)'), True),
])
def test_predicates(name, other, expected):
    assert getattr(A, name)(other) is expected
    assert getattr(A, name)(VlmGeometry()) is False


def test_rectangle_and_point_forms():
    assert A.intersects(VlmRectangle(9, 9, 12, 12))
    assert not A.intersects(VlmRectangle(11, 11, 12, 12))
    assert A.boundingBoxIntersects(VlmRectangle(9, 9, 12, 12))
    assert A.boundingBoxIntersects(B) and not A.boundingBoxIntersects(FAR)
    assert A.contains(VlmPointXY(1, 1)) and not A.contains(VlmPointXY(11, 1))
    assert INNER.within(A)
    assert A.isGeosEqual(VlmGeometry.fromWkt('Polygon ((10 0, 10 10, 0 10, 0 0, 10 0))'))
    assert not A.equals(VlmGeometry.fromWkt('Polygon ((10 0, 10 10, 0 10, 0 0, 10 0))'))


def test_overlays():
    inter = A.intersection(B)
    assert inter.wkbType() == VlmWkbTypes.Polygon and inter.area() == pytest.approx(25)
    assert A.combine(B).area() == pytest.approx(175)
    assert A.difference(B).area() == pytest.approx(75)
    assert A.symDifference(B).area() == pytest.approx(150)
    assert A.intersection(FAR).isEmpty()
    assert A.intersection(VlmGeometry()).isNull()
    assert VlmGeometry.unaryUnion([A, B, FAR]).area() == pytest.approx(175 + FAR.area())
    assert VlmGeometry.unaryUnion([]).isNull()


def test_measures():
    assert A.area() == pytest.approx(100)
    assert A.length() == pytest.approx(40)
    assert A.distance(FAR) == pytest.approx(10 * 2 ** 0.5)
    assert A.distance(VlmGeometry()) < 0
    assert VlmGeometry().area() < 0
    circle = VlmGeometry.fromWkt('CurvePolygon (CircularString (-1 0, 1 0, -1 0))')
    assert circle.area() == pytest.approx(3.14159, rel=1e-2)


def test_buffer_offset_hull():
    pt = VlmGeometry.fromWkt('Point (0 0)')
    buf = pt.buffer(1, 8)
    assert buf.wkbType() == VlmWkbTypes.Polygon and buf.area() == pytest.approx(3.12, rel=1e-2)
    line = VlmGeometry.fromWkt('LineString (0 0, 10 0)')
    flat = line.buffer(1, 8, VlmGeometry.CapFlat, VlmGeometry.JoinStyleMiter, 2)
    assert flat.area() == pytest.approx(20)
    off = line.offsetCurve(2, 8, VlmGeometry.JoinStyleRound, 2)
    assert off.type() == VlmWkbTypes.LineGeometry and off.boundingBox().yMinimum() == pytest.approx(2)
    assert A.offsetCurve(1, 8, VlmGeometry.JoinStyleRound, 2).isNull()
    assert VlmGeometry.fromWkt('MultiPoint ((0 0), (1 0), (0 1), (0.2 0.2))').convexHull().area() == pytest.approx(0.5)
    assert A.centroid().asPoint() == VlmPointXY(5, 5)
    assert A.contains(A.pointOnSurface())
    assert line.interpolate(4).asPoint() == VlmPointXY(4, 0)
    assert INNER.interpolate(1).isNull()
    assert VlmGeometry().buffer(1, 8).isNull()


def test_validity_and_make_valid():
    assert A.isGeosValid() and not BOWTIE.isGeosValid()
    assert not VlmGeometry().isGeosValid()
    fixed = BOWTIE.makeValid()
    assert fixed.isGeosValid() and fixed.area() == pytest.approx(50)
    assert VlmGeometry().makeValid().isNull()
    assert VlmGeometry.fromWkt('LineString (0 0, 1 1)').isSimple()
    assert not VlmGeometry.fromWkt('LineString (0 0, 1 1, 1 0, 0 1)').isSimple()
    # an invalid polygon still gives an answer (GEOS errors stay inside)
    assert isinstance(BOWTIE.intersects(A), bool)
    assert isinstance(BOWTIE.intersection(A), VlmGeometry)


def test_triangulation_voronoi_simplify_merge():
    pts = VlmGeometry.fromWkt('MultiPoint ((0 0), (10 0), (0 10), (10 10), (5 4))')
    tri = pts.delaunayTriangulation()
    assert tri.wkbType() == VlmWkbTypes.GeometryCollection or tri.isMultipart()
    assert len(tri.asGeometryCollection()) == 4 and tri.area() == pytest.approx(100)
    edges = pts.delaunayTriangulation(0, True)
    assert edges.type() == VlmWkbTypes.LineGeometry
    vor = pts.voronoiDiagram()
    assert len(vor.asGeometryCollection()) == 5
    big = pts.voronoiDiagram(VlmGeometry.fromRect(VlmRectangle(-100, -100, 100, 100)))
    assert big.boundingBox().width() >= 200
    assert VlmGeometry().delaunayTriangulation().isNull()
    line = VlmGeometry.fromWkt('LineString (0 0, 1 0.01, 2 0, 3 0.01, 4 0)')
    assert line.simplify(0.1).asWkt() == 'LineString (0 0, 4 0)'
    merged = VlmGeometry.fromWkt('MultiLineString ((0 0, 1 0), (1 0, 2 0))').mergeLines()
    assert merged.asWkt() == 'LineString (0 0, 1 0, 2 0)'
    assert A.mergeLines().isNull()


def test_split():
    g = VlmGeometry(A)
    res, parts, pts = g.splitGeometry([VlmPointXY(5, -1), VlmPointXY(5, 11)], True)
    assert res == VlmGeometry.Success
    assert len(parts) == 1 and g.area() + parts[0].area() == pytest.approx(100)
    assert sorted((p.x(), p.y()) for p in pts) == [(5, 0), (5, 10)]
    assert A.area() == pytest.approx(100)
    res, parts, _ = VlmGeometry(A).splitGeometry([VlmPointXY(50, -1), VlmPointXY(50, 11)], False)
    assert res == VlmGeometry.NothingHappened and parts == []
    res, _, _ = VlmGeometry(INNER).splitGeometry([VlmPointXY(0, 0), VlmPointXY(5, 5)], False)
    assert res == VlmGeometry.SplitCannotSplitPoint
    line = VlmGeometry.fromWkt('LineString (0 0, 10 0)')
    res, parts, _ = line.splitGeometry([VlmPointXY(5, -1), VlmPointXY(5, 1)], False)
    assert res == VlmGeometry.Success and line.length() + parts[0].length() == pytest.approx(10)
    assert VlmGeometry().splitGeometry([VlmPointXY(0, 0), VlmPointXY(1, 1)], False)[0] == VlmGeometry.InvalidBaseGeometry


def test_engine_from_library():
    poly = A.constGet()
    engine = VlmGeometry.createGeometryEngine(poly)
    assert isinstance(engine, VlmGeometryEngine)
    other = B.constGet()
    assert engine.intersects(other) and not engine.contains(other)
    engine.prepareGeometry()
    assert engine.intersects(other) and engine.contains(INNER.constGet())
    assert not engine.intersects(None)
    assert engine.area() == pytest.approx(100) and engine.length() == pytest.approx(40)
    inter = engine.intersection(other)
    assert isinstance(inter, VlmPolygon) and inter.area() == pytest.approx(25)
    assert engine.intersection(None) is None
    assert engine.relate(other) == '212101212'
    assert engine.relatePattern(other, 'T********')
    assert engine.isValid() and engine.isSimple() and not engine.isEmpty('')
    with pytest.raises(TypeError):
        engine.isEmpty()
    assert engine.isValid(errorMsg='x') is True
    assert engine.combine([other, FAR.constGet()], '').area() == pytest.approx(175 + FAR.area())
    with pytest.raises(TypeError):
        engine.combine([other, FAR.constGet()])
    assert engine.combine([B, FAR]).area() == pytest.approx(175 + FAR.area())
    assert isinstance(engine.centroid(), VlmPoint)
    assert engine.buffer(1, 8).area() > 100
    assert engine.envelope().area() == pytest.approx(100)
    assert engine.distance(FAR.constGet()) == pytest.approx(10 * 2 ** 0.5)
    res, parts = engine.splitGeometry(VlmLineString([VlmPoint(5, -1), VlmPoint(5, 11)]), False, [])
    assert res == VlmGeometryEngine.Success and len(parts) == 2
    empty = VlmGeometry.createGeometryEngine(None)
    assert not empty.intersects(other) and empty.intersection(other) is None


def test_engine_is_abstract_and_subclassable(excepthook):
    with pytest.raises(TypeError):
        VlmGeometryEngine(None)

    class Mine(VlmGeometryEngine):
        def intersects(self, geom, errorMsg=''):
            raise ValueError('boom')

    m = Mine(geometry=None)
    assert m.splitGeometry(VlmLineString(), False, []) == (VlmGeometryEngine.MethodNotImplemented, [])
    with pytest.raises(TypeError):
        VlmGeometryEngine.area(m)
    assert VlmGeometryEngine.Success == 0 and VlmGeometryEngine.SplitCannotSplitPoint == 1006


def test_threads_use_their_own_context():
    errors = []

    def work():
        try:
            for _ in range(200):
                assert A.intersection(B).area() == pytest.approx(25)
                assert A.buffer(1, 4).area() > 100
        except Exception as e:  # noqa: BLE001 - reported to the main thread
            errors.append(e)

    threads = [threading.Thread(target=work) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == []
