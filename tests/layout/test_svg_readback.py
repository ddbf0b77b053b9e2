"""SVG exports read back by rsvg-convert against the PNG export of the same layout: a map shows
only what falls inside its frame (zoomed in, the item rotated, its content rotated, exported as
layers, on atlas pages), and so do the other items that clip what they draw (a picture larger
than its frame, an overview extent reaching beyond its map, a table and HTML over frames
narrower than they are)."""

import os
import subprocess
import xml.etree.ElementTree as ET

import numpy as np
import pytest
from PyQt5.QtCore import QRectF, Qt
from PyQt5.QtGui import QColor, QFont, QImage, QPainter

from velm._core import (VlmCoordinateReferenceSystem, VlmFillSymbol, VlmGradientFillSymbolLayer, VlmLayoutExporter,
                        VlmLayoutFrame,
                        VlmLayoutItemLabel, VlmLayoutItemMap, VlmLayoutItemMapOverview, VlmLayoutItemPicture,
                        VlmLayoutItem, VlmLayoutItemHtml, VlmLayoutItemRegistry, VlmLayoutItemTextTable, VlmLayoutPoint, VlmLayoutSize, VlmLayoutTableColumn, VlmPrintLayout,
                        VlmRectangle, VlmRenderContext, VlmSingleSymbolRenderer, VlmVectorLayer)
import vectoroutput
from vectoroutput import differing_pixels, read_rgb

E = VlmLayoutExporter
COUNTIES = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                        'realdata', 'data', 'counties-10m.json')
# A4 at 127 dpi is 1485 x 1050 pixels, whole in both readers
DPI = 127
GREEN = (0, 120, 0)


def counties_layer(subset, color='0,120,0,255'):
    layer = VlmVectorLayer(COUNTIES + '|layername=counties', 'counties', 'ogr')
    assert layer.isValid()
    layer.setCrs(VlmCoordinateReferenceSystem('EPSG:4326'))
    assert layer.setSubsetString(subset)
    layer.setRenderer(VlmSingleSymbolRenderer(VlmFillSymbol.createSimple({'color': color, 'outline_style': 'no'})))
    return layer


def add_map(layout, layer, x, y, w, h):
    item = VlmLayoutItemMap(layout)
    item.attemptMove(VlmLayoutPoint(x, y))
    item.attemptResize(VlmLayoutSize(w, h))
    item.setFrameEnabled(False)
    layout.addLayoutItem(item)
    item.setCrs(VlmCoordinateReferenceSystem('EPSG:4326'))
    item.setLayers([layer])
    return item


def add_title(layout, text, points, x, y, w, h, family='DejaVu Sans'):
    title = VlmLayoutItemLabel(layout)
    title.setText(text)
    title.setFont(QFont(family, points))
    title.attemptMove(VlmLayoutPoint(x, y))
    title.attemptResize(VlmLayoutSize(w, h))
    layout.addLayoutItem(title)


@pytest.fixture
def nc(project):
    """An A4 layout with a title over a map (150 x 100 mm at 60, 50) zoomed in on the middle of
    North Carolina: many counties cross the map's frame."""
    layer = counties_layer("id LIKE '37%'")
    project.addMapLayer(layer)
    layout = VlmPrintLayout(project)
    layout.initializeDefaults()
    add_title(layout, 'North Carolina', 28, 60, 20, 150, 20)
    item = add_map(layout, layer, 60, 50, 150, 100)
    item.zoomToExtent(VlmRectangle(-79.5, 35.3, -78.0, 36.3))
    layout.keep = layer
    return layout, item


def rasterised_svg(path):
    """The SVG page as rsvg-convert draws it at the export's resolution, on white."""
    return vectoroutput.rasterised_svg(path, DPI)


def assert_same_picture(svg, png):
    """Both pages show the same: pixels apart by more than a quarter of the range from every
    pixel about them in the other page are at most a thousandth (where the two readers draw
    the thin strokes of glyphs apart); and something was drawn at all."""
    assert svg.shape == png.shape
    differing = differing_pixels(svg, png)
    assert differing <= 0.001 * svg.shape[0] * svg.shape[1], differing
    assert (png.min(axis=2) < 200).sum() > 10000


def export_both(layout, tmp_path, as_layers=False):
    svg_settings = E.SvgExportSettings()
    svg_settings.dpi = DPI
    svg_settings.exportAsLayers = as_layers
    assert E(layout).exportToSvg(str(tmp_path / 'page.svg'), svg_settings) == E.Success
    png_settings = E.ImageExportSettings()
    png_settings.dpi = DPI
    assert E(layout).exportToImage(str(tmp_path / 'page.png'), png_settings) == E.Success
    return rasterised_svg(tmp_path / 'page.svg'), read_rgb(tmp_path / 'page.png')


def rotate_item(layout, item, tmp_path):
    item.setItemRotation(25)


def rotate_content(layout, item, tmp_path):
    item.setMapRotation(30)


def picture_larger_than_frame(layout, item, tmp_path):
    """A 40 x 40 mm red and blue picture clipped to a 20 x 20 mm frame beside the map."""
    image = QImage(400, 400, QImage.Format_RGB32)
    image.fill(QColor(255, 0, 0))
    painter = QPainter(image)
    painter.fillRect(0, 200, 400, 200, QColor(0, 0, 255))
    painter.end()
    image.setDotsPerMeterX(10000)
    image.setDotsPerMeterY(10000)
    path = str(tmp_path / 'picture.png')
    assert image.save(path)
    picture = VlmLayoutItemPicture(layout)
    picture.setPicturePath(path)
    picture.setResizeMode(VlmLayoutItemPicture.Clip)
    picture.attemptMove(VlmLayoutPoint(225, 60))
    picture.attemptResize(VlmLayoutSize(20, 20))
    layout.addLayoutItem(picture)


def overview_beyond_its_map(layout, item, tmp_path):
    """A second map of the whole state; its extent, drawn as an overview on the zoomed map,
    reaches far beyond that map's frame."""
    whole = add_map(layout, layout.keep, 10, 160, 90, 40)
    whole.zoomToExtent(VlmRectangle(-84.5, 33.8, -75.4, 36.6))
    overview = VlmLayoutItemMapOverview('state', item)
    overview.setLinkedMap(whole)
    overview.setFrameSymbol(VlmFillSymbol.createSimple({'color': '255,0,0,90', 'outline_color': '0,0,255,255',
                                                        'outline_width': '1'}))
    item.overviews().addOverview(overview)


def table_over_two_frames(layout, item, tmp_path):
    """A text table of 30 rows over two frames beside the map, each narrower than the table's
    columns and cutting a row part way: each frame shows only what falls inside it."""
    table = VlmLayoutItemTextTable(layout)
    layout.addMultiFrame(table)
    for y in (20, 110):
        frame = VlmLayoutFrame(layout, table)
        frame.attemptSetSceneRect(QRectF(222, y, 30, 67.3))
        table.addFrame(frame)
    table.setColumns([VlmLayoutTableColumn(h) for h in ('County', 'Number')])
    table.setContents([['county %d' % i, str(37000 + i)] for i in range(30)])
    layout.keep = (layout.keep, table)


class ClippingItem(VlmLayoutItem):
    """Fills its rectangle under clips set, replaced, intersected, restored and switched off, in
    a translated system too: red top left, blue top right, green bottom left, a black square in
    the bottom right corner, nothing else."""

    def type(self):
        return VlmLayoutItemRegistry.PluginItem + 71

    def draw(self, context):
        painter = context.renderContext().painter()
        scale = context.renderContext().scaleFactor()
        w, h = self.rect().width() * scale, self.rect().height() * scale
        whole = QRectF(0, 0, w, h)
        painter.save()
        painter.setClipRect(QRectF(0, 0, w / 2, h))
        painter.fillRect(whole, QColor(255, 0, 0))
        painter.save()
        painter.translate(w / 2, 0)
        painter.setClipRect(QRectF(0, 0, w / 2, h / 2), Qt.ReplaceClip)
        painter.fillRect(whole.translated(-w / 2, 0), QColor(0, 0, 255))
        painter.restore()
        painter.setClipRect(QRectF(0, h / 2, w, h / 2), Qt.IntersectClip)
        painter.fillRect(whole, QColor(0, 160, 0))
        painter.setClipping(False)
        painter.fillRect(QRectF(w * 0.75, h * 0.75, w * 0.25, h * 0.25), QColor(0, 0, 0))
        painter.restore()


def html_over_two_frames(layout, item, tmp_path):
    """HTML paragraphs and a wide red block over two frames beside the map: each frame shows
    its own lines, the block cut at the frames' right edge."""
    html = VlmLayoutItemHtml(layout)
    layout.addMultiFrame(html)
    html.setContentMode(VlmLayoutItemHtml.ManualHtml)
    for y in (20, 110):
        frame = VlmLayoutFrame(layout, html)
        frame.attemptSetSceneRect(QRectF(222, y, 60, 70))
        html.addFrame(frame)
    html.setHtml('<div style="width: 200mm; height: 8mm; background: #d00000"></div>'
                 + ''.join('<p>Paragraph %d of words enough to wrap onto a second line.</p>' % i for i in range(14)))
    html.loadHtml()
    layout.keep = (layout.keep, html)


def gradient_fill(layout, item, tmp_path):
    """The counties filled with a gradient from green to blue: its definition goes with the
    drawing, in layers too."""
    layout.keep.setRenderer(VlmSingleSymbolRenderer(VlmFillSymbol([
        VlmGradientFillSymbolLayer(QColor(*GREEN), QColor(0, 0, 255))])))


def clipping_item(rotation):
    def add(layout, item, tmp_path):
        clipping = ClippingItem(layout)
        clipping.attemptMove(VlmLayoutPoint(222, 60))
        clipping.attemptResize(VlmLayoutSize(60, 60))
        clipping.setItemRotation(rotation)
        layout.addLayoutItem(clipping)
        layout.keep = (layout.keep, clipping)
    return add


@pytest.mark.parametrize('change, as_layers', [
    (None, False),
    (None, True),
    (rotate_item, False),
    (rotate_item, True),
    (rotate_content, False),
    (picture_larger_than_frame, False),
    (overview_beyond_its_map, False),
    (overview_beyond_its_map, True),
    (table_over_two_frames, False),
    (html_over_two_frames, False),
    (gradient_fill, False),
    (gradient_fill, True),
    (clipping_item(0), False),
    (clipping_item(30), True),
], ids=['zoomed', 'zoomed-layers', 'rotated', 'rotated-layers', 'map-rotation', 'picture', 'overview',
        'overview-layers', 'table', 'html', 'gradient', 'gradient-layers', 'clips', 'clips-rotated-layers'])
def test_svg_page_reads_back_as_the_png_page(nc, tmp_path, change, as_layers):
    layout, item = nc
    if change:
        change(layout, item, tmp_path)
    svg, png = export_both(layout, tmp_path, as_layers)
    assert_same_picture(svg, png)
    # clip paths are SVG 1.1's (SVG Tiny has none), and every one referenced is defined
    root = ET.parse(str(tmp_path / 'page.svg')).getroot()
    assert root.get('version') == '1.1' and 'baseProfile' not in root.attrib
    defined = {e.get('id') for e in root.iter('{http://www.w3.org/2000/svg}clipPath')}
    used = {e.get('clip-path')[5:-1] for e in root.iter() if e.get('clip-path')}
    assert used and used <= defined
    # nothing of the map outside its frame (the zoomed map's frame, unrotated, plus a pixel)
    if change is None:
        x0, y0 = int(60 / 25.4 * DPI) - 1, int(50 / 25.4 * DPI) - 1
        x1, y1 = int(210 / 25.4 * DPI) + 2, int(150 / 25.4 * DPI) + 2
        outside = np.ones(svg.shape[:2], bool)
        outside[y0:y1, x0:x1] = False
        assert ((np.abs(svg - GREEN).max(axis=2) < 30) & outside).sum() == 0


def test_atlas_svg_pages_read_back_as_the_png_pages(project, tmp_path):
    """Atlas pages of a few counties, each one's map driven by its feature with a margin, under
    a title: every SVG page is its PNG page."""
    coverage = counties_layer("id LIKE '3718%'", '0,120,0,255')
    project.addMapLayer(coverage)
    layout = VlmPrintLayout(project)
    layout.initializeDefaults()
    add_title(layout, '[% "name" %] county', 24, 20, 10, 250, 25)
    item = add_map(layout, coverage, 20, 40, 250, 160)
    item.setAtlasDriven(True)
    item.setAtlasMargin(0.2)
    atlas = layout.atlas()
    atlas.setCoverageLayer(coverage)
    atlas.setEnabled(True)
    assert atlas.setFilenameExpression("'page_' || \"id\"")[0]
    svg_settings = E.SvgExportSettings()
    svg_settings.dpi = DPI
    png_settings = E.ImageExportSettings()
    png_settings.dpi = DPI
    (tmp_path / 'svg').mkdir()
    (tmp_path / 'png').mkdir()
    assert E.exportToSvg(atlas, str(tmp_path / 'svg'), svg_settings)[0] == E.Success
    assert E.exportToImage(atlas, str(tmp_path / 'png'), 'png', png_settings)[0] == E.Success
    pages = sorted(name[:-4] for name in os.listdir(tmp_path / 'png'))
    assert len(pages) >= 5
    assert sorted(name[:-4] for name in os.listdir(tmp_path / 'svg')) == pages
    for page in pages:
        assert_same_picture(rasterised_svg(tmp_path / 'svg' / (page + '.svg')), read_rgb(tmp_path / 'png' / (page + '.png')))


EXPORT_TWICE = """
import hashlib, os, sys
from PyQt5.QtWidgets import QApplication
app = QApplication([])
from velm._core import (VlmCoordinateReferenceSystem, VlmFillSymbol, VlmLayoutExporter, VlmLayoutItemMap,
                        VlmLayoutPoint, VlmLayoutSize, VlmPrintLayout, VlmProject, VlmRectangle,
                        VlmSingleSymbolRenderer, VlmVectorLayer)
layer = VlmVectorLayer(%(counties)r + '|layername=counties', 'counties', 'ogr')
layer.setCrs(VlmCoordinateReferenceSystem('EPSG:4326'))
layer.setSubsetString("id LIKE '37%%'")
layer.setRenderer(VlmSingleSymbolRenderer(VlmFillSymbol.createSimple({'color': '0,120,0,255'})))
project = VlmProject()
project.addMapLayer(layer)
layout = VlmPrintLayout(project)
layout.initializeDefaults()
item = VlmLayoutItemMap(layout)
item.attemptMove(VlmLayoutPoint(60, 50))
item.attemptResize(VlmLayoutSize(150, 100))
layout.addLayoutItem(item)
item.setLayers([layer])
item.setItemRotation(10)
item.zoomToExtent(VlmRectangle(-79.5, 35.3, -78.0, 36.3))
for layers in (False, True):
    settings = VlmLayoutExporter.SvgExportSettings()
    settings.exportAsLayers = layers
    path = os.path.join(%(folder)r, 'page.svg')
    assert VlmLayoutExporter(layout).exportToSvg(path, settings) == VlmLayoutExporter.Success
    print(hashlib.sha256(open(path, 'rb').read()).hexdigest())
"""


def test_same_layout_gives_the_same_svg_bytes_in_every_run(run_script, tmp_path):
    """Each run of the interpreter orders a DOM's attributes its own way: the pages, plain and
    as layers, are written in one order all the same."""
    code = EXPORT_TWICE % {'counties': COUNTIES, 'folder': str(tmp_path)}
    first, second = run_script(code), run_script(code)
    assert len(first.split()) == 2
    assert first == second


@pytest.mark.parametrize('text, family, expected', [
    ('Wake\x01 County\x1b\uffff', 'DejaVu Sans', 'Wake County'),
    ('Wake & "Durham" <counties>', 'Sans & "Serif" <x>', 'Wake & "Durham" <counties>'),
], ids=['forbidden-characters', 'markup-in-font-family'])
def test_text_exports_a_page_readers_read(project, tmp_path, text, family, expected):
    """A label exported as text whose text holds characters XML forbids, or whose font family
    holds markup characters: the page is XML that readers read, with the label's text and
    family."""
    layout = VlmPrintLayout(project)
    layout.initializeDefaults()
    add_title(layout, text, 20, 20, 20, 150, 20, family)
    settings = E.SvgExportSettings()
    settings.textRenderFormat = VlmRenderContext.TextFormatAlwaysText
    path = tmp_path / 'page.svg'
    assert E(layout).exportToSvg(str(path), settings) == E.Success
    texts = list(ET.parse(str(path)).getroot().iter('{http://www.w3.org/2000/svg}text'))
    assert [''.join(e.itertext()) for e in texts] == [expected]
    assert texts[0].get('font-family') == family
    subprocess.run(['rsvg-convert', str(path), '-o', str(tmp_path / 'page.png')], check=True)
