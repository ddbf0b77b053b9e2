"""Services made on demand live in the application's thread whichever thread asks first: made
first on a short-lived Python thread, they still run their queued work (an SVG marker's
download) once that thread has ended."""

import json

import pytest
from PyQt5.QtGui import QImage

SCRIPT = r'''
import http.server, json, sys, threading
from PyQt5 import sip
from PyQt5.QtCore import QEventLoop, QObject, QSize, QTimer
from PyQt5.QtWidgets import QApplication

app = QApplication([])
from velm._core import VlmApplication, VlmMarkerSymbol, VlmProject, VlmSvgMarkerSymbolLayer

BLUE = (b'<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10" viewBox="0 0 10 10">'
        b'<rect width="10" height="10" fill="#0000ff"/></svg>')


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        self.send_response(200)
        self.send_header('Content-Type', 'image/svg+xml')
        self.send_header('Content-Length', str(len(BLUE)))
        self.end_headers()
        self.wfile.write(BLUE)


server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
server.daemon_threads = True
threading.Thread(target=server.serve_forever, daemon=True).start()
url = 'http://127.0.0.1:%d/blue.svg' % server.server_address[1]

GETTERS = GETTER_NAMES
made = {}


def draw():
    return VlmMarkerSymbol([VlmSvgMarkerSymbolLayer(url, 8.0)]).asImage(QSize(40, 40))


def first_use():
    VlmApplication.initVelm()
    for name in GETTERS:
        made[name] = getattr(VlmApplication, name)()
    made['project'] = VlmProject.instance()
    # the marker's first drawing asks for its download: the placeholder is drawn meanwhile
    draw()


if sys.argv[1] == 'thread':
    worker = threading.Thread(target=first_use)
    worker.start()
    worker.join()
else:
    first_use()

cache = VlmApplication.svgCache()
fetched = []
loop = QEventLoop()
cache.remoteSvgFetched.connect(lambda u: (fetched.append(u), loop.quit()))
draw()                           # the download was asked for already: this one starts none
QTimer.singleShot(60000, loop.quit)    # a guard only: the loop ends when the download does
loop.exec_()
main = sip.unwrapinstance(app.thread())
where = {name: sip.unwrapinstance(obj.thread()) == main
         for name, obj in made.items() if isinstance(obj, QObject)}
draw().save(sys.argv[2])
print(json.dumps({'where': where, 'fetched': fetched}))
'''

GETTERS = ['actionScopeRegistry', 'authManager', 'colorSchemeRegistry', 'dataItemProviderRegistry',
           'fieldFormatterRegistry', 'gpsConnectionRegistry', 'layoutItemRegistry', 'messageLog',
           'networkContentFetcherRegistry', 'pageSizeRegistry', 'paintEffectRegistry',
           'pluginLayerRegistry', 'processingRegistry', 'profiler', 'projectStorageRegistry',
           'renderer3DRegistry', 'rendererRegistry', 'svgCache', 'imageCache',
           'symbolLayerRegistry', 'taskManager']


def run(run_script, tmp_path, mode):
    png = tmp_path / (mode + '.png')
    code = 'import sys\nsys.argv[1:] = [%r, %r]\n' % (mode, str(png)) + SCRIPT.replace('GETTER_NAMES', repr(GETTERS))
    done = run_script(code)
    assert done.returncode == 0, done.stderr[-3000:]
    return json.loads(done.stdout.strip().splitlines()[-1]), QImage(str(png))


def test_services_first_made_on_an_ended_thread_live_in_the_applications_thread(run_script, tmp_path):
    result, image = run(run_script, tmp_path, 'thread')
    # every service that is an object of Qt's, the task manager, the caches, the project
    assert len(result['where']) >= 10 and {'svgCache', 'imageCache', 'taskManager', 'project'} <= set(result['where'])
    assert [name for name, here in result['where'].items() if not here] == []
    # the download asked for on the ended thread ran, and the marker is drawn from it
    assert len(result['fetched']) == 1
    centre = image.pixelColor(20, 20)
    assert (centre.red(), centre.green(), centre.blue(), centre.alpha()) == (0, 0, 255, 255)
    # the same drawing as when everything happens on the main thread
    alone, alone_image = run(run_script, tmp_path, 'main')
    assert len(alone['fetched']) == 1
    assert image == alone_image
