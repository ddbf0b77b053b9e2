"""Line strings: construction, item protocol, text and binary forms, vertex model."""

import math

import pytest
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmAbstractGeometry, VlmCurve, VlmLineString, VlmPoint, VlmVertexId,
                        VlmWkbTypes, VlmConstWkbPtr)


@pytest.fixture
def line():
    return VlmLineString([0, 3, 3], [0, 0, 4])


@pytest.fixture
def linez():
    ls = VlmLineString()
    assert ls.fromWkt("LineStringZ (0 0 1, 1 1 2, 2 0 3)")
    return ls


def test_construction_forms():
    empty = VlmLineString()
    assert len(empty) == 0 and bool(empty) and empty.isEmpty()
    assert empty.wkbType() == VlmWkbTypes.LineString
    assert len(VlmLineString(x=[1, 2], y=[3, 4])) == 2
    seg = VlmLineString(VlmPoint(0, 0), VlmPoint(1, 1))
    assert seg.asWkt() == "LineString (0 0, 1 1)"
    assert VlmLineString([0, 1], [0, 1], [5, 6]).wkbType() == VlmWkbTypes.LineStringZ
    assert VlmLineString([0, 1], [0, 1], [5, 6], is25DType=True).wkbType() == VlmWkbTypes.LineString25D
    assert VlmLineString([0, 1], [0, 1], m=[5, 6]).wkbType() == VlmWkbTypes.LineStringM


def test_copy_is_independent(line):
    copy = VlmLineString(line)
    copy[0] = VlmPoint(9, 9)
    copy.setZAt(0, 5)
    assert line[0] == VlmPoint(0, 0)
    assert copy[0] == VlmPoint(9, 9)


def test_indexing(line):
    assert line[-1] == VlmPoint(3, 4)
    assert line[-3] == VlmPoint(0, 0)
    assert line.pointN(-1) == line[-1]
    assert line.xAt(-1) == 3 and line.yAt(-1) == 4
    a, b = line[0], line[0]
    assert a is not b
    a.setX(100)
    assert line[0].x() == 0


@pytest.mark.parametrize("index", [3, -4, 7])
def test_index_errors(line, index):
    for op in (lambda: line[index], lambda: line.pointN(index), lambda: line.xAt(index),
               lambda: line.zAt(index), lambda: line.setXAt(index, 1)):
        with pytest.raises(IndexError) as err:
            op()
        assert str(err.value) == str(index)


def test_empty_index_errors():
    empty = VlmLineString()
    for index in (0, -1):
        with pytest.raises(IndexError) as err:
            empty[index]
        assert str(err.value) == str(index)
    with pytest.raises(IndexError) as err:
        del empty[0]
    assert str(err.value) == "0"


def test_bad_keys(line):
    with pytest.raises(TypeError):
        line[0:2]
    with pytest.raises(TypeError):
        line["a"]
    from velm._core import VlmVertexId
    with pytest.raises(TypeError):
        line[0] = VlmVertexId()
    with pytest.raises(TypeError):
        line[0] = None


def test_set_item_keeps_dimension(line, linez):
    linez[1] = VlmPoint(5, 6)
    assert (linez.xAt(1), linez.yAt(1)) == (5, 6)
    assert math.isnan(linez.zAt(1))
    line[0] = VlmPoint(1, 1, 7)
    assert line.wkbType() == VlmWkbTypes.LineString
    assert math.isnan(line.zAt(0))
    line.setZAt(0, 5)
    assert math.isnan(line.zAt(0)) and math.isnan(line.mAt(0))


def test_delete_item(line):
    del line[-1]
    assert len(line) == 2
    assert line[-1] == VlmPoint(3, 0)


def test_iteration_and_length(line):
    assert [(p.x(), p.y()) for p in line] == [(0, 0), (3, 0), (3, 4)]
    assert line.length() == 7.0
    assert line.numPoints() == 3
    assert line.startPoint() == VlmPoint(0, 0) and line.endPoint() == VlmPoint(3, 4)


def test_wkt_round_trip(linez):
    assert linez.asWkt() == "LineStringZ (0 0 1, 1 1 2, 2 0 3)"
    other = VlmLineString()
    assert other.fromWkt(linez.asWkt())
    assert other == linez
    assert other.fromWkt("LINESTRING EMPTY") and other.isEmpty()
    assert other.asWkt() == "LineString EMPTY"
    assert other.fromWkt("LineString M (1 2 3, 4 5 6)") and other.wkbType() == VlmWkbTypes.LineStringM


@pytest.mark.parametrize("text", ["LineString (1 2, 3)", "LineString (1 2, 3 4", "Point (1 2)",
                                  "LineString (a b)", "", "LineString (1 2) x"])
def test_bad_wkt(text):
    ls = VlmLineString([0, 1], [0, 1])
    assert not ls.fromWkt(text)
    assert ls.isEmpty()


def test_wkb_round_trip_and_cursor(linez, line):
    buf = bytes(linez.asWkb()) + bytes(line.asWkb())
    cursor = VlmConstWkbPtr(buf)
    copy = VlmConstWkbPtr(cursor)
    a, b = VlmLineString(), VlmLineString()
    assert a.fromWkb(cursor) and a == linez
    assert b.fromWkb(cursor) and b == line
    again = VlmLineString()
    assert again.fromWkb(copy) and again == linez
    assert not VlmLineString().fromWkb(cursor)


def test_cursor_keeps_its_bytes_alive(line):
    cursor = VlmConstWkbPtr(bytes(line.asWkb()))
    import gc
    gc.collect()
    other = VlmLineString()
    assert other.fromWkb(cursor) and other == line


def test_cursor_refuses_other_types():
    with pytest.raises(TypeError):
        VlmConstWkbPtr("text")
    with pytest.raises(TypeError):
        VlmConstWkbPtr(bytearray(b"12"))


def test_json_and_gml(line):
    assert line.asJson() == '{"type": "LineString", "coordinates": [[0, 0], [3, 0], [3, 4]]}'
    doc = QDomDocument()
    e = line.asGml2(doc)
    assert e.tagName() == "gml:LineString"
    assert e.firstChild().toElement().text() == "0,0 3,0 3,4"
    assert line.asGml2(doc, ns="").tagName() == "LineString"
    e3 = line.asGml3(doc, axisOrder=VlmAbstractGeometry.YX)
    assert e3.firstChild().toElement().text() == "0 0 0 3 4 3"


@pytest.mark.parametrize('precision', [17, 3])
def test_long_wkt_of_wide_numbers_reads_back(precision):
    # numbers hundreds of digits wide, with z and m, overflow any estimate of the text's size
    n = 300
    xs = [(-1) ** i * 10.0 ** (300 - i % 5) for i in range(n)]
    ys = [i / 7.0 for i in range(n)]
    line = VlmLineString([VlmPoint(x, y, -x, float(i)) for i, (x, y) in enumerate(zip(xs, ys))])
    wkt = line.asWkt(precision)
    head = 'LineStringZM ('
    assert wkt.startswith(head) and wkt.endswith(')')
    assert len(wkt) > 2 * n * 300
    # read back by Python's own number parser (OGR's reader refuses tokens this long)
    vertices = [[float(t) for t in v.split(' ')] for v in wkt[len(head):-1].split(', ')]
    assert len(vertices) == n
    tol = 10.0 ** -precision
    for i, (x, y, z, m) in enumerate(vertices):
        assert (x, z, m) == (xs[i], -xs[i], i)
        assert abs(y - ys[i]) <= tol


def test_repr_truncated():
    n = 200
    ls = VlmLineString([i / 7.0 for i in range(n)], [0.0] * n)
    wkt = ls.asWkt()
    assert len(wkt) > 1000
    assert repr(ls) == "<VlmLineString: %s...>" % wkt[:1000]

    class Exact(VlmLineString):
        def asWkt(self, precision=17):
            return "x" * 1000

    assert repr(Exact()) == "<VlmLineString: %s>" % ("x" * 1000)


def test_results_take_most_specific_type(line):
    for result in (line.clone(), line.reversed(), line.snappedToGrid(1, 1), line.curveSubstring(0, 1),
                   line.curveToLine(), line.segmentize(), line.createEmptyWithSameType()):
        assert type(result) is VlmLineString
    # a line string returned through the root's method is still a line string
    assert type(VlmCurve.toCurveType(line)) is VlmLineString
    assert line.reversed()[0] == VlmPoint(3, 4)
    sub = line.curveSubstring(1, 5)
    assert sub[0] == VlmPoint(1, 0) and sub[-1] == VlmPoint(3, 2)
    assert line.interpolatePoint(5) == VlmPoint(3, 2)


def test_vertex_model(line):
    vid = VlmVertexId()
    seen = []
    while True:
        found, p = line.nextVertex(vid)
        if not found:
            break
        seen.append((vid.vertex, p.x(), p.y()))
    assert seen == [(0, 0, 0), (1, 3, 0), (2, 3, 4)]
    prev, nxt = line.adjacentVertices(VlmVertexId(0, 0, 1))
    assert (prev.vertex, nxt.vertex) == (0, 2)
    dist, pt, after, left = line.closestSegment(VlmPoint(1, 1))
    assert dist == pytest.approx(1.0) and pt == VlmPoint(1, 0) and after.vertex == 1
    p = VlmPoint()
    ok, vtype = line.pointAt(2, p)
    assert ok and vtype == VlmVertexId.SegmentVertex and p == VlmPoint(3, 4)
    assert line.insertVertex(VlmVertexId(0, 0, 1), VlmPoint(1, 0))
    assert line.moveVertex(VlmVertexId(0, 0, 1), VlmPoint(2, 0))
    assert line.deleteVertex(VlmVertexId(0, 0, 1))
    assert len(line) == 3
    assert line.vertexAt(VlmVertexId(0, 0, 2)) == VlmPoint(3, 4)
    assert line.sumUpArea() == pytest.approx(6.0)


def test_editing():
    ls = VlmLineString()
    ls.addVertex(VlmPoint(0, 0, 1))
    assert ls.wkbType() == VlmWkbTypes.LineStringZ
    ls.addVertex(VlmPoint(1, 0, 2))
    ls.addVertex(VlmPoint(1, 1, 3))
    ls.close()
    assert ls.isClosed() and ls.isRing() and len(ls) == 4
    other = VlmLineString([5, 6], [5, 6])
    ls.append(other)
    ls.append(None)
    assert len(ls) == 6
    assert ls.orientation() in (VlmCurve.Clockwise, VlmCurve.CounterClockwise)


def test_equality():
    a = VlmLineString([0, 1], [0, 1])
    assert a == VlmLineString([0, 1], [0, 1])
    assert a != VlmLineString([0, 1], [0, 2])
    assert not (a == 5) and a != 5
    assert not (a == None)  # noqa: E711
    assert not (a == VlmPoint(0, 0))


def test_python_subclass_virtuals(excepthook):
    class Sub(VlmLineString):
        def asWkt(self, precision=17):
            return "sub:" + VlmLineString.asWkt(self, precision)

        def numPoints(self):
            return 1

        def clone(self):
            return None

    s = Sub([0, 1, 2], [0, 1, 2])
    assert repr(s) == "<VlmLineString: sub:LineString (0 0, 1 1, 2 2)>"
    # the item protocol asks the Python numPoints for its bounds
    assert len(s) == 1
    with pytest.raises(IndexError):
        s[1]
    assert s.clone() is None


def test_abstract_calls(line):
    with pytest.raises(TypeError):
        VlmAbstractGeometry()
    with pytest.raises(TypeError):
        VlmCurve()
    with pytest.raises(Exception):
        VlmAbstractGeometry.clone(line)
    assert VlmAbstractGeometry.area(line) == 0.0


def test_python_geometry_subclass(excepthook):
    class G(VlmAbstractGeometry):
        pass

    g = G()
    assert g.wkbType() == VlmWkbTypes.Unknown
    assert not g.is3D() and not g.isMeasure()
    assert g.childCount() == 0 and g.childGeometry(0) is None

    class Parts(VlmAbstractGeometry):
        def partCount(self):
            return 3

        def ringCount(self, part=0):
            return 1

        def vertexCount(self, part=0, ring=0):
            return 5

    assert VlmVertexId(2, 0, 4).isValid(Parts())
    assert not VlmVertexId(3, 0, 0).isValid(Parts())

    class Bad(VlmAbstractGeometry):
        def partCount(self):
            return "x"

    assert not VlmVertexId(0, 0, 0).isValid(Bad())
    assert excepthook


def test_python_curve_subclass(excepthook):
    class C(VlmCurve):
        def numPoints(self):
            return 4

    c = C()
    assert len(c) == 4 and bool(c)


@pytest.mark.parametrize("value, text", [
    (0.1 + 0.2, "0.30000000000000004"),
    (1e-7, "0.0000001"),
    (-2.5e-5, "-0.000025"),
    (1e21, "1000000000000000000000"),
    (123456.789, "123456.789"),
    (-0.0, "0"),
    (1000, "1000"),
])
def test_wkt_numbers_are_shortest_fixed_forms(value, text):
    line = VlmLineString([value, 1], [2, value])
    assert line.asWkt() == "LineString (%s 2, 1 %s)" % (text, text)
    assert float(text) == value


@pytest.mark.parametrize("wkt, expected", [
    ("Polygon ((0 0, 4 0, 4 4, 0 0), (1 1, 2 1, 2 2, 1 1))", None),
    ("Polygon Z ((0 0 1, 4 0 2, 4 4 3, 0 0 1))", "PolygonZ ((0 0 1, 4 0 2, 4 4 3, 0 0 1))"),
    ("Triangle ((0 0, 1 0, 0 1, 0 0))", None),
    ("MultiPolygon (((0 0, 1 0, 1 1, 0 0)), EMPTY)", None),
    ("CurvePolygon (CompoundCurve (CircularString (0 0, 1 1, 2 0), (2 0, 0 0)), "
     "(0.5 0.1, 1 0.1, 1 0.2, 0.5 0.1))", None),
    ("CompoundCurve ((-2 0, 0 0), CircularString (0 0, 1 1, 2 0), (2 0, 3 0.30000000000000004))", None),
])
def test_wkt_of_rings_and_parts(wkt, expected):
    # line string rings and parts are written as bare point lists inside the outer text
    from osgeo import ogr
    from velm._core import VlmGeometry
    out = VlmGeometry.fromWkt(wkt).constGet().asWkt()
    assert out == (expected or wkt)
    if out == wkt and "Curve" not in wkt and "EMPTY" not in wkt:
        assert ogr.CreateGeometryFromWkt(out).Equals(ogr.CreateGeometryFromWkt(wkt))
