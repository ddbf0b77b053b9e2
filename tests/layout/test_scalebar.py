"""Scale bars: the settings value, the scale bar context, the four renderer styles drawn on an
image, Python styles, and the scale bar item with its XML, undo and deprecated font members."""

import warnings

import sip
import pytest
from PyQt5.QtCore import QRectF, QSizeF, Qt
from PyQt5.QtGui import QBrush, QColor, QFont, QImage, QPainter, QPen
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmDoubleBoxScaleBarRenderer, VlmLayout, VlmLayoutItem,
                        VlmLayoutItemScaleBar, VlmLayoutPoint, VlmLayoutSize,
                        VlmNumericScaleBarRenderer, VlmReadWriteContext, VlmRenderContext,
                        VlmScaleBarRenderer, VlmScaleBarSettings, VlmSingleBoxScaleBarRenderer,
                        VlmTextFormat, VlmTicksScaleBarRenderer, VlmUnitTypes)

GREEN = QColor(0, 255, 0)


@pytest.fixture(autouse=True)
def gui(app):
    """Text is measured and drawn with fonts, which need the application object."""
    return app


# --- settings ---------------------------------------------------------------------------------

def test_settings_defaults():
    s = VlmScaleBarSettings()
    assert (s.numberOfSegments(), s.numberOfSegmentsLeft(), s.unitsPerSegment(), s.mapUnitsPerScaleBarUnit()) == (2, 0, 0.0, 1.0)
    assert s.segmentSizeMode() == VlmScaleBarSettings.SegmentSizeFixed
    assert (s.minimumBarWidth(), s.maximumBarWidth(), s.unitLabel()) == (50.0, 150.0, '')
    assert (s.height(), s.labelBarSpace(), s.boxContentSpace()) == (3.0, 3.0, 1.0)
    assert s.alignment() == VlmScaleBarSettings.AlignLeft and s.units() == VlmUnitTypes.DistanceMeters
    assert s.lineJoinStyle() == Qt.MiterJoin and s.lineCapStyle() == Qt.SquareCap
    pen = s.pen()
    assert (pen.color(), pen.widthF(), pen.joinStyle(), pen.capStyle()) == (QColor(0, 0, 0), 0.3, Qt.MiterJoin, Qt.SquareCap)
    assert (s.brush().color(), s.brush().style()) == (QColor(0, 0, 0), Qt.SolidPattern)
    assert (s.brush2().color(), s.brush2().style()) == (QColor(255, 255, 255), Qt.SolidPattern)
    fmt = s.textFormat()
    assert (fmt.size(), fmt.sizeUnit(), fmt.color()) == (12.0, VlmUnitTypes.RenderPoints, QColor(0, 0, 0))


def test_settings_pen_and_brushes_follow_their_fields():
    s = VlmScaleBarSettings()
    red = QPen(QColor(255, 0, 0))
    red.setWidthF(2)
    s.setPen(red)
    assert s.lineColor() == QColor(0, 0, 0) and s.lineWidth() == 0.3
    s.setLineWidth(1.0)
    assert s.pen().widthF() == 1.0 and s.pen().color() == QColor(255, 0, 0)
    s.setLineColor(Qt.blue)
    assert s.pen().color() == QColor(Qt.blue)

    s.setBrush(QBrush(QColor(1, 1, 1), Qt.Dense4Pattern))
    assert s.fillColor() == QColor(0, 0, 0)
    s.setFillColor(QColor(9, 9, 9))
    assert (s.brush().color(), s.brush().style()) == (QColor(9, 9, 9), Qt.Dense4Pattern)
    s.setFillColor2(Qt.blue)
    assert s.brush2().color() == QColor(Qt.blue)

    copy = VlmScaleBarSettings(s)
    assert copy.pen().color() == QColor(Qt.blue) and copy.pen().widthF() == 1.0


@pytest.mark.parametrize('make, size, unit', [
    (lambda f: f.setPointSizeF(10), 10.0, VlmUnitTypes.RenderPoints),
    (lambda f: f.setPixelSize(16), 16.0, VlmUnitTypes.RenderPixels),
])
def test_settings_font_rule(make, size, unit):
    s = VlmScaleBarSettings()
    font = QFont('Serif')
    make(font)
    with warnings.catch_warnings():
        warnings.simplefilter('ignore', DeprecationWarning)
        s.setFont(font)
        assert s.font().family() == 'Serif'
    assert (s.textFormat().size(), s.textFormat().sizeUnit()) == (size, unit)
    assert s.textFormat().font().family() == 'Serif'


def test_settings_text_format_is_its_own():
    s = VlmScaleBarSettings()
    before = VlmScaleBarSettings(s)
    s.textFormat().setSize(20)
    assert s.textFormat().size() == 20 and before.textFormat().size() == 12
    fmt = VlmTextFormat()
    fmt.setColor(QColor(1, 2, 3))
    s.setTextFormat(fmt)
    fmt.setColor(QColor(4, 5, 6))
    assert s.textFormat().color() == QColor(1, 2, 3)


def test_settings_deprecated_members():
    s = VlmScaleBarSettings()
    with warnings.catch_warnings():
        warnings.simplefilter('error', DeprecationWarning)
        with pytest.raises(DeprecationWarning):
            s.font()
        with pytest.raises(DeprecationWarning):
            s.setFontColor(QColor(255, 0, 0))
    assert s.textFormat().color() == QColor(0, 0, 0)
    with pytest.warns(DeprecationWarning):
        s.setFontColor(QColor(255, 0, 0))
    assert s.textFormat().color() == QColor(255, 0, 0)


def test_scale_bar_context():
    c = VlmScaleBarRenderer.ScaleBarContext()
    assert (c.segmentWidth, c.size.width(), c.size.height(), c.scale) == (0.0, -1.0, -1.0, 1.0)
    c.size.setWidth(5.0)
    assert c.size.width() == 5.0
    c.scale = 2
    assert c.scale == 2.0 and isinstance(c.scale, float)
    with pytest.raises(TypeError):
        c.scale = 'big'
    assert c.scale == 2.0
    c.size = QSizeF(3, 4)
    copy = VlmScaleBarRenderer.ScaleBarContext(c)
    c.segmentWidth = 9
    assert (copy.segmentWidth, copy.size.height(), copy.scale) == (0.0, 4.0, 2.0)


# --- renderers --------------------------------------------------------------------------------

def draw(renderer, settings, segment_width=20.0, scale=25000.0, size=(120, 20), px_per_mm=4.0):
    image = QImage(int(size[0] * px_per_mm), int(size[1] * px_per_mm), QImage.Format_ARGB32)
    image.fill(GREEN)
    painter = QPainter(image)
    context = VlmRenderContext.fromQPainter(painter)
    context.setScaleFactor(px_per_mm)
    scale_context = VlmScaleBarRenderer.ScaleBarContext()
    scale_context.segmentWidth = segment_width
    scale_context.scale = scale
    renderer.draw(context, settings, scale_context)
    painter.end()
    return image


def rgb(image, x_mm, y_mm, px_per_mm=4.0):
    return QColor(image.pixel(int(x_mm * px_per_mm), int(y_mm * px_per_mm))).getRgb()[:3]


def plain_settings():
    s = VlmScaleBarSettings()
    s.setUnitsPerSegment(100)
    s.setFillColor(QColor(255, 0, 0))
    s.setFillColor2(QColor(0, 0, 255))
    return s


def bar_geometry(renderer, settings):
    """The x (mm) where the bar starts and the y (mm) of its middle."""
    box = renderer.calculateBoxSize(settings, VlmScaleBarRenderer.ScaleBarContext())
    start = settings.boxContentSpace() + renderer.firstLabelXOffset(settings, VlmRenderContext())
    middle = box.height() - settings.boxContentSpace() - settings.lineWidth() - settings.height() / 2
    return start, middle


def test_single_box_alternates_the_fills():
    s = plain_settings()
    r = VlmSingleBoxScaleBarRenderer()
    with warnings.catch_warnings():
        warnings.simplefilter('ignore', DeprecationWarning)
        start, middle = bar_geometry(r, s)
    image = draw(r, s)
    assert rgb(image, start + 10, middle) == (255, 0, 0)
    assert rgb(image, start + 30, middle) == (0, 0, 255)
    assert rgb(image, start + 45, middle) == GREEN.getRgb()[:3]


def test_double_box_rows_are_opposite():
    s = plain_settings()
    s.setHeight(4)
    r = VlmDoubleBoxScaleBarRenderer()
    start, middle = bar_geometry(r, s)
    image = draw(r, s)
    assert rgb(image, start + 10, middle - 1) == (255, 0, 0)
    assert rgb(image, start + 10, middle + 1) == (0, 0, 255)
    assert rgb(image, start + 30, middle - 1) == (0, 0, 255)


@pytest.mark.parametrize('position, name, line_offset', [
    (VlmTicksScaleBarRenderer.TicksMiddle, 'Line Ticks Middle', 0.0),
    (VlmTicksScaleBarRenderer.TicksDown, 'Line Ticks Down', -1.5),
    (VlmTicksScaleBarRenderer.TicksUp, 'Line Ticks Up', 1.5),
])
def test_ticks_styles(position, name, line_offset):
    s = plain_settings()
    s.setLineWidth(0.5)
    r = VlmTicksScaleBarRenderer()
    r.setTickPosition(position)
    assert r.name() == name
    start, middle = bar_geometry(r, s)
    image = draw(r, s)
    assert rgb(image, start + 10, middle + line_offset) == (0, 0, 0)      # the line
    assert rgb(image, start + 20, middle + 0.9) == (0, 0, 0)              # a tick
    assert rgb(image, start + 10, middle - line_offset + (0.9 if line_offset == 0 else 0)) == GREEN.getRgb()[:3]


def test_numeric_style_writes_the_scale():
    s = plain_settings()
    r = VlmNumericScaleBarRenderer()
    image = draw(r, s, scale=25000)
    inked = [x for x in range(image.width()) for y in range(image.height())
             if QColor(image.pixel(x, y)).getRgb()[:3] == (0, 0, 0)]
    assert inked
    # "1:25,000" is much wider than "1:1".
    narrow = draw(r, s, scale=1)
    narrow_inked = [x for x in range(narrow.width()) for y in range(narrow.height())
                    if QColor(narrow.pixel(x, y)).getRgb()[:3] == (0, 0, 0)]
    assert max(inked) > max(narrow_inked) + 20
    wide_box = r.calculateBoxSize(s, make_context(scale=25000))
    assert wide_box.width() > r.calculateBoxSize(s, make_context(scale=1)).width()
    assert wide_box != VlmScaleBarRenderer.calculateBoxSize(r, s, make_context(scale=25000))


def make_context(segment_width=0.0, scale=1.0):
    c = VlmScaleBarRenderer.ScaleBarContext()
    c.segmentWidth = segment_width
    c.scale = scale
    return c


def test_segments_and_labels():
    s = plain_settings()
    s.setNumberOfSegments(3)
    s.setNumberOfSegmentsLeft(2)
    r = VlmSingleBoxScaleBarRenderer()
    c = make_context(segment_width=10)
    assert r.segmentPositions(c, s) == [0.0, 5.0, 10.0, 20.0, 30.0]
    assert r.segmentWidths(c, s) == [5.0, 5.0, 10.0, 10.0, 10.0]
    assert r.firstLabelString(s) == '100'
    s.setNumberOfSegmentsLeft(0)
    assert r.firstLabelString(s) == '0'
    # The box grows with the bar: three more segments of 10 mm.
    short = r.calculateBoxSize(s, c)
    s.setNumberOfSegments(6)
    assert r.calculateBoxSize(s, c).width() == pytest.approx(short.width() + 30, abs=3)


def test_style_names_and_copies():
    assert VlmSingleBoxScaleBarRenderer().name() == 'Single Box'
    assert VlmNumericScaleBarRenderer().name() == 'Numeric'
    assert VlmDoubleBoxScaleBarRenderer().name() == 'Double Box'
    ticks = VlmTicksScaleBarRenderer()
    assert ticks.tickPosition() == VlmTicksScaleBarRenderer.TicksMiddle
    ticks.setTickPosition(VlmTicksScaleBarRenderer.TicksUp)
    assert VlmTicksScaleBarRenderer(ticks).tickPosition() == VlmTicksScaleBarRenderer.TicksUp
    with pytest.raises(TypeError):
        VlmScaleBarRenderer()
    with pytest.raises(TypeError, match='abstract'):
        VlmScaleBarRenderer.name(ticks)


def test_first_label_offset_deprecation():
    s = plain_settings()
    r = VlmTicksScaleBarRenderer()
    with pytest.warns(DeprecationWarning, match='VlmTicksScaleBarRenderer|firstLabelXOffset'):
        mm = r.firstLabelXOffset(s)
    context = VlmRenderContext()
    context.setScaleFactor(10)
    with warnings.catch_warnings():
        warnings.simplefilter('error', DeprecationWarning)
        assert r.firstLabelXOffset(s, context) == pytest.approx(mm * 10)


def test_python_styles():
    class Named(VlmSingleBoxScaleBarRenderer):
        def name(self):
            return 'Mine'

    named = Named()
    s = plain_settings()
    assert named.name() == 'Mine'
    base = VlmSingleBoxScaleBarRenderer().calculateBoxSize(s, make_context(10))
    assert named.calculateBoxSize(s, make_context(10)) == base
    start, middle = bar_geometry(named, s)
    assert rgb(draw(named, s), start + 10, middle) == (255, 0, 0)


# --- the scale bar item -----------------------------------------------------------------------

def test_item_type_and_construction(layout):
    bar = VlmLayoutItemScaleBar(layout)
    assert bar.type() == 65646 and isinstance(bar, VlmLayoutItem)
    layout.addLayoutItem(bar)
    found = [i for i in layout.items() if isinstance(i, VlmLayoutItem) and i.type() == 65646]
    assert found and type(found[0]) is VlmLayoutItemScaleBar
    with pytest.raises(TypeError):
        VlmLayoutItemScaleBar('text')
    made = VlmLayoutItemScaleBar.create(layout)
    assert type(made) is VlmLayoutItemScaleBar and sip.ispyowned(made) and made.type() == 65646


def test_item_inline_settings(layout):
    bar = VlmLayoutItemScaleBar(layout)
    bar.attemptResize(VlmLayoutSize(30, 10))
    bar.setHeight(5.0)
    assert bar.height() == 5.0 and bar.sizeWithUnits().width() == 30
    bar.setLineColor(Qt.red)
    bar.setLineWidth(0.5)
    assert bar.lineColor() == QColor(Qt.red) and bar.pen().color() == QColor(Qt.red) and bar.pen().widthF() == 0.5
    bar.setFillColor2(Qt.blue)
    assert bar.fillColor2() == QColor(Qt.blue) and bar.brush2().color() == QColor(Qt.blue)
    assert bar.brush().color() == QColor(0, 0, 0)
    bar.setFillColor(Qt.green)
    assert bar.fillColor() == QColor(Qt.green)
    pen = bar.pen()
    pen.setColor(QColor(1, 1, 1))
    fmt = bar.textFormat()
    fmt.setSize(40)
    assert bar.pen().color() == QColor(Qt.red) and bar.textFormat().size() == 12
    with pytest.raises(TypeError):
        bar.setFont(None)
    with pytest.raises(TypeError):
        bar.setTextFormat(None)


def test_item_styles_and_sizes(layout):
    bar = VlmLayoutItemScaleBar(layout)
    layout.addLayoutItem(bar)
    assert bar.style() == 'Single Box'
    for name in ('Double Box', 'Line Ticks Middle', 'Line Ticks Down', 'Line Ticks Up', 'Numeric', 'Single Box'):
        bar.setStyle(name)
        assert bar.style() == name
    bar.setStyle('No Such Style')
    assert bar.style() == 'Single Box'
    minimum = bar.minimumSize()
    assert minimum.units() == VlmUnitTypes.LayoutMillimeters and minimum.width() > 0
    # Resizing to the minimum width keeps a taller height.
    bar.attemptResize(VlmLayoutSize(100, 40))
    bar.resizeToMinimumWidth()
    assert bar.sizeWithUnits().width() == pytest.approx(minimum.width()) and bar.sizeWithUnits().height() == 40
    bar.setUnitLabel('km')
    bar.update()
    assert bar.sizeWithUnits().width() > minimum.width()
    bar.applyDefaultSize()
    assert bar.units() == VlmUnitTypes.DistanceMeters and bar.unitLabel() == 'm'
    bar.refreshDataDefinedProperty()


def test_item_deprecated_font_members(layout):
    bar = VlmLayoutItemScaleBar(layout)
    with warnings.catch_warnings():
        warnings.simplefilter('error', DeprecationWarning)
        for call in (bar.font, bar.fontColor, lambda: bar.setFont(QFont('Serif')), lambda: bar.setFontColor(Qt.red)):
            with pytest.raises(DeprecationWarning):
                call()
    assert bar.textFormat().color() == QColor(0, 0, 0) and bar.textFormat().font().family() != 'Serif'
    with pytest.warns(DeprecationWarning):
        bar.setFontColor(Qt.red)
    assert bar.textFormat().color() == QColor(Qt.red)


def test_item_xml_round_trip_draw_and_undo(layout):
    bar = VlmLayoutItemScaleBar(layout)
    bar.setId('bar')
    bar.attemptMove(VlmLayoutPoint(10, 10))
    layout.addLayoutItem(bar)
    bar.setStyle('Double Box')
    bar.setNumberOfSegments(3)
    bar.setNumberOfSegmentsLeft(1)
    bar.setUnitsPerSegment(250)
    bar.setUnits(VlmUnitTypes.DistanceKilometers)
    bar.setUnitLabel('km')
    bar.setFillColor(QColor(200, 0, 0))
    bar.setFillColor2(QColor(0, 0, 200))
    fmt = bar.textFormat()
    fmt.setSize(7)
    fmt.setColor(QColor(0, 80, 0))
    bar.setTextFormat(fmt)

    doc = QDomDocument()
    doc.appendChild(layout.writeXml(doc, VlmReadWriteContext()))
    # A scale bar read from a file keeps the segment width measured when it was written.
    elements = doc.elementsByTagName('LayoutItem')
    for i in range(elements.count()):
        e = elements.at(i).toElement()
        if e.attribute('type') == '65646':
            assert e.attribute('style') == 'Double Box' and e.attribute('numSegments') == '3'
            e.setAttribute('segmentMillimeters', '15')
    copy = VlmLayout(layout.project())
    assert copy.readXml(doc.documentElement(), doc, VlmReadWriteContext())
    restored = copy.itemById('bar')
    assert type(restored) is VlmLayoutItemScaleBar
    assert (restored.style(), restored.numberOfSegments(), restored.numberOfSegmentsLeft()) == ('Double Box', 3, 1)
    assert (restored.unitsPerSegment(), restored.units(), restored.unitLabel()) == (250, VlmUnitTypes.DistanceKilometers, 'km')
    assert restored.fillColor() == QColor(200, 0, 0) and restored.textFormat().size() == 7
    assert restored.textFormat().color() == QColor(0, 80, 0)

    restored.resizeToMinimumWidth()
    image = QImage(int(130 * 4), int(40 * 4), QImage.Format_ARGB32)
    image.fill(GREEN)
    copy.renderContext().setDpi(4 * 25.4)
    painter = QPainter(image)
    copy.render(painter, QRectF(0, 0, image.width(), image.height()), QRectF(0, 0, 130, 40))
    painter.end()
    colours = {QColor(image.pixel(x, y)).getRgb()[:3] for x in range(0, image.width(), 2) for y in range(0, image.height(), 2)}
    assert {(200, 0, 0), (0, 0, 200)} <= colours
    # Four segments of 15 mm (one left, three right) at 4 px a millimetre: about 240 px of bar.
    bar_columns = [x for x in range(image.width()) if any(QColor(image.pixel(x, y)).getRgb()[:3] in ((200, 0, 0), (0, 0, 200)) for y in range(image.height()))]
    assert max(bar_columns) - min(bar_columns) == pytest.approx(240, abs=4)

    bar.beginCommand('segments', VlmLayoutItem.UndoScaleBarSegments)
    bar.setNumberOfSegments(5)
    bar.endCommand()
    layout.undoStack().stack().undo()
    assert layout.itemById('bar').numberOfSegments() == 3
    layout.undoStack().stack().redo()
    assert layout.itemById('bar').numberOfSegments() == 5


def test_python_style_calling_the_abstract_base_gets_an_error():
    class Forwarding(VlmScaleBarRenderer):
        def name(self):
            return super().name()

        def draw(self, context, settings, scale_context):
            super().draw(context, settings, scale_context)

    style = Forwarding()
    with pytest.raises(NotImplementedError, match='abstract'):
        style.name()
    image = QImage(40, 40, QImage.Format_ARGB32)
    painter = QPainter(image)
    try:
        with pytest.raises(NotImplementedError, match='abstract'):
            style.draw(VlmRenderContext.fromQPainter(painter), plain_settings(), make_context())
    finally:
        painter.end()


def test_colour_arguments_refuse_integers_outside_the_global_colours(layout):
    s = VlmScaleBarSettings()
    bar = VlmLayoutItemScaleBar(layout)
    for setter in (s.setFillColor, s.setLineColor, s.setBrush, s.setBrush2, s.setPen, bar.setFillColor2,
                   VlmTextFormat().setColor):
        with pytest.raises(TypeError):
            setter(Qt.GlobalColor(2147483647))
    s.setBrush(Qt.red)
    s.setPen(QColor(0, 0, 255))
    s.setBrush2(QBrush(Qt.blue, Qt.CrossPattern))
    assert s.brush().color() == QColor(Qt.red) and s.pen().color() == QColor(0, 0, 255)
    assert s.brush2().style() == Qt.CrossPattern
    with pytest.raises(TypeError):
        s.setPen(None)


class Stripe(VlmScaleBarRenderer):
    """A style written in Python: one magenta stripe over the whole box."""

    def __init__(self):
        super().__init__()
        self.calls = 0

    def name(self):
        return 'Stripe'

    def draw(self, context, settings, scale_context):
        self.calls += 1
        p = context.painter()
        p.fillRect(QRectF(0, 0, 40 * context.scaleFactor(), 5 * context.scaleFactor()), QColor(255, 0, 255))

    def calculateBoxSize(self, settings, scale_context):
        return QSizeF(40, 5)


def render_item(layout, size_mm=(60, 20), px_per_mm=4):
    image = QImage(size_mm[0] * px_per_mm, size_mm[1] * px_per_mm, QImage.Format_ARGB32)
    image.fill(GREEN)
    layout.renderContext().setDpi(px_per_mm * 25.4)
    painter = QPainter(image)
    layout.render(painter, QRectF(0, 0, image.width(), image.height()), QRectF(0, 0, *size_mm))
    painter.end()
    return image


def test_a_python_style_draws_into_the_exported_png(layout, tmp_path):
    from velm._core import VlmLayoutExporter
    bar = VlmLayoutItemScaleBar(layout)
    bar.attemptMove(VlmLayoutPoint(10, 20))
    layout.addLayoutItem(bar)
    style = Stripe()
    bar.setStyle(style)
    settings = VlmLayoutExporter.ImageExportSettings()
    settings.dpi = 25.4 * 2  # two pixels per millimetre
    path = str(tmp_path / 'page.png')
    assert VlmLayoutExporter(layout).exportToImage(path, settings) == VlmLayoutExporter.Success
    page = QImage(path)
    # the stripe covers 40 x 5 mm from the item's corner at (10, 20) mm
    assert style.calls >= 1
    assert QColor(page.pixel(2 * 30, 2 * 22)).getRgb()[:3] == (255, 0, 255)
    assert QColor(page.pixel(2 * 55, 2 * 22)).getRgb()[:3] != (255, 0, 255)
    assert QColor(page.pixel(2 * 30, 2 * 27)).getRgb()[:3] != (255, 0, 255)


def test_item_draws_with_a_python_style_object(layout):
    bar = VlmLayoutItemScaleBar(layout)
    bar.attemptMove(VlmLayoutPoint(0, 0))
    layout.addLayoutItem(bar)
    style = Stripe()
    bar.setStyle(style)
    assert not sip.ispyowned(style) and bar.style() == 'Stripe'
    del style
    image = render_item(layout)
    assert QColor(image.pixel(80, 10)).getRgb()[:3] == (255, 0, 255)      # 20 mm, 2.5 mm
    assert QColor(image.pixel(200, 60)).getRgb()[:3] != (255, 0, 255)        # outside the stripe
    # the item sized itself from the style's box
    assert bar.sizeWithUnits().width() == pytest.approx(40, abs=0.5)

    # a style that belongs to a scale bar already is refused; a name switches back
    other = VlmLayoutItemScaleBar(layout)
    held = Stripe()
    bar.setStyle(held)
    with pytest.raises(ValueError):
        other.setStyle(held)
    bar.setStyle('Single Box')
    assert bar.style() == 'Single Box'
    assert sip.isdeleted(held)                     # deleted with the replaced style
    bar.setStyle(None)
    assert bar.style() == 'Single Box'
