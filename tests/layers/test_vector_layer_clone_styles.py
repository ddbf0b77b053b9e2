"""A vector layer's clone keeps a style written in Python: a renderer subclass and a symbol
with a symbol layer subclass come back as themselves and draw the same pixels, and the rest of
the style (labeling, opacity) travels with them."""

import os
import sys

import pytest
from PyQt5.QtCore import QRectF
from PyQt5.QtGui import QColor
from PyQt5.QtWidgets import QApplication

from velm._core import (VlmFeature, VlmFeatureRenderer, VlmGeometry, VlmMapRendererSequentialJob,
                        VlmMarkerSymbol, VlmMarkerSymbolLayer, VlmPalLayerSettings,
                        VlmSingleSymbolRenderer, VlmVectorLayer, VlmVectorLayerSimpleLabeling)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "renderers"))
from test_renderer_jobs import px, render as render_with  # noqa: E402

GREEN = (0, 120, 0)
RED = (200, 0, 0)
WHITE = (255, 255, 255)


@pytest.fixture(scope="module", autouse=True)
def app():
    return QApplication.instance() or QApplication(["clone-styles"])


class BlockLayer(VlmMarkerSymbolLayer):
    """A marker layer written in Python: a 9x9 block of pixels in its colour."""

    def layerType(self):
        return "PyBlock"

    def properties(self):
        return {}

    def clone(self):
        copy = BlockLayer()
        copy.setColor(self.color())
        return copy

    def stopRender(self, context):
        pass

    def renderPoint(self, point, context):
        context.renderContext().painter().fillRect(QRectF(point.x() - 4, point.y() - 4, 9, 9), self.color())


class EveryOtherRenderer(VlmFeatureRenderer):
    """A renderer written in Python: draws only the features whose "keep" is 1, in green."""

    def __init__(self):
        super().__init__("pyEveryOther")
        self.symbol = VlmMarkerSymbol.createSimple({"color": "0,120,0", "size": "5", "outline_style": "no"})

    def startRender(self, context, fields):
        self.symbol.startRender(context, fields)

    def stopRender(self, context):
        self.symbol.stopRender(context)

    def symbolForFeature(self, feature, context):
        return self.symbol if feature["keep"] == 1 else None

    def symbols(self, context):
        return [self.symbol]

    def usedAttributes(self, context):
        return {"keep"}

    def clone(self):
        return EveryOtherRenderer()


def points():
    layer = VlmVectorLayer("Point?crs=EPSG:3857&field=keep:integer&field=name:string", "pts", "memory")
    features = []
    for wkt, keep in (("Point (20 20)", 1), ("Point (80 80)", 0)):
        f = VlmFeature(layer.fields())
        f.setGeometry(VlmGeometry.fromWkt(wkt))
        f.setAttributes([keep, "p"])
        features.append(f)
    assert layer.dataProvider().addFeatures(features)[0]
    layer.updateExtents()
    return layer


def render(layer):
    return render_with(layer, VlmMapRendererSequentialJob)


def python_renderer(layer):
    layer.setRenderer(EveryOtherRenderer())
    return EveryOtherRenderer, {(20, 20): GREEN, (80, 80): WHITE}


def python_symbol_layer(layer):
    block = BlockLayer()
    block.setColor(QColor(*RED))
    layer.setRenderer(VlmSingleSymbolRenderer(VlmMarkerSymbol([block])))
    return VlmSingleSymbolRenderer, {(20, 20): RED, (80, 80): RED, (50, 50): WHITE}


@pytest.mark.parametrize("style", [python_renderer, python_symbol_layer])
def test_clone_draws_the_python_style(style):
    source = points()
    renderer_type, expected = style(source)
    clone = source.clone()
    assert isinstance(clone.renderer(), renderer_type)
    assert clone.renderer() is not source.renderer()
    if renderer_type is VlmSingleSymbolRenderer:
        assert clone.renderer().symbol().symbolLayer(0).layerType() == "PyBlock"
    original, copied = render(source), render(clone)
    assert {xy: px(copied, *xy) for xy in expected} == expected
    assert copied == original


def test_clone_keeps_the_rest_of_the_style_beside_a_python_renderer():
    source = points()
    source.setRenderer(EveryOtherRenderer())
    settings = VlmPalLayerSettings()
    settings.fieldName = "name"
    source.setLabeling(VlmVectorLayerSimpleLabeling(settings))
    source.setLabelsEnabled(True)
    source.setOpacity(0.5)
    clone = source.clone()
    assert isinstance(clone.renderer(), EveryOtherRenderer)
    assert clone.labelsEnabled() and clone.labeling().settings().fieldName == "name"
    assert clone.labeling() is not source.labeling()
    assert clone.opacity() == 0.5
    original = render(source)
    assert px(original, 20, 20) != WHITE
    # the clone's style is its own: changing the source leaves it alone
    source.setRenderer(VlmSingleSymbolRenderer(VlmMarkerSymbol.createSimple({"color": "0,0,255"})))
    assert isinstance(clone.renderer(), EveryOtherRenderer)
    assert render(clone) == original
