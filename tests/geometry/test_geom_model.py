"""Geometry model across the classes: point lists, vectors, bounding boxes, reference-system
transforms, coordinate sequences, iterators and the sub-class convertor."""

import gc

import pytest
from PyQt5.QtGui import QTransform

import hangwatch

from velm._core import (VlmAbstractGeometry, VlmCoordinateReferenceSystem, VlmCoordinateTransform,
                        VlmCoordinateTransformContext, VlmCsException, VlmCurve,
                        VlmGeometryCollection, VlmGeometryPartIterator, VlmLineString,
                        VlmMultiPoint, VlmPoint, VlmPointXY, VlmPolygon, VlmRectangle, VlmVector,
                        VlmVertexIterator, VlmWkbTypes)


def test_line_string_from_point_lists():
    line = VlmLineString([VlmPoint(0, 0, 1), VlmPoint(1, 1, 2)])
    assert line.wkbType() == VlmWkbTypes.LineStringZ and line.zAt(1) == 2
    assert VlmLineString(points=(VlmPoint(i, i) for i in range(3))).numPoints() == 3
    xy = VlmLineString([VlmPointXY(0, 0), VlmPointXY(2, 1)])
    assert xy.asWkt() == "LineString (0 0, 2 1)"
    assert VlmLineString(p for p in [VlmPointXY(0, 0), VlmPointXY(1, 1)]).numPoints() == 2
    assert len(VlmLineString([])) == 0
    with pytest.raises(TypeError) as err:
        VlmLineString([VlmPoint(0, 0), VlmPointXY(1, 1)])
    assert str(err.value) == "index 1 has type 'VlmPointXY' but 'VlmPoint' is expected"
    with pytest.raises(TypeError):
        VlmLineString("abc")
    with pytest.raises(TypeError):
        VlmLineString(line=line)
    line.setPoints([VlmPoint(5, 5), VlmPoint(6, 6), VlmPoint(7, 7)])
    assert len(line) == 3 and line.wkbType() == VlmWkbTypes.LineString
    assert line.points() == [VlmPoint(5, 5), VlmPoint(6, 6), VlmPoint(7, 7)]


def test_point_vector_arithmetic():
    p = VlmPoint(1, 2, 3)
    q = p + VlmVector(1, 1)
    assert (q.x(), q.y(), q.z()) == (2, 3, 3) and q.wkbType() == VlmWkbTypes.PointZ
    d = p - VlmPoint(0, 0)
    assert isinstance(d, VlmVector) and (d.x(), d.y()) == (1, 2)
    r = p - VlmVector(1, 1)
    assert (r.x(), r.y()) == (0, 1)
    same = p
    p += VlmVector(10, 10)
    assert p is same and same.x() == 11
    p -= VlmVector(1, 1)
    assert same.x() == 10
    with pytest.raises(TypeError):
        p + 1
    assert VlmPoint(VlmPointXY(3, 4)) == VlmPoint(3, 4)


def test_bounding_boxes():
    line = VlmLineString([0, 5, 2], [1, -1, 3])
    assert line.boundingBox() == VlmRectangle(0, -1, 5, 3)
    line.setXAt(0, -4)
    # the cache is cleared by the change
    assert line.boundingBox() == VlmRectangle(-4, -1, 5, 3)
    assert line.calculateBoundingBox() == VlmRectangle(-4, -1, 5, 3)
    assert VlmPoint(2, 3).boundingBox() == VlmRectangle(2, 3, 2, 3)
    assert VlmLineString().boundingBox().isNull()


def test_python_bounding_box_override():
    class L(VlmLineString):
        def calculateBoundingBox(self):
            return VlmRectangle(0, 0, 100, 100)

    assert L([0, 1], [0, 1]).boundingBox() == VlmRectangle(0, 0, 100, 100)


@pytest.fixture
def wgs84_to_mercator():
    return VlmCoordinateTransform(VlmCoordinateReferenceSystem("EPSG:4326"),
                                  VlmCoordinateReferenceSystem("EPSG:3857"),
                                  VlmCoordinateTransformContext())


def test_transform_with_reference_systems(wgs84_to_mercator):
    line = VlmLineString([0, 1], [0, 1])
    line.transform(wgs84_to_mercator)
    assert line.xAt(1) == pytest.approx(111319.49, rel=1e-6)
    line.transform(wgs84_to_mercator, VlmCoordinateTransform.ReverseTransform)
    assert line.yAt(1) == pytest.approx(1.0)
    p = VlmPoint(1, 0)
    p.transform(ct=wgs84_to_mercator)
    assert p.x() == pytest.approx(111319.49, rel=1e-6)


def test_failing_transform_raises_cs_exception(wgs84_to_mercator):
    line = VlmLineString([0, 0], [0, 100])
    with pytest.raises(VlmCsException):
        line.transform(wgs84_to_mercator)
    # a failed transform leaves the line string as it was
    assert line.yAt(1) == 100
    poly = VlmPolygon()
    poly.fromWkt("Polygon ((0 0, 0 100, 1 100, 0 0))")
    with pytest.raises(VlmCsException):
        poly.transform(wgs84_to_mercator)
    # the QTransform form never raises it
    line.transform(QTransform.fromTranslate(1, 2))
    assert line.xAt(0) == 1 and line.yAt(0) == 2


def test_coordinate_sequence():
    poly = VlmPolygon()
    poly.fromWkt("Polygon ((0 0, 1 0, 1 1, 0 0))")
    seq = poly.coordinateSequence()
    assert len(seq) == 1 and len(seq[0]) == 1 and seq[0][0][1] == VlmPoint(1, 0)
    c = VlmGeometryCollection()
    c.addGeometry(VlmPoint(1, 2))
    c.addGeometry(poly.clone())
    assert [len(part) for part in c.coordinateSequence()] == [1, 1]


def test_vertex_iterator_keeps_geometry_alive():
    it = VlmLineString([0, 1, 2], [5, 6, 7]).vertices()
    gc.collect()
    assert [(p.x(), p.y()) for p in it] == [(0, 5), (1, 6), (2, 7)]
    assert not it.hasNext()
    with pytest.raises(StopIteration) as err:
        next(it)
    assert err.value.args == ("",)
    assert not VlmVertexIterator().hasNext()
    poly = VlmPolygon()
    poly.fromWkt("Polygon ((0 0, 1 0, 1 1, 0 0), (0.1 0.1, 0.2 0.1, 0.2 0.2, 0.1 0.1))")
    assert len(list(VlmVertexIterator(poly))) == 8


@pytest.mark.parametrize('walk', [lambda g: list(g.vertices()), list, lambda g: [g[-2], g[-1]]])
def test_vertices_are_new_points_owned_by_python(walk):
    from PyQt5 import sip
    g = VlmLineString([VlmPoint(0, 5, 1, 2), VlmPoint(1, 6, 3, 4)])
    points = walk(g)
    assert [type(p) for p in points] == [VlmPoint, VlmPoint]
    assert [(p.x(), p.y(), p.z(), p.m()) for p in points] == [(0, 5, 1, 2), (1, 6, 3, 4)]
    assert all(sip.ispyowned(p) for p in points)
    # a vertex is a copy: changing it leaves the geometry alone
    points[0].setX(9)
    assert g.xAt(0) == 0


def walk_dropping(points):
    # Each point is dropped before the step after next, as in a plain loop, so that the
    # iteration can take a point of two steps back for the next vertex.
    seen = []
    for p in points:
        seen.append(p.asWkt())
    return seen


VERTEX_ORDER = [
    ("PointZM (1 2 3 4)", ["PointZM (1 2 3 4)"]),
    ("LineString EMPTY", []),
    ("Polygon EMPTY", []),
    ("LineStringZM (0 0 1 2, 1 1 3 4, 2 0 5 6)", ["PointZM (0 0 1 2)", "PointZM (1 1 3 4)", "PointZM (2 0 5 6)"]),
    ("LineString (0 0, 1 1, 2 0)", ["Point (0 0)", "Point (1 1)", "Point (2 0)"]),
    ("LineStringM (0 0 5, 1 1 6, 2 2 7)", ["PointM (0 0 5)", "PointM (1 1 6)", "PointM (2 2 7)"]),
    ("Polygon ((0 0, 4 0, 4 4, 0 0), (1 1, 2 1, 2 2, 1 1))",
     ["Point (0 0)", "Point (4 0)", "Point (4 4)", "Point (0 0)",
      "Point (1 1)", "Point (2 1)", "Point (2 2)", "Point (1 1)"]),
    ("MultiLineString ((0 0, 1 1), (5 5, 6 6, 7 7))",
     ["Point (0 0)", "Point (1 1)", "Point (5 5)", "Point (6 6)", "Point (7 7)"]),
    ("CompoundCurve (CircularString (0 0, 1 1, 2 0), (2 0, 3 0))",
     ["Point (0 0)", "Point (1 1)", "Point (2 0)", "Point (3 0)"]),
    ("CurvePolygon (CompoundCurve (CircularString (0 0, 1 1, 2 0), (2 0, 0 0)))",
     ["Point (0 0)", "Point (1 1)", "Point (2 0)", "Point (0 0)"]),
    ("GeometryCollection (PointZ (9 9 9), LineString (0 0, 1 1), Polygon ((0 0, 1 0, 1 1, 0 0)))",
     ["PointZ (9 9 9)", "Point (0 0)", "Point (1 1)", "Point (0 0)", "Point (1 0)", "Point (1 1)",
      "Point (0 0)"]),
]


def test_vertex_order_and_dimensions():
    from velm._core import VlmGeometry
    # One pass over the whole table: the points of one geometry are taken again for the next,
    # whatever their dimensions were.
    for wkt, expected in VERTEX_ORDER + VERTEX_ORDER[::-1]:
        g = VlmGeometry.fromWkt(wkt).constGet()
        assert walk_dropping(g.vertices()) == expected, wkt
        assert [p.asWkt() for p in g.vertices()] == expected, wkt
        if isinstance(g, VlmLineString):
            assert walk_dropping(g) == expected, wkt


@pytest.mark.parametrize('walk', [lambda g: g.vertices(), iter])
def test_points_still_in_use_are_never_taken_again(walk):
    import weakref
    g = VlmLineString([0, 1, 2, 3, 4, 5], [0, 1, 2, 3, 4, 5])
    it = walk(g)
    kept = next(it)
    watched = next(it)
    ref = weakref.ref(watched)
    tagged = next(it)
    tagged.tag = "mine"
    del watched, tagged
    rest = [next(it), next(it), next(it)]
    # a point known only by a weak reference was freed, not handed out again
    assert ref() is None
    assert [p.x() for p in [kept] + rest] == [0, 3, 4, 5]
    assert not any(hasattr(p, "tag") for p in rest)
    # two loops over the same ring at once: each pair holds its own points
    pairs = [(a.x(), b.x()) for a, b in zip(walk(g), walk(g.clone()))]
    assert pairs == [(i, i) for i in range(6)]
    pairs = []
    previous = None
    for p in walk(g):
        if previous is not None:
            pairs.append((previous.x(), p.x()))
        previous = p
    assert pairs == [(i, i + 1) for i in range(5)]


def test_iterator_lets_go_of_its_points():
    import weakref
    g = VlmLineString([0, 1, 2, 3], [0, 1, 2, 3])
    it = g.vertices()
    first, second = next(it), next(it)
    refs = [weakref.ref(first), weakref.ref(second)]
    del first
    # a cycle through a point's attributes and its iterator is collected
    second.it = it
    del second, it
    gc.collect()
    assert [r() for r in refs] == [None, None]


def test_point_taken_again_is_independent_of_the_geometry():
    g = VlmLineString([0, 1, 2], [0, 0, 0])
    for p in g.vertices():
        p.setY(7)
    # the geometry changes after the loop: earlier points do not follow, later points do
    last = next(g.vertices())
    g.setXAt(0, 42)
    assert last.x() == 0 and [p.x() for p in g.vertices()] == [42, 1, 2]
    del g
    gc.collect()
    assert last.asWkt() == "Point (0 0)"


# A fresh interpreter whose first points come from iteration: the vertices and items work as
# points, take attributes, are handed to a collection that takes them over, and everything is
# freed once at the end.
VERTICES_HANDED_ON = """
import gc
from velm._core import VlmLineString, VlmMultiPoint, VlmPoint
g = VlmLineString([0, 1, 2], [5, 6, 7])
points = list(g.vertices()) + [g[0], g[-1]] + list(g)
assert [(p.x(), p.y()) for p in points[:3]] == [(0, 5), (1, 6), (2, 7)]
assert [type(p) for p in points] == [VlmPoint] * 8 and len(set(map(id, points))) == 8
points[1].tag = 'kept'
assert points[1].tag == 'kept' and repr(points[1]) == '<VlmPoint: Point (1 6)>'
m = VlmMultiPoint()
for p in points:
    m.addGeometry(p)
del points
gc.collect()
assert m.asWkt() == 'MultiPoint ((0 5), (1 6), (2 7), (0 5), (2 7), (0 5), (1 6), (2 7))', m.asWkt()
m.removeGeometry(0)
taken = [p.clone() for p in g.vertices()]
del m, g
gc.collect()
assert [p.asWkt() for p in taken] == ['Point (0 5)', 'Point (1 6)', 'Point (2 7)']
print('done')
"""


def test_vertices_handed_on_in_a_fresh_interpreter():
    import sys
    result = hangwatch.run([sys.executable, "-c", VERTICES_HANDED_ON], capture_output=True,
                           text=True, cpu=300)
    assert result.returncode == 0, result.stderr
    assert result.stdout == "done\n"


def resident_bytes():
    import os
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


# AddressSanitizer keeps freed memory in quarantine, so the resident size says nothing there.
@pytest.mark.skipif('libasan' in __import__('os').environ.get('LD_PRELOAD', ''),
                    reason='freed memory is held in quarantine under AddressSanitizer')
@pytest.mark.parametrize('walk', [lambda g: g.vertices(), iter])
def test_vertices_are_freed_with_their_wrappers(walk):
    # 400 000 points of about 60 bytes each: 24 MB if their native objects stayed behind
    g = VlmLineString(list(range(1000)), list(range(1000)))
    for _ in range(20):
        for p in walk(g):
            pass
    before = resident_bytes()
    for _ in range(400):
        for p in walk(g):
            pass
    assert resident_bytes() - before < 8 * 1024 * 1024


def test_part_iterator():
    m = VlmMultiPoint()
    m.fromWkt("MultiPoint ((1 2), (3 4))")
    parts = list(m.parts())
    assert [type(p) for p in parts] == [VlmPoint, VlmPoint]
    # the parts are the collection's own objects
    parts[0].setX(10)
    assert m[0].x() == 10
    single = VlmLineString([0, 1], [0, 1])
    assert list(single.parts())[0] is single
    it = VlmGeometryPartIterator(VlmGeometryCollection())
    assert not it.hasNext()
    parts = VlmPolygon().parts()
    assert list(parts) == []


@pytest.mark.parametrize("wkt, expected", [
    ("PointZM (1 2 3 4)", VlmPoint),
    ("LineString (0 0, 1 1)", VlmLineString),
    ("Polygon ((0 0, 1 0, 1 1, 0 0))", VlmPolygon),
    ("MultiPoint ((1 2))", VlmMultiPoint),
])
def test_results_through_the_root_take_specific_types(wkt, expected):
    from velm._core import VlmCurvePolygon, VlmMultiLineString, VlmTriangle  # noqa: F401
    for cls in (VlmPoint, VlmLineString, VlmPolygon, VlmMultiPoint):
        g = cls()
        if g.fromWkt(wkt):
            break
    assert type(VlmAbstractGeometry.segmentize(g)) is expected
    c = VlmGeometryCollection()
    c.addGeometry(g.clone())
    assert type(c.geometryN(0)) is expected


def test_python_next_vertex_is_used_by_the_library():
    class G(VlmAbstractGeometry):
        def nextVertex(self, id):
            if id.vertex >= 2:
                return False, VlmPoint()
            # the library's own vertex id is changed in place
            id.part, id.ring, id.vertex = 0, 0, id.vertex + 1
            return True, VlmPoint(id.vertex, 0)

    g = G()
    assert VlmAbstractGeometry.nCoordinates(g) == 3
    assert [p.x() for p in g.vertices()] == [0, 1, 2]


def test_part_added_from_python_is_detached_when_collection_goes():
    c = VlmGeometryCollection()
    p = VlmPoint(1, 2)
    c.addGeometry(p)
    del c
    gc.collect()
    with pytest.raises(RuntimeError):
        p.x()


def test_python_clone_result_passes_to_the_library(excepthook):
    class L(VlmLineString):
        def clone(self):
            return VlmLineString([9, 8], [7, 6])

    c = VlmGeometryCollection()
    c.addGeometry(L([0, 1], [0, 1]))
    # the collection's copy clones its parts through the Python reimplementation
    copy = c.clone()
    gc.collect()
    assert copy[0].asWkt() == "LineString (9 7, 8 6)"


def _sources():
    from velm import _core as c
    line = c.VlmLineString([0, 1], [0, 1])
    return {
        c.VlmPoint: c.VlmPoint(1, 2), c.VlmLineString: line,
        c.VlmCircularString: c.VlmCircularString(c.VlmPoint(0, 0), c.VlmPoint(1, 1), c.VlmPoint(2, 0)),
        c.VlmCompoundCurve: c.VlmCompoundCurve(), c.VlmCurvePolygon: c.VlmCurvePolygon(),
        c.VlmPolygon: c.VlmPolygon(), c.VlmTriangle: c.VlmTriangle(),
        c.VlmGeometryCollection: c.VlmGeometryCollection(), c.VlmMultiPoint: c.VlmMultiPoint(),
        c.VlmMultiCurve: c.VlmMultiCurve(), c.VlmMultiLineString: c.VlmMultiLineString(),
        c.VlmMultiSurface: c.VlmMultiSurface(), c.VlmMultiPolygon: c.VlmMultiPolygon(),
        c.VlmVertexId: c.VlmVertexId(0, 1, 2),
        c.VlmVertexIterator: c.VlmVertexIterator(line),
        c.VlmGeometryPartIterator: c.VlmGeometryPartIterator(line),
        c.VlmGeometryConstPartIterator: c.VlmGeometryConstPartIterator(line),
        c.VlmConstWkbPtr: c.VlmConstWkbPtr(bytes(line.asWkb())),
        c.VlmWkbPtr: c.VlmWkbPtr(bytes(8)),
    }


# the keyword of each copy constructor; None: positional only
COPY_KEYWORDS = [
    ('VlmPoint', None), ('VlmLineString', None), ('VlmCircularString', None),
    ('VlmCompoundCurve', 'curve'), ('VlmCurvePolygon', 'p'), ('VlmPolygon', None),
    ('VlmTriangle', None), ('VlmGeometryCollection', 'c'), ('VlmMultiPoint', None),
    ('VlmMultiCurve', None), ('VlmMultiLineString', None), ('VlmMultiSurface', None),
    ('VlmMultiPolygon', None), ('VlmVertexId', None), ('VlmVertexIterator', None),
    ('VlmGeometryPartIterator', None), ('VlmGeometryConstPartIterator', None),
    ('VlmConstWkbPtr', None), ('VlmWkbPtr', None),
]


@pytest.mark.parametrize("name, keyword", COPY_KEYWORDS)
def test_copy_constructor_keywords(name, keyword):
    from velm import _core
    cls = getattr(_core, name)
    src = _sources()[cls]
    assert type(cls(src)) is cls
    if keyword is not None:
        copy = cls(**{keyword: src})
        assert type(copy) is cls and copy is not src
    for wrong in {'other', 'curve', 'p', 'c', 'geom'} - {keyword}:
        with pytest.raises(TypeError):
            cls(**{wrong: src})


@pytest.mark.parametrize("base, source", [('VlmCurve', 'VlmLineString'), ('VlmSurface', 'VlmPolygon')])
def test_abstract_copy_constructors_are_positional(base, source):
    from velm import _core
    sub = type('Sub', (getattr(_core, base),), {})
    src = _sources()[getattr(_core, source)]
    assert isinstance(sub(src), sub)
    with pytest.raises(TypeError):
        sub(other=src)
    # the root's copy constructor keeps its keyword
    assert isinstance(type('G', (VlmAbstractGeometry,), {})(geom=VlmPoint()), VlmAbstractGeometry)


def test_exterior_ring_that_gives_no_line_leaves_no_ring():
    # a curve subclass that implements nothing: its conversion to a line fails
    class Blank(VlmCurve):
        pass
    poly = VlmPolygon()
    poly.fromWkt("Polygon ((0 0, 4 0, 4 4, 0 4, 0 0))")
    poly.setExteriorRing(Blank())
    assert poly.exteriorRing() is None and poly.isEmpty()
