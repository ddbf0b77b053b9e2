"""The 3D renderer registry and its metadata: Python types registered, looked up and removed."""

import gc

import pytest
from PyQt5.QtXml import QDomDocument

from velm._core import (Vlm3DRendererRegistry, Vlm3DRendererAbstractMetadata, VlmAbstract3DRenderer,
                        VlmReadWriteContext, VlmApplication)


class Meta(Vlm3DRendererAbstractMetadata):
    def __init__(self, name):
        super().__init__(name)

    def createRenderer(self, elem, context):
        return None


def test_registry_keeps_python_metadata():
    with pytest.raises(TypeError):
        Vlm3DRendererAbstractMetadata("x")
    reg = Vlm3DRendererRegistry()
    assert reg.renderersList() == []
    m = Meta("py3d")
    reg.addRenderer(m)
    del m
    gc.collect()
    found = reg.rendererMetadata("py3d")
    assert isinstance(found, Meta) and found.type() == "py3d"
    assert reg.renderersList() == ["py3d"]
    assert reg.rendererMetadata("nothing") is None
    doc = QDomDocument()
    assert found.createRenderer(doc.createElement("r"), VlmReadWriteContext()) is None
    copy = Vlm3DRendererRegistry(reg)
    assert copy.rendererMetadata("py3d") is found
    del copy
    gc.collect()
    assert reg.rendererMetadata("py3d") is found     # the copy did not delete it
    reg.removeRenderer("py3d")
    assert reg.renderersList() == []
    with pytest.raises(RuntimeError):
        found.type()                                  # deleted by the registry


def test_missing_createRenderer_gives_null(excepthook):
    class Bare(Vlm3DRendererAbstractMetadata):
        pass

    doc = QDomDocument()
    b = Bare("bare")
    with pytest.raises(TypeError):
        Vlm3DRendererAbstractMetadata.createRenderer(b, doc.createElement("r"), VlmReadWriteContext())
    assert VlmApplication.renderer3DRegistry() is not None


def test_metadata_of_another_registry_is_refused():
    from velm._core import VlmRendererRegistry
    a, b = Vlm3DRendererRegistry(), Vlm3DRendererRegistry()
    a.addRenderer(Meta("one"))
    with pytest.raises(ValueError):
        b.addRenderer(a.rendererMetadata("one"))
    r2d = VlmRendererRegistry()
    with pytest.raises(ValueError):
        r2d.addRenderer(VlmApplication.rendererRegistry().rendererMetadata("singleSymbol"))


# 3D renderers are made by the library only: the runtime refuses instances of the base class
# and of Python subclasses. How a layer's 3D renderer goes through project files is tested with
# a renderer type of the native tests' own (tests/native/test_renderer3d.cpp).
def test_3d_renderers_cannot_be_made_from_python():
    class Extruded(VlmAbstract3DRenderer):
        def type(self):
            return "extruded"

    for cls in (VlmAbstract3DRenderer, Extruded):
        with pytest.raises(TypeError, match="cannot be instantiated or sub-classed"):
            cls()
    assert VlmAbstract3DRenderer.__doc__.startswith("VlmAbstract3DRenderer()\n")
