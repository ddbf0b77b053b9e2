"""The example map service's limits: the layers one request may draw (WMS's LayerLimit) and the
time its drawing may take, in the server process and in a front end started as a user starts it."""

import os
import select
import socket
import subprocess
import sys
import time
from xml.etree import ElementTree

import pytest
from PyQt5.QtGui import QImage

from velm import _core as velm
from velm import _server as server

import hangwatch

from test_nginx import read_output

OGC = "{http://www.opengis.net/ogc}"
COUNTRIES = os.path.join(os.path.dirname(__file__), "..", "realdata", "data", "countries-50m.json")
EXAMPLE = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "server_plugin.py")
FORM = {"Content-Type": "application/x-www-form-urlencoded"}


def world_project(path=None):
    """Natural Earth's countries (1:50m) as the layer "countries", twice under the name "twin";
    written to path when one is given."""
    project = velm.VlmProject()
    for name in ("countries", "twin", "twin"):
        layer = velm.VlmVectorLayer(os.path.abspath(COUNTRIES) + "|layername=countries", name, "ogr")
        assert layer.isValid()
        layer.setRenderer(velm.VlmSingleSymbolRenderer(velm.VlmFillSymbol.createSimple({"color": "30,120,30"})))
        project.addMapLayer(layer)
    project.setCrs(velm.VlmCoordinateReferenceSystem("EPSG:4326"))
    if path:
        assert project.write(str(path))
    return project


@pytest.fixture(scope="module")
def world(app):
    return world_project()


def get_map(layers, size=64):
    return ("SERVICE=MAP&REQUEST=GetMap&LAYERS=%s&BBOX=-180,-90,180,90&WIDTH=%d&HEIGHT=%d"
            % (",".join(layers), size, size))


def report(body):
    root = ElementTree.fromstring(bytes(body))
    assert root.tag == OGC + "ServiceExceptionReport"
    error = root.find(OGC + "ServiceException")
    return error.get("code"), error.get("locator"), error.text


@pytest.mark.parametrize("layers, status", [
    (["countries"] * 4, 200),
    (["countries"] * 5, 400),
    (["twin"] * 2, 200),       # two names, four layers
    (["twin", "countries", "twin"], 400),  # three names, five layers
])
def test_a_request_draws_at_most_the_layer_limit(iface, handle, world, example, layers, status):
    iface.serviceRegistry().registerService(example.MapService(iface, max_layers=4))
    response = handle("http://h/", server.VlmServerRequest.PostMethod, FORM, get_map(layers).encode(), world)
    assert response.statusCode() == status
    if status == 200:
        assert bytes(response.body()).startswith(b"\x89PNG")
    else:
        assert response.headers()["Content-Type"].startswith("text/xml")
        code, locator, text = report(response.body())
        assert (code, locator) == ("InvalidParameterValue", "LAYERS") and "4 layers" in text


def test_a_map_not_drawn_in_time_is_cancelled_and_reported(iface, handle, world, example, served, tmp_path):
    iface.serviceRegistry().registerService(example.MapService(iface, max_layers=200, render_time_limit=0.3))
    # 200 times the countries at 4096 x 4096 take well over half a minute of drawing
    started = time.process_time()
    response = handle("http://h/", server.VlmServerRequest.PostMethod, FORM,
                      get_map(["countries"] * 200, 4096).encode(), world)
    spent = time.process_time() - started
    assert response.statusCode() == 503
    assert response.headers()["Content-Type"].startswith("text/xml")
    code, locator, text = report(response.body())
    assert code == "NoApplicableCode" and "0.3 s" in text
    # the job was stopped, not left drawing: this process's processor time stays far under
    # what the whole map takes
    assert spent < 10, spent

    # the next request is drawn as usual
    response = handle("http://h/?SERVICE=MAP&REQUEST=GetMap&MAP=parcels.vlm&LAYERS=parcels&BBOX=0,0,100,100&WIDTH=100&HEIGHT=100")
    assert response.statusCode() == 200
    png = tmp_path / "after.png"
    png.write_bytes(bytes(response.body()))
    image = QImage(str(png))
    assert image.pixelColor(50, 20).name() == "#dc1e1e" and image.pixelColor(50, 50).alpha() == 0


def test_limits_are_read_from_the_environment(example):
    assert example.service_limits({}) == {}
    assert example.service_limits({"VELM_MAP_MAX_LAYERS": " 7 ", "VELM_MAP_RENDER_TIME_LIMIT": "2.5"}) == \
        {"max_layers": 7, "render_time_limit": 2.5}
    for environ in ({"VELM_MAP_MAX_LAYERS": "0"}, {"VELM_MAP_MAX_LAYERS": "1e3"}, {"VELM_MAP_MAX_LAYERS": "-3"},
                    {"VELM_MAP_RENDER_TIME_LIMIT": "0"}, {"VELM_MAP_RENDER_TIME_LIMIT": "nan"},
                    {"VELM_MAP_RENDER_TIME_LIMIT": "inf"}, {"VELM_MAP_RENDER_TIME_LIMIT": "soon"}):
        with pytest.raises(ValueError, match=next(iter(environ))):
            example.service_limits(environ)


@pytest.mark.parametrize("bad", [{"max_layers": 0}, {"max_layers": 2.0}, {"max_layers": True},
                                 {"render_time_limit": 0}, {"render_time_limit": float("inf")}])
def test_limits_that_are_not_limits_are_refused(iface, example, bad):
    with pytest.raises(ValueError):
        example.MapService(iface, **bad)


def cpu_seconds(pid):
    """The processor time a process has used, user and system."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def answer_within_cpu(pid, port, payload, budget):
    """Sends payload to the front end and returns its answer's status line and body; fails
    when the front end spends more than budget seconds of processor time before answering, or
    hangs blocked without answering (hangwatch)."""
    start = cpu_seconds(pid)
    judge = hangwatch.Judge(hangwatch.tree_usage(pid))
    with socket.create_connection(("127.0.0.1", port), timeout=hangwatch.LAST_RESORT) as s:
        s.sendall(payload)
        reply = b""
        while True:
            spent = cpu_seconds(pid) - start
            assert spent < budget, "the front end drew for %.1f s of processor time without answering" % spent
            if select.select([s], [], [], hangwatch.POLL)[0]:
                chunk = s.recv(65536)
                if not chunk:
                    break
                reply += chunk
                judge.progress()
            else:
                reason = judge.check()
                if reason:
                    pytest.fail("no answer from the front end: %s" % reason)
    head, _, body = reply.partition(b"\r\n\r\n")
    return head.split(b"\r\n")[0].decode(), body


@pytest.mark.parametrize("environment, status", [
    ({}, "400"),                                        # past the default layer limit
    ({"VELM_MAP_MAX_LAYERS": "3000", "VELM_MAP_RENDER_TIME_LIMIT": "1"}, "503"),  # past the time limit
])
def test_a_front_end_answers_a_layer_named_3000_times_at_4096_pixels_at_once(tmp_path, app, environment, status):
    world_project(tmp_path / "world.vlm")
    env = dict(os.environ, VELM_SERVER_PROJECT_ROOTS=str(tmp_path), **environment)
    process = subprocess.Popen([sys.executable, EXAMPLE, "--port", "0"], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, env=env)
    try:
        line = read_output(process, lambda text: text.endswith("\n"))
        port = int(line.split(":")[-1])
        body = ("MAP=world.vlm&" + get_map(["countries"] * 3000, 4096)).encode()
        payload = (b"POST / HTTP/1.1\r\nHost: h\r\nConnection: close\r\n"
                   b"Content-Type: application/x-www-form-urlencoded\r\nContent-Length: %d\r\n\r\n" % len(body)) + body
        status_line, answer = answer_within_cpu(process.pid, port, payload, budget=10)
        assert status_line.split()[1] == status
        assert report(answer)[0] in ("InvalidParameterValue", "NoApplicableCode")
    finally:
        process.kill()
        process.wait()
        process.stdout.close()
        process.stderr.close()


def heavy_project(kind):
    """One feature that takes the painter a long time to draw at 4096 x 4096 pixels: a line of
    200 000 random vertices across the whole map (its segments run thousands of pixels each,
    half a minute and more of drawing whole), or a filled ring of 10 000 vertices zigzagging
    between 10 and 50 units from the centre (over a minute whole)."""
    import math
    import random
    rng = random.Random(7)
    if kind == "line":
        layer = velm.VlmVectorLayer("LineString?crs=EPSG:3857", "heavy", "memory")
        wkt = "LINESTRING(%s)" % ", ".join("%.3f %.3f" % (rng.uniform(0, 100), rng.uniform(0, 100)) for _ in range(200000))
        symbol = velm.VlmLineSymbol.createSimple({"line_color": "0,0,0", "line_width": "0.3"})
    else:
        layer = velm.VlmVectorLayer("Polygon?crs=EPSG:3857", "heavy", "memory")
        ring = []
        for i in range(10000):
            a, r = 2 * math.pi * i / 10000, rng.uniform(10, 50)
            ring.append("%.4f %.4f" % (50 + r * math.cos(a), 50 + r * math.sin(a)))
        wkt = "POLYGON((%s, %s))" % (", ".join(ring), ring[0])
        symbol = velm.VlmFillSymbol.createSimple({"color": "0,0,255", "outline_color": "0,0,0"})
    f = velm.VlmFeature(layer.fields())
    f.setGeometry(velm.VlmGeometry.fromWkt(wkt))
    assert layer.dataProvider().addFeatures([f])[0]
    layer.setRenderer(velm.VlmSingleSymbolRenderer(symbol))
    project = velm.VlmProject()
    project.addMapLayer(layer)
    project.setCrs(velm.VlmCoordinateReferenceSystem("EPSG:3857"))
    return project


@pytest.mark.parametrize("kind", ["line", "polygon"])
def test_the_cancel_stops_inside_the_drawing_of_one_heavy_feature(iface, handle, example, app, kind):
    """The drawing stops within a batch of vertices or a band of rows of the feature it is
    drawing: the request's processor time (every thread of this process: the request's and the
    job's worker) stays a small multiple of the limit, far under the feature's whole drawing.
    Processor time, not the clock: a busy machine gives the worker less of it in the same time,
    never more."""
    project = heavy_project(kind)
    iface.serviceRegistry().registerService(example.MapService(iface, render_time_limit=0.5))
    started = time.process_time()
    response = handle("http://h/?SERVICE=MAP&REQUEST=GetMap&LAYERS=heavy&BBOX=0,0,100,100&WIDTH=4096&HEIGHT=4096",
                      project=project)
    spent = time.process_time() - started
    assert response.statusCode() == 503
    code, _, text = report(response.body())
    assert code == "NoApplicableCode" and "0.5 s" in text
    # the whole drawing takes the (uninstrumented) painter half a minute or more; the library's own
    # steps before it run slower under the sanitizers
    budget = 15 if hangwatch.UNDER_ASAN else 5
    assert spent < budget, "the drawing went on for %.1f s of processor time after a 0.5 s limit" % spent


def differing_pixels(a, b):
    import numpy
    def array(image):
        image = image.convertToFormat(QImage.Format_ARGB32)
        data = image.constBits().asstring(image.sizeInBytes())
        return numpy.frombuffer(data, numpy.uint8).reshape(image.height(), image.width(), 4).astype(int)
    difference = numpy.abs(array(a) - array(b)).max(axis=2)
    return int((difference > 0).sum()), int(difference.max())


def painted(size, draw):
    from PyQt5.QtGui import QPainter
    image = QImage(size, size, QImage.Format_ARGB32_Premultiplied)
    image.fill(0xffffffff)  # white: the colours are compared as they show, not unpremultiplied
    painter = QPainter(image)
    painter.setRenderHint(QPainter.Antialiasing)
    draw(painter)
    painter.end()
    return image


@pytest.mark.parametrize("cap, join", [("square", "bevel"), ("flat", "miter"), ("round", "round")])
def test_a_heavy_line_drawn_in_batches_looks_as_drawn_whole(app, cap, join):
    """A line of more vertices than one batch (a spiral of 10 000 vertices) is drawn in batches
    that meet in the middle of a segment and overlap there: its pixels are those of the line
    drawn whole by one call of the painter, but for a few where two batches meet."""
    import math
    from PyQt5.QtCore import QPointF, Qt
    from PyQt5.QtGui import QColor, QPen, QPolygonF
    line = QPolygonF([QPointF(200 + (5 + 190 * i / 10000) * math.cos(i / 40), 200 + (5 + 190 * i / 10000) * math.sin(i / 40))
                      for i in range(10000)])

    def whole(painter):
        pen = QPen(QColor(0, 0, 0))
        pen.setWidthF(1.5)
        pen.setCapStyle({"square": Qt.SquareCap, "flat": Qt.FlatCap, "round": Qt.RoundCap}[cap])
        pen.setJoinStyle({"bevel": Qt.BevelJoin, "miter": Qt.MiterJoin, "round": Qt.RoundJoin}[join])
        painter.setPen(pen)
        painter.drawPolyline(line)

    def by_the_symbol(painter):
        context = velm.VlmRenderContext.fromQPainter(painter)
        symbol = velm.VlmLineSymbol.createSimple({"line_color": "0,0,0", "line_width": "1.5", "line_width_unit": "Pixel",
                                                  "capstyle": cap, "joinstyle": join})
        symbol.startRender(context)
        symbol.renderPolyline(line, None, context)
        symbol.stopRender(context)

    reference, batched = painted(400, whole), painted(400, by_the_symbol)
    assert differing_pixels(reference, painted(400, lambda painter: None))[0] > 20000  # drawn
    count, most = differing_pixels(reference, batched)
    # a couple of dozen antialiased pixels where the two batches overlap, none far off
    assert count <= 60 and most <= 96, (count, most)


def test_a_heavy_polygon_filled_in_bands_looks_as_filled_whole(app):
    """A ring whose edges pass through a million pixels is filled in bands of rows, each with
    its own share of the ring: every pixel is the whole fill's, up to the rounding of the
    antialiased edges where a band cuts them."""
    import math
    import random
    from PyQt5.QtCore import QPointF, Qt
    from PyQt5.QtGui import QColor, QPolygonF
    rng = random.Random(5)
    ring = QPolygonF([QPointF(512 + rng.uniform(50, 500) * math.cos(2 * math.pi * i / 3000),
                              512 + rng.uniform(50, 500) * math.sin(2 * math.pi * i / 3000)) for i in range(3000)])
    ring.append(ring[0])

    def whole(painter):
        painter.setPen(Qt.NoPen)
        painter.setBrush(QColor(0, 0, 255))
        painter.drawPolygon(ring)

    def by_the_symbol(painter):
        context = velm.VlmRenderContext.fromQPainter(painter)
        symbol = velm.VlmFillSymbol.createSimple({"color": "0,0,255", "outline_style": "no"})
        symbol.startRender(context)
        symbol.renderPolygon(ring, [], None, context)
        symbol.stopRender(context)

    reference, banded = painted(1024, whole), painted(1024, by_the_symbol)
    assert differing_pixels(reference, painted(1024, lambda painter: None))[0] > 200000  # drawn
    count, most = differing_pixels(reference, banded)
    assert most <= 12, (count, most)
