"""Stretched map images: the example map service asked for WIDTH x HEIGHT of a BBOX of another
shape draws the map with square pixels at the finer resolution, and its painter stretches that
onto the image. Outlines drawn so cost what they cost on the plain map, a cancel cuts them under
every transform, and a line is as wide, and its dashes as long, as on the plain map, where the
box puts it."""

import json
import math
import os
import random
import sys
import time

import numpy
import pytest
from osgeo import gdal, ogr, osr
from PyQt5.QtCore import QSize
from PyQt5.QtGui import QColor, QImage, QPainter, QTransform

from velm import _core as velm

import hangwatch

ogr.UseExceptions()

COUNTRIES = os.path.join(os.path.dirname(__file__), "..", "realdata", "data", "countries-110m.json")
# the outline symbols of the seas: a thin outline over the fill (the painter's fast stroker on a
# plain map), the thin outline alone, and a wide one (1 mm, the general stroker on any map)
THIN = {"color": "70,130,180", "outline_color": "20,20,60", "outline_width": "0.26"}
BARE = {"style": "no", "outline_color": "20,20,60", "outline_width": "0.26"}
WIDE = {"color": "70,130,180", "outline_color": "20,20,60", "outline_width": "1"}


def fractal_ring(vertices, cx, cy, radius, rng):
    """A closed ring of `vertices` points round (cx, cy): an octagon refined by midpoint
    displacement, each new point moved along the normal by a random share of its segment."""
    pts = [(cx + radius * math.cos(a), cy + radius * math.sin(a)) for a in (2 * math.pi * i / 8 for i in range(8))]
    while len(pts) * 2 <= vertices:
        out = []
        for i, (x0, y0) in enumerate(pts):
            x1, y1 = pts[(i + 1) % len(pts)]
            d = rng.uniform(-0.175, 0.175)
            out += [(x0, y0), ((x0 + x1) / 2 - (y1 - y0) * d, (y0 + y1) / 2 + (x1 - x0) * d)]
        pts = out
    return pts + pts[:1]


@pytest.fixture(scope="module")
def seas(tmp_path_factory):
    """A sea of 1024 ragged islands (2 million vertices, one polygon of 1025 rings) over the box
    0,0,100,100 of EPSG:3857, as a GeoPackage written by OGR: its outline is a couple of
    seconds of drawing whole under a stretching painter."""
    rng = random.Random(3)
    cell = 100 / 32
    rings = ["(-1 -1, 101 -1, 101 101, -1 101, -1 -1)"]
    for i in range(1024):
        ring = fractal_ring(2048, (i % 32 + 0.5) * cell, (i // 32 + 0.5) * cell, cell * 0.35, rng)
        rings.append("(%s)" % ", ".join("%.5f %.5f" % p for p in ring))
    path = str(tmp_path_factory.mktemp("seas") / "seas.gpkg")
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(3857)
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    layer = ds.CreateLayer("seas", srs, ogr.wkbPolygon)
    feature = ogr.Feature(layer.GetLayerDefn())
    feature.SetGeometry(ogr.CreateGeometryFromWkt("POLYGON(%s)" % ", ".join(rings)))
    layer.CreateFeature(feature)
    ds = None
    return path


def project_of(source, style, crs="EPSG:3857"):
    layer = velm.VlmVectorLayer(source, "seas", "ogr")
    assert layer.isValid()
    layer.setCrs(velm.VlmCoordinateReferenceSystem(crs))
    layer.setRenderer(velm.VlmSingleSymbolRenderer(velm.VlmFillSymbol.createSimple(style)))
    project = velm.VlmProject()
    project.addMapLayer(layer)
    project.setCrs(velm.VlmCoordinateReferenceSystem(crs))
    return project


def get_map(bbox, size, layers="seas"):
    return ("http://h/?SERVICE=MAP&REQUEST=GetMap&LAYERS=%s&BBOX=%s&WIDTH=%d&HEIGHT=%d"
            % (layers, ",".join(str(v) for v in bbox), size[0], size[1]))


# The child: serves the seas through the example's map service and prints the processor time
# (every thread: the request's and the job's worker) of each request, the least of `rounds`.
CHILD = r"""
import json, sys, time
from PyQt5.QtGui import QGuiApplication
app = QGuiApplication([])
from velm import _core as velm
from velm import _server as server
examples, source, style, requests, rounds = sys.argv[1], sys.argv[2], json.loads(sys.argv[3]), json.loads(sys.argv[4]), int(sys.argv[5])
sys.path.insert(0, examples)
import server_plugin
layer = velm.VlmVectorLayer(source, "seas", "ogr")
layer.setRenderer(velm.VlmSingleSymbolRenderer(velm.VlmFillSymbol.createSimple(style)))
project = velm.VlmProject()
project.addMapLayer(layer)
project.setCrs(velm.VlmCoordinateReferenceSystem("EPSG:3857"))
vlm = server.VlmServer()
vlm.initPython()
iface = vlm.serverInterface()
iface.serviceRegistry().registerService(server_plugin.MapService(iface))
best = [float("inf")] * len(requests)
for _ in range(rounds):
    for i, url in enumerate(requests):
        request = server.VlmBufferServerRequest(url, server.VlmServerRequest.GetMethod, {}, None)
        response = server.VlmBufferServerResponse()
        start = time.process_time()
        vlm.handleRequest(request, response, project)
        best[i] = min(best[i], time.process_time() - start)
        assert response.statusCode() == 200, bytes(response.body())
print(json.dumps(best))
"""


@pytest.mark.parametrize("stretched", [(2048, 1024), (1024, 2048), (2048, 171)], ids=["wide-pixels", "tall-pixels", "1:12"])
def test_a_stretched_map_costs_what_the_plain_map_costs(seas, example, stretched):
    """The square box drawn stretched onto a wide or a tall image is drawn at 2048 x 2048 and
    stretched: it costs about what the same box costs at 2048 x 2048 (before, the outline took
    5 to 7 times the plain map's processor time)."""
    requests = [get_map((0, 0, 100, 100), (2048, 2048)), get_map((0, 0, 100, 100), stretched)]
    args = [sys.executable, "-c", CHILD, example.__file__.rsplit("/", 1)[0], seas + "|layername=seas",
            json.dumps(THIN), json.dumps(requests), "2"]
    done = hangwatch.run(args, capture_output=True, text=True, env=hangwatch.child_env())
    assert done.returncode == 0, done.stderr
    plain, drawn = json.loads(done.stdout.strip().splitlines()[-1])
    assert drawn <= 1.6 * plain + 0.05, (drawn, plain)


@pytest.mark.parametrize("style", [THIN, BARE, WIDE], ids=["thin", "outline-only", "wide"])
@pytest.mark.parametrize("size", [(4096, 4096), (4096, 2048), (2048, 4096)], ids=["plain", "wide-pixels", "tall-pixels"])
def test_the_cancel_cuts_the_outline_of_a_sea_of_islands(iface, handle, example, seas, style, size):
    """With a drawing limit of 0.5 s the request is answered soon after it, stretched or not:
    the outline of the 1025 rings is stroked ring by ring in batches, and stops between them.
    Processor time, not the clock (every thread of this process: the request's and the job's
    worker)."""
    project = project_of(seas + "|layername=seas", style)
    iface.serviceRegistry().registerService(example.MapService(iface, render_time_limit=0.5))
    started = time.process_time()
    response = handle(get_map((0, 0, 100, 100), size), project=project)
    spent = time.process_time() - started
    # (a thin outline alone on a plain map may be drawn whole within the limit)
    assert response.statusCode() in (200, 503)
    budget = 6 if hangwatch.UNDER_ASAN else 2
    assert spent < budget, "the drawing went on for %.1f s of processor time after a 0.5 s limit" % spent


@pytest.mark.parametrize("transform", [
    QTransform().rotate(30),
    QTransform().rotate(30).scale(1, 0.5),
    QTransform(1, 0.3, 0, 1, 0, 0),  # a shear
], ids=["rotated", "rotated-stretched", "sheared"])
def test_the_cancel_cuts_a_sea_of_islands_under_a_turned_painter(app, example, seas, transform):
    """A job drawing on a painter that is turned (a rotated map frame) stops as soon after the
    cancel: the fill goes in bands of device rows and the outline in batches, as on an upright
    painter (before, the fill and the outline were each one call of the painter)."""
    project = project_of(seas + "|layername=seas", WIDE)
    settings = velm.VlmMapSettings()
    settings.setLayers(list(project.mapLayers().values()))
    settings.setDestinationCrs(project.crs())
    settings.setExtent(velm.VlmRectangle(0, 0, 100, 100))
    settings.setOutputSize(QSize(3072, 3072))
    image = QImage(4096, 4096, QImage.Format_ARGB32_Premultiplied)
    image.fill(QColor(255, 255, 255))
    painter = QPainter(image)
    painter.setTransform(transform * QTransform.fromTranslate(1024, 256))
    job = velm.VlmMapRendererCustomPainterJob(settings, painter)
    started = time.process_time()
    finished = example.render_within(job, 0.5)
    job.waitForFinished()
    spent = time.process_time() - started
    painter.end()
    assert not finished
    budget = 6 if hangwatch.UNDER_ASAN else 2
    assert spent < budget, "the drawing went on for %.1f s of processor time after a 0.5 s limit" % spent


def lines_project(dashed):
    """A horizontal line along y = 30 and a vertical one along x = 70 in the box 0,0,100,100,
    black, 1 mm wide (3.8 pixels at 96 dpi), solid or dashed (3 mm dashes, 2 mm gaps)."""
    layer = velm.VlmVectorLayer("LineString?crs=EPSG:3857", "lines", "memory")
    features = []
    for wkt in ("LINESTRING(5 30, 60 30)", "LINESTRING(70 40, 70 95)"):
        f = velm.VlmFeature(layer.fields())
        f.setGeometry(velm.VlmGeometry.fromWkt(wkt))
        features.append(f)
    assert layer.dataProvider().addFeatures(features)[0]
    style = {"line_color": "0,0,0", "line_width": "1", "capstyle": "flat"}
    if dashed:
        style.update(use_custom_dash="1", customdash="3;2", customdash_unit="MM")
    layer.setRenderer(velm.VlmSingleSymbolRenderer(velm.VlmLineSymbol.createSimple(style)))
    project = velm.VlmProject()
    project.addMapLayer(layer)
    project.setCrs(velm.VlmCoordinateReferenceSystem("EPSG:3857"))
    return project


def ink(response):
    """The image's darkness, 0 (white or transparent) to 1 (black), as rows of columns."""
    image = QImage.fromData(bytes(response.body()))
    assert not image.isNull()
    image = image.convertToFormat(QImage.Format_ARGB32)
    data = numpy.frombuffer(image.constBits().asstring(image.sizeInBytes()), numpy.uint8)
    px = data.reshape(image.height(), image.width(), 4).astype(float)
    alpha = px[..., 3] / 255
    return alpha * (1 - px[..., :3].mean(axis=2) / 255)


def across(profile):
    """(width, centre) of a line from its darkness across it: the ink it holds, and its middle."""
    idx = numpy.arange(len(profile))
    return profile.sum(), (profile * (idx + 0.5)).sum() / profile.sum()


def runs(along):
    """The lengths of the dark runs (dashes) along a line, but the last, which the line's end may cut."""
    dark = numpy.concatenate([[0], (along > 0.5).astype(int), [0]])
    edges = numpy.flatnonzero(numpy.diff(dark))
    return list(edges[1::2] - edges[::2])[:-1]


@pytest.mark.parametrize("dashed", [False, True], ids=["solid", "dashed"])
@pytest.mark.parametrize("size", [(400, 400), (400, 200), (200, 400), (400, 100)],
                         ids=["plain", "wide-pixels", "tall-pixels", "flat-1:4"])
def test_a_stretched_line_is_as_wide_and_dashed_as_on_the_plain_map(iface, handle, example, size, dashed):
    """On every image of the box, however stretched, both lines are 1 mm wide (3.8 pixels), in
    the rows and columns the box puts them, and their dashes are as long as on a plain map (before,
    the stretch narrowed the line and shortened the dashes along the squeezed axis)."""
    iface.serviceRegistry().registerService(example.MapService(iface))
    response = handle(get_map((0, 0, 100, 100), size, "lines"), project=lines_project(dashed))
    assert response.statusCode() == 200
    dark = ink(response)
    w, h = size
    assert dark.shape == (h, w)
    width_px = 1 / 25.4 * 96
    # across the horizontal line (the darkest of the columns of x 20 to 45 units, dashes or not),
    # and across the vertical one (the rows of y 55 to 80 units)
    width, centre = across(dark[:, int(0.2 * w):int(0.45 * w)].max(axis=1))
    assert (width, centre) == (pytest.approx(width_px, abs=0.6), pytest.approx(0.7 * h, abs=0.5))
    width, centre = across(dark[int(0.2 * h):int(0.45 * h), :].max(axis=0))
    assert (width, centre) == (pytest.approx(width_px, abs=0.6), pytest.approx(0.7 * w, abs=0.5))
    if dashed:
        row = int(round(0.7 * h - 0.5))
        column = int(round(0.7 * w - 0.5))
        for along in (dark[row, :int(0.6 * w)], dark[int(0.05 * h):int(0.6 * h), column]):
            dashes = runs(along)
            assert dashes, along
            # 3 mm dashes: 11.3 pixels
            assert numpy.median(dashes) == pytest.approx(3 * width_px, abs=1.5), dashes


def test_stretched_country_borders_are_where_gdal_burns_them(iface, handle, example, tmp_path):
    """Natural Earth's countries (1:110m) drawn as outlines onto an image twice as tall as the
    box's shape: the outline's pixels lie on the borders that GDAL burns into a raster of the
    same box and size, and they cover them. (The countries whose rings run from -180 to 180
    degrees, strips across a planar map, are left out: GeoJSON of the others, written by OGR.)"""
    path = str(tmp_path / "countries.geojson")
    source = ogr.Open(COUNTRIES)
    ds = ogr.GetDriverByName("GeoJSON").CreateDataSource(path)
    layer = ds.CreateLayer("countries", None, ogr.wkbMultiPolygon)
    memory = ogr.GetDriverByName("Memory").CreateDataSource("")  # (outlives its layer)
    borders = memory.CreateLayer("borders", None, ogr.wkbMultiLineString)
    for feature in source.GetLayerByName("countries"):
        g = feature.GetGeometryRef()
        if g is None or g.IsEmpty() or g.GetEnvelope()[1] - g.GetEnvelope()[0] > 300:
            continue
        out = ogr.Feature(layer.GetLayerDefn())
        out.SetGeometry(g)
        layer.CreateFeature(out)
        line = ogr.Feature(borders.GetLayerDefn())
        line.SetGeometry(g.Boundary())
        borders.CreateFeature(line)
    ds = None
    project = project_of(path, {"style": "no", "outline_color": "0,0,0", "outline_width": "0.26"}, "EPSG:4326")
    iface.serviceRegistry().registerService(example.MapService(iface))
    bbox, (w, h) = (-180, -60, 180, 84), (720, 576)
    response = handle(get_map(bbox, (w, h)), project=project)
    assert response.statusCode() == 200
    drawn = ink(response) > 0.25

    # GDAL's burn of the country boundaries (every cell a boundary touches)
    target = gdal.GetDriverByName("MEM").Create("", w, h, 1, gdal.GDT_Byte)
    target.SetGeoTransform((bbox[0], (bbox[2] - bbox[0]) / w, 0, bbox[3], 0, -(bbox[3] - bbox[1]) / h))
    assert gdal.RasterizeLayer(target, [1], borders, burn_values=[1], options=["ALL_TOUCHED=TRUE"]) == 0
    burnt = target.GetRasterBand(1).ReadAsArray().astype(bool)

    def grown(mask):
        out = mask.copy()
        for dy in (-1, 0, 1):
            for dx in (-1, 0, 1):
                out |= numpy.roll(numpy.roll(mask, dy, axis=0), dx, axis=1)
        return out

    assert drawn.sum() > 5000 and burnt.sum() > 5000
    # (within a pixel: the two draw a border's antialiased or touched cells a pixel apart)
    assert (drawn & ~grown(burnt)).sum() <= 0.01 * drawn.sum()
    assert (burnt & ~grown(drawn)).sum() <= 0.02 * burnt.sum()
