"""Legend nodes: the abstract base with its item context and metrics, Python legend nodes, the
simple, image, raster-symbol and web-map-service nodes."""

import gc
import http.server
import threading

import pytest
from PyQt5 import sip
from PyQt5.QtCore import QCoreApplication, QPointF, QSizeF, Qt
from PyQt5.QtGui import QColor, QIcon, QImage, QPainter

from velm._core import (VlmImageLegendNode, VlmLayerTreeLayer, VlmLayerTreeModelLegendNode,
                        VlmLegendSettings, VlmRasterSymbolLegendNode, VlmSimpleLegendNode,
                        VlmVectorLayer, VlmWmsLegendNode)

import hangwatch


class Labelled(VlmLayerTreeModelLegendNode):
    def data(self, role):
        return 'label' if role == Qt.DisplayRole else None


def mm_painter(image, dpmm):
    """A painter on image scaled so that its units are millimetres."""
    p = QPainter(image)
    p.scale(dpmm, dpmm)
    return p


def test_roles_context_and_metrics():
    assert (VlmLayerTreeModelLegendNode.RuleKeyRole, VlmLayerTreeModelLegendNode.ParentRuleKeyRole) == (256, 257)
    assert isinstance(VlmLayerTreeModelLegendNode.RuleKeyRole, VlmLayerTreeModelLegendNode.LegendNodeRoles)
    ctx = VlmLayerTreeModelLegendNode.ItemContext()
    assert ctx.painter is None and ctx.point == QPointF(0, 0) and ctx.labelXOffset == 0.0
    ctx.painter = None
    with pytest.raises(TypeError):
        ctx.point = None
    m = VlmLayerTreeModelLegendNode.ItemMetrics()
    assert m.symbolSize == QSizeF(-1, -1) and m.labelSize == QSizeF(-1, -1)
    m.symbolSize.setWidth(5)  # a view into the metrics object
    copy = VlmLayerTreeModelLegendNode.ItemMetrics(m)
    m.symbolSize.setWidth(7)
    assert copy.symbolSize.width() == 5 and m.symbolSize.width() == 7
    with pytest.raises(TypeError):
        m.labelSize = None
    with pytest.raises(TypeError):
        VlmLayerTreeModelLegendNode.ItemMetrics(None)


def test_base_is_abstract_and_python_nodes_keep_their_state():
    with pytest.raises(TypeError):
        VlmLayerTreeModelLegendNode(None)
    layer = VlmVectorLayer('Point?crs=epsg:4326', 'l', 'memory')
    nodeLayer = VlmLayerTreeLayer(layer)
    node = Labelled(nodeLayer)
    assert node.layerNode() is nodeLayer and node.model() is None and sip.ispyowned(node)
    assert node.flags() == Qt.ItemIsEnabled and node.setData('x', 0) is False
    assert all(node.isScaleOK(s) for s in (0, -5, 1e9))
    node.setEmbeddedInParent(True)
    node.setUserLabel('mine')
    assert node.isEmbeddedInParent() and node.userLabel() == 'mine'
    assert node.createTemporaryRenderContext() is None  # no model, no map view
    with pytest.raises(TypeError):
        VlmLayerTreeModelLegendNode.data(node, 0)  # abstract when called through the base
    parent = VlmSimpleLegendNode(None, 'parent')
    child = Labelled(None, parent)
    assert not sip.ispyowned(child) and child.parent() is parent


def test_default_draw_measures_and_draws_the_label():
    settings = VlmLegendSettings()
    node = Labelled(None)
    m = node.draw(settings, None)
    # no icon: no symbol; the label is measured with the symbol label font
    assert m.labelSize.width() > 0 and m.labelSize.height() > 0
    assert node.drawSymbolText(settings, None, QSizeF(0, 0)) == m.labelSize
    image = QImage(200, 60, QImage.Format_ARGB32)
    image.fill(Qt.white)
    p = mm_painter(image, 4)
    ctx = VlmLayerTreeModelLegendNode.ItemContext()
    ctx.painter = p
    ctx.point = QPointF(1, 1)
    node.draw(settings, ctx)
    p.end()
    dark = [(x, y) for x in range(image.width()) for y in range(image.height()) if QColor(image.pixel(x, y)).value() < 100]
    assert dark and min(x for x, _ in dark) >= 4  # text to the right of the item's corner


def test_python_draw_failure_gives_invalid_metrics(excepthook):
    class Failing(Labelled):
        def draw(self, settings, ctx):
            raise ValueError('no')

        def isScaleOK(self, scale):
            raise ValueError('no')

    from velm._core import VlmLayerTree, VlmLayerTreeModel, VlmLegendRenderer, VlmMapLayerLegend, VlmProject

    class Legend(VlmMapLayerLegend):
        def createLayerTreeModelLegendNodes(self, nodeLayer):
            return [Failing(nodeLayer)]

    p = VlmProject()
    layer = VlmVectorLayer('Point?crs=epsg:4326', 'l', 'memory')
    p.addMapLayer(layer, False)
    layer.setLegend(Legend())
    root = VlmLayerTree()
    root.addLayer(layer)
    model = VlmLayerTreeModel(root)
    assert len(model.layerLegendNodes(root.findLayer(layer))) == 1
    # the renderer measures the failing node as empty instead of failing
    size = VlmLegendRenderer(model, VlmLegendSettings()).minimumSize()
    assert size.width() > 0 and any(t is ValueError for t, _ in excepthook)
    model.setLegendFilterByScale(1000)  # the raising scale check counts as out of scale
    assert model.layerLegendNodes(root.findLayer(layer)) == []
    p.clear()


def test_simple_image_and_raster_nodes():
    icon_image = QImage(8, 8, QImage.Format_ARGB32)
    icon_image.fill(QColor(255, 0, 0))
    from PyQt5.QtGui import QPixmap
    simple = VlmSimpleLegendNode(None, 'text', key='k1')
    assert simple.data(Qt.DisplayRole) == 'text' and simple.data(VlmLayerTreeModelLegendNode.RuleKeyRole) == 'k1'
    assert simple.data(Qt.DecorationRole).isNull() and simple.parent() is None
    simple.setUserLabel('user')
    assert simple.data(Qt.DisplayRole) == 'user'
    # the simple node draws with the base's drawing; the image and raster nodes have their own
    assert 'drawSymbol' not in VlmSimpleLegendNode.__dict__
    assert 'drawSymbol' in VlmImageLegendNode.__dict__ and 'drawSymbol' in VlmRasterSymbolLegendNode.__dict__
    with_icon = VlmSimpleLegendNode(None, 'i', QIcon(QPixmap.fromImage(icon_image)))
    assert not with_icon.data(Qt.DecorationRole).isNull()

    raster = VlmRasterSymbolLegendNode(None, Qt.blue, 'water')
    assert raster.data(Qt.DisplayRole) == 'water'
    assert raster.data(Qt.DecorationRole).pixmap(16, 16).toImage().pixelColor(8, 8) == QColor(Qt.blue)
    image = VlmImageLegendNode(None, icon_image)
    assert image.data(Qt.SizeHintRole).width() == 8
    with pytest.raises(TypeError):
        VlmImageLegendNode(None, None)


def draw_symbol(node, settings, size=(120, 80), dpmm=4, point=(2, 2)):
    image = QImage(*size, QImage.Format_ARGB32)
    image.fill(Qt.white)
    p = mm_painter(image, dpmm)
    ctx = VlmLayerTreeModelLegendNode.ItemContext()
    ctx.painter = p
    ctx.point = QPointF(*point)
    result = node.drawSymbol(settings, ctx, settings.symbolSize().height())
    p.end()
    return result, image


def test_raster_and_image_nodes_draw_where_the_item_is():
    settings = VlmLegendSettings()
    settings.setSymbolSize(QSizeF(10, 5))
    settings.setDrawRasterStroke(False)
    size, image = draw_symbol(VlmRasterSymbolLegendNode(None, QColor(0, 128, 0), 'x'), settings)
    assert size == QSizeF(10, 5)
    # 4 pixels a millimetre: the swatch covers x 8..48, y 8..28
    assert image.pixelColor(28, 18) == QColor(0, 128, 0) and image.pixelColor(60, 18) == QColor(Qt.white)
    assert image.pixelColor(28, 40) == QColor(Qt.white)

    src = QImage(4, 4, QImage.Format_ARGB32)
    src.fill(QColor(200, 0, 200))
    settings.setWmsLegendSize(QSizeF(20, 10))
    size, image = draw_symbol(VlmImageLegendNode(None, src), settings)
    assert size == QSizeF(20, 10)
    assert image.pixelColor(40, 20) == QColor(200, 0, 200) and image.pixelColor(100, 20) == QColor(Qt.white)


def test_python_subclass_of_raster_node_keeps_its_drawing():
    class Renamed(VlmRasterSymbolLegendNode):
        def data(self, role):
            return 'renamed' if role == Qt.DisplayRole else super().data(role)

    settings = VlmLegendSettings()
    settings.setDrawRasterStroke(False)
    node = Renamed(None, QColor(10, 20, 200), 'x')
    m = node.draw(settings, None)
    assert m.symbolSize == settings.symbolSize()
    _, image = draw_symbol(node, settings)
    assert image.pixelColor(12, 12) == QColor(10, 20, 200)


class Server:
    """A local web server that serves one PNG and counts its requests."""

    def __init__(self, color):
        png = QImage(30, 20, QImage.Format_ARGB32)
        png.fill(color)
        from PyQt5.QtCore import QBuffer, QByteArray
        data = QByteArray()
        buf = QBuffer(data)
        buf.open(QBuffer.WriteOnly)
        png.save(buf, 'PNG')
        body = bytes(data)
        self.requests = []
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                server.requests.append(self.path)
                self.send_response(200)
                self.send_header('Content-Type', 'image/png')
                self.send_header('Content-Length', str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.httpd = http.server.HTTPServer(('127.0.0.1', 0), Handler)
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()
        self.url = 'http://127.0.0.1:%d/legend.png' % self.httpd.server_address[1]

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def wait_for(condition):
    import time
    return bool(hangwatch.wait_until(lambda: (QCoreApplication.processEvents(), condition())[1],
                                     between=lambda: time.sleep(0.01)))


def test_wms_node_fetches_only_when_asked():
    server = Server(QColor(0, 0, 255))
    try:
        layer = VlmVectorLayer('Point?crs=epsg:4326', 'served', 'memory')
        layer.setLegendUrl(server.url)
        nodeLayer = VlmLayerTreeLayer(layer)
        node = VlmWmsLegendNode(nodeLayer)
        changed = []
        node.dataChanged.connect(lambda: changed.append(1))
        for _ in range(20):
            QCoreApplication.processEvents()
        assert server.requests == []  # nothing fetched before the graphic is asked for
        placeholder = node.data(Qt.DecorationRole).toImage()
        assert not placeholder.isNull() and placeholder.pixelColor(0, 0) == QColor(Qt.white)
        assert wait_for(lambda: changed)
        assert server.requests == ['/legend.png']
        fetched = node.data(Qt.DecorationRole).toImage()
        assert fetched.size().width() == 30 and fetched.pixelColor(5, 5) == QColor(0, 0, 255)
        node.data(Qt.DecorationRole)
        assert server.requests == ['/legend.png']  # kept, not fetched again
    finally:
        server.close()


@pytest.mark.parametrize('url', ['', 'http://127.0.0.1:9/none.png', 'ftp://example.invalid/x.png'])
def test_wms_node_without_a_graphic_draws_a_placeholder(url):
    layer = VlmVectorLayer('Point?crs=epsg:4326', 'served', 'memory')
    layer.setLegendUrl(url)
    nodeLayer = VlmLayerTreeLayer(layer)
    node = VlmWmsLegendNode(nodeLayer)
    changed = []
    node.dataChanged.connect(lambda: changed.append(1))
    settings = VlmLegendSettings()
    size, image = draw_symbol(node, settings, size=(300, 200))
    assert size.width() == settings.wmsLegendSize().width() and size.height() > 0
    # the placeholder is a white image with dark text
    dark = [(x, y) for x in range(8, 200) for y in range(8, 60) if QColor(image.pixel(x, y)).value() < 100]
    assert dark
    if url.startswith('http'):
        # the refused connection gives an error image, announced when it is there
        assert wait_for(lambda: changed)
        assert not node.data(Qt.DecorationRole).isNull()


def test_deleting_a_python_owned_node_deletes_it():
    node = VlmWmsLegendNode(None)
    node.data(Qt.DecorationRole)
    destroyed = []
    node.destroyed.connect(lambda: destroyed.append(1))
    del node
    gc.collect()
    assert destroyed == [1]


def test_context_keeps_its_painter_and_renderer_its_model():
    import weakref
    image = QImage(10, 10, QImage.Format_ARGB32)
    ctx = VlmLayerTreeModelLegendNode.ItemContext()
    painter = QPainter(image)
    ref = weakref.ref(painter)
    ctx.painter = painter
    del painter
    gc.collect()
    assert ref() is not None and ctx.painter.isActive()
    ctx.painter.end()

    from velm._core import VlmLayerTree, VlmLayerTreeModel, VlmLegendRenderer
    root = VlmLayerTree()
    root.addGroup('g')
    renderer = VlmLegendRenderer(VlmLayerTreeModel(root), VlmLegendSettings())
    gc.collect()
    assert renderer.minimumSize().height() > 2 * VlmLegendSettings().boxSpace()
