"""The size legend node: made by the default vector legend for entries that carry size legend
settings, drawn in a legend and a layout legend, and kept with the renderer in a project."""

import gc
import os
import sys
import textwrap

import pytest
from PyQt5 import sip
from PyQt5.QtCore import QRectF, QSize, QSizeF, Qt
from PyQt5.QtGui import QColor, QImage, QPainter

import hangwatch

from velm._core import (VlmDataDefinedSizeLegend, VlmDataDefinedSizeLegendNode, VlmDiagramSettings,
                        VlmFeature, VlmGeometry, VlmLayerTree, VlmLayerTreeLayer, VlmLayerTreeModel,
                        VlmLayerTreeModelLegendNode, VlmLayout, VlmLayoutItemLegend, VlmLayoutPoint,
                        VlmLegendSettings, VlmLinearlyInterpolatedDiagramRenderer, VlmMapLayerLegend,
                        VlmMapSettings, VlmMarkerSymbol, VlmPieDiagram, VlmProject, VlmRectangle, VlmProperty, VlmSingleSymbolRenderer,
                        VlmSizeScaleTransformer, VlmSymbolLegendNode, VlmVectorLayer)

RED = QColor(255, 0, 0).rgb()


def sized_renderer(legend_type=VlmDataDefinedSizeLegend.LegendCollapsed):
    """A single-symbol renderer of red circles sized by "pop" (0..100 onto 2..10 mm), with a size
    legend of three classes."""
    symbol = VlmMarkerSymbol.createSimple({'name': 'circle', 'color': '255,0,0,255', 'outline_style': 'no'})
    prop = VlmProperty.fromField('pop')
    prop.setTransformer(VlmSizeScaleTransformer(VlmSizeScaleTransformer.Linear, 0, 100, 2, 10))
    symbol.setDataDefinedSize(prop)
    renderer = VlmSingleSymbolRenderer(symbol)
    legend = VlmDataDefinedSizeLegend()
    legend.setLegendType(legend_type)
    legend.setTitle('Population')
    legend.setClasses([VlmDataDefinedSizeLegend.SizeClass(s, l) for s, l in [(3, '10'), (6, '50'), (10, '100')]])
    renderer.setDataDefinedSizeLegend(legend)
    return renderer


def towns(legend_type=VlmDataDefinedSizeLegend.LegendCollapsed):
    layer = VlmVectorLayer('Point?crs=EPSG:3857&field=pop:integer', 'towns', 'memory')
    features = []
    for x, pop in [(0, 10), (50, 100)]:
        f = VlmFeature(layer.fields())
        f.setGeometry(VlmGeometry.fromWkt('POINT(%d 0)' % x))
        f.setAttributes([pop])
        features.append(f)
    layer.dataProvider().addFeatures(features)
    layer.setRenderer(sized_renderer(legend_type))
    return layer


def red_extent(image):
    xs = [x for x in range(image.width()) for y in range(image.height()) if image.pixelColor(x, y).rgb() == RED]
    ys = [y for x in range(image.width()) for y in range(image.height()) if image.pixelColor(x, y).rgb() == RED]
    return (min(xs), max(xs), min(ys), max(ys)) if xs else None


def test_default_legend_makes_a_size_node_for_the_collapsed_legend():
    layer = towns()
    nodes = layer.legend().createLayerTreeModelLegendNodes(VlmLayerTreeLayer(layer))
    assert [type(n) for n in nodes] == [VlmDataDefinedSizeLegendNode]
    node = nodes[0]
    image = node.data(Qt.DecorationRole).toImage()
    left, right, top, bottom = red_extent(image)
    # the largest class is 10 mm: about 38 pixels at 96 dpi
    assert 34 <= right - left + 1 <= 42
    assert node.data(Qt.SizeHintRole) == image.size()
    assert node.data(VlmLayerTreeModelLegendNode.RuleKeyRole) == 'data-defined-size'


def test_separated_legend_gives_symbol_nodes_per_class():
    layer = towns(VlmDataDefinedSizeLegend.LegendSeparated)
    nodes = layer.legend().createLayerTreeModelLegendNodes(VlmLayerTreeLayer(layer))
    assert all(type(n) is VlmSymbolLegendNode for n in nodes)
    assert [n.data(Qt.DisplayRole) for n in nodes] == ['Population', '10', '50', '100']
    assert [round(n.symbol().size()) for n in nodes[1:]] == [3, 6, 10]


def test_layer_tree_model_shows_the_size_node():
    project = VlmProject()
    layer = towns()
    project.addMapLayer(layer, False)
    root = VlmLayerTree()
    root.addLayer(layer)
    model = VlmLayerTreeModel(root)
    nodes = model.layerLegendNodes(root.findLayer(layer))
    assert len(nodes) == 1 and type(nodes[0]) is VlmDataDefinedSizeLegendNode
    del model
    gc.collect()
    project.clear()


@pytest.mark.parametrize('legend_type, count', [(VlmDataDefinedSizeLegend.LegendCollapsed, 1),
                                               (VlmDataDefinedSizeLegend.LegendSeparated, 4)])
def test_map_filter_keeps_the_size_legend_while_a_feature_shows(legend_type, count):
    project = VlmProject()
    layer = towns(legend_type)
    project.addMapLayer(layer, False)
    root = VlmLayerTree()
    node = root.addLayer(layer)
    model = VlmLayerTreeModel(root)
    settings = VlmMapSettings()
    settings.setOutputSize(QSize(100, 100))
    # the size legend describes every feature: it shows while any of them is on the map
    settings.setExtent(VlmRectangle(-10, -10, 10, 10))
    model.setLegendFilterByMap(settings)
    assert model.rowCount(model.node2index(node)) == count
    settings.setExtent(VlmRectangle(1000, 1000, 1010, 1010))
    model.setLegendFilterByMap(settings)
    assert model.rowCount(model.node2index(node)) == 0
    model.setLegendFilterByMap(None)
    del model
    gc.collect()
    project.clear()


def test_node_keeps_a_copy_of_its_settings():
    settings = VlmDataDefinedSizeLegend()
    settings.setLegendType(VlmDataDefinedSizeLegend.LegendCollapsed)
    settings.setClasses([VlmDataDefinedSizeLegend.SizeClass(5, 'five')])
    layer = towns()
    node = VlmDataDefinedSizeLegendNode(VlmLayerTreeLayer(layer), settings)
    assert sip.ispyowned(node) and sip.ispyowned(settings)
    settings.setClasses([])
    del settings
    gc.collect()
    metrics = node.draw(VlmLegendSettings(), None)
    # a 5 mm marker with the label gap, and a label to its right
    assert metrics.symbolSize.width() == pytest.approx(7, abs=0.5)
    assert metrics.symbolSize.height() >= 5 and metrics.labelSize.width() > 0


def test_node_draws_into_a_millimetre_painter(tmp_path):
    settings = VlmDataDefinedSizeLegend()
    settings.setLegendType(VlmDataDefinedSizeLegend.LegendCollapsed)
    settings.setClasses([VlmDataDefinedSizeLegend.SizeClass(4, 'four'), VlmDataDefinedSizeLegend.SizeClass(8, 'eight')])
    settings.setSymbol(VlmMarkerSymbol.createSimple({'name': 'circle', 'color': '255,0,0,255', 'outline_style': 'no'}))
    node = VlmDataDefinedSizeLegendNode(VlmLayerTreeLayer(towns()), settings)
    image = QImage(200, 100, QImage.Format_ARGB32)
    image.fill(Qt.white)
    painter = QPainter(image)
    painter.scale(5, 5)  # 5 pixels per millimetre
    ctx = VlmLayerTreeModelLegendNode.ItemContext()
    ctx.painter = painter
    ctx.point.setX(2)
    ctx.point.setY(2)
    metrics = node.draw(VlmLegendSettings(), ctx)
    painter.end()
    image.save(str(tmp_path / 'node.png'))
    left, right, top, bottom = red_extent(image)
    # 8 mm at 5 px/mm from the 2 mm offset
    assert 38 <= right - left + 1 <= 42 and abs(left - 10) <= 2 and abs(top - 10) <= 2
    # the symbol part spans the markers' column and the rows of the labels beside them
    assert metrics.symbolSize.width() == pytest.approx(8 + 2, abs=0.6) and metrics.symbolSize.height() >= 8


class RaisingScaleNode(VlmDataDefinedSizeLegendNode):
    def isScaleOK(self, scale):
        raise ValueError('no scale')


class PlainNode(VlmDataDefinedSizeLegendNode):
    pass


@pytest.mark.parametrize('node_class, shown', [(RaisingScaleNode, False), (PlainNode, True)])
def test_python_subclass_scale_check(excepthook, node_class, shown):
    settings = VlmDataDefinedSizeLegend()
    settings.setLegendType(VlmDataDefinedSizeLegend.LegendCollapsed)

    class Legend(VlmMapLayerLegend):
        def createLayerTreeModelLegendNodes(self, nodeLayer):
            return [node_class(nodeLayer, settings)]

    project = VlmProject()
    layer = towns()
    project.addMapLayer(layer, False)
    layer.setLegend(Legend())
    root = VlmLayerTree()
    root.addLayer(layer)
    model = VlmLayerTreeModel(root)
    model.setLegendFilterByScale(1000)
    index = model.node2index(root.findLayer(layer))
    assert model.rowCount(index) == (1 if shown else 0)
    assert bool(excepthook) is not shown
    del model
    gc.collect()
    project.clear()


def render_layout_legend(layer, scale=4):
    project = VlmProject()
    project.addMapLayer(layer)
    layout = VlmLayout(project)
    layout.initializeDefaults()
    legend = VlmLayoutItemLegend(layout)
    legend.attemptMove(VlmLayoutPoint(10, 10))
    layout.addLayoutItem(legend)
    legend.adjustBoxSize()
    rect = legend.sceneBoundingRect()
    image = QImage(int(rect.width() * scale), int(rect.height() * scale), QImage.Format_ARGB32)
    image.fill(Qt.white)
    painter = QPainter(image)
    layout.render(painter, QRectF(0, 0, image.width(), image.height()), rect)
    painter.end()
    return image, project


def test_layout_legend_draws_the_collapsed_size_legend(tmp_path):
    image, project = render_layout_legend(towns())
    image.save(str(tmp_path / 'layout_legend.png'))
    left, right, top, bottom = red_extent(image)
    # three nested circles: the outer one 10 mm across at 4 pixels per millimetre
    assert 36 <= right - left + 1 <= 44 and 36 <= bottom - top + 1 <= 44
    # aligned at the bottom: the smallest circle's centre column is red near the bottom, and
    # the leader lines and labels are dark pixels right of the circles
    cx = (left + right) // 2
    assert image.pixelColor(cx, bottom - 2).rgb() == RED
    dark = sum(1 for x in range(right + 2, image.width()) for y in range(top, bottom + 1)
               if image.pixelColor(x, y).lightness() < 90)
    assert dark > 20


def test_layout_legend_draws_one_symbol_per_class_when_separated():
    image, project = render_layout_legend(towns(VlmDataDefinedSizeLegend.LegendSeparated))
    # three red circles below each other, each at its class size (3, 6 and 10 mm at 4 pixels
    # per millimetre), not cut to the legend's symbol box
    rows = [y for y in range(image.height()) if any(image.pixelColor(x, y).rgb() == RED for x in range(image.width()))]
    runs, start = [], rows[0]
    for a, b in zip(rows, rows[1:] + [None]):
        if b != a + 1:
            runs.append(a - start + 1)
            start = b
    assert len(runs) == 3
    assert [abs(height - 4 * mm) <= 2 for height, mm in zip(runs, [3, 6, 10])] == [True] * 3


def test_diagram_size_legend_in_the_layer_legend():
    layer = towns()
    renderer = VlmLinearlyInterpolatedDiagramRenderer()
    renderer.setDiagram(VlmPieDiagram())
    settings = VlmDiagramSettings()
    settings.categoryAttributes = ['pop']
    settings.categoryColors = [QColor(0, 200, 0)]
    settings.categoryLabels = ['Pop']
    renderer.setDiagramSettings(settings)
    renderer.setLowerValue(0)
    renderer.setUpperValue(100)
    renderer.setLowerSize(QSizeF(0, 0))
    renderer.setUpperSize(QSizeF(12, 12))
    renderer.setClassificationField('pop')
    renderer.setAttributeLegend(False)
    legend = VlmDataDefinedSizeLegend()
    legend.setLegendType(VlmDataDefinedSizeLegend.LegendCollapsed)
    renderer.setDataDefinedSizeLegend(legend)
    nodes = renderer.legendItems(VlmLayerTreeLayer(layer))
    assert [type(n) for n in nodes] == [VlmDataDefinedSizeLegendNode]
    image = nodes[0].data(Qt.DecorationRole).toImage()
    # the largest diagram, 12 mm, as a circle outline: about 45 pixels at 96 dpi, measured
    # down the column through the circles' centres (left of the labels)
    def dark(x, y):
        return image.pixelColor(x, y).alpha() > 128 and image.pixelColor(x, y).lightness() < 90
    left = min(x for x in range(image.width()) for y in range(image.height()) if dark(x, y))
    rows = [y for y in range(image.height()) if dark(left + 22, y)]
    assert 42 <= max(rows) - min(rows) + 1 <= 48


CHILD = r'''
import sys
from PyQt5.QtWidgets import QApplication
app = QApplication([])
from velm._core import VlmProject, VlmDataDefinedSizeLegendNode, VlmLayerTreeModel
p = VlmProject()
assert p.read(sys.argv[1]), p.error()
layer = p.mapLayersByName('towns')[0]
legend = layer.renderer().dataDefinedSizeLegend()
print(legend.legendType(), legend.title(), [(c.size, c.label) for c in legend.classes()])
nodes = layer.legend().createLayerTreeModelLegendNodes(p.layerTreeRoot().findLayer(layer))
print([type(n).__name__ for n in nodes])
print('done')
'''


def test_project_keeps_the_size_legend_in_a_new_process(tmp_path):
    from osgeo import ogr
    path = str(tmp_path / 'towns.gpkg')
    ds = ogr.GetDriverByName('GPKG').CreateDataSource(path)
    lyr = ds.CreateLayer('towns', None, ogr.wkbPoint)
    lyr.CreateField(ogr.FieldDefn('pop', ogr.OFTInteger))
    f = ogr.Feature(lyr.GetLayerDefn())
    f.SetField('pop', 40)
    f.SetGeometry(ogr.CreateGeometryFromWkt('POINT(1 1)'))
    lyr.CreateFeature(f)
    ds = None
    project = VlmProject()
    layer = VlmVectorLayer(path, 'towns', 'ogr')
    assert layer.isValid()
    layer.setRenderer(sized_renderer())
    project.addMapLayer(layer)
    project_path = str(tmp_path / 'towns.vgs')
    assert project.write(project_path)
    done = hangwatch.run([sys.executable, '-c', CHILD, project_path], env=dict(os.environ),
                         capture_output=True, text=True, cpu=300)
    assert done.returncode == 0, done.stderr[-2000:]
    lines = done.stdout.strip().splitlines()
    assert lines[0] == "1 Population [(3.0, '10'), (6.0, '50'), (10.0, '100')]"
    assert lines[1] == "['VlmDataDefinedSizeLegendNode']" and lines[-1] == 'done'
