"""Layout items: a rounded rectangle, an ellipse, a polygon and a polyline with arrow heads, a
parametrized SVG picture, a label with an expression and an HTML label, placed on an A4 page,
two of them grouped; the layout is saved as XML, read back, and drawn to a PNG with three scale
bar styles below it.

Run with the build tree on the path: scripts/run examples/layout_items.py
"""

import os
import tempfile

from PyQt5.QtCore import QPointF, QRectF, Qt
from PyQt5.QtGui import QColor, QFont, QImage, QPainter, QPolygonF
from PyQt5.QtWidgets import QApplication
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmFillSymbol, VlmLayout, VlmLayoutItemGroup, VlmLayoutItemLabel,
                        VlmLayoutItemPicture, VlmLayoutItemPolygon, VlmLayoutItemPolyline,
                        VlmLayoutItemScaleBar, VlmLayoutItemShape, VlmLayoutMeasurement,
                        VlmLayoutPoint, VlmLayoutSize, VlmLineSymbol, VlmProject,
                        VlmReadWriteContext, VlmRenderContext, VlmScaleBarRenderer,
                        VlmScaleBarSettings, VlmSingleBoxScaleBarRenderer,
                        VlmDoubleBoxScaleBarRenderer, VlmNumericScaleBarRenderer, VlmUnitTypes, VlmPngWriter)

ARROW_SVG = ('<svg xmlns="http://www.w3.org/2000/svg" width="40" height="80" viewBox="0 0 40 80">'
             '<path d="M20 0 L40 80 L20 60 L0 80 Z" fill="param(fill) #000000" '
             'stroke="param(outline) #000000" stroke-width="param(outline-width) 1"/></svg>')


def place(layout, item, x, y, w, h):
    item.attemptResize(VlmLayoutSize(w, h))
    item.attemptMove(VlmLayoutPoint(x, y))
    layout.addLayoutItem(item)
    return item


def main():
    app = QApplication.instance() or QApplication(['layout_items'])
    out = tempfile.mkdtemp(prefix='velm-layout-items-')
    layout = VlmLayout(VlmProject())
    layout.initializeDefaults()

    box = place(layout, VlmLayoutItemShape(layout), 15, 15, 80, 40)
    box.setSymbol(VlmFillSymbol.createSimple({'color': '250,200,60,255', 'outline_color': '90,60,0,255',
                                              'outline_width': '0.8'}))
    box.setCornerRadius(VlmLayoutMeasurement(6))
    ellipse = place(layout, VlmLayoutItemShape(layout), 105, 15, 50, 40)
    ellipse.setShapeType(VlmLayoutItemShape.Ellipse)

    polygon = VlmLayoutItemPolygon(QPolygonF([QPointF(15, 70), QPointF(75, 70), QPointF(45, 120)]), layout)
    polygon.setSymbol(VlmFillSymbol.createSimple({'color': '80,160,220,255'}))
    layout.addLayoutItem(polygon)
    polygon.addNode(QPointF(45, 70.5))          # a node on the top edge, between the first two

    line = VlmLayoutItemPolyline(QPolygonF([QPointF(90, 120), QPointF(120, 75), QPointF(160, 110)]), layout)
    line.setSymbol(VlmLineSymbol.createSimple({'color': '40,40,40,255', 'width': '0.6'}))
    line.setEndMarker(VlmLayoutItemPolyline.ArrowHead)
    line.setArrowHeadFillColor(Qt.red)
    layout.addLayoutItem(line)

    svg_path = os.path.join(out, 'north.svg')
    with open(svg_path, 'w') as f:
        f.write(ARROW_SVG)
    north = place(layout, VlmLayoutItemPicture(layout), 170, 15, 20, 40)
    north.setPicturePath(svg_path)
    north.setSvgFillColor(QColor('darkgreen'))
    north.setPictureRotation(20)

    font = QFont()
    font.setPointSizeF(18)
    title = place(layout, VlmLayoutItemLabel(layout), 15, 135, 120, 14)
    title.setFont(font)
    title.setText("Page [% 1 %] of [% 1 %] - [% upper('velm') %]")
    html = place(layout, VlmLayoutItemLabel(layout), 15, 152, 150, 14)
    html.setMode(VlmLayoutItemLabel.ModeHtml)
    html.setFont(font)
    html.setText('<b>HTML</b> label with <span style="color:#c00000">colour</span>')
    print('label text:', title.currentText())

    # A scale bar item measures its linked map; its styles also draw on their own, given the
    # width of a segment (here 20 mm for 500 m, a scale of 1:25,000).
    bar = VlmLayoutItemScaleBar(layout)
    bar.setStyle('Line Ticks Up')
    bar.setUnitsPerSegment(500)
    bar.setUnitLabel('m')
    print('scale bar style', bar.style(), 'units', VlmUnitTypes.toString(bar.units()))
    settings = VlmScaleBarSettings()
    settings.setUnitsPerSegment(500)
    settings.setNumberOfSegmentsLeft(2)
    settings.setUnitLabel('m')
    styles = [VlmSingleBoxScaleBarRenderer(), VlmDoubleBoxScaleBarRenderer(), VlmNumericScaleBarRenderer()]

    group = VlmLayoutItemGroup(layout)
    layout.addLayoutItem(group)
    group.addItem(box)
    group.addItem(ellipse)
    group.attemptMove(VlmLayoutPoint(20, 20))
    print('group members:', [type(i).__name__ for i in group.items()])

    # Save as XML and read back into a new layout.
    doc = QDomDocument()
    doc.appendChild(layout.writeXml(doc, VlmReadWriteContext()))
    xml_path = os.path.join(out, 'layout.xml')
    with open(xml_path, 'w') as f:
        f.write(doc.toString())
    again = QDomDocument()
    with open(xml_path) as f:
        again.setContent(f.read())
    copy = VlmLayout(layout.project())
    copy.readXml(again.documentElement(), again, VlmReadWriteContext())
    print('read back:', sorted(type(i).__name__ for i in copy.items() if hasattr(i, 'uuid')))

    # Draw the first page at 150 dpi.
    copy.renderContext().setDpi(150)
    width, height = int(297 / 25.4 * 150), int(210 / 25.4 * 150)
    image = QImage(width, height, QImage.Format_ARGB32)
    image.fill(Qt.white)
    painter = QPainter(image)
    copy.render(painter, QRectF(0, 0, width, height), QRectF(0, 0, 297, 210))
    context = VlmRenderContext.fromQPainter(painter)
    context.setScaleFactor(150 / 25.4)
    scale_context = VlmScaleBarRenderer.ScaleBarContext()
    scale_context.segmentWidth = 20
    scale_context.scale = 25000
    for row, style in enumerate(styles):
        painter.save()
        painter.translate(15 * 150 / 25.4, (172 + 12 * row) * 150 / 25.4)
        style.draw(context, settings, scale_context)
        painter.restore()
    painter.end()
    png = os.path.join(out, 'layout_items.png')
    VlmPngWriter.write(image, png)
    print('wrote', png)
    del app


if __name__ == '__main__':
    main()
