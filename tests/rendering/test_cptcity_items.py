"""The items of a cpt-city archive (directories, selections, all ramps, colour ramps), items
built and subclassed from Python, and the browser model in its three views."""

import gc

import pytest
from PyQt5 import sip
from PyQt5.QtCore import QModelIndex, QSize, Qt
from PyQt5.QtGui import QIcon
from PyQt5.QtTest import QAbstractItemModelTester

from velm._core import (VlmCptCityAllRampsItem, VlmCptCityArchive, VlmCptCityBrowserModel, VlmCptCityCollectionItem,
                        VlmCptCityColorRamp, VlmCptCityColorRampItem, VlmCptCityDataItem, VlmCptCityDirectoryItem,
                        VlmCptCitySelectionItem)


@pytest.fixture
def archive():
    VlmCptCityArchive.clearArchives()
    VlmCptCityArchive.initArchives()
    yield VlmCptCityArchive.defaultArchive()
    VlmCptCityArchive.clearArchives()


def names(items):
    return [(type(i).__name__, i.name(), i.path()) for i in items]


def test_archive_items_are_the_archive_tree(archive):
    roots = archive.rootItems()
    assert names(roots) == [("VlmCptCityDirectoryItem", "cb", "cb"), ("VlmCptCityDirectoryItem", "velm", "velm")]
    assert not sip.ispyowned(roots[0]) and archive.rootItems()[0] is roots[0]
    cb = roots[0]
    assert not cb.isPopulated() and cb.hasChildren() and cb.rowCount() == 0
    cb.populate()
    assert names(cb.children()) == [("VlmCptCityDirectoryItem", "div", "cb/div"), ("VlmCptCityDirectoryItem", "seq", "cb/seq")]
    assert cb.dirEntries() == ["div", "seq"] and cb.children()[0].parent() is cb
    seq = cb.children()[1]
    assert seq.rampsMap() == {"cb/seq/Blues_": ["05", "09"]}
    ramps = cb.childrenRamps(True)
    assert [r.path() for r in ramps] == ["cb/div/BrBG_", "cb/seq/Blues_"] and cb.childrenRamps(False) == []
    assert cb.leafCount() == 2
    blues = ramps[1]
    assert blues.type() == VlmCptCityDataItem.ColorRamp and blues.leafCount() == 1 and blues.isValid()
    assert blues.name() == "Blues" and "05" in blues.info()
    (selection,) = archive.selectionItems()
    assert type(selection) is VlmCptCitySelectionItem and selection.name() == "Velm selection"
    assert selection.selectionsList() == ["cb/seq", "cb/div/BrBG_05", "velm/ember"]
    assert [(type(c).__name__, c.path()) for c in selection.createChildren()] == [
        ("VlmCptCityDirectoryItem", "cb/seq"), ("VlmCptCityColorRampItem", "cb/div/BrBG_"), ("VlmCptCityColorRampItem", "velm/ember")]
    assert VlmCptCityDirectoryItem.dataItem(None, "x", "no/such/folder") is None
    with pytest.raises(TypeError):
        cb.childrenRamps()


def test_colour_ramp_item_gives_copies_and_previews(archive):
    item = VlmCptCityColorRampItem(None, "Blues", "cb/seq/Blues_", ["05", "09"], True)
    ramp = item.ramp()
    assert type(ramp) is VlmCptCityColorRamp and sip.ispyowned(ramp) and ramp.variantName() == "09"
    ramp.setVariantName("05")
    assert item.ramp().variantName() == "09"
    light, dark = ramp.color(0.0), ramp.color(1.0)
    image = item.icon(QSize(50, 10)).pixmap(50, 10).toImage()
    left, right = image.pixelColor(1, 5), image.pixelColor(48, 5)
    # The preview runs from the scheme's light end to its dark end.
    assert left.lightness() > right.lightness() + 100 and right.blue() > right.red()
    assert item.equal(VlmCptCityColorRampItem(None, "other", "cb/seq/Blues_", ["05", "09"]))
    assert not item.equal(None)
    missing = VlmCptCityColorRampItem(None, "none", "no/such", "", True)
    assert not missing.isValid() and missing.icon().isNull()
    assert light.lightness() > dark.lightness()


def test_python_items_ownership_and_notifications():
    parent = VlmCptCityCollectionItem(None, "root", "root")
    child = VlmCptCityDataItem(VlmCptCityDataItem.Directory, parent, "child", "root/child")
    assert child.type() == VlmCptCityDataItem.Directory and child.parent() is parent and parent.children() == []
    events = []
    parent.beginInsertItems.connect(lambda p, a, b: events.append(("begin", a, b)))
    parent.endInsertItems.connect(lambda: events.append(("end",)))
    parent.addChildItem(child)
    assert parent.children() == [child] and not sip.ispyowned(child) and events == [("begin", 0, 0), ("end",)]
    with pytest.raises(ValueError):
        VlmCptCityCollectionItem(None, "x", "x").addChildItem(child)
    quiet = VlmCptCityDataItem(VlmCptCityDataItem.ColorRamp, None, "a", "root/a")
    parent.addChild(quiet)
    assert parent.children()[-1] is quiet and len(events) == 2 and quiet.parent() is None
    del child, quiet
    gc.collect()
    assert [c.name() for c in parent.children()] == ["child", "a"]
    taken = parent.removeChildItem(parent.children()[0])
    assert taken.name() == "child" and sip.ispyowned(taken) and taken.parent() is None
    assert parent.removeChildItem(taken) is None
    assert VlmCptCityDataItem.findItem(parent.children(), parent.children()[0]) == 0
    assert VlmCptCityDataItem.findItem([], taken) == -1
    with pytest.raises(TypeError):
        VlmCptCityDataItem.findItem((taken,), taken)
    parent.deleteChildItem(parent.children()[0])
    assert parent.children() == []
    assert not taken.acceptDrop() and taken.actions() == [] and taken.paramWidget() is None
    assert not taken.handleDrop(None, Qt.CopyAction)
    fresh = VlmCptCityCollectionItem(None, "c", "c")
    fresh.setPopulated()
    assert fresh.isPopulated()
    taken.setParent(None)
    assert taken.parent() is None


class PythonCollection(VlmCptCityCollectionItem):
    def __init__(self, result):
        super().__init__(None, "py", "py")
        self.result = result

    def createChildren(self):
        return self.result()


def test_python_create_children(excepthook):
    made = PythonCollection(lambda: [VlmCptCityColorRampItem(None, n, "velm/ember") for n in ("b", "a")])
    made.populate()
    gc.collect()
    # The children a Python method makes live on as the library's children.
    assert [c.name() for c in made.children()] == ["b", "a"] and all(not sip.ispyowned(c) for c in made.children())
    assert made.children()[0].parent() is made
    for bad in (lambda: (VlmCptCityColorRampItem(None, "t", "velm/ember"),), lambda: [None]):
        item = PythonCollection(bad)
        item.populate()
        assert item.children() == [] and item.isPopulated()
    assert len(excepthook) == 2


def test_python_icon_serves_both_library_calls(archive, excepthook):
    class Sized(VlmCptCityColorRampItem):
        def icon(self, size=None):
            self.asked = getattr(self, "asked", []) + [size]
            return QIcon()

    class Unsized(VlmCptCityColorRampItem):
        def icon(self):
            return QIcon()

    velm = archive.rootItems()[1]
    model = VlmCptCityBrowserModel(archive=archive)
    velm_index = model.findPath("velm")
    model.fetchMore(velm_index)
    sized, unsized = Sized(None, "s", "velm/ember"), Unsized(None, "u", "velm/ember")
    velm.addChildItem(sized)
    velm.addChildItem(unsized)
    rows = {model.data(model.index(r, 0, velm_index)): r for r in range(model.rowCount(velm_index))}
    assert set(rows) == {"ember", "s", "u"}
    # The model asks for an icon at its size: a Python icon(size=None) answers that call,
    # and the base's icon(size) reaches the Python icon() without a size.
    model.data(model.index(rows["s"], 1, velm_index), Qt.DecorationRole)
    VlmCptCityDataItem.icon(sized, QSize(8, 8))
    assert sized.asked == [QSize(100, 15), None]
    # One without the size parameter fails for the sized call: a null icon.
    assert not excepthook
    icon = model.data(model.index(rows["u"], 1, velm_index), Qt.DecorationRole)
    assert (icon is None or icon.isNull()) and len(excepthook) == 1


def walk(model, parent=QModelIndex(), depth=0):
    rows = []
    if model.canFetchMore(parent):
        model.fetchMore(parent)
    for r in range(model.rowCount(parent)):
        index = model.index(r, 0, parent)
        rows.append("  " * depth + model.data(index))
        rows += walk(model, index, depth + 1)
    return rows


@pytest.mark.parametrize("view, expected", [
    (VlmCptCityBrowserModel.Authors, ["cb", "  div", "    BrBG", "  seq", "    Blues", "velm", "  ember"]),
    (VlmCptCityBrowserModel.Selections, ["Velm selection", "  seq", "    Blues", "  BrBG", "  ember"]),
    (VlmCptCityBrowserModel.List, ["All Ramps", "  div/BrBG", "  seq/Blues", "  velm/ember"]),
])
def test_browser_model_views(archive, view, expected):
    model = VlmCptCityBrowserModel(archive=archive, Type=view)
    tester = QAbstractItemModelTester(model, QAbstractItemModelTester.FailureReportingMode.Fatal)
    assert walk(model) == expected
    assert model.headerData(0, Qt.Horizontal) == "Name" and model.columnCount() == 2


def test_browser_model_lookups_refresh_and_python_calls(archive):
    model = VlmCptCityBrowserModel(archive=archive)
    tester = QAbstractItemModelTester(model, QAbstractItemModelTester.FailureReportingMode.Fatal)
    ember = model.findPath("velm/ember")
    item = model.dataItem(ember)
    assert type(item) is VlmCptCityColorRampItem and item.path() == "velm/ember" and not sip.ispyowned(item)
    icon = model.data(model.index(ember.row(), 1, ember.parent()), Qt.DecorationRole)
    assert isinstance(icon, QIcon) and not icon.isNull()
    assert model.findItem(item) == ember and model.findItem(None) == QModelIndex()
    assert not model.findPath("no/where").isValid()
    model.refresh("velm")
    assert model.dataItem(model.findPath("velm/ember")).path() == "velm/ember"
    model.refresh()
    model.reload()
    assert walk(model)[0] == "cb"
    # Begin and end calls from Python never unbalance the model.
    model.endInsertItems()
    model.endRemoveItems()
    model.beginInsertItems(None, 5, 2)
    model.endInsertItems()
    assert model.rowCount() == 2
    with pytest.raises(TypeError):
        VlmCptCityBrowserModel(type=VlmCptCityBrowserModel.List)
    assert VlmCptCityBrowserModel(archive=None).rowCount() == 0


def test_archive_constructor_defaults(archive):
    assert VlmCptCityArchive().archiveName() == "cpt-city-velm-min"
    assert VlmCptCityArchive("mine").archiveName() == "mine" and VlmCptCityArchive("mine").baseDir()


def test_model_forgets_the_items_of_a_deleted_archive(archive):
    own = VlmCptCityArchive("own", VlmCptCityArchive.defaultBaseDir())
    model = VlmCptCityBrowserModel(archive=own)
    listing = VlmCptCityBrowserModel(archive=own, Type=VlmCptCityBrowserModel.List)
    tester = QAbstractItemModelTester(model, QAbstractItemModelTester.FailureReportingMode.Fatal)
    assert model.rowCount() == 2
    del own
    gc.collect()
    assert model.rowCount() == 0 and walk(model) == []
    # The list view's own item is kept; the ramps below the deleted items are gone with them.
    assert walk(listing) == ["All Ramps"]
