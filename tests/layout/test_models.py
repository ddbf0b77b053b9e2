"""The item models of a layout and of its guides, checked with Qt's model tester."""

import pytest
from PyQt5.QtCore import QModelIndex, Qt
from PyQt5.QtTest import QAbstractItemModelTester

from velm._core import (VlmLayoutGuide, VlmLayoutGuideCollection, VlmLayoutGuideProxyModel,
                        VlmLayoutItemGroup, VlmLayoutItemRegistry, VlmLayoutMeasurement,
                        VlmLayoutModel, VlmLayoutProxyModel, VlmUnitTypes)

from conftest import BoxItem, add_box

FATAL = QAbstractItemModelTester.FailureReportingMode.Fatal


def test_items_model_rows_and_roles(layout, box_type):
    model = layout.itemsModel()
    tester = QAbstractItemModelTester(model, FATAL)
    a = add_box(layout, 0, 0, 10, 10, 'alpha')
    b = add_box(layout, 20, 0, 10, 10)
    assert model.rowCount() == 2 and model.columnCount() == 3
    top = model.index(0, VlmLayoutModel.ItemId)
    assert model.itemFromIndex(top) is b
    assert model.data(top, Qt.DisplayRole) == '<Box>'
    assert model.data(model.indexForItem(a, VlmLayoutModel.ItemId), Qt.DisplayRole) == 'alpha'
    assert model.data(model.indexForItem(a, VlmLayoutModel.Visibility), Qt.CheckStateRole) == Qt.Checked
    assert model.data(model.indexForItem(a, VlmLayoutModel.ItemId), Qt.UserRole + 2) == a.uuid()
    assert model.flags(model.indexForItem(a, VlmLayoutModel.LockStatus)) & Qt.ItemIsUserCheckable
    assert model.headerData(VlmLayoutModel.ItemId, Qt.Horizontal) == 'Item'
    assert model.indexForItem(a) == model.index(1, 0)
    with pytest.raises(TypeError):
        model.data(top)

    # Editing goes through the item and its undo command.
    assert model.setData(model.indexForItem(a, VlmLayoutModel.LockStatus), Qt.Checked, Qt.CheckStateRole)
    assert a.isLocked()
    assert model.setData(model.indexForItem(a, VlmLayoutModel.ItemId), 'renamed', Qt.EditRole)
    assert a.id() == 'renamed'
    layout.undoStack().stack().undo()
    assert a.id() == 'alpha'
    assert model.setData(model.indexForItem(b, VlmLayoutModel.Visibility), Qt.Unchecked, Qt.CheckStateRole)
    assert not b.isVisible()

    # Stacking, grouping and removal keep the model consistent.
    layout.moveItemToTop(a)
    assert model.itemFromIndex(model.index(0, 0)) is a
    group = layout.groupItems([a, b])
    assert model.rowCount() == 3
    layout.removeLayoutItem(b)
    assert model.rowCount() == 2
    layout.undoStack().stack().undo()
    assert model.rowCount() == 3
    del tester


def test_items_model_drag_and_drop_reorders(layout, box_type):
    model = layout.itemsModel()
    tester = QAbstractItemModelTester(model, FATAL)
    items = [add_box(layout, 0, 0, 5, 5, name) for name in 'abc']
    order = lambda: [model.itemFromIndex(model.index(r, 0)).id() for r in range(model.rowCount())]
    assert order() == ['c', 'b', 'a']
    data = model.mimeData([model.indexForItem(items[0])])
    assert model.mimeTypes()[0] in data.formats()
    assert model.dropMimeData(data, Qt.MoveAction, 0, 0, QModelIndex())
    assert order() == ['a', 'c', 'b']
    assert items[0].zValue() > items[2].zValue()
    layout.undoStack().stack().undo()
    assert order() == ['c', 'b', 'a']
    assert model.supportedDropActions() == Qt.MoveAction
    assert not model.dropMimeData(None, Qt.MoveAction, 0, 0, QModelIndex())
    del tester


def test_proxy_model_filters(layout, box_type):
    a = add_box(layout, 0, 0, 10, 10, 'b-item')
    b = add_box(layout, 20, 0, 10, 10, 'a-item')
    group = layout.groupItems([a, b])
    group.setId('c-group')
    proxy = VlmLayoutProxyModel(layout)
    tester = QAbstractItemModelTester(proxy, FATAL)
    assert proxy.filterType() == VlmLayoutItemRegistry.LayoutItem
    assert proxy.sourceLayerModel() is layout.itemsModel()
    names = lambda: [proxy.itemFromSourceIndex(proxy.mapToSource(proxy.index(r, 0))).id() for r in range(proxy.rowCount())]
    assert names() == ['a-item', 'b-item', 'c-group']
    proxy.setFilterType(VlmLayoutItemRegistry.LayoutGroup)
    assert names() == ['c-group']
    proxy.setFilterType(VlmLayoutItemRegistry.LayoutItem)
    proxy.setExceptedItemList([a])
    assert names() == ['a-item', 'c-group'] and proxy.exceptedItemList() == [a]
    proxy.setExceptedItemList([])
    assert proxy.exceptedItemList() == [] and len(names()) == 3
    with pytest.raises(TypeError):
        proxy.setExceptedItemList([a, 'not an item'])
    del tester


def test_guide_collection_model(layout):
    guides = layout.guides()
    tester = QAbstractItemModelTester(guides, FATAL)
    pages = layout.pageCollection()
    second = pages.extendByNewPage()
    guides.addGuide(VlmLayoutGuide(Qt.Horizontal, VlmLayoutMeasurement(10), pages.page(0)))
    guides.addGuide(VlmLayoutGuide(Qt.Vertical, VlmLayoutMeasurement(2, VlmUnitTypes.LayoutCentimeters), second))
    assert guides.rowCount(QModelIndex()) == 2 and guides.columnCount(QModelIndex()) == 2
    index = guides.index(1, 0)
    assert guides.data(index, VlmLayoutGuideCollection.OrientationRole) == Qt.Vertical
    assert guides.data(index, VlmLayoutGuideCollection.PositionRole) == 2
    assert guides.data(index, VlmLayoutGuideCollection.UnitsRole) == VlmUnitTypes.LayoutCentimeters
    assert guides.data(index, VlmLayoutGuideCollection.PageRole) == 1
    assert guides.data(index, VlmLayoutGuideCollection.LayoutPositionRole) == pytest.approx(20)
    assert guides.setData(guides.index(0, 0), 15, Qt.EditRole)
    assert guides.guides()[0].layoutPosition() == pytest.approx(15)
    layout.undoStack().stack().undo()
    assert guides.guides()[0].layoutPosition() == pytest.approx(10)
    with pytest.raises(TypeError):
        guides.rowCount()
    assert guides.headerData(0, Qt.Horizontal) == 'Position'
    assert guides.removeRows(0, 1)
    assert guides.rowCount(QModelIndex()) == 1
    layout.undoStack().stack().undo()
    assert guides.rowCount(QModelIndex()) == 2
    del tester


def test_guide_proxy_model(layout):
    guides = layout.guides()
    pages = layout.pageCollection()
    second = pages.extendByNewPage()
    for position, page, orientation in ((30, 0, Qt.Horizontal), (10, 0, Qt.Horizontal), (5, 0, Qt.Vertical), (20, 1, Qt.Horizontal)):
        guides.addGuide(VlmLayoutGuide(orientation, VlmLayoutMeasurement(position), pages.page(page)))
    proxy = VlmLayoutGuideProxyModel(None, Qt.Horizontal, 0)
    proxy.setSourceModel(guides)
    tester = QAbstractItemModelTester(proxy, FATAL)
    values = lambda: [proxy.data(proxy.index(r, 0), VlmLayoutGuideCollection.PositionRole) for r in range(proxy.rowCount())]
    assert values() == [10, 30]
    proxy.setPage(1)
    assert values() == [20]
    with pytest.raises(TypeError):
        VlmLayoutGuideProxyModel(None, Qt.Horizontal)
    del tester


@pytest.mark.parametrize('seed', range(5))
def test_items_model_follows_a_random_walk(layout, box_type, seed):
    """Items added, removed, restacked, renamed and the steps undone: after each, the model's
    rows are the layout's items from the top down, each with its own id."""
    import random
    rnd = random.Random(seed)
    model = layout.itemsModel()
    tester = QAbstractItemModelTester(model, FATAL)
    proxy = VlmLayoutProxyModel(layout)
    proxy_tester = QAbstractItemModelTester(proxy, FATAL)
    alive = []
    for step in range(70):
        action = rnd.choice(['add', 'add', 'remove', 'raise', 'lower', 'top', 'bottom', 'rename', 'undo'])
        if action == 'add' or not alive:
            alive.append(add_box(layout, rnd.randrange(50), rnd.randrange(50), 5, 5, 'i%d' % step))
        elif action == 'remove':
            item = alive.pop(rnd.randrange(len(alive)))
            layout.removeLayoutItem(item)
        elif action == 'raise':
            layout.raiseItem(rnd.choice(alive))
        elif action == 'lower':
            layout.lowerItem(rnd.choice(alive))
        elif action == 'top':
            layout.moveItemToTop(rnd.choice(alive))
        elif action == 'bottom':
            layout.moveItemToBottom(rnd.choice(alive))
        elif action == 'rename':
            item = rnd.choice(alive)
            assert model.setData(model.indexForItem(item, VlmLayoutModel.ItemId), 'n%d' % step, Qt.EditRole)
        else:
            layout.undoStack().stack().undo()
        # what the layout holds: its items from the highest z value down
        held = sorted((i for i in layout.items() if isinstance(i, BoxItem)), key=lambda i: -i.zValue())
        shown = [model.itemFromIndex(model.index(r, 0)) for r in range(model.rowCount())]
        assert [i.uuid() for i in shown] == [i.uuid() for i in held], (seed, step, action)
        for r, item in enumerate(shown):
            assert model.data(model.index(r, VlmLayoutModel.ItemId), Qt.DisplayRole) == (item.id() or '<Box>')
        assert sorted(proxy.itemFromSourceIndex(proxy.mapToSource(proxy.index(r, 0))).uuid()
                      for r in range(proxy.rowCount())) == sorted(i.uuid() for i in held)
        alive = shown
