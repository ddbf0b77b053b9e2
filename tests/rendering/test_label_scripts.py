"""Labels in the scripts of the world: curved labels laid out as Qt lays out their text (bidi
order, shaping, ligatures, kerning), the same on a straight line as the parallel label and as
QPainter.drawText, and written as text into PDF and SVG files that keep text; curved labels on
rings and on open lines that turn back read upright; labels wrapped at soft hyphens and
zero-width spaces show the lines they are broken into."""

import subprocess
import unicodedata
import xml.etree.ElementTree as ET

import pytest
from PyQt5.QtCore import QPointF, QRect, QSize
from PyQt5.QtGui import QColor, QFont, QFontDatabase, QImage, QPainter, QPdfWriter
from PyQt5.QtSvg import QSvgGenerator

from velm._core import (VlmGeometry, VlmLabelingEngineSettings, VlmMapRendererCustomPainterJob,
                        VlmPalLayerSettings, VlmRectangle, VlmRenderContext)

from maphelpers import make_layer, settings, label_layer, render, dark_pixels

# (case, text, font family, the Debian package that installs the font)
SCRIPTS = [
    ("hebrew", "ירושלים", "DejaVu Sans", "fonts-dejavu-core"),
    ("arabic", "القاهرة", "DejaVu Sans", "fonts-dejavu-core"),
    ("persian", "تهران بزرگ", "DejaVu Sans", "fonts-dejavu-core"),
    ("arabic-latin-digits", "مدينة 123 City", "DejaVu Sans", "fonts-dejavu-core"),
    ("lam-alef", "لا سلام", "DejaVu Sans", "fonts-dejavu-core"),
    ("arabic-marks", "بِسْمِ اللَّهِ", "DejaVu Sans", "fonts-dejavu-core"),
    ("latin-kerning-ligature", "AVAWAY office", "DejaVu Sans", "fonts-dejavu-core"),
    ("devanagari", "क्षत्रिय नगर", "Lohit Devanagari", "fonts-lohit-deva"),
    ("thai", "กรุงเทพมหานคร", "Loma", "fonts-tlwg-loma-ttf"),
    ("cjk", "中华人民共和国", "Droid Sans Fallback", "fonts-droid-fallback"),
]
# where pdftotext does not give every letter back, of the parallel label as of the curved one:
# Qt's PDF fonts map a glyph back to a character through the font's character map, which has
# none for a conjunct's glyph; and the reader takes marks set high above their letters for a
# line of their own
PDF_LETTERS_NOT_READ_BACK = {"devanagari", "arabic-marks"}
SIZE = (400, 200)
LINE = "LINESTRING(10 100, 390 100)"


def font_family(family, package):
    if family not in QFontDatabase().families():
        pytest.skip("the font %s is not installed (Debian package %s)" % (family, package))
    return family


def line_label(text, family, placement, line=LINE):
    layer = make_layer("LineString", [(line, [text])], fields=("name:string",))
    layer.setRenderer(None)
    return label_layer(layer, placement=placement, size=24, family=family)


def map_settings(layer, as_text=False):
    ms = settings([layer], extent=(0, 0) + SIZE, size=SIZE)
    if as_text:
        engine = VlmLabelingEngineSettings()
        engine.setFlag(VlmLabelingEngineSettings.RenderOutlineLabels, False)
        engine.setDefaultTextRenderFormat(VlmRenderContext.TextFormatAlwaysText)
        ms.setLabelingEngineSettings(engine)
    return ms


def render_image(layer):
    image, results, _ = render([layer], extent=(0, 0) + SIZE, size=SIZE)
    return image, [p.labelText for p in results.labelsWithinRect(VlmRectangle(0, 0, *SIZE))]


def ink(image):
    """The dark pixels of the image as a set of (x, y), cropped to their box (from its corner)."""
    dark = set(dark_pixels(image))
    assert dark, "nothing drawn"
    x0 = min(x for x, _ in dark)
    y0 = min(y for _, y in dark)
    return {(x - x0, y - y0) for x, y in dark}


def extent(pixels):
    return (max(x for x, _ in pixels) + 1, max(y for _, y in pixels) + 1)


def near(a, b):
    """The share of the ink a that has ink of b within a pixel (the two placed at their
    boxes' corners): glyphs a fraction of a pixel apart match, other glyphs do not."""
    return sum(1 for x, y in a if any((x + dx, y + dy) in b for dx in (-1, 0, 1) for dy in (-1, 0, 1))) / len(a)


def qt_drawn(text, family):
    """The text as QPainter.drawText draws it, in the labels' font."""
    image = QImage(*SIZE, QImage.Format_ARGB32)
    image.fill(QColor(255, 255, 255))
    painter = QPainter(image)
    painter.setRenderHint(QPainter.Antialiasing)
    font = QFont(family)
    font.setPixelSize(24)
    painter.setFont(font)
    painter.setPen(QColor(0, 0, 0))
    painter.drawText(QPointF(50, 100), text)
    painter.end()
    return image


@pytest.mark.parametrize("line", [LINE, "LINESTRING(390 100, 10 100)"], ids=["eastwards", "westwards"])
@pytest.mark.parametrize("case, text, family, package", SCRIPTS, ids=[s[0] for s in SCRIPTS])
def test_curved_label_on_a_straight_line_reads_as_the_parallel_label_and_as_qt_draws_it(case, text, family, package, line):
    family = font_family(family, package)
    # (a line drawn westwards is labelled from its end: the text reads upright all the same)
    curved_image, curved_texts = render_image(line_label(text, family, VlmPalLayerSettings.Curved, line))
    parallel_image, parallel_texts = render_image(line_label(text, family, VlmPalLayerSettings.Line))
    assert curved_texts == parallel_texts == [text]
    curved, parallel, qt = ink(curved_image), ink(parallel_image), ink(qt_drawn(text, family))
    # the same letters in the same order and forms: the same ink, within a pixel
    # (Qt's own drawing hints the glyphs, which may move marks by a pixel more)
    for a, b, within in ((curved, parallel, 1), (curved, qt, 2)):
        assert all(abs(u - v) <= within for u, v in zip(extent(a), extent(b)))
        assert min(near(a, b), near(b, a)) > 0.97


@pytest.mark.parametrize("text", ["ירושלים העיר", "Cafe\u0301 du Nord"])
def test_letter_and_word_spacing_of_a_curved_label_fall_between_clusters(text):
    family = font_family("DejaVu Sans", "fonts-dejavu-core")

    def spaced(placement):
        layer = line_label(text, family, placement)
        s = layer.labeling().settings()
        fmt = s.format()
        font = fmt.font()
        font.setLetterSpacing(QFont.AbsoluteSpacing, 5)
        font.setWordSpacing(8)
        fmt.setFont(font)
        s.setFormat(fmt)
        layer.labeling().setSettings(s)
        return layer
    curved = ink(render_image(spaced(VlmPalLayerSettings.Curved))[0])
    parallel = ink(render_image(spaced(VlmPalLayerSettings.Line))[0])
    assert all(abs(u - v) <= 1 for u, v in zip(extent(curved), extent(parallel)))
    assert min(near(curved, parallel), near(parallel, curved)) > 0.97


def test_curved_label_follows_a_bent_line_cluster_by_cluster():
    """On a bend the clusters turn one by one, in reading order: the Hebrew word's first letter
    (its rightmost) sits on the line's right-hand stretch."""
    family = font_family("DejaVu Sans", "fonts-dejavu-core")
    layer = line_label("ירושלים", family, VlmPalLayerSettings.Curved)
    assert layer.dataProvider().changeGeometryValues({1: VlmGeometry.fromWkt("LINESTRING(40 100, 200 100, 360 140)")})
    image, texts = render_image(layer)
    assert texts == ["ירושלים"]
    dark = dark_pixels(image)
    # the ink left of the bend lies level; right of it, it rises with the line
    left = [y for x, y in dark if x < 195]
    right = [y for x, y in dark if x > 215]
    assert left and right
    assert min(right) < min(left) - 2


def exported(layer, kind, tmp_path):
    """The map with its labels as text, written to a PDF or SVG file: its path."""
    ms = map_settings(layer, as_text=True)
    path = str(tmp_path / ("map." + kind))
    if kind == "pdf":
        device = QPdfWriter(path)
        device.setResolution(96)
    else:
        device = QSvgGenerator()
        device.setFileName(path)
        device.setSize(QSize(*SIZE))
        device.setViewBox(QRect(0, 0, *SIZE))
    painter = QPainter(device)
    job = VlmMapRendererCustomPainterJob(ms, painter)
    job.renderSynchronously()
    painter.end()
    assert [p.labelText for p in job.takeLabelingResults().labelsWithinRect(VlmRectangle(0, 0, *SIZE))] != []
    return path


def pdf_text(path):
    out = subprocess.run(["pdftotext", path, "-"], check=True, capture_output=True, text=True).stdout
    # (the reader marks the direction of its runs; the forms of Arabic letters are the letters)
    return unicodedata.normalize("NFKC", "".join(c for c in out if c not in "\u202a\u202b\u202c\u202d\u202e")).strip()


def svg_texts(path):
    return ["".join(e.itertext()) for e in ET.parse(path).getroot().iter("{http://www.w3.org/2000/svg}text")]


@pytest.mark.parametrize("case, text, family, package", SCRIPTS, ids=[s[0] for s in SCRIPTS])
def test_curved_labels_are_text_in_pdf_and_svg(case, text, family, package, tmp_path):
    family = font_family(family, package)
    curved = line_label(text, family, VlmPalLayerSettings.Curved)
    parallel = line_label(text, family, VlmPalLayerSettings.Line)
    # pdftotext reads the curved label as it reads the parallel one (the word, in order)
    curved_pdf = pdf_text(exported(curved, "pdf", tmp_path))
    assert curved_pdf != ""
    assert curved_pdf == pdf_text(exported(parallel, "pdf", tmp_path))
    if case not in PDF_LETTERS_NOT_READ_BACK:
        assert sorted(curved_pdf.replace(" ", "")) == sorted(unicodedata.normalize("NFKC", text).replace(" ", ""))
    # the SVG holds one text a cluster, in the order of the label's text
    runs = svg_texts(exported(curved, "svg", tmp_path))
    assert len(runs) > 1 and "".join(runs) == text


def test_curved_labels_stay_outlines_when_outlines_are_asked_for(tmp_path):
    family = font_family("DejaVu Sans", "fonts-dejavu-core")
    layer = line_label("القاهرة", family, VlmPalLayerSettings.Curved)
    ms = map_settings(layer)
    path = str(tmp_path / "map.svg")
    device = QSvgGenerator()
    device.setFileName(path)
    device.setSize(QSize(*SIZE))
    device.setViewBox(QRect(0, 0, *SIZE))
    painter = QPainter(device)
    VlmMapRendererCustomPainterJob(ms, painter).renderSynchronously()
    painter.end()
    assert svg_texts(path) == []
    assert list(ET.parse(path).getroot().iter("{http://www.w3.org/2000/svg}path"))


# a triangle whose top side alone is long enough for the text: its ring runs along that side
# from west to east, or from east to west
RING_TEXT = "The Ring Road of Town"
RING_EASTWARDS = "(40 150, 360 150, 200 60, 40 150)"
RING_WESTWARDS = "(360 150, 40 150, 200 60, 360 150)"


@pytest.mark.parametrize("geometry, wkt, placement", [
    ("Polygon", "POLYGON(%s)" % RING_EASTWARDS, VlmPalLayerSettings.Curved),
    ("Polygon", "POLYGON(%s)" % RING_WESTWARDS, VlmPalLayerSettings.Curved),
    ("Polygon", "POLYGON(%s)" % RING_WESTWARDS, VlmPalLayerSettings.PerimeterCurved),
    ("LineString", "LINESTRING%s" % RING_EASTWARDS, VlmPalLayerSettings.Curved),
    ("LineString", "LINESTRING%s" % RING_WESTWARDS, VlmPalLayerSettings.Curved),
], ids=["polygon-eastwards", "polygon-westwards", "polygon-westwards-perimeter", "ring-eastwards", "ring-westwards"])
def test_curved_label_on_a_ring_reads_upright(geometry, wkt, placement):
    """The label on the ring has the ink of the same text upright along that side, not of the
    text turned upside down."""
    family = font_family("DejaVu Sans", "fonts-dejavu-core")
    layer = make_layer(geometry, [(wkt, [RING_TEXT])], fields=("name:string",))
    layer.setRenderer(None)
    label_layer(layer, placement=placement, size=24, family=family)
    image, texts = render_image(layer)
    assert texts == [RING_TEXT]
    upright = ink(render_image(line_label(RING_TEXT, family, VlmPalLayerSettings.Line, "LINESTRING(40 150, 360 150)"))[0])
    turned_layer = line_label(RING_TEXT, family, VlmPalLayerSettings.Line, "LINESTRING(360 150, 40 150)")
    s = turned_layer.labeling().settings()
    s.upsidedownLabels = VlmPalLayerSettings.ShowAll
    turned_layer.labeling().setSettings(s)
    turned = ink(render_image(turned_layer)[0])
    on_ring = ink(image)
    assert all(abs(u - v) <= 1 for u, v in zip(extent(on_ring), extent(upright)))
    assert min(near(on_ring, upright), near(upright, on_ring)) > 0.97
    assert near(on_ring, turned) < 0.8


def zigzag(x0, x1, y, teeth):
    """Points from x0 to x1 about y with a right-angled tooth every step: too bent for a label."""
    step = (x1 - x0) / (2 * teeth)
    return ["%g %g" % (x0 + i * step, y + (5 if i % 2 else 0)) for i in range(2 * teeth + 1)]


# open lines that turn back: a stretch too bent for the text (a zigzag), a short upright one
# and a long straight side at y 150, the only place the text fits, which the line runs along
# eastwards though it ends west of its start, or westwards though it ends east of its start
HOOK_WESTWARDS = ", ".join(zigzag(390, 30, 60, 18) + ["30 150", "370 150"])
HOOK_EASTWARDS = ", ".join(zigzag(10, 370, 60, 18) + ["370 150", "30 150"])


@pytest.mark.parametrize("geometry, wkt", [
    ("LineString", "LINESTRING(%s)" % HOOK_WESTWARDS),
    ("LineString", "LINESTRING(%s)" % HOOK_EASTWARDS),
    ("LineStringZ", "LINESTRING Z(%s)" % ", ".join(p + " 7" for p in HOOK_WESTWARDS.split(", "))),
    ("LineStringM", "LINESTRING M(%s)" % ", ".join(p + " 3" for p in HOOK_EASTWARDS.split(", "))),
    ("MultiLineString", "MULTILINESTRING((%s), (20 190, 25 190))" % HOOK_WESTWARDS),
], ids=["ends-west-of-its-start", "ends-east-of-its-start", "z", "m", "multi"])
def test_curved_label_on_an_open_line_that_turns_back_reads_upright(geometry, wkt):
    """The label on the line's long side has the ink of the same text upright along that side,
    not of the text turned upside down, whichever way the line runs there and on the whole."""
    family = font_family("DejaVu Sans", "fonts-dejavu-core")
    layer = make_layer(geometry, [(wkt, [RING_TEXT])], fields=("name:string",))
    layer.setRenderer(None)
    label_layer(layer, placement=VlmPalLayerSettings.Curved, size=24, family=family)
    image, results, _ = render([layer], extent=(0, 0) + SIZE, size=SIZE)
    placed = results.labelsWithinRect(VlmRectangle(0, 0, *SIZE))
    assert [(p.labelText, p.upsideDown) for p in placed] == [(RING_TEXT, False)]
    upright = ink(render_image(line_label(RING_TEXT, family, VlmPalLayerSettings.Line, "LINESTRING(30 150, 370 150)"))[0])
    turned_layer = line_label(RING_TEXT, family, VlmPalLayerSettings.Line, "LINESTRING(370 150, 30 150)")
    s = turned_layer.labeling().settings()
    s.upsidedownLabels = VlmPalLayerSettings.ShowAll
    turned_layer.labeling().setSettings(s)
    turned = ink(render_image(turned_layer)[0])
    on_line = ink(image)
    assert all(abs(u - v) <= 1 for u, v in zip(extent(on_line), extent(upright)))
    assert min(near(on_line, upright), near(upright, on_line)) > 0.97
    assert near(on_line, turned) < 0.8


# text wrapped at soft hyphens and zero-width spaces, and the lines it shows given as they are
WRAPPED = [
    ("soft-hyphens", "Ab\u00adcd Ef\u00adgh\u00adij", 5, ["Abcd", "Ef-", "ghij"]),
    ("zero-width-spaces", "ab\u200bcd\u200befghij", 6, ["abcd", "efghij"]),
    ("soft-hyphens-after-hyphens", "Nord-\u00adPas-\u00adde-\u00adCalais", 3, ["Nord-", "Pas-", "de-", "Calais"]),
]


@pytest.mark.parametrize("case, text, length, shown", WRAPPED, ids=[w[0] for w in WRAPPED])
def test_wrapped_label_shows_a_hyphen_where_a_soft_hyphen_breaks_and_no_other_mark(case, text, length, shown, tmp_path):
    """The label wrapped at its marks has the ink of its lines written out (a hyphen only where a
    line breaks at a soft hyphen, no box for a zero-width space), and an SVG file that keeps
    text shows the same lines."""
    family = font_family("DejaVu Sans", "fonts-dejavu-core")

    def point_label(t, **attrs):
        layer = make_layer("Point", [("POINT(100 100)", [t])], fields=("name:string",))
        layer.setRenderer(None)
        return label_layer(layer, size=24, family=family, **attrs)

    wrapped = point_label(text, autoWrapLength=length)
    image, texts = render_image(wrapped)
    assert texts == [text]
    on_label, written = ink(image), ink(render_image(point_label("|".join(shown), wrapChar="|"))[0])
    assert all(abs(u - v) <= 1 for u, v in zip(extent(on_label), extent(written)))
    assert min(near(on_label, written), near(written, on_label)) > 0.97
    hidden = str.maketrans("", "", "\u00ad\u200b")
    assert [t.translate(hidden) for t in svg_texts(exported(wrapped, "svg", tmp_path))] == shown
