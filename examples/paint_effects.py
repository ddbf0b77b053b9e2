"""Paint effects: a fill symbol drawn with the default effect stack, its drop shadow and outer
glow turned on, a blurred and a grayscale copy, a paint effect written in Python registered by
type name, and the effects saved as XML and read back. Writes paint_effects.png.

Run with the build tree on the path: scripts/run examples/paint_effects.py [output folder]
"""

import os
import sys
import tempfile

from PyQt5.QtCore import QPointF, QRectF
from PyQt5.QtGui import QColor, QGuiApplication, QImage, QPainter, QPolygonF
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmApplication, VlmBlurEffect, VlmColorEffect, VlmFillSymbol,
                        VlmImageOperation, VlmPaintEffect, VlmPaintEffectAbstractMetadata,
                        VlmPaintEffectRegistry, VlmRenderContext, VlmPngWriter)


class Outline(VlmPaintEffect):
    """Draws the source and a frame around its bounding box."""

    def type(self):
        return 'outline'

    def clone(self):
        return Outline()

    def properties(self):
        return {}

    def readProperties(self, props):
        # one Python method serves both library overloads: a string map, or a saved element
        # (which must answer whether it could be read)
        if not isinstance(props, dict):
            return True

    def draw(self, context):
        self.drawSource(context.painter())
        context.painter().setPen(QColor(40, 40, 40))
        context.painter().drawRect(QRectF(self.source().boundingRect()).adjusted(-3, -3, 3, 3))


class OutlineMetadata(VlmPaintEffectAbstractMetadata):
    def __init__(self):
        super().__init__('outline', 'Outline')

    def createPaintEffect(self, map):
        return Outline()


def star(cx, cy, r):
    import math
    pts = []
    for i in range(10):
        a = math.pi / 5 * i - math.pi / 2
        rr = r if i % 2 == 0 else r * 0.45
        pts.append(QPointF(cx + rr * math.cos(a), cy + rr * math.sin(a)))
    return QPolygonF(pts)


def main():
    app = QGuiApplication.instance() or QGuiApplication([])
    registry = VlmApplication.paintEffectRegistry()
    registry.addEffectType(OutlineMetadata())

    stack = VlmPaintEffectRegistry.defaultStack()
    stack.effect(0).setEnabled(True)                    # drop shadow
    stack.effect(1).setEnabled(True)                    # outer glow
    stack.effect(1).setColor(QColor(255, 210, 0))
    blur = VlmBlurEffect()
    blur.setBlurLevel(8)
    gray = VlmColorEffect()
    gray.setGrayscaleMode(VlmImageOperation.GrayscaleLuminosity)
    effects = [('shadow and glow', stack), ('blur', blur), ('grayscale', gray),
               ('Python effect "outline"', registry.createEffect('outline'))]

    image = QImage(800, 240, QImage.Format_ARGB32_Premultiplied)
    image.fill(QColor(235, 240, 250))
    painter = QPainter(image)
    painter.setRenderHint(QPainter.Antialiasing)
    context = VlmRenderContext.fromQPainter(painter)
    for i, (title, effect) in enumerate(effects):
        symbol = VlmFillSymbol.createSimple({'color': '220,60,60,255', 'outline_color': '90,20,20,255'})
        symbol.symbolLayer(0).setPaintEffect(effect)    # the layer owns the effect now
        symbol.startRender(context)
        symbol.renderPolygon(star(100 + 200 * i, 110, 80), None, None, context)
        symbol.stopRender(context)
        painter.setPen(QColor(0, 0, 0))
        painter.drawText(QRectF(200 * i, 205, 200, 30), 0x84, title)  # centred
        doc = QDomDocument()
        root = doc.createElement('effects')
        symbol.symbolLayer(0).paintEffect().saveProperties(doc, root)
        back = registry.createEffect(root.firstChildElement('effect'))
        print('%-36s saved as "%s", read back as %s' % (title, root.firstChildElement('effect').attribute('type'), type(back).__name__))
    painter.end()

    folder = sys.argv[1] if len(sys.argv) > 1 else tempfile.mkdtemp(prefix='velm-effects-')
    path = os.path.join(folder, 'paint_effects.png')
    VlmPngWriter.write(image, path)
    print('wrote', path)


if __name__ == '__main__':
    main()
