"""The default legends of vector, raster and mesh layers, symbol legend nodes and the vector
legend's text-on-symbol settings."""

import gc

import numpy
import pytest
from osgeo import gdal
from PyQt5 import sip
from PyQt5.QtCore import QSize, QSizeF, Qt
from PyQt5.QtGui import QColor
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmDefaultMeshLayerLegend, VlmDefaultRasterLayerLegend, VlmDefaultVectorLayerLegend,
                        VlmLayerTree, VlmLayerTreeLayer, VlmLayerTreeModel, VlmLayerTreeModelLegendNode,
                        VlmLegendSymbolItem, VlmMapLayerLegend, VlmMarkerSymbol, VlmMeshLayer, VlmRasterLayer,
                        VlmRasterSymbolLegendNode, VlmReadWriteContext, VlmRenderContext,
                        VlmSingleSymbolRenderer, VlmSymbolLegendNode, VlmVectorLayer, VlmWmsLegendNode)


def write_tif(path, bands):
    ds = gdal.GetDriverByName('GTiff').Create(str(path), 4, 4, bands, gdal.GDT_Byte)
    ds.SetGeoTransform((0, 1, 0, 4, 0, -1))
    for b in range(bands):
        ds.GetRasterBand(b + 1).WriteArray(numpy.full((4, 4), 10 * b, dtype=numpy.uint8))
    ds.FlushCache()
    return str(path)


def test_factories_give_the_default_types():
    vl = VlmVectorLayer('Point?crs=epsg:4326', 'pts', 'memory')
    legend = VlmMapLayerLegend.defaultVectorLegend(vl)
    assert type(legend) is VlmDefaultVectorLayerLegend and sip.ispyowned(legend)
    assert type(vl.legend()) is VlmDefaultVectorLayerLegend and not sip.ispyowned(vl.legend())
    assert type(VlmMapLayerLegend.defaultRasterLegend(VlmRasterLayer('', 'r', 'gdal'))) is VlmDefaultRasterLayerLegend
    mesh = VlmMeshLayer('', 'm', 'mdal')
    assert type(VlmMapLayerLegend.defaultMeshLegend(mesh)) is VlmDefaultMeshLayerLegend
    assert VlmDefaultMeshLayerLegend(mesh).createLayerTreeModelLegendNodes(VlmLayerTreeLayer(mesh)) == []
    destroyed = []
    legend.destroyed.connect(lambda: destroyed.append(1))
    del legend
    gc.collect()
    assert destroyed == [1]


@pytest.mark.parametrize('bands', [1, 3])
def test_raster_legend_nodes_are_the_renderers_items(tmp_path, bands):
    rl = VlmRasterLayer(write_tif(tmp_path / 'r.tif', bands), 'r', 'gdal')
    assert rl.isValid() and rl.renderer() is not None
    items = rl.legendSymbologyItems()
    assert items or bands == 3  # the colour composite's renderer lists no entries
    nodeLayer = VlmLayerTreeLayer(rl)
    nodes = rl.legend().createLayerTreeModelLegendNodes(nodeLayer)
    assert all(type(n) is VlmRasterSymbolLegendNode and sip.ispyowned(n) for n in nodes)
    got = [(n.data(Qt.DisplayRole), n.data(Qt.DecorationRole).pixmap(16, 16).toImage().pixelColor(8, 8).name())
           for n in nodes]
    assert got == [(label, QColor(colour).name()) for label, colour in items]


def test_raster_legend_follows_the_renderer_set_on_the_layer(tmp_path):
    from velm._core import VlmPalettedRasterRenderer
    rl = VlmRasterLayer(write_tif(tmp_path / 'r.tif', 1), 'r', 'gdal')
    classes = [VlmPalettedRasterRenderer.Class(0, QColor(255, 0, 0), 'zero'),
               VlmPalettedRasterRenderer.Class(7, QColor(0, 0, 255), 'seven')]
    rl.setRenderer(VlmPalettedRasterRenderer(rl.dataProvider(), 1, classes))
    nodes = rl.legend().createLayerTreeModelLegendNodes(VlmLayerTreeLayer(rl))
    assert [(n.data(Qt.DisplayRole), n.data(Qt.DecorationRole).pixmap(16, 16).toImage().pixelColor(8, 8).name())
            for n in nodes] == [('zero', '#ff0000'), ('seven', '#0000ff')]


def test_raster_with_a_legend_url_gets_a_web_map_service_node(tmp_path):
    rl = VlmRasterLayer(write_tif(tmp_path / 'r.tif', 1), 'r', 'gdal')
    rl.setLegendUrl('http://127.0.0.1:9/legend.png')
    nodes = rl.legend().createLayerTreeModelLegendNodes(VlmLayerTreeLayer(rl))
    assert [type(n) for n in nodes] == [VlmWmsLegendNode]


def test_python_subclasses_of_the_raster_legend(tmp_path):
    rl = VlmRasterLayer(write_tif(tmp_path / 'r.tif', 1), 'r', 'gdal')

    class Kept(VlmDefaultRasterLayerLegend):
        pass

    class Replaced(VlmDefaultRasterLayerLegend):
        def createLayerTreeModelLegendNodes(self, nodeLayer):
            return [VlmRasterSymbolLegendNode(nodeLayer, Qt.gray, 'mine')]

    root = VlmLayerTree()
    node = root.addLayer(rl)
    model = VlmLayerTreeModel(root)
    rl.setLegend(Kept(rl))
    assert len(model.layerLegendNodes(node)) == len(rl.legendSymbologyItems()) > 0
    rl.setLegend(Replaced(rl))
    assert [n.data(Qt.DisplayRole) for n in model.layerLegendNodes(node)] == ['mine']
    assert 'readXml' not in VlmDefaultRasterLayerLegend.__dict__ and 'readXml' in VlmDefaultVectorLayerLegend.__dict__


def test_vector_legend_text_on_symbol_and_xml():
    vl = VlmVectorLayer('Point?crs=epsg:4326', 'pts', 'memory')
    legend = vl.legend()
    assert not legend.textOnSymbolEnabled() and legend.textOnSymbolContent() == {}
    legend.setTextOnSymbolContent({'a': 'x'})
    legend.setTextOnSymbolContent({'b': 'y'})
    content = legend.textOnSymbolContent()
    content['c'] = 'z'
    assert legend.textOnSymbolContent() == {'b': 'y'}
    with pytest.raises(TypeError):
        legend.setTextOnSymbolContent({'a': 1})
    assert legend.textOnSymbolContent() == {'b': 'y'}
    legend.setTextOnSymbolEnabled(True)

    doc = QDomDocument()
    elem = legend.writeXml(doc, VlmReadWriteContext())
    doc.appendChild(elem)
    parsed = QDomDocument()
    assert parsed.setContent(doc.toString())
    item = parsed.documentElement().firstChildElement('text-on-symbol').firstChildElement('content').firstChildElement('item')
    assert (item.attribute('key'), item.attribute('value')) == ('b', 'y')
    other = VlmDefaultVectorLayerLegend(vl)
    other.readXml(parsed.documentElement(), VlmReadWriteContext())
    assert other.textOnSymbolEnabled() and other.textOnSymbolContent() == {'b': 'y'}

    # the text reaches the symbol node of that rule key
    renderer = vl.renderer()
    key = renderer.legendSymbolItems()[0].ruleKey()
    legend.setTextOnSymbolContent({key: 'T'})
    nodes = legend.createLayerTreeModelLegendNodes(VlmLayerTreeLayer(vl))
    assert nodes[0].textOnSymbolLabel() == 'T'


def red_marker():
    return VlmMarkerSymbol.createSimple({'color': '255,0,0', 'size': '4', 'outline_style': 'no'})


def test_symbol_node_from_an_item():
    vl = VlmVectorLayer('Point?crs=epsg:4326', 'pts', 'memory')
    vl.setRenderer(VlmSingleSymbolRenderer(red_marker()))
    nodeLayer = VlmLayerTreeLayer(vl)
    item = VlmLegendSymbolItem(red_marker(), 'cities', 'k1', True, 1000, 50000)
    node = VlmSymbolLegendNode(nodeLayer, item)
    assert node.data(Qt.DisplayRole) == 'cities' and node.data(VlmLayerTreeModelLegendNode.RuleKeyRole) == 'k1'
    assert type(node.symbol()) is VlmMarkerSymbol and node.flags() & Qt.ItemIsUserCheckable
    # the scale check is the item's
    assert node.isScaleOK(5000) and not node.isScaleOK(100) and not node.isScaleOK(100000)
    assert VlmLayerTreeModelLegendNode.isScaleOK(node, 100)
    changed = []
    node.dataChanged.connect(lambda: changed.append(1))
    node.setIconSize(QSize(16, 16))
    node.setTextOnSymbolLabel('A')
    assert node.iconSize() == QSize(16, 16) and node.textOnSymbolLabel() == 'A' and changed == []
    pix = node.data(Qt.DecorationRole).toImage()
    assert pix.size() == QSize(16, 16)
    assert isinstance(node.minimumIconSize(), QSize)
    assert isinstance(node.minimumIconSize(context=VlmRenderContext()), QSize)
    node.setUserLabel('mine')
    assert node.userLabel() == 'mine' and node.data(Qt.DisplayRole) == 'mine'

    other = red_marker()
    node.setSymbol(other)
    assert not sip.ispyowned(other)
    del other
    gc.collect()
    assert type(node.symbol()) is VlmMarkerSymbol


def test_symbol_node_preview_shows_the_symbol_colour():
    vl = VlmVectorLayer('Point?crs=epsg:4326', 'pts', 'memory')
    node = VlmSymbolLegendNode(VlmLayerTreeLayer(vl), VlmLegendSymbolItem(red_marker(), 'x', 'k'))
    node.setIconSize(QSize(32, 32))
    image = node.data(Qt.DecorationRole).toImage()
    centre = image.pixelColor(16, 16)
    assert (centre.red(), centre.green(), centre.blue()) == (255, 0, 0)
    assert image.pixelColor(1, 1).alpha() == 0


def blue_text_format(size=14):
    from velm._core import VlmTextFormat
    fmt = VlmTextFormat()
    fmt.setColor(QColor(0, 0, 255))
    fmt.setSize(size)
    return fmt


def blue_pixels(image):
    return sum(1 for x in range(image.width()) for y in range(image.height())
               if (lambda c: c.blue() > 150 and c.red() < 100 and c.green() < 100)(image.pixelColor(x, y)))


def test_text_on_symbol_format_is_a_copy_and_reaches_the_nodes():
    vl = VlmVectorLayer('Point?crs=epsg:4326', 'pts', 'memory')
    legend = vl.legend()
    fmt = blue_text_format()
    legend.setTextOnSymbolTextFormat(fmt)
    fmt.setSize(3)
    got = legend.textOnSymbolTextFormat()
    got.setColor(QColor(0, 255, 0))
    assert legend.textOnSymbolTextFormat().size() == 14
    assert legend.textOnSymbolTextFormat().color() == QColor(0, 0, 255)
    with pytest.raises(TypeError):
        legend.setTextOnSymbolTextFormat(None)

    legend.setTextOnSymbolEnabled(True)
    key = vl.renderer().legendSymbolItems()[0].ruleKey()
    legend.setTextOnSymbolContent({key: 'W'})
    doc = QDomDocument()
    doc.appendChild(legend.writeXml(doc, VlmReadWriteContext()))
    other = VlmDefaultVectorLayerLegend(vl)
    other.readXml(doc.documentElement(), VlmReadWriteContext())
    assert other.textOnSymbolTextFormat().color() == QColor(0, 0, 255) and other.textOnSymbolTextFormat().size() == 14

    node = other.createLayerTreeModelLegendNodes(VlmLayerTreeLayer(vl))[0]
    assert node.textOnSymbolTextFormat().color() == QColor(0, 0, 255)
    node_fmt = node.textOnSymbolTextFormat()
    node_fmt.setSize(2)
    assert node.textOnSymbolTextFormat().size() == 14
    node.setTextOnSymbolTextFormat(format=node_fmt)
    assert node.textOnSymbolTextFormat().size() == 2


def test_text_on_symbol_is_drawn_with_the_format():
    from PyQt5.QtCore import QPointF
    from PyQt5.QtGui import QImage, QPainter
    from velm._core import VlmLegendSettings
    vl = VlmVectorLayer('Point?crs=epsg:4326', 'pts', 'memory')
    node = VlmSymbolLegendNode(VlmLayerTreeLayer(vl), VlmLegendSymbolItem(red_marker(), 'x', 'k'))
    node.setIconSize(QSize(64, 64))
    node.setTextOnSymbolLabel('WW')
    node.setTextOnSymbolTextFormat(blue_text_format(14))
    preview = node.data(Qt.DecorationRole).toImage()
    assert blue_pixels(preview) > 20
    # a green format gives green text and no blue
    green = blue_text_format(14)
    green.setColor(QColor(0, 200, 0))
    node.setTextOnSymbolTextFormat(green)
    node.invalidateMapBasedData()
    preview = node.data(Qt.DecorationRole).toImage()
    assert blue_pixels(preview) == 0

    # the legend renderer's path draws the text in the symbol's box
    node.setTextOnSymbolTextFormat(blue_text_format(10))
    settings = VlmLegendSettings()
    settings.setSymbolSize(QSizeF(20, 10))
    image = QImage(120, 80, QImage.Format_ARGB32)
    image.fill(Qt.white)
    painter = QPainter(image)
    painter.scale(4, 4)
    ctx = VlmLayerTreeModelLegendNode.ItemContext()
    ctx.painter = painter
    ctx.point = QPointF(2, 2)
    node.drawSymbol(settings, ctx, 10)
    painter.end()
    box = image.copy(8, 8, 80, 40)
    assert blue_pixels(box) > 20
    assert blue_pixels(image) == blue_pixels(box)
