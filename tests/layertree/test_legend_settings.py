"""Legend styles and settings: stored values, copies, component styles, XML and text measures."""

import pytest
from PyQt5.QtCore import QRectF, QSizeF, Qt
from PyQt5.QtGui import QColor, QFont, QImage, QPainter
from PyQt5.QtXml import QDomDocument

from velm._core import VlmLegendSettings, VlmLegendStyle


def test_style_margins_font_and_names():
    s = VlmLegendStyle()
    assert s.margin(VlmLegendStyle.Left) == 0.0
    s.setMargin(VlmLegendStyle.Left, 2.5)
    assert s.margin(VlmLegendStyle.Left) == 2.5 and s.margin(VlmLegendStyle.Top) == 0.0
    s.setMargin(3.0)
    assert [s.margin(side) for side in (VlmLegendStyle.Top, VlmLegendStyle.Bottom, VlmLegendStyle.Left, VlmLegendStyle.Right)] == [3.0] * 4
    s.setMargin(VlmLegendStyle.Top, -1.0)
    assert s.margin(VlmLegendStyle.Top) == -1.0
    font = s.font()
    font.setPointSizeF(33)
    assert s.font().pointSizeF() != 33
    for style in (VlmLegendStyle.Hidden, VlmLegendStyle.Title, VlmLegendStyle.Group, VlmLegendStyle.Subgroup,
                  VlmLegendStyle.Symbol, VlmLegendStyle.SymbolLabel):
        assert VlmLegendStyle.styleFromName(VlmLegendStyle.styleName(style)) == style
        assert VlmLegendStyle.styleLabel(style)
    assert VlmLegendStyle.styleFromName('nonsense') == VlmLegendStyle.Undefined


def test_style_xml_round_trip():
    s = VlmLegendStyle()
    s.setMargin(VlmLegendStyle.Bottom, 4.25)
    font = QFont('DejaVu Sans')
    font.setPointSizeF(13)
    font.setBold(True)
    s.setFont(font)
    doc = QDomDocument()
    parent = doc.createElement('styles')
    doc.appendChild(parent)
    s.writeXml('group', parent, doc)
    # read back through an independent parse of the text
    doc2 = QDomDocument()
    assert doc2.setContent(doc.toString())
    elem = doc2.documentElement().firstChildElement('style')
    assert elem.attribute('name') == 'group' and float(elem.attribute('margin-bottom')) == 4.25
    read = VlmLegendStyle()
    read.readXml(elem, doc2)
    assert read.margin(VlmLegendStyle.Bottom) == 4.25 and read.margin(VlmLegendStyle.Top) == 0.0
    assert read.font().bold() and read.font().pointSizeF() == 13


@pytest.mark.parametrize('setter, getter, value', [
    ('setColumnCount', 'columnCount', -3),
    ('setDpi', 'dpi', 0),
    ('setMapScale', 'mapScale', -250.0),
    ('setTitle', 'title', 'My legend'),
    ('setWrapChar', 'wrapChar', '|'),
    ('setBoxSpace', 'boxSpace', -1.5),
    ('setSymbolSize', 'symbolSize', QSizeF(-2, 3)),
    ('setWmsLegendSize', 'wmsLegendSize', QSizeF(40, 5)),
    ('setSplitLayer', 'splitLayer', True),
    ('setEqualColumnWidth', 'equalColumnWidth', True),
    ('setDrawRasterStroke', 'drawRasterStroke', False),
    ('setRasterStrokeWidth', 'rasterStrokeWidth', 0.75),
    ('setMmPerMapUnit', 'mmPerMapUnit', 0.5),
    ('setUseAdvancedEffects', 'useAdvancedEffects', False),
    ('setLineSpacing', 'lineSpacing', 2.5),
    ('setColumnSpace', 'columnSpace', 7.0),
    ('setTitleAlignment', 'titleAlignment', Qt.AlignRight),
])
def test_settings_store_values_unchanged(setter, getter, value):
    s = VlmLegendSettings()
    getattr(s, setter)(value)
    assert getattr(s, getter)() == value


def test_settings_colours_styles_and_copies():
    s = VlmLegendSettings()
    s.setFontColor(Qt.red)
    c = s.fontColor()
    c.setBlue(255)
    assert s.fontColor() == QColor(Qt.red)
    s.setRasterStrokeColor(QColor(1, 2, 3))
    assert s.rasterStrokeColor() == QColor(1, 2, 3)

    # a component never stored gives the default style, and the lookup stores nothing
    assert s.style(VlmLegendStyle.Hidden).margin(VlmLegendStyle.Top) == 0.0
    group = s.style(VlmLegendStyle.Group)
    f = group.font()
    f.setPointSizeF(40)
    group.setFont(f)
    assert s.style(VlmLegendStyle.Group).font().pointSizeF() != 40
    s.setStyle(VlmLegendStyle.Group, group)
    group.setMargin(VlmLegendStyle.Top, 9)
    assert s.style(VlmLegendStyle.Group).font().pointSizeF() == 40
    assert s.style(VlmLegendStyle.Group).margin(VlmLegendStyle.Top) != 9

    copy = VlmLegendSettings(s)
    s.setTitle('changed')
    s.setStyle(VlmLegendStyle.Group, VlmLegendStyle())
    assert copy.title() != 'changed' and copy.style(VlmLegendStyle.Group).font().pointSizeF() == 40
    with pytest.raises(TypeError):
        VlmLegendSettings(None)


def test_wrapping_and_text_measures():
    s = VlmLegendSettings()
    assert s.splitStringForWrapping('a|b') == ['a|b']
    s.setWrapChar('|')
    assert s.splitStringForWrapping('a|b|c') == ['a', 'b', 'c']
    font = QFont()
    font.setPointSizeF(12)
    assert s.pixelFontSize(72) == pytest.approx(25.4, rel=0.01)  # 72 points make an inch
    short, long = s.textWidthMillimeters(font, 'ab'), s.textWidthMillimeters(font, 'abababab')
    assert 0 < short < long
    assert s.fontAscentMillimeters(font) > s.fontDescentMillimeters(font) > 0
    assert 2 < s.fontHeightCharacterMM(font, 'X') < 5  # a 12 point capital is about 3 mm high
    assert s.scaledFontPixelSize(font).pixelSize() > 0


def test_draw_text_in_a_rectangle_uses_left_top_and_wrapping():
    s = VlmLegendSettings()
    image = QImage(400, 200, QImage.Format_ARGB32)
    image.fill(Qt.white)
    p = QPainter(image)
    p.scale(4, 4)  # millimetres
    font = QFont()
    font.setPointSizeF(10)
    s.drawText(p, QRectF(5, 5, 40, 40), 'word ' * 12, font)
    p.end()
    dark = [(x, y) for x in range(400) for y in range(200) if QColor(image.pixel(x, y)).value() < 128]
    xs, ys = [x for x, _ in dark], [y for _, y in dark]
    # left and top aligned inside the rectangle, wrapped to more than one line
    assert 20 <= min(xs) < 30 and 20 <= min(ys) < 40 and max(xs) <= 180 and max(ys) - min(ys) > 30
