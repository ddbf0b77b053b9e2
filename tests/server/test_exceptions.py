"""Server, OGC and map service exceptions and their documents."""

from xml.etree import ElementTree

import pytest
from PyQt5.QtCore import QByteArray

from velm import _server as server


def test_defaults_and_members():
    assert server.VlmServerException("m").responseCode() == 500
    assert server.VlmServerException("m", 404).responseCode() == 404
    ogc = server.VlmOgcServiceException("Code", "message")
    assert (ogc.code(), ogc.message(), ogc.locator(), ogc.version()) == ("Code", "message", "", "1.3.0")
    legacy = server.VlmMapServiceException("LayerNotDefined", "no such layer")
    assert isinstance(legacy, server.VlmOgcServiceException)
    assert (legacy.code(), legacy.version(), legacy.locator()) == ("LayerNotDefined", "1.3.0", "")
    copy = server.VlmOgcServiceException(server.VlmOgcServiceException("C", "M", "L", 400, "1.1.1"))
    assert (copy.code(), copy.message(), copy.locator(), copy.version()) == ("C", "M", "L", "1.1.1")


def test_documents_parse():
    doc, fmt = server.VlmServerException("a < b & c").formatResponse()
    assert isinstance(doc, QByteArray) and fmt.startswith("text/xml")
    assert ElementTree.fromstring(bytes(doc)).text == "a < b & c"

    doc, fmt = server.VlmOgcServiceException("InvalidCRS", "bad \"crs\"", "CRS", 400, "1.1.1").formatResponse()
    root = ElementTree.fromstring(bytes(doc))
    assert root.get("version") == "1.1.1"
    error = root.find("{http://www.opengis.net/ogc}ServiceException")
    assert (error.get("code"), error.get("locator"), error.text) == ("InvalidCRS", "CRS", 'bad "crs"')


def test_python_document_and_failure_value(excepthook):
    class Json(server.VlmServerException):
        def formatResponse(self):
            return b'{"error": "x"}', "application/json"

    class Broken(server.VlmServerException):
        def formatResponse(self):
            return b"only the document"

    response = server.VlmBufferServerResponse()
    response.write(Json("x", 409))
    assert response.statusCode() == 409
    assert response.headers()["Content-Type"] == "application/json"
    assert bytes(response.data()) == b'{"error": "x"}'

    response = server.VlmBufferServerResponse()
    response.write(Broken("x", 418))
    assert response.statusCode() == 418 and bytes(response.data()) == b""  # a null document
    assert any(t is TypeError for t, _ in excepthook)


@pytest.mark.parametrize("make", [lambda: server.VlmOgcServiceException("C", "m", "", 400),
                                  lambda: server.VlmMapServiceException("C", "m")], ids=["ogc", "map"])
def test_ogc_exceptions_are_recorded_by_write_and_the_handler(make):
    response = server.VlmBufferServerResponse()
    response.write(make())
    first = bytes(response.data())
    assert b"ServiceExceptionReport" in first

    response = server.VlmBufferServerResponse()
    handler = server.VlmRequestHandler(server.VlmServerRequest("http://h/"), response)
    handler.setServiceException(make())
    assert handler.exceptionRaised() and bytes(response.data()) == first
    with pytest.raises(TypeError):
        handler.setServiceException("not an exception")
