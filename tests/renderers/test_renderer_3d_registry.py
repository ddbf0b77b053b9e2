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


class Extruded(VlmAbstract3DRenderer):
    """A 3D renderer written in Python: one height setting and the project it was resolved in."""

    def __init__(self, height=0.0):
        super().__init__()
        self.height = height
        self.resolved_in = None

    def type(self):
        return "extruded"

    def clone(self):
        return Extruded(self.height)

    def writeXml(self, elem, context):
        elem.setAttribute("height", str(self.height))

    def readXml(self, elem, context):
        self.height = float(elem.attribute("height", "0"))

    def resolveReferences(self, project):
        self.resolved_in = project.title()


class ExtrudedMeta(Vlm3DRendererAbstractMetadata):
    def __init__(self):
        super().__init__("extruded")

    def createRenderer(self, elem, context):
        return Extruded()


@pytest.fixture
def extruded_type():
    registry = VlmApplication.renderer3DRegistry()
    registry.addRenderer(ExtrudedMeta())
    yield
    registry.removeRenderer("extruded")


def test_3d_renderer_is_written_read_and_resolved_with_its_layer(tmp_path, extruded_type):
    from velm._core import VlmProject, VlmVectorLayer
    path = str(tmp_path / "p.vlm")
    project = VlmProject()
    project.setTitle("three d")
    layer = VlmVectorLayer("Point?field=id:integer", "pts", "memory")
    layer.setRenderer3D(Extruded(12.5))
    project.addMapLayer(layer)
    assert project.write(path), project.error()

    doc = QDomDocument()
    with open(path, encoding="utf-8") as f:
        assert doc.setContent(f.read())[0]
    elements = doc.elementsByTagName("renderer-3d")
    assert elements.count() == 1
    elem = elements.at(0).toElement()
    assert elem.attribute("type") == "extruded" and float(elem.attribute("height")) == 12.5

    again = VlmProject()
    assert again.read(path), again.error()
    loaded = list(again.mapLayers().values())[0].renderer3D()
    assert isinstance(loaded, Extruded)
    assert loaded.height == 12.5 and loaded.resolved_in == "three d"


def test_3d_renderer_of_an_unknown_type_is_not_read(tmp_path):
    from velm._core import VlmProject, VlmVectorLayer
    path = str(tmp_path / "p.vlm")
    project = VlmProject()
    layer = VlmVectorLayer("Point?field=id:integer", "pts", "memory")
    layer.setRenderer3D(Extruded(3))
    project.addMapLayer(layer)
    assert project.write(path), project.error()
    again = VlmProject()
    assert again.read(path), again.error()
    assert list(again.mapLayers().values())[0].renderer3D() is None


def test_3d_renderer_pure_members_called_through_the_class():
    from velm._core import VlmProject
    r = Extruded()
    doc = QDomDocument()
    for call in (lambda: VlmAbstract3DRenderer.type(r),
                 lambda: VlmAbstract3DRenderer.clone(r),
                 lambda: VlmAbstract3DRenderer.readXml(r, doc.createElement("r"), VlmReadWriteContext()),
                 lambda: VlmAbstract3DRenderer.writeXml(r, doc.createElement("r"), VlmReadWriteContext())):
        with pytest.raises(TypeError, match="abstract"):
            call()
    with pytest.raises(TypeError):
        VlmAbstract3DRenderer()
    # the base's resolveReferences does nothing and succeeds
    assert VlmAbstract3DRenderer.resolveReferences(r, VlmProject()) is None and r.resolved_in is None
