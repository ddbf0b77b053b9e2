"""Layer tree and legends: a project's layers in groups of its layer tree, the item model with
each layer's legend rows, a legend written in Python, a drop that moves a node, the legend
drawn into a PNG file at a given size in millimetres, and a filtered list of the layers.

Run with the build tree on the path: scripts/run examples/legends.py [output folder]
(without a folder, the files go into a new temporary folder, whose name is printed)
"""

import os
import sys
import tempfile

from PyQt5.QtCore import QModelIndex, QSizeF, Qt
from PyQt5.QtGui import QColor, QImage, QPainter
from PyQt5.QtWidgets import QApplication

from velm._core import (VlmFillSymbol, VlmLayerTreeModel, VlmLegendRenderer, VlmLegendSettings,
                        VlmLegendStyle, VlmMapLayerLegend, VlmMapLayerProxyModel, VlmMarkerSymbol,
                        VlmProject, VlmRasterSymbolLegendNode, VlmSingleSymbolRenderer, VlmVectorLayer,
                        VlmPngWriter)


class LandUse(VlmMapLayerLegend):
    """A legend written in Python: one colour swatch for each land use class."""

    CLASSES = [('Forest', QColor(34, 120, 50)), ('Farmland', QColor(230, 200, 80)),
               ('Water', QColor(60, 120, 220))]

    def createLayerTreeModelLegendNodes(self, nodeLayer):
        return [VlmRasterSymbolLegendNode(nodeLayer, colour, name) for name, colour in self.CLASSES]


def show(model, parent=QModelIndex(), depth=0):
    for row in range(model.rowCount(parent)):
        index = model.index(row, 0, parent)
        kind = 'legend' if model.index2legendNode(index) else type(model.index2node(index)).__name__
        print('  ' * depth + '- %s (%s)' % (model.data(index), kind))
        show(model, index, depth + 1)


def main():
    app = QApplication.instance() or QApplication([])
    # the files go into the folder given, else into a new temporary folder
    out = sys.argv[1] if len(sys.argv) > 1 else tempfile.mkdtemp(prefix='velm_legends_')
    print('writing into', out)

    project = VlmProject()
    towns = VlmVectorLayer('Point?crs=epsg:4326', 'Towns', 'memory')
    towns.setRenderer(VlmSingleSymbolRenderer(VlmMarkerSymbol.createSimple(
        {'color': '200,30,30', 'size': '3', 'outline_style': 'no'})))
    lakes = VlmVectorLayer('Polygon?crs=epsg:4326', 'Lakes', 'memory')
    lakes.setRenderer(VlmSingleSymbolRenderer(VlmFillSymbol.createSimple(
        {'color': '60,120,220', 'outline_style': 'no'})))
    land = VlmVectorLayer('Polygon?crs=epsg:4326', 'Land use', 'memory')
    land.setLegend(LandUse())
    # the project's registry bridge gives every legend layer a node of the tree
    project.addMapLayers([towns, lakes, land])
    root = project.layerTreeRoot()
    print('tree after adding the layers:', [n.name() for n in root.children()])

    # a group for the water and the land, made by moving nodes with a drag and drop
    model = VlmLayerTreeModel(root)
    model.setFlags(VlmLayerTreeModel.ShowLegend | VlmLayerTreeModel.AllowNodeReorder
                   | VlmLayerTreeModel.AllowNodeChangeVisibility)
    group = root.addGroup('Nature')
    for layer in (lakes, land):
        index = model.node2index(root.findLayer(layer))
        mime = model.mimeData([index])
        model.dropMimeData(mime, Qt.MoveAction, -1, 0, model.node2index(group))
        model.removeRows(index.row(), 1, index.parent())
    print('layer tree model:')
    show(model)

    # the legend, measured and then drawn at 300 dpi
    settings = VlmLegendSettings()
    settings.setTitle('Map legend')
    settings.setSymbolSize(QSizeF(8, 4))
    renderer = VlmLegendRenderer(model, settings)
    size = renderer.minimumSize()
    dpmm = 300 / 25.4
    image = QImage(int(size.width() * dpmm) + 1, int(size.height() * dpmm) + 1, QImage.Format_ARGB32)
    image.fill(Qt.white)
    painter = QPainter(image)
    painter.scale(dpmm, dpmm)  # the painter's units are millimetres
    renderer.drawLegend(painter)
    painter.end()
    path = os.path.join(out, 'legend.png')
    VlmPngWriter.write(image, path)
    print('legend of %.1f x %.1f mm drawn into %s' % (size.width(), size.height(), path))

    # the same legend in two columns, the group's title hidden
    settings.setColumnCount(2)
    VlmLegendRenderer.setNodeLegendStyle(group, VlmLegendStyle.Hidden)
    wide = VlmLegendRenderer(model, settings).minimumSize()
    print('in two columns: %.1f x %.1f mm' % (wide.width(), wide.height()))

    # a flat, filtered list of the layers, as a layer picker shows it
    VlmProject.instance().addMapLayers([towns.clone(), lakes.clone()])
    proxy = VlmMapLayerProxyModel()
    proxy.setFilters(VlmMapLayerProxyModel.PolygonLayer)
    print('polygon layers of the application project:',
          [proxy.data(proxy.index(r, 0)) for r in range(proxy.rowCount())])
    VlmProject.instance().removeAllMapLayers()
    del model
    project.clear()


if __name__ == '__main__':
    main()
