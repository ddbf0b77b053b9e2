"""Data items: the item tree and its ownership, population in the background, capabilities,
the virtuals that Python reimplements, and the most specific types of returned items."""

import gc
import threading

import pytest
from PyQt5.QtCore import QCoreApplication, QEvent, Qt

from velm._core import (VlmCoordinateReferenceSystem, VlmDataCollectionItem, VlmDataItem,
                        VlmDirectoryItem, VlmErrorItem, VlmLayerItem)
from conftest import spin, spin_until, wait_populated

import hangwatch


def layer(name, parent=None):
    return VlmLayerItem(parent, name, 'p/' + name, '/data/' + name, VlmLayerItem.Point, 'ogr')


def test_enumerations():
    assert (VlmDataItem.Custom, VlmDataItem.Rename, VlmDataItem.Populated) == (6, 16, 2)
    assert VlmDataItem.Layer == VlmDataItem.Type.Layer
    assert VlmDirectoryItem.Type == 6 and VlmDirectoryItem.Directory == 1
    assert VlmLayerItem.Mesh == 10


def test_capabilities_flags():
    both = VlmDataItem.Fertile | VlmDataItem.Fast
    assert isinstance(both, VlmDataItem.Capabilities) and int(both) == 6
    assert VlmDataItem.Capabilities(6) == both
    assert VlmDataItem.Capabilities(2) == VlmDataItem.Fertile
    assert not VlmDataItem.Capabilities(2) == 2
    assert not VlmDataItem.Capabilities()
    assert int(~VlmDataItem.Capabilities()) == -1
    assert hash(~VlmDataItem.Capabilities()) == 4294967295
    assert int(VlmDataItem.Capabilities(6) & 4) == 4 and int(VlmDataItem.Capabilities(6) ^ 2) == 4
    with pytest.raises(TypeError):
        1 | VlmDataItem.Capabilities()
    c = VlmDataItem.Capabilities()
    d = c
    c |= VlmDataItem.Rename
    assert d is c and int(d) == 16


def test_set_capabilities_refuses_int():
    item = VlmDataItem(VlmDataItem.Custom, None, 'a', 'a')
    item.setCapabilities(VlmDataItem.Fertile)
    assert int(item.capabilities2()) == 2
    item.setCapabilities(VlmDataItem.Fertile | VlmDataItem.Fast)
    assert int(item.capabilities2()) == 6
    with pytest.raises(TypeError):
        item.setCapabilities(6)


def test_defaults_of_the_base_class():
    item = VlmDataItem(VlmDataItem.Custom, None, 'a', 'p/a')
    assert not item.acceptDrop() and not item.hasDragEnabled()
    assert not item.handleDrop(None, Qt.CopyAction)
    assert not item.setCrs(VlmCoordinateReferenceSystem('EPSG:4326'))
    assert item.paramWidget() is None
    assert not item.mimeUri().isValid()
    assert item.parent() is None and item.sortKey() == 'a'
    item.setSortKey(3)
    assert item.sortKey() == 3
    assert VlmDataItem.pathComponent('a/b\\c') == 'a|b|c'


def test_children_in_name_order_and_ownership():
    parent = VlmDataCollectionItem(None, 'root')
    for name in ('c', 'a', 'b'):
        parent.addChildItem(layer(name))
    gc.collect()
    children = parent.children()
    assert [c.name() for c in children] == ['a', 'b', 'c']
    assert all(type(c) is VlmLayerItem and c.parent() is parent for c in children)
    children.pop()
    assert parent.rowCount() == 3

    b = children[1]
    assert parent.removeChildItem(VlmErrorItem(None, 'x', 'x')) is None
    assert parent.removeChildItem(b) is b
    assert parent.rowCount() == 2 and b.parent() is None
    # Python owns the removed item now: it goes with its last reference
    del b, children
    gc.collect()
    assert [c.name() for c in parent.children()] == ['a', 'c']


def test_item_never_becomes_its_own_descendant():
    root = VlmDataCollectionItem(None, 'root')
    root.addChildItem(VlmDataCollectionItem(None, 'mid'))
    mid = root.children()[0]
    mid.addChildItem(layer('leaf'))
    mid.addChildItem(root)
    mid.addChildItem(mid)
    assert mid.children()[0].name() == 'leaf' and mid.rowCount() == 1
    assert root.parent() is None and mid.parent() is root


def test_item_with_parent_lives_with_the_parent():
    parent = VlmDataItem(VlmDataItem.Custom, None, 'p', 'p')
    child = VlmDataItem(VlmDataItem.Custom, parent, 'c', 'p/c')
    # construction does not add the child
    assert parent.rowCount() == 0 and child.parent() is parent
    ref = [child]
    del child
    gc.collect()
    assert ref[0].name() == 'c'


def test_add_child_appends_only():
    c = VlmDataCollectionItem(None, 'a')
    assert c.path() == ''
    c.addChildItem(layer('z'))
    x = layer('b')
    c.addChild(x)
    assert c.children()[-1] is x and x.parent() is None
    del x
    gc.collect()
    assert c.children()[-1].name() == 'b'


def test_library_deletion_detaches_the_wrapper():
    parent = VlmDataCollectionItem(None, 'root')
    parent.addChildItem(layer('a'))
    child = parent.children()[0]
    parent.deleteChildItem(child)
    assert parent.rowCount() == 0
    spin()
    QCoreApplication.sendPostedEvents(None, QEvent.DeferredDelete)
    with pytest.raises(RuntimeError):
        child.name()


class Sleepy(VlmDataItem):
    """Children made on the worker thread, one per name."""

    def __init__(self, names):
        super().__init__(VlmDataItem.Custom, None, 'sleepy', 'sleepy')
        self.names = names
        self.threads = []

    def createChildren(self):
        self.threads.append(threading.current_thread())
        return [layer(n) for n in self.names]


def test_python_children_created_in_the_background():
    item = Sleepy(['b', 'a'])
    states = []
    item.stateChanged.connect(lambda i, old: states.append((i.state(), old)))
    item.populate()
    assert item.state() == VlmDataItem.Populating
    assert wait_populated(item) == VlmDataItem.Populated
    assert item.threads and item.threads[0] is not threading.main_thread()
    assert states == [(VlmDataItem.Populating, VlmDataItem.NotPopulated),
                      (VlmDataItem.Populated, VlmDataItem.Populating)]
    gc.collect()
    # the Python list is gone; the library holds the items
    assert [c.name() for c in item.children()] == ['a', 'b']
    assert all(c.thread() is item.thread() for c in item.children())


def test_foreground_and_fast_populate_at_once():
    item = Sleepy(['x'])
    item.populate(foreground=True)
    assert item.state() == VlmDataItem.Populated and item.threads == [threading.main_thread()]
    fast = Sleepy(['y'])
    fast.setCapabilities(VlmDataItem.Fast)
    fast.populate()
    assert fast.rowCount() == 1
    fast.depopulate()
    assert fast.state() == VlmDataItem.NotPopulated and fast.rowCount() == 0


@pytest.mark.parametrize('result', [lambda: (layer('a'),), lambda: [layer('a'), None], lambda: 'ab'])
def test_bad_create_children_gives_no_children(excepthook, result):
    class Bad(VlmDataItem):
        def createChildren(self):
            return result()
    item = Bad(VlmDataItem.Custom, None, 'bad', 'bad')
    item.populate(True)
    assert item.rowCount() == 0 and item.state() == VlmDataItem.Populated
    assert excepthook and excepthook[0][0] is TypeError


def test_populate_override_receives_both_forms():
    seen = []

    class Item(VlmDataItem):
        def populate(self, arg):
            seen.append(arg)
    item = Item(VlmDataItem.Custom, None, 'a', 'a')
    item.populate([])
    item.populate(True)
    VlmDataItem.deleteLater([item])
    assert seen == [[], True]


def test_base_implementation_through_the_class():
    class Item(VlmDataItem):
        def hasDragEnabled(self):
            return True
    item = Item(VlmDataItem.Custom, None, 'a', 'a')
    assert item.hasDragEnabled() and not VlmDataItem.hasDragEnabled(item)
    assert VlmLayerItem.hasDragEnabled(layer('l'))


@pytest.mark.parametrize('answer, index', [(True, 0), (ValueError('no'), -1), ('yes', -1)])
def test_python_equal_reaches_the_library(excepthook, answer, index):
    class Item(VlmLayerItem):
        def equal(self, other):
            if isinstance(answer, Exception):
                raise answer
            return answer
    item = Item(None, 'n', 'p', 'u', VlmLayerItem.Vector, 'ogr')
    # the library's findItem asks the listed items through their equal()
    assert VlmDataItem.findItem([item], layer('other')) == index
    assert bool(excepthook) == (index == -1)


def test_python_remove_child_item_result_goes_to_library():
    keep = []

    class Item(VlmDataCollectionItem):
        def removeChildItem(self, child):
            fresh = layer('fresh')
            keep.append(fresh)
            return fresh
    item = Item(None, 'a')
    item.addChildItem(layer('x'))
    # the library's deleteChildItem calls the override and deletes the item it returns
    item.deleteChildItem(item.children()[0])
    assert [c.name() for c in item.children()] == ['x']
    spin()
    QCoreApplication.sendPostedEvents(None, QEvent.DeferredDelete)
    with pytest.raises(RuntimeError):
        keep[0].name()


def test_deferred_delete_while_populating():
    gate = threading.Event()

    class Slow(VlmDataItem):
        def createChildren(self):
            hangwatch.wait_event(gate)
            return [layer('late')] if not self.deferredDelete() else []
    item = Slow(VlmDataItem.Custom, None, 's', 's')
    item.populate()
    destroyed = []
    item.destroyed.connect(lambda: destroyed.append(True))
    item.deleteLater()
    assert item.deferredDelete()
    gate.set()
    assert spin_until(lambda: destroyed)


def test_layer_item():
    item = VlmLayerItem(None, 'roads', 'p/roads', '/data/roads.shp', VlmLayerItem.Line, 'ogr')
    assert (item.uri(), item.providerKey(), item.layerName(), item.comments()) == \
        ('/data/roads.shp', 'ogr', 'roads', '')
    uri = item.mimeUri()
    assert (uri.layerType, uri.providerKey, uri.name, uri.uri) == ('vector', 'ogr', 'roads', '/data/roads.shp')
    assert item.mimeUri() is not uri
    lst = item.supportedCrs()
    lst.append('EPSG:1')
    assert item.supportedCrs() == []
    assert item.equal(None) is False
    assert item.equal(VlmLayerItem(None, 'other', 'p/roads', '/data/roads.shp', VlmLayerItem.Line, 'ogr'))
    assert VlmLayerItem.layerTypeAsString(VlmLayerItem.Mesh) == 'Mesh'
    assert VlmLayerItem.iconName(layerType=VlmLayerItem.Mesh)
    raster = VlmLayerItem(None, 'r', 'p/r', '/r.tif', VlmLayerItem.Raster, 'gdal')
    assert raster.mimeUri().layerType == 'raster'


def test_error_item():
    item = VlmErrorItem(None, 'network down', 'p/err')
    assert (item.name(), item.type(), item.path()) == ('network down', VlmDataItem.Error, 'p/err')
    assert item.state() == VlmDataItem.Populated and not item.hasChildren()


def test_directory_item_constructors():
    a = VlmDirectoryItem(None, 'd', '/x')
    b = VlmDirectoryItem(None, 'd', dirPath='/x', path='favorites:/x')
    assert (a.dirPath(), a.path()) == ('/x', '/x')
    assert (b.dirPath(), b.path()) == ('/x', 'favorites:/x')
    assert VlmDataItem.paramWidget(a) is None
    assert VlmDirectoryItem.hiddenPath(path='/nowhere/at/all') is False
    assert a.equal(VlmDirectoryItem(None, 'other', '/x')) and not a.equal(b)


@pytest.mark.parametrize('answer, at_once', [
    (lambda: VlmDataItem.Fast, True),                        # a member converts
    (lambda: VlmDataItem.Fast | VlmDataItem.Fertile, True),
    (lambda: VlmDataItem.Capabilities(), False),
    (lambda: 4, False),                                      # a plain int does not
    (lambda: 1 / 0, False),
])
def test_python_capabilities_reach_the_library(excepthook, answer, at_once):
    class Item(Sleepy):
        def capabilities2(self):
            return answer()
    item = Item(['a'])
    # the library populates a Fast item at once, any other in the background
    item.populate()
    assert (item.state() == VlmDataItem.Populated) == at_once
    wait_populated(item)
    assert item.rowCount() == 1
