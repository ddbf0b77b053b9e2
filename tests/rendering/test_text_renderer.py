"""The text renderer draws text with its buffer, background and shadow through painter paths,
measures text, and the font utilities find and describe fonts."""

import pytest
from PyQt5.QtCore import QPoint, QPointF, QRect, QRectF, QSizeF
from PyQt5.QtGui import QColor, QFont, QFontMetricsF
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmFontUtils, VlmMapUnitScale, VlmTextBackgroundSettings, VlmTextFormat,
                        VlmTextRenderer, VlmTextShadowSettings, VlmUnitTypes)


def fmt(size=20, color=QColor(0, 0, 0)):
    f = VlmTextFormat()
    f.setSize(size)
    f.setSizeUnit(VlmUnitTypes.RenderPixels)
    f.setColor(color)
    return f


def pixels(image, pred):
    return [(x, y) for y in range(image.height()) for x in range(image.width()) if pred(QColor.fromRgba(image.pixel(x, y)))]


def ink(image):
    return pixels(image, lambda c: c.alpha() > 100)


def bbox(points):
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return min(xs), min(ys), max(xs), max(ys)


def test_point_origin_is_the_baseline(canvas):
    VlmTextRenderer.drawText(QPoint(10, 60), 0, VlmTextRenderer.AlignLeft, ["Hg"], canvas.context, fmt())
    x0, y0, x1, y1 = bbox(ink(canvas.finish()))
    assert 9 <= x0 <= 14 and y0 < 60 < y1  # the descender of g goes below the baseline
    assert 60 - y0 > y1 - 60


def test_rect_text_starts_at_the_top_and_aligns(canvas):
    VlmTextRenderer.drawText(QRectF(0, 10, 100, 50), 0, VlmTextRenderer.AlignRight, ["ab"], canvas.context, fmt())
    x0, y0, x1, y1 = bbox(ink(canvas.finish()))
    assert x1 >= 95 and x0 > 60 and 10 <= y0 <= 20


def test_rectangle_overload_refuses_qrect(canvas):
    with pytest.raises(TypeError):
        VlmTextRenderer.drawText(QRect(0, 0, 10, 10), 0, VlmTextRenderer.AlignLeft, ["a"], canvas.context, fmt())


def test_buffer_background_and_shadow_are_drawn(canvas):
    plain = fmt(color=QColor(0, 0, 0))
    buffered = fmt(color=QColor(0, 0, 0))
    buffered.buffer().setEnabled(True)
    buffered.buffer().setSize(3)
    buffered.buffer().setSizeUnit(VlmUnitTypes.RenderPixels)
    buffered.buffer().setColor(QColor(255, 0, 0))
    VlmTextRenderer.drawText(QPointF(5, 40), 0, VlmTextRenderer.AlignLeft, ["Text"], canvas.context, buffered)
    img = canvas.finish()
    reds = pixels(img, lambda c: c.alpha() > 200 and c.red() > 200 and c.green() < 80)
    blacks = pixels(img, lambda c: c.alpha() > 200 and c.red() < 60)
    assert reds and blacks
    rb, bb = bbox(reds), bbox(blacks)
    assert rb[0] < bb[0] and rb[2] > bb[2]  # the halo surrounds the letters


def test_background_shape_fills_behind_the_text():
    from conftest import Canvas
    c = Canvas(120, 80)
    f = fmt(color=QColor(0, 0, 0))
    f.background().setEnabled(True)
    f.background().setType(VlmTextBackgroundSettings.ShapeRectangle)
    f.background().setSizeType(VlmTextBackgroundSettings.SizeBuffer)
    f.background().setSize(QSizeF(1, 1))  # 1 mm margin = 10 px here
    f.background().setSizeUnit(VlmUnitTypes.RenderMillimeters)
    f.background().setFillColor(QColor(0, 0, 255))
    VlmTextRenderer.drawText(QPointF(30, 50), 0, VlmTextRenderer.AlignLeft, ["ab"], c.context, f)
    img = c.finish()
    blues = pixels(img, lambda q: q.alpha() > 200 and q.blue() > 200 and q.red() < 50)
    x0, y0, x1, y1 = bbox(blues)
    assert x0 <= 21 and x0 >= 18  # 10 px left of the text's box
    # drawing only the text part leaves the background out
    c2 = Canvas(120, 80)
    VlmTextRenderer.drawPart(QPointF(30, 50), 0, VlmTextRenderer.AlignLeft, ["ab"], c2.context, f, VlmTextRenderer.Text)
    assert not pixels(c2.finish(), lambda q: q.alpha() > 200 and q.blue() > 200 and q.red() < 50)


def test_shadow_is_offset_below_right():
    from conftest import Canvas
    c = Canvas(120, 80)
    f = fmt(color=QColor(255, 255, 255))
    f.shadow().setEnabled(True)
    f.shadow().setColor(QColor(0, 0, 0))
    f.shadow().setOpacity(1.0)
    f.shadow().setBlurRadius(0)
    f.shadow().setOffsetAngle(135)
    f.shadow().setOffsetDistance(0.5)  # 5 px
    f.shadow().setBlendMode(f.blendMode())
    VlmTextRenderer.drawText(QPointF(20, 50), 0, VlmTextRenderer.AlignLeft, ["II"], c.context, f)
    img = c.finish()
    dark = pixels(img, lambda q: q.alpha() > 200 and q.red() < 60)
    white = pixels(img, lambda q: q.alpha() > 200 and q.red() > 200)
    assert dark and white
    assert bbox(dark)[2] > bbox(white)[2] and bbox(dark)[3] > bbox(white)[3]


def test_measures(canvas):
    f = fmt(size=20)
    assert VlmTextRenderer.textWidth(canvas.context, f, []) == 0
    w1 = VlmTextRenderer.textWidth(canvas.context, f, ["ab"])
    w2 = VlmTextRenderer.textWidth(canvas.context, f, ["ab", "abab"])
    assert 0 < w1 < w2
    h1 = VlmTextRenderer.textHeight(canvas.context, f, ["a"], VlmTextRenderer.Rect)
    h2 = VlmTextRenderer.textHeight(canvas.context, f, ["a", "b"], VlmTextRenderer.Rect)
    assert h2 > h1 > VlmTextRenderer.textHeight(canvas.context, f, ["a"], VlmTextRenderer.Point)
    fm = VlmTextRenderer.fontMetrics(canvas.context, f)
    assert isinstance(fm, QFontMetricsF) and abs(fm.height() - h1) < 1e-6
    assert VlmTextRenderer.sizeToPixel(10, canvas.context, VlmUnitTypes.RenderMillimeters) == 100
    assert VlmTextRenderer.sizeToPixel(10, canvas.context, VlmUnitTypes.RenderMillimeters) == \
        VlmTextRenderer.sizeToPixel(10, canvas.context, VlmUnitTypes.RenderMillimeters, VlmMapUnitScale())


def test_enormous_sizes_are_bounded(canvas):
    f = fmt(size=1e12)
    f.buffer().setEnabled(True)
    f.buffer().setSize(1e12)
    VlmTextRenderer.drawText(QPointF(0, 50), 0, VlmTextRenderer.AlignLeft, ["x" * 20000], canvas.context, f)
    assert VlmTextRenderer.textWidth(canvas.context, f, ["x"]) < 1e7


# --- font utilities --------------------------------------------------------------------------

def test_font_families_and_styles():
    family = VlmFontUtils.standardTestFontFamily()
    assert VlmFontUtils.fontFamilyOnSystem(family)
    assert not VlmFontUtils.fontFamilyOnSystem("No Such Family Xyz")
    assert VlmFontUtils.fontFamilyHasStyle(family, "Bold")
    assert VlmFontUtils.fontFamilyMatchOnSystem(family) == (True, True)
    chosen = "y"
    assert VlmFontUtils.fontFamilyMatchOnSystem("x", chosen) == (False, False) and chosen == "y"
    assert VlmFontUtils.loadStandardTestFonts(["Bold"])
    f = VlmFontUtils.getStandardTestFont()
    assert f.family() == family and f.pointSize() == 12 and not f.bold()
    bold = VlmFontUtils.getStandardTestFont("Bold", 20)
    assert bold.bold() and bold.pointSize() == 20
    g = QFont(family, 11)
    assert VlmFontUtils.updateFontViaStyle(g, "Bold") and g.bold()
    assert not VlmFontUtils.updateFontViaStyle(g, "Nonexistent")
    assert VlmFontUtils.updateFontViaStyle(g, "Nonexistent", True)


def test_font_xml_css_and_mime():
    src = QFont("DejaVu Sans", 14)
    src.setItalic(True)
    doc = QDomDocument()
    parent = doc.createElement("p")
    parent.appendChild(VlmFontUtils.toXmlElement(src, doc, "labelFont"))
    f = QFont()
    assert VlmFontUtils.setFromXmlChildNode(f, parent, "labelFont") is True
    assert f.italic() and f.pointSize() == 14  # the caller's font itself changed
    assert not VlmFontUtils.setFromXmlChildNode(QFont(), parent, "missing")
    css = VlmFontUtils.asCSS(src, 2.0)
    assert 'font-family: "DejaVu Sans"' in css and "font-size: 28px" in css and "italic" in css
    back, ok = VlmFontUtils.fromMimeData(VlmFontUtils.toMimeData(src))
    assert ok and back.italic() and back.pointSize() == 14
    assert VlmFontUtils.fromMimeData(None)[1] is False
    VlmFontUtils.addRecentFontFamily("DejaVu Serif")
    VlmFontUtils.addRecentFontFamily("DejaVu Sans")
    assert VlmFontUtils.recentFontFamilies()[:2] == ["DejaVu Sans", "DejaVu Serif"]
    assert VlmFontUtils.untranslateNamedStyle(VlmFontUtils.translateNamedStyle("Bold Italic")) == "Bold Italic"
