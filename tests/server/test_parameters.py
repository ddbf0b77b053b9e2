"""Parameter definitions, named parameters and parameter sets."""

import http.server
import threading
from xml.etree import ElementTree

import pytest
from PyQt5.QtCore import QUrlQuery, QVariant
from PyQt5.QtGui import QColor

from velm import _core as velm
from velm import _server as server

P = server.VlmServerParameter


def definition(value):
    d = server.VlmServerParameterDefinition()
    d.mValue = value
    return d


def test_defaults():
    d = server.VlmServerParameterDefinition()
    assert d.mType == QVariant.String and d.mDefaultValue == ""
    p = P()
    assert p.mName == P.UNKNOWN and p.mType == QVariant.String
    assert P(P.MAP, QVariant.Int, 5).toInt() == (5, True)  # the default value stands in for no value


@pytest.mark.parametrize("method, value, expected", [
    ("toInt", "12", (12, True)),
    ("toInt", "x", (0, False)),
    ("toDouble", "2.5", (2.5, True)),
    ("toBool", "TRUE", True),
    ("toBool", "0", False),
    ("toStringList", " a, b ,,c", ["a", "b", "c"]),
    ("toIntList", "1,2,3", ([1, 2, 3], True)),
    ("toIntList", "1,two", ([], False)),
    ("toDoubleList", "1.5,2", ([1.5, 2.0], True)),
    ("toColor", "#ff0000", (QColor(255, 0, 0), True)),
    ("toColor", "0x00ff00", (QColor(0, 255, 0), True)),
    ("toColor", "0,0,255", (QColor(0, 0, 255), True)),
    ("toColor", "not a colour", (QColor(), False)),
    ("toColorList", "red,#0000ff", ([QColor("red"), QColor("#0000ff")], True)),
])
def test_conversions(method, value, expected):
    assert getattr(definition(value), method)() == expected


def test_values_are_read_and_written_as_what_they_hold():
    d = server.VlmServerParameterDefinition(QVariant.Int, 3)
    assert d.mValue is None and d.mDefaultValue == 3
    d.mValue = 12
    d.mDefaultValue = "x"
    assert (d.mValue, d.mDefaultValue, d.toInt()) == (12, "x", (12, True))
    d.mValue = None
    assert d.mValue is None and d.toString() == "x"
    with pytest.raises(TypeError):
        d.mType = "not a type"
    p = P(P.MAP)
    p.mName = P.SERVICE
    assert p.mName == P.SERVICE


def test_rectangles_geometries_and_delimiters():
    rect, ok = definition("0,1,10,11").toRectangle()
    assert ok and rect == velm.VlmRectangle(0, 1, 10, 11)
    assert definition("0,1,10").toRectangle()[1] is False
    geoms, ok = definition("POINT(1 2),POLYGON((0 0, 1 0, 1 1, 0 0))").toGeomList()
    assert ok and [g.asWkt() for g in geoms] == ["Point (1 2)", "Polygon ((0 0, 1 0, 1 1, 0 0))"]
    assert definition("POINT(1 2),garbage").toGeomList() == ([], False)
    assert definition("").toGeomList() == ([], True)
    assert definition("1;2").toIntList(delimiter=";") == ([1, 2], True)
    with pytest.raises(TypeError):
        definition("1;2").toIntList(delimiter=";;")
    url, ok = definition("http://example.org/x").toUrl()
    assert ok and url.host() == "example.org"


def test_raise_error_gives_the_generic_error():
    with pytest.raises(Exception) as info:
        server.VlmServerParameterDefinition.raiseError("bad")
    assert not isinstance(info.value, TypeError)
    with pytest.raises(Exception):
        P().raiseError()


def test_names_and_meta_objects():
    assert P.name(P.MAP) == "MAP" and P.name(P.VERSION_SERVICE) == "VERSION"
    assert P.name("file_name") == P.FILE_NAME and P.name("nothing") == P.UNKNOWN
    assert P.staticMetaObject is not P.staticMetaObject
    assert server.VlmServerParameters.staticMetaObject.className() == "VlmServerParameters"


def test_parameter_set():
    query = QUrlQuery("service=WMS&version=1.3.0&request=GetMap&map=a.vlm&file_name=x.png&layers=a,b")
    params = server.VlmServerParameters(query)
    assert (params.service(), params.version(), params.request(), params.map(), params.fileName()) == \
        ("WMS", "1.3.0", "GetMap", "a.vlm", "x.png")
    assert params.value("Layers") == "a,b"
    assert params.toMap()["LAYERS"] == "a,b"
    params.remove("MAP")
    params.remove(P.SERVICE)
    params.remove("layers")
    assert (params.map(), params.service(), params.value("LAYERS")) == ("", "", "")
    assert server.VlmServerParameters(params.urlQuery()).toMap() == params.toMap()
    params.clear()
    assert params.toMap() == {}


def test_load_parameter_hook(excepthook):
    class Known(server.VlmServerParameters):
        def __init__(self):
            super().__init__()
            self.taken = {}

        def loadParameter(self, name, value):
            if name == "BOOM":
                raise RuntimeError("boom")
            if name == "STYLE":
                self.taken[name] = value
                return True
            return False

    params = Known()
    params.load(QUrlQuery("style=dark&other=1&boom=2"))
    assert params.taken == {"STYLE": "dark"}
    # taken parameters are the subclass's; a failing hook counts as not taken
    assert params.toMap() == {"OTHER": "1", "BOOM": "2"}
    assert any(t is RuntimeError for t, _ in excepthook)


@pytest.fixture
def web():
    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            self.send_response(200)
            self.end_headers()
            self.wfile.write(b"<sld/>")

        def log_message(self, *args):
            pass

    httpd = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=httpd.serve_forever, daemon=True).start()
    yield "http://127.0.0.1:%d/style.sld" % httpd.server_address[1]
    httpd.shutdown()
    httpd.server_close()


def test_load_url_only_from_allowed_hosts(vlm_server, web, tmp_path):
    secret = tmp_path / "secret.txt"
    secret.write_text("do not serve")
    vlm_server.putenv("VELM_SERVER_ALLOWED_URL_HOSTS", "")
    assert definition(web).loadUrl() == ("", False)
    assert definition("file://" + str(secret)).loadUrl() == ("", False)
    vlm_server.putenv("VELM_SERVER_ALLOWED_URL_HOSTS", "tiles.example, 127.0.0.1")
    try:
        assert definition(web).loadUrl() == ("<sld/>", True)
        assert definition("file://" + str(secret)).loadUrl() == ("", False)
        assert definition("ftp://127.0.0.1/x").loadUrl() == ("", False)
    finally:
        vlm_server.putenv("VELM_SERVER_ALLOWED_URL_HOSTS", "")


@pytest.mark.parametrize("text", ["nan", "inf", "-inf", "NaN", "Infinity"])
def test_numbers_that_are_not_finite_do_not_convert(text):
    assert definition(text).toDouble() == (0.0, False)
    assert definition(text).toInt() == (0, False)
    assert definition("1," + text).toDoubleList() == ([], False)
    for bbox in (text + ",0,10,10", "0,0,10," + text):
        assert definition(bbox).toRectangle()[1] is False
    assert definition("POINT(1 2),POINT(%s 2)" % text).toGeomList() == ([], False)


@pytest.mark.parametrize("bbox", ["nan,0,100,100", "0,0,inf,100", "-inf,-inf,inf,inf", "0,0,100,NaN",
                                  # finite corners whose width or height overflows to infinity
                                  "-1e308,-1e308,1e308,1e308", "0,-1e308,10,1e308", "-1.7e308,0,1.7e308,10"])
def test_map_request_with_a_bbox_that_is_not_finite_is_refused(iface, handle, served, example, bbox):
    iface.serviceRegistry().registerService(example.MapService(iface))
    response = handle("http://h/?SERVICE=MAP&REQUEST=GetMap&MAP=parcels.vlm&LAYERS=parcels&WIDTH=10&HEIGHT=10&BBOX=" + bbox)
    assert response.statusCode() == 400
    assert response.headers()["Content-Type"].startswith("text/xml")
    error = ElementTree.fromstring(bytes(response.body())).find("{http://www.opengis.net/ogc}ServiceException")
    assert (error.get("code"), error.get("locator")) == ("InvalidParameterValue", "BBOX")
