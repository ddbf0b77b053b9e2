"""Text formats and their buffer, background and shadow settings: reference semantics of the
nested groups, copies, XML and clipboard round trips, effect ownership."""

import gc

import pytest
from PyQt5.QtCore import QMimeData, QPoint, QPointF, QSize, QSizeF, Qt
from PyQt5.QtGui import QColor, QFont, QPainter
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmBlurEffect, VlmDropShadowEffect, VlmMapUnitScale,
                        VlmReadWriteContext, VlmTextBackgroundSettings,
                        VlmTextBufferSettings, VlmTextFormat, VlmTextShadowSettings,
                        VlmUnitTypes, VlmVectorLayer)


def test_group_accessors_refer_into_the_format():
    f = VlmTextFormat()
    f.buffer().setEnabled(True)
    assert f.buffer().enabled()
    b = f.buffer()
    b.setSize(3.5)
    assert f.buffer().size() == 3.5
    f.setBuffer(VlmTextBufferSettings())
    assert b.size() == 1.0 and not b.enabled()  # the view shows the reset format

    f.background().setType(VlmTextBackgroundSettings.ShapeCircle)
    f.shadow().setScale(150)
    assert f.background().type() == VlmTextBackgroundSettings.ShapeCircle
    assert f.shadow().scale() == 150


def test_setters_copy_their_argument():
    f = VlmTextFormat()
    s = VlmTextBufferSettings()
    s.setSize(2)
    f.setBuffer(s)
    s.setSize(5)
    assert f.buffer().size() == 2

    g = VlmTextFormat(other=f)
    g.buffer().setSize(9)
    g.setSize(33)
    assert f.buffer().size() == 2 and f.size() != 33
    with pytest.raises(TypeError):
        VlmTextFormat(f, f)


def test_format_properties_and_type_errors():
    f = VlmTextFormat()
    f.setColor(Qt.red)
    assert f.color() == QColor(255, 0, 0)
    f.setSizeUnit(VlmUnitTypes.RenderPixels)
    f.setSize(20)
    assert f.toQFont().pixelSize() == 20
    with pytest.raises(TypeError):
        f.setFont("DejaVu Sans")
    f.setBlendMode(QPainter.CompositionMode_Multiply)
    assert f.containsAdvancedEffects()


def test_from_qfont_takes_size_and_unit():
    qf = QFont("DejaVu Sans")
    qf.setPointSizeF(17.5)
    f = VlmTextFormat.fromQFont(qf)
    assert (f.size(), f.sizeUnit()) == (17.5, VlmUnitTypes.RenderPoints)
    g = VlmTextFormat()
    g.setFont(qf)
    assert g.size() == 10  # setFont leaves the size alone


def _roundtrip(fmt):
    doc = QDomDocument()
    elem = fmt.writeXml(doc, VlmReadWriteContext())
    doc.appendChild(elem)
    text = doc.toString()
    doc2 = QDomDocument()
    assert doc2.setContent(text)
    out = VlmTextFormat()
    out.readXml(doc2.documentElement(), VlmReadWriteContext())
    return out, text


def test_xml_round_trip_keeps_every_group():
    f = VlmTextFormat()
    f.setSize(14.25)
    f.setSizeUnit(VlmUnitTypes.RenderMapUnits)
    f.setSizeMapUnitScale(VlmMapUnitScale(100, 5000))
    f.setColor(QColor(10, 20, 30))
    f.setOpacity(0.5)
    f.setLineHeight(1.7)
    f.buffer().setEnabled(True)
    f.buffer().setSize(0.8)
    f.buffer().setColor(QColor(1, 2, 3))
    f.buffer().setJoinStyle(Qt.MiterJoin)
    f.buffer().setPaintEffect(VlmBlurEffect())
    f.background().setEnabled(True)
    f.background().setType(VlmTextBackgroundSettings.ShapeEllipse)
    f.background().setSize(QSizeF(2, 3))
    f.background().setOffset(QPoint(2, 3))
    f.background().setFillColor(QColor(200, 100, 50))
    f.shadow().setEnabled(True)
    f.shadow().setOffsetAngle(45)
    f.shadow().setShadowPlacement(VlmTextShadowSettings.ShadowShape)
    out, text = _roundtrip(f)
    assert (out.size(), out.sizeUnit(), out.opacity(), out.lineHeight()) == \
        (14.25, VlmUnitTypes.RenderMapUnits, 0.5, 1.7)
    assert out.sizeMapUnitScale().minScale == 100 and out.sizeMapUnitScale().maxScale == 5000
    assert out.color() == QColor(10, 20, 30)
    assert out.buffer().enabled() and out.buffer().size() == 0.8
    assert out.buffer().color() == QColor(1, 2, 3) and out.buffer().joinStyle() == Qt.MiterJoin
    assert type(out.buffer().paintEffect()) is VlmBlurEffect
    bg = out.background()
    assert bg.enabled() and bg.type() == VlmTextBackgroundSettings.ShapeEllipse
    assert bg.size() == QSizeF(2, 3) and bg.offset() == QPointF(2, 3)
    assert bg.fillColor() == QColor(200, 100, 50)
    assert out.shadow().enabled() and out.shadow().offsetAngle() == 45
    assert out.shadow().shadowPlacement() == VlmTextShadowSettings.ShadowShape
    assert "text-buffer" in text and "background" in text and "shadow" in text


def test_missing_font_family_is_reported():
    doc = QDomDocument()
    assert doc.setContent('<text-style fontFamily="No Such Family Xyz" fontSize="9"/>')
    f = VlmTextFormat()
    f.readXml(doc.documentElement(), VlmReadWriteContext())
    assert not f.fontFound()
    assert f.resolvedFontFamily() and f.resolvedFontFamily() != "No Such Family Xyz"
    doc.setContent('<text-style fontFamily="DejaVu Sans" fontSize="9"/>')
    f.readXml(doc.documentElement(), VlmReadWriteContext())
    assert f.fontFound() and f.resolvedFontFamily() == "DejaVu Sans"


def test_mime_data_round_trip_and_none():
    f = VlmTextFormat()
    f.setSize(23)
    f.buffer().setEnabled(True)
    mime = f.toMimeData()
    assert isinstance(mime, QMimeData)
    back, ok = VlmTextFormat.fromMimeData(mime)
    assert ok and back.size() == 23 and back.buffer().enabled()
    empty, ok = VlmTextFormat.fromMimeData(None)
    assert not ok and isinstance(empty, VlmTextFormat)
    junk = QMimeData()
    junk.setText("not a font at all 123")
    assert VlmTextFormat.fromMimeData(junk)[1] is False


def test_paint_effect_ownership_moves_to_the_settings():
    s = VlmTextBufferSettings()
    assert s.paintEffect() is None
    s.setPaintEffect(None)
    e = VlmDropShadowEffect()
    s.setPaintEffect(e)
    del e
    gc.collect()
    got = s.paintEffect()
    assert type(got) is VlmDropShadowEffect
    copy = VlmTextBufferSettings(s)
    assert copy.paintEffect() is not None and copy.paintEffect() is not got
    bg = VlmTextBackgroundSettings()
    with pytest.raises(ValueError):
        bg.setPaintEffect(got)  # already owned by the buffer settings
    bg.setPaintEffect(VlmBlurEffect())
    assert type(bg.paintEffect()) is VlmBlurEffect


def test_background_and_shadow_argument_rules():
    sh = VlmTextShadowSettings()
    with pytest.raises(TypeError):
        sh.setOffsetGlobal(global_=True)
    sh.setOffsetGlobal(**{"global": False})
    assert sh.offsetGlobal() is False
    sh.setOffsetGlobal(True)
    assert sh.offsetGlobal() is True
    sh.setScale(150)
    assert sh.scale() == 150 and isinstance(sh.scale(), int)
    bg = VlmTextBackgroundSettings()
    bg.setOffset(QPoint(2, 3))
    assert isinstance(bg.offset(), QPointF) and bg.offset() == QPointF(2, 3)
    with pytest.raises(TypeError):
        bg.setSize(QSize(2, 3))
    bg.setOffsetUnit(units=VlmUnitTypes.RenderPixels)
    assert bg.offsetUnit() == VlmUnitTypes.RenderPixels
    assert VlmTextBackgroundSettings.ShapeSVG == 4
    assert VlmTextShadowSettings.ShadowShape == 3


def test_read_from_older_layer_properties():
    layer = VlmVectorLayer("Point", "old", "memory")
    layer.setCustomProperty("labeling/fontSize", 18)
    layer.setCustomProperty("labeling/bufferDraw", True)
    layer.setCustomProperty("labeling/bufferSize", 2.5)
    layer.setCustomProperty("labeling/shadowDraw", True)
    layer.setCustomProperty("labeling/shapeDraw", True)
    layer.setCustomProperty("labeling/shapeType", 2)
    f = VlmTextFormat()
    f.readFromLayer(layer)
    assert f.size() == 18
    assert f.buffer().enabled() and f.buffer().size() == 2.5
    assert f.shadow().enabled()
    assert f.background().enabled() and f.background().type() == VlmTextBackgroundSettings.ShapeEllipse
    f.readFromLayer(None)  # no layer: nothing changes
    assert f.size() == 18
