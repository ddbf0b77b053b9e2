"""Python layer classes shared by the layer tests."""

from velm._core import VlmMapLayer


class PyLayer(VlmMapLayer):
    """The least Python layer: the four abstract operations, its style in the layer element."""

    def clone(self):
        return None

    def createMapRenderer(self, rendererContext):
        return None

    def readSymbology(self, node, errorMessage, context, categories=VlmMapLayer.AllStyleCategories):
        self.readCommonStyle(node.toElement(), context, categories)
        return True

    def writeSymbology(self, node, doc, errorMessage, context, categories=VlmMapLayer.AllStyleCategories):
        self.writeCommonStyle(node.toElement(), doc, context, categories)
        return True
