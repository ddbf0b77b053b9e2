"""Conditional styles: matching by rule, previews and icons, the layer's own styles and XML."""

import gc

import pytest
from PyQt5.QtCore import Qt
from PyQt5.QtGui import QColor, QFont, QImage
from PyQt5.QtWidgets import QApplication
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmConditionalLayerStyles, VlmConditionalStyle, VlmExpressionContext,
                        VlmExpressionContextScope, VlmMarkerSymbol, VlmReadWriteContext,
                        VlmVectorLayer)

_APP = QApplication.instance() or QApplication([])


def context():
    return VlmExpressionContext([VlmExpressionContextScope()])


def test_setters_make_the_style_valid():
    s = VlmConditionalStyle()
    assert not s.isValid() and s.symbol() is None
    s.setName('')
    assert s.isValid()
    s = VlmConditionalStyle(rule='@value > 5')
    assert s.isValid() and s.rule() == '@value > 5'
    s.setBackgroundColor(QColor(255, 0, 0))
    s.setTextColor(Qt.blue)
    assert s.validBackgroundColor() and s.validTextColor()
    s.setBackgroundColor(QColor(0, 0, 0, 0))
    assert not s.validBackgroundColor()
    with pytest.raises(TypeError):
        s.setFont(None)
    assert VlmConditionalStyle(other=s).rule() == '@value > 5'


@pytest.mark.parametrize('rule, value, matches', [
    ('@value > 5', 7, True),
    ('@value > 5', 3, False),
    ("@value = 'red'", 'red', True),
    ('@value IS NULL', None, True),
])
def test_matches(rule, value, matches):
    ctx = context()
    assert VlmConditionalStyle(rule).matches(value, ctx) is matches
    assert ctx.variable('value') == value


def test_matching_styles_and_compress():
    big = VlmConditionalStyle('@value > 10')
    big.setBackgroundColor(QColor('red'))
    even = VlmConditionalStyle('@value % 2 = 0')
    even.setTextColor(QColor('blue'))
    font = QFont()
    font.setBold(True)
    even.setFont(font)
    styles = [big, even]
    assert [s.rule() for s in VlmConditionalStyle.matchingConditionalStyles(styles, 12, context())] == [big.rule(), even.rule()]
    assert VlmConditionalStyle.matchingConditionalStyle(styles, 4, context()).rule() == even.rule()
    assert not VlmConditionalStyle.matchingConditionalStyle([], 4, context()).isValid()
    merged = VlmConditionalStyle.compressStyles(styles)
    assert merged.backgroundColor() == QColor('red') and merged.textColor() == QColor('blue')
    assert merged.font().bold()
    with pytest.raises(TypeError, match='index 1'):
        VlmConditionalStyle.compressStyles([big, 'x'])


def test_symbol_copy_icon_and_preview():
    s = VlmConditionalStyle('@value > 1')
    s.setSymbol(None)
    symbol = VlmMarkerSymbol.createSimple({'color': '255,0,0', 'size': '4'})
    s.setSymbol(symbol)
    del symbol
    gc.collect()
    assert isinstance(s.symbol(), VlmMarkerSymbol)
    icon = s.icon().toImage()
    assert not icon.isNull()
    centre = icon.pixelColor(icon.width() // 2, icon.height() // 2)
    assert centre.red() > 200 and centre.green() < 60
    s.setBackgroundColor(QColor(0, 255, 0))
    preview = s.renderPreview().toImage()
    corner = preview.pixelColor(preview.width() - 2, 1)
    assert corner.green() > 200 and corner.red() < 60


def test_layer_styles_in_place_and_xml(tmp_path):
    layer = VlmVectorLayer('Point?crs=EPSG:4326&field=pop:integer', 'l', 'memory')
    styles = layer.conditionalStyles()
    row = VlmConditionalStyle('@value > 100')
    row.setName('big')
    row.setBackgroundColor(QColor(10, 20, 30))
    styles.setRowStyles([row])
    field = VlmConditionalStyle('@value < 0')
    field.setTextColor(QColor('red'))
    field.setSymbol(VlmMarkerSymbol.createSimple({'color': '0,0,255'}))
    layer.conditionalStyles().setFieldStyles('pop', [field])
    taken = layer.conditionalStyles().rowStyles()
    taken[0].setName('changed')
    assert layer.conditionalStyles().rowStyles()[0].name() == 'big'
    with pytest.raises(TypeError):
        styles.setRowStyles('abc')

    path = str(tmp_path / 'styles.vst')
    assert layer.saveNamedStyle(path)[1]
    other = VlmVectorLayer('Point?crs=EPSG:4326&field=pop:integer', 'o', 'memory')
    assert other.loadNamedStyle(path)[1]
    (back,) = other.conditionalStyles().rowStyles()
    assert back.name() == 'big' and back.rule() == '@value > 100'
    assert back.backgroundColor() == QColor(10, 20, 30)
    (f,) = other.conditionalStyles().fieldStyles('pop')
    assert f.textColor() == QColor('red') and f.symbol() is not None
    assert other.conditionalStyles().fieldStyles('missing') == []

    # the XML written by the styles is read back on its own too
    doc = QDomDocument()
    node = doc.createElement('layer')
    doc.appendChild(node)
    assert styles.writeXml(node, doc, VlmReadWriteContext())
    copy = VlmConditionalLayerStyles()
    assert copy.readXml(node, VlmReadWriteContext())
    assert copy.rowStyles()[0].name() == 'big'
    assert VlmConditionalLayerStyles(copy).fieldStyles('pop')[0].rule() == '@value < 0'
