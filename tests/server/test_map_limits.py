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
