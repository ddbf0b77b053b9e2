"""A map server in Python: a small service plug-in that answers map requests with PNG images
rendered by the rendering jobs, a request filter, an access-control filter, and a loopback
HTTP server (Python's http.server) that hands every request to VlmServer.handleRequest.

Run it with `scripts/run examples/server_plugin.py`; it writes a GeoPackage and a project,
serves them on 127.0.0.1, asks for a map and for something the server refuses, and prints
what came back.

`scripts/run examples/server_plugin.py --port 8001` serves instead on 127.0.0.1:8001 until it is
interrupted: the projects of the folders in VELM_SERVER_PROJECT_ROOTS, or the example's project
written to a new folder when that is not set. Run several of them on their own ports behind
nginx (examples/server_nginx.conf, docs/server.md). A request draws at most VELM_MAP_MAX_LAYERS
layers (100) within VELM_MAP_RENDER_TIME_LIMIT seconds (20), else it gets an exception report.
"""

import http.server
import math
import os
import re
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request
from xml.etree import ElementTree

from osgeo import ogr, osr
from PyQt5.QtCore import QBuffer, QEventLoop, QIODevice, QSize, QTimer
from PyQt5.QtGui import QColor, QGuiApplication, QImage, QPainter, QTransform

from velm import _core as velm
from velm import _server as server

PARCELS = [
    ("north", "POLYGON((10 55, 90 55, 90 90, 10 90, 10 55))"),
    ("south", "POLYGON((10 10, 90 10, 90 45, 10 45, 10 10))"),
]


def write_geopackage(path):
    """Two parcels in a GeoPackage, written with GDAL/OGR."""
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(3857)
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    layer = ds.CreateLayer("parcels", srs, ogr.wkbPolygon)
    layer.CreateField(ogr.FieldDefn("name", ogr.OFTString))
    for name, wkt in PARCELS:
        f = ogr.Feature(layer.GetLayerDefn())
        f.SetField("name", name)
        f.SetGeometry(ogr.CreateGeometryFromWkt(wkt))
        layer.CreateFeature(f)
    ds = None


def write_project(folder):
    """A project with the GeoPackage's parcels, filled red; returns its path."""
    gpkg = os.path.join(folder, "parcels.gpkg")
    write_geopackage(gpkg)
    project = velm.VlmProject()
    layer = velm.VlmVectorLayer(gpkg + "|layername=parcels", "parcels", "ogr")
    layer.setRenderer(velm.VlmSingleSymbolRenderer(velm.VlmFillSymbol.createSimple(
        {"color": "220,30,30", "outline_style": "no"})))
    project.addMapLayer(layer)
    project.setCrs(velm.VlmCoordinateReferenceSystem("EPSG:3857"))
    path = os.path.join(folder, "parcels.vlm")
    project.write(path)
    return path


def png_bytes(image):
    """The image as a lossless PNG, written by the library's libpng writer: map rows of flat
    colour are left unfiltered, other rows get row filters, and an image without transparency
    comes out as 24-bit RGB."""
    buffer = QBuffer()
    buffer.open(QIODevice.WriteOnly)
    if not velm.VlmPngWriter.write(image, buffer):
        raise RuntimeError("the image could not be encoded as PNG")
    return bytes(buffer.data())


def bbox_in_order(text):
    """True when the BBOX value's minimum corner comes before its maximum on both axes."""
    try:
        xmin, ymin, xmax, ymax = (float(v) for v in text.split(","))
    except ValueError:
        return False
    return xmin <= xmax and ymin <= ymax


def whole_number(text):
    """The value of a parameter written as ASCII digits only ("256"); None for anything else
    ("1e3", "256.0", "+256", "")."""
    text = text.strip()
    return int(text) if re.fullmatch("[0-9]+", text) else None


def ogc_error(code, message, locator=""):
    return server.VlmOgcServiceException(code, message, locator, 400)


class MapService(server.VlmService):
    """SERVICE=MAP&REQUEST=GetMap&LAYERS=..&BBOX=xmin,ymin,xmax,ymax&WIDTH=..&HEIGHT=..
    [&CRS=..|&SRS=..]

    Renders the named layers of the project into a PNG of the box in the system that CRS or SRS
    names (request_crs(): the axis order of WMS 1.3.0 for CRS), the project's without either,
    the first one named bottommost and the last one on top (as in WMS); the access controls of
    the server filter the features while the layers are drawn on the job's worker thread.

    One request draws at most max_layers layers (WMS's LayerLimit: a layer named twice is
    drawn twice and counts twice), within render_time_limit seconds; past either limit it is
    answered with an OGC exception report, so that no request occupies the server for long."""

    MAX_SIZE = 4096
    MAX_LAYERS = 100
    RENDER_TIME_LIMIT = 20.0

    def __init__(self, iface, max_layers=None, render_time_limit=None):
        super().__init__()
        self.iface = iface
        self.max_layers = self.MAX_LAYERS if max_layers is None else max_layers
        self.render_time_limit = self.RENDER_TIME_LIMIT if render_time_limit is None else render_time_limit
        if isinstance(self.max_layers, bool) or not isinstance(self.max_layers, int) or self.max_layers < 1:
            raise ValueError("max_layers must be a whole number of layers, at least 1")
        if not (isinstance(self.render_time_limit, (int, float)) and math.isfinite(self.render_time_limit)
                and self.render_time_limit > 0):
            raise ValueError("render_time_limit must be a number of seconds above 0")

    def name(self):
        return "MAP"

    def version(self):
        return "1.0.0"

    def allowMethod(self, method):
        return method in (server.VlmServerRequest.GetMethod, server.VlmServerRequest.PostMethod)

    def executeRequest(self, request, response, project):
        if request.parameter("REQUEST").upper() != "GETMAP":
            response.write(ogc_error("OperationNotSupported", "Only GetMap is supported", "REQUEST"))
            return
        if project is None:
            response.write(ogc_error("ProjectNotFound", "No project is served"))
            return
        crs, inverted, refusal = request_crs(request, project)
        if refusal is not None:
            response.write(refusal)
            return
        bbox = server.VlmServerParameterDefinition()
        bbox.mValue = request.parameter("BBOX")
        extent, ok = bbox.toRectangle()
        # the image's size in whole pixels, written as digits ("1e3" or "256.0" is not a size)
        width = whole_number(request.parameter("WIDTH"))
        height = whole_number(request.parameter("HEIGHT"))
        # toRectangle() orders the corners; a box whose minimum lies beyond its maximum is a
        # client's error all the same, and drawing the reordered box would show another place.
        # Finite corners can still span more than a double holds ("-1e308,0,1e308,1"): a width
        # or height that overflows to infinity gives no scale to draw at.
        if (not ok or extent.isEmpty() or not bbox_in_order(request.parameter("BBOX"))
                or not (math.isfinite(extent.width()) and math.isfinite(extent.height()))):
            response.write(ogc_error("InvalidParameterValue", "BBOX must be xmin,ymin,xmax,ymax", "BBOX"))
            return
        if inverted:
            # WMS 1.3.0 writes the box in the system's own axis order: latitude (or northing) first
            extent = velm.VlmRectangle(extent.yMinimum(), extent.xMinimum(), extent.yMaximum(), extent.xMaximum())
        if not (width is not None and height is not None and 0 < width <= self.MAX_SIZE and 0 < height <= self.MAX_SIZE):
            response.write(ogc_error("InvalidParameterValue", "WIDTH and HEIGHT must be whole numbers of pixels, 1 to %d" % self.MAX_SIZE, "WIDTH"))
            return
        names = [n for n in (n.strip() for n in request.parameter("LAYERS").split(",")) if n]
        if not names:
            response.write(ogc_error("MissingParameterValue", "LAYERS must name at least one layer", "LAYERS"))
            return
        too_many = ogc_error("InvalidParameterValue", "A request may draw at most %d layers" % self.max_layers, "LAYERS")
        if len(names) > self.max_layers:
            response.write(too_many)
            return
        layers = []
        for name in names:
            found = project.mapLayersByName(name)
            if not found:
                response.write(ogc_error("LayerNotDefined", "The layer is not defined", "LAYERS"))
                return
            layers.extend(found)
        # a name that several layers share draws each of them
        if len(layers) > self.max_layers:
            response.write(too_many)
            return

        # The image covers exactly the box asked for, whatever the shapes of the box and of the
        # image (its pixels need not be square): the map is drawn with square pixels at the
        # finer of the two resolutions, and the painter stretches it onto the image.
        units_per_pixel = min(extent.width() / width, extent.height() / height)
        units_per_pixel = max(units_per_pixel, extent.width() / self.MAX_SIZE, extent.height() / self.MAX_SIZE)
        drawn = QSize(max(1, math.ceil(extent.width() / units_per_pixel - 1e-9)),
                      max(1, math.ceil(extent.height() / units_per_pixel - 1e-9)))
        settings = velm.VlmMapSettings()
        # as in WMS, the first layer named is drawn bottommost and the last one on top; the map
        # settings list their layers from the top down
        settings.setLayers(layers[::-1])
        settings.setDestinationCrs(crs)
        settings.setTransformContext(project.transformContext())
        settings.setExtent(extent)
        settings.setOutputSize(drawn)
        settings.setBackgroundColor(QColor(255, 255, 255, 0))
        visible = settings.visibleExtent()
        drawn_units = settings.mapUnitsPerPixel()
        sx, sy = width / extent.width(), height / extent.height()
        to_image = QTransform(drawn_units * sx, 0, 0, drawn_units * sy,
                              (visible.xMinimum() - extent.xMinimum()) * sx,
                              (extent.yMaximum() - visible.yMaximum()) * sy)
        image = QImage(width, height, QImage.Format_ARGB32_Premultiplied)
        image.fill(settings.backgroundColor())
        painter = QPainter(image)
        painter.setTransform(to_image)
        job = velm.VlmMapRendererCustomPainterJob(settings, painter)
        job.setFeatureFilterProvider(self.iface.accessControls())
        drawn_in_time = render_within(job, self.render_time_limit)
        painter.end()
        if not drawn_in_time:
            response.write(server.VlmOgcServiceException(
                "NoApplicableCode", "The map could not be drawn within %g s" % self.render_time_limit, "", 503))
            return
        # A layer that could not be drawn (read: a lock another program holds, an I/O error, a file
        # gone) is missing from the picture: the client gets an error, not a map without it.
        # Its name goes to the client, the reason (which names server paths) to the log.
        failed = job.errors()
        if failed:
            names = {layer.id(): layer.name() for layer in layers}
            for error in failed:
                velm.VlmMessageLog.logMessage("GetMap: layer %s: %s" % (names.get(error.layerID, error.layerID), error.message),
                                              "Server", velm.Velm.Critical)
            which = sorted({names.get(e.layerID, "") for e in failed} - {""})
            response.write(server.VlmOgcServiceException(
                "NoApplicableCode", "The map could not be drawn: " + (
                    "the layer%s %s could not be drawn" % ("s" if len(which) > 1 else "", ", ".join(which))
                    if which else "the drawing failed"), "", 500))
            return

        response.setHeader("Content-Type", "image/png")
        response.write(png_bytes(image))


def request_crs(request, project):
    """The reference system a GetMap request draws its BBOX in: (system, inverted, refusal).

    WMS 1.3.0 names it in CRS and writes the box in the system's own axis order (latitude
    first for EPSG:4326, northing first where the system says so: inverted is then True);
    WMS 1.1.1 names it in SRS and writes the box as x (east), y (north) whatever the system.
    VERSION=1.3.0 reads CRS first, any other version SRS first; a request that names neither
    draws in the project's system (x, y). Systems are taken by their authority identifier only
    ("EPSG:32617", "CRS:84", the URN or URL forms), never as a definition to parse (a PROJ
    string could name files of the server); one the library does not know is answered with an
    InvalidCRS (or InvalidSRS) exception report, and refusal is then that report."""
    names = ["CRS", "SRS"]
    if request.parameter("VERSION").strip() not in ("", "1.3.0"):
        names.reverse()
    for name in names:
        text = request.parameter(name).strip()
        if not text:
            continue
        crs = velm.VlmCoordinateReferenceSystem.fromOgcWmsCrs(text)
        if not crs.isValid():
            return None, False, ogc_error("Invalid" + name, "The reference system named in %s is not served" % name, name)
        return crs, name == "CRS" and crs.hasAxisInverted(), None
    return project.crs(), False, None


def render_within(job, seconds):
    """Runs the rendering job, cancelling it when it has not finished within seconds; True when
    it finished. The job draws on its worker thread while this thread waits in an event loop of
    its own, for the job's end or the time limit, and cancels the job from here: a job that is
    drawn synchronously cannot be cancelled."""
    loop = QEventLoop()
    job.finished.connect(loop.quit)
    timer = QTimer()
    timer.setSingleShot(True)
    timer.timeout.connect(loop.quit)
    timer.start(max(1, min(int(seconds * 1000), 2 ** 31 - 1)))
    job.start()
    if job.isActive():
        loop.exec()
    timer.stop()
    if job.isActive():  # the time ran out
        job.cancel()
        return False
    return True


class ServerHeader(server.VlmServerFilter):
    """A request filter: names the server in every response."""

    def responseComplete(self):
        self.serverInterface().requestHandler().setResponseHeader("X-Map-Server", "velm-example")


class HideSouth(server.VlmAccessControlFilter):
    """An access control: clients never see a feature named "south". A layer without a "name"
    field has no such feature and is shown whole: a filter naming a field that a layer does not
    have would match none of its features. A feature without a name (NULL) is not named "south"
    and is shown: a comparison with NULL is NULL, which alone would hide it."""

    def layerFilterExpression(self, layer):
        if layer.fields().lookupField("name") < 0:
            return ""
        return "\"name\" IS NULL OR \"name\" <> 'south'"


def service_limits(environ=os.environ):
    """The map service's limits set in the environment: VELM_MAP_MAX_LAYERS (layers a request
    may draw) and VELM_MAP_RENDER_TIME_LIMIT (seconds of drawing a request may take), as
    MapService's keyword arguments; a limit that is not set keeps its default."""
    limits = {}
    text = environ.get("VELM_MAP_MAX_LAYERS", "").strip()
    if text:
        if not re.fullmatch("[0-9]+", text) or int(text) < 1:
            raise ValueError("VELM_MAP_MAX_LAYERS must be a whole number of layers, at least 1: %r" % text)
        limits["max_layers"] = int(text)
    text = environ.get("VELM_MAP_RENDER_TIME_LIMIT", "").strip()
    if text:
        try:
            seconds = float(text)
        except ValueError:
            seconds = math.nan
        if not (math.isfinite(seconds) and seconds > 0):
            raise ValueError("VELM_MAP_RENDER_TIME_LIMIT must be a number of seconds above 0: %r" % text)
        limits["render_time_limit"] = seconds
    return limits


def install_plugin(iface):
    """What a server plug-in does with the interface it is given."""
    iface.serviceRegistry().registerService(MapService(iface, **service_limits()))
    iface.registerFilter(ServerHeader(iface), 100)
    iface.registerAccessControl(HideSouth(iface), 100)


def exception_report(status, message):
    """The OGC exception report (XML) of an HTTP error, as the map server writes its own:
    (headers, body)."""
    response = server.VlmBufferServerResponse()
    response.write(server.VlmOgcServiceException("NoApplicableCode", message, "", status))
    response.finish()
    return response.headers(), bytes(response.body())


class RequestHandler(http.server.BaseHTTPRequestHandler):
    """Turns an HTTP request into a buffer request for the map server and back."""

    vlm_server = None
    MAX_BODY = 16 * 1024 * 1024
    # Tile clients and proxies keep their connection open between requests; the reply goes
    # out at once (no wait for the client's acknowledgement), and a connection left idle is
    # closed.
    protocol_version = "HTTP/1.1"
    disable_nagle_algorithm = True
    timeout = 30
    # the whole body of a POST must arrive within this many seconds
    body_timeout = 10

    def send_error(self, code, message=None, explain=None):
        """Every error of the front end (a request it cannot read, a body that does not come)
        goes out as an OGC exception report, and the connection is closed: what follows on it
        cannot be read reliably."""
        reason = self.responses.get(code, ("Error",))[0]
        headers, body = exception_report(code, message or reason)
        self.close_connection = True
        # the answer has its status line and headers also when the request line named no
        # version (http.server would then write the body alone)
        if self.request_version == "HTTP/0.9":
            self.request_version = "HTTP/1.0"
        self.send_response(code, reason)
        for name, value in headers.items():
            if name.lower() not in ("content-length", "connection"):
                self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def parse_request(self):
        # A request line without a version ("GET /") is HTTP/0.9, whose request has no headers:
        # http.server would wait for them until the connection's time limit. It is answered at
        # once instead.
        self.requestline = str(self.raw_requestline, "iso-8859-1").rstrip("\r\n")
        words = self.requestline.split()
        if len(words) == 2:
            self.command, self.path = words
            self.request_version = "HTTP/1.0"
            self.send_error(505, "HTTP/0.9 is not supported")
            return False
        self._framing_checked = False
        if not super().parse_request():
            return False
        return self._framing_checked or self._check_framing()

    def handle_expect_100(self):
        # a request whose framing is unsound gets its 400, not a 100 Continue first
        return self._check_framing() and super().handle_expect_100()

    def _check_framing(self):
        """Refuses, with a 400 answer that closes the connection, a request whose headers could
        be read in more than one way: where this server and a proxy in front of it could disagree
        on where the request ends, the rest of its bytes could be served as a request of its own
        (request smuggling). True when the request can be read."""
        self._framing_checked = True
        headers = self.headers
        # a line that is not a header (a space before the colon) ends http.client's headers and
        # hides those after it; a folded line joins two lines into one value
        if headers.defects or headers.get_payload() or any("\r" in v or "\n" in v for v in headers.values()):
            message = "A header line cannot be read"
        elif self.request_version >= "HTTP/1.1" and len(headers.get_all("Host", ())) != 1:
            message = "An HTTP/1.1 request must have one Host header"
        elif len(headers.get_all("Host", ())) > 1:
            message = "A request may have one Host header only"
        elif len(headers.get_all("Content-Length", ())) > 1:
            message = "A request may have one Content-Length header only"
        elif len(headers.get_all("Transfer-Encoding", ())) > 1:
            message = "A request may have one Transfer-Encoding header only"
        elif "Transfer-Encoding" in headers and self.request_version < "HTTP/1.1":
            message = "An HTTP/1.0 request may not have a Transfer-Encoding"
        else:
            return True
        self.send_error(400, message)
        return False

    def _read_body(self):
        """The request's body (empty when it has none), or None after an error answer."""
        coding = self.headers.get("Transfer-Encoding")
        if coding is not None:
            # a length beside a coding could be read two ways, by this server and by a proxy
            if self.headers.get("Content-Length") is not None:
                self.send_error(400, "A request may not have both Transfer-Encoding and Content-Length")
                return None
            if coding.strip().lower() != "chunked":
                self.send_error(501, "Only the chunked transfer coding is supported")
                return None
            return self._read_chunked_body()
        text = (self.headers.get("Content-Length") or "0").strip()
        if not re.fullmatch("[0-9]+", text):  # ASCII digits only: int() takes others too
            self.send_error(400, "Content-Length must be a number of bytes")
            return None
        length = int(text)
        if length > self.MAX_BODY:
            self.send_error(413, "The request body is too large")
            return None
        deadline = time.monotonic() + self.body_timeout
        chunks, received = [], 0
        try:
            while received < length:
                remaining = deadline - time.monotonic()
                if remaining <= 0:
                    raise TimeoutError
                self.connection.settimeout(remaining)
                chunk = self.rfile.read1(length - received)
                if not chunk:  # the client closed its side before the whole body came
                    self.close_connection = True
                    return None
                chunks.append(chunk)
                received += len(chunk)
        except TimeoutError:
            self.send_error(408, "The request body did not arrive in time")
            return None
        finally:
            self.connection.settimeout(self.timeout)
        return b"".join(chunks)

    def _wait(self, deadline):
        """Lets the next read of the connection wait until deadline at most."""
        remaining = deadline - time.monotonic()
        if remaining <= 0:
            raise TimeoutError
        self.connection.settimeout(remaining)

    def _read_line(self, deadline, limit=4096):
        """One line of a chunked body, without its end; takes nothing from the connection
        beyond it, since the next request may follow on it."""
        line = b""
        while True:
            self._wait(deadline)
            data = self.rfile.peek(1)  # what is buffered, after one read at most
            if not data:
                raise EOFError
            end = data.find(b"\n")
            line += self.rfile.read(end + 1 if end >= 0 else len(data))
            if end >= 0:
                return line.rstrip(b"\r\n")
            if len(line) > limit:
                raise ValueError("a line of the chunked body is too long")

    def _read_chunked_body(self):
        """A body sent in chunks (Transfer-Encoding: chunked), within the same size and time
        limits as a body of a given length; None after an error answer."""
        deadline = time.monotonic() + self.body_timeout
        chunks, received = [], 0
        try:
            while True:
                size = self._read_line(deadline).split(b";", 1)[0].strip()  # extensions are ignored
                if not re.fullmatch(b"[0-9A-Fa-f]{1,16}", size):
                    raise ValueError("a chunk size is not a hexadecimal number")
                size = int(size, 16)
                if size == 0:
                    break
                if received + size > self.MAX_BODY:
                    self.send_error(413, "The request body is too large")
                    return None
                left = size
                while left:
                    self._wait(deadline)
                    chunk = self.rfile.read1(left)
                    if not chunk:
                        raise EOFError
                    chunks.append(chunk)
                    left -= len(chunk)
                received += size
                if self._read_line(deadline) != b"":
                    raise ValueError("a chunk is longer than its size")
            # the trailer's fields, up to the empty line, are not used
            for _ in range(100):
                if self._read_line(deadline) == b"":
                    break
            else:
                raise ValueError("the trailer of the chunked body is too long")
        except TimeoutError:
            self.send_error(408, "The request body did not arrive in time")
            return None
        except EOFError:  # the client closed its side before the whole body came
            self.close_connection = True
            return None
        except ValueError:
            self.send_error(400, "The chunked request body cannot be read")
            return None
        finally:
            self.connection.settimeout(self.timeout)
        return b"".join(chunks)

    def _handle(self, method):
        # The body is read whatever the method: a body of a GET left on the connection would be
        # read as the next request. Only a POST's body goes to the server.
        body = self._read_body()
        if body is None:
            return
        if method != server.VlmServerRequest.PostMethod:
            body = None
        headers = {k: v for k, v in self.headers.items()}
        url = "http://%s:%d%s" % (self.server.server_address[0], self.server.server_address[1], self.path)
        request = server.VlmBufferServerRequest(url, method, headers, body)
        response = server.VlmBufferServerResponse()
        self.vlm_server.handleRequest(request, response)
        self.send_response(response.statusCode())
        for name, value in response.headers().items():
            if name.lower() != "content-length":
                self.send_header(name, value)
        payload = bytes(response.body())
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        self.wfile.write(payload)

    def do_GET(self):
        self._handle(server.VlmServerRequest.GetMethod)

    def do_POST(self):
        self._handle(server.VlmServerRequest.PostMethod)

    def log_message(self, format, *args):
        pass


class HTTPServer(http.server.ThreadingHTTPServer):
    """The threaded HTTP server, quiet about connections that the client or the proxy closed
    or let time out (a proxy drops its idle kept-alive connections at any moment)."""

    def handle_error(self, request, client_address):
        if isinstance(sys.exc_info()[1], (ConnectionError, TimeoutError)):
            return
        super().handle_error(request, client_address)


def start_http_server(vlm_server, port=0):
    """Serves vlm_server on 127.0.0.1 in a background thread; returns the HTTP server."""
    handler = type("Handler", (RequestHandler,), {"vlm_server": vlm_server})
    httpd = HTTPServer(("127.0.0.1", port), handler)
    threading.Thread(target=httpd.serve_forever, daemon=True).start()
    return httpd


def cannot_start(reason):
    """Stops a front end that cannot start, with its reason on standard error (one write for the
    line: front ends started together share one output) and exit status 1."""
    sys.stderr.write("server_plugin.py: %s\n" % reason)
    sys.stderr.flush()
    sys.exit(1)


def serve(port):
    """Serves the projects of VELM_SERVER_PROJECT_ROOTS (else the example's) on 127.0.0.1:port.
    A front end that cannot start (a limit in the environment that is not one, a port it cannot
    listen on) stops with its reason on standard error and exit status 1."""
    app = QGuiApplication.instance() or QGuiApplication(sys.argv[:1])
    try:
        service_limits()  # what install_plugin() below takes: checked before anything starts
    except ValueError as e:
        cannot_start(str(e))
    vlm_server = server.VlmServer()
    if not os.environ.get("VELM_SERVER_PROJECT_ROOTS"):
        out = tempfile.mkdtemp(prefix="velm_server_plugin_")
        write_project(out)
        vlm_server.putenv("VELM_SERVER_PROJECT_ROOTS", out)
    vlm_server.initPython()
    install_plugin(vlm_server.serverInterface())
    handler = type("Handler", (RequestHandler,), {"vlm_server": vlm_server})
    try:
        httpd = HTTPServer(("127.0.0.1", port), handler)
    except OSError as e:
        cannot_start("cannot listen on 127.0.0.1:%d: %s" % (port, e.strerror or e))
    with httpd:
        # one write for the whole line: front ends started together share one output, and
        # print() writes the line and its end apart when the output is unbuffered
        sys.stdout.write("serving on 127.0.0.1:%d\n" % httpd.server_address[1])
        sys.stdout.flush()
        try:
            httpd.serve_forever()
        except KeyboardInterrupt:
            pass


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--port":
        serve(int(sys.argv[2]))
        return
    app = QGuiApplication.instance() or QGuiApplication(sys.argv[:1])
    out = tempfile.mkdtemp(prefix="velm_server_plugin_")
    project_path = write_project(out)

    vlm_server = server.VlmServer()
    # projects are served only from these folders
    vlm_server.putenv("VELM_SERVER_PROJECT_ROOTS", out)
    vlm_server.initPython()
    install_plugin(vlm_server.serverInterface())

    httpd = start_http_server(vlm_server)
    base = "http://127.0.0.1:%d/" % httpd.server_address[1]
    try:
        query = "?SERVICE=MAP&REQUEST=GetMap&MAP=parcels.vlm&LAYERS=parcels&BBOX=0,0,100,100&WIDTH=200&HEIGHT=200"
        with urllib.request.urlopen(base + query, timeout=60) as reply:
            png = reply.read()
            print("map:", reply.status, reply.headers["Content-Type"], len(png), "bytes, server", reply.headers["X-Map-Server"])
        path = os.path.join(out, "map.png")
        with open(path, "wb") as f:
            f.write(png)
        image = QImage(path)
        north, south = image.pixelColor(100, 60), image.pixelColor(100, 140)
        print("wrote", path, "- north parcel", north.name(), "alpha", north.alpha(),
              "; south parcel (hidden by the access control) alpha", south.alpha())

        try:
            urllib.request.urlopen(base + "?SERVICE=MAP&REQUEST=GetMap&MAP=../etc/passwd", timeout=60)
        except urllib.error.HTTPError as e:
            report = ElementTree.fromstring(e.read())
            error = report.find("{http://www.opengis.net/ogc}ServiceException")
            print("refused:", e.code, error.get("code"), "-", error.text)
    finally:
        httpd.shutdown()
        httpd.server_close()
    print("project served:", project_path)


if __name__ == "__main__":
    main()
