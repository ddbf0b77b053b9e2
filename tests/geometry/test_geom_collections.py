"""Geometry collections and the multi types: parts, ownership, protocols and forms."""

import gc

import pytest
from PyQt5 import sip

from velm._core import (VlmAbstractGeometry, VlmGeometryCollection, VlmLineString, VlmMultiCurve,
                        VlmMultiLineString, VlmMultiPoint, VlmMultiPolygon, VlmMultiSurface,
                        VlmPoint, VlmPolygon, VlmTriangle, VlmWkbTypes, VlmConstWkbPtr,
                        VlmRectangle, VlmCurvePolygon)


@pytest.fixture
def three():
    c = VlmGeometryCollection()
    c.addGeometry(VlmPoint(1, 2))
    c.addGeometry(VlmLineString([0, 1], [0, 1]))
    p = VlmPolygon()
    p.fromWkt("Polygon ((0 0, 1 0, 1 1, 0 0))")
    c.addGeometry(p)
    return c


def test_protocols(three):
    assert len(three) == 3 and bool(VlmGeometryCollection())
    assert [type(g) for g in three] == [VlmPoint, VlmLineString, VlmPolygon]
    assert three[-1] is three[2]
    assert three[-3] == VlmPoint(1, 2)
    for bad in (3, -4):
        with pytest.raises(IndexError) as err:
            three[bad]
        assert str(err.value) == str(bad)
    with pytest.raises(IndexError) as err:
        three.geometryN(-1)
    assert str(err.value) == "-1"
    del three[-1]
    assert len(three) == 2
    with pytest.raises(TypeError):
        three[0:1]


def test_empty_collection():
    c = VlmGeometryCollection()
    assert len(c) == 0 and list(c) == []
    for bad in (0, -1):
        with pytest.raises(IndexError) as err:
            c[bad]
        assert str(err.value) == str(bad)
    with pytest.raises(IndexError):
        c.removeGeometry(0)
    assert c.asWkt() == "GeometryCollection EMPTY"


def test_added_part_belongs_to_collection():
    c = VlmGeometryCollection()
    line = VlmLineString([0, 5], [0, 5])
    c.addGeometry(line)
    del line
    gc.collect()
    assert c[0].asWkt() == "LineString (0 0, 5 5)"


def test_borrowed_part_keeps_collection_alive(three):
    part = three[1]
    del three
    gc.collect()
    assert part.length() == pytest.approx(2 ** 0.5)


def test_removed_part_seen_from_python_survives(three):
    part = three.geometryN(1)
    assert three.removeGeometry(1)
    assert len(three) == 2
    assert part.asWkt() == "LineString (0 0, 1 1)"


def test_wkt_wkb(three):
    wkt = three.asWkt()
    assert wkt == "GeometryCollection (Point (1 2), LineString (0 0, 1 1), Polygon ((0 0, 1 0, 1 1, 0 0)))"
    c = VlmGeometryCollection()
    assert c.fromWkt(wkt) and c == three
    d = VlmGeometryCollection()
    assert d.fromWkb(VlmConstWkbPtr(bytes(three.asWkb()))) and d == three
    assert three.boundingBox() == VlmRectangle(0, 0, 1, 2)
    assert three.area() == pytest.approx(0.5)
    assert three.nCoordinates() == 7


@pytest.mark.parametrize("cls, wkt, part", [
    (VlmMultiPoint, "MultiPoint ((1 2), (3 4))", VlmPoint),
    (VlmMultiLineString, "MultiLineString ((0 0, 1 1), (2 2, 3 3))", VlmLineString),
    (VlmMultiPolygon, "MultiPolygon (((0 0, 1 0, 1 1, 0 0)), ((5 5, 6 5, 6 6, 5 5)))", VlmPolygon),
    (VlmMultiCurve, "MultiCurve ((0 0, 1 1), (2 2, 3 3))", VlmLineString),
    (VlmMultiSurface, "MultiSurface (((0 0, 1 0, 1 1, 0 0)))", VlmPolygon),
])
def test_multi_types(cls, wkt, part):
    m = cls()
    assert m.fromWkt(wkt)
    assert type(m[0]) is part
    assert type(m.clone()) is cls
    again = cls()
    assert again.fromWkb(VlmConstWkbPtr(bytes(m.asWkb()))) and again == m
    # through the root's factory the most specific type comes back
    assert type(VlmAbstractGeometry.segmentize(m)) is cls
    assert again.fromWkt(m.asWkt()) and again == m


def test_multi_representations():
    mp = VlmMultiPoint()
    assert mp.fromWkt("MULTIPOINT (1 2, 3 4)")
    assert repr(mp) == "<VlmMultiPoint: MultiPoint ((1 2), (3 4))>"
    assert mp.asJson() == '{"type": "MultiPoint", "coordinates": [[1, 2], [3, 4]]}'
    ms = VlmMultiSurface()
    assert repr(ms).startswith("<velm._core.VlmMultiSurface object")
    mpoly = VlmMultiPolygon()
    assert repr(mpoly) == "<VlmMultiPolygon: MultiPolygon EMPTY>"


def test_multi_types_refuse_wrong_parts():
    mp = VlmMultiPoint()
    assert not mp.addGeometry(VlmLineString([0, 1], [0, 1]))
    assert len(mp) == 0
    ml = VlmMultiLineString()
    assert ml.addGeometry(VlmLineString([0, 1], [0, 1]))
    assert ml.wkbType() == VlmWkbTypes.MultiLineString
    assert not VlmMultiPolygon().fromWkt("MultiPolygon ((0 0, 1 1))")


def test_subclass_convertor_for_collections():
    m = VlmMultiLineString()
    m.addGeometry(VlmLineString([0, 1], [0, 1]))
    assert type(m.toCurveType()) is VlmMultiCurve
    assert type(VlmAbstractGeometry.segmentize(m)) is VlmMultiLineString
    tri = VlmTriangle(VlmPoint(0, 0), VlmPoint(1, 0), VlmPoint(1, 1))
    c = VlmGeometryCollection()
    c.addGeometry(tri)
    assert type(c[0]) is VlmTriangle


def test_python_subclass_of_collection(excepthook):
    class C(VlmMultiCurve):
        def asWkt(self, precision=17):
            return "custom"

    assert repr(C()) == "<VlmMultiCurve: custom>"


def test_from_collection_wkt():
    c = VlmMultiPoint()
    # protected, callable on any instance; the prototypes only name the accepted types
    assert c.fromCollectionWkt("MultiPoint ((1 2), (3 4))", [VlmPoint()], "Point")
    assert len(c) == 2
    assert not c.fromCollectionWkt("MultiPoint ((1 2))", [VlmLineString()], "Point")
    with pytest.raises(TypeError):
        c.fromCollectionWkt("MultiPoint ((1 2))", [None], "Point")
    g = VlmGeometryCollection()
    assert g.fromCollectionWkt("GeometryCollection (Point (1 2))", [])


@pytest.mark.parametrize("action", [
    lambda c: c.clear(),
    lambda c: c.fromWkt("GeometryCollection (Point (5 5))"),
    lambda c: c.fromWkb(VlmConstWkbPtr(bytes(VlmGeometryCollection().asWkb()))),
])
def test_borrowed_parts_survive_the_collection_dropping_them(three, action):
    line = three[1]
    action(three)
    # the part was handed back to Python instead of deleted under its wrapper
    assert line.asWkt() == "LineString (0 0, 1 1)"


def test_refused_wkb_leaves_collection_and_parts_alone(three):
    part = three[0]
    assert not three.fromWkb(VlmConstWkbPtr(b"\x01\x07\x00"))
    assert len(three) == 3 and three[0] is part


def test_parts_owned_elsewhere_are_added_as_copies(three):
    other = VlmGeometryCollection()
    borrowed = three[1]
    assert other.addGeometry(borrowed)
    # the part stays the first collection's; the second one holds a copy
    assert three[1] is borrowed and other[0] is not borrowed and other[0] == borrowed
    del three
    gc.collect()
    assert other[0].asWkt() == "LineString (0 0, 1 1)"
    clone = VlmLineString([0, 1], [0, 1]).clone()
    mp = VlmMultiPoint()
    assert not mp.addGeometry(clone)
    # a refused library object is not deleted under its wrapper
    assert clone.asWkt() == "LineString (0 0, 1 1)"


def test_refused_python_part_is_detached(excepthook):
    mp = VlmMultiPoint()
    line = VlmLineString([0, 1], [0, 1])
    assert not mp.addGeometry(line)
    with pytest.raises(RuntimeError):
        line.asWkt()


@pytest.mark.parametrize("cls, wkt", [
    (VlmGeometryCollection, "GeometryCollection (Point (1 2))"),
    (VlmMultiPoint, "MultiPoint ((1 2))"),
    (VlmMultiCurve, "MultiCurve ((0 0, 1 1))"),
    (VlmMultiLineString, "MultiLineString ((0 0, 1 1))"),
    (VlmMultiSurface, "MultiSurface (((0 0, 1 0, 1 1, 0 0)))"),
    (VlmMultiPolygon, "MultiPolygon (((0 0, 1 0, 1 1, 0 0)))"),
])
def test_item_assignment_is_not_supported(cls, wkt):
    c = cls()
    assert c.fromWkt(wkt)
    before = c.asWkt()
    for key in (0, -1, 5, "x"):
        with pytest.raises(TypeError) as err:
            c[key] = VlmPoint(3, 4)
        assert str(err.value) == "'%s' object does not support item assignment" % cls.__name__
    assert c.asWkt() == before
    # deletion still works
    del c[0]
    assert len(c) == 0


class Recording(VlmGeometryCollection):
    def __init__(self):
        super().__init__()
        self.removed = []

    def removeGeometry(self, nr):
        self.removed.append(nr)
        if nr == 0:
            return VlmGeometryCollection.removeGeometry(self, nr)
        return False


def test_deletion_goes_through_the_reimplemented_remove_geometry():
    c = Recording()
    point, line = VlmPoint(1, 2), VlmLineString([0, 1], [0, 1])
    c.addGeometry(point)
    c.addGeometry(line)
    # the part has a Python wrapper; the reimplementation runs, with the index made non-negative
    del c[-1]
    assert c.removed == [1] and len(c) == 2
    del c[0]
    assert c.removed == [1, 0] and len(c) == 1
    # the base removal the reimplementation called handed the part back to its wrapper
    assert sip.ispyowned(point) and point.asWkt() == "Point (1 2)"
    assert c[0] is line


def test_deletion_hands_a_wrapped_part_back_without_a_reimplementation(three):
    part = three[1]
    del three[1]
    assert len(three) == 2 and sip.ispyowned(part)
    assert part.asWkt() == "LineString (0 0, 1 1)"


def test_deletion_raises_what_the_reimplementation_raises():
    class Refusing(VlmMultiPoint):
        def removeGeometry(self, nr):
            raise ValueError("kept %d" % nr)

    c = Refusing()
    c.addGeometry(VlmPoint(1, 2))
    with pytest.raises(ValueError, match="kept 0"):
        del c[-1]
    assert len(c) == 1
