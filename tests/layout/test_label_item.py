"""Label items: text with [% %] expressions, font and HTML drawing, alignment, margins, sizing,
XML and undo."""

import sip
import pytest
from PyQt5.QtCore import QRectF, Qt
from PyQt5.QtGui import QColor, QFont, QImage, QPainter
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmLayout, VlmLayoutItem, VlmLayoutItemLabel, VlmLayoutMeasurement,
                        VlmLayoutPoint, VlmLayoutSize, VlmReadWriteContext)

GREEN = QColor(0, 255, 0)


def render(layout, rect, dpi=254):
    image = QImage(int(rect.width() * dpi / 25.4), int(rect.height() * dpi / 25.4), QImage.Format_ARGB32)
    image.fill(GREEN)
    layout.renderContext().setDpi(dpi)
    painter = QPainter(image)
    layout.render(painter, QRectF(0, 0, image.width(), image.height()), rect)
    painter.end()
    return image


def columns_with(image, predicate, y0=0, y1=None):
    """The x coordinates of the columns that hold a pixel for which predicate(QColor) is true."""
    y1 = image.height() if y1 is None else y1
    return [x for x in range(image.width()) if any(predicate(QColor(image.pixel(x, y))) for y in range(y0, y1))]


def reddish(c):
    return c.red() > 150 and c.green() < 100 and c.blue() < 100


def dark(c):
    return c.red() < 100 and c.green() < 100 and c.blue() < 100


def label(layout, text, w=60, h=20):
    item = VlmLayoutItemLabel(layout)
    item.attemptResize(VlmLayoutSize(w, h))
    item.attemptMove(VlmLayoutPoint(0, 0))
    item.setText(text)
    font = QFont()
    font.setPointSizeF(20)
    item.setFont(font)
    layout.addLayoutItem(item)
    return item


def test_text_and_expressions(layout):
    item = label(layout, 'Total: [% 2 * 21 %] of [% upper(\'ab\') %]')
    assert item.text() == "Total: [% 2 * 21 %] of [% upper('ab') %]"
    assert item.currentText() == 'Total: 42 of AB'
    item.setText(text='plain')
    assert item.currentText() == 'plain'


def test_font_mode_draws_in_colour_and_alignment(layout):
    item = label(layout, 'MMM')
    item.setFontColor(Qt.red)
    assert item.fontColor() == QColor(Qt.red)
    image = render(layout, QRectF(0, 0, 60, 20))
    left = columns_with(image, reddish)
    assert left and max(left) < 300
    item.setHAlign(Qt.AlignRight)
    assert item.hAlign() == Qt.AlignRight
    image = render(layout, QRectF(0, 0, 60, 20))
    right = columns_with(image, reddish)
    assert right and min(right) > 300 and max(right) < 600


def test_html_mode_renders_markup(layout):
    item = label(layout, '<span style="color:#ff0000">red</span> <b>[% 1 + 1 %]</b>')
    item.setMode(VlmLayoutItemLabel.ModeHtml)
    assert isinstance(item.mode(), VlmLayoutItemLabel.Mode) and item.mode() == VlmLayoutItemLabel.ModeHtml
    image = render(layout, QRectF(0, 0, 60, 20))
    red = columns_with(image, reddish)
    black = columns_with(image, dark)
    # The red word comes first, the evaluated bold "2" after it; no markup is drawn as text.
    assert red and black and max(red) < min(black)
    item.setMode(VlmLayoutItemLabel.ModeFont)
    image = render(layout, QRectF(0, 0, 60, 20))
    assert not columns_with(image, reddish)


def test_margins_and_sizing(layout):
    item = label(layout, 'Some text', w=5, h=5)
    item.setMargin(2.0)
    assert (item.marginX(), item.marginY()) == (2.0, 2.0)
    item.setMarginX(1.0)
    assert (item.marginX(), item.marginY()) == (1.0, 2.0)
    needed = item.sizeForText()
    item.setText('Some much longer text')
    longer = item.sizeForText()
    assert longer.width() > needed.width() > 2.0 and longer.height() == pytest.approx(needed.height())
    item.attemptMove(VlmLayoutPoint(7, 9))
    item.adjustSizeToText()
    assert item.sizeWithUnits().width() == pytest.approx(longer.width())
    assert (item.pos().x(), item.pos().y()) == (7, 9)
    # 20 pt is about 7 mm: the text fits a height of some 7 to 12 mm plus the margins.
    assert 7 + 4 < longer.height() < 12 + 4


def test_frame_members(layout):
    item = label(layout, 'x')
    item.setFrameEnabled(True)
    item.setFrameStrokeWidth(strokeWidth=VlmLayoutMeasurement(2))
    assert item.frameStrokeWidth().length() == 2
    assert item.boundingRect().width() > item.rect().width()
    with pytest.raises(TypeError):
        item.setFrameStrokeWidth(width=VlmLayoutMeasurement(2))
    with pytest.raises(TypeError):
        item.setFrameStrokeWidth(None)
    with pytest.raises(TypeError):
        item.setFont(None)


def test_label_members(layout):
    item = VlmLayoutItemLabel.create(layout)
    assert type(item) is VlmLayoutItemLabel and sip.ispyowned(item) and item.type() == 65641
    item.setText('First line of a label that goes on\nsecond')
    assert item.displayName().startswith('First line')
    item.setId('named')
    assert item.displayName() == 'named'
    color = item.fontColor()
    color.setRed(77)
    assert item.fontColor() == QColor(0, 0, 0)
    item.setVAlign(Qt.AlignBottom)
    assert item.vAlign() == Qt.AlignBottom
    with pytest.raises(TypeError):
        item.setFontColor(Qt.GlobalColor(2147483647))
    assert item.fontColor() == QColor(0, 0, 0)


def test_label_xml_round_trip_and_undo(layout):
    item = label(layout, 'Value [% 3 %]')
    item.setId('lab')
    item.setMode(VlmLayoutItemLabel.ModeHtml)
    item.setFontColor(QColor(10, 20, 30))
    item.setHAlign(Qt.AlignHCenter)
    item.setVAlign(Qt.AlignVCenter)
    item.setMarginX(1.5)
    doc = QDomDocument()
    doc.appendChild(layout.writeXml(doc, VlmReadWriteContext()))
    copy = VlmLayout(layout.project())
    assert copy.readXml(doc.documentElement(), doc, VlmReadWriteContext())
    restored = copy.itemById('lab')
    assert type(restored) is VlmLayoutItemLabel
    assert restored.text() == 'Value [% 3 %]' and restored.currentText() == 'Value 3'
    assert restored.mode() == VlmLayoutItemLabel.ModeHtml and restored.fontColor() == QColor(10, 20, 30)
    assert (restored.hAlign(), restored.vAlign(), restored.marginX()) == (Qt.AlignHCenter, Qt.AlignVCenter, 1.5)
    assert restored.font().pointSizeF() == 20

    item.beginCommand('text', VlmLayoutItem.UndoLabelText)
    item.setText('changed')
    item.endCommand()
    layout.undoStack().stack().undo()
    assert layout.itemById('lab').text() == 'Value [% 3 %]'
    layout.undoStack().stack().redo()
    assert layout.itemById('lab').text() == 'changed'
