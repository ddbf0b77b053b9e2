"""VlmServer.handleRequest end to end: filters, service choice, projects, exceptions, access control."""

import os
from xml.etree import ElementTree

import pytest
from PyQt5.QtGui import QImage

import hangwatch

from velm import _core as velm
from velm import _server as server

OGC = "{http://www.opengis.net/ogc}"


class Echo(server.VlmService):
    """Answers with its version, the parameters it saw and the project's file name."""

    def __init__(self, version="1.0"):
        super().__init__()
        self._version = version
        self.seen = []

    def name(self):
        return "ECHO"

    def version(self):
        return self._version

    def allowMethod(self, method):
        return method != server.VlmServerRequest.DeleteMethod

    def executeRequest(self, request, response, project):
        self.seen.append((type(request), request.parameters(), project))
        request.setParameter("CHANGED", "yes")  # a copy: the server's request keeps its parameters
        response.setHeader("Content-Type", "text/plain")
        response.write("%s %s %s" % (self._version, sorted(request.parameters()),
                                     os.path.basename(project.fileName()) if project else None))


def exception_of(response):
    root = ElementTree.fromstring(bytes(response.body()))
    assert root.tag == OGC + "ServiceExceptionReport"
    error = root.find(OGC + "ServiceException")
    return error.get("code"), error.get("locator"), error.text


def test_filters_run_in_priority_order_around_the_service(iface, handle):
    calls = []

    class Recorder(server.VlmServerFilter):
        def __init__(self, iface, tag):
            super().__init__(iface)
            self.tag = tag

        def requestReady(self):
            handler = self.serverInterface().requestHandler()
            calls.append((self.tag, "requestReady", handler.parameter("SERVICE")))
            if self.tag == "low":
                handler.setParameter("ADDED", "by-filter")

        def responseComplete(self):
            calls.append((self.tag, "responseComplete", bytes(self.serverInterface().requestHandler().body())))

        def sendResponse(self):
            calls.append((self.tag, "sendResponse", None))

    echo = Echo()
    iface.serviceRegistry().registerService(echo)
    iface.registerFilter(Recorder(iface, "high"), 20)
    iface.registerFilter(Recorder(iface, "low"), -5)
    response = handle("http://h/?service=echo&Request=x")

    assert [c[:2] for c in calls] == [("low", "requestReady"), ("high", "requestReady"),
                                      ("low", "responseComplete"), ("high", "responseComplete"),
                                      ("low", "sendResponse"), ("high", "sendResponse")]
    assert calls[0][2] == "echo"
    # responseComplete sees the service's answer before it is sent
    assert calls[2][2].startswith(b"1.0")
    # keys are upper-cased; the filter's parameter reached the service
    assert echo.seen[0][1] == {"SERVICE": "echo", "REQUEST": "x", "ADDED": "by-filter"}
    assert echo.seen[0][0] is server.VlmServerRequest
    assert response.statusCode() == 200
    assert response.headers()["Content-Type"] == "text/plain"


def test_service_chosen_by_name_and_version(iface, handle):
    registry = iface.serviceRegistry()
    registry.registerService(Echo("1.0"))
    registry.registerService(Echo("1.10"))
    registry.registerService(Echo("1.9"))
    assert bytes(handle("http://h/?SERVICE=ECHO").body()).startswith(b"1.10 ")
    assert bytes(handle("http://h/?SERVICE=Echo&VERSION=1.9").body()).startswith(b"1.9 ")
    # a version that is not registered falls back to the highest one
    assert bytes(handle("http://h/?SERVICE=ECHO&VERSION=7").body()).startswith(b"1.10 ")


@pytest.mark.parametrize("query, status, code, locator", [
    ("", 400, "MissingParameterValue", "SERVICE"),
    ("?SERVICE=NOPE", 400, "InvalidParameterValue", "SERVICE"),
    ("?SERVICE=ECHO&MAP=missing.vlm", 404, "ProjectNotFound", "MAP"),
])
def test_failures_are_ogc_exception_documents_with_an_error_status(iface, handle, served, query, status, code, locator):
    iface.serviceRegistry().registerService(Echo())
    response = handle("http://h/" + query)
    assert response.statusCode() == status
    assert response.headers()["Content-Type"].startswith("text/xml")
    assert exception_of(response)[:2] == (code, locator)


def test_method_not_allowed(iface, handle):
    iface.serviceRegistry().registerService(Echo())
    response = handle("http://h/?SERVICE=ECHO", method=server.VlmServerRequest.DeleteMethod)
    assert response.statusCode() == 405
    assert exception_of(response)[0] == "OperationNotSupported"


def test_service_errors_written_or_recorded(iface, handle):
    class Failing(server.VlmService):
        def name(self):
            return "ECHO"

        def version(self):
            return "1"

        def allowMethod(self, method):
            return True

        def executeRequest(self, request, response, project):
            kind = request.parameter("KIND")
            handler = iface.requestHandler()
            if kind == "ogc":
                response.write(server.VlmOgcServiceException("InvalidFormat", "bad <format>", "FORMAT", 400))
            elif kind == "recorded":
                handler.setServiceException(server.VlmServerException("gone", 410))
            else:
                handler.setServiceException(server.VlmMapServiceException("LayerNotDefined", "no layer"))

    iface.serviceRegistry().registerService(Failing())
    ogc = handle("http://h/?SERVICE=ECHO&KIND=ogc")
    assert ogc.statusCode() == 400
    assert exception_of(ogc) == ("InvalidFormat", "FORMAT", "bad <format>")

    recorded = handle("http://h/?SERVICE=ECHO&KIND=recorded")
    assert recorded.statusCode() == 410
    assert ElementTree.fromstring(bytes(recorded.body())).text == "gone"

    legacy = handle("http://h/?SERVICE=ECHO&KIND=map")
    assert legacy.statusCode() == 200
    assert exception_of(legacy)[0] == "LayerNotDefined"


def test_project_from_map_parameter_within_the_roots(iface, handle, served):
    folder, path = served
    echo = Echo()
    iface.serviceRegistry().registerService(echo)
    assert bytes(handle("http://h/?SERVICE=ECHO&MAP=parcels.vlm").body()).endswith(b" parcels.vlm")
    assert bytes(handle("http://h/?SERVICE=ECHO&MAP=" + path).body()).endswith(b" parcels.vlm")
    project = echo.seen[0][2]
    assert isinstance(project, velm.VlmProject) and echo.seen[1][2] is project  # from the cache

    # the project argument wins over MAP
    given = velm.VlmProject()
    handle("http://h/?SERVICE=ECHO&MAP=parcels.vlm", project=given)
    assert echo.seen[-1][2] is given


def test_map_parameter_cannot_leave_the_roots(iface, handle, served, tmp_path):
    folder, path = served
    iface.serviceRegistry().registerService(Echo())
    outside = tmp_path / "outside.vlm"
    with open(path, "rb") as f:
        outside.write_bytes(f.read())
    (folder / "sub").mkdir(exist_ok=True)
    link = folder / "link.vlm"
    if not link.exists():
        os.symlink(outside, link)
    for value in [str(outside), "../" + os.path.basename(tmp_path) + "/outside.vlm", "sub/../parcels.vlm",
                  "link.vlm", "/etc/passwd", folder.name + "/../../etc/passwd"]:
        response = handle("http://h/?SERVICE=ECHO&MAP=" + value)
        assert response.statusCode() == 404, value
        assert exception_of(response)[0] == "ProjectNotFound"


def test_layer_read_permission_checked_and_fail_closed(iface, handle, served, excepthook):
    folder, path = served
    iface.serviceRegistry().registerService(Echo())
    policy = {"deny": None}

    class Rules(server.VlmAccessControlFilter):
        def layerPermissions(self, layer):
            if policy["deny"] == "raise":
                raise RuntimeError("rule engine down")
            p = server.VlmAccessControlFilter.LayerPermissions()
            p.canRead = policy["deny"] != layer.name()
            return p

    iface.registerAccessControl(Rules(iface))
    try:
        assert handle("http://h/?SERVICE=ECHO&MAP=parcels.vlm&LAYERS=parcels").statusCode() == 200
        policy["deny"] = "parcels"
        refused = handle("http://h/?SERVICE=ECHO&MAP=parcels.vlm&LAYERS=other,parcels")
        assert refused.statusCode() == 403
        assert exception_of(refused)[:2] == ("Forbidden", "LAYERS")
        policy["deny"] = "raise"
        assert handle("http://h/?SERVICE=ECHO&MAP=parcels.vlm&QUERY_LAYERS=parcels").statusCode() == 403
        assert any(t is RuntimeError for t, _ in excepthook)
    finally:
        policy["deny"] = None


@pytest.mark.parametrize("suffix", [
    "&BBOX=" + "9" * 200000,
    "&WIDTH=-5&HEIGHT=abc",
    "&" + "&".join("P%d=%d" % (i, i) for i in range(2000)),
    "&%ZZ=%G0&=&&==&LAYERS=%00",
], ids=["huge-bbox", "bad-size", "many-parameters", "malformed-escapes"])
def test_hostile_parameters_give_exceptions(iface, handle, served, example, suffix):
    iface.serviceRegistry().registerService(example.MapService(iface))
    response = handle("http://h/?SERVICE=MAP&REQUEST=GetMap&MAP=parcels.vlm&LAYERS=parcels" + suffix)
    assert response.statusCode() in (400, 414)
    assert exception_of(response)[0] in ("InvalidParameterValue", "LayerNotDefined")


def test_binary_and_huge_bodies(iface, handle):
    echo = Echo()
    iface.serviceRegistry().registerService(echo)
    form = {"Content-Type": "application/x-www-form-urlencoded"}
    binary = bytes(range(256)) * 64
    assert handle("http://h/?SERVICE=ECHO", server.VlmServerRequest.PostMethod, form, binary).statusCode() == 200
    posted = handle("http://h/", server.VlmServerRequest.PostMethod, form, b"SERVICE=ECHO&name=a+b%21")
    assert posted.statusCode() == 200
    assert echo.seen[-1][1]["NAME"] == "a b!"
    too_long = handle("http://h/?SERVICE=ECHO&X=" + "a" * (2 * 1024 * 1024))
    assert too_long.statusCode() == 414
    # a form body is read as a query is, with the same 1 MiB limit; other bodies are not read
    seen = len(echo.seen)
    padding = b"a" * (2 * 1024 * 1024)
    too_long = handle("http://h/", server.VlmServerRequest.PostMethod, form, b"SERVICE=ECHO&X=" + padding)
    assert too_long.statusCode() == 413
    assert exception_of(too_long)[0] == "InvalidParameterValue"
    assert len(echo.seen) == seen
    just = b"SERVICE=ECHO&X=" + b"a" * (1024 * 1024 - 15)
    assert handle("http://h/", server.VlmServerRequest.PostMethod, form, just).statusCode() == 200
    xml = handle("http://h/?SERVICE=ECHO", server.VlmServerRequest.PostMethod, {"Content-Type": "text/xml"}, b"<a>" + padding + b"</a>")
    assert xml.statusCode() == 200 and len(echo.seen) == seen + 2


def test_map_request_renders_the_geopackage(iface, handle, served, example, tmp_path):
    iface.serviceRegistry().registerService(example.MapService(iface))
    response = handle("http://h/?SERVICE=MAP&REQUEST=GetMap&MAP=parcels.vlm&LAYERS=parcels&BBOX=0,0,100,100&WIDTH=100&HEIGHT=100")
    assert response.statusCode() == 200
    assert response.headers()["Content-Type"] == "image/png"
    png = tmp_path / "map.png"
    png.write_bytes(bytes(response.body()))
    image = QImage(str(png))
    assert (image.width(), image.height()) == (100, 100)
    # both parcels in red (no access control here), the gap between them and the margins empty
    for x, y in [(50, 25), (50, 75)]:
        c = image.pixelColor(x, y)
        assert (c.red(), c.green(), c.blue(), c.alpha()) == (220, 30, 30, 255)
    for x, y in [(50, 50), (5, 5), (95, 95)]:
        assert image.pixelColor(x, y).alpha() == 0


def rasterized_parcels(gpkg, bbox, width, height):
    """The cells that GDAL burns for the parcels in an image of width x height covering bbox
    exactly (a cell is burnt when its centre is inside a parcel)."""
    from osgeo import gdal, ogr
    xmin, ymin, xmax, ymax = bbox
    target = gdal.GetDriverByName("MEM").Create("", width, height, 1, gdal.GDT_Byte)
    target.SetGeoTransform((xmin, (xmax - xmin) / width, 0, ymax, 0, -(ymax - ymin) / height))
    source = ogr.Open(gpkg)
    assert gdal.RasterizeLayer(target, [1], source.GetLayer("parcels"), burn_values=[1]) == 0
    return target.GetRasterBand(1).ReadAsArray()


@pytest.mark.parametrize("bbox, size", [
    ((0, 0, 100, 100), (100, 100)),   # the same shape: square pixels
    ((0, 30, 100, 100), (200, 200)),  # the box is wider than the image
    ((20, 0, 60, 100), (64, 256)),    # taller
    ((5, 40, 95, 60), (90, 90)),      # much wider: the gap between the parcels fills the middle
], ids=["square", "wide-box", "tall-box", "flat-box"])
def test_a_map_covers_exactly_its_bbox_as_gdal_rasterizes_it(iface, handle, served, example, tmp_path, bbox, size):
    iface.serviceRegistry().registerService(example.MapService(iface))
    folder, _ = served
    width, height = size
    response = handle("http://h/?SERVICE=MAP&REQUEST=GetMap&MAP=parcels.vlm&LAYERS=parcels&BBOX=%s&WIDTH=%d&HEIGHT=%d"
                      % (",".join(str(v) for v in bbox), width, height))
    assert response.statusCode() == 200
    png = tmp_path / "map.png"
    png.write_bytes(bytes(response.body()))
    image = QImage(str(png))
    assert (image.width(), image.height()) == size
    burnt = rasterized_parcels(str(folder / "parcels.gpkg"), bbox, width, height)
    wrong = sum(1 for y in range(height) for x in range(width)
                if (image.pixelColor(x, y).alpha() > 127) != bool(burnt[y][x]))
    # only cells that a parcel's edge crosses may differ
    assert wrong / (width * height) < 0.01, wrong


@pytest.mark.parametrize("suffix, code, locator", [
    ("&LAYERS=parcels&WIDTH=1e3&HEIGHT=100", "InvalidParameterValue", "WIDTH"),
    ("&LAYERS=parcels&WIDTH=100&HEIGHT=100.0", "InvalidParameterValue", "WIDTH"),
    ("&LAYERS=parcels&WIDTH=+100&HEIGHT=100", "InvalidParameterValue", "WIDTH"),
    ("&LAYERS=&WIDTH=100&HEIGHT=100", "MissingParameterValue", "LAYERS"),
    ("&LAYERS=%20,%20&WIDTH=100&HEIGHT=100", "MissingParameterValue", "LAYERS"),
    ("&WIDTH=100&HEIGHT=100", "MissingParameterValue", "LAYERS"),
], ids=["exponent-width", "decimal-height", "signed-width", "empty-layers", "blank-layers", "no-layers"])
def test_map_requests_that_a_map_server_refuses_get_a_report(iface, handle, served, example, suffix, code, locator):
    iface.serviceRegistry().registerService(example.MapService(iface))
    response = handle("http://h/?SERVICE=MAP&REQUEST=GetMap&MAP=parcels.vlm&BBOX=0,0,100,100" + suffix)
    assert response.statusCode() == 400
    assert exception_of(response)[:2] == (code, locator)


@pytest.mark.parametrize("size", [(1, 1), (7, 3), (256, 256)])
def test_example_png_is_lossless(example, app, tmp_path, size):
    """The example's PNG encoder keeps every pixel, also semi-transparent ones; GDAL reads the file."""
    from osgeo import gdal
    from PyQt5.QtGui import QColor, QPainter

    width, height = size
    image = QImage(width, height, QImage.Format_ARGB32_Premultiplied)
    image.fill(QColor(0, 0, 0, 0))
    painter = QPainter(image)
    painter.fillRect(0, 0, (width + 1) // 2, height, QColor(220, 30, 30, 128))
    painter.fillRect(width // 2, 0, width - width // 2, (height + 1) // 2, QColor(10, 200, 90))
    painter.end()
    expected_pixels = image.convertToFormat(QImage.Format_ARGB32)
    blank = QImage(width, height, QImage.Format_ARGB32_Premultiplied)
    blank.fill(QColor(0, 0, 0, 0))
    example.png_bytes(blank)  # the encoder's buffer is reused: nothing of this image may stay
    path = tmp_path / "tile.png"
    path.write_bytes(example.png_bytes(image))

    decoded = QImage(str(path))
    assert decoded.convertToFormat(QImage.Format_ARGB32) == expected_pixels
    ds = gdal.Open(str(path))
    # an image without a transparent pixel (the 1 x 1 one is all green) has no alpha band
    opaque = all(image.pixelColor(x, y).alpha() == 255 for x in range(width) for y in range(height))
    bands = 3 if opaque else 4
    assert (ds.RasterXSize, ds.RasterYSize, ds.RasterCount) == (width, height, bands)
    x, y = width - 1, 0
    expected = image.pixelColor(x, y)
    assert [ds.GetRasterBand(b + 1).ReadAsArray(x, y, 1, 1)[0][0] for b in range(bands)] == [
        expected.red(), expected.green(), expected.blue(), expected.alpha()][:bands]


def test_access_control_filters_the_rendered_features(iface, handle, served, example, tmp_path, excepthook):
    policy = {"raise": False}

    class NorthOnly(server.VlmAccessControlFilter):
        def layerFilterExpression(self, layer):
            if policy["raise"]:
                raise ValueError("policy store unreachable")
            return "\"name\" = 'north'"

    iface.serviceRegistry().registerService(example.MapService(iface))
    iface.registerAccessControl(NorthOnly(iface))
    url = "http://h/?SERVICE=MAP&REQUEST=GetMap&MAP=parcels.vlm&LAYERS=parcels&BBOX=0,0,100,100&WIDTH=100&HEIGHT=100"
    try:
        png = tmp_path / "north.png"
        png.write_bytes(bytes(handle(url).body()))
        image = QImage(str(png))
        assert image.pixelColor(50, 25).alpha() == 255  # north (upper half of the image)
        assert image.pixelColor(50, 75).alpha() == 0    # south filtered out

        policy["raise"] = True
        png.write_bytes(bytes(handle(url).body()))
        image = QImage(str(png))
        # the failing rule denies everything instead of serving everything
        assert image.pixelColor(50, 25).alpha() == 0 and image.pixelColor(50, 75).alpha() == 0
        assert any(t is ValueError for t, _ in excepthook)
    finally:
        policy["raise"] = False
        # the filter stays registered with the interface: let it grant everything from now on
        NorthOnly.layerFilterExpression = lambda self, layer: ""


def test_hostile_requests_keep_memory_flat(iface, handle, served):
    import resource
    iface.serviceRegistry().registerService(Echo())
    hostile = ["?SERVICE=ECHO&MAP=../../etc/passwd", "?SERVICE=%00%ff&VERSION=" + "9" * 5000,
               "?" + "A" * 3000 + "=" + "B" * 3000, "?SERVICE=ECHO&LAYERS=" + ",".join(["x"] * 500),
               "?SERVICE=NOPE&MAP=/proc/self/environ"]

    def burst(n):
        for i in range(n):
            handle("http://h/" + hostile[i % len(hostile)], data=b"\x00\xff" * 100)

    burst(2000)
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    burst(10000)
    after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    # AddressSanitizer keeps freed memory in quarantine: the growth means nothing there (the
    # requests still run, and any fault in them is reported)
    if "libasan" not in os.environ.get("LD_PRELOAD", ""):
        assert after - before < 20 * 1024  # kilobytes


FAILING_PLUGIN = """
import sys
from velm import _server as server

class Boom(server.VlmServerFilter):
    def requestReady(self):
        raise RuntimeError("filter bug")

class Broken(server.VlmService):
    def name(self): return "BROKEN"
    def version(self): return "1"
    def allowMethod(self, method): return True
    def executeRequest(self, request, response, project):
        response.write("half an answer")
        raise RuntimeError("service bug")

s = server.VlmServer()
s.initPython()
iface = s.serverInterface()
iface.registerFilter(Boom(iface))
iface.serviceRegistry().registerService(Broken())
for _ in range(2):
    response = server.VlmBufferServerResponse()
    s.handleRequest(server.VlmBufferServerRequest("http://h/?SERVICE=BROKEN"), response)
    print(response.statusCode(), b"half" in bytes(response.body()))
"""


def test_failing_python_plugins_do_not_stop_the_server():
    import sys
    # the default sys.excepthook is installed: errors are printed and the server goes on
    result = hangwatch.run([sys.executable, "-c", FAILING_PLUGIN], capture_output=True, text=True, cpu=300)
    assert result.returncode == 0, result.stderr
    assert result.stdout.split() == ["500", "False", "500", "False"]
    assert "service bug" in result.stderr and "filter bug" in result.stderr


@pytest.mark.parametrize("query, colour_type", [
    ("BBOX=20,60,70,80&WIDTH=50&HEIGHT=20", 2),   # inside the north parcel: nothing transparent, 24-bit RGB
    ("BBOX=0,0,100,100&WIDTH=50&HEIGHT=50", 6),   # the margins and the gap between the parcels are transparent: RGBA
], ids=["opaque", "transparent"])
def test_map_answers_are_rgb_where_nothing_is_transparent(iface, handle, served, example, query, colour_type):
    import io
    import numpy as np
    from PIL import Image

    iface.serviceRegistry().registerService(example.MapService(iface))
    response = handle("http://h/?SERVICE=MAP&REQUEST=GetMap&MAP=parcels.vlm&LAYERS=parcels&" + query)
    assert response.statusCode() == 200
    png = bytes(response.body())
    assert png[12:16] == b"IHDR" and png[25] == colour_type  # the colour type byte of the header
    decoded = np.asarray(Image.open(io.BytesIO(png)).convert("RGBA"))
    red = (decoded == (220, 30, 30, 255)).all(axis=2)
    if colour_type == 2:
        assert decoded.shape == (20, 50, 4) and red.all()
    else:
        # two units a pixel: the north parcel covers rows 5 to 22, the south one rows 28 to 45
        assert decoded.shape == (50, 50, 4)
        assert red[12, 25] and red[35, 25] and decoded[25, 25, 3] == 0 and decoded[1, 1, 3] == 0


@pytest.mark.parametrize("layers, north", [
    ("seas,parcels", "#dc1e1e"),        # the parcels named last, over the seas
    ("parcels,seas", "#0000ff"),        # the seas named last cover the parcels
    ("seas,parcels,seas", "#0000ff"),   # a layer named twice is drawn twice, the last time on top
    ("parcels", "#dc1e1e"),
])
def test_the_last_layer_named_is_drawn_on_top(iface, handle, example, with_seas, tmp_path, layers, north):
    """As in WMS: the leftmost layer of LAYERS is drawn bottommost."""
    iface.serviceRegistry().registerService(example.MapService(iface))
    response = handle("http://h/?SERVICE=MAP&REQUEST=GetMap&LAYERS=%s&BBOX=0,0,100,100&WIDTH=100&HEIGHT=100" % layers,
                      project=with_seas)
    assert response.statusCode() == 200
    image = QImage.fromData(bytes(response.body()), "PNG")
    # the north parcel, and the strip between the parcels where only the seas are
    assert image.pixelColor(50, 20).name() == north
    assert image.pixelColor(50, 50).name() == ("#0000ff" if "seas" in layers else "#000000")
