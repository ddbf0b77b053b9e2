"""Services, the service registry and service modules."""

import gc
import weakref

import pytest

from velm import _server as server


class Svc(server.VlmService):
    def __init__(self, name="S", version="1"):
        super().__init__()
        self._name, self._version = name, version

    def name(self):
        return self._name

    def version(self):
        return self._version

    def allowMethod(self, method):
        return True

    def executeRequest(self, request, response, project):
        response.write("ran")


def test_registry_lookups_and_removal():
    registry = server.VlmServiceRegistry()
    assert registry.getService("X") is None
    one, two = Svc("WMS", "1.1.1"), Svc("WMS", "1.3.0")
    registry.registerService(one)
    registry.registerService(two)
    registry.registerService(Svc("WFS", "2.0"))
    assert registry.getService("wms") is two
    assert registry.getService("WMS", "1.1.1") is one
    assert registry.getService("WMS", "9") is None
    with pytest.raises(ValueError):
        registry.registerService(one)  # owned by the registry already

    copy = server.VlmServiceRegistry(registry)
    assert copy.getService("WMS") is two  # shared, not cloned
    assert registry.unregisterService("WMS", "1.3.0") == 1
    assert registry.getService("WMS") is one
    assert copy.getService("WMS") is two
    assert registry.unregisterService("WMS") == 1
    assert registry.unregisterService("WFS") == 1 and registry.getService("WFS") is None
    registry.cleanUp()
    assert copy.getService("WFS").name() == "WFS"


def test_registered_services_outlive_their_python_references():
    registry = server.VlmServiceRegistry()
    svc = Svc()
    ref = weakref.ref(svc)
    registry.registerService(svc)
    del svc
    gc.collect()
    assert ref() is not None and registry.getService("S").name() == "S"
    registry.unregisterService("S")
    gc.collect()
    assert ref() is None  # the registry deleted it


def test_refused_services(excepthook):
    registry = server.VlmServiceRegistry()

    class Nameless(server.VlmService):
        def version(self):
            return "1"

        def allowMethod(self, method):
            return True

        def executeRequest(self, request, response, project):
            pass

    registry.registerService(Nameless())  # the library receives an empty name and refuses it
    registry.registerService(Svc("A", "1"))
    registry.registerService(Svc("A", "1"))  # taken
    assert registry.unregisterService("A") == 1
    assert registry.getService("") is None
    with pytest.raises(TypeError):
        registry.registerService(None)
    with pytest.raises(TypeError, match="abstract"):
        server.VlmService.name(Svc())


def test_execute_request_gets_a_copy_of_the_request(vlm_server, iface):
    seen = {}

    class Inspect(Svc):
        def executeRequest(self, request, response, project):
            seen["type"] = type(request)
            seen["data"] = request.data()
            request.setParameter("SERVICE", "OTHER")
            request.setHeader("X", "1")
            response.write("done")

    iface.serviceRegistry().registerService(Inspect("ECHO", "1"))
    request = server.VlmBufferServerRequest("http://h/?SERVICE=ECHO", server.VlmServerRequest.PostMethod, {}, b"body")
    response = server.VlmBufferServerResponse()
    vlm_server.handleRequest(request, response)
    assert seen["type"] is server.VlmServerRequest and seen["data"].isNull()
    assert request.parameter("SERVICE") == "ECHO" and request.headers() == {}
    assert bytes(response.body()) == b"done"


def test_service_module_registers_its_services():
    class Module(server.VlmServiceModule):
        def registerSelf(self, registry, serverIface=None):
            registry.registerService(Svc("MOD", "1"))

    registry = server.VlmServiceRegistry()
    Module().registerSelf(registry)
    assert registry.getService("MOD").version() == "1"
    registry.init("/nonexistent/modules")  # no native modules there: nothing changes
    assert registry.getService("MOD") is not None
