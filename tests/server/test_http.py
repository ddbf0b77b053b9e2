"""The example's loopback HTTP front end, driven with real HTTP on 127.0.0.1."""

import concurrent.futures
import threading
import urllib.error
import urllib.request
from xml.etree import ElementTree

import pytest
from PyQt5.QtGui import QImage

from velm import _server as server

MAP = "?SERVICE=MAP&REQUEST=GetMap&MAP=parcels.vlm&LAYERS=parcels&BBOX=0,0,100,100&WIDTH=64&HEIGHT=64"


@pytest.fixture
def base_url(vlm_server, iface, served, example):
    httpd = example.start_http_server(vlm_server)
    iface.serviceRegistry().registerService(example.MapService(iface))
    yield "http://127.0.0.1:%d/" % httpd.server_address[1]
    httpd.shutdown()
    httpd.server_close()


def fetch(url, data=None):
    try:
        with urllib.request.urlopen(url, data=data, timeout=60) as reply:
            return reply.status, dict(reply.headers), reply.read()
    except urllib.error.HTTPError as e:
        return e.code, dict(e.headers), e.read()


def test_map_over_http_with_filter_and_access_control_on_the_request_threads(base_url, iface, example, tmp_path):
    threads = []

    class Tag(server.VlmServerFilter):
        def requestReady(self):
            threads.append(threading.current_thread())

    class SouthOnly(server.VlmAccessControlFilter):
        enabled = True

        def layerFilterExpression(self, layer):
            threads.append(threading.current_thread())
            return "\"name\" = 'south'" if self.enabled else ""

    iface.registerFilter(Tag(iface))
    rule = SouthOnly(iface)
    iface.registerAccessControl(rule)
    try:
        status, headers, body = fetch(base_url + MAP)
        assert status == 200 and headers["Content-Type"] == "image/png"
        png = tmp_path / "south.png"
        png.write_bytes(body)
        image = QImage(str(png))
        assert image.pixelColor(32, 48).alpha() == 255  # south parcel, lower half
        assert image.pixelColor(32, 16).alpha() == 0    # north filtered away
        # Python filters and access controls ran on the HTTP server's request threads
        assert threads and all(t is not threading.main_thread() for t in threads)
    finally:
        SouthOnly.enabled = False


def test_errors_over_http_parse_as_ogc_exceptions(base_url):
    status, headers, body = fetch(base_url + "?SERVICE=MAP&REQUEST=GetMap&MAP=/etc/passwd")
    assert status == 404
    assert headers["Content-Type"].startswith("text/xml")
    error = ElementTree.fromstring(body).find("{http://www.opengis.net/ogc}ServiceException")
    assert error.get("code") == "ProjectNotFound"

    status, _, body = fetch(base_url + "?SERVICE=MAP&REQUEST=GetMap&MAP=parcels.vlm&LAYERS=parcels&BBOX=1,2&WIDTH=9&HEIGHT=9")
    assert status == 400
    assert ElementTree.fromstring(body).find("{http://www.opengis.net/ogc}ServiceException").get("locator") == "BBOX"


def test_post_form_and_concurrent_clients(base_url):
    status, headers, body = fetch(base_url, data=MAP[1:].encode())
    assert status == 200 and body.startswith(b"\x89PNG")

    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        results = list(pool.map(lambda i: fetch(base_url + MAP + "&N=%d" % i), range(32)))
    assert {r[0] for r in results} == {200}
    assert len({r[2] for r in results}) == 1  # every client got the same tile


def test_requests_share_one_kept_alive_connection(base_url):
    import http.client
    port = int(base_url.rsplit(":", 1)[1].strip("/"))
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
    try:
        replies, sockets = [], set()
        for query in (MAP, "?SERVICE=MAP&REQUEST=GetMap&MAP=parcels.vlm&LAYERS=nothere&BBOX=0,0,1,1&WIDTH=9&HEIGHT=9", MAP):
            connection.request("GET", "/" + query)
            reply = connection.getresponse()
            replies.append((reply.status, reply.read()))
            sockets.add(connection.sock.getsockname())  # a reconnection would use a new local port
        assert [r[0] for r in replies] == [200, 400, 200]
        assert replies[0][1].startswith(b"\x89PNG") and replies[2][1] == replies[0][1]
        assert ElementTree.fromstring(replies[1][1]).find("{http://www.opengis.net/ogc}ServiceException").get("code") == "LayerNotDefined"
        assert len(sockets) == 1
    finally:
        connection.close()
