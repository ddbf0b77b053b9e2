"""The example's loopback HTTP front end, driven with real HTTP on 127.0.0.1."""

import concurrent.futures
import threading
import urllib.error
import urllib.request
from xml.etree import ElementTree

import pytest
from PyQt5.QtGui import QImage

from velm import _server as server

import hangwatch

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
        with urllib.request.urlopen(url, data=data, timeout=hangwatch.LAST_RESORT) as reply:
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



@pytest.mark.parametrize("bbox", ["1,2", "-40,150,0,-130", "10,0,0,10", "0,10,10,0", "0,0,x,1"])
def test_a_bbox_that_is_not_min_then_max_is_an_invalid_parameter(base_url, bbox):
    status, _, body = fetch(base_url + "?SERVICE=MAP&REQUEST=GetMap&MAP=parcels.vlm&LAYERS=parcels&BBOX=%s&WIDTH=9&HEIGHT=9" % bbox)
    assert status == 400
    error = ElementTree.fromstring(body).find("{http://www.opengis.net/ogc}ServiceException")
    assert (error.get("code"), error.get("locator")) == ("InvalidParameterValue", "BBOX")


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
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=hangwatch.LAST_RESORT)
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


CHUNKED = b"POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n"


def test_a_body_in_chunks_is_read_and_what_follows_it_is_the_next_request(base_url):
    """A form body sent in chunks (with a chunk extension and a trailer), and a GET sent right
    behind it on the same connection: two maps."""
    import socket
    form = MAP[1:].encode()
    chunks = b"".join(b"%x;part=%d\r\n%s\r\n" % (len(form[i:i + 40]), i, form[i:i + 40]) for i in range(0, len(form), 40))
    post = (b"POST / HTTP/1.1\r\nHost: h\r\nContent-Type: application/x-www-form-urlencoded\r\n"
            b"Transfer-Encoding: chunked\r\n\r\n" + chunks + b"0\r\nX-Trailer: t\r\n\r\n")
    get = ("GET /%s HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n" % MAP).encode()
    with socket.create_connection(("127.0.0.1", port_of(base_url)), timeout=hangwatch.LAST_RESORT) as s:
        s.sendall(post + get)
        with s.makefile("rb") as stream:
            answers = []
            for _ in range(2):
                status = int(stream.readline().split()[1])
                headers = {}
                for line in iter(stream.readline, b"\r\n"):
                    name, _, value = line.decode("latin-1").partition(":")
                    headers[name.strip().lower()] = value.strip()
                answers.append((status, stream.read(int(headers["content-length"]))))
    assert [a[0] for a in answers] == [200, 200]
    assert answers[0][1].startswith(b"\x89PNG") and answers[1][1] == answers[0][1]


def raw_exchange(port, data, close_with_reset=False):
    """Sends raw bytes on a new connection and returns (status, headers, body) of the answer,
    or None when the server closed the connection without one."""
    import socket
    with socket.create_connection(("127.0.0.1", port), timeout=hangwatch.LAST_RESORT) as s:
        s.sendall(data)
        reply = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            reply += chunk
    if not reply:
        return None
    head, _, body = reply.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    headers = {k.strip().lower(): v.strip() for k, _, v in (l.partition(":") for l in lines[1:])}
    return int(lines[0].split()[1]), headers, body


def port_of(base_url):
    return int(base_url.rsplit(":", 1)[1].strip("/"))


@pytest.mark.parametrize("request_bytes, status", [
    # a body shorter than its length: answered when the read time limit runs out
    (b"POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 100\r\n\r\nSERVICE=MAP", 408),
    (b"POST / HTTP/1.1\r\nHost: h\r\nContent-Length: abc\r\n\r\n", 400),
    (b"POST / HTTP/1.1\r\nHost: h\r\nContent-Length: -5\r\n\r\n", 400),
    (b"POST / HTTP/1.1\r\nHost: h\r\nContent-Length: \xb2\r\n\r\n", 400),  # a superscript two
    (b"POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 999999999999\r\n\r\n", 413),
    (b"DELETE / HTTP/1.1\r\nHost: h\r\n\r\n", 501),
    (b"GET / HTTP/1.1\r\n" + b"X: y\r\n" * 200 + b"\r\n", 431),
    # a request line without a version: HTTP/0.9, which has no headers to wait for
    (b"GET /\r\n", 505),
    (b"GET /" + MAP.encode() + b"\r\n", 505),
    # bodies in chunks
    (CHUNKED + b"zz\r\nSERVICE=MAP\r\n0\r\n\r\n", 400),        # a size that is not hexadecimal
    (CHUNKED + b"3\r\nSERVICE=MAP\r\n0\r\n\r\n", 400),         # a chunk longer than its size
    (CHUNKED + b"64\r\nSERVICE=MAP", 408),                         # a chunk that does not come
    (CHUNKED + b"1000001\r\n", 413),                                # over 16 MiB
    (b"POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n0\r\n\r\n", 400),
    (b"POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n", 501),
], ids=["short-body", "length-not-a-number", "negative-length", "superscript-digit", "huge-length", "unknown-method",
        "too-many-headers", "http-0.9", "http-0.9-map", "chunk-size-not-hex", "chunk-too-long", "chunk-short",
        "chunks-too-large", "chunked-and-length", "other-coding"])
def test_requests_the_front_end_cannot_read_get_an_exception_report(base_url, example, monkeypatch, request_bytes, status):
    monkeypatch.setattr(example.RequestHandler, "body_timeout", 0.5)
    # a request the front end waits on in vain ends with the connection's time limit, unanswered
    monkeypatch.setattr(example.RequestHandler, "timeout", 5)
    answer = raw_exchange(port_of(base_url), request_bytes)
    assert answer is not None, "closed without an answer"
    code, headers, body = answer
    assert code == status
    assert headers["content-type"].startswith("text/xml") and headers["connection"] == "close"
    assert int(headers["content-length"]) == len(body)
    error = ElementTree.fromstring(body).find("{http://www.opengis.net/ogc}ServiceException")
    assert error is not None and error.get("code") == "NoApplicableCode" and error.text


def test_connections_closed_by_the_client_are_quiet(vlm_server, iface, served, example, capsys):
    """The client resets its connection while the server draws: writing the answer fails, and
    nothing is printed."""
    import socket
    import struct

    arrived, closed, done = threading.Event(), threading.Event(), threading.Event()

    class Hold(server.VlmServerFilter):
        def requestReady(self):
            arrived.set()
            hangwatch.wait_event(closed)

    class Server(example.HTTPServer):
        def shutdown_request(self, request):
            super().shutdown_request(request)
            done.set()

    iface.registerFilter(Hold(iface))
    iface.serviceRegistry().registerService(example.MapService(iface))
    handler = type("Handler", (example.RequestHandler,), {"vlm_server": vlm_server})
    httpd = Server(("127.0.0.1", 0), handler)
    threading.Thread(target=httpd.serve_forever, daemon=True).start()
    try:
        s = socket.create_connection(httpd.server_address, timeout=hangwatch.LAST_RESORT)
        s.sendall(("GET /%s HTTP/1.1\r\nHost: h\r\n\r\n" % MAP).encode())
        assert hangwatch.wait_event(arrived)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))  # close with a reset
        s.close()
        closed.set()
        assert hangwatch.wait_event(done)
    finally:
        closed.set()
        httpd.shutdown()
        httpd.server_close()
    captured = capsys.readouterr()
    assert "Traceback" not in captured.err and "Exception occurred" not in captured.err


# A request for a map that nobody asked for, hidden in the bytes of the request before it: a
# server that reads those bytes as a request of their own answers it (request smuggling).
SMUGGLED = ("GET /%s HTTP/1.1\r\nHost: h\r\n\r\n" % MAP).encode()


def answers_on_one_connection(port, data):
    """Sends data on a new connection and reads answers until the server closes it; returns the
    (status, headers, body) of each answer, read by their lengths."""
    import socket
    answers = []
    with socket.create_connection(("127.0.0.1", port), timeout=hangwatch.LAST_RESORT) as s:
        s.sendall(data)
        with s.makefile("rb") as stream:
            while True:
                line = stream.readline()
                if not line:
                    return answers
                headers = {}
                for header in iter(stream.readline, b"\r\n"):
                    name, _, value = header.decode("latin-1").partition(":")
                    headers[name.strip().lower()] = value.strip()
                answers.append((int(line.split()[1]), headers, stream.read(int(headers["content-length"]))))


@pytest.mark.parametrize("request_bytes", [
    # two lengths that disagree: the shorter one would leave the smuggled request as a second one
    b"POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\nContent-Length: %d\r\n\r\n" % len(SMUGGLED) + SMUGGLED,
    b"POST / HTTP/1.1\r\nHost: h\r\nContent-Length: %d\r\nContent-Length: %d\r\n\r\n" % (len(SMUGGLED), len(SMUGGLED)) + SMUGGLED,
    # the chunked coding named twice
    b"POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" + SMUGGLED,
    # HTTP/1.1 without Host, and with two
    b"GET / HTTP/1.1\r\n\r\n" + SMUGGLED,
    b"GET / HTTP/1.1\r\nHost: h\r\nHost: i\r\n\r\n" + SMUGGLED,
    # a space before the colon, and a folded line: http.client would drop or join the headers
    b"POST / HTTP/1.1\r\nHost: h\r\nContent-Length : %d\r\n\r\n" % len(SMUGGLED) + SMUGGLED,
    b"POST / HTTP/1.1\r\nHost: h\r\nX-A: 1\r\n Content-Length: %d\r\n\r\n" % len(SMUGGLED) + SMUGGLED,
    b"POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding : chunked\r\nContent-Length: 0\r\n\r\n"
    + b"%x\r\n" % len(SMUGGLED) + SMUGGLED + b"\r\n0\r\n\r\n",
    # a coding in HTTP/1.0, which has none
    b"POST / HTTP/1.0\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" + SMUGGLED,
    # the same with Expect: the 400 comes without a 100 Continue before it
    b"POST / HTTP/1.1\r\nHost: h\r\nExpect: 100-continue\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n" + SMUGGLED,
], ids=["lengths-differ", "lengths-twice", "chunked-twice", "no-host", "two-hosts", "space-before-colon",
        "folded-line", "space-before-colon-coding", "coding-in-http-1.0", "expect-continue"])
def test_a_request_that_could_be_read_two_ways_gets_one_400_for_the_connection(base_url, request_bytes):
    answers = answers_on_one_connection(port_of(base_url), request_bytes)
    assert [a[0] for a in answers] == [400], "the smuggled request was answered: %r" % [a[0] for a in answers]
    (_, headers, body), = answers
    assert headers["connection"] == "close" and headers["content-type"].startswith("text/xml")
    error = ElementTree.fromstring(body).find("{http://www.opengis.net/ogc}ServiceException")
    assert error.get("code") == "NoApplicableCode" and error.text


def test_the_body_of_a_get_is_read_and_not_taken_for_the_next_request(base_url):
    """A GET with a body (which nginx passes on as it came), then a GET for a missing layer on
    the same connection: two answers, the map and the refusal, never one for the body."""
    other = ("GET /?SERVICE=MAP&REQUEST=GetMap&MAP=parcels.vlm&LAYERS=nothere&BBOX=0,0,1,1&WIDTH=9&HEIGHT=9 HTTP/1.1\r\n"
             "Host: h\r\nConnection: close\r\n\r\n").encode()
    first = ("GET /%s HTTP/1.1\r\nHost: h\r\nContent-Length: %d\r\n\r\n" % (MAP, len(SMUGGLED))).encode() + SMUGGLED
    chunked = ("GET /%s HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n%x\r\n" % (MAP, len(SMUGGLED))).encode() + SMUGGLED + b"\r\n0\r\n\r\n"
    for request in (first, chunked):
        answers = answers_on_one_connection(port_of(base_url), request + other)
        assert [a[0] for a in answers] == [200, 400]
        assert answers[0][2].startswith(b"\x89PNG")
        assert ElementTree.fromstring(answers[1][2]).find("{http://www.opengis.net/ogc}ServiceException").get("code") == "LayerNotDefined"
