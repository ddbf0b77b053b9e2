"""Symbols: a marker, a line and a fill symbol drawn into PNG files, a symbol layer written in
Python, the symbol saved as XML and as SLD and read back.

Run with the build tree on the path: scripts/run examples/symbols.py [output folder]
(without a folder, the files go into a new temporary folder, whose name is printed)
"""

import os
import sys
import tempfile

from PyQt5.QtCore import QPointF, QRectF, QSize, Qt
from PyQt5.QtGui import QColor, QGuiApplication, QImage, QPainter, QPolygonF
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmFillSymbol, VlmLineSymbol, VlmMarkerSymbol, VlmMarkerSymbolLayer,
                        VlmReadWriteContext, VlmRenderContext, VlmSimpleLineSymbolLayer,
                        VlmSymbolLayerUtils, VlmUnitTypes, VlmPngWriter)


class CrossHair(VlmMarkerSymbolLayer):
    """A marker layer written in Python: a cross of two strokes in the layer's colour."""

    def layerType(self):
        return 'CrossHair'

    def properties(self):
        return {'color': VlmSymbolLayerUtils.encodeColor(self.color())}

    def clone(self):
        copy = CrossHair()
        copy.setColor(self.color())
        return copy

    def stopRender(self, context):
        pass

    def renderPoint(self, point, context):
        half = context.renderContext().convertToPainterUnits(self.size(), self.sizeUnit()) / 2
        painter = context.renderContext().painter()
        painter.setPen(self.color())
        painter.drawLine(QPointF(point.x() - half, point.y()), QPointF(point.x() + half, point.y()))
        painter.drawLine(QPointF(point.x(), point.y() - half), QPointF(point.x(), point.y() + half))

    def bounds(self, point, context):
        half = context.renderContext().convertToPainterUnits(self.size(), self.sizeUnit()) / 2
        return QRectF(point.x() - half, point.y() - half, 2 * half, 2 * half)


def draw(symbol, path, paint):
    """Draws with symbol onto a white 200 x 120 image at 96 DPI and saves it."""
    image = QImage(200, 120, QImage.Format_ARGB32)
    image.fill(Qt.white)
    painter = QPainter(image)
    painter.setRenderHint(QPainter.Antialiasing)
    context = VlmRenderContext.fromQPainter(painter)
    context.setScaleFactor(96 / 25.4)
    symbol.startRender(context)
    paint(context)
    symbol.stopRender(context)
    painter.end()
    VlmPngWriter.write(image, path)
    print('wrote', path)


def main():
    app = QGuiApplication.instance() or QGuiApplication(['symbols', '-platform', 'offscreen'])
    # the files go into the folder given, else into a new temporary folder
    out = sys.argv[1] if len(sys.argv) > 1 else tempfile.mkdtemp(prefix='velm_symbols_')
    print('writing into', out)

    marker = VlmMarkerSymbol.createSimple({'name': 'star', 'color': '230,120,0,255', 'size': '12'})
    cross = CrossHair()
    cross.setSize(16)
    cross.setColor(QColor(0, 0, 0))
    marker.appendSymbolLayer(cross)
    draw(marker, os.path.join(out, 'marker.png'),
         lambda ctx: [marker.renderPoint(QPointF(x, 60), None, ctx) for x in (50, 100, 150)])

    line = VlmLineSymbol.createSimple({'line_color': '30,90,200,255', 'line_width': '2.5', 'capstyle': 'round'})
    dashed = VlmSimpleLineSymbolLayer(QColor(255, 255, 255), 0.6, Qt.DashLine)
    line.appendSymbolLayer(dashed)
    path = QPolygonF([QPointF(15, 100), QPointF(70, 25), QPointF(130, 95), QPointF(185, 20)])
    draw(line, os.path.join(out, 'line.png'), lambda ctx: line.renderPolyline(path, None, ctx))

    fill = VlmFillSymbol.createSimple({'color': '120,200,80,255', 'outline_color': '20,80,20,255',
                                       'outline_width': '0.8'})
    outer = QPolygonF([QPointF(20, 10), QPointF(180, 10), QPointF(180, 110), QPointF(20, 110)])
    hole = QPolygonF([QPointF(80, 40), QPointF(120, 40), QPointF(120, 80), QPointF(80, 80)])
    draw(fill, os.path.join(out, 'fill.png'), lambda ctx: fill.renderPolygon(outer, [hole], None, ctx))

    fill.exportImage(os.path.join(out, 'fill-icon.svg'), 'SVG', QSize(32, 32))
    print('symbol colour', fill.color().name(), 'unit', fill.outputUnit() == VlmUnitTypes.RenderMillimeters)

    doc = QDomDocument()
    element = VlmSymbolLayerUtils.saveSymbol('road', line, doc, VlmReadWriteContext())
    again = VlmSymbolLayerUtils.loadSymbol(element, VlmReadWriteContext())
    print('XML round trip:', type(again).__name__, again.symbolLayerCount(), 'layers, width', again.width())

    sld = QDomDocument()
    rule = sld.createElement('se:Rule')
    sld.appendChild(rule)
    fill.toSld(sld, rule, {})
    print('SLD:', sld.toString(-1))
    layers = []
    VlmSymbolLayerUtils.createSymbolLayerListFromSld(rule.firstChildElement('se:PolygonSymbolizer'), 2, layers)
    print('read back from SLD:', [layer.layerType() for layer in layers], layers[0].color().name())


if __name__ == '__main__':
    main()
