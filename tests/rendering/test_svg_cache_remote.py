"""SVG files from web addresses: one asynchronous download per address, the placeholder until
it arrives, and refusals (too large, HTTP errors, not SVG, redirects elsewhere, other schemes)
that keep the placeholder without downloading again."""

import collections
import http.server
import threading

import pytest
from PyQt5.QtCore import QEventLoop
from PyQt5.QtGui import QColor, QImage, QPainter

from velm._core import VlmSvgCache

import hangwatch

RED_SVG = (b'<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10" viewBox="0 0 10 10">'
           b'<rect width="10" height="10" fill="param(fill) #00ff00"/></svg>')
BIG = 64 * 1024 * 1024     # well past the cache's 10 MiB limit, and past what socket buffers hold
PLACEHOLDER_FILL = QColor('#d8d8d8')


def big_svg(total):
    """A valid red SVG of total bytes, padded by a comment, in chunks."""
    head, tail = RED_SVG[:-6] + b'<!--', b'--></svg>'
    yield head
    left = total - len(head) - len(tail)
    while left > 0:
        n = min(left, 64 * 1024)
        yield b'x' * n
        left -= n
    yield tail


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def _send(self, code, body, ctype='image/svg+xml', length=None, location=None):
        self.send_response(code)
        self.send_header('Content-Type', ctype)
        if location:
            self.send_header('Location', location)
        if length is not None:
            self.send_header('Content-Length', str(length))
        self.end_headers()
        if isinstance(body, bytes):
            self.wfile.write(body)
            return
        try:                        # a stream of chunks: note whether the client took it all
            for chunk in body:
                self.wfile.write(chunk)
            self.server.streamed_all[self.path] = True
        except (BrokenPipeError, ConnectionResetError):
            self.server.streamed_all[self.path] = False
        finally:
            self.server.stream_done.set()

    def do_GET(self):
        self.server.hits[self.path] += 1
        routes = {
            '/red.svg': lambda: self._send(200, RED_SVG, length=len(RED_SVG)),
            '/other.svg': lambda: self._send(200, RED_SVG, length=len(RED_SVG)),
            '/missing.svg': lambda: self._send(404, b'not here', 'text/plain', length=8),
            '/text.svg': lambda: self._send(200, b'hello, no drawing', 'text/plain', length=17),
            '/announced-big.svg': lambda: self._send(200, big_svg(BIG), length=BIG),
            '/streamed-big.svg': lambda: self._send(200, big_svg(BIG)),
            '/to-file.svg': lambda: self._send(302, b'', length=0, location='file:///etc/hostname'),
            '/to-ftp.svg': lambda: self._send(302, b'', length=0, location='ftp://127.0.0.1/red.svg'),
            '/to-red.svg': lambda: self._send(302, b'', length=0, location='/red.svg'),
        }
        route = routes.get(self.path)
        if route is None:
            self._send(404, b'', 'text/plain', length=0)
        else:
            route()


@pytest.fixture(scope='module')
def server():
    srv = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
    srv.daemon_threads = True
    srv.hits = collections.Counter()
    srv.streamed_all = {}
    srv.stream_done = threading.Event()
    thread = threading.Thread(target=srv.serve_forever, daemon=True)
    thread.start()
    srv.url = lambda path: 'http://127.0.0.1:%d%s' % (srv.server_address[1], path)
    yield srv
    srv.shutdown()
    srv.server_close()


@pytest.fixture
def cache():
    c = VlmSvgCache()
    c.fetched = []
    c.remoteSvgFetched.connect(c.fetched.append)
    return c


def wait_fetched(cache, url):
    """Runs the event loop until the cache reports url (or the wait hung: hangwatch)."""
    if url not in cache.fetched:
        loop = QEventLoop()

        def seen(u):
            if u == url:
                loop.quit()
        cache.remoteSvgFetched.connect(seen)
        hangwatch.exec_loop(loop)
        cache.remoteSvgFetched.disconnect(seen)
    assert url in cache.fetched, 'no remoteSvgFetched for ' + url


def image(cache, url, size=100):
    return cache.svgAsImage(url, size, QColor(255, 0, 0), QColor(0, 0, 0), 0.0, 1.0)


def centre_of_picture(cache, url):
    picture = cache.svgAsPicture(url, 100, QColor(255, 0, 0), QColor(0, 0, 0), 0.0, 1.0)
    drawn = QImage(100, 100, QImage.Format_ARGB32)
    drawn.fill(0)
    p = QPainter(drawn)
    p.translate(50, 50)
    p.drawPicture(0, 0, picture)
    p.end()
    return drawn.pixelColor(10, 10)


def test_placeholder_until_fetched_then_the_downloaded_svg_once(server, cache):
    url = server.url('/red.svg')
    earlier = server.hits['/red.svg']
    before, fits = image(cache, url)
    assert before.pixelColor(10, 10) == PLACEHOLDER_FILL and not fits   # the placeholder is not kept
    # More requests of every kind while the download runs: still one download.
    for _ in range(5):
        assert image(cache, url)[0].pixelColor(10, 10) == PLACEHOLDER_FILL
    assert centre_of_picture(cache, url) == PLACEHOLDER_FILL
    assert b'#d8d8d8' in bytes(cache.getImageData(url))
    wait_fetched(cache, url)
    assert cache.fetched == [url]

    after, fits = image(cache, url)
    assert after.pixelColor(10, 10) == QColor(255, 0, 0) and fits
    assert image(cache, url, 40)[0].pixelColor(39, 39) == QColor(255, 0, 0)
    assert centre_of_picture(cache, url) == QColor(255, 0, 0)
    assert bytes(cache.getImageData(url)) == RED_SVG
    fill = QColor()
    assert cache.containsParams(url, fill, QColor())[0] and fill == QColor('#00ff00')
    assert server.hits['/red.svg'] == earlier + 1


def test_request_from_another_thread_does_not_wait_for_the_download(server, cache):
    url = server.url('/other.svg')
    result = []
    worker = threading.Thread(target=lambda: result.append(image(cache, url)[0].pixelColor(10, 10)))
    worker.start()
    hangwatch.join(worker)     # the download runs in this (the cache's) thread, which is not running events
    assert not worker.is_alive() and result == [PLACEHOLDER_FILL]
    wait_fetched(cache, url)
    assert image(cache, url)[0].pixelColor(10, 10) == QColor(255, 0, 0)


@pytest.mark.parametrize('path', ['/missing.svg', '/text.svg', '/announced-big.svg', '/streamed-big.svg',
                                  '/to-file.svg', '/to-ftp.svg'])
def test_refused_downloads_keep_the_placeholder_without_retrying(server, cache, path):
    url = server.url(path)
    server.stream_done.clear()
    assert image(cache, url)[0].pixelColor(10, 10) == PLACEHOLDER_FILL
    wait_fetched(cache, url)
    hits = dict(server.hits)
    again, fits = image(cache, url)
    assert again.pixelColor(10, 10) == PLACEHOLDER_FILL and fits    # final now: kept
    assert b'#d8d8d8' in bytes(cache.getImageData(url))
    # Another download runs through the loop: the refused address is not asked for again.
    other = server.url('/red.svg')
    image(cache, other)
    wait_fetched(cache, other)
    assert server.hits[path] == hits[path] == 1
    assert server.hits['/red.svg'] == hits.get('/red.svg', 0) + 1
    if path.endswith('big.svg'):
        # The download was aborted at the limit, not read to its end.
        assert hangwatch.wait_event(server.stream_done) and server.streamed_all[path] is False


def test_redirect_within_http_is_followed(server, cache):
    url = server.url('/to-red.svg')
    image(cache, url)
    wait_fetched(cache, url)
    assert image(cache, url)[0].pixelColor(10, 10) == QColor(255, 0, 0)


@pytest.mark.parametrize('url', ['ftp://127.0.0.1/red.svg', 'gopher://127.0.0.1/red.svg'])
def test_other_schemes_are_never_fetched(server, cache, url):
    first, fits = image(cache, url)
    assert first.pixelColor(10, 10) == PLACEHOLDER_FILL and fits
    other = server.url('/red.svg')
    image(cache, other)
    wait_fetched(cache, other)
    assert cache.fetched == [other]
    assert image(cache, url)[0].pixelColor(10, 10) == PLACEHOLDER_FILL
