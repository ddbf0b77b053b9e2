"""Every kind of symbol layer drawn into one PNG sheet: SVG, font, ellipse, filled and
vector-field markers, marker lines and arrows, gradient, shapeburst, SVG, raster, line
pattern, point pattern and centroid fills, and a geometry generator; then a symbol with
sub-symbols saved as XML and read back."""

import os
import sys
import tempfile

from PyQt5.QtCore import QPointF, Qt
from PyQt5.QtGui import QColor, QGuiApplication, QImage, QPainter, QPolygonF
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmArrowSymbolLayer, VlmCentroidFillSymbolLayer, VlmEllipseSymbolLayer,
                        VlmFeature, VlmField, VlmFields, VlmFillSymbol, VlmFilledMarkerSymbolLayer,
                        VlmFontMarkerSymbolLayer, VlmGeometry, VlmGeometryGeneratorSymbolLayer,
                        VlmGradientFillSymbolLayer, VlmLinePatternFillSymbolLayer, VlmLineSymbol,
                        VlmMapToPixel, VlmMarkerLineSymbolLayer, VlmMarkerSymbol,
                        VlmPointPatternFillSymbolLayer, VlmRasterFillSymbolLayer, VlmReadWriteContext,
                        VlmRenderContext, VlmSVGFillSymbolLayer, VlmShapeburstFillSymbolLayer,
                        VlmSimpleMarkerSymbolLayerBase, VlmSvgMarkerSymbolLayer, VlmSymbolLayerUtils,
                        VlmVectorFieldSymbolLayer)

app = QGuiApplication.instance() or QGuiApplication(sys.argv)
out_dir = sys.argv[1] if len(sys.argv) > 1 else tempfile.mkdtemp()

# A parametric SVG: its fill, stroke and stroke width are replaced by the layer's settings.
svg_path = os.path.join(out_dir, 'star.svg')
with open(svg_path, 'w') as f:
    f.write('<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100">'
            '<polygon points="50,5 61,38 95,38 67,58 78,92 50,72 22,92 33,58 5,38 39,38" '
            'fill="param(fill) #f00" stroke="param(outline) #000" stroke-width="param(outline-width) 2"/></svg>')
png_path = os.path.join(out_dir, 'dots.png')
tile = QImage(8, 8, QImage.Format_ARGB32)
tile.fill(QColor(255, 230, 150))
p = QPainter(tile)
p.fillRect(2, 2, 4, 4, QColor(200, 80, 0))
p.end()
tile.save(png_path)

W, H, CELL = 640, 320, 80
image = QImage(W, H, QImage.Format_ARGB32)
image.fill(QColor(255, 255, 255))
painter = QPainter(image)
context = VlmRenderContext.fromQPainter(painter)
context.setScaleFactor(96 / 25.4)                      # 96 dpi


def cell(i):
    return (i % 8) * CELL, (i // 8) * CELL


def square(i, margin=10):
    x, y = cell(i)
    return QPolygonF([QPointF(x + margin, y + margin), QPointF(x + CELL - margin, y + margin),
                      QPointF(x + CELL - margin, y + CELL - margin), QPointF(x + margin, y + CELL - margin),
                      QPointF(x + margin, y + margin)])


def centre(i):
    x, y = cell(i)
    return QPointF(x + CELL / 2, y + CELL / 2)


def draw_marker(i, layer, feature=None):
    symbol = VlmMarkerSymbol([layer])
    symbol.startRender(context)
    symbol.renderPoint(centre(i), feature, context)
    symbol.stopRender(context)


def draw_line(i, layer):
    x, y = cell(i)
    symbol = VlmLineSymbol([layer])
    symbol.startRender(context)
    symbol.renderPolyline(QPolygonF([QPointF(x + 8, y + 60), QPointF(x + 40, y + 20), QPointF(x + 72, y + 60)]), None, context)
    symbol.stopRender(context)


def draw_fill(i, layer):
    symbol = VlmFillSymbol([layer])
    symbol.startRender(context)
    symbol.renderPolygon(square(i), None, None, context)
    symbol.stopRender(context)


svg = VlmSvgMarkerSymbolLayer(svg_path, 15)
svg.setFillColor(QColor(250, 200, 0))
draw_marker(0, svg)
font = VlmFontMarkerSymbolLayer('DejaVu Sans', 'Ω', 14, QColor(0, 90, 160))
draw_marker(1, font)
ellipse = VlmEllipseSymbolLayer()
ellipse.setSymbolWidth(15)
ellipse.setSymbolHeight(7)
ellipse.setAngle(30)
ellipse.setFillColor(QColor(120, 200, 120))
draw_marker(2, ellipse)
filled = VlmFilledMarkerSymbolLayer(VlmSimpleMarkerSymbolLayerBase.Star, 15)
filled.setSubSymbol(VlmFillSymbol([VlmGradientFillSymbolLayer(QColor(200, 0, 120), QColor(255, 220, 240))]))
draw_marker(3, filled)
fields = VlmFields()
fields.append(VlmField('speed', 6))
fields.append(VlmField('heading', 6))
wind = VlmFeature(fields)
wind.setAttributes([8.0, 45.0])
field = VlmVectorFieldSymbolLayer()
field.setXAttribute('speed')
field.setYAttribute('heading')
field.setVectorFieldType(VlmVectorFieldSymbolLayer.Polar)
draw_marker(4, field, wind)
marker_line = VlmMarkerLineSymbolLayer(True, 4)
marker_line.setSubSymbol(VlmMarkerSymbol.createSimple({'name': 'arrowhead', 'size': '3', 'color': '0,0,0,255'}))
draw_line(5, marker_line)
arrow = VlmArrowSymbolLayer()
arrow.setHeadType(VlmArrowSymbolLayer.HeadDouble)
arrow.setArrowWidth(2)
arrow.setArrowStartWidth(2)
arrow.setHeadLength(4)
arrow.setIsRepeated(False)
draw_line(6, arrow)
generator = VlmGeometryGeneratorSymbolLayer.create({'geometryModifier': 'buffer($geometry, 12)', 'SymbolType': 'Fill'})
gen_symbol = VlmMarkerSymbol.createSimple({'size': '1', 'color': '0,0,0,255'})
gen_symbol.appendSymbolLayer(generator)
context.setMapToPixel(VlmMapToPixel(1.0, W / 2, H / 2, W, H, 0))
point = VlmFeature()
x, y = centre(7).x(), centre(7).y()
point.setGeometry(VlmGeometry.fromWkt('POINT(%f %f)' % (x, H - y)))
gen_symbol.startRender(context)
gen_symbol.renderFeature(point, context)
gen_symbol.stopRender(context)

draw_fill(8, VlmGradientFillSymbolLayer(QColor(0, 60, 200), QColor(200, 240, 255), gradientType=VlmGradientFillSymbolLayer.Radial))
draw_fill(9, VlmShapeburstFillSymbolLayer(QColor(0, 80, 0), QColor(220, 255, 220), blurRadius=2))
svg_fill = VlmSVGFillSymbolLayer(svg_path, 6)
svg_fill.setSvgFillColor(QColor(255, 120, 0))
draw_fill(10, svg_fill)
draw_fill(11, VlmRasterFillSymbolLayer(png_path))
hatch = VlmLinePatternFillSymbolLayer()
hatch.setDistance(2)
draw_fill(12, hatch)
dots = VlmPointPatternFillSymbolLayer()
dots.setDistanceX(4)
dots.setDistanceY(4)
dots.setSubSymbol(VlmMarkerSymbol.createSimple({'size': '1.5', 'color': '160,0,160,255'}))
draw_fill(13, dots)
draw_fill(14, VlmCentroidFillSymbolLayer())
draw_fill(15, VlmRasterFillSymbolLayer('/no/such/picture.png'))    # a missing image draws nothing
painter.end()
sheet = os.path.join(out_dir, 'symbol_layers.png')
image.save(sheet)
print('drew the symbol layer sheet into', sheet)

# A symbol whose layer holds a sub-symbol goes through XML and keeps it.
doc = QDomDocument()
star = VlmFilledMarkerSymbolLayer(VlmSimpleMarkerSymbolLayerBase.Star, 15)
star.setSubSymbol(VlmFillSymbol([VlmShapeburstFillSymbolLayer()]))
elem = VlmSymbolLayerUtils.saveSymbol('star', VlmMarkerSymbol([star]), doc, VlmReadWriteContext())
back = VlmSymbolLayerUtils.loadSymbol(elem, VlmReadWriteContext())
print('read back:', type(back.symbolLayer(0)).__name__, 'filled with',
      type(back.symbolLayer(0).subSymbol().symbolLayer(0)).__name__)
print('SVG marker properties:', sorted(VlmSvgMarkerSymbolLayer(svg_path).properties())[:4], '...')
