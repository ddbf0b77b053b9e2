"""The renderer registry and its metadata: built-in types, Python renderer types created by
name from XML, ownership of what the registry takes or refuses."""

import gc

import pytest
from PyQt5.QtGui import QIcon
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmApplication, VlmRendererRegistry, VlmRendererAbstractMetadata,
                        VlmRendererMetadata, VlmFeatureRenderer, VlmReadWriteContext,
                        VlmMarkerSymbol, VlmSingleSymbolRenderer, VlmWkbTypes)
from conftest import make_layer, Drawing, rgb

M = VlmRendererAbstractMetadata


class DotRenderer(VlmFeatureRenderer):
    def __init__(self, color):
        super().__init__("pyDots")
        self.color = color
        self.symbol = VlmMarkerSymbol.createSimple({"color": color, "size": "5", "outline_style": "no"})

    def symbolForFeature(self, feature, context):
        return self.symbol

    def symbols(self, context):
        return [self.symbol]

    def startRender(self, context, fields):
        self.symbol.startRender(context, fields)

    def stopRender(self, context):
        self.symbol.stopRender(context)

    def usedAttributes(self, context):
        return set()

    def clone(self):
        return DotRenderer(self.color)

    def save(self, doc, context):
        e = doc.createElement("renderer-v2")
        e.setAttribute("type", "pyDots")
        e.setAttribute("color", self.color)
        return e


class DotMetadata(VlmRendererAbstractMetadata):
    def __init__(self):
        super().__init__("pyDots", "Python dots")

    def createRenderer(self, elem, context):
        return DotRenderer(elem.attribute("color"))

    def compatibleLayerTypes(self):
        return M.PointLayer


def test_layer_type_flags():
    assert int(M.PointLayer | M.LineLayer) == 3
    assert isinstance(M.PointLayer | M.LineLayer, M.LayerTypes)
    assert int(M.All) == 7


def test_builtin_types_are_listed():
    reg = VlmApplication.rendererRegistry()
    names = reg.renderersList()
    assert {"singleSymbol", "nullSymbol"} <= set(names)
    assert reg.renderersList() == reg.renderersList(M.All)
    assert isinstance(reg.rendererMetadata("singleSymbol"), VlmRendererMetadata)
    assert reg.rendererMetadata("nothing") is None
    assert not reg.removeRenderer("nothing")


def test_abstract_metadata_and_defaults():
    with pytest.raises(TypeError):
        VlmRendererAbstractMetadata("a", "b")

    class Bare(VlmRendererAbstractMetadata):
        def createRenderer(self, elem, context):
            return None

    m = Bare("a", "b")
    assert (m.name(), m.visibleName()) == ("a", "b")
    assert m.icon().isNull()
    assert int(m.compatibleLayerTypes()) == 7
    doc = QDomDocument()
    assert m.createRendererFromSld(doc.createElement("x"), VlmWkbTypes.PointGeometry) is None


def test_python_type_registered_created_by_name_and_drawn(excepthook):
    reg = VlmRendererRegistry()   # a registry of its own, owned by Python
    m = DotMetadata()
    assert reg.addRenderer(m)
    del m
    gc.collect()
    again = reg.rendererMetadata("pyDots")
    assert isinstance(again, DotMetadata)
    duplicate = DotMetadata()
    assert not reg.addRenderer(duplicate)
    assert duplicate.name() == "pyDots"   # refused, still Python's
    assert "pyDots" in reg.renderersList(M.PointLayer)
    assert "pyDots" not in reg.renderersList(M.PolygonLayer)
    layer = make_layer("Polygon", [], [])
    assert "pyDots" not in reg.renderersList(layer)
    assert reg.removeRenderer("pyDots")


def test_application_registry_loads_python_renderers_from_a_layer_style():
    reg = VlmApplication.rendererRegistry()
    reg.addRenderer(DotMetadata())
    try:
        layer = make_layer("Point", [], [("Point(50 50)", [])])
        layer.setRenderer(DotRenderer("0,0,250"))
        doc = QDomDocument()
        style = doc.createElement("maplayer")
        doc.appendChild(style)
        assert layer.writeStyle(style, doc, "", VlmReadWriteContext())
        other = make_layer("Point", [], [("Point(50 50)", [])])
        assert other.readStyle(style, "", VlmReadWriteContext())
        r = other.renderer()
        assert isinstance(r, DotRenderer) and r.color == "0,0,250"
        d = Drawing()
        d.draw(r, other)
        assert rgb(d.pixel(50, 50)) == (0, 0, 250)
    finally:
        reg.removeRenderer("pyDots")


def test_metadata_copy_keeps_creation_functions():
    src = VlmApplication.rendererRegistry().rendererMetadata("singleSymbol")
    copy = VlmRendererMetadata(src)
    assert copy.name() == "singleSymbol"
    assert int(copy.compatibleLayerTypes()) == int(src.compatibleLayerTypes())
    doc = QDomDocument()
    elem = VlmSingleSymbolRenderer(VlmMarkerSymbol.createSimple({})).save(doc, VlmReadWriteContext())
    assert type(copy.createRenderer(elem, VlmReadWriteContext())) is VlmSingleSymbolRenderer


def test_failing_python_metadata_gives_null(excepthook):
    class Bad(VlmRendererAbstractMetadata):
        def createRenderer(self, elem, context):
            raise ValueError("bad")

    reg = VlmApplication.rendererRegistry()
    assert reg.addRenderer(Bad("pyBad", "Bad"))
    try:
        doc = QDomDocument()
        e = doc.createElement("renderer-v2")
        e.setAttribute("type", "pyBad")
        assert VlmFeatureRenderer.load(e, VlmReadWriteContext()) is None
        assert excepthook
    finally:
        reg.removeRenderer("pyBad")
