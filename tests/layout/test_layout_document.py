"""The layout document: pages, items, stacking, grouping, alignment, and undo and redo of every
change restoring the exact state."""

import pytest
from PyQt5.QtCore import QPoint, QPointF, QRectF, QSizeF, Qt
from PyQt5.QtGui import QColor
from PyQt5.QtXml import QDomDocument
from PyQt5.QtWidgets import QGraphicsScene

from velm._core import (VlmLayout, VlmLayoutAligner, VlmLayoutItem, VlmLayoutItemGroup,
                        VlmLayoutItemPage, VlmLayoutMeasurement, VlmLayoutPoint, VlmLayoutSize,
                        VlmMargins, VlmReadWriteContext, VlmUnitTypes)

from conftest import BOX_TYPE, BoxItem, add_box


def state(layout):
    """The whole layout as XML text: equal states are the same layout."""
    doc = QDomDocument()
    doc.appendChild(layout.writeXml(doc, VlmReadWriteContext()))
    return doc.toString()


def test_layout_is_a_scene_with_a_default_page(layout):
    assert isinstance(layout, QGraphicsScene)
    pages = layout.pageCollection()
    assert pages.pageCount() == 1
    page = pages.page(0)
    assert isinstance(page, VlmLayoutItemPage)
    assert page.orientation() == VlmLayoutItemPage.Landscape
    assert page.pageSize() == VlmLayoutSize(297, 210)
    assert page in [i for i in layout.items() if isinstance(i, VlmLayoutItemPage)]


@pytest.mark.parametrize('name, orientation, expected', [
    ('A4', VlmLayoutItemPage.Portrait, (210, 297)),
    ('a3', VlmLayoutItemPage.Landscape, (420, 297)),
    ('Letter', VlmLayoutItemPage.Portrait, (8.5, 11)),
])
def test_named_page_sizes(layout, name, orientation, expected):
    page = VlmLayoutItemPage(layout)
    assert page.setPageSize(size=name, orientation=orientation) is True
    assert (page.pageSize().width(), page.pageSize().height()) == expected
    assert page.orientation() == orientation
    assert page.setPageSize('A99') is False


def test_pages_stack_and_locate_points(layout):
    pages = layout.pageCollection()
    second = pages.extendByNewPage()
    assert pages.pageCount() == 2 and pages.pageNumber(second) == 1
    gap = pages.spaceBetweenPages()
    assert second.pos().y() == pytest.approx(210 + gap)
    assert pages.pageNumberForPoint(QPoint(10, int(215 + gap))) == 1
    assert pages.pageAtPoint(QPointF(10, 210 + gap / 2)) is None
    assert pages.predictPageNumberForPoint(QPointF(0, 3 * (210 + gap) + 5)) == 3
    assert pages.pagePositionToLayoutPosition(1, VlmLayoutPoint(5, 5)) == QPointF(5, 215 + gap)
    assert pages.positionOnPage(QPointF(7, 220 + gap)) == QPointF(7, 10)
    assert VlmLayoutItemPage.decodePageOrientation('Portrait') == (VlmLayoutItemPage.Portrait, True)
    assert VlmLayoutItemPage.decodePageOrientation('sideways')[1] is False


def test_page_changes_undo_and_redo(layout):
    pages = layout.pageCollection()
    before = state(layout)
    page = VlmLayoutItemPage(layout)
    page.setPageSize('A5')
    pages.addPage(page)
    after = state(layout)
    stack = layout.undoStack().stack()
    stack.undo()
    assert pages.pageCount() == 1 and state(layout) == before
    stack.redo()
    assert pages.pageCount() == 2 and state(layout) == after
    pages.deletePage(1)
    assert pages.pageCount() == 1
    stack.undo()
    assert state(layout) == after


def test_take_page_returns_ownership(layout):
    pages = layout.pageCollection()
    page = pages.extendByNewPage()
    taken = pages.takePage(page)
    assert taken is page and pages.pageCount() == 1 and page.scene() is None


def test_add_item_and_remove_item_undo(layout, box_type):
    item = add_box(layout, 10, 20, 30, 40, 'box')
    uuid = item.uuid()
    with_item = state(layout)
    stack = layout.undoStack().stack()
    layout.removeLayoutItem(item)
    assert layout.itemByUuid(uuid) is None
    stack.undo()
    restored = layout.itemByUuid(uuid)
    assert isinstance(restored, BoxItem) and restored.id() == 'box'
    assert state(layout) == with_item
    stack.redo()
    assert layout.itemByUuid(uuid) is None
    stack.undo()
    stack.undo()  # the creation itself
    assert layout.itemByUuid(uuid) is None and layout.itemsModel().rowCount() == 0


@pytest.mark.parametrize('change', [
    lambda item: item.attemptMove(VlmLayoutPoint(50, 60)),
    lambda item: item.attemptResize(VlmLayoutSize(5, 6, VlmUnitTypes.LayoutCentimeters)),
    lambda item: item.setItemRotation(30),
    lambda item: item.rotateItem(45, QPointF(0, 0)),
    lambda item: item.setLocked(True),
    lambda item: item.setVisibility(False),
    lambda item: item.setReferencePoint(VlmLayoutItem.Middle),
    lambda item: (item.setFrameEnabled(True), item.setFrameStrokeWidth(VlmLayoutMeasurement(2))),
    lambda item: item.setBackgroundColor(QColor(1, 2, 3)),
    lambda item: item.setItemOpacity(0.5),
    lambda item: item.setCustomProperty('answer', [42, 'x']),
])
def test_item_commands_restore_the_exact_state(layout, box_type, change):
    item = add_box(layout, 10, 20, 30, 40)
    before = state(layout)
    before_geometry = (item.pos(), item.rect(), item.rotation())
    item.beginCommand('Change')
    change(item)
    item.endCommand()
    after = state(layout)
    assert after != before
    layout.undoStack().stack().undo()
    assert state(layout) == before
    assert (item.pos(), item.rect(), item.rotation()) == before_geometry
    layout.undoStack().stack().redo()
    assert state(layout) == after


def test_commands_with_the_same_id_merge(layout, box_type):
    item = add_box(layout, 0, 0, 10, 10)
    stack = layout.undoStack().stack()
    count = stack.count()
    for x in (1, 2, 3):
        item.beginCommand('Move', VlmLayoutItem.UndoIncrementalMove)
        item.attemptMoveBy(1, 0)
        item.endCommand()
    assert stack.count() == count + 1
    for x in (1, 2):
        item.beginCommand('Move')
        item.attemptMoveBy(1, 0)
        item.endCommand()
    assert stack.count() == count + 3
    item.beginCommand('Nothing')
    item.endCommand()
    assert stack.count() == count + 3


def test_reference_point_positioning(layout, box_type):
    item = add_box(layout, 0, 0, 40, 20)
    item.setReferencePoint(VlmLayoutItem.LowerRight)
    item.attemptMove(VlmLayoutPoint(100, 100))
    assert item.pos() == QPointF(60, 80)
    assert item.positionWithUnits() == VlmLayoutPoint(100, 100)
    item.attemptResize(VlmLayoutSize(10, 10))
    # The reference point stays fixed.
    assert item.pos() == QPointF(90, 90)
    item.attemptMove(VlmLayoutPoint(1, 1, VlmUnitTypes.LayoutCentimeters), page=0)
    assert item.pos() == QPointF(0, 0)
    assert item.positionWithUnits().units() == VlmUnitTypes.LayoutCentimeters


def test_rotation_around_centre_keeps_the_centre(layout, box_type):
    item = add_box(layout, 10, 10, 40, 20)
    centre = item.mapToScene(item.rect().center())
    item.setItemRotation(90)
    assert item.itemRotation() == 90
    moved = item.mapToScene(item.rect().center())
    assert (moved.x(), moved.y()) == pytest.approx((centre.x(), centre.y()))


def test_fixed_and_minimum_sizes(layout, box_type):
    item = add_box(layout, 0, 0, 40, 20)
    item.setMinimumSize(VlmLayoutSize(50, 5))
    assert item.rect().size() == QSizeF(50, 20)
    item.setFixedSize(VlmLayoutSize(30, 30))
    item.attemptResize(VlmLayoutSize(100, 100))
    assert item.rect().size() == QSizeF(30, 30)
    assert VlmLayoutItem.fixedSize(item) == VlmLayoutSize(30, 30)


def test_stacking_and_undo(layout, box_type):
    a, b, c = (add_box(layout, i * 5, 0, 10, 10, name) for i, name in enumerate('abc'))
    model = layout.itemsModel()
    order = lambda: [model.itemFromIndex(model.index(r, 0)).id() for r in range(model.rowCount())]
    assert order() == ['c', 'b', 'a']
    assert c.zValue() > b.zValue() > a.zValue()
    assert layout.moveItemToTop(a) and order() == ['a', 'c', 'b']
    assert a.zValue() > c.zValue()
    assert not layout.raiseItem(a)
    assert layout.lowerItem(c) and order() == ['a', 'b', 'c']
    layout.undoStack().stack().undo()
    assert order() == ['a', 'c', 'b']
    layout.undoStack().stack().undo()
    assert order() == ['c', 'b', 'a'] and c.zValue() > b.zValue() > a.zValue()
    assert layout.layoutItemAt(QPointF(12, 5)) is c
    assert layout.layoutItemAt(QPoint(12, 5), c) is b
    b.setLocked(True)
    assert layout.layoutItemAt(QPointF(12, 5), c, True) is None


def test_group_and_ungroup_with_undo(layout, box_type):
    a = add_box(layout, 0, 0, 10, 10, 'a')
    b = add_box(layout, 20, 20, 10, 10, 'b')
    assert layout.groupItems([a]) is None
    before = state(layout)
    group = layout.groupItems([a, b])
    assert isinstance(group, VlmLayoutItemGroup)
    assert a.parentGroup() is group and set(group.items()) == {a, b}
    assert group.rect().size() == QSizeF(30, 30)
    grouped = state(layout)
    group.attemptMoveBy(5, 5)
    assert a.pos() == QPointF(5, 5) and b.pos() == QPointF(25, 25)
    group.attemptMoveBy(-5, -5)

    stack = layout.undoStack().stack()
    stack.undo()  # the undo of the grouping
    assert a.parentGroup() is None and b.parentGroup() is None
    assert state(layout) == before
    stack.redo()
    assert state(layout) == grouped
    regrouped = a.parentGroup()
    assert regrouped is not None and set(regrouped.items()) == {a, b}

    ungrouped = layout.ungroupItems(regrouped)
    assert set(ungrouped) == {a, b} and a.parentGroup() is None
    stack.undo()
    assert state(layout) == grouped and set(a.parentGroup().items()) == {a, b}


def test_removing_a_group_removes_its_members(layout, box_type):
    a = add_box(layout, 0, 0, 10, 10)
    b = add_box(layout, 20, 20, 10, 10)
    uuids = {a.uuid(), b.uuid()}
    group = layout.groupItems([a, b])
    before = state(layout)
    layout.removeLayoutItem(group)
    assert all(layout.itemByUuid(u) is None for u in uuids)
    layout.undoStack().stack().undo()
    assert state(layout) == before


@pytest.mark.parametrize('alignment, expected', [
    (VlmLayoutAligner.AlignLeft, [(0, 0), (0, 30), (0, 60)]),
    (VlmLayoutAligner.AlignRight, [(10, 0), (20, 30), (30, 60)]),
    (VlmLayoutAligner.AlignHCenter, [(5, 0), (10, 30), (15, 60)]),
    (VlmLayoutAligner.AlignTop, [(0, 0), (10, 0), (30, 0)]),
    (VlmLayoutAligner.AlignVCenter, [(0, 30), (10, 30), (30, 30)]),
    (VlmLayoutAligner.AlignBottom, [(0, 60), (10, 60), (30, 60)]),
])
def test_align_items(layout, box_type, alignment, expected):
    # Bounds from x 0 to 40 and from y 0 to 70.
    items = [add_box(layout, x, y, w, 10) for x, y, w in ((0, 0, 30), (10, 30, 20), (30, 60, 10))]
    before = state(layout)
    VlmLayoutAligner.alignItems(layout, items, alignment)
    assert [(i.pos().x(), i.pos().y()) for i in items] == expected
    layout.undoStack().stack().undo()
    assert state(layout) == before


def test_distribute_and_resize_items(layout, box_type):
    items = [add_box(layout, x, 0, 10, 10 + x) for x in (0, 10, 100)]
    VlmLayoutAligner.distributeItems(layout, items, VlmLayoutAligner.DistributeLeft)
    assert [i.pos().x() for i in items] == [0, 50, 100]
    VlmLayoutAligner.resizeItems(layout, items, VlmLayoutAligner.ResizeTallest)
    assert [i.rect().height() for i in items] == [110, 110, 110]
    VlmLayoutAligner.resizeItems(layout, items[:1], VlmLayoutAligner.ResizeToSquare)
    assert items[0].rect().size() == QSizeF(110, 110)
    VlmLayoutAligner.alignItems(layout, [], VlmLayoutAligner.AlignLeft)
    with pytest.raises(TypeError):
        VlmLayoutAligner.alignItems(layout, items, VlmLayoutAligner.DistributeLeft)


def test_units_and_conversions(layout):
    assert layout.units() == VlmUnitTypes.LayoutMillimeters
    assert layout.convertToLayoutUnits(VlmLayoutMeasurement(1, VlmUnitTypes.LayoutInches)) == pytest.approx(25.4)
    assert layout.convertToLayoutUnits(VlmLayoutSize(1, 2, VlmUnitTypes.LayoutCentimeters)) == QSizeF(10, 20)
    assert layout.convertToLayoutUnits(VlmLayoutPoint(1, 2, VlmUnitTypes.LayoutCentimeters)) == QPointF(10, 20)
    size = layout.convertFromLayoutUnits(QSizeF(10, 20), VlmUnitTypes.LayoutCentimeters)
    assert isinstance(size, VlmLayoutSize) and size == VlmLayoutSize(1, 2, VlmUnitTypes.LayoutCentimeters)
    length = layout.convertFromLayoutUnits(25.4, VlmUnitTypes.LayoutInches)
    assert isinstance(length, VlmLayoutMeasurement) and length.length() == pytest.approx(1)
    layout.renderContext().setDpi(96)
    assert layout.convertToLayoutUnits(VlmLayoutMeasurement(96, VlmUnitTypes.LayoutPixels)) == pytest.approx(25.4)


def test_layout_settings_undo(layout):
    layout.undoStack().beginCommand(layout, 'Rename')
    layout.setName('Atlas page')
    layout.setCustomProperty('k', 5)
    layout.undoStack().endCommand()
    layout.undoStack().stack().undo()
    assert layout.name() == '' and layout.customProperties() == []
    layout.undoStack().stack().redo()
    assert layout.name() == 'Atlas page' and layout.customProperty('k') == 5


def test_blocked_commands_nest(layout, box_type):
    stack = layout.undoStack()
    stack.blockCommands(True)
    stack.blockCommands(True)
    stack.blockCommands(False)
    assert stack.isBlocked()
    count = stack.stack().count()
    add_box(layout, 0, 0, 1, 1)
    assert stack.stack().count() == count
    stack.blockCommands(False)
    assert not stack.isBlocked()
    assert stack.stack() is stack.stack()


def test_undo_notifies_affected_items(layout, box_type):
    item = add_box(layout, 0, 0, 10, 10)
    seen = []
    layout.undoStack().undoRedoOccurredForItems.connect(seen.append)
    item.beginCommand('Move')
    item.attemptMoveBy(3, 3)
    item.endCommand()
    layout.undoStack().stack().undo()
    assert seen == [{item.uuid()}]


def test_bounds_and_resize_to_contents(layout, box_type):
    add_box(layout, 10, 20, 30, 40)
    add_box(layout, 50, 5, 10, 10)
    assert layout.layoutBounds(ignorePages=True) == QRectF(10, 5, 50, 55)
    assert layout.pageItemBounds(0) == QRectF(10, 5, 50, 55)
    layout.pageCollection().resizeToContents(VlmMargins(1, 2, 3, 4), VlmUnitTypes.LayoutCentimeters)
    page = layout.pageCollection().page(0)
    assert page.pageSize() == VlmLayoutSize(50 + 40, 55 + 60)
    assert layout.layoutBounds(ignorePages=True) == QRectF(10, 20, 50, 55)


def test_selection(layout, box_type):
    a = add_box(layout, 0, 0, 10, 10)
    b = add_box(layout, 20, 0, 10, 10)
    changed = []
    layout.selectedItemChanged.connect(changed.append)
    layout.setSelectedItem(a)
    assert layout.selectedLayoutItems() == [a] and changed == [a]
    b.setSelected(True)
    b.setLocked(True)
    assert set(layout.selectedLayoutItems()) == {a, b}
    assert layout.selectedLayoutItems(False) == [a]
    layout.deselectAll()
    assert layout.selectedLayoutItems() == [] and changed[-1] is None


def test_custom_properties(layout):
    # An invalid variant reaches Python as None.
    assert layout.customProperty('missing') is None
    assert layout.customProperty('missing', 5) == 5
    layout.setCustomProperty('a', 1)
    assert layout.customProperties() == ['a']
    layout.removeCustomProperty('a')
    assert layout.customProperties() == []


@pytest.mark.parametrize('call', [
    lambda l: l.addLayoutItem(None),
    lambda l: l.removeLayoutItem(None),
    lambda l: l.raiseItem(None),
    lambda l: l.ungroupItems(None),
    lambda l: l.pageCollection().addPage(None),
    lambda l: l.guides().addGuide(None),
    lambda l: VlmLayoutAligner.alignItems(None, [], VlmLayoutAligner.AlignLeft),
])
def test_none_where_an_object_is_needed_raises(layout, call):
    with pytest.raises(TypeError):
        call(layout)
