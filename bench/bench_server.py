"""Map tiles through the server: the example's map service behind its loopback HTTP front end.

- 1 000 requests for 256 x 256 PNG tiles, one client after the other, then 8 concurrent
  clients, each on a kept-alive connection: requests per second, and the 8 clients' answer
  times (median, 99th percentile, longest);
- one tile over HTTP against python3-mapnik rendering and PNG-encoding the same tile from the
  same GeoPackage, measured in the same run (the goal is a ratio of at most 1.2);
- one tile rendered by the server in process (a buffer request, no HTTP) against mapnik;
- the same with mapnik at zlib's fastest level, and the drawing alone: the rendering job against mapnik.render, without PNG on either side.
"""

import concurrent.futures
import http.client
import os
import random
import sys
import tempfile
import threading
import time
import urllib.parse

import mapnik
from osgeo import ogr, osr
from PyQt5.QtCore import QSize
from PyQt5.QtGui import QColor, QGuiApplication, QImage, QPainter

from velm import _core as velm
from velm import _server as server
from benchlib import compare, mapnik_fill_map

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples"))
import server_plugin  # noqa: E402

APP = QGuiApplication.instance() or QGuiApplication([])
EXTENT = 100000.0
TILES = 8  # tiles per side of the extent
REQUESTS = 1000


def write_data(folder, polygons=10000):
    rng = random.Random(1)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(3857)
    path = os.path.join(folder, "tiles.gpkg")
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    lyr = ds.CreateLayer("parcels", srs, ogr.wkbPolygon)
    lyr.CreateField(ogr.FieldDefn("name", ogr.OFTString))
    lyr.StartTransaction()
    for i in range(polygons):
        x, y, s = rng.uniform(0, EXTENT - 1000), rng.uniform(0, EXTENT - 1000), rng.uniform(300, 1000)
        f = ogr.Feature(lyr.GetLayerDefn())
        f.SetField("name", "p%d" % i)
        f.SetGeometry(ogr.CreateGeometryFromWkt("POLYGON((%f %f, %f %f, %f %f, %f %f, %f %f))" % (
            x, y, x + s, y, x + s, y + s, x, y + s, x, y)))
        lyr.CreateFeature(f)
    lyr.CommitTransaction()
    ds = None

    project = velm.VlmProject()
    layer = velm.VlmVectorLayer(path + "|layername=parcels", "parcels", "ogr")
    layer.setRenderer(velm.VlmSingleSymbolRenderer(velm.VlmFillSymbol.createSimple(
        {"color": "220,30,30", "outline_style": "no"})))
    project.addMapLayer(layer)
    project.setCrs(velm.VlmCoordinateReferenceSystem("EPSG:3857"))
    project.write(os.path.join(folder, "tiles.vlm"))
    return path


def tile_bbox(i):
    size = EXTENT / TILES
    col, row = i % TILES, (i // TILES) % TILES
    return (col * size, row * size, (col + 1) * size, (row + 1) * size)


def tile_query(i):
    return ("?SERVICE=MAP&REQUEST=GetMap&MAP=tiles.vlm&LAYERS=parcels&WIDTH=256&HEIGHT=256&BBOX=%f,%f,%f,%f"
            % tile_bbox(i))


_clients = threading.local()


def fetch(url):
    """GET on this thread's kept-alive connection, as a tile client does."""
    parts = urllib.parse.urlsplit(url)
    connection = getattr(_clients, "connection", None)
    if connection is None:
        connection = _clients.connection = http.client.HTTPConnection(parts.hostname, parts.port, timeout=60)
    connection.request("GET", parts.path + ("?" + parts.query if parts.query else ""))
    reply = connection.getresponse()
    body = reply.read()
    assert reply.status == 200 and body.startswith(b"\x89PNG")
    return body


def peer_map(path):
    return mapnik_fill_map(path, "parcels", 256, 256, (220, 30, 30))


def peer_tile(m, i, png="png"):
    m.zoom_to_box(mapnik.Box2d(*tile_bbox(i)))
    image = mapnik.Image(256, 256)
    mapnik.render(m, image)
    return image.tostring(png) if png else image


def drawing_settings(folder, i):
    project = velm.VlmProject()
    project.read(os.path.join(folder, "tiles.vlm"))
    settings = velm.VlmMapSettings()
    settings.setLayers(project.mapLayersByName("parcels"))
    settings.setDestinationCrs(project.crs())
    settings.setExtent(velm.VlmRectangle(*tile_bbox(i)))
    settings.setOutputSize(QSize(256, 256))
    settings.setBackgroundColor(QColor(255, 255, 255, 0))
    return project, settings


def drawn_tile(settings):
    """The service's drawing step: the rendering job in the calling thread."""
    image = QImage(256, 256, QImage.Format_ARGB32_Premultiplied)
    image.fill(0)
    painter = QPainter(image)
    velm.VlmMapRendererCustomPainterJob(settings, painter).renderSynchronously()
    painter.end()
    return image


def in_process_tile(vlm_server, i):
    request = server.VlmBufferServerRequest("http://localhost/" + tile_query(i))
    response = server.VlmBufferServerResponse()
    vlm_server.handleRequest(request, response)
    assert response.statusCode() == 200
    return response.body()


def main():
    with tempfile.TemporaryDirectory() as tmp:
        path = write_data(tmp)
        vlm_server = server.VlmServer()
        vlm_server.putenv("VELM_SERVER_PROJECT_ROOTS", tmp)
        vlm_server.initPython()
        server_plugin.install_plugin(vlm_server.serverInterface())
        httpd = server_plugin.start_http_server(vlm_server)
        base = "http://127.0.0.1:%d/" % httpd.server_address[1]
        try:
            fetch(base + tile_query(0))

            start = time.perf_counter()
            for i in range(REQUESTS):
                fetch(base + tile_query(i))
            sequential = REQUESTS / (time.perf_counter() - start)

            def timed(i):
                began = time.perf_counter()
                fetch(base + tile_query(i))
                return time.perf_counter() - began

            with concurrent.futures.ThreadPoolExecutor(8) as pool:
                start = time.perf_counter()
                waits = sorted(pool.map(timed, range(REQUESTS)))
                concurrent_rate = REQUESTS / (time.perf_counter() - start)
            print("%d tiles of 256 x 256 over HTTP: %.0f requests/s one client, %.0f requests/s 8 clients"
                  " (8 clients: answer p50 %.1f ms, p99 %.1f ms, longest %.1f ms)"
                  % (REQUESTS, sequential, concurrent_rate, 1000 * waits[len(waits) // 2],
                     1000 * waits[len(waits) * 99 // 100], 1000 * waits[-1]), flush=True)

            m = peer_map(path)
            ns = dict(globals(), base=base, m=m, vlm_server=vlm_server)
            compare("one tile over HTTP vs mapnik render + PNG", "fetch(base + tile_query(9))",
                    "peer_tile(m, 9)", ns, number=30, repeat=7, peer_name="mapnik")
            compare("one tile in process vs mapnik render + PNG", "in_process_tile(vlm_server, 9)",
                    "peer_tile(m, 9)", ns, number=30, repeat=7, peer_name="mapnik")
            compare("one tile in process vs mapnik, PNG at zlib level 1", "in_process_tile(vlm_server, 9)",
                    "peer_tile(m, 9, 'png32:z=1')", ns, number=30, repeat=7, peer_name="mapnik")
            ns["project"], ns["settings"] = drawing_settings(tmp, 9)
            compare("drawing one tile vs mapnik.render", "drawn_tile(settings)",
                    "peer_tile(m, 9, None)", ns, number=30, repeat=7, peer_name="mapnik")
        finally:
            httpd.shutdown()
            httpd.server_close()


if __name__ == "__main__":
    main()
