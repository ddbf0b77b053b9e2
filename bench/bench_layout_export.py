"""Exporting print layouts, measured in the same run against a peer.

Python items against QPainter: one A4 landscape page holding 1 000 items of a Python item type
(each fills its rectangle), written as a PNG at 300 dpi and as a PDF.

- ours: VlmLayoutExporter.exportToImage / exportToPdf of the layout (the page, every item drawn
  through its Python draw(), the export state set and restored around the render);
- peer: PyQt5 alone: a QImage of the same pixel size (or a QPdfWriter of the same page) filled
  white, the same 1 000 rectangles filled by QPainter, the image saved as PNG.

A map of 10 000 polygons against python3-mapnik: one A4 portrait page whose map item fills the
page inside 10 mm margins and shows the extent of a GeoPackage layer of 10 000 squares (written
by osgeo.ogr) drawn with a simple fill, exported as a PNG at 300 dpi and as a PDF.

- ours: VlmLayoutExporter.exportToImage / exportToPdf of that layout; the map item reads the
  features from the GeoPackage through GDAL/OGR on every export;
- peer: mapnik with its "ogr" datasource on the same GeoPackage, the same fill and the same
  extent, rendered into an image of the map item's pixel size at 300 dpi and PNG-encoded in
  memory (the PNG side), or rendered by cairo into a PDF file of that size (the PDF side).

A third line times the drawing alone (our page image without writing it, mapnik's render without
encoding): on the PNG side most of our time is Qt's PNG writer encoding the 300 dpi page.

Set VELM_BENCH_IMAGE to a file name to keep the exported map page.
"""

import os
import random
import sys
import tempfile

import mapnik
from osgeo import ogr, osr
from PyQt5.QtCore import QMarginsF, QRectF, QSize, QSizeF
from PyQt5.QtGui import QColor, QImage, QPageSize, QPainter, QPdfWriter
from PyQt5.QtWidgets import QApplication

app = QApplication(sys.argv[:1])

from velm._core import (VlmCoordinateReferenceSystem, VlmFillSymbol, VlmLayoutExporter,  # noqa: E402
                        VlmLayoutItem, VlmLayoutItemMap, VlmLayoutPoint, VlmLayoutSize, VlmPrintLayout,
                        VlmProject, VlmSingleSymbolRenderer, VlmVectorLayer)
from benchlib import best_times, compare, mapnik_fill_map  # noqa: E402

N = 1000
DPI = 300
COLORS = [QColor(255, 0, 0), QColor(0, 128, 0), QColor(0, 0, 255)]
BOXES = [((i % 40) * 7.0 + 3, (i // 40) * 7.5 + 5, 5.0, 5.0, COLORS[i % 3]) for i in range(N)]


class Box(VlmLayoutItem):
    def __init__(self, layout, color):
        super().__init__(layout)
        self.color = color

    def draw(self, context):
        painter = context.renderContext().painter()
        scale = context.renderContext().scaleFactor()
        painter.fillRect(QRectF(0, 0, self.rect().width() * scale, self.rect().height() * scale), self.color)


def make_layout():
    layout = VlmPrintLayout(VlmProject())
    layout.initializeDefaults()
    layout.renderContext().setDpi(DPI)
    for x, y, w, h, color in BOXES:
        box = Box(layout, color)
        box.attemptResize(VlmLayoutSize(w, h))
        box.attemptMove(VlmLayoutPoint(x, y))
        layout.addLayoutItem(box)
    return layout


def peer_draw(painter, scale):
    painter.fillRect(QRectF(0, 0, 297 * scale, 210 * scale), QColor(255, 255, 255))
    for x, y, w, h, color in BOXES:
        painter.fillRect(QRectF(x * scale, y * scale, w * scale, h * scale), color)


def peer_png(path):
    scale = DPI / 25.4
    image = QImage(round(297 * scale), round(210 * scale), QImage.Format_ARGB32)
    image.fill(0)
    painter = QPainter(image)
    painter.setRenderHint(QPainter.Antialiasing)
    peer_draw(painter, scale)
    painter.end()
    assert image.save(path)


def peer_pdf(path):
    writer = QPdfWriter(path)
    writer.setResolution(DPI)
    writer.setPageSize(QPageSize(QSizeF(297, 210), QPageSize.Millimeter, '', QPageSize.ExactMatch))
    writer.setPageMargins(QMarginsF(0, 0, 0, 0))
    painter = QPainter(writer)
    peer_draw(painter, writer.width() / 297.0)
    painter.end()


POLYGONS = 10000
FILL = (120, 170, 220)
MARGIN = 10.0  # mm around the map item on the A4 portrait page (210 x 297 mm)
MAP_W, MAP_H = 210 - 2 * MARGIN, 297 - 2 * MARGIN


def write_gpkg(path):
    rng = random.Random(1)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(3857)
    ds = ogr.GetDriverByName('GPKG').CreateDataSource(path)
    lyr = ds.CreateLayer('polygons', srs, ogr.wkbPolygon)
    lyr.StartTransaction()
    for _ in range(POLYGONS):
        x, y, s = rng.uniform(0, 99000), rng.uniform(0, 99000), rng.uniform(300, 1000)
        f = ogr.Feature(lyr.GetLayerDefn())
        f.SetGeometry(ogr.CreateGeometryFromWkt('POLYGON((%f %f, %f %f, %f %f, %f %f, %f %f))' % (
            x, y, x + s, y, x + s, y + s, x, y + s, x, y)))
        lyr.CreateFeature(f)
    lyr.CommitTransaction()
    ds = None


def make_map_layout(path):
    """The project (which holds the layer), the A4 portrait layout and its map item."""
    project = VlmProject()
    project.setCrs(VlmCoordinateReferenceSystem('EPSG:3857'))
    layer = VlmVectorLayer(path + '|layername=polygons', 'polygons', 'ogr')
    assert layer.isValid()
    layer.setRenderer(VlmSingleSymbolRenderer(VlmFillSymbol.createSimple(
        {'color': '%d,%d,%d' % FILL, 'outline_style': 'no'})))
    project.addMapLayers([layer])
    layout = VlmPrintLayout(project)
    layout.initializeDefaults()
    page = layout.pageCollection().page(0)
    page.setPageSize(VlmLayoutSize(210, 297))
    item = VlmLayoutItemMap(layout)
    item.attemptMove(VlmLayoutPoint(MARGIN, MARGIN))
    item.attemptResize(VlmLayoutSize(MAP_W, MAP_H))
    layout.addLayoutItem(item)
    item.zoomToExtent(layer.extent())  # keeps the item size, centres the extent
    return project, layout, item


def peer_map(path, extent, width, height):
    m = mapnik_fill_map(path, 'polygons', width, height, FILL, background='white')
    m.zoom_to_box(mapnik.Box2d(extent.xMinimum(), extent.yMinimum(), extent.xMaximum(), extent.yMaximum()))
    return m


def peer_map_png(m):
    image = mapnik.Image(m.width, m.height)
    mapnik.render(m, image)
    return image.tostring('png')


def peer_map_render(m):
    image = mapnik.Image(m.width, m.height)
    mapnik.render(m, image)
    return image


def peer_map_pdf(m, path):
    mapnik.render_to_file(m, path, 'pdf')


def bench_map(out):
    path = os.path.join(out, 'polygons.gpkg')
    write_gpkg(path)
    project, layout, item = make_map_layout(path)
    exporter = VlmLayoutExporter(layout)
    png_settings = VlmLayoutExporter.ImageExportSettings()
    png_settings.dpi = DPI
    pdf_settings = VlmLayoutExporter.PdfExportSettings()
    pdf_settings.dpi = DPI
    width, height = round(MAP_W / 25.4 * DPI), round(MAP_H / 25.4 * DPI)
    png_path = os.environ.get('VELM_BENCH_IMAGE', os.path.join(out, 'map.png'))
    ns = dict(exporter=exporter, png=png_settings, pdf=pdf_settings, E=VlmLayoutExporter,
              m=peer_map(path, item.extent(), width, height), peer_map_png=peer_map_png,
              peer_map_pdf=peer_map_pdf, peer_map_render=peer_map_render, QSize=QSize, DPI=DPI, a=png_path, c=os.path.join(out, 'map.pdf'),
              d=os.path.join(out, 'peer-map.pdf'))
    assert (item.rect().width(), item.rect().height()) == (MAP_W, MAP_H)
    assert exporter.exportToImage(png_path, png_settings) == VlmLayoutExporter.Success
    print('map item %d x %d px at %d dpi in a %d x %d px page' % (
        width, height, DPI, QImage(png_path).width(), QImage(png_path).height()), flush=True)
    compare('A4 map of 10 000 polygons, PNG at 300 dpi', 'exporter.exportToImage(a, png)',
            'peer_map_png(m)', ns, number=1, repeat=5, peer_name='mapnik')
    # where the PNG side's time goes: the drawing alone (our whole page, mapnik's map image)
    compare('  the same, drawn only (no PNG encoding)', 'exporter.renderPageToImage(0, QSize(), DPI)',
            'peer_map_render(m)', ns, number=1, repeat=5, peer_name='mapnik')
    compare('A4 map of 10 000 polygons, PDF', 'exporter.exportToPdf(c, pdf)',
            'peer_map_pdf(m, d)', ns, number=1, repeat=5, peer_name='mapnik/cairo')
    return project  # the layers live as long as the project


def main():
    out = tempfile.mkdtemp(prefix='velm-bench-layout-')
    layout = make_layout()
    exporter = VlmLayoutExporter(layout)
    png_settings = VlmLayoutExporter.ImageExportSettings()
    png_settings.dpi = DPI
    pdf_settings = VlmLayoutExporter.PdfExportSettings()
    pdf_settings.dpi = DPI
    ns = dict(exporter=exporter, png=png_settings, pdf=pdf_settings, peer_png=peer_png, peer_pdf=peer_pdf,
              a=os.path.join(out, 'ours.png'), b=os.path.join(out, 'peer.png'),
              c=os.path.join(out, 'ours.pdf'), d=os.path.join(out, 'peer.pdf'))
    for name, ours, peer in [
        ('PNG at 300 dpi, 1000 items', 'exporter.exportToImage(a, png)', 'peer_png(b)'),
        ('PDF, 1000 items', 'exporter.exportToPdf(c, pdf)', 'peer_pdf(d)'),
    ]:
        eval(ours, ns)
        eval(peer, ns)
        t_ours, t_peer = best_times([ours, peer], ns, number=1, repeat=5)
        print('%-32s ours %8.1f ms  QPainter %8.1f ms  ratio %.2f' % (name + ':', t_ours * 1e3, t_peer * 1e3, t_ours / t_peer), flush=True)
    same = QImage(ns['a']).size() == QImage(ns['b']).size()
    print('same pixel size:', same)
    bench_map(out)


if __name__ == '__main__':
    main()
