"""The legend renderer: layout and size of a legend drawn from a layer tree model, checked by the
pixels of the drawn picture."""

import pytest
from PyQt5.QtCore import QSizeF, Qt
from PyQt5.QtGui import QColor, QImage, QPainter

from velm._core import (VlmFillSymbol, VlmLayerTree, VlmLayerTreeModel, VlmLegendRenderer, VlmLegendSettings,
                        VlmLegendStyle, VlmMapLayerLegend, VlmProject, VlmRasterSymbolLegendNode,
                        VlmSingleSymbolRenderer, VlmVectorLayer)

RED, BLUE, GREEN = QColor(255, 0, 0), QColor(0, 0, 255), QColor(0, 160, 0)


class Swatches(VlmMapLayerLegend):
    def createLayerTreeModelLegendNodes(self, nodeLayer):
        return [VlmRasterSymbolLegendNode(nodeLayer, RED, 'red class'),
                VlmRasterSymbolLegendNode(nodeLayer, BLUE, 'blue class')]


@pytest.fixture
def legend():
    """A group holding a layer with two colour swatches, then a polygon layer drawn with one
    green fill symbol (its node shows the symbol with the layer's name)."""
    p = VlmProject()
    roads = VlmVectorLayer('LineString?crs=epsg:4326', 'roads', 'memory')
    fields = VlmVectorLayer('Polygon?crs=epsg:4326', 'fields', 'memory')
    roads.setLegend(Swatches())
    fields.setRenderer(VlmSingleSymbolRenderer(VlmFillSymbol.createSimple(
        {'color': '0,160,0', 'outline_style': 'no'})))
    p.addMapLayers([roads, fields], False)
    root = VlmLayerTree()
    group = root.addGroup('Group A')
    group.addLayer(roads)
    root.addLayer(fields)
    model = VlmLayerTreeModel(root)
    settings = VlmLegendSettings()
    settings.setTitle('Legend')
    settings.setSymbolSize(QSizeF(10, 5))
    settings.setDrawRasterStroke(False)
    yield p, root, group, model, settings
    del model
    p.clear()


def draw(renderer, size_mm, dpi=150):
    dpmm = dpi / 25.4
    image = QImage(int(size_mm.width() * dpmm + 0.5), int(size_mm.height() * dpmm + 0.5), QImage.Format_ARGB32)
    image.fill(Qt.white)
    p = QPainter(image)
    p.scale(dpmm, dpmm)
    renderer.drawLegend(p)
    p.end()
    return image, dpmm


def box(image, color, tolerance=40):
    """The bounding box (x0, y0, x1, y1) of the pixels of about this colour, or None."""
    xs, ys = [], []
    for y in range(image.height()):
        for x in range(image.width()):
            c = image.pixelColor(x, y)
            if abs(c.red() - color.red()) + abs(c.green() - color.green()) + abs(c.blue() - color.blue()) < tolerance:
                xs.append(x)
                ys.append(y)
    return (min(xs), min(ys), max(xs), max(ys)) if xs else None


def test_symbols_where_the_layout_puts_them(legend, tmp_path):
    p, root, group, model, settings = legend
    renderer = VlmLegendRenderer(model, settings)
    size = renderer.minimumSize()
    assert size.width() > 20 and size.height() > 20
    image, dpmm = draw(renderer, size)
    image.save(str(tmp_path / 'legend.png'))
    red, blue, green = box(image, RED), box(image, BLUE), box(image, GREEN)
    assert red and blue and green
    # one column: the swatches and the symbol stacked, left-aligned at the box space
    assert red[3] < blue[1] and blue[3] < green[1]
    for b in (red, blue, green):
        assert abs(b[0] - settings.boxSpace() * dpmm) <= 2
        assert abs((b[2] - b[0] + 1) - 10 * dpmm) <= 3 and abs((b[3] - b[1] + 1) - 5 * dpmm) <= 3
    # the title and group and layer names above the first symbol, labels right of the symbols
    dark = [(x, y) for y in range(image.height()) for x in range(image.width())
            if image.pixelColor(x, y).value() < 90]
    assert min(y for _, y in dark) < red[1]
    assert any(x > red[2] and red[1] <= y <= red[3] for x, y in dark)
    # everything is inside the computed size
    assert green[3] < image.height() and max(x for x, _ in dark) < image.width()


def test_columns_and_styles_change_the_layout(legend):
    p, root, group, model, settings = legend
    one = VlmLegendRenderer(model, settings).minimumSize()
    settings.setColumnCount(2)
    two_renderer = VlmLegendRenderer(model, settings)
    two = two_renderer.minimumSize()
    assert two.height() < one.height()
    image, _ = draw(two_renderer, two)
    red, green = box(image, RED), box(image, GREEN)
    assert green[0] > red[2]  # the second layer went to the second column

    assert VlmLegendRenderer.nodeLegendStyle(group, model) == VlmLegendStyle.Group
    assert VlmLegendRenderer.nodeLegendStyle(root.findLayer(root.findLayerIds()[0]), model) == VlmLegendStyle.Subgroup
    assert VlmLegendRenderer.nodeLegendStyle(root.children()[1], model) == VlmLegendStyle.Hidden
    settings.setColumnCount(1)
    VlmLegendRenderer.setNodeLegendStyle(group, VlmLegendStyle.Hidden)
    assert VlmLegendRenderer.nodeLegendStyle(group, model) == VlmLegendStyle.Hidden
    hidden = VlmLegendRenderer(model, settings).minimumSize()
    assert hidden.height() < one.height()
    VlmLegendRenderer.setNodeLegendStyle(group, VlmLegendStyle.Undefined)
    assert VlmLegendRenderer.nodeLegendStyle(group, model) == VlmLegendStyle.Group


def test_renderer_keeps_its_settings_and_size(legend):
    p, root, group, model, settings = legend
    renderer = VlmLegendRenderer(model, settings)
    before = renderer.minimumSize()
    settings.setSymbolSize(QSizeF(40, 20))
    assert renderer.minimumSize() == before
    copy = VlmLegendRenderer(renderer)
    copy.setLegendSize(QSizeF(120, 80))
    assert copy.legendSize() == QSizeF(120, 80) and renderer.legendSize() != QSizeF(120, 80)
    assert copy.minimumSize() == before


def test_given_size_and_title_alignment(legend):
    p, root, group, model, settings = legend
    settings.setTitleAlignment(Qt.AlignRight)
    renderer = VlmLegendRenderer(model, settings)
    renderer.setLegendSize(QSizeF(150, 60))
    image, dpmm = draw(renderer, QSizeF(150, 60))
    red = box(image, RED)
    dark_top = [x for y in range(red[1]) for x in range(image.width()) if image.pixelColor(x, y).value() < 90]
    # the title ends at the right border of the given size
    assert max(dark_top) > (150 - settings.boxSpace() - 3) * dpmm
    with pytest.raises(TypeError):
        renderer.drawLegend(None)


def test_empty_model_and_model_without_title():
    settings = VlmLegendSettings()
    settings.setTitle('')
    model = VlmLayerTreeModel(VlmLayerTree())
    size = VlmLegendRenderer(model, settings).minimumSize()
    assert size == QSizeF(2 * settings.boxSpace(), 2 * settings.boxSpace())
