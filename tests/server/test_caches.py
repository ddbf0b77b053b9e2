"""Server cache filters and their manager; the capabilities and configuration caches."""

import gc
import os
import weakref

import pytest
from PyQt5.QtCore import QByteArray
from PyQt5.QtXml import QDomDocument

from velm import _core as velm
from velm import _server as server

REQUEST = server.VlmServerRequest("http://h/?SERVICE=WMS&REQUEST=GetCapabilities")


class MemoryCache(server.VlmServerCacheFilter):
    def __init__(self, accept=True):
        super().__init__(None)
        self.accept = accept
        self.store = {}

    def _key(self, project, request, key):
        return (project.fileName() if project else None, request.parameter("REQUEST"), key)

    def getCachedDocument(self, project, request, key):
        return self.store.get(("doc",) + self._key(project, request, key), QByteArray())

    def setCachedDocument(self, doc, project, request, key):
        if self.accept:
            self.store[("doc",) + self._key(project, request, key)] = doc.toByteArray()
        return self.accept

    def deleteCachedDocument(self, project, request, key):
        return self.store.pop(("doc",) + self._key(project, request, key), None) is not None

    def getCachedImage(self, project, request, key):
        if key == "boom":
            raise RuntimeError("cache down")
        return self.store.get(("img",) + self._key(project, request, key))

    def setCachedImage(self, img, project, request, key):
        self.store[("img",) + self._key(project, request, key)] = QByteArray(img)
        return True

    def deleteCachedImages(self, project):
        before = len(self.store)
        self.store = {k: v for k, v in self.store.items() if k[0] != "img"}
        return len(self.store) != before


class Keyed(server.VlmAccessControlFilter):
    def __init__(self, key):
        super().__init__(None)
        self.key = key

    def cacheKey(self):
        return self.key


def access(key):
    ac = server.VlmAccessControl()
    ac.registerAccessControl(Keyed(key))
    return ac


def test_documents_by_priority_and_access_rights():
    manager = server.VlmServerCacheManager()
    refusing, storing = MemoryCache(accept=False), MemoryCache()
    manager.registerServerCache(storing, 10)
    manager.registerServerCache(refusing, 1)
    doc = QDomDocument()
    doc.setContent("<Capabilities version='1'/>")
    alice, bob = access("alice"), access("bob")
    assert manager.setCachedDocument(doc, None, REQUEST, alice)
    assert list(storing.store) == [("doc", None, "GetCapabilities", "alice")] and not refusing.store

    found = QDomDocument()
    assert manager.getCachedDocument(found, None, REQUEST, alice)
    assert found.documentElement().attribute("version") == "1"
    untouched = QDomDocument()
    assert not manager.getCachedDocument(untouched, None, REQUEST, bob)  # other rights, other key
    assert untouched.isNull()
    assert manager.deleteCachedDocument(None, REQUEST, alice)
    assert not manager.getCachedDocument(found, None, REQUEST, alice)
    # an access control that allows no cache reads and stores nothing
    assert not manager.setCachedDocument(doc, None, REQUEST, access(""))


@pytest.mark.parametrize("image", [b"\x89PNG", bytearray(b"\x89PNG"), QByteArray(b"\x89PNG")],
                         ids=["bytes", "bytearray", "QByteArray"])
def test_images(image, excepthook):
    manager = server.VlmServerCacheManager()
    cache = MemoryCache()
    manager.registerServerCache(cache)
    assert manager.setCachedImage(image, None, REQUEST, None)
    assert bytes(manager.getCachedImage(None, REQUEST, None)) == b"\x89PNG"
    # a getter that raises or returns None reads as not cached
    assert manager.getCachedImage(None, REQUEST, access("boom")).isEmpty()
    assert manager.getCachedImage(None, REQUEST, access("nothing")).isEmpty()
    assert excepthook
    assert not manager.setCachedImage(None, None, REQUEST, None)
    assert manager.deleteCachedImages(None) and not cache.store


def test_registered_caches_live_with_the_manager():
    manager = server.VlmServerCacheManager()
    cache = MemoryCache()
    ref = weakref.ref(cache)
    manager.registerServerCache(cache)
    del cache
    gc.collect()
    assert ref() is not None
    assert manager.setCachedImage(b"x", None, REQUEST, None)
    assert bytes(server.VlmServerCacheManager(manager).getCachedImage(None, REQUEST, None)) == b"x"


def test_interface_cache_manager_asks_the_registered_filters(iface):
    cache = MemoryCache()
    iface.registerServerCache(cache, 5)
    assert iface.cacheManager().setCachedImage(b"tile", None, REQUEST, iface.accessControls())
    assert bytes(iface.cacheManager().getCachedImage(None, REQUEST, iface.accessControls())) == b"tile"


def test_capabilities_cache(tmp_path):
    path = tmp_path / "p.vlm"
    path.write_text("<velm/>")
    cache = server.VlmCapabilitiesCache()
    assert cache.searchCapabilitiesDocument(str(path), "WMS") is None
    doc = QDomDocument()
    doc.setContent("<WMS_Capabilities/>")
    cache.insertCapabilitiesDocument(str(path), "WMS", doc)
    doc.documentElement().setTagName("Changed")  # the cache holds a copy
    found = cache.searchCapabilitiesDocument(str(path), "WMS")
    assert found.documentElement().tagName() == "WMS_Capabilities"
    assert cache.searchCapabilitiesDocument(str(path), "WFS") is None
    cache.insertCapabilitiesDocument(str(path), "WFS", doc)
    cache.removeCapabilitiesDocument(str(path))
    assert cache.searchCapabilitiesDocument(str(path), "WMS") is None
    assert cache.searchCapabilitiesDocument(str(path), "WFS") is None

    # a change of the project file drops its documents
    cache.insertCapabilitiesDocument(str(path), "WMS", doc)
    stat = os.stat(path)
    os.utime(path, (stat.st_atime, stat.st_mtime + 10))
    assert cache.searchCapabilitiesDocument(str(path), "WMS") is None


def test_config_cache_reads_again_after_a_change(tmp_path, example):
    path = example.write_project(str(tmp_path))
    cache = server.VlmConfigCache.instance()
    assert server.VlmConfigCache.instance() is cache
    first = cache.project(path)
    assert isinstance(first, velm.VlmProject) and cache.project(path) is first
    assert [l.name() for l in first.mapLayers().values()] == ["parcels"]

    changed = velm.VlmProject()
    changed.read(path)
    changed.setTitle("changed")
    changed.write(path)
    stat = os.stat(path)
    os.utime(path, (stat.st_atime, stat.st_mtime + 10))
    again = cache.project(path)
    assert again.title() == "changed"

    cache.removeEntry(path)
    assert cache.project(str(tmp_path / "missing.vlm")) is None
    bad = tmp_path / "bad.vlm"
    bad.write_text("not a project")
    assert cache.project(str(bad)) is None
