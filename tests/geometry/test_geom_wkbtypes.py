"""The WKB type algebra of VlmWkbTypes and the vertex ids."""

import pytest

from velm._core import VlmWkbTypes as W, VlmVertexId, VlmLineString

T = W


@pytest.mark.parametrize("fn, arg, expected", [
    ("flatType", T.PolygonZM, T.Polygon),
    ("flatType", T.Polygon25D, T.Polygon),
    ("flatType", 13, T.Unknown),
    ("flatType", T.NoGeometry, T.NoGeometry),
    ("singleType", T.MultiCurveM, T.CompoundCurveM),
    ("singleType", T.MultiSurface, T.CurvePolygon),
    ("singleType", T.GeometryCollectionZ, T.Unknown),
    ("singleType", T.MultiPointZ, T.PointZ),
    ("multiType", T.CircularStringZ, T.MultiCurveZ),
    ("multiType", T.TriangleZM, T.Unknown),
    ("multiType", T.GeometryCollection, T.GeometryCollection),
    ("multiType", T.Point25D, T.MultiPoint25D),
    ("addZ", T.PointM, T.PointZM),
    ("addZ", T.Point25D, T.Point25D),
    ("addM", T.Point25D, T.Point25D),
    ("addZ", T.Unknown, T.Unknown),
    ("addZ", 13, 1000),
    ("addM", 13, 2000),
    ("dropZ", T.LineString25D, T.LineString),
    ("dropZ", T.PolygonZM, T.PolygonM),
    ("dropM", T.PolygonZM, T.PolygonZ),
    ("dropM", T.Point25D, T.Point25D),
    ("to25D", T.PointZM, T.Point25D),
    ("to25D", T.CircularString, T.Unknown),
    ("to25D", T.GeometryCollection, T.Unknown),
    ("to25D", T.NoGeometry, T.NoGeometry),
    ("hasZ", T.Point25D, True),
    ("hasM", T.Point25D, False),
    ("hasZ", 1013, False),
    ("coordDimensions", T.Point25D, 3),
    ("coordDimensions", T.PointZM, 4),
    ("coordDimensions", T.NoGeometry, 0),
    ("coordDimensions", 13, 2),
    ("isSingleType", T.NoGeometry, True),
    ("isSingleType", T.Unknown, False),
    ("isMultiType", 13, True),
    ("isCurvedType", T.MultiSurfaceZ, True),
    ("isCurvedType", T.Triangle, False),
    ("geometryType", T.GeometryCollection, W.UnknownGeometry),
    ("geometryType", T.Triangle, W.PolygonGeometry),
    ("geometryType", T.NoGeometry, W.NullGeometry),
    ("wkbDimensions", T.MultiCurve, 1),
    ("wkbDimensions", T.MultiPolygonZ, 2),
])
def test_type_rules(fn, arg, expected):
    assert getattr(W, fn)(arg) == expected


def test_zm_type_and_codes_without_member():
    assert W.zmType(T.Unknown, True, False) == 1000
    assert W.zmType(T.NoGeometry, True, True) == 3100
    assert W.zmType(T.Point25D, False, True) == T.PointM
    assert W.zmType(type=T.LineString, hasZ=True, hasM=False) == T.LineStringZ
    # a result that names no member still arrives as the enumeration type
    assert isinstance(W.addZ(13), W.Type)


def test_members_and_values():
    assert T.Point25D == -2147483647
    assert T.MultiPolygon25D == -2147483642
    assert T.TriangleZM == 3017
    assert (W.PointGeometry, W.NullGeometry) == (0, 4)


def test_library_functions():
    assert W.parseType("LineString Z (1 2 3, 4 5 6)") == T.LineStringZ
    assert W.parseType("nonsense") == T.Unknown
    assert W.displayString(T.PointZ) == "PointZ"
    assert isinstance(W.geometryDisplayString(W.LineGeometry), str)


def test_bad_argument():
    with pytest.raises(TypeError):
        W.flatType("Point")


def test_vertex_id_defaults_and_equality():
    v = VlmVertexId()
    assert (v.part, v.ring, v.vertex, v.type) == (-1, -1, -1, VlmVertexId.SegmentVertex)
    assert not v.isValid()
    assert VlmVertexId(0, 0, 0) == VlmVertexId(0, 0, 0, VlmVertexId.CurveVertex)
    assert VlmVertexId() == VlmVertexId(-1, -1, -1)
    assert not VlmVertexId().partEqual(VlmVertexId())
    assert VlmVertexId(0, 1, 2).ringEqual(VlmVertexId(0, 1, 5))
    assert not VlmVertexId(0, 1, 2).vertexEqual(VlmVertexId(0, 1, 5))
    assert VlmVertexId(0, 1, 2).vertexEqual(VlmVertexId(0, 1, 2))
    assert not VlmVertexId(0, 1, -1).vertexEqual(VlmVertexId(0, 1, -1))
    assert not (VlmVertexId(1, 2, 3) == (1, 2, 3))
    assert VlmVertexId(1, 2, 3) != (1, 2, 3)


def test_vertex_id_against_geometry():
    line = VlmLineString([0, 1, 2, 3], [0, 0, 0, 0])
    assert not VlmVertexId(0, -1, 3).isValid()
    assert VlmVertexId(0, -1, 3).isValid(line)
    assert VlmVertexId(0, 0, -1).isValid(line)
    assert not VlmVertexId(0, 0, 4).isValid(line)
    assert not VlmVertexId(1, 0, 0).isValid(geom=line)


def test_vertex_id_attribute_conversion():
    v = VlmVertexId(1, 2, 3)
    with pytest.raises(TypeError):
        v.part = "a"
    assert v.part == 1
    v.type = VlmVertexId.CurveVertex
    assert v.type == VlmVertexId.CurveVertex


ALL_TYPES = [v for v in vars(T).values() if isinstance(v, T.Type)]


@pytest.mark.parametrize("t", ALL_TYPES, ids=lambda t: W.displayString(t))
def test_parse_type_reads_back_every_display_string(t):
    assert W.parseType(W.displayString(t)) == t
    # in any case, as type words come from files and URIs
    assert W.parseType(W.displayString(t).upper()) == t


@pytest.mark.parametrize("text,expected", [
    ("Point Z", T.PointZ),
    ("MultiPolygon Z", T.MultiPolygonZ),
    ("LineString M", T.LineStringM),
    ("POLYGON ZM", T.PolygonZM),
    ("POINT Z (1 2 3)", T.PointZ),
    ("MULTIPOINT ZM ((1 2 3 4))", T.MultiPointZM),
    ("LINESTRING M EMPTY", T.LineStringM),
    ("CircularStringZ (0 0 1, 1 1 1, 2 0 1)", T.CircularStringZ),
    ("  multicurve m", T.MultiCurveM),
    ("LINESTRING (1 2, 3 4)", T.LineString),
    # no 2.5D form of a curve, and names of no type
    ("CircularString25D", T.Unknown),
    ("PointQ", T.Unknown),
    ("Z", T.Unknown),
    ("", T.Unknown),
])
def test_parse_type_of_wkt_forms(text, expected):
    assert W.parseType(text) == expected
