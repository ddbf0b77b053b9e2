"""Data item providers: Python providers in the application's registry add their items to the
directories being browsed (on worker threads), and the items they return belong to the
library."""

import gc
import threading

import pytest

from velm._core import (VlmApplication, VlmDataItem, VlmDataItemProvider,
                        VlmDataItemProviderRegistry, VlmDataProvider, VlmDirectoryItem,
                        VlmErrorItem, VlmLayerItem)
from conftest import wait_populated

import hangwatch


class Empty(VlmDataItemProvider):
    pass


class XyzProvider(VlmDataItemProvider):
    """Layer items for '.xyz' files, one note per folder from createDataItems, and the folder
    'special' populated by the provider itself."""

    def __init__(self):
        super().__init__()
        self.threads = set()

    def name(self):
        return 'xyz'

    def capabilities(self):
        return VlmDataProvider.File | VlmDataProvider.Dir

    def createDataItem(self, path, parentItem):
        self.threads.add(threading.current_thread())
        if path.endswith('.xyz'):
            return VlmLayerItem(None, path.rsplit('/', 1)[-1], path, path, VlmLayerItem.Point, 'ogr')
        if path.endswith('/special'):
            return VlmErrorItem(None, 'special folder', path)
        return None

    def createDataItems(self, path, parentItem):
        if path.endswith('notes.bin'):
            # parentless items: the library owns them once they are returned
            return [VlmErrorItem(None, 'note', path + '#note')]
        return []

    def handlesDirectoryPath(self, path):
        return path.endswith('/special')


@pytest.fixture
def registered():
    registry = VlmApplication.dataItemProviderRegistry()
    provider = XyzProvider()
    registry.addProvider(provider)
    yield provider
    registry.removeProvider(provider)


def test_abstract_provider():
    with pytest.raises(TypeError):
        VlmDataItemProvider()
    p = Empty()
    assert p.createDataItems('x', None) == [] and p.handlesDirectoryPath('x') is False
    with pytest.raises(Exception):
        VlmDataItemProvider.name(p)


def test_registry_add_and_remove():
    registry = VlmDataItemProviderRegistry()
    builtin = [p.name() for p in registry.providers()]
    assert 'GDAL/OGR' in builtin
    p = XyzProvider()
    registry.addProvider(provider=p)
    assert registry.providers()[-1] is p
    registry.removeProvider(p)
    assert p not in registry.providers()
    with pytest.raises(RuntimeError):
        VlmDataItemProvider.handlesDirectoryPath(p, 'x')


def test_provider_belongs_to_one_registry():
    first, second = VlmDataItemProviderRegistry(), VlmDataItemProviderRegistry()
    p = XyzProvider()
    first.addProvider(p)
    second.addProvider(p)
    second.addProvider(first.providers()[0])
    assert p in first.providers() and p not in second.providers()
    assert len(second.providers()) == 3
    del second
    # the provider lives on with the registry that owns it
    assert first.providers()[-1].name() == 'xyz'


def test_removed_library_provider_leaves_no_live_wrapper():
    registry = VlmDataItemProviderRegistry()
    builtin = registry.providers()[0]
    registry.removeProvider(builtin)
    with pytest.raises(RuntimeError):
        builtin.name()
    # a provider that the registry handed out keeps the registry alive
    kept = registry.providers()[0]
    name = kept.name()
    del registry
    gc.collect()
    assert kept.name() == name


def test_python_provider_adds_items_to_the_tree(registered, folder):
    (folder / 'cloud.xyz').write_text('1 2 3')
    (folder / 'special').mkdir()
    d = VlmDirectoryItem(None, 'd', str(folder))
    d.populate()
    assert wait_populated(d) == VlmDataItem.Populated
    gc.collect()
    kinds = sorted((type(c).__name__, c.name()) for c in d.children())
    assert kinds == [('VlmDirectoryItem', 'sub'), ('VlmErrorItem', 'note'),
                     ('VlmErrorItem', 'special folder'), ('VlmLayerItem', 'cloud.xyz'),
                     ('VlmLayerItem', 'points.geojson')]
    assert threading.main_thread() not in registered.threads
    note = [c for c in d.children() if c.name() == 'note'][0]
    assert note.parent() is d and note.path().endswith('#note')


def test_provider_results_of_the_wrong_kind(excepthook, folder):
    class Bad(XyzProvider):
        def createDataItem(self, path, parentItem):
            return 'not an item'

        def createDataItems(self, path, parentItem):
            return (VlmErrorItem(None, 'tuple', path),)
    registry = VlmApplication.dataItemProviderRegistry()
    bad = Bad()
    registry.addProvider(bad)
    try:
        d = VlmDirectoryItem(None, 'd', str(folder))
        d.populate(True)
        assert sorted(c.name() for c in d.children()) == ['points.geojson', 'sub']
        assert excepthook and all(t is TypeError for t, _ in excepthook)
    finally:
        registry.removeProvider(bad)


def test_gdal_provider_never_reads_files_that_can_block(tmp_path):
    # a pipe, an empty file and the kernel's message file would leave a reader waiting for ever
    import os
    import threading
    registry = VlmDataItemProviderRegistry()
    gdal = [p for p in registry.providers() if p.name() == 'GDAL/OGR'][0]
    fifo = tmp_path / 'pipe.gpkg'
    os.mkfifo(str(fifo))
    empty = tmp_path / 'empty.gpkg'
    empty.write_bytes(b'')
    results = {}

    def probe():
        for path in (str(fifo), str(empty), '/proc/kmsg', '/proc/self/status'):
            results[path] = gdal.createDataItem(path, None)

    worker = threading.Thread(target=probe, daemon=True)
    worker.start()
    hangwatch.join(worker)
    assert not worker.is_alive()
    assert all(item is None for item in results.values()) and len(results) == 4
