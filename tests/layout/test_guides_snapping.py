"""Guides, the grid settings and the snapper."""

import pytest
from PyQt5.QtCore import QPoint, QPointF, QRect, QRectF, Qt
from PyQt5.QtGui import QColor, QPen
from PyQt5.QtWidgets import QGraphicsLineItem
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmLayoutGridSettings, VlmLayoutGuide, VlmLayoutMeasurement,
                        VlmLayoutPoint, VlmLayoutSnapper, VlmReadWriteContext, VlmUnitTypes)

from conftest import add_box


def test_guides_per_page_and_orientation(layout):
    guides = layout.guides()
    pages = layout.pageCollection()
    second = pages.extendByNewPage()
    h = VlmLayoutGuide(Qt.Horizontal, VlmLayoutMeasurement(10), pages.page(0))
    v = VlmLayoutGuide(orientation=Qt.Vertical, position=VlmLayoutMeasurement(1, VlmUnitTypes.LayoutCentimeters), page=second)
    guides.addGuide(h)
    guides.addGuide(v)
    assert h.layout() is layout
    assert guides.guides(Qt.Horizontal) == [h]
    assert guides.guides(orientation=Qt.Vertical, page=1) == [v]
    assert guides.guides(Qt.Vertical, 0) == [] and guides.guidesOnPage(1) == [v]
    with pytest.raises(TypeError):
        guides.guides(page=1)
    line = h.item().line()
    assert line.y1() == line.y2() == 10
    assert v.layoutPosition() == pytest.approx(10)
    position = h.position()
    position.setLength(99)
    assert h.position().length() == 10
    h.setLayoutPosition(42)
    assert h.position() == VlmLayoutMeasurement(42) and h.item().line().y1() == 42
    assert isinstance(h.receivers(h.positionChanged), int)
    assert guides.stringType() == 'LayoutGuideCollection'

    guides.applyGuidesToAllOtherPages(0)
    assert len(guides.guidesOnPage(1)) == 1 and guides.guidesOnPage(1)[0].orientation() == Qt.Horizontal
    guides.setVisible(False)
    assert not guides.guides()[0].item().isVisible()


def test_guides_of_a_deleted_page_go_with_it(layout):
    guides = layout.guides()
    pages = layout.pageCollection()
    second = pages.extendByNewPage()
    guides.addGuide(VlmLayoutGuide(Qt.Horizontal, VlmLayoutMeasurement(10), second))
    pages.deletePage(1)
    assert guides.guides() == []


def test_removed_guide_wrapper_is_detached(layout):
    from PyQt5 import sip
    guides = layout.guides()
    guides.addGuide(VlmLayoutGuide(Qt.Horizontal, VlmLayoutMeasurement(10), layout.pageCollection().page(0)))
    # A wrapper made by the library, not by Python.
    guide = guides.guides()[0]
    guides.removeGuide(guide)
    assert sip.isdeleted(guide)
    created = VlmLayoutGuide(Qt.Vertical, VlmLayoutMeasurement(3), None)
    assert created.page() is None
    guides.addGuide(created)
    del created
    assert len(guides.guides()) == 1
    guides.clear()


def test_grid_settings(layout):
    grid = layout.gridSettings()
    assert grid is layout.gridSettings() or grid.resolution() == layout.gridSettings().resolution()
    pen = grid.pen()
    pen.setColor(QColor(1, 2, 3))
    assert grid.pen().color() != QColor(1, 2, 3)
    grid.setPen(QPen(QColor(255, 0, 0)))
    assert layout.gridSettings().pen().color() == QColor(255, 0, 0)
    grid.setStyle(VlmLayoutGridSettings.StyleCrosses)
    assert layout.gridSettings().style() == VlmLayoutGridSettings.StyleCrosses
    own = VlmLayoutGridSettings(None)
    assert own.stringType() == 'LayoutGrid' and own.layout() is None
    copy = VlmLayoutGridSettings(grid)
    copy.setPen(QPen(QColor(0, 0, 255)))
    assert grid.pen().color() == QColor(255, 0, 0) and copy.layout() is layout
    doc = QDomDocument()
    root = doc.createElement('root')
    assert grid.writeXml(root, doc, VlmReadWriteContext())
    other = VlmLayoutGridSettings(None)
    assert other.readXml(root.firstChildElement(), doc, VlmReadWriteContext())
    assert other.style() == VlmLayoutGridSettings.StyleCrosses and other.pen().color() == QColor(255, 0, 0)
    with pytest.raises(TypeError):
        other.readXml(None, doc, VlmReadWriteContext())


def test_grid_settings_undo(layout):
    grid = layout.gridSettings()
    stack = layout.undoStack()
    stack.beginCommand(grid, 'Grid')
    grid.setResolution(VlmLayoutMeasurement(2))
    stack.endCommand()
    stack.stack().undo()
    assert layout.gridSettings().resolution() == VlmLayoutMeasurement(10)


def test_snapping_to_the_grid(layout):
    snapper = layout.snapper()
    grid = layout.gridSettings()
    grid.setResolution(VlmLayoutMeasurement(10))
    grid.setOffset(VlmLayoutPoint(2, 0))
    snapper.setSnapToGrid(False)
    assert snapper.snapPointToGrid(QPointF(11.5, 21), 1.0) == (QPointF(11.5, 21), False, False)
    snapper.setSnapToGrid(True)
    snapper.setSnapTolerance(3)
    # Tolerance 3 pixels at a scale of 1 pixel per millimetre.
    assert snapper.snapPointToGrid(QPointF(11.5, 21), 1.0) == (QPointF(12, 20), True, True)
    assert snapper.snapPointToGrid(QPointF(17, 25), 1.0) == (QPointF(17, 25), False, False)
    # At 10 pixels per millimetre the tolerance is 0.3 mm.
    assert snapper.snapPointToGrid(QPointF(11.5, 21), 10.0) == (QPointF(11.5, 21), False, False)
    shift = snapper.snapPointsToGrid([QPointF(13, 27), QPointF(21.5, 31)], 1.0)
    assert shift == (QPointF(0.5, -1), True, True)


def test_snapping_to_guides_and_items(layout):
    snapper = layout.snapper()
    snapper.setSnapTolerance(5)
    layout.guides().addGuide(VlmLayoutGuide(Qt.Horizontal, VlmLayoutMeasurement(50), layout.pageCollection().page(0)))
    assert snapper.snapPointToGuides(53.0, Qt.Horizontal, 1.0) == (50.0, True)
    assert snapper.snapPointToGuides(53.0, Qt.Vertical, 1.0) == (53.0, False)
    snapper.setSnapToGuides(False)
    assert snapper.snapPointToGuides(53.0, Qt.Horizontal, 1.0) == (53.0, False)
    snapper.setSnapToGuides(True)

    item = add_box(layout, 100, 100, 20, 20)
    line = QGraphicsLineItem()
    layout.addItem(line)
    assert snapper.snapPointToItems(103.0, Qt.Vertical, 1.0, [], line) == (100.0, True)
    assert line.isVisible() and line.line().x1() == 100
    assert snapper.snapPointToItems(103.0, Qt.Vertical, 1.0, [item], line)[1] is False
    assert not line.isVisible()
    with pytest.raises(TypeError):
        snapper.snapPointToItems(5.0, Qt.Vertical, 1.0, None)
    assert snapper.snapPointsToItems([95.0, 118.0], Qt.Vertical, 1.0, []) == (2.0, True)

    point, snapped = snapper.snapPoint(QPoint(103, 52), 1.0)
    assert snapped and point == QPointF(100, 50)
    assert snapper.snapPoint(QPointF(103, 52), 1.0, ignoreItems=None)[1]
    rect, snapped = snapper.snapRect(QRectF(97, 48, 10, 10), 1.0, ignoreItems=[item])
    assert snapped and rect == QRectF(97, 50, 10, 10)
    with pytest.raises(TypeError):
        snapper.snapRect(QRect(0, 0, 1, 1), 1.0)


def test_snapper_settings_round_trip(app):
    snapper = VlmLayoutSnapper(None)
    assert snapper.stringType() == 'LayoutSnapper' and snapper.layout() is None
    snapper.setSnapTolerance(9)
    snapper.setSnapToItems(False)
    doc = QDomDocument()
    root = doc.createElement('root')
    assert snapper.writeXml(root, doc, VlmReadWriteContext())
    copy = VlmLayoutSnapper(None)
    assert copy.readXml(root.firstChildElement(), doc, VlmReadWriteContext())
    assert (copy.snapTolerance(), copy.snapToItems()) == (9, False)
    assert VlmLayoutSnapper(snapper).snapTolerance() == 9
