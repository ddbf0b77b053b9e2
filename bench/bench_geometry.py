"""Geometry against shapely (GEOS) on the same data: WKT parse and export, WKB round trip,
length and area of a 10 000-vertex polygon, and iteration over its vertices.

Run: PYTHONPATH=<build>/python /usr/bin/python3 bench/bench_geometry.py
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import shapely.wkb  # noqa: E402
import shapely.wkt  # noqa: E402
from shapely.geometry import Polygon as ShapelyPolygon  # noqa: E402

from benchlib import compare  # noqa: E402
from velm._core import VlmConstWkbPtr, VlmLineString, VlmPolygon  # noqa: E402

N = 10000
coords = [(1000 * math.cos(2 * math.pi * i / N) + 0.123456789 * (i % 7),
           1000 * math.sin(2 * math.pi * i / N) - 0.987654321 * (i % 5)) for i in range(N)]
coords.append(coords[0])
WKT = "Polygon ((%s))" % ", ".join("%r %r" % c for c in coords)

ours = VlmPolygon()
assert ours.fromWkt(WKT)
peer = shapely.wkt.loads(WKT)
assert abs(ours.area() - peer.area) < 1e-6 * peer.area
assert abs(ours.perimeter() - peer.length) < 1e-9 * peer.length
OURS_WKB = bytes(ours.asWkb())
PEER_WKB = peer.wkb
ring = ours.exteriorRing()
peer_ring = peer.exterior


def parse_ours(text):
    p = VlmPolygon()
    p.fromWkt(text)
    return p


def wkb_ours(g):
    p = VlmPolygon()
    p.fromWkb(VlmConstWkbPtr(bytes(g.asWkb())))
    return p


ns = dict(ours=ours, peer=peer, WKT=WKT, shapely=shapely, parse_ours=parse_ours,
          wkb_ours=wkb_ours, ring=ring, peer_ring=peer_ring,
          small_ours=VlmLineString([0, 1, 2], [0, 1, 0]),
          small_peer=shapely.wkt.loads("LINESTRING (0 0, 1 1, 2 0)"),
          SMALL="LineString (0 0, 1 1, 2 0)", VlmLineString=VlmLineString)


def small_parse(text):
    g = VlmLineString()
    g.fromWkt(text)
    return g


ns["small_parse"] = small_parse

print("Velm geometry vs shapely %s (ratio < 1: Velm is faster)" % shapely.__version__)
compare("WKT parse, 10 000-vertex polygon", "parse_ours(WKT)", "shapely.wkt.loads(WKT)", ns,
        number=20, peer_name="shapely")
compare("WKT export, 10 000-vertex polygon", "ours.asWkt()", "peer.wkt", ns, number=20,
        peer_name="shapely")
compare("WKB round trip, 10 000-vertex polygon", "wkb_ours(ours)", "shapely.wkb.loads(peer.wkb)", ns,
        number=200, peer_name="shapely")
compare("area, 10 000-vertex polygon", "ours.area()", "peer.area", ns, number=2000, peer_name="shapely")
compare("length (perimeter), 10 000-vertex polygon", "ours.perimeter()", "peer.length", ns,
        number=2000, peer_name="shapely")
compare("vertex iteration, 10 000-vertex ring", "sum(p.x() for p in ring)",
        "sum(c[0] for c in peer_ring.coords)", ns, number=20, peer_name="shapely")
compare("vertices() iteration, 10 000-vertex ring", "sum(p.x() for p in ring.vertices())",
        "sum(c[0] for c in peer_ring.coords)", ns, number=20, peer_name="shapely")
compare("WKT parse, 3-vertex line string", "small_parse(SMALL)", "shapely.wkt.loads(SMALL)", ns,
        number=20000, peer_name="shapely")
compare("WKT export, 3-vertex line string", "small_ours.asWkt()", "small_peer.wkt", ns,
        number=20000, peer_name="shapely")
