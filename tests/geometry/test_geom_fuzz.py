"""Random and truncated WKB and WKT given to the parsers: never a crash, never a read past
the buffer, and a refused input leaves the empty result."""

import random
import struct

import pytest

from velm._core import (VlmConstWkbPtr, VlmGeometryCollection, VlmLineString, VlmMultiLineString,
                        VlmMultiPoint, VlmMultiPolygon, VlmPoint, VlmPolygon, VlmTriangle,
                        VlmCurvePolygon, VlmMultiCurve, VlmMultiSurface,
                        VlmCircularString, VlmCompoundCurve)

CLASSES = [VlmPoint, VlmLineString, VlmCircularString, VlmCompoundCurve, VlmPolygon, VlmTriangle, VlmCurvePolygon, VlmGeometryCollection,
           VlmMultiPoint, VlmMultiLineString, VlmMultiPolygon, VlmMultiCurve, VlmMultiSurface]

SAMPLES = [
    "PointZM (1 2 3 4)",
    "LineString (0 0, 1 1, 2 0)",
    "LineStringZ (0 0 1, 1 1 2)",
    "Polygon ((0 0, 4 0, 4 4, 0 4, 0 0), (1 1, 2 1, 2 2, 1 1))",
    "Triangle ((0 0, 0 5, 5 5, 0 0))",
    "CurvePolygon ((0 0, 2 0, 2 2, 0 0))",
    "CircularString (0 0, 1 1, 2 0)",
    "CompoundCurve ((-2 0, 0 0), CircularString (0 0, 1 1, 2 0))",
    "CurvePolygon (CircularString (0 0, 2 0, 0 0))",
    "MultiPoint ((1 2), (3 4))",
    "MultiLineString ((0 0, 1 1), (2 2, 3 3))",
    "MultiPolygon (((0 0, 1 0, 1 1, 0 0)), ((5 5, 6 5, 6 6, 5 5)))",
    "GeometryCollection (Point (1 2), LineString (0 0, 1 1), Polygon ((0 0, 1 0, 1 1, 0 0)))",
]


def parsed(wkt):
    for cls in CLASSES:
        g = cls()
        if g.fromWkt(wkt):
            return g
    raise AssertionError(wkt)


@pytest.fixture(scope="module")
def wkbs():
    return [bytes(parsed(w).asWkb()) for w in SAMPLES]


def test_truncated_wkb_is_refused(wkbs):
    for data in wkbs:
        for cut in range(len(data)):
            # a fresh bytes object of exactly the cut length: nothing beyond it is readable
            chunk = bytes(data[:cut])
            for cls in CLASSES:
                g = cls()
                assert not g.fromWkb(VlmConstWkbPtr(chunk)), (cls, cut)


def test_huge_counts_are_refused():
    # a line string header claiming 2^31 points over a few bytes
    data = struct.pack("<BII", 1, 2, 0x7FFFFFFF) + b"\0" * 16
    assert not VlmLineString().fromWkb(VlmConstWkbPtr(data))
    data = struct.pack("<BII", 1, 3, 0xFFFFFFFF) + b"\0" * 16
    assert not VlmPolygon().fromWkb(VlmConstWkbPtr(data))
    data = struct.pack("<BII", 1, 7, 0xFFFFFFFF)
    assert not VlmGeometryCollection().fromWkb(VlmConstWkbPtr(data))


def test_random_wkb_never_crashes(wkbs):
    rnd = random.Random(1234)
    for _ in range(3000):
        base = bytearray(rnd.choice(wkbs))
        for _ in range(rnd.randint(1, 4)):
            base[rnd.randrange(len(base))] = rnd.randrange(256)
        data = bytes(base[:rnd.randint(0, len(base))])
        for cls in CLASSES:
            g = cls()
            if g.fromWkb(VlmConstWkbPtr(data)):
                # whatever was accepted must give text and binary forms back
                g.asWkt()
                g.asWkb()
    for _ in range(500):
        data = bytes(rnd.randrange(256) for _ in range(rnd.randint(0, 64)))
        for cls in CLASSES:
            cls().fromWkb(VlmConstWkbPtr(data))


def test_random_and_truncated_wkt_never_crashes():
    rnd = random.Random(99)
    alphabet = "()0123456789.,- eEzZmMPointLineStrgTEMPYnanf\t\n+"
    for text in SAMPLES:
        for cut in range(len(text)):
            for cls in CLASSES:
                g = cls()
                if not g.fromWkt(text[:cut]) and cls is not VlmPoint:
                    # a point always has its one vertex; every other geometry is left empty
                    assert g.isEmpty()
    for _ in range(3000):
        text = list(rnd.choice(SAMPLES))
        for _ in range(rnd.randint(1, 5)):
            text[rnd.randrange(len(text))] = rnd.choice(alphabet)
        mutated = "".join(text)
        for cls in CLASSES:
            g = cls()
            if g.fromWkt(mutated):
                g.asWkt()
    for _ in range(300):
        noise = "".join(rnd.choice(alphabet) for _ in range(rnd.randint(0, 80)))
        for cls in CLASSES:
            cls().fromWkt(noise)


def test_non_latin_text_is_refused():
    assert not VlmLineString().fromWkt("LineString (0 0, 1 \u00e9)")
    assert not VlmPoint().fromWkt("Point (\u4e00 2)")
