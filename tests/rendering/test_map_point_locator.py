"""The point locator on real layers: nearest vertex, edge and area, edges in a rectangle and
point in polygon, checked against a brute-force search with shapely; filters, reprojection,
extents and the index's life."""

import math
import random

import pytest
from shapely import wkt as shapely_wkt
from shapely.geometry import Point, box

from velm._core import (VlmPointLocator, VlmPointXY, VlmRectangle, VlmCoordinateReferenceSystem,
                        VlmCoordinateTransformContext, VlmFeature, VlmGeometry, VlmRenderContext)
from maphelpers import make_layer


def random_lines(rng, n):
    rows = []
    for i in range(n):
        pts = [(rng.uniform(0, 100), rng.uniform(0, 100)) for _ in range(rng.randint(2, 5))]
        rows.append(("LineString(%s)" % ", ".join("%r %r" % p for p in pts), [i]))
    return rows


def random_polygons(rng, n):
    rows = []
    for i in range(n):
        cx, cy, r = rng.uniform(0, 100), rng.uniform(0, 100), rng.uniform(2, 10)
        k = rng.randint(3, 7)
        pts = [(cx + r * math.cos(2 * math.pi * j / k), cy + r * math.sin(2 * math.pi * j / k)) for j in range(k)]
        pts.append(pts[0])
        rows.append(("Polygon((%s))" % ", ".join("%r %r" % p for p in pts), [i]))
    return rows


@pytest.fixture(scope="module")
def lines():
    rng = random.Random(5)
    rows = random_lines(rng, 60)
    return make_layer("LineString", rows, crs="EPSG:3857"), [shapely_wkt.loads(w) for w, _ in rows]


@pytest.fixture(scope="module")
def polygons():
    rng = random.Random(7)
    rows = random_polygons(rng, 40)
    return make_layer("Polygon", rows, crs="EPSG:3857"), [shapely_wkt.loads(w) for w, _ in rows]


def ids_of(layer):
    return [f.id() for f in layer.getFeatures()]


def query_points(seed, n=60):
    rng = random.Random(seed)
    return [(rng.uniform(-5, 105), rng.uniform(-5, 105)) for _ in range(n)]


def test_nearest_vertex_matches_brute_force(lines):
    layer, shapes = lines
    fids = ids_of(layer)
    loc = VlmPointLocator(layer)
    tol = 8.0
    for x, y in query_points(1):
        m = loc.nearestVertex(VlmPointXY(x, y), tol)
        best = min(((math.hypot(vx - x, vy - y), fid, i, (vx, vy))
                    for fid, s in zip(fids, shapes) for i, (vx, vy) in enumerate(s.coords)), default=None)
        if best[0] > tol:
            assert not m.isValid()
            continue
        assert m.hasVertex() and m.type() == VlmPointLocator.Vertex
        assert m.distance() == pytest.approx(best[0])
        assert (m.point().x(), m.point().y()) == pytest.approx(best[3])
        # the vertex found is the feature's vertex of that index
        s = shapes[fids.index(m.featureId())]
        assert s.coords[m.vertexIndex()] == pytest.approx((m.point().x(), m.point().y()))
        assert m.layer() is layer


def test_nearest_edge_matches_brute_force(lines):
    layer, shapes = lines
    fids = ids_of(layer)
    loc = VlmPointLocator(layer)
    tol = 5.0
    for x, y in query_points(2):
        m = loc.nearestEdge(VlmPointXY(x, y), tol)
        d = min(s.distance(Point(x, y)) for s in shapes)
        if d > tol:
            assert not m.isValid()
            continue
        assert m.hasEdge()
        assert m.distance() == pytest.approx(d, abs=1e-9)
        s = shapes[fids.index(m.featureId())]
        p1, p2 = m.edgePoints()
        i = m.vertexIndex()
        assert (p1.x(), p1.y()) == pytest.approx(s.coords[i]) and (p2.x(), p2.y()) == pytest.approx(s.coords[i + 1])
        assert Point(m.point().x(), m.point().y()).distance(s) == pytest.approx(0, abs=1e-9)


def test_edges_in_rect_match_brute_force(lines):
    layer, shapes = lines
    fids = ids_of(layer)
    loc = VlmPointLocator(layer)
    rng = random.Random(3)
    for _ in range(20):
        x, y = rng.uniform(0, 90), rng.uniform(0, 90)
        rect = box(x, y, x + rng.uniform(1, 15), y + rng.uniform(1, 15))
        expected = set()
        for fid, s in zip(fids, shapes):
            c = list(s.coords)
            for i in range(len(c) - 1):
                if shapely_wkt.loads("LineString(%r %r, %r %r)" % (c[i] + c[i + 1])).intersects(rect):
                    expected.add((fid, i))
        found = loc.edgesInRect(VlmRectangle(*rect.bounds))
        assert {(m.featureId(), m.vertexIndex()) for m in found} == expected
        assert all(m.hasEdge() for m in found)
    # the point-and-tolerance form builds the square around the point
    around = loc.edgesInRect(VlmPointXY(50, 50), 10)
    assert {(m.featureId(), m.vertexIndex()) for m in around} == \
        {(m.featureId(), m.vertexIndex()) for m in loc.edgesInRect(VlmRectangle(40, 40, 60, 60))}


def test_point_in_polygon_and_nearest_area(polygons):
    layer, shapes = polygons
    fids = ids_of(layer)
    loc = VlmPointLocator(layer)
    for x, y in query_points(4, 100):
        p = Point(x, y)
        inside = {fid for fid, s in zip(fids, shapes) if s.contains(p)}
        found = loc.pointInPolygon(VlmPointXY(x, y))
        assert {m.featureId() for m in found} == inside
        assert all(m.hasArea() for m in found)
        area = loc.nearestArea(VlmPointXY(x, y), 0)
        assert area.isValid() == bool(inside)
        near = loc.nearestArea(VlmPointXY(x, y), 3)
        if not inside:
            d = min(s.exterior.distance(p) for s in shapes)
            assert near.isValid() == (d <= 3)
            if near.isValid():
                # outside every polygon the match is the nearest edge
                assert near.type() == VlmPointLocator.Edge and near.hasEdge() and not near.hasArea()
                assert near.distance() == pytest.approx(d, abs=1e-9)


def test_filters_discard_candidates(lines, excepthook):
    layer, shapes = lines
    loc = VlmPointLocator(layer)
    plain = loc.nearestVertex(VlmPointXY(50, 50), 100)

    class NotThat(VlmPointLocator.MatchFilter):
        def acceptMatch(self, match):
            return match.featureId() != plain.featureId()

    other = loc.nearestVertex(VlmPointXY(50, 50), 100, NotThat())
    assert other.isValid() and other.featureId() != plain.featureId()
    assert other.distance() >= plain.distance()

    class Raising(VlmPointLocator.MatchFilter):
        def acceptMatch(self, match):
            raise ValueError("no")

    class Missing(VlmPointLocator.MatchFilter):
        pass

    assert not loc.nearestEdge(VlmPointXY(50, 50), 100, filter=Raising()).isValid()
    assert not loc.nearestVertex(VlmPointXY(50, 50), 100, Missing()).isValid()
    assert loc.edgesInRect(VlmRectangle(0, 0, 100, 100), Missing()) == []
    with pytest.raises(TypeError):
        VlmPointLocator.MatchFilter()


def test_reprojected_locator_answers_in_the_destination_system():
    from pyproj import Transformer
    layer = make_layer("Point", [("Point(10 45)", [1]), ("Point(11 46)", [2])], crs="EPSG:4326")
    loc = VlmPointLocator(layer, VlmCoordinateReferenceSystem("EPSG:3857"), VlmCoordinateTransformContext())
    x, y = Transformer.from_crs("EPSG:4326", "EPSG:3857", always_xy=True).transform(10, 45)
    m = loc.nearestVertex(VlmPointXY(x + 30, y), 100)
    assert m.isValid() and m.distance() == pytest.approx(30, abs=1e-6)
    assert (m.point().x(), m.point().y()) == pytest.approx((x, y))
    assert loc.destinationCrs().authid() == "EPSG:3857"


def test_extent_limits_and_index_life():
    layer = make_layer("Point", [("Point(1 1)", [1]), ("Point(50 50)", [2])])
    loc = VlmPointLocator(layer, extent=VlmRectangle(0, 0, 10, 10))
    assert loc.extent() == VlmRectangle(0, 0, 10, 10)
    assert not loc.hasIndex()
    assert loc.init() and loc.hasIndex() and loc.cachedGeometryCount() == 1
    assert not loc.nearestVertex(VlmPointXY(50, 50), 1).isValid()
    loc.setExtent(None)
    assert loc.extent() is None
    assert loc.nearestVertex(VlmPointXY(50, 50), 1).isValid()
    assert loc.cachedGeometryCount() == 2
    # a new feature drops the index; the next query sees it
    f = VlmFeature(layer.fields())
    f.setGeometry(VlmGeometry.fromWkt("Point(70 70)"))
    f.setAttributes([3])
    layer.startEditing()
    layer.addFeature(f)
    layer.commitChanges()
    assert loc.nearestVertex(VlmPointXY(70, 70), 1).isValid()
    loc.destroyIndex()
    assert not loc.hasIndex()
    assert not loc.init(maxFeaturesToIndex=1) and not loc.hasIndex()
    assert loc.rebuildIndex(-1) and loc.hasIndex()
    ctx = VlmRenderContext()
    ctx.setExtent(VlmRectangle(60, 60, 80, 80))
    loc.setRenderContext(ctx)
    assert loc.nearestVertex(VlmPointXY(70, 70), 1).isValid()
    assert not loc.nearestVertex(VlmPointXY(1, 1), 1).isValid()
    loc.setRenderContext(None)
    assert loc.nearestVertex(VlmPointXY(1, 1), 1).isValid()
    assert loc.layer() is layer


@pytest.mark.parametrize("a, b, equal", [
    ((0, 0), (1e-16, 0), True),
    ((0, 0), (1e-15, 0), False),
])
def test_match_equality_tolerance(a, b, equal):
    m1 = VlmPointLocator.Match(VlmPointLocator.Vertex, None, 1, 1.0, VlmPointXY(*a))
    m2 = VlmPointLocator.Match(VlmPointLocator.Vertex, None, 1, 1.0, VlmPointXY(*b))
    assert (m1 == m2) is equal and (m1 != m2) is not equal


def test_match_layer_of_a_deleted_layer_is_none():
    import gc
    layer = make_layer("Point", [("Point(1 1)", [1])])
    m = VlmPointLocator(layer).nearestVertex(VlmPointXY(1, 1), 1)
    assert m.layer() is layer
    del layer
    gc.collect()
    assert m.layer() is None
