"""Print layouts: a layout with pages of registered sizes, a Python item type registered with the
item registry, items moved, grouped, stacked and aligned through undoable commands, guides and
snapping, the items model, and a template saved and loaded back. Finally the layout is drawn to
an image.

Run with the build tree on the path: scripts/run examples/layout_core.py
"""

import os
import tempfile

from PyQt5.QtCore import QRectF, Qt
from PyQt5.QtGui import QColor, QImage, QPainter
from PyQt5.QtWidgets import QApplication
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmApplication, VlmLayout, VlmLayoutAligner, VlmLayoutGuide, VlmLayoutItem,
                        VlmLayoutItemAbstractMetadata, VlmLayoutItemPage, VlmLayoutItemRegistry,
                        VlmLayoutMeasurement, VlmLayoutPoint, VlmLayoutSize, VlmProject,
                        VlmReadWriteContext, VlmUnitTypes, VlmPngWriter)

SWATCH = VlmLayoutItemRegistry.PluginItem + 1


class Swatch(VlmLayoutItem):
    """A colour swatch: a Python item type that draws itself and stores its colour."""

    def __init__(self, layout):
        super().__init__(layout)
        self.color = QColor('teal')

    def type(self):
        return SWATCH

    def draw(self, context):
        # The painter works in pixels; the render context's scale turns millimetres into them.
        scale = context.renderContext().scaleFactor()
        context.renderContext().painter().fillRect(
            QRectF(0, 0, self.rect().width() * scale, self.rect().height() * scale), self.color)

    def writePropertiesToElement(self, element, document, context):
        element.setAttribute('color', self.color.name())
        return True

    def readPropertiesFromElement(self, element, document, context):
        self.color = QColor(element.attribute('color'))
        return True


class SwatchMetadata(VlmLayoutItemAbstractMetadata):
    def __init__(self):
        super().__init__(SWATCH, 'Swatch')

    def createItem(self, layout):
        return Swatch(layout)


def main():
    app = QApplication([])
    # The library creates swatches from their type id (templates, undo).
    VlmApplication.layoutItemRegistry().addLayoutItemType(SwatchMetadata())

    layout = VlmLayout(VlmProject())
    layout.initializeDefaults()
    layout.setName('Swatches')
    pages = layout.pageCollection()
    page = VlmLayoutItemPage(layout)
    page.setPageSize('A5', VlmLayoutItemPage.Portrait)
    pages.addPage(page)
    for p in pages.pages():
        print('page %d: %s %s' % (pages.pageNumber(p), p.pageSize().encodeSize(),
                                  'landscape' if p.orientation() == VlmLayoutItemPage.Landscape else 'portrait'))

    swatches = []
    for i, name in enumerate(('teal', 'orange', 'purple')):
        swatch = Swatch(layout)
        swatch.color = QColor(name)
        swatch.setId(name)
        swatch.attemptResize(VlmLayoutSize(3 + i, 2, VlmUnitTypes.LayoutCentimeters))
        swatch.attemptMove(VlmLayoutPoint(20 + 35 * i, 30 + 15 * i))
        layout.addLayoutItem(swatch)
        swatches.append(swatch)

    # Changes are undo commands on the layout's stack.
    teal = swatches[0]
    teal.beginCommand('Rotate swatch')
    teal.setItemRotation(20)
    teal.endCommand()
    VlmLayoutAligner.alignItems(layout, swatches, VlmLayoutAligner.AlignTop)
    print('aligned tops:', [round(s.pos().y(), 2) for s in swatches])
    stack = layout.undoStack().stack()
    stack.undo()
    print('after undo:', [round(s.pos().y(), 2) for s in swatches])
    group = layout.groupItems(swatches[1:])
    layout.moveItemToBottom(teal)
    print('undo history:', [stack.text(i) for i in range(stack.count())])

    model = layout.itemsModel()
    print('items model, top first:', [model.data(model.index(r, 2), Qt.DisplayRole) for r in range(model.rowCount())])

    # A guide and snapping to it.
    layout.guides().addGuide(VlmLayoutGuide(Qt.Horizontal, VlmLayoutMeasurement(100), pages.page(0)))
    print('snapped y:', layout.snapper().snapPointToGuides(102.0, Qt.Horizontal, 1.0))

    # A template written to a file and loaded into a new layout.
    # the files go into a new temporary folder
    out_dir = tempfile.mkdtemp(prefix='velm_layout_core_')
    path = os.path.join(out_dir, 'swatches.vlt')
    layout.saveAsTemplate(path, VlmReadWriteContext())
    doc = QDomDocument()
    with open(path) as f:
        doc.setContent(f.read())
    copy = VlmLayout(VlmProject())
    items, ok = copy.loadFromTemplate(doc, VlmReadWriteContext())
    print('template loaded:', ok, sorted(type(i).__name__ for i in items), copy.pageCollection().pageCount(), 'pages')

    # The first page drawn at 50 dpi.
    image = QImage(int(297 / 25.4 * 50), int(210 / 25.4 * 50), QImage.Format_ARGB32)
    image.fill(Qt.transparent)
    copy.renderContext().setDpi(50)
    painter = QPainter(image)
    copy.render(painter, QRectF(0, 0, image.width(), image.height()), QRectF(0, 0, 297, 210))
    painter.end()
    out = os.path.join(out_dir, 'layout_core.png')
    VlmPngWriter.write(image, out)
    print('drawn to', out)


if __name__ == '__main__':
    main()
