"""The velm._server module: its namespace, the imported _core types, abstract classes."""

import subprocess
import sys

import pytest
from PyQt5.QtCore import QObject

from velm import _core as velm
from velm import _server as server

CLASSES = {
    "VlmAccessControl", "VlmAccessControlFilter", "VlmBufferServerRequest", "VlmBufferServerResponse",
    "VlmCapabilitiesCache", "VlmConfigCache", "VlmFcgiServerRequest", "VlmFeatureFilter",
    "VlmFeatureFilterProviderGroup", "VlmMapServiceException", "VlmOgcServiceException", "VlmRequestHandler",
    "VlmServer", "VlmServerCacheFilter", "VlmServerCacheManager", "VlmServerException", "VlmServerFilter",
    "VlmServerInterface", "VlmServerLogger", "VlmServerParameter", "VlmServerParameterDefinition",
    "VlmServerParameters", "VlmServerProjectUtils", "VlmServerRequest", "VlmServerResponse", "VlmServerSettings",
    "VlmService", "VlmServiceModule", "VlmServiceRegistry",
}


def test_namespace_holds_the_classes_only():
    public = {n for n in dir(server) if not n.startswith("_")}
    assert public == CLASSES
    assert server.VlmAccessControlFilter.LayerPermissions and server.VlmServerParameter.Name
    assert server.VlmServerRequest.Method


def test_import_in_a_fresh_interpreter_imports_its_dependencies():
    code = ("import sys; import velm._server; "
            "print(sorted(m for m in sys.modules if m.startswith(('PyQt5.Qt', 'velm._'))))")
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True).stdout
    for name in ("PyQt5.QtCore", "PyQt5.QtGui", "PyQt5.QtWidgets", "PyQt5.QtPrintSupport", "PyQt5.QtSql",
                 "PyQt5.QtNetwork", "PyQt5.QtXml", "velm._core", "velm._server"):
        assert "'%s'" % name in out


@pytest.mark.parametrize("cls, base", [
    (server.VlmAccessControl, velm.VlmFeatureFilterProvider),
    (server.VlmFeatureFilter, velm.VlmFeatureFilterProvider),
    (server.VlmFeatureFilterProviderGroup, velm.VlmFeatureFilterProvider),
    (server.VlmServerLogger, velm.VlmMessageLogConsole),
    (server.VlmCapabilitiesCache, QObject),
    (server.VlmConfigCache, QObject),
    (server.VlmBufferServerRequest, server.VlmServerRequest),
    (server.VlmMapServiceException, server.VlmOgcServiceException),
])
def test_python_bases(cls, base):
    assert issubclass(cls, base)


def test_ogc_exceptions_are_not_server_exceptions():
    assert not issubclass(server.VlmOgcServiceException, server.VlmServerException)
    assert not issubclass(server.VlmServerException, BaseException)
    with pytest.raises(TypeError):
        raise server.VlmServerException("x")


@pytest.mark.parametrize("cls", [server.VlmServerInterface, server.VlmConfigCache, server.VlmService,
                                 server.VlmServiceModule, server.VlmServerResponse])
def test_classes_that_python_cannot_create(cls):
    with pytest.raises(TypeError):
        cls()


def test_abstract_methods_called_through_the_class(vlm_server):
    iface = vlm_server.serverInterface()
    with pytest.raises(TypeError, match="abstract"):
        server.VlmServerInterface.filters(iface)
    response = server.VlmBufferServerResponse()
    with pytest.raises(TypeError, match="abstract"):
        server.VlmServerResponse.statusCode(response)
    # the library's string write is not abstract
    server.VlmServerResponse.write(response, "abc")
    assert bytes(response.data()) == b"abc"
