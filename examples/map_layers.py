"""Map layers: a store that owns them, named styles, style files and databases, SLD, and a
plug-in layer written in Python."""

import os
import tempfile

from velm._core import (VlmMapLayer, VlmMapLayerRenderer, VlmMapLayerStore,
                        VlmMapLayerStyleOverride, VlmPluginLayer, VlmPluginLayerRegistry,
                        VlmPluginLayerType, VlmRenderContext, VlmVectorLayer)

folder = tempfile.mkdtemp()

# A store owns the layers it is given: dropping our reference deletes nothing.
store = VlmMapLayerStore()
layer = VlmVectorLayer('Point?crs=epsg:4326&field=name:string', 'Towns', 'memory')
store.addMapLayer(layer)
print('layers in the store:', len(store), '-', type(store.mapLayer(layer.id())).__name__)

# Style categories and layer flags combine with |.
print('categories:', int(VlmMapLayer.Symbology | VlmMapLayer.Labeling),
      'flags:', int(VlmMapLayer.Identifiable | VlmMapLayer.Searchable))

# Two named styles: one shows the layer only when zoomed in.
layer.setScaleBasedVisibility(True)
layer.setMinimumScale(250000)
manager = layer.styleManager()
manager.addStyleFromLayer('detail')
layer.setMinimumScale(0)
manager.setCurrentStyle('detail')
print('current style:', repr(manager.currentStyle()), 'minimum scale:', layer.minimumScale())
manager.setCurrentStyle('')

# An override lasts as long as its object.
override = VlmMapLayerStyleOverride(layer)
override.setOverrideStyle('detail')
print('overridden minimum scale:', layer.minimumScale())
del override
print('restored minimum scale:', layer.minimumScale())

# Style files (.vst) and SLD documents read back into another layer.
path = os.path.join(folder, 'towns.vst')
print(layer.saveNamedStyle(path))
other = VlmVectorLayer('Point', 'Copy', 'memory')
message, ok = other.loadNamedStyle(path)
print('loaded:', ok, 'scale-based:', other.hasScaleBasedVisibility())
print(layer.saveSldStyle(os.path.join(folder, 'towns')))
print('broken file:', other.loadNamedStyle(os.path.join(folder, 'missing.vst'))[1])


# A plug-in layer type registered in a registry creates layers by name.
class GridRenderer(VlmMapLayerRenderer):
    def render(self):
        print('drawing', self.layerId())
        return True


class GridLayer(VlmPluginLayer):
    def __init__(self):
        super().__init__('grid', 'Grid')
        self.setValid(True)

    def clone(self):
        return GridLayer()

    def createMapRenderer(self, rendererContext):
        return GridRenderer(self.id(), rendererContext)

    def readSymbology(self, node, errorMessage, context, categories=VlmMapLayer.AllStyleCategories):
        return True

    def writeSymbology(self, node, doc, errorMessage, context, categories=VlmMapLayer.AllStyleCategories):
        return True


class GridType(VlmPluginLayerType):
    def __init__(self):
        super().__init__('grid')

    def createLayer(self, uri=''):
        return GridLayer()


registry = VlmPluginLayerRegistry()
registry.addPluginLayerType(GridType())
grid = registry.createLayer('grid')
store.addMapLayer(grid)
grid.createMapRenderer(VlmRenderContext()).render()
print('registered types:', registry.pluginLayerTypes())
