"""Layout maps: a map item showing a project's layers at a chosen extent, scale and rotation, a
grid with a zebra frame and annotations, a second map whose extent an overview marks, and a
legend linked to the map. The page is drawn to a PNG and the layout is written to XML and read
back.

Run with the build tree on the path: scripts/run examples/layout_map.py
"""

import os
import tempfile

from PyQt5.QtCore import QRectF, Qt
from PyQt5.QtGui import QColor, QImage, QPainter
from PyQt5.QtWidgets import QApplication
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmCoordinateReferenceSystem, VlmFeature, VlmFillSymbol, VlmGeometry,
                        VlmLayout, VlmLayoutItemLegend, VlmLayoutItemMap, VlmLayoutItemMapGrid,
                        VlmLayoutItemMapOverview, VlmLayoutPoint, VlmLayoutSize, VlmProject,
                        VlmReadWriteContext, VlmRectangle, VlmSingleSymbolRenderer, VlmVectorLayer,
                        VlmPngWriter)


def block_layer(name, wkt, color):
    layer = VlmVectorLayer('Polygon?crs=EPSG:3857', name, 'memory')
    feature = VlmFeature(layer.fields())
    feature.setGeometry(VlmGeometry.fromWkt(wkt))
    layer.dataProvider().addFeatures([feature])
    layer.setRenderer(VlmSingleSymbolRenderer(VlmFillSymbol.createSimple({'color': color, 'outline_color': '40,40,40'})))
    return layer


def main():
    app = QApplication([])
    project = VlmProject()
    project.setCrs(VlmCoordinateReferenceSystem('EPSG:3857'))
    project.addMapLayers([
        block_layer('Park', 'POLYGON((0 0, 1200 0, 1200 800, 0 800, 0 0))', '120,200,120'),
        block_layer('Lake', 'POLYGON((1500 900, 2300 900, 2300 1700, 1500 1700, 1500 900))', '120,160,230'),
    ])

    layout = VlmLayout(project)
    layout.initializeDefaults()
    layout.renderContext().setDpi(96)

    main_map = VlmLayoutItemMap(layout)
    main_map.attemptMove(VlmLayoutPoint(25, 25))
    main_map.attemptResize(VlmLayoutSize(150, 120))
    layout.addLayoutItem(main_map)
    main_map.assignFreeId()
    main_map.zoomToExtent(VlmRectangle(-200, -200, 2500, 1900))
    main_map.setScale(20000)
    print('%s at 1:%d, extent %s' % (main_map.id(), round(main_map.scale()), main_map.extent().toString(0)))

    grid = VlmLayoutItemMapGrid('Metres', main_map)
    grid.setIntervalX(500)
    grid.setIntervalY(500)
    grid.setGridLineColor(QColor(90, 90, 90))
    grid.setFrameStyle(VlmLayoutItemMapGrid.Zebra)
    grid.setAnnotationEnabled(True)
    grid.setAnnotationPrecision(0)
    grid.setAnnotationDirection(VlmLayoutItemMapGrid.Vertical, VlmLayoutItemMapGrid.Left)
    main_map.grids().addGrid(grid)

    detail = VlmLayoutItemMap(layout)
    detail.attemptMove(VlmLayoutPoint(190, 100))
    detail.attemptResize(VlmLayoutSize(60, 45))
    layout.addLayoutItem(detail)
    detail.setId('Detail')
    detail.zoomToExtent(VlmRectangle(1400, 800, 2400, 1800))
    detail.setMapRotation(20)
    detail.setFrameEnabled(True)

    overview = VlmLayoutItemMapOverview('Detail area', main_map)
    overview.setLinkedMap(detail)
    main_map.overviews().addOverview(overview)

    legend = VlmLayoutItemLegend(layout)
    legend.setTitle('Town')
    legend.setLinkedMap(main_map)
    legend.attemptMove(VlmLayoutPoint(190, 25))
    layout.addLayoutItem(legend)

    image = QImage(int(297 / 25.4 * 96), int(210 / 25.4 * 96), QImage.Format_ARGB32)
    image.fill(Qt.white)
    painter = QPainter(image)
    layout.render(painter, QRectF(0, 0, image.width(), image.height()), QRectF(0, 0, 297, 210))
    painter.end()
    out = os.path.join(tempfile.mkdtemp(prefix='velm-layout-map-'), 'page.png')
    VlmPngWriter.write(image, out)
    print('page drawn to', out)

    doc = QDomDocument()
    doc.appendChild(layout.writeXml(doc, VlmReadWriteContext()))
    copy = VlmLayout(project)
    copy.readXml(doc.documentElement(), doc, VlmReadWriteContext())
    restored = copy.itemById('Map 1')
    print('read back: %s with %d grid(s) and %d overview(s), legend linked to %s' % (
        restored.id(), restored.grids().size(), restored.overviews().size(),
        [i for i in copy.items() if isinstance(i, VlmLayoutItemLegend)][0].linkedMap().id()))


if __name__ == '__main__':
    main()
