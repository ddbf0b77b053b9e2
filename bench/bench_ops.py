"""Geometry operations against shapely (both on GEOS) on the same geometries: buffer,
intersection, union, intersects/contains unprepared and prepared, validity and distance.

Run: PYTHONPATH=<build>/python /usr/bin/python3 bench/bench_ops.py
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import shapely.wkt  # noqa: E402
from shapely.prepared import prep  # noqa: E402

from benchlib import compare  # noqa: E402
from velm._core import VlmGeometry  # noqa: E402


def circle_wkt(cx, cy, r, n):
    pts = [(cx + r * math.cos(2 * math.pi * i / n), cy + r * math.sin(2 * math.pi * i / n)) for i in range(n)]
    pts.append(pts[0])
    return "Polygon ((%s))" % ", ".join("%r %r" % p for p in pts)


WKT_A = circle_wkt(0, 0, 10, 64)
WKT_B = circle_wkt(8, 3, 10, 64)
WKT_BIG = circle_wkt(0, 0, 100, 2000)
WKT_PT = "Point (1 2)"

a, b, big, pt = (VlmGeometry.fromWkt(w) for w in (WKT_A, WKT_B, WKT_BIG, WKT_PT))
sa, sb, sbig, spt = (shapely.wkt.loads(w) for w in (WKT_A, WKT_B, WKT_BIG, WKT_PT))
assert abs(a.intersection(b).area() - sa.intersection(sb).area) < 1e-9
assert abs(a.buffer(1, 8).area() - sa.buffer(1, 8).area) < 1e-9
assert abs(a.distance(VlmGeometry.fromWkt("Point (50 0)")) - sa.distance(shapely.wkt.loads("Point (50 0)"))) < 1e-12

engine = VlmGeometry.createGeometryEngine(big.constGet())
engine.prepareGeometry()
pbig = prep(sbig)
pt_abs = pt.constGet()
b_abs = b.constGet()

ns = dict(globals())
far = VlmGeometry.fromWkt("Point (50 0)")
sfar = shapely.wkt.loads("Point (50 0)")
ns.update(far=far, sfar=sfar)

compare("buffer (64-gon, 8 segments)", "a.buffer(1, 8)", "sa.buffer(1, 8)", ns, number=2000, peer_name="shapely")
compare("intersection (two 64-gons)", "a.intersection(b)", "sa.intersection(sb)", ns, number=2000, peer_name="shapely")
compare("union (two 64-gons)", "a.combine(b)", "sa.union(sb)", ns, number=2000, peer_name="shapely")
compare("intersects (two 64-gons)", "a.intersects(b)", "sa.intersects(sb)", ns, number=20000, peer_name="shapely")
compare("contains point (2000-gon)", "big.contains(pt)", "sbig.contains(spt)", ns, number=20000, peer_name="shapely")
compare("prepared intersects (2000-gon, 64-gon)", "engine.intersects(b_abs)", "pbig.intersects(sb)", ns, number=20000, peer_name="shapely")
compare("prepared contains point (2000-gon)", "engine.contains(pt_abs)", "pbig.contains(spt)", ns, number=20000, peer_name="shapely")
compare("isGeosValid (2000-gon)", "big.isGeosValid()", "sbig.is_valid", ns, number=2000, peer_name="shapely")
compare("distance (64-gon, point)", "a.distance(far)", "sa.distance(sfar)", ns, number=20000, peer_name="shapely")
