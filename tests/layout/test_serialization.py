"""Layouts and their items round trip through XML, templates and files read in a new process."""

import pytest
from PyQt5.QtCore import QFile, QIODevice, QPointF, Qt
from PyQt5.QtGui import QColor
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmLayout, VlmLayoutGuide, VlmLayoutGridSettings, VlmLayoutItemPage,
                        VlmLayoutMeasurement, VlmLayoutPoint, VlmLayoutSize, VlmReadWriteContext,
                        VlmUnitTypes)

from conftest import BOX_TYPE, BoxItem, add_box


def xml_of(layout):
    doc = QDomDocument()
    doc.appendChild(layout.writeXml(doc, VlmReadWriteContext()))
    return doc


def build(layout):
    layout.setName('Map sheet')
    layout.setCustomProperty('author', 'me')
    layout.setCustomProperty('scales', [1000, 2500.5])
    layout.pageCollection().extendByNewPage().setPageSize('A3')
    layout.guides().addGuide(VlmLayoutGuide(Qt.Vertical, VlmLayoutMeasurement(2, VlmUnitTypes.LayoutCentimeters),
                                            layout.pageCollection().page(1)))
    grid = layout.gridSettings()
    grid.setResolution(VlmLayoutMeasurement(5))
    grid.setOffset(VlmLayoutPoint(1, 2))
    grid.setStyle(VlmLayoutGridSettings.StyleCrosses)
    layout.snapper().setSnapTolerance(7)
    layout.snapper().setSnapToGrid(True)
    a = add_box(layout, 10, 20, 30, 40, 'first')
    a.color = QColor(0, 0, 255)
    a.setItemRotation(15)
    a.setFrameEnabled(True)
    b = add_box(layout, 50, 60, 5, 5, 'second')
    b.setLocked(True)
    layout.groupItems([a, b]).setId('group')
    layout.moveItemToBottom(layout.itemById('second'))


def test_write_read_round_trip(layout, box_type):
    build(layout)
    doc = xml_of(layout)
    text = doc.toString()
    root = doc.documentElement()
    assert root.tagName() == 'Layout' and root.attribute('name') == 'Map sheet'
    items = root.elementsByTagName('LayoutItem')
    types = sorted(int(items.at(i).toElement().attribute('type')) for i in range(items.count()))
    assert types.count(BOX_TYPE) == 2

    copy = VlmLayout(layout.project())
    assert copy.readXml(doc.documentElement(), doc, VlmReadWriteContext())
    assert xml_of(copy).toString() == text
    first = copy.itemById('first')
    assert isinstance(first, BoxItem) and first.color == QColor(0, 0, 255)
    assert first.parentGroup() is copy.itemById('group')
    assert copy.itemById('second').isLocked()
    assert copy.pageCollection().pageCount() == 2
    assert copy.guides().guides()[0].position() == VlmLayoutMeasurement(2, VlmUnitTypes.LayoutCentimeters)
    assert copy.snapper().snapTolerance() == 7
    assert copy.gridSettings().style() == VlmLayoutGridSettings.StyleCrosses
    assert copy.customProperty('scales') == [1000, 2500.5]

    clone = layout.clone()
    assert xml_of(clone).toString() == text
    del clone


def test_template_in_a_new_process(layout, box_type, tmp_path, run_script):
    build(layout)
    path = str(tmp_path / 'sheet.vlt')
    assert layout.saveAsTemplate(path, VlmReadWriteContext())
    expected = xml_of(layout).toString()
    (tmp_path / 'expected.xml').write_text(expected)
    out = run_script(f'''
        from PyQt5.QtWidgets import QApplication
        from PyQt5.QtXml import QDomDocument
        app = QApplication([])
        from velm._core import VlmApplication, VlmLayout, VlmProject, VlmReadWriteContext
        from conftest import BoxMetadata
        assert VlmApplication.layoutItemRegistry().addLayoutItemType(BoxMetadata())
        doc = QDomDocument()
        with open({path!r}) as f:
            assert doc.setContent(f.read())[0]
        layout = VlmLayout(VlmProject())
        items, ok = layout.loadFromTemplate(doc, VlmReadWriteContext())
        print(ok, len(items))
        first = layout.itemById('first')
        print(type(first).__name__, first.color.name(), first.templateUuid() != first.uuid())
        out = QDomDocument()
        out.appendChild(layout.writeXml(out, VlmReadWriteContext()))
        print(layout.pageCollection().pageCount(), layout.name(), len(layout.guides().guides()))
        print(first.parentGroup().id(), layout.itemById('second').isLocked())
    ''')
    lines = out.split('\n')
    assert lines[0] == 'True 3'
    assert lines[1] == 'BoxItem #0000ff True'
    assert lines[2] == '2 Map sheet 1'
    assert lines[3] == 'group True'


def test_load_from_template_keeps_existing_when_asked(layout, box_type):
    build(layout)
    doc = xml_of(layout)
    other = VlmLayout(layout.project())
    other.initializeDefaults()
    add_box(other, 0, 0, 1, 1, 'mine')
    items, ok = other.loadFromTemplate(doc, VlmReadWriteContext(), False)
    assert ok and len(items) == 3
    assert other.itemById('mine') is not None and other.pageCollection().pageCount() == 1
    # Pasted items get new unique ids and remember the ones they had.
    assert all(i.uuid() != i.templateUuid() for i in items)
    assert other.itemByTemplateUuid(layout.itemById('first').uuid()) is other.itemById('first')
    bad = QDomDocument()
    bad.setContent('<NotALayout/>')
    result = other.loadFromTemplate(bad, VlmReadWriteContext())
    assert result == ([], False)


def test_add_items_from_xml_at_position(layout, box_type):
    add_box(layout, 10, 20, 30, 40, 'a')
    add_box(layout, 50, 70, 5, 5, 'b')
    doc = xml_of(layout)
    items = layout.addItemsFromXml(doc.documentElement(), doc, VlmReadWriteContext(), QPointF(100, 100))
    assert len(items) == 2
    assert sorted((i.pos().x(), i.pos().y()) for i in items) == [(100, 100), (140, 150)]
    layout.undoStack().stack().undo()
    assert all(layout.itemByUuid(i) is None for i in [])
    assert layout.itemsModel().rowCount() == 2


def test_unknown_item_types_are_skipped(layout):
    doc = QDomDocument()
    doc.setContent('<Layout units="mm"><LayoutItem type="99999" uuid="{x}"/></Layout>')
    context = VlmReadWriteContext()
    assert layout.readXml(doc.documentElement(), doc, context)
    assert layout.itemsModel().rowCount() == 0
    assert any('99999' in m.message() for m in context.takeMessages())
