"""HTML multiframes and their frames: local HTML laid out through several frames and pages,
smart breaks, expressions, style sheets, nothing remote fetched, frames kept in layout XML."""

import gc

import pytest
from PyQt5 import sip
from PyQt5.QtCore import QPointF, QRectF, QSizeF, QUrl
from PyQt5.QtGui import QColor
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmLayoutExporter, VlmLayoutFrame, VlmLayoutItemHtml, VlmLayoutItemRegistry,
                        VlmLayoutMultiFrame, VlmPrintLayout, VlmReadWriteContext)

PARAGRAPHS = ''.join('<p>Paragraph %d with words enough to wrap onto a second line of the frame.</p>' % i for i in range(40))


def colored_pixels(image, rect, predicate):
    return sum(1 for x in range(rect.left(), rect.right(), 2) for y in range(rect.top(), rect.bottom(), 2)
               if predicate(image.pixelColor(x, y)))


def reddish(c):
    return c.red() > 150 and c.green() < 100 and c.blue() < 100


def dark(c):
    return c.red() < 128 and c.green() < 128 and c.blue() < 128


@pytest.fixture
def html_layout(project):
    layout = VlmPrintLayout(project)
    layout.initializeDefaults()
    html = VlmLayoutItemHtml(layout)
    layout.addMultiFrame(html)
    html.setContentMode(VlmLayoutItemHtml.ManualHtml)
    frame = VlmLayoutFrame(layout, html)
    frame.attemptSetSceneRect(QRectF(20, 20, 100, 80))
    html.addFrame(frame)
    return layout, html, frame


def test_content_flows_over_new_pages(html_layout):
    layout, html, frame = html_layout
    html.setHtml(PARAGRAPHS)
    html.setResizeMode(VlmLayoutMultiFrame.ExtendToNextPage)
    html.loadHtml()
    total = html.totalSize()
    assert 90 < total.width() <= 100 and total.height() > 300
    frames = html.frames()
    assert len(frames) == html.frameCount() > 3
    assert layout.pageCollection().pageCount() == len(frames)
    assert [f.page() for f in frames] == list(range(len(frames)))
    # the sections follow each other without a gap and cover the content
    sections = [f.extent() for f in frames]
    assert sections[0].top() == 0
    for a, b in zip(sections, sections[1:]):
        assert b.top() == pytest.approx(a.bottom())
    assert sections[-1].bottom() >= total.height()
    # every frame sits where the first one sits on its page
    assert all(f.pagePos() == frames[0].pagePos() for f in frames)
    assert all(isinstance(f, VlmLayoutFrame) and f.multiFrame() is html for f in frames)
    # shorter content: frames and their pages go again
    html.setHtml('<p>short</p>')
    html.loadHtml()
    assert html.frameCount() == 1 and layout.pageCollection().pageCount() == 1


def test_smart_breaks_do_not_cut_lines(html_layout):
    _, html, frame = html_layout
    html.setHtml(PARAGRAPHS)
    html.setResizeMode(VlmLayoutMultiFrame.RepeatUntilFinished)
    html.setUseSmartBreaks(True)
    html.setMaxBreakDistance(10)
    html.loadHtml()
    smart = [f.extent().height() for f in html.frames()]
    assert all(h <= 80 + 1e-9 for h in smart) and any(h < 80 - 1e-6 for h in smart[:-1])
    html.setUseSmartBreaks(False)
    assert all(f.extent().height() == pytest.approx(80) for f in html.frames()[:-1])
    # a break is never pulled further back than the maximum distance
    html.setUseSmartBreaks(True)
    y = 50.0
    assert y - 10 <= html.findNearbyPageBreak(y) <= y


def test_rendered_pages(html_layout, tmp_path):
    layout, html, frame = html_layout
    html.setHtml('<h1 style="color:#ff0000">Title</h1>' + PARAGRAPHS)
    html.setResizeMode(VlmLayoutMultiFrame.ExtendToNextPage)
    html.loadHtml()
    exporter = VlmLayoutExporter(layout)
    first = exporter.renderPageToImage(0, dpi=25.4)
    second = exporter.renderPageToImage(1, dpi=25.4)
    from PyQt5.QtCore import QRect
    inside = QRect(20, 20, 100, 80)
    assert colored_pixels(first, QRect(20, 20, 100, 15), reddish) > 5
    assert colored_pixels(second, inside, reddish) == 0
    assert colored_pixels(second, inside, dark) > 20
    # nothing is drawn outside the frames
    assert colored_pixels(first, QRect(130, 20, 150, 150), dark) == 0
    assert colored_pixels(first, QRect(20, 105, 100, 90), dark) == 0


def test_expressions_and_user_stylesheet(html_layout):
    layout, html, frame = html_layout
    assert html.evaluateExpressions()
    layout.setName('Report A')
    html.setHtml('<p>[% upper(@layout_name) %] [% 6 * 7 %]</p>')
    html.loadHtml()
    image = VlmLayoutExporter(layout).renderPageToImage(0, dpi=50)
    from PyQt5.QtCore import QRect
    box = QRect(int(20 / 25.4 * 50), int(20 / 25.4 * 50), int(100 / 25.4 * 50), int(20 / 25.4 * 50))
    assert colored_pixels(image, box, reddish) == 0
    html.setUserStylesheet('p { color: #ff0000; }')
    html.setUserStylesheetEnabled(True)
    image = VlmLayoutExporter(layout).renderPageToImage(0, dpi=50)
    assert colored_pixels(image, box, reddish) > 5
    assert html.userStylesheet() == 'p { color: #ff0000; }' and html.userStylesheetEnabled()


def test_local_url_and_no_remote_content(html_layout, tmp_path):
    layout, html, frame = html_layout
    page = tmp_path / 'page.html'
    page.write_text('<p style="color:#ff0000">%s</p><img src="missing.png">' % ('word ' * 200))
    html.setContentMode(VlmLayoutItemHtml.Url)
    html.setUrl(QUrl.fromLocalFile(str(page)))
    assert html.url() == QUrl.fromLocalFile(str(page))
    assert html.totalSize().height() > 20
    html.setUrl(QUrl('http://127.0.0.1:9/remote.html'))
    assert html.totalSize().height() < 1
    # a remote image inside local HTML is left out
    html.setContentMode(VlmLayoutItemHtml.ManualHtml)
    html.setHtml('<img src="http://127.0.0.1:9/x.png" width="50" height="50"><script>document.write("x")</script>')
    html.loadHtml()
    image = VlmLayoutExporter(layout).renderPageToImage(0, dpi=25.4)
    from PyQt5.QtCore import QRect
    assert colored_pixels(image, QRect(20, 20, 100, 80), dark) == 0


def test_frames_and_settings_round_trip(project, html_layout):
    layout, html, frame = html_layout
    html.setHtml(PARAGRAPHS)
    html.setMaxBreakDistance(4)
    html.setResizeMode(VlmLayoutMultiFrame.ExtendToNextPage)
    html.loadHtml()
    count = html.frameCount()
    sections = [f.extent() for f in html.frames()]
    frame.setHidePageIfEmpty(True)
    doc = QDomDocument()
    element = layout.writeXml(doc, VlmReadWriteContext())
    copy = VlmPrintLayout(project)
    assert copy.readXml(element, doc, VlmReadWriteContext())
    restored = copy.multiFrames()[0]
    assert type(restored) is VlmLayoutItemHtml
    assert restored.html() == PARAGRAPHS and restored.maxBreakDistance() == 4
    assert restored.resizeMode() == VlmLayoutMultiFrame.ExtendToNextPage
    assert restored.frameCount() == count
    assert [f.extent() for f in restored.frames()] == sections
    assert restored.frame(0).hidePageIfEmpty() and not restored.frame(1).hidePageIfEmpty()
    # frames the library read come back with their own type among the layout's items
    frames = [i for i in copy.items() if isinstance(i, VlmLayoutFrame)]
    assert len(frames) == count and all(f.multiFrame() is restored for f in frames)


def test_frame_ownership_and_lookup(html_layout, project):
    layout, html, frame = html_layout
    assert not sip.ispyowned(frame)
    assert html.frameIndex(frame) == 0 and html.frame(0) is frame and html.frame(5) is None
    other = VlmLayoutItemHtml(layout)
    assert other.frames() == [] and other.frameCount() == 0 and other.frameIndex(frame) == -1
    loose = VlmLayoutFrame(layout, html)
    assert sip.ispyowned(loose)
    html.addFrame(loose)
    assert not sip.ispyowned(loose)
    del loose
    gc.collect()
    assert html.frameCount() == 2
    new = html.createNewFrame(frame, QPointF(150, 20), QSizeF(50, 50))
    assert new.multiFrame() is html and html.frameCount() == 3 and new.scene() is layout
    html.removeFrame(2)
    assert html.frameCount() == 2
    html.deleteFrames()
    assert html.frames() == []
    with pytest.raises(RuntimeError):
        frame.extent()
    free = VlmLayoutFrame.create(None)
    assert sip.ispyowned(free) and free.multiFrame() is None and free.isEmpty()
    assert free.type() == VlmLayoutItemRegistry.LayoutFrame


def test_empty_frames_hide_their_page(html_layout, tmp_path):
    layout, html, frame = html_layout
    html.setHtml('<p>one line</p>')
    html.loadHtml()
    page = layout.pageCollection().extendByNewPage()
    spare = html.createNewFrame(frame, page.pos() + QPointF(20, 20), QSizeF(100, 80))
    assert spare.isEmpty() and not frame.isEmpty()
    s = VlmLayoutExporter.ImageExportSettings()
    s.dpi = 10
    assert VlmLayoutExporter(layout).exportToImage(str(tmp_path / 'a.png'), s) == VlmLayoutExporter.Success
    assert len(list(tmp_path.iterdir())) == 2
    spare.setHidePageIfEmpty(True)
    out = tmp_path / 'hidden'
    out.mkdir()
    assert VlmLayoutExporter(layout).exportToImage(str(out / 'a.png'), s) == VlmLayoutExporter.Success
    assert [p.name for p in out.iterdir()] == ['a.png']


def test_python_multiframe(project, excepthook):
    with pytest.raises(TypeError):
        VlmLayoutMultiFrame(None)

    class Stripes(VlmLayoutMultiFrame):
        """A Python multiframe: 200 mm of red and blue stripes, 10 mm each."""

        def type(self):
            return VlmLayoutItemRegistry.PluginItem + 77

        def totalSize(self):
            return QSizeF(50, 200)

        def render(self, context, extent, index):
            painter = context.renderContext().painter()
            scale = context.renderContext().scaleFactor()
            for i in range(20):
                top = i * 10 - extent.top()
                painter.fillRect(QRectF(0, top * scale, 50 * scale, 10 * scale), QColor(255, 0, 0) if i % 2 == 0 else QColor(0, 0, 255))

    layout = VlmPrintLayout(project)
    layout.initializeDefaults()
    stripes = Stripes(layout)
    layout.addMultiFrame(stripes)
    first = VlmLayoutFrame(layout, stripes)
    first.attemptSetSceneRect(QRectF(10, 10, 50, 35))
    stripes.addFrame(first)
    second = VlmLayoutFrame(layout, stripes)
    second.attemptSetSceneRect(QRectF(100, 10, 50, 35))
    stripes.addFrame(second)
    assert [f.extent().top() for f in stripes.frames()] == [0, 35]
    image = VlmLayoutExporter(layout).renderPageToImage(0, dpi=25.4)
    assert image.pixelColor(30, 15) == QColor(255, 0, 0)      # stripe 0
    assert image.pixelColor(30, 25) == QColor(0, 0, 255)      # stripe 1
    assert image.pixelColor(120, 12) == QColor(0, 0, 255)     # 35..40 mm: stripe 3
    assert image.pixelColor(120, 20) == QColor(255, 0, 0)     # 43 mm: stripe 4
    with pytest.raises(TypeError):
        VlmLayoutMultiFrame.totalSize(stripes)

    class Lacking(VlmLayoutMultiFrame):
        def type(self):
            return VlmLayoutItemRegistry.PluginItem + 78

    lacking = Lacking(layout)
    layout.addMultiFrame(lacking)
    empty = VlmLayoutFrame(layout, lacking)
    empty.attemptSetSceneRect(QRectF(10, 100, 20, 20))
    lacking.addFrame(empty)
    # the library sees the size (-1, -1): no sections are given, and nothing is drawn
    VlmLayoutExporter(layout).renderPageToImage(0, dpi=10)
    assert empty.extent() == QRectF()
    layout.removeMultiFrame(lacking)
    lacking.deleteFrames()


def test_content_follows_the_atlas_feature(html_layout, project):
    from velm._core import VlmFeature, VlmVectorLayer
    layout, html, frame = html_layout
    layer = VlmVectorLayer('Point?crs=epsg:3857&field=n:integer', 'lines', 'memory')
    features = []
    for n in (2, 12):
        f = VlmFeature(layer.fields())
        f.setAttributes([n])
        features.append(f)
    layer.dataProvider().addFeatures(features)
    project.addMapLayer(layer)
    atlas = layout.atlas()
    atlas.setCoverageLayer(layer)
    atlas.setEnabled(True)
    html.setHtml('<p style="font-size:[% "n" * 4 %]pt">x</p>')
    html.loadHtml()
    assert atlas.updateFeatures() == 2
    atlas.first()
    short = html.totalSize().height()
    atlas.next()
    assert html.totalSize().height() > 3 * short
    atlas.first()
    assert html.totalSize().height() == pytest.approx(short)


def inked_box(image, predicate):
    """The smallest (left, top, right, bottom) holding every pixel the predicate accepts."""
    xs, ys = [], []
    for y in range(image.height()):
        for x in range(image.width()):
            c = image.pixelColor(x, y)
            if c.alpha() > 128 and predicate(c):
                xs.append(x)
                ys.append(y)
    assert xs, 'nothing inked'
    return min(xs), min(ys), max(xs), max(ys)


def svg_image(path, size):
    """The SVG file drawn by Qt's SVG reader on a white image of the given size."""
    from PyQt5.QtCore import Qt
    from PyQt5.QtGui import QImage, QPainter
    from PyQt5.QtSvg import QSvgRenderer
    renderer = QSvgRenderer(str(path))
    assert renderer.isValid()
    image = QImage(size, QImage.Format_ARGB32)
    image.fill(Qt.white)
    painter = QPainter(image)
    renderer.render(painter, QRectF(0, 0, image.width(), image.height()))
    painter.end()
    return image


@pytest.mark.parametrize('text_format', ['TextFormatAlwaysOutlines', 'TextFormatAlwaysText'])
def test_svg_export_inks_what_the_image_export_inks(html_layout, tmp_path, text_format):
    from PyQt5.QtGui import QImage
    from velm._core import VlmRenderContext
    layout, html, frame = html_layout
    frame.attemptSetSceneRect(QRectF(20, 20, 90, 120))
    html.setHtml('<h2>Heading of the frame</h2>'
                 '<p>' + 'Some words that wrap over the lines of the frame. ' * 5 + '</p>'
                 '<p style="background-color:#ff0000">A paragraph on red</p>')
    html.loadHtml()
    dpi = 100
    image_settings = VlmLayoutExporter.ImageExportSettings()
    image_settings.dpi = dpi
    assert VlmLayoutExporter(layout).exportToImage(str(tmp_path / 'frame.png'), image_settings) == VlmLayoutExporter.Success
    png = QImage(str(tmp_path / 'frame.png'))

    svg_settings = VlmLayoutExporter.SvgExportSettings()
    svg_settings.dpi = 300
    svg_settings.textRenderFormat = getattr(VlmRenderContext, text_format)
    path = tmp_path / 'frame.svg'
    assert VlmLayoutExporter(layout).exportToSvg(str(path), svg_settings) == VlmLayoutExporter.Success
    text = path.read_text()
    # the format asked for is the one written
    assert ('<text' in text) == (text_format == 'TextFormatAlwaysText')
    svg = svg_image(path, png.size())

    # The text: outlines are the glyphs the image shows; text is laid out again by the SVG
    # reader with its own advances, so its lines may end a little earlier or later.
    expected = inked_box(png, dark)
    got = inked_box(svg, dark)
    width = expected[2] - expected[0]
    slack_x = 3 if text_format == 'TextFormatAlwaysOutlines' else 0.08 * width
    assert abs(got[0] - expected[0]) <= 3 and abs(got[1] - expected[1]) <= 3
    assert abs(got[2] - expected[2]) <= slack_x and abs(got[3] - expected[3]) <= 3
    # the paragraph's background sits where it sits in the image
    assert all(abs(a - b) <= 3 for a, b in zip(inked_box(svg, reddish), inked_box(png, reddish)))


@pytest.mark.parametrize('text_format', ['TextFormatAlwaysOutlines', 'TextFormatAlwaysText'])
def test_svg_pages_of_a_continued_frame_ink_what_the_images_ink(html_layout, tmp_path, text_format):
    # The lines at a break between two frames stay in the frame the image shows them in.
    from velm._core import VlmRenderContext
    layout, html, frame = html_layout
    html.setHtml(PARAGRAPHS[:PARAGRAPHS.index('<p>Paragraph 12 ')])
    html.setResizeMode(VlmLayoutMultiFrame.ExtendToNextPage)
    html.setUseSmartBreaks(True)
    html.loadHtml()
    pages = html.frameCount()
    assert pages >= 2
    svg_settings = VlmLayoutExporter.SvgExportSettings()
    svg_settings.textRenderFormat = getattr(VlmRenderContext, text_format)
    assert VlmLayoutExporter(layout).exportToSvg(str(tmp_path / 'pages.svg'), svg_settings) == VlmLayoutExporter.Success
    dpi = 50
    for page, name in enumerate(['pages.svg'] + ['pages_%d.svg' % k for k in range(1, pages)]):
        png = VlmLayoutExporter(layout).renderPageToImage(page, dpi=dpi)
        svg = svg_image(tmp_path / name, png.size())
        expected, got = inked_box(png, dark), inked_box(svg, dark)
        # the first and last lines of each page are those of the image
        assert abs(got[1] - expected[1]) <= 3 and abs(got[3] - expected[3]) <= 3, (page, got, expected)
