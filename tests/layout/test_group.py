"""Group items: membership and ownership, moving and resizing members, XML and undo."""

import gc

import sip
import pytest
from PyQt5.QtCore import QRectF
from PyQt5.QtGui import QImage, QPainter
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmLayout, VlmLayoutItem, VlmLayoutItemGroup, VlmLayoutItemLabel,
                        VlmLayoutItemPicture, VlmLayoutItemShape, VlmLayoutPoint, VlmLayoutSize,
                        VlmReadWriteContext)


def placed(layout, item, x, y, w, h, item_id):
    item.attemptResize(VlmLayoutSize(w, h))
    item.attemptMove(VlmLayoutPoint(x, y))
    item.setId(item_id)
    layout.addLayoutItem(item)
    return item


@pytest.fixture
def grouped(layout):
    picture = placed(layout, VlmLayoutItemPicture(layout), 10, 10, 20, 10, 'picture')
    label = placed(layout, VlmLayoutItemLabel(layout), 40, 30, 10, 10, 'label')
    group = VlmLayoutItemGroup(layout)
    group.setId('group')
    layout.addLayoutItem(group)
    group.addItem(picture)
    group.addItem(label)
    return group, picture, label


def scene_rect(item):
    r = item.mapRectToScene(item.rect())
    return (round(r.x(), 6), round(r.y(), 6), round(r.width(), 6), round(r.height(), 6))


def test_members_and_ownership(layout):
    group = VlmLayoutItemGroup(layout)
    assert group.items() == [] and group.type() == 65637
    shape = VlmLayoutItemShape(layout)
    assert sip.ispyowned(shape)
    group.addItem(shape)
    assert not sip.ispyowned(shape)
    address = sip.unwrapinstance(shape)
    del shape
    gc.collect()
    # The group's wrapper keeps the member's wrapper alive.
    (member,) = group.items()
    assert type(member) is VlmLayoutItemShape and sip.unwrapinstance(member) == address
    with pytest.raises(TypeError):
        group.items(x=1)


def test_items_keep_their_types_and_bounds(grouped):
    group, picture, label = grouped
    assert group.items() == [picture, label]
    assert [type(i) for i in group.items()] == [VlmLayoutItemPicture, VlmLayoutItemLabel]
    assert picture.parentGroup() is group
    assert scene_rect(group) == (10, 10, 40, 30)


def test_moving_and_resizing_the_group_moves_its_members(grouped):
    group, picture, label = grouped
    group.attemptMove(VlmLayoutPoint(20, 15))
    assert scene_rect(picture) == (20, 15, 20, 10)
    assert scene_rect(label) == (50, 35, 10, 10)
    group.attemptResize(VlmLayoutSize(80, 60))
    assert scene_rect(picture) == (20, 15, 40, 20)
    assert scene_rect(label) == (80, 55, 20, 20)


def test_hiding_and_ungrouping(layout, grouped):
    group, picture, label = grouped
    group.setVisibility(False)
    assert not picture.isVisible() and not label.isVisible()
    group.removeItems()
    assert group.items() == [] and picture.parentGroup() is None
    assert layout.itemById('picture') is picture and layout.itemById('label') is label


def test_group_paint_needs_all_arguments(grouped):
    group = grouped[0]
    image = QImage(10, 10, QImage.Format_ARGB32)
    painter = QPainter(image)
    with pytest.raises(TypeError):
        group.paint(painter)
    group.paint(painter, None, None)
    painter.end()


def test_group_xml_round_trip_and_undo(layout, grouped):
    group, picture, label = grouped
    doc = QDomDocument()
    doc.appendChild(layout.writeXml(doc, VlmReadWriteContext()))
    copy = VlmLayout(layout.project())
    assert copy.readXml(doc.documentElement(), doc, VlmReadWriteContext())
    restored = copy.itemById('group')
    assert type(restored) is VlmLayoutItemGroup
    assert [i.id() for i in restored.items()] == ['picture', 'label']
    restored.attemptMove(VlmLayoutPoint(0, 0))
    assert scene_rect(copy.itemById('label')) == (30, 20, 10, 10)

    group.beginCommand('move', VlmLayoutItem.UndoIncrementalMove)
    group.attemptMove(VlmLayoutPoint(50, 50))
    group.endCommand()
    layout.undoStack().stack().undo()
    assert scene_rect(layout.itemById('group')) == (10, 10, 40, 30)


def test_create_gives_a_python_owned_group(layout):
    group = VlmLayoutItemGroup.create(layout)
    assert type(group) is VlmLayoutItemGroup and sip.ispyowned(group)
    layout.addLayoutItem(group)
    assert not sip.ispyowned(group)
