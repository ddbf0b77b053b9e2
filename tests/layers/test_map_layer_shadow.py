"""Python subclasses of the map layer: the library calls their reimplementations."""

import gc

from PyQt5.QtXml import QDomDocument

from velm._core import (VlmMapLayer, VlmMapLayerStyle, VlmReadWriteContext, VlmRectangle,
                        VlmRenderContext)

from layerutil import PyLayer


class StateLayer(PyLayer):
    """Keeps a value of its own in the layer element and in its style."""

    def __init__(self, *args):
        super().__init__(*args)
        self.state = ''
        self.colour = 'black'
        self.calls = []

    def readXml(self, layer_node, context):
        self.calls.append('readXml')
        self.state = layer_node.toElement().attribute('state')
        return True

    def writeXml(self, layer_node, document, context):
        self.calls.append('writeXml')
        layer_node.toElement().setAttribute('state', self.state)
        return True

    def readSymbology(self, node, errorMessage, context, categories=VlmMapLayer.AllStyleCategories):
        self.calls.append('readSymbology')
        colour = node.toElement().attribute('colour')
        if colour == 'invalid':
            return False
        self.colour = colour or self.colour
        return super().readSymbology(node, errorMessage, context, categories)

    def writeSymbology(self, node, doc, errorMessage, context, categories=VlmMapLayer.AllStyleCategories):
        self.calls.append('writeSymbology')
        node.toElement().setAttribute('colour', self.colour)
        return super().writeSymbology(node, doc, errorMessage, context, categories)

    def encodedSource(self, source, context):
        return source.replace('/secret/', '/')


def test_layer_xml_calls_the_python_layer():
    layer = StateLayer(VlmMapLayer.VectorLayer, 'mine', '/secret/data')
    layer.state = 'kept'
    layer.colour = 'blue'
    doc = QDomDocument()
    element = doc.createElement('maplayer')
    assert layer.writeLayerXml(element, doc, VlmReadWriteContext())
    assert layer.calls == ['writeXml', 'writeSymbology']
    assert element.attribute('state') == 'kept' and element.attribute('colour') == 'blue'
    assert element.firstChildElement('datasource').text() == '/data'

    other = StateLayer()
    assert other.readLayerXml(element, VlmReadWriteContext())
    assert other.calls == ['readXml', 'readSymbology']
    assert (other.state, other.colour, other.name(), other.source()) == ('kept', 'blue', 'mine', '/data')


def test_styles_go_through_the_python_symbology():
    layer = StateLayer()
    layer.colour = 'green'
    manager = layer.styleManager()
    assert manager.addStyleFromLayer('green')
    layer.colour = 'red'
    assert manager.setCurrentStyle('green') and layer.colour == 'green'
    assert manager.setCurrentStyle('') and layer.colour == 'red'

    # a style that the layer refuses leaves the layer's style as it was
    layer.setMinimumScale(3)
    bad = QDomDocument()
    bad.setContent('<velm colour="invalid" minScale="99"/>')
    ok, message = layer.importNamedStyle(bad)
    assert ok is False and message
    assert layer.colour == 'red' and layer.minimumScale() == 3


def test_failing_reimplementations_give_failure_values(excepthook):
    class Broken(PyLayer):
        def loadNamedStyle(self, uri, categories=VlmMapLayer.AllStyleCategories):
            return ('', True)

        def importNamedStyle(self, doc, categories=VlmMapLayer.AllStyleCategories):
            return ('wrong', 'order')

        def extent(self):
            return 'not a rectangle'

    layer = Broken()
    # the library's loadDefaultStyle calls the Python loadNamedStyle
    assert layer.loadDefaultStyle() == ('', True)
    style = VlmMapLayerStyle('<velm/>')
    style.writeToLayer(layer)  # the wrong result is reported, the library sees False
    assert excepthook
    assert VlmMapLayer.extent(layer) == VlmRectangle()


def test_python_clone_and_renderer_pass_to_the_library(excepthook):
    from velm._core import VlmMapLayerRenderer

    class R(VlmMapLayerRenderer):
        def render(self):
            return True

    class Copying(PyLayer):
        def clone(self):
            c = Copying(VlmMapLayer.VectorLayer, self.name())
            c.tag = 'copy'
            return c

        def createMapRenderer(self, rendererContext):
            return R(self.id(), rendererContext)

    layer = Copying(VlmMapLayer.VectorLayer, 'n')
    copy = layer.clone()
    gc.collect()
    assert copy.tag == 'copy' and copy.name() == 'n'
    renderer = layer.createMapRenderer(VlmRenderContext())
    gc.collect()
    assert renderer.render() and renderer.layerId() == layer.id()

    plain = PyLayer()
    assert plain.clone() is None and plain.createMapRenderer(VlmRenderContext()) is None
