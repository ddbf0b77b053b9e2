"""Remote SVG: an SVG symbol served over http by a small local server, drawn by the application's
SVG cache first as the placeholder and, once the cache reports the download, as the SVG itself.

Run with the build tree on the path: scripts/run examples/svg_remote.py [output folder]
(without a folder, the files go into a new temporary folder, whose name is printed)
"""

import http.server
import os
import sys
import tempfile
import threading

from PyQt5.QtCore import QEventLoop, QTimer
from PyQt5.QtGui import QColor, QGuiApplication

from velm._core import VlmApplication

STAR = (b'<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100">'
        b'<path d="M50 5 L61 38 L95 38 L67 58 L78 92 L50 71 L22 92 L33 58 L5 38 L39 38 Z" '
        b'fill="param(fill) #ffcc00" stroke="param(outline) #000000" stroke-width="param(outline-width) 2"/></svg>')


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(200 if self.path == '/star.svg' else 404)
        self.send_header('Content-Type', 'image/svg+xml')
        body = STAR if self.path == '/star.svg' else b''
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def main():
    app = QGuiApplication.instance() or QGuiApplication(['svg_remote', '-platform', 'offscreen'])
    # the files go into the folder given, else into a new temporary folder
    out = sys.argv[1] if len(sys.argv) > 1 else tempfile.mkdtemp(prefix='velm_svg_remote_')
    print('writing into', out)
    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = 'http://127.0.0.1:%d/star.svg' % server.server_address[1]

    cache = VlmApplication.svgCache()
    loop = QEventLoop()
    cache.remoteSvgFetched.connect(lambda fetched: loop.quit() if fetched == url else None)

    def draw(name):
        image, kept = cache.svgAsImage(url, 120, QColor(30, 140, 60), QColor(0, 0, 0), 0.5, 1.0)
        path = os.path.join(out, name)
        image.save(path)
        print('wrote', path, '(kept in the cache)' if kept else '(placeholder while downloading)')
        return kept

    draw('remote_before.png')        # starts the download; the placeholder meanwhile
    QTimer.singleShot(10000, loop.quit)
    loop.exec_()
    fetched = draw('remote_after.png')         # the downloaded star with its fill replaced
    server.shutdown()
    server.server_close()
    if not fetched:
        sys.exit('the SVG did not arrive')


if __name__ == '__main__':
    main()
