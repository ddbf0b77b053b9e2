"""Exporting a print layout against drawing the same picture with QPainter directly, measured in
the same run: one A4 landscape page holding 1 000 items of a Python item type (each fills its
rectangle), written as a PNG at 300 dpi and as a PDF.

- ours: VlmLayoutExporter.exportToImage / exportToPdf of the layout (the page, every item drawn
  through its Python draw(), the export state set and restored around the render);
- peer: PyQt5 alone: a QImage of the same pixel size (or a QPdfWriter of the same page) filled
  white, the same 1 000 rectangles filled by QPainter, the image saved as PNG.

The map item of the original benchmark plan (10 000 polygons against python3-mapnik) waits for the
layout map item type; this one measures the exporter's own cost over the drawing it drives.
"""

import os
import sys
import tempfile

from PyQt5.QtCore import QMarginsF, QRectF, QSizeF
from PyQt5.QtGui import QColor, QImage, QPageSize, QPainter, QPdfWriter
from PyQt5.QtWidgets import QApplication

app = QApplication(sys.argv[:1])

from velm._core import (VlmLayoutExporter, VlmLayoutItem, VlmLayoutPoint, VlmLayoutSize,  # noqa: E402
                        VlmPrintLayout, VlmProject)
from benchlib import best_times  # noqa: E402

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


if __name__ == '__main__':
    main()
