"""The editor widget factories are bound and give None: this layer has no widget module."""

import pytest

from velm._core import (VlmApplication, VlmRendererAbstractMetadata,
                        VlmSymbolLayerAbstractMetadata, VlmSymbol)


class PythonRendererType(VlmRendererAbstractMetadata):
    def __init__(self):
        super().__init__('pythonRendererForWidgets', 'Python renderer')

    def createRenderer(self, elem, context):
        return None


class PythonLayerType(VlmSymbolLayerAbstractMetadata):
    def __init__(self):
        super().__init__('PythonLayerForWidgets', 'Python layer', VlmSymbol.Marker)

    def createSymbolLayer(self, props):
        return None


@pytest.mark.parametrize('make_widget', [
    lambda: VlmApplication.symbolLayerRegistry().symbolLayerMetadata('SimpleMarker')
    .createSymbolLayerWidget(None),
    lambda: PythonLayerType().createSymbolLayerWidget(None),
    lambda: VlmApplication.rendererRegistry().rendererMetadata('singleSymbol')
    .createRendererWidget(layer=None, style=None, renderer=None),
    lambda: PythonRendererType().createRendererWidget(None, None, oldRenderer=None),
    lambda: VlmApplication.paintEffectRegistry().effectMetadata('blur').createWidget(),
], ids=['symbol layer', 'python symbol layer', 'renderer', 'python renderer', 'paint effect'])
def test_widget_factories_give_none(make_widget):
    assert make_widget() is None


def test_widget_factories_check_their_arguments():
    metadata = VlmApplication.symbolLayerRegistry().symbolLayerMetadata('SimpleMarker')
    with pytest.raises(TypeError):
        metadata.createSymbolLayerWidget('not a layer')
    with pytest.raises(TypeError):
        VlmApplication.rendererRegistry().rendererMetadata('singleSymbol').createRendererWidget(None)
