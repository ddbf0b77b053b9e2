"""The server interface: registering filters, their ownership, the priority dicts, kept references."""

import gc
import weakref

import pytest

from velm import _server as server


class Probe(server.VlmServerFilter):
    pass


def test_registered_filter_is_kept_alive_and_comes_back_as_itself(iface):
    f = Probe(iface)
    ref = weakref.ref(f)
    iface.registerFilter(f)  # priority 0
    del f
    gc.collect()
    assert ref() is not None
    assert iface.filters() == {0: [ref()]}
    assert ref().serverInterface() is iface
    with pytest.raises(ValueError):
        iface.registerFilter(ref())  # the server owns it already


def test_priority_dict_round_trip(iface):
    a, b, c = Probe(iface), Probe(iface), Probe(iface)
    iface.setFilters({5: [a, b], -1: [c]})
    assert iface.filters() == {-1: [c], 5: [b, a]}
    iface.setFilters({})
    assert iface.filters() == {}
    iface.setFilters({3: []})
    assert iface.filters() == {}
    d = Probe(iface)
    iface.setFilters({1: [d], 2: [d]})
    assert iface.filters() == {1: [d], 2: [d]}


@pytest.mark.parametrize("bad", [{0: "filter"}, {0: ("filter",)}, {0: [None]}, [1], {"x": ["filter"]}],
                         ids=["value", "tuple", "none", "list", "str-key"])
def test_priority_dict_refusals(iface, bad):
    f = Probe(iface)
    bad = {k: ([f] if v == ["filter"] else (f if v == "filter" else ((f,) if v == ("filter",) else v)))
           for k, v in bad.items()} if isinstance(bad, dict) else bad
    with pytest.raises(TypeError):
        iface.setFilters(bad)
    assert iface.filters() == {}


def test_filters_replaced_by_set_filters_are_deleted(iface):
    old = Probe(iface)
    iface.registerFilter(old)
    iface.setFilters({1: [Probe(iface)]})
    with pytest.raises(RuntimeError):
        old.serverInterface()  # the server deleted the filter it dropped


def test_kept_references(iface):
    cache = iface.capabilitiesCache()
    registry = iface.serviceRegistry()
    assert iface.requestHandler() is None  # no request being handled
    assert iface.capabilitiesCache() is cache
    assert iface.serviceRegistry() is registry
    assert isinstance(iface.accessControls(), server.VlmAccessControl)
    assert isinstance(iface.cacheManager(), server.VlmServerCacheManager)


def test_environment_and_config_path(vlm_server, iface):
    vlm_server.putenv("VELM_TEST_VARIABLE", "42")
    assert iface.getEnv("VELM_TEST_VARIABLE") == "42"
    assert iface.getEnv("VELM_NOT_SET_ANYWHERE") == ""
    old = iface.configFilePath()
    iface.setConfigFilePath("/x/y.vlm")
    assert iface.configFilePath() == "/x/y.vlm"
    iface.setConfigFilePath(old)


def test_filter_hooks_and_copies(iface):
    calls = []

    class OnlyComplete(server.VlmServerFilter):
        def requestReady(self):
            calls.append("ready")
            server.VlmServerFilter.requestReady(self)  # the library's, not a recursion

    f = OnlyComplete(iface)
    f.requestReady()
    assert calls == ["ready"]
    assert server.VlmServerFilter(None).serverInterface() is None
    assert server.VlmServerFilter(f).serverInterface() is iface


def test_filters_replaced_during_a_request_finish_it(iface, handle):
    calls = []

    class Replacer(server.VlmServerFilter):
        def requestReady(self):
            calls.append("ready")
            self.serverInterface().setFilters({})  # drops itself while the request runs

        def responseComplete(self):
            calls.append("complete")

    iface.registerFilter(Replacer(iface))
    handle("http://h/?SERVICE=NONE")
    assert calls == ["ready", "complete"]
    assert iface.filters() == {}
    handle("http://h/?SERVICE=NONE")
    assert calls == ["ready", "complete"]
