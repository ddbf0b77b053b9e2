"""Plug-in layers written in Python, their types and the registry."""

import gc

import pytest

from velm._core import (VlmApplication, VlmMapLayer, VlmMapLayerRenderer, VlmMapLayerStore,
                        VlmPluginLayer, VlmPluginLayerRegistry, VlmPluginLayerType, VlmRectangle,
                        VlmRenderContext)

drawn = []


class DotsRenderer(VlmMapLayerRenderer):
    def render(self):
        drawn.append(self.layerId())
        return True


class DotsLayer(VlmPluginLayer):
    TYPE = 'dots'

    def __init__(self, name='dots'):
        super().__init__(self.TYPE, name)
        self.setValid(True)

    def clone(self):
        return DotsLayer(self.name())

    def createMapRenderer(self, rendererContext):
        return DotsRenderer(self.id(), rendererContext)

    def readSymbology(self, node, errorMessage, context, categories=VlmMapLayer.AllStyleCategories):
        return True

    def writeSymbology(self, node, doc, errorMessage, context, categories=VlmMapLayer.AllStyleCategories):
        return True


class DotsType(VlmPluginLayerType):
    def __init__(self):
        super().__init__(DotsLayer.TYPE)

    def createLayer(self, uri=''):
        layer = DotsLayer()
        if uri:
            layer.setSource(uri)
        return layer


def test_plugin_layer_class():
    with pytest.raises(TypeError):
        VlmPluginLayer('t')
    layer = DotsLayer()
    assert layer.type() == VlmMapLayer.PluginLayer and layer.pluginLayerType() == 'dots'
    assert isinstance(layer, VlmMapLayer)
    with pytest.raises(TypeError):
        layer.clone(layer)
    with pytest.raises(TypeError):
        VlmPluginLayer.clone(layer)
    with pytest.raises(TypeError):
        layer.setExtent(None)
    layer.setExtent(extent=VlmRectangle(0, 0, 2, 2))
    assert layer.extent() == VlmRectangle(0, 0, 2, 2)
    layer.setSource('dots://here')
    assert layer.source() == 'dots://here' and layer.dataProvider() is None


def test_clone_goes_to_the_library():
    layer = DotsLayer('a')
    copy = layer.clone()
    assert isinstance(copy, DotsLayer) and copy.name() == 'a' and copy.id() != layer.id()


def test_renderer_kept_alive_and_called():
    layer = DotsLayer()
    context = VlmRenderContext()
    renderer = layer.createMapRenderer(context)
    gc.collect()
    assert renderer.layerId() == layer.id() and renderer.render()
    assert drawn[-1] == layer.id()


def test_registry_creates_layers_by_type_name():
    registry = VlmPluginLayerRegistry()
    assert registry.pluginLayerTypes() == []
    t = DotsType()
    assert registry.addPluginLayerType(t)
    assert registry.pluginLayerType('dots') is t
    del t
    gc.collect()
    t = registry.pluginLayerType('dots')
    assert isinstance(t, DotsType)
    names = registry.pluginLayerTypes()
    names.append('x')
    assert registry.pluginLayerTypes() == ['dots']

    layer = registry.createLayer('dots', 'dots://a')
    assert isinstance(layer, DotsLayer) and layer.source() == 'dots://a'
    gc.collect()
    # the layer belongs to Python: it can go into a store, which then owns it
    store = VlmMapLayerStore()
    assert store.addMapLayer(layer) is layer
    renderer = store.mapLayer(layer.id()).createMapRenderer(VlmRenderContext())
    assert renderer.render()
    assert registry.createLayer('nothing') is None and registry.pluginLayerType('nothing') is None
    assert registry.removePluginLayerType('dots') and registry.removePluginLayerType('dots') is False
    assert registry.addPluginLayerType(None) is False


def test_type_defaults_and_failures(excepthook):
    t = VlmPluginLayerType('t')
    assert t.name() == 't' and VlmPluginLayerType(t) is not t
    assert t.createLayer() is None and t.createLayer('u') is None
    assert t.showLayerProperties(None) is False

    class NoneType(VlmPluginLayerType):
        def createLayer(self, uri=''):
            return None

    class BadType(VlmPluginLayerType):
        def createLayer(self, uri=''):
            return 'not a layer'

    registry = VlmPluginLayerRegistry()
    registry.addPluginLayerType(NoneType('none'))
    registry.addPluginLayerType(BadType('bad'))
    assert registry.createLayer('none') is None
    assert registry.createLayer('bad') is None and excepthook
    with pytest.raises(TypeError):
        VlmPluginLayerRegistry(1)


def test_application_registry():
    registry = VlmApplication.pluginLayerRegistry()
    assert registry is VlmApplication.pluginLayerRegistry() or isinstance(registry, VlmPluginLayerRegistry)
    registry.addPluginLayerType(DotsType())
    gc.collect()
    assert isinstance(registry.createLayer('dots'), DotsLayer)
    registry.removePluginLayerType('dots')


def test_plugin_layer_xml_names_its_type():
    from PyQt5.QtXml import QDomDocument
    from velm._core import VlmReadWriteContext
    layer = DotsLayer()
    doc = QDomDocument()
    e = doc.createElement('maplayer')
    assert layer.writeLayerXml(e, doc, VlmReadWriteContext())
    assert e.attribute('type') == 'plugin' and e.attribute('name') == 'dots'
