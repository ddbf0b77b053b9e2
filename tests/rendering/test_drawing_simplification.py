"""Drawing-time simplification of heavy geometries: on by default at one pixel, invisible in the
picture (simplified and unsimplified drawings differ only along the antialiased edges), never
applied to what getFeatures returns, and off where the layer's settings or the map say so."""

import math
import os
import random
import sys

import numpy as np
import pytest
from PyQt5.QtCore import QPointF, QSize
from PyQt5.QtGui import QColor, QPolygonF

import hangwatch

from velm._core import (VlmFeatureRequest, VlmFillSymbol, VlmImageFillSymbolLayer, VlmLineSymbol,
                        VlmMapRendererSequentialJob, VlmMapSettings, VlmSingleSymbolRenderer,
                        VlmVectorSimplifyMethod)

from maphelpers import make_layer, settings

FILL = (30, 90, 160)


def fractal_ring(n, cx, cy, r, rng, roughness=0.35):
    """A closed ring of about n points: an octagon refined by midpoint displacement."""
    pts = [(cx + r * math.cos(2 * math.pi * i / 8), cy + r * math.sin(2 * math.pi * i / 8)) for i in range(8)]
    while len(pts) * 2 <= n:
        out = []
        for i, (x0, y0) in enumerate(pts):
            x1, y1 = pts[(i + 1) % len(pts)]
            d = rng.uniform(-roughness, roughness) * 0.5
            out += [(x0, y0), ((x0 + x1) / 2 - (y1 - y0) * d, (y0 + y1) / 2 + (x1 - x0) * d)]
        pts = out
    return pts + [pts[0]]


def ring_wkt(pts):
    return "(" + ",".join("%.9f %.9f" % p for p in pts) + ")"


def heavy_wkt():
    """A multipolygon of a 32 768-vertex coastline with a fractal lake, a speck of 64 vertices
    smaller than a pixel, and a small island, over a map of 0..100 at 400 x 400 pixels."""
    rng = random.Random(3)
    coast = fractal_ring(32768, 50, 50, 38, rng)
    lake = fractal_ring(4096, 45, 48, 8, rng)[::-1]
    speck = [(90 + 0.1 * math.cos(a), 90 + 0.1 * math.sin(a)) for a in (2 * math.pi * i / 63 for i in range(63))]
    island = fractal_ring(1024, 8, 8, 4, rng)
    return "MULTIPOLYGON((%s,%s),(%s),(%s))" % (ring_wkt(coast), ring_wkt(lake), ring_wkt(speck + [speck[0]]),
                                                  ring_wkt(island))


def vertex_total(layer):
    return sum(f.geometry().constGet().nCoordinates() for f in layer.getFeatures())


@pytest.fixture
def heavy():
    layer = make_layer("MultiPolygon", [(heavy_wkt(), [1])])
    layer.setRenderer(VlmSingleSymbolRenderer(VlmFillSymbol.createSimple(
        {"color": "%d,%d,%d" % FILL, "outline_style": "no"})))
    return layer


def render(layers, crs="EPSG:3857", extent=(0, 0, 100, 100), size=(400, 400), flags=()):
    ms = settings(layers, extent=extent, size=size, crs=crs)
    ms.setFlag(VlmMapSettings.Antialiasing)
    for flag, on in flags:
        ms.setFlag(flag, on)
    job = VlmMapRendererSequentialJob(ms)
    job.start()
    job.waitForFinished()
    assert not job.errors()
    return job.renderedImage()


def pixels(image):
    """The picture as an array of rows of (red, green, blue)."""
    image = image.convertToFormat(image.Format_RGB32)
    ptr = image.constBits()
    ptr.setsize(image.byteCount())
    return np.frombuffer(ptr, np.uint8).reshape(image.height(), image.bytesPerLine() // 4, 4)[:, :image.width(), 2::-1].astype(int)


def unsimplified(layer):
    method = layer.simplifyMethod()
    method.setSimplifyHints(VlmVectorSimplifyMethod.NoSimplification)
    layer.setSimplifyMethod(method)


def edge_band(img):
    """Pixels of an edge in the picture (neither the fill's nor the background's colour, or next
    to one of the other colour), grown by one pixel on every side."""
    fill = (img == FILL).all(axis=2)
    white = (img == 255).all(axis=2)
    edge = ~(fill | white)
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            shifted = np.roll(np.roll(fill, dy, axis=0), dx, axis=1)
            edge |= white & shifted
    band = edge.copy()
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            band |= np.roll(np.roll(edge, dy, axis=0), dx, axis=1)
    return band


def assert_same_but_edges(simplified, reference):
    a, b = pixels(simplified), pixels(reference)
    differs = (np.abs(a - b) > 2).any(axis=2)
    band = edge_band(b)
    assert not (differs & ~band).any(), "pixels away from every edge differ: %s" % list(zip(*np.nonzero(differs & ~band)))[:5]
    # along the edges the coverage may move a little, not flip from fill to background
    assert (np.abs(a - b)[differs].max(initial=0)) < 160
    assert differs.sum() < band.sum() / 2


@pytest.mark.parametrize("crs,extent", [
    ("EPSG:3857", (0, 0, 100, 100)),
    # drawn in another system: the simplification works on the transformed points
    ("EPSG:4326", (0, 0, 100 / 111319.49, 100 / 110574.39)),
    # zoomed in on part of the coastline: the rest is clipped away before painting
    ("EPSG:3857", (40, 8, 60, 28)),
])
def test_simplified_drawing_looks_like_the_unsimplified_one(heavy, crs, extent):
    simplified = render([heavy], crs=crs, extent=extent)
    unsimplified(heavy)
    reference = render([heavy], crs=crs, extent=extent)
    fill = (pixels(reference) == FILL).all(axis=2).sum()
    assert fill > 1000  # the coastline is in view
    assert_same_but_edges(simplified, reference)


def test_sub_pixel_speck_is_still_drawn(heavy):
    img = pixels(render([heavy]))
    # the speck of 0.2 map units round (90, 90) covers a fraction of the pixel (360, 40)
    assert (img[39:42, 359:362] != 255).any()


class CountingFill(VlmImageFillSymbolLayer):
    """A fill written in Python that records how many points each ring reaches it with."""

    def __init__(self, seen):
        super().__init__()
        self.seen = seen

    def layerType(self):
        return "PyCounting"

    def properties(self):
        return {}

    def clone(self):
        return CountingFill(self.seen)

    def startRender(self, context):
        pass

    def stopRender(self, context):
        pass

    def renderPolygon(self, points, rings, context):
        self.seen.append(len(points) + sum(len(r) for r in rings or []))


def counted(layer, **kw):
    seen = []
    layer.setRenderer(VlmSingleSymbolRenderer(VlmFillSymbol([CountingFill(seen)])))
    render([layer], **kw)
    return sum(seen)


def test_default_settings_simplify_and_features_stay_whole(heavy):
    method = VlmVectorSimplifyMethod()
    assert method.simplifyHints() == VlmVectorSimplifyMethod.SimplifyHints(VlmVectorSimplifyMethod.GeometrySimplification)
    assert method.threshold() == 1.0
    whole = vertex_total(heavy)
    drawn = counted(heavy)
    # the 400 x 400 picture has far fewer pixels along the outline than the geometry has vertices
    assert drawn < whole / 4
    # what callers read is never simplified, before or after a drawing
    assert vertex_total(heavy) == whole
    assert sum(f.geometry().constGet().nCoordinates()
               for f in heavy.getFeatures(VlmFeatureRequest().setFilterRect(heavy.extent()))) == whole


@pytest.mark.parametrize("switch_off", ["layer", "map", "editing", "scale"])
def test_simplification_off(heavy, switch_off):
    whole = vertex_total(heavy)
    flags = ()
    if switch_off == "layer":
        unsimplified(heavy)
    elif switch_off == "map":
        flags = ((VlmMapSettings.UseRenderingOptimization, False),)
    elif switch_off == "editing":
        assert heavy.startEditing()
    else:
        # zoomed in past the layer's maximum scale of simplification
        method = heavy.simplifyMethod()
        method.setMaximumScale(1e12)
        heavy.setSimplifyMethod(method)
    assert counted(heavy, flags=flags) == whole


def test_lines_simplified_keep_their_ends():
    rng = random.Random(5)
    pts = [(i * 80.0 / 20000 + 10, 50 + rng.uniform(-0.05, 0.05)) for i in range(20001)]
    layer = make_layer("LineString", [("LINESTRING(%s)" % ring_wkt(pts)[1:-1], [1])])
    layer.setRenderer(VlmSingleSymbolRenderer(VlmLineSymbol.createSimple(
        {"line_color": "0,0,0", "line_width": "1", "line_width_unit": "Pixel", "capstyle": "flat"})))
    img = pixels(render([layer]))
    dark = np.nonzero((img < 128).all(axis=2).any(axis=0))[0]
    # the line runs from x = 10 to 90 map units: 40 to 360 pixels, to the pixel
    assert abs(dark.min() - 40) <= 1 and abs(dark.max() - 359) <= 1


def test_corners_past_the_pole_are_clipped_to_the_valid_area():
    # a polygon with corners past the south pole, drawn in Mercator: those cannot be transformed
    # as they are; the polygon is clipped to Mercator's valid latitudes instead
    code = """
import sys
sys.path.insert(0, %r)
from PyQt5.QtGui import QGuiApplication
app = QGuiApplication([])
from maphelpers import make_layer, fill, settings
from velm._core import VlmMapRendererSequentialJob
layer = fill(make_layer("Polygon", [("POLYGON((-170 -95, 0 -95, 170 -95, 170 -60, 170 60, -170 60, -170 -60, -170 -95))", [1])], crs="EPSG:4326"), "255,0,0")
ms = settings([layer], extent=(-2e7, -2e7, 2e7, 2e7), size=(100, 100))
job = VlmMapRendererSequentialJob(ms)
job.start()
job.waitForFinished()
img = job.renderedImage()
print(hex(img.pixel(50, 50)), hex(img.pixel(50, 65)), hex(img.pixel(50, 85)), hex(img.pixel(1, 85)))
""" % os.path.dirname(os.path.abspath(__file__))
    out = hangwatch.run([sys.executable, "-c", code], capture_output=True, text=True, cpu=120)
    assert out.returncode == 0, out.stderr
    centre, south, far_south, west = out.stdout.split()
    # the ring is drawn, also south of 60 degrees (row 71) down to the valid area's edge (row
    # 85 is 77.5 degrees south); west of -170 degrees nothing
    assert (centre, south, far_south, west) == ("0xffff0000", "0xffff0000", "0xffff0000", "0xffffffff")


def many_holes(rng, count=3000, width=400, height=300):
    """A fractal exterior over most of the picture and `count` holes of 0.3 to 7 pixels, some
    across any row boundary, as device-space polygons."""
    outer = QPolygonF([QPointF(x, y) for x, y in fractal_ring(4096, width / 2, height / 2, height * 0.45, rng)])
    holes = []
    for _ in range(count):
        x, y, s = rng.uniform(20, width - 20), rng.uniform(20, height - 20), rng.uniform(0.3, 7)
        holes.append(QPolygonF([QPointF(x, y - s), QPointF(x + s, y), QPointF(x + 0.3 * s, y + s * 0.8),
                                QPointF(x - s, y + 0.2), QPointF(x, y - s)]))
    return outer, holes


@pytest.mark.parametrize("alpha", [255, 128])
def test_polygon_of_many_rings_fills_as_one_path(alpha):
    """Thousands of rings are filled in bands of rows: the picture is QPainter's own filling of
    the whole path (a translucent fill shows any pixel covered twice)."""
    from PyQt5.QtCore import Qt
    from PyQt5.QtGui import QBrush, QImage, QPainter, QPainterPath
    from velm._core import VlmRenderContext
    outer, holes = many_holes(random.Random(9))
    colour = QColor(200, 40, 20, alpha)

    def blank():
        image = QImage(400, 300, QImage.Format_ARGB32_Premultiplied)
        image.fill(QColor(255, 255, 255))
        return image

    ours = blank()
    painter = QPainter(ours)
    context = VlmRenderContext.fromQPainter(painter)
    symbol = VlmFillSymbol.createSimple({"color": "%d,%d,%d,%d" % (200, 40, 20, alpha), "outline_style": "no"})
    symbol.startRender(context)
    symbol.renderPolygon(outer, holes, None, context)
    symbol.stopRender(context)
    painter.end()

    reference = blank()
    painter = QPainter(reference)
    painter.setRenderHint(QPainter.Antialiasing)
    painter.setPen(Qt.NoPen)
    painter.setBrush(QBrush(colour))
    path = QPainterPath()
    path.setFillRule(Qt.OddEvenFill)
    for ring in [outer] + holes:
        path.addPolygon(ring)
        path.closeSubpath()
    painter.drawPath(path)
    painter.end()

    a, b = pixels(ours), pixels(reference)
    assert (b != 255).any(axis=2).sum() > 40000  # the polygon fills much of the picture
    d = np.abs(a - b).max(axis=2)
    # a ring cut where a band ends is rounded to the rasterizer's 1/256 pixel: a few levels at most
    assert d.max() <= 6 and (d > 1).sum() < d.size / 100, (d.max(), (d > 1).sum())


def test_pdf_gets_the_fill_state_once_for_many_polygons(tmp_path):
    """A map drawn into a PDF sends the fill's colour once, not once for every polygon, and the
    painter is as it was after the job."""
    import re
    import zlib
    from PyQt5.QtCore import QMarginsF, QSizeF, Qt
    from PyQt5.QtGui import QPageSize, QPainter, QPdfWriter, QPen
    from velm._core import VlmMapRendererCustomPainterJob
    rows = [("POLYGON((%d %d, %d %d, %d %d, %d %d, %d %d))" % (x, y, x + 3, y, x + 3, y + 3, x, y + 3, x, y), [1])
            for x in range(0, 100, 5) for y in range(0, 100, 10)]
    layer = make_layer("Polygon", rows)
    layer.setRenderer(VlmSingleSymbolRenderer(VlmFillSymbol.createSimple({"color": "10,200,30", "outline_style": "no"})))
    path = str(tmp_path / "map.pdf")
    writer = QPdfWriter(path)
    writer.setResolution(300)
    writer.setPageSize(QPageSize(QSizeF(100, 100), QPageSize.Millimeter, "", QPageSize.ExactMatch))
    writer.setPageMargins(QMarginsF(0, 0, 0, 0))
    painter = QPainter(writer)
    painter.setPen(QPen(QColor(1, 2, 3), 2))
    ms = settings([layer], size=(writer.width(), writer.height()))
    VlmMapRendererCustomPainterJob(ms, painter).renderSynchronously()
    assert painter.pen() == QPen(QColor(1, 2, 3), 2) and painter.brush().style() == Qt.NoBrush
    painter.end()
    data = open(path, "rb").read()
    content = b"".join(zlib.decompress(s) for s in re.findall(rb"stream\r?\n(.*?)\r?\nendstream", data, re.S)
                       if s[:1] == b"x")
    assert content.count(b"f*") + content.count(b"\nf\n") >= len(rows)  # every polygon is filled
    assert len(re.findall(rb"0\.039215\d* 0\.784313\d* 0\.117647\d* scn", content)) <= 2


def greedy_simplified(points, tolerance, ring):
    """Device points simplified by distance: each kept where it is farther than the tolerance
    from the last one kept, the first and the last always kept."""
    kept = [points[0]]
    for p in points[1:-1]:
        if (p[0] - kept[-1][0]) ** 2 + (p[1] - kept[-1][1]) ** 2 > tolerance * tolerance:
            kept.append(p)
    assert len(kept) + 1 >= (4 if ring else 2)  # (no ring here is small enough to collapse)
    return kept + [points[-1]]


WORLD_3857 = (-20037508.34, -10018754.17, 20037508.34, 10018754.17)


@pytest.mark.parametrize("crs,extent,size", [
    ("EPSG:3857", WORLD_3857, (1600, 800)),
    # a tile of zoom 4 in the far north, where Mercator stretches latitudes most
    ("EPSG:3857", (0, 15028131.26, 2504688.54, 17532819.80), (256, 256)),
    ("EPSG:4326", (-180, -90, 180, 90), (800, 400)),
    ("EPSG:4326", (8, 42, 16, 46), (512, 256)),
])
@pytest.mark.parametrize("tolerance", [0.3, 1.0, 4.0])
def test_drawn_geographic_points_are_the_transformed_points_simplified(crs, extent, size, tolerance):
    """Dense rings and lines of a geographic layer, at latitudes from the equator to web
    Mercator's edge: the points drawn are the whole ring transformed into the map, brought to
    pixels and simplified by distance, to the last bit."""
    from velm._core import (VlmCoordinateReferenceSystem, VlmCoordinateTransform, VlmCoordinateTransformContext,
                            VlmGeometry, VlmRenderContext, VlmSymbol)
    ms = settings([], extent=extent, size=size, crs=crs)
    context = VlmRenderContext.fromMapSettings(ms)
    ct = VlmCoordinateTransform(VlmCoordinateReferenceSystem("EPSG:4326"), ms.destinationCrs(), VlmCoordinateTransformContext())
    context.setCoordinateTransform(ct)
    method = VlmVectorSimplifyMethod()
    method.setSimplifyHints(VlmVectorSimplifyMethod.GeometrySimplification)
    method.setThreshold(tolerance)
    context.setVectorSimplifyMethod(method)
    m = context.mapToPixel().transform()

    def expected(points, ring):
        poly = QPolygonF([QPointF(x, y) for x, y in points])
        if crs != "EPSG:4326":
            ct.transformPolygon(poly)
        device = [(m.m11() * p.x() + m.dx(), m.m22() * p.y() + m.dy()) for p in poly]
        return greedy_simplified(device, tolerance, ring)

    rng = random.Random(17)
    checked = 0
    for lat, radius in ((0, 3), (45, 2), (-62, 4), (77, 3), (83.5, 1.2), (43.8, 1.5)):
        lon = rng.uniform(-170, 170) if lat != 43.8 else 12
        points = fractal_ring(4096, lon, lat, radius, rng)
        ring = VlmGeometry.fromWkt("POLYGON(%s)" % ring_wkt(points)).constGet().exteriorRing()
        # (the ring as the file gives it: the WKT's decimals)
        points = [(ring.xAt(i), ring.yAt(i)) for i in range(ring.numPoints())]
        got = [(p.x(), p.y()) for p in VlmSymbol._getPolygonRing(context, ring, False)]
        assert got == expected(points, True)
        line = VlmGeometry.fromWkt("LINESTRING%s" % ring_wkt(points[: len(points) // 2])).constGet()
        got = [(p.x(), p.y()) for p in VlmSymbol._getLineString(context, line, False)]
        assert got == expected(points[: len(points) // 2], False)
        checked += len(got)
    assert checked > 20
