"""The layout exporter: images, PDF, SVG and printing of print layouts, checked by their pixels,
by poppler's rendering of the PDF pages and by parsing the SVG; the export settings."""

import os
import shutil
import subprocess

import pytest
from PyQt5 import sip
from PyQt5.QtCore import QFile, QIODevice, QRectF, QSize
from PyQt5.QtGui import QColor, QImage, QPainter, QPen
from PyQt5.QtPrintSupport import QPrinter
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmAbstractLayoutIterator, VlmLayoutExporter, VlmLayoutItem, VlmLayoutItemPage,
                        VlmLayoutMeasurement, VlmLayoutPoint, VlmLayoutRenderContext, VlmLayoutSize,
                        VlmMargins, VlmPrintLayout, VlmRenderContext)

from conftest import add_box

E = VlmLayoutExporter
MM = 25.4


@pytest.fixture
def print_layout(project, box_type):
    """An A4 landscape print layout with a red box at (10, 10) mm of size 50 x 30 mm."""
    layout = VlmPrintLayout(project)
    layout.initializeDefaults()
    layout.setName('export test')
    add_box(layout, 10, 10, 50, 30, 'red box')
    return layout


def add_page(layout):
    page = VlmLayoutItemPage(layout)
    page.setPageSize(VlmLayoutSize(100, 50))
    layout.pageCollection().addPage(page)
    return page


def px(mm, dpi):
    return int(mm / MM * dpi)


def is_red(color):
    return color.red() > 200 and color.green() < 60 and color.blue() < 60


def is_white(color):
    return color.red() > 240 and color.green() > 240 and color.blue() > 240


def pdf_pages(path, tmp_path, dpi=20):
    """The pages of a PDF file as images, rendered by poppler."""
    prefix = str(tmp_path / 'poppler')
    subprocess.run(['pdftoppm', '-r', str(dpi), '-png', str(path), prefix], check=True)
    names = sorted(n for n in os.listdir(tmp_path) if n.startswith('poppler'))
    return [QImage(str(tmp_path / n)) for n in names]


# ---- settings

@pytest.mark.parametrize('cls, expected', [
    (E.ImageExportSettings, dict(dpi=-1.0, cropToContents=False, pages=[], generateWorldFile=False, exportMetadata=True)),
    (E.PdfExportSettings, dict(dpi=-1.0, rasterizeWholeImage=False, forceVectorOutput=False, exportMetadata=True,
                               textRenderFormat=VlmRenderContext.TextFormatAlwaysOutlines)),
    (E.SvgExportSettings, dict(dpi=-1.0, forceVectorOutput=False, cropToContents=False, exportAsLayers=False,
                               exportMetadata=True, textRenderFormat=VlmRenderContext.TextFormatAlwaysOutlines)),
    (E.PrintExportSettings, dict(dpi=-1.0, rasterizeWholeImage=False)),
])
def test_settings_defaults(cls, expected):
    s = cls()
    for name, value in expected.items():
        assert getattr(s, name) == value, name
    assert int(s.flags) == int(VlmLayoutRenderContext.FlagAntialiasing | VlmLayoutRenderContext.FlagUseAdvancedEffects) == 24
    if cls is E.PrintExportSettings:
        assert not hasattr(s, 'exportMetadata') and not hasattr(s, 'textRenderFormat')


def test_settings_members_by_kind():
    s = E.ImageExportSettings()
    assert (s.imageSize.width(), s.imageSize.height()) == (-1, -1)
    s.pages.append(2)
    assert s.pages == []
    s.pages = [0, 2]
    assert s.pages == [0, 2]
    s.cropMargins.setLeft(5)
    assert s.cropMargins.left() == 5
    s.cropMargins = VlmMargins(1, 2, 3, 4)
    assert (s.cropMargins.left(), s.cropMargins.bottom()) == (1, 4)
    s.imageSize.setWidth(640)
    assert s.imageSize.width() == 640
    with pytest.raises(TypeError):
        s.dpi = 'high'
    assert s.dpi == -1
    s.dpi = 150
    copy = E.ImageExportSettings(s)
    s.dpi = 75
    s.pages = [1]
    assert copy.dpi == 150 and copy.pages == [0, 2]
    p = E.PdfExportSettings()
    p.flags = VlmLayoutRenderContext.FlagDebug
    assert int(p.flags) == int(VlmLayoutRenderContext.FlagDebug)
    with pytest.raises(TypeError):
        E.SvgExportSettings(None)


def test_page_export_details():
    d = E.PageExportDetails()
    assert (d.directory, d.baseName, d.extension, d.page) == ('', '', '', 0)
    d.baseName = 'x'
    d.page = 3
    with pytest.raises(TypeError):
        d.page = 'two'
    copy = E.PageExportDetails(d)
    assert (copy.baseName, copy.page) == ('x', 3)


# ---- images

def test_image_export_pixels_and_metadata(print_layout, tmp_path):
    s = E.ImageExportSettings()
    s.dpi = 50
    path = str(tmp_path / 'out.png')
    assert VlmLayoutExporter(print_layout).exportToImage(path, s) == E.Success
    image = QImage(path)
    # A4 landscape at 50 dpi
    assert (image.width(), image.height()) == (round(297 / MM * 50), round(210 / MM * 50))
    assert round(image.dotsPerMeterX() * 0.0254) == 50
    assert is_red(image.pixelColor(px(35, 50), px(25, 50)))
    assert is_white(image.pixelColor(px(100, 50), px(100, 50)))
    assert is_white(image.pixelColor(px(8, 50), px(25, 50)))
    assert image.text('Title') == 'export test'



@pytest.mark.parametrize('title', ['export test', 'Karte — Zürich ✓'])
def test_png_export_read_by_pillow(print_layout, tmp_path, title):
    # an independent reader sees the resolution, the text keys (UTF-8 ones too) and the pixels
    # of the exported page, which is opaque and so written without alpha channel
    from PIL import Image
    print_layout.setName(title)
    s = E.ImageExportSettings()
    s.dpi = 50
    path = str(tmp_path / 'out.png')
    assert VlmLayoutExporter(print_layout).exportToImage(path, s) == E.Success
    with Image.open(path) as im:
        assert im.mode == 'RGB' and im.size == (round(297 / MM * 50), round(210 / MM * 50))
        assert [round(v) for v in im.info['dpi']] == [50, 50]
        assert im.text['Title'] == title
        r, g, b = im.getpixel((px(35, 50), px(25, 50)))
        assert r > 200 and g < 60 and b < 60


def test_jpeg_export_still_written(print_layout, tmp_path):
    s = E.ImageExportSettings()
    s.dpi = 30
    path = str(tmp_path / 'out.jpg')
    assert VlmLayoutExporter(print_layout).exportToImage(path, s) == E.Success
    image = QImage(path)
    assert image.width() == round(297 / MM * 30)
    assert is_red(image.pixelColor(px(35, 30), px(25, 30)))

def test_image_export_fixed_size_and_crop(print_layout, tmp_path):
    s = E.ImageExportSettings()
    s.imageSize = QSize(297, 210)
    path = str(tmp_path / 'sized.png')
    assert VlmLayoutExporter(print_layout).exportToImage(path, s) == E.Success
    image = QImage(path)
    assert (image.width(), image.height()) == (297, 210)
    assert is_red(image.pixelColor(35, 25)) and is_white(image.pixelColor(70, 25))

    s = E.ImageExportSettings()
    s.dpi = MM
    s.cropToContents = True
    s.cropMargins = VlmMargins(5, 5, 5, 5)
    path = str(tmp_path / 'cropped.png')
    assert VlmLayoutExporter(print_layout).exportToImage(path, s) == E.Success
    image = QImage(path)
    assert (image.width(), image.height()) == (60, 40)
    assert is_red(image.pixelColor(30, 20)) and is_white(image.pixelColor(2, 2))


def test_multi_page_image_names_and_page_selection(print_layout, tmp_path):
    add_page(print_layout)
    s = E.ImageExportSettings()
    s.dpi = 10
    assert VlmLayoutExporter(print_layout).exportToImage(str(tmp_path / 'multi.png'), s) == E.Success
    assert sorted(os.listdir(tmp_path)) == ['multi.png', 'multi_1.png']
    assert QImage(str(tmp_path / 'multi_1.png')).size() == QSize(round(100 / MM * 10), round(50 / MM * 10))
    s.pages = [1]
    sub = tmp_path / 'only'
    sub.mkdir()
    assert VlmLayoutExporter(print_layout).exportToImage(str(sub / 'second.png'), s) == E.Success
    assert os.listdir(sub) == ['second_1.png']
    assert QImage(str(sub / 'second_1.png')).width() == round(100 / MM * 10)


def test_python_exporter_names_page_files(print_layout, tmp_path, excepthook):
    add_page(print_layout)
    seen = []

    class Named(VlmLayoutExporter):
        def generateFileName(self, details):
            seen.append((details.baseName, details.extension, details.page))
            return os.path.join(details.directory, 'page-%d.%s' % (details.page, details.extension))

    s = E.ImageExportSettings()
    s.dpi = 10
    assert Named(print_layout).exportToImage(str(tmp_path / 'first.png'), s) == E.Success
    assert seen == [('first', 'png', 0), ('first', 'png', 1)]
    assert sorted(os.listdir(tmp_path)) == ['page-0.png', 'page-1.png']
    assert VlmLayoutExporter.generateFileName(Named(print_layout), E.PageExportDetails()) != ''

    class Broken(VlmLayoutExporter):
        def generateFileName(self, details):
            raise ValueError('no name')

    exporter = Broken(print_layout)
    assert exporter.exportToImage(str(tmp_path / 'b.png'), s) == E.FileError
    assert exporter.errorFile() == ''
    assert any(t is ValueError for t, _ in excepthook)


def test_render_page_to_image_and_region(print_layout):
    exporter = VlmLayoutExporter(print_layout)
    print_layout.renderContext().setDpi(20)
    image = exporter.renderPageToImage(0)
    assert image.size() == QSize(round(297 / MM * 20), round(210 / MM * 20))
    image = exporter.renderPageToImage(0, QSize(594, 420))
    assert image.size() == QSize(594, 420) and is_red(image.pixelColor(70, 50))
    region = exporter.renderRegionToImage(QRectF(10, 10, 50, 30), dpi=MM)
    assert region.size() == QSize(50, 30) and is_red(region.pixelColor(25, 15))
    assert exporter.renderPageToImage(5).isNull()
    # the layout's own state is back after the export renders
    assert print_layout.renderContext().dpi() == 20
    assert print_layout.renderContext().isPreviewRender()

    target = QImage(297, 210, QImage.Format_ARGB32)
    target.fill(QColor(0, 0, 255))
    painter = QPainter(target)
    exporter.renderPage(painter, 0)
    painter.end()
    assert is_red(target.pixelColor(35, 25)) and is_white(target.pixelColor(200, 150))
    with pytest.raises(TypeError):
        exporter.renderRegion(None if False else painter, None)


def test_items_excluded_from_exports(print_layout, tmp_path):
    hidden = add_box(print_layout, 100, 100, 40, 40, 'hidden')
    hidden.setExcludeFromExports(True)
    hidden.refresh()
    image = VlmLayoutExporter(print_layout).renderPageToImage(0, dpi=MM)
    assert is_white(image.pixelColor(120, 120)) and is_red(image.pixelColor(35, 25))


def test_file_errors(print_layout, tmp_path):
    exporter = VlmLayoutExporter(print_layout)
    missing = str(tmp_path / 'no' / 'such' / 'dir' / 'x.png')
    assert exporter.exportToImage(missing, E.ImageExportSettings()) == E.FileError
    assert exporter.errorFile() == missing
    assert VlmLayoutExporter(exporter).errorFile() == missing
    assert exporter.exportToPdf(str(tmp_path / 'no' / 'x.pdf'), E.PdfExportSettings()) == E.FileError
    with pytest.raises(TypeError):
        exporter.exportToImage(str(tmp_path / 'x.png'), None)
    nobody = VlmLayoutExporter(None)
    assert nobody.layout() is None
    assert nobody.exportToImage(str(tmp_path / 'x.png'), E.ImageExportSettings()) != E.Success
    assert not os.path.exists(str(tmp_path / 'x.png'))


@pytest.mark.parametrize('kind', ['image', 'svg', 'pdf'])
@pytest.mark.parametrize('name', ['adir', 'adir/', 'adir.png'])
def test_folder_given_as_the_file(print_layout, tmp_path, message_log, kind, name):
    """A folder's path is not a file to export to: FileError with the reason, and nothing
    written beside the folder (adir.png, adir.svg) or inside it."""
    logged = message_log('Layout')
    folder = tmp_path / name.rstrip('/')
    folder.mkdir()
    path = str(tmp_path / name)
    exporter = VlmLayoutExporter(print_layout)
    export = {'image': lambda: exporter.exportToImage(path, E.ImageExportSettings()),
              'svg': lambda: exporter.exportToSvg(path, E.SvgExportSettings()),
              'pdf': lambda: exporter.exportToPdf(path, E.PdfExportSettings())}[kind]
    assert export() == E.FileError
    assert exporter.errorFile() == path
    assert logged and 'Is a directory' in logged[-1] and name.rstrip('/') in logged[-1]
    assert sorted(os.listdir(tmp_path)) == [name.rstrip('/')]
    assert os.listdir(folder) == []


def test_exporter_does_not_keep_its_layout(project):
    layout = VlmPrintLayout(project)
    exporter = VlmLayoutExporter(layout)
    assert exporter.layout() is layout
    del layout
    import gc
    gc.collect()
    assert exporter.layout() is None


# ---- PDF, printing

def test_pdf_pages_rendered_by_poppler(print_layout, tmp_path):
    add_page(print_layout)
    path = tmp_path / 'out.pdf'
    assert VlmLayoutExporter(print_layout).exportToPdf(str(path), E.PdfExportSettings()) == E.Success
    data = path.read_bytes()
    assert data.startswith(b'%PDF') and b'export test' in data or b'/Title' in data
    pages = pdf_pages(path, tmp_path)
    assert len(pages) == 2
    first, second = pages
    # 20 dpi: A4 landscape and the 100 x 50 mm page
    assert abs(first.width() - 297 / MM * 20) <= 1 and abs(first.height() - 210 / MM * 20) <= 1
    assert abs(second.width() - 100 / MM * 20) <= 1 and abs(second.height() - 50 / MM * 20) <= 1
    assert is_red(first.pixelColor(px(35, 20), px(25, 20)))
    assert is_white(first.pixelColor(px(150, 20), px(150, 20)))
    assert is_white(second.pixelColor(px(30, 20), px(20, 20)))


def test_pdf_rasterized_page_matches_vector_page(print_layout, tmp_path):
    vector = tmp_path / 'v'
    raster = tmp_path / 'r'
    vector.mkdir()
    raster.mkdir()
    s = E.PdfExportSettings()
    assert VlmLayoutExporter(print_layout).exportToPdf(str(vector / 'v.pdf'), s) == E.Success
    s.rasterizeWholeImage = True
    s.dpi = 100
    assert VlmLayoutExporter(print_layout).exportToPdf(str(raster / 'r.pdf'), s) == E.Success
    # the rasterized file holds an image, the vector file none
    assert b'/Subtype /Image' in (raster / 'r.pdf').read_bytes()
    assert b'/Subtype /Image' not in (vector / 'v.pdf').read_bytes()
    a = pdf_pages(vector / 'v.pdf', vector)[0]
    b = pdf_pages(raster / 'r.pdf', raster)[0]
    assert a.size() == b.size()
    for x, y in [(px(35, 20), px(25, 20)), (px(150, 20), px(100, 20)), (px(5, 20), px(5, 20))]:
        assert is_red(a.pixelColor(x, y)) == is_red(b.pixelColor(x, y))


def test_print_to_pdf_printer(print_layout, tmp_path):
    printer = QPrinter(QPrinter.HighResolution)
    printer.setOutputFormat(QPrinter.PdfFormat)
    path = tmp_path / 'printed.pdf'
    printer.setOutputFileName(str(path))
    s = E.PrintExportSettings()
    s.dpi = 72
    assert VlmLayoutExporter(print_layout).print(printer, s) == E.Success
    pages = pdf_pages(path, tmp_path)
    assert len(pages) == 1
    assert abs(pages[0].width() - 297 / MM * 20) <= 1
    assert is_red(pages[0].pixelColor(px(35, 20), px(25, 20)))
    with pytest.raises(TypeError):
        VlmLayoutExporter(print_layout).print(None, s)


# ---- SVG

def svg_document(path):
    f = QFile(str(path))
    assert f.open(QIODevice.ReadOnly)
    doc = QDomDocument()
    assert doc.setContent(f.readAll())[0]
    return doc


def layer_groups(doc):
    groups = doc.elementsByTagName('g')
    found = []
    for i in range(groups.count()):
        e = groups.at(i).toElement()
        if e.attribute('inkscape:groupmode') == 'layer':
            found.append(e.attribute('inkscape:label'))
    return found


def test_svg_export_plain_and_as_layers(print_layout, tmp_path):
    add_box(print_layout, 100, 100, 20, 20, 'second box')
    s = E.SvgExportSettings()
    s.dpi = 72
    plain = tmp_path / 'plain.svg'
    assert VlmLayoutExporter(print_layout).exportToSvg(str(plain), s) == E.Success
    doc = svg_document(plain)
    root = doc.documentElement()
    assert root.tagName() == 'svg'
    # the page at the export resolution, unrounded
    box = [float(v) for v in root.attribute('viewBox').split()]
    assert box == pytest.approx([0, 0, 297 / MM * 72, 210 / MM * 72], abs=1e-6)
    assert doc.elementsByTagName('title').at(0).toElement().text() == 'export test'
    assert layer_groups(doc) == []

    s.exportAsLayers = True
    layered = tmp_path / 'layers.svg'
    assert VlmLayoutExporter(print_layout).exportToSvg(str(layered), s) == E.Success
    doc = svg_document(layered)
    assert layer_groups(doc) == ['Page', 'red box', 'second box']
    # both files draw the same picture
    from PyQt5.QtSvg import QSvgRenderer
    images = []
    for path in (plain, layered):
        image = QImage(297, 210, QImage.Format_ARGB32)
        image.fill(QColor(0, 0, 255))
        painter = QPainter(image)
        QSvgRenderer(str(path)).render(painter)
        painter.end()
        images.append(image)
    for x, y in [(35, 25), (110, 110), (200, 50)]:
        assert images[0].pixelColor(x, y) == images[1].pixelColor(x, y)
    assert is_red(images[1].pixelColor(35, 25)) and is_red(images[1].pixelColor(110, 110))
    assert is_white(images[1].pixelColor(200, 50))


# ---- iterators

class PagesIterator(VlmAbstractLayoutIterator):
    """A Python iterator: three runs of one layout, each with another box colour."""

    def __init__(self, layout, box, colors):
        super().__init__()
        self._layout = layout
        self.box = box
        self.colors = colors
        self.i = -1
        self.calls = []

    def layout(self):
        return self._layout

    def beginRender(self):
        self.calls.append('begin')
        self.i = -1
        return True

    def endRender(self):
        self.calls.append('end')
        return True

    def count(self):
        return len(self.colors)

    def next(self):
        self.i += 1
        if self.i >= len(self.colors):
            return False
        self.box.color = self.colors[self.i]
        return True

    def filePath(self, baseFilePath, extension):
        return os.path.join(baseFilePath, 'run%d%s' % (self.i, extension))


def test_python_iterator_exports_series(print_layout, tmp_path):
    box = [i for i in print_layout.items() if getattr(i, 'id', lambda: '')() == 'red box'][0]
    it = PagesIterator(print_layout, box, [QColor(255, 0, 0), QColor(0, 0, 255)])
    s = E.ImageExportSettings()
    s.dpi = MM
    result = VlmLayoutExporter.exportToImage(it, str(tmp_path), 'png', s)
    assert result == (E.Success, '')
    assert isinstance(result[0], E.ExportResult)
    assert it.calls == ['begin', 'end']
    assert QImage(str(tmp_path / 'run0.png')).pixelColor(35, 25) == QColor(255, 0, 0)
    assert QImage(str(tmp_path / 'run1.png')).pixelColor(35, 25) == QColor(0, 0, 255)

    pdf = tmp_path / 'all.pdf'
    result, error = VlmLayoutExporter.exportToPdf(it, str(pdf), E.PdfExportSettings())
    assert result == E.Success and error == ''
    assert len(pdf_pages(pdf, tmp_path)) == 2


def test_iterator_failures(print_layout, tmp_path, excepthook):
    with pytest.raises(TypeError):
        VlmAbstractLayoutIterator()
    with pytest.raises(TypeError):
        VlmAbstractLayoutIterator.next(print_layout.atlas())

    class NoPath(PagesIterator):
        filePath = None

    class Partial(VlmAbstractLayoutIterator):
        def beginRender(self):
            return True

    box = print_layout.items()[0]
    it = PagesIterator(print_layout, box, [QColor(1, 2, 3)])
    with pytest.raises(TypeError):
        it.filePath(None, '.png')
    result, error = VlmLayoutExporter.exportToImage(Partial(), str(tmp_path), 'png', E.ImageExportSettings())
    # count and next are missing: the library sees no feature and exports nothing
    assert result == E.Success and os.listdir(tmp_path) == []
    result, error = VlmLayoutExporter.exportToImage(None, str(tmp_path), 'png', E.ImageExportSettings())
    assert result == E.IteratorError and error


# ---- iterators into SVG and printers

def test_iterator_into_svg_files_and_a_printer(print_layout, tmp_path):
    box = [i for i in print_layout.items() if getattr(i, 'id', lambda: '')() == 'red box'][0]
    it = PagesIterator(print_layout, box, [QColor(255, 0, 0), QColor(0, 0, 255), QColor(0, 255, 0)])
    result, error = VlmLayoutExporter.exportToSvg(it, str(tmp_path), E.SvgExportSettings())
    assert (result, error) == (E.Success, '')
    assert sorted(os.listdir(tmp_path)) == ['run0.svg', 'run1.svg', 'run2.svg']
    assert svg_document(tmp_path / 'run1.svg').documentElement().tagName() == 'svg'
    printer = QPrinter()
    printer.setOutputFormat(QPrinter.PdfFormat)
    printer.setOutputFileName(str(tmp_path / 'printed.pdf'))
    result, error = VlmLayoutExporter.print(it, printer, E.PrintExportSettings())
    assert result == E.Success and error == ''
    pages = pdf_pages(tmp_path / 'printed.pdf', tmp_path)
    assert [p.pixelColor(px(35, 20), px(25, 20)) for p in pages] == [QColor(255, 0, 0), QColor(0, 0, 255), QColor(0, 255, 0)]


# ---- painter state between items

class Leaky(VlmLayoutItem):
    """Leaves the painter moved, clipped, faded and with a wide blue pen and brush."""

    def draw(self, context):
        painter = context.renderContext().painter()
        painter.translate(500, 500)
        painter.setClipRect(QRectF(0, 0, 1, 1))
        painter.setOpacity(0.1)
        painter.setPen(QPen(QColor(0, 0, 255), 50))
        painter.setBrush(QColor(0, 0, 255))
        painter.setCompositionMode(QPainter.CompositionMode_Multiply)


@pytest.fixture
def leaky_layout(project, box_type):
    """A leaky item at (10, 10) mm, then a red box with a white background and a black frame
    at (40, 10) mm drawn after it, and a second leaky item whose frame is drawn."""
    layout = VlmPrintLayout(project)
    layout.initializeDefaults()
    for x, frame in ((10, False), (70, True)):
        leaky = Leaky(layout)
        leaky.attemptResize(VlmLayoutSize(20, 20))
        leaky.attemptMove(VlmLayoutPoint(x, 10))
        leaky.setBackgroundColor(QColor(0, 255, 0))
        leaky.setFrameEnabled(frame)
        leaky.setFrameStrokeColor(QColor(0, 0, 0))
        leaky.setFrameStrokeWidth(VlmLayoutMeasurement(2))
        layout.addLayoutItem(leaky)
    box = add_box(layout, 40, 10, 20, 20)
    box.setZValue(5)
    box.setFrameEnabled(True)
    box.setFrameStrokeColor(QColor(0, 0, 0))
    box.setFrameStrokeWidth(VlmLayoutMeasurement(2))
    return layout


@pytest.mark.parametrize('kind', ['pdf', 'png'])
def test_state_left_by_an_item_reaches_no_other_item(leaky_layout, tmp_path, kind):
    exporter = E(leaky_layout)
    path = str(tmp_path / ('out.' + kind))
    if kind == 'pdf':
        assert exporter.exportToPdf(path, E.PdfExportSettings()) == E.Success
        page = pdf_pages(path, tmp_path, dpi=MM)[0]
    else:
        settings = E.ImageExportSettings()
        settings.dpi = MM
        assert exporter.exportToImage(path, settings) == E.Success
        page = QImage(path)
    # one pixel is one millimetre
    assert page.pixelColor(20, 20) == QColor(0, 255, 0)      # the leaky items' own backgrounds
    assert page.pixelColor(80, 20) == QColor(0, 255, 0)
    assert page.pixelColor(50, 20) == QColor(255, 0, 0)      # the box: opaque, unclipped, in place
    assert page.pixelColor(41, 11) == QColor(255, 0, 0)
    for x, y in ((40, 20), (59, 20), (70, 20), (89, 20)):    # frames, in black at full opacity
        assert page.pixelColor(x, y) == QColor(0, 0, 0), (x, y)
    assert page.pixelColor(35, 20) == QColor(255, 255, 255)  # no blue pen strokes anywhere
    assert page.pixelColor(95, 40) == QColor(255, 255, 255)


def test_painting_an_item_directly_keeps_the_callers_painter(leaky_layout):
    image = QImage(200, 200, QImage.Format_ARGB32)
    image.fill(0)
    painter = QPainter(image)
    painter.translate(3, 4)
    pen = QPen(QColor(10, 20, 30), 3)
    painter.setPen(pen)
    painter.setOpacity(0.5)
    items = [i for i in leaky_layout.items() if isinstance(i, VlmLayoutItem)]
    for item in items:
        item.paint(painter, None, None)
    assert painter.worldTransform().dx() == 3 and painter.worldTransform().dy() == 4
    assert painter.pen() == pen and painter.opacity() == 0.5
    assert not painter.hasClipping()
    assert painter.compositionMode() == QPainter.CompositionMode_SourceOver
    painter.end()


class Recorder(VlmLayoutItem):
    """Records the variables its render context carries while it draws."""

    def __init__(self, layout, seen):
        super().__init__(layout)
        self.seen = seen

    def draw(self, context):
        ec = context.renderContext().expressionContext()
        self.seen.append((ec.variable('item_id'), ec.variable('layout_name'), ec.variable('answer')))


def test_items_drawn_in_an_export_see_their_own_and_the_layouts_current_variables(project, tmp_path):
    from velm._core import VlmExpressionContextUtils
    layout = VlmPrintLayout(project)
    layout.initializeDefaults()
    layout.setName('first')
    seen = []
    for name in ('a', 'b'):
        item = Recorder(layout, seen)
        item.setId(name)
        item.attemptResize(VlmLayoutSize(10, 10))
        layout.addLayoutItem(item)
    VlmExpressionContextUtils.setLayoutVariable(layout, 'answer', 41)
    path = str(tmp_path / 'out.pdf')
    assert E(layout).exportToPdf(path, E.PdfExportSettings()) == E.Success
    layout.setName('second')
    VlmExpressionContextUtils.setLayoutVariable(layout, 'answer', 42)
    assert E(layout).exportToPdf(path, E.PdfExportSettings()) == E.Success
    assert sorted(seen) == [('a', 'first', 41), ('a', 'second', 42), ('b', 'first', 41), ('b', 'second', 42)]


def test_a_subclass_painting_after_the_base_paint_gets_the_painter_back(project, tmp_path):
    class PaintsAfter(Leaky):
        def paint(self, painter, style, widget):
            super().paint(painter, style, widget)
            painter.drawRect(QRectF(5, 5, 10, 10))  # with the painter's pen and brush

    layout = VlmPrintLayout(project)
    layout.initializeDefaults()
    item = PaintsAfter(layout)
    item.attemptResize(VlmLayoutSize(20, 20))
    item.attemptMove(VlmLayoutPoint(10, 10))
    item.setBackgroundColor(QColor(0, 255, 0))
    layout.addLayoutItem(item)
    path = str(tmp_path / 'out.pdf')
    assert E(layout).exportToPdf(path, E.PdfExportSettings()) == E.Success
    page = pdf_pages(path, tmp_path, dpi=MM)[0]
    assert page.pixelColor(20, 20) == QColor(0, 255, 0)  # no leaked brush fills the rectangle
    assert page.pixelColor(5, 20) == QColor(255, 255, 255)  # no leaked wide pen


class SameNameIterator(PagesIterator):
    """Gives every run one file name, as a file name taken from a repeating value would."""

    def filePath(self, baseFilePath, extension):
        return os.path.join(baseFilePath, 'same%s' % extension)


@pytest.mark.parametrize('kind', ['png', 'pdf', 'svg'])
def test_python_iterator_repeating_a_file_name_stops_before_overwriting(print_layout, tmp_path, kind):
    box = [i for i in print_layout.items() if getattr(i, 'id', lambda: '')() == 'red box'][0]
    it = SameNameIterator(print_layout, box, [QColor(255, 0, 0), QColor(0, 0, 255), QColor(0, 255, 0)])
    if kind == 'png':
        s = E.ImageExportSettings()
        s.dpi = MM
        result, error = VlmLayoutExporter.exportToImage(it, str(tmp_path), 'png', s)
    elif kind == 'pdf':
        result, error = VlmLayoutExporter.exportToPdfs(it, str(tmp_path), E.PdfExportSettings())
    else:
        result, error = VlmLayoutExporter.exportToSvg(it, str(tmp_path), E.SvgExportSettings())
    assert result == E.FileError
    assert error.startswith('Feature 1 and feature 2 are both given the file') and 'overwrote' in error
    assert it.calls == ['begin', 'end'] and it.i == 1
    assert os.listdir(tmp_path) == ['same.' + kind]
    if kind == 'png':
        # the file is the first run's: red
        assert is_red(QImage(str(tmp_path / 'same.png')).pixelColor(35, 25))
