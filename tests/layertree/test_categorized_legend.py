"""The legend of a layer drawn by classes: one checkable symbol node a class, the classes
switched on and off through the model, filtered by the features of a map, and drawn by the
legend renderer with each class's colour."""

import pytest
from PyQt5.QtCore import QSize, QSizeF, Qt
from PyQt5.QtGui import QColor, QImage, QPainter
from PyQt5.QtTest import QAbstractItemModelTester

from velm._core import (VlmCategorizedSymbolRenderer, VlmFeature, VlmFillSymbol, VlmGeometry, VlmLayerTree,
                        VlmLayerTreeModel, VlmLayerTreeModelLegendNode, VlmLegendRenderer, VlmLegendSettings,
                        VlmMapSettings, VlmRectangle, VlmRendererCategory, VlmSymbolLegendNode, VlmVectorLayer)

COLOURS = {'wood': '30,120,40', 'field': '230,200,60', 'lake': '40,90,220'}


@pytest.fixture
def land():
    layer = VlmVectorLayer('Polygon?crs=epsg:4326&field=kind:string', 'land', 'memory')
    features = []
    for x, kind in ((0, 'wood'), (2, 'field'), (50, 'lake')):
        f = VlmFeature(layer.fields())
        f.setGeometry(VlmGeometry.fromWkt('Polygon ((%d 0, %d 0, %d 1, %d 1, %d 0))' % (x, x + 1, x + 1, x, x)))
        f.setAttribute('kind', kind)
        features.append(f)
    assert layer.dataProvider().addFeatures(features)[0]
    categories = [VlmRendererCategory(kind, VlmFillSymbol.createSimple({'color': colour, 'outline_style': 'no'}), kind.title())
                  for kind, colour in COLOURS.items()]
    layer.setRenderer(VlmCategorizedSymbolRenderer('kind', categories))
    root = VlmLayerTree()
    node = root.addLayer(layer)
    model = VlmLayerTreeModel(root)
    model.setFlags(VlmLayerTreeModel.ShowLegend | VlmLayerTreeModel.AllowLegendChangeState)
    tester = QAbstractItemModelTester(model, QAbstractItemModelTester.FailureReportingMode.Fatal)
    yield layer, root, node, model


def rows(model, node):
    parent = model.node2index(node)
    return [model.index(r, 0, parent) for r in range(model.rowCount(parent))]


def test_one_checkable_node_a_class(land):
    layer, root, node, model = land
    indexes = rows(model, node)
    assert [model.data(i) for i in indexes] == ['Wood', 'Field', 'Lake']
    nodes = [model.index2legendNode(i) for i in indexes]
    assert all(type(n) is VlmSymbolLegendNode for n in nodes)
    keys = [n.data(VlmLayerTreeModelLegendNode.RuleKeyRole) for n in nodes]
    assert len(set(keys)) == 3 and model.findLegendNode(layer.id(), keys[2]) is nodes[2]
    assert model.flags(indexes[0]) & Qt.ItemIsUserCheckable
    assert model.data(indexes[1], Qt.CheckStateRole) == Qt.Checked
    # switching a class off goes to the renderer
    assert model.setData(indexes[1], Qt.Unchecked, Qt.CheckStateRole)
    assert not layer.renderer().legendSymbolItemChecked(keys[1])
    assert model.data(rows(model, node)[1], Qt.CheckStateRole) == Qt.Unchecked
    nodes[0].uncheckAllItems()
    assert not any(layer.renderer().legendSymbolItemChecked(k) for k in keys)
    nodes[0].checkAllItems()
    assert all(layer.renderer().legendSymbolItemChecked(k) for k in keys)
    # previews in the class's colour
    preview = nodes[2].data(Qt.DecorationRole).toImage()
    assert preview.pixelColor(preview.width() // 2, preview.height() // 2) == QColor(40, 90, 220)


def test_a_new_renderer_rebuilds_the_legend(land):
    layer, root, node, model = land
    layer.setRenderer(VlmCategorizedSymbolRenderer('kind', [VlmRendererCategory(
        'wood', VlmFillSymbol.createSimple({'color': '1,2,3'}), 'Only wood')]))
    indexes = rows(model, node)
    assert [model.data(i) for i in indexes] == ['Only wood']


def test_map_filter_keeps_the_classes_with_features(land):
    layer, root, node, model = land
    settings = VlmMapSettings()
    settings.setOutputSize(QSize(100, 100))
    settings.setExtent(VlmRectangle(-1, -1, 5, 5))
    model.setLegendFilterByMap(settings)
    assert [model.data(i) for i in rows(model, node)] == ['Wood', 'Field']
    model.setLegendFilterByMap(None)
    assert len(rows(model, node)) == 3


def test_drawn_legend_shows_the_classes_in_order(land, tmp_path):
    layer, root, node, model = land
    settings = VlmLegendSettings()
    settings.setTitle('')
    settings.setSymbolSize(QSizeF(8, 4))
    renderer = VlmLegendRenderer(model, settings)
    size = renderer.minimumSize()
    dpmm = 8
    image = QImage(int(size.width() * dpmm) + 1, int(size.height() * dpmm) + 1, QImage.Format_ARGB32)
    image.fill(Qt.white)
    p = QPainter(image)
    p.scale(dpmm, dpmm)
    renderer.drawLegend(p)
    p.end()
    image.save(str(tmp_path / 'classes.png'))
    x = int((settings.boxSpace() + 4) * dpmm)  # the middle of the symbol column
    seen = []
    for y in range(image.height()):
        c = image.pixelColor(x, y)
        name = next((k for k, v in COLOURS.items() if QColor(*map(int, v.split(','))) == c), None)
        if name and (not seen or seen[-1] != name):
            seen.append(name)
    assert seen == ['wood', 'field', 'lake']
