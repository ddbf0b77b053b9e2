"""Further geometry operations against shapely on the same geometries: one-sided buffer, clip by
rectangle, maximum inscribed circle (pole of inaccessibility against shapely's polylabel, a
different algorithm: an indication only) and the coordinate walk of densifying (against
shapely's interpolate-based densifying written in Python, as shapely 1.8 has none).

Run: PYTHONPATH=<build>/python /usr/bin/python3 bench/bench_geometry_more.py
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import shapely.wkt  # noqa: E402
from shapely.ops import clip_by_rect, polylabel  # noqa: E402

from benchlib import compare  # noqa: E402
from velm._core import VlmGeometry, VlmRectangle  # noqa: E402


def circle_wkt(cx, cy, r, n):
    pts = [(cx + r * math.cos(2 * math.pi * i / n), cy + r * math.sin(2 * math.pi * i / n)) for i in range(n)]
    pts.append(pts[0])
    return "Polygon ((%s))" % ", ".join("%r %r" % p for p in pts)


def zigzag_wkt(n):
    return "LineString (%s)" % ", ".join("%d %d" % (i, (i % 2) * 3) for i in range(n))


WKT_POLY = circle_wkt(0, 0, 10, 256)
WKT_LINE = zigzag_wkt(64)

poly, line = VlmGeometry.fromWkt(WKT_POLY), VlmGeometry.fromWkt(WKT_LINE)
spoly, sline = shapely.wkt.loads(WKT_POLY), shapely.wkt.loads(WKT_LINE)
rect = VlmRectangle(-5, -5, 20, 20)

assert abs(line.singleSidedBuffer(1, 8, VlmGeometry.SideLeft).area() - sline.buffer(1, 8, single_sided=True).area) < 1e-9
assert shapely.wkt.loads(poly.clipped(rect).asWkt()).equals(clip_by_rect(spoly, -5, -5, 20, 20))


def shapely_densify(g, d):
    coords = list(g.coords)
    out = [coords[0]]
    for a, b in zip(coords, coords[1:]):
        n = max(1, math.ceil(math.dist(a, b) / d))
        out.extend((a[0] + (b[0] - a[0]) * k / n, a[1] + (b[1] - a[1]) * k / n) for k in range(1, n + 1))
    return type(g)(out)


ns = dict(globals())
compare("single-sided buffer (64-node line)", "line.singleSidedBuffer(1, 8, VlmGeometry.SideLeft)",
        "sline.buffer(1, 8, single_sided=True)", ns, number=300, peer_name="shapely")
compare("clip by rectangle (256-gon)", "poly.clipped(rect)", "clip_by_rect(spoly, -5, -5, 20, 20)", ns,
        number=2000, peer_name="shapely")
compare("pole of inaccessibility (256-gon, 0.01)", "poly.poleOfInaccessibility(0.01)", "polylabel(spoly, 0.01)", ns,
        number=100, peer_name="shapely")
compare("densify by distance (64-node line, 0.5)", "line.densifyByDistance(0.5)", "shapely_densify(sline, 0.5)", ns,
        number=300, peer_name="python+shapely")
