"""Requests (plain, buffer, FastCGI) and responses."""

import os
import subprocess
import sys

import pytest
from PyQt5.QtCore import QByteArray, QUrl

from velm import _server as server

import hangwatch

# What the child keeps of this environment: the search paths, and the sanitizer runtime and
# its options when the suite runs under them (a child without them cannot load the modules).
CHILD_ENV = ("PYTHONPATH", "PATH", "HOME", "QT_QPA_PLATFORM",
             "LD_PRELOAD", "ASAN_OPTIONS", "UBSAN_OPTIONS", "PYTHONMALLOC")

R = server.VlmServerRequest


def test_default_and_url_requests():
    r = R()
    assert (r.method(), r.url(), r.headers(), r.data().isNull()) == (R.GetMethod, QUrl(), {}, True)
    a = R("http://h/p?Service=WMS&map=a.vlm&x=%20y", R.PostMethod, {"Accept": "text/xml"})
    b = R(QUrl("http://h/p?Service=WMS&map=a.vlm&x=%20y"))
    assert a.parameters() == b.parameters() == {"SERVICE": "WMS", "MAP": "a.vlm", "X": " y"}
    assert a.method() == R.PostMethod and a.header("accept") == "text/xml"
    with pytest.raises(TypeError):
        R("http://h/", R.GetMethod, None)
    with pytest.raises(TypeError):
        R("http://h/", R.GetMethod, {"a": 1})


def test_parameters_and_headers_change_in_place_and_copies_are_independent():
    r = R("http://h/?a=1")
    r.setParameter("b", "x&y=z")
    assert r.parameter("B") == "x&y=z" and r.parameters() == {"A": "1", "B": "x&y=z"}
    assert R(r.url()).parameter("b") == "x&y=z"  # the URL carries the value escaped
    r.removeParameter("a")
    assert r.parameters() == {"B": "x&y=z"}
    params = r.serverParameters()
    params.add("c", "3")
    assert "C" not in r.parameters()
    copy = R(r)
    copy.setHeader("X", "1")
    assert r.headers() == {} and copy.headers() == {"X": "1"}


def test_buffer_request_body():
    posted = server.VlmBufferServerRequest("http://h/", R.PostMethod, {}, b"\x00\x01body")
    assert bytes(posted.data()) == b"\x00\x01body"
    assert server.VlmBufferServerRequest("http://h/").data().isNull()
    assert server.VlmBufferServerRequest(QUrl("http://h/"), data=QByteArray(b"q")).data() == QByteArray(b"q")
    assert bytes(server.VlmBufferServerRequest(posted).data()) == b"\x00\x01body"


def test_subclass_overrides_and_failure_values(excepthook):
    class Rewritten(R):
        def url(self):
            base = R.url(self)  # the library's implementation, not a recursion
            return QUrl(base.toString() + "#rewritten")

        def data(self):
            return "not bytes"

    r = Rewritten("http://h/?a=1")
    assert r.url().toString() == "http://h/?a=1#rewritten"
    handler = server.VlmRequestHandler(r, server.VlmBufferServerResponse())
    assert handler.url() == "http://h/?a=1#rewritten"  # the library called the override
    assert handler.data().isNull()  # the override's wrong result gave a null byte array
    assert any(t is TypeError for t, _ in excepthook)


FCGI = """
import sys
from velm import _server as server
r = server.VlmFcgiServerRequest()
print(repr((int(r.method()), r.hasError(), r.url().toString(), sorted(r.parameters().items()),
            r.header("X-Forwarded-For"), r.header("Content-Type"), bytes(r.data()))))
"""


@pytest.mark.parametrize("env, body, expected", [
    ({"REQUEST_METHOD": "GET", "QUERY_STRING": "service=WMS&Map=a.vlm", "SERVER_NAME": "maps.example",
      "SERVER_PORT": "8080", "REQUEST_URI": "/ows/a?service=WMS&Map=a.vlm", "HTTP_X_FORWARDED_FOR": "10.0.0.1"},
     b"", (2, False, "http://maps.example:8080/ows/a?service=WMS&Map=a.vlm", [("MAP", "a.vlm"), ("SERVICE", "WMS")],
           "10.0.0.1", "", b"")),
    ({"REQUEST_METHOD": "POST", "QUERY_STRING": "", "SERVER_NAME": "h", "HTTPS": "on", "SERVER_PORT": "443",
      "CONTENT_TYPE": "text/xml", "CONTENT_LENGTH": "5"},
     b"<a/>!trailing", (3, False, "https://h", [], "", "text/xml", b"<a/>!")),
    ({"REQUEST_METHOD": "POST", "SERVER_NAME": "h", "CONTENT_LENGTH": "50"},
     b"short", (3, True, "http://h", [], "", "", b"short")),
    ({"REQUEST_METHOD": "POST", "SERVER_NAME": "h", "CONTENT_LENGTH": "999999999999"},
     b"", (3, True, "http://h", [], "", "", b"")),
    ({"REQUEST_METHOD": "BREW", "SERVER_NAME": "h"}, b"", (2, True, "http://h", [], "", "", b"")),
], ids=["get", "post", "short-body", "huge-length", "unknown-method"])
def test_fastcgi_request_from_environment_and_stdin(env, body, expected):
    full = {k: v for k, v in os.environ.items() if k in CHILD_ENV}
    full.update(env)
    out = subprocess.run([sys.executable, "-c", FCGI], input=body, env=full, capture_output=True, check=True).stdout
    assert eval(out.decode()) == expected


FCGI_HANDLED = """
import sys, time
from PyQt5.QtGui import QGuiApplication
from velm import _server as server
app = QGuiApplication(sys.argv[:1])
start = time.monotonic()
r = server.VlmFcgiServerRequest()
waited = time.monotonic() - start
s = server.VlmServer()
s.initPython()
response = server.VlmBufferServerResponse()
s.handleRequest(r, response)
print(repr((r.hasError(), bytes(r.data()), round(waited, 1), response.statusCode(),
            response.headers().get("Content-Type", ""), bytes(response.body()).decode())))
"""


@pytest.mark.parametrize("env, body, keep_open", [
    # a body shorter than CONTENT_LENGTH on a connection that stays open: given up after the
    # server's time-out
    ({"REQUEST_METHOD": "POST", "CONTENT_LENGTH": "50"}, b"short", True),
    ({"REQUEST_METHOD": "POST", "CONTENT_LENGTH": "50"}, b"short", False),
    ({"REQUEST_METHOD": "BREW"}, b"", False),
], ids=["short-body-open", "short-body-closed", "unknown-method"])
def test_fastcgi_request_that_cannot_be_read_is_answered_with_a_report(env, body, keep_open):
    full = {k: v for k, v in os.environ.items() if k in CHILD_ENV}
    full.update(env, SERVER_NAME="h", QUERY_STRING="SERVICE=MAP&REQUEST=GetMap")
    child = subprocess.Popen([sys.executable, "-c", FCGI_HANDLED], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, env=full)
    child.stdin.write(body)
    child.stdin.flush()
    if not keep_open:
        child.stdin.close()
    try:
        # the child's end, whenever it comes; a child that hangs (hangwatch) fails the test
        out, err = hangwatch.communicate(child, what="the FastCGI request", keep_stdin=True)
    finally:
        if not child.stdin.closed:
            child.stdin.close()
        # communicate returns once the child ended, or raises with it killed
        child.wait()
    assert child.returncode == 0, err
    error, data, waited, status, content_type, report = eval(out.decode())
    assert error and data == body
    # the front end's time limit of a body: 10 s
    assert (waited >= 9.5) if keep_open else (waited < 9)
    assert status == 400 and content_type.startswith("text/xml")
    assert 'code="NoApplicableCode"' in report and "The request cannot be read" in report


def test_buffer_response_operations():
    resp = server.VlmBufferServerResponse()
    assert resp.statusCode() == 200 and not resp.headersSent()
    assert resp.write(b"abc") == 3
    resp.write("é")
    resp.setHeader("A", "1")
    resp.setStatusCode(201)
    assert bytes(resp.data()) == "abcé".encode() and bytes(resp.body()) == b""
    resp.flush()
    assert resp.headersSent() and bytes(resp.body()) == "abcé".encode()
    resp.setHeader("B", "2")  # too late: headers were sent
    resp.setStatusCode(500)
    assert resp.headers() == {"A": "1"} and resp.statusCode() == 201
    resp.write(bytearray(b"!"))
    resp.finish()
    assert bytes(resp.body()) == "abcé!".encode()

    error = server.VlmBufferServerResponse()
    error.write("partial")
    error.sendError(503, "down")
    assert (error.statusCode(), bytes(error.body())) == (503, b"down")


def test_python_response_subclass_through_the_server(vlm_server, iface):
    class Recording(server.VlmServerResponse):
        def __init__(self):
            super().__init__()
            self.headers_ = {}
            self.chunks = []
            self.code = 0

        def setHeader(self, key, value): self.headers_[key] = value
        def removeHeader(self, key): self.headers_.pop(key, None)
        def header(self, key): return self.headers_.get(key, "")
        def headers(self): return dict(self.headers_)
        def headersSent(self): return False
        def setStatusCode(self, code): self.code = code
        def statusCode(self): return self.code
        def sendError(self, code, message): self.code = code
        def io(self): return None
        def finish(self): self.chunks.append("finished")
        def flush(self): pass
        def clear(self): self.chunks.clear()
        def data(self): return QByteArray()
        def truncate(self): pass

        def write(self, data):
            # every kind of write reaches this one method
            if isinstance(data, server.VlmServerException):
                self.chunks.append((data.responseCode(), type(data)))
                return server.VlmServerResponse.write(self, data)  # the library formats it
            self.chunks.append(data if isinstance(data, str) else bytes(data))
            return len(data) if isinstance(data, QByteArray) else None

    response = Recording()
    vlm_server.handleRequest(server.VlmBufferServerRequest("http://h/?SERVICE=NONE"), response)
    assert response.code == 400
    assert response.headers_["Content-Type"].startswith("text/xml")
    # the exception arrived as a copy of its server-exception part; the library's write cleared
    # the response and wrote the document back through the override
    assert response.chunks[0].startswith(b"<?xml") and response.chunks[-1] == "finished"
