"""The renderer base class: flags, the abstract interface, Python renderers drawn by the
library, the sub-class convertor, ownership across the library boundary, and the layer's
renderer with its XML."""

import gc
import threading

import pytest
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmFeatureRenderer, VlmSingleSymbolRenderer, VlmNullSymbolRenderer,
                        VlmMarkerSymbol, VlmFillSymbol, VlmSymbol, VlmWkbTypes, VlmReadWriteContext,
                        VlmRectangle, VlmFields, VlmRenderContext, VlmApplication,
                        VlmRendererAbstractMetadata, VlmVectorLayer, VlmMapLayer)
from conftest import make_layer, Drawing, rgb

C = VlmFeatureRenderer


@pytest.mark.parametrize("expr, value", [
    (lambda: C.Filter | C.SymbolLevels, 9),
    (lambda: C.Capabilities(), 0),
    (lambda: ~C.Capabilities(), -1),
    (lambda: C.Capabilities(C.ScaleDependent) & 16, 16),
    (lambda: C.Capabilities(5) ^ C.SymbolLevels, 4),
])
def test_capability_flags(expr, value):
    flags = expr()
    assert isinstance(flags, C.Capabilities)
    assert int(flags) == value


def test_capability_comparisons():
    assert C.Capabilities(4) == C.MoreSymbolsPerFeature
    assert not (C.Capabilities(1) == 1)
    assert not bool(C.Capabilities())
    assert not hasattr(C.Capability, "Two") and [m for m in (1, 4, 8, 16)] == [int(C.SymbolLevels), int(C.MoreSymbolsPerFeature), int(C.Filter), int(C.ScaleDependent)]


class PointRenderer(VlmFeatureRenderer):
    """Draws every feature with a symbol made inside symbolForFeature and referenced nowhere else."""

    def __init__(self, color="0,200,0"):
        super().__init__("pyPoints")
        self.color = color
        self.threads = set()

    def symbolForFeature(self, feature, context):
        self.threads.add(threading.get_ident())
        return VlmMarkerSymbol.createSimple({"color": self.color, "size": "6", "outline_style": "no"})

    def usedAttributes(self, context):
        return set()

    def clone(self):
        return PointRenderer(self.color)


@pytest.fixture
def points():
    return make_layer("Point", ["v:integer"], [("Point(25 25)", [1]), ("Point(75 75)", [2])])


def test_abstract_base_and_defaults():
    with pytest.raises(TypeError):
        VlmFeatureRenderer("x")
    r = PointRenderer()
    assert r.type() == "pyPoints"
    assert r.capabilities() == C.Capabilities() and int(r.capabilities()) == 0
    assert r.filter() == "" and r.legendClassificationAttribute() == ""
    doc = QDomDocument()
    el = doc.createElement("rules")
    r.toSld(doc, el)
    assert el.childNodes().count() == 1
    assert el.firstChild().isComment()
    assert el.firstChild().nodeValue() == "FeatureRendererV2 pyPoints not implemented yet"


def test_python_symbol_made_per_feature_is_drawn(points):
    d = Drawing()
    img = d.draw(PointRenderer(), points)
    assert rgb(d.pixel(25, 25)) == (0, 200, 0)
    assert rgb(d.pixel(75, 75)) == (0, 200, 0)
    assert rgb(d.pixel(50, 50)) == (255, 255, 255)
    assert rgb(d.pixel(25, 75)) == (255, 255, 255)


def test_python_renderer_on_a_layer_cloned_and_drawn_from_a_worker_thread(points):
    # The layer owns the renderer; a clone made by the library runs on another thread.
    points.setRenderer(PointRenderer("200,0,0"))
    del_ok = points.renderer()
    assert isinstance(del_ok, PointRenderer)
    gc.collect()
    result = {}

    def work():
        clone = points.renderer().clone()
        d = Drawing()
        d.draw(clone, points)
        result["pixel"] = rgb(d.pixel(25, 25))
        result["threads"] = clone.threads

    t = threading.Thread(target=work)
    t.start()
    t.join()
    assert result["pixel"] == (200, 0, 0)
    assert result["threads"] and threading.get_ident() not in result["threads"]


def test_missing_symbolForFeature_gives_null(points, excepthook):
    class Incomplete(VlmFeatureRenderer):
        def usedAttributes(self, context):
            return set()

        def clone(self):
            return None

    r = Incomplete("half")
    d = Drawing()
    d.draw(r, points)
    assert rgb(d.pixel(25, 25)) == (255, 255, 255)
    assert excepthook, "the abstract method is reported"
    # A None clone is a null renderer for the library: the converted single-symbol renderer
    # of a renderer without symbols is None as well.
    assert VlmSingleSymbolRenderer.convertFromRenderer(r) is None


def test_failing_override_gives_failure_value(points, excepthook):
    class Broken(PointRenderer):
        def symbolForFeature(self, feature, context):
            raise RuntimeError("no symbol")

    d = Drawing()
    d.draw(Broken(), points)
    assert rgb(d.pixel(25, 25)) == (255, 255, 255)
    assert any(t is RuntimeError for t, _ in excepthook)


def test_calling_rule_through_the_class():
    r = VlmSingleSymbolRenderer(VlmMarkerSymbol.createSimple({}))
    with pytest.raises(TypeError):
        VlmFeatureRenderer.clone(r)
    lib_made = r.clone()
    assert VlmFeatureRenderer.dump(lib_made) == "UNKNOWN RENDERER\n"
    assert lib_made.dump().startswith("SINGLE")

    class Sub(VlmSingleSymbolRenderer):
        def dump(self):
            return "sub:" + super().dump()

    assert Sub(None).dump() == "sub:SINGLE: null"


@pytest.mark.parametrize("type_name, cls", [
    ("singleSymbol", VlmSingleSymbolRenderer),
    ("nullSymbol", VlmNullSymbolRenderer),
])
def test_load_gives_the_specific_type(type_name, cls):
    doc = QDomDocument()
    src = VlmFeatureRenderer.defaultRenderer(VlmWkbTypes.PointGeometry) if type_name == "singleSymbol" else VlmNullSymbolRenderer()
    elem = src.save(doc, VlmReadWriteContext())
    assert elem.attribute("type") == type_name
    loaded = VlmFeatureRenderer.load(elem, VlmReadWriteContext())
    assert type(loaded) is cls


@pytest.mark.parametrize("name", ["SingleSymbol", "noSuchRenderer"])
def test_unknown_type_names_load_nothing(name):
    doc = QDomDocument()
    elem = doc.createElement("renderer-v2")
    elem.setAttribute("type", name)
    assert VlmFeatureRenderer.load(elem, VlmReadWriteContext()) is None


def test_embedded_and_legend_arguments_accept_none_and_keep_objects():
    r = PointRenderer()
    r.setEmbeddedRenderer(None)
    sub = VlmNullSymbolRenderer()
    r.setEmbeddedRenderer(sub)       # the base takes it and has no place for it
    r.setLegendSymbolItem("0", None)
    assert r.embeddedRenderer() is None
    s = VlmSingleSymbolRenderer(None)
    sym = VlmMarkerSymbol.createSimple({"color": "1,2,3"})
    s.setLegendSymbolItem("0", sym)
    del sym
    gc.collect()
    assert s.symbol().color().name() == "#010203"


def test_modify_request_extent_in_place():
    class Grow(PointRenderer):
        def modifyRequestExtent(self, extent, context):
            extent.grow(5)

    ext = VlmRectangle(0, 0, 10, 10)
    Grow().modifyRequestExtent(ext, VlmRenderContext())
    assert (ext.xMinimum(), ext.xMaximum()) == (-5, 15)


def test_loadSld_requires_its_message_argument():
    doc = QDomDocument()
    node = doc.createElement("NamedLayer")
    with pytest.raises(TypeError):
        VlmFeatureRenderer.loadSld(node, VlmWkbTypes.PointGeometry)
    msg = ""
    assert VlmFeatureRenderer.loadSld(node, VlmWkbTypes.PointGeometry, msg) is None
    assert msg == ""


def test_order_by_and_flags_round_trip_through_xml():
    from velm._core import VlmFeatureRequest
    r = VlmSingleSymbolRenderer(VlmMarkerSymbol.createSimple({}))
    ob = VlmFeatureRequest.OrderBy([VlmFeatureRequest.OrderByClause("v", False)])
    r.setOrderBy(ob)
    r.setOrderByEnabled(True)
    r.setUsingSymbolLevels(True)
    r.setForceRasterRender(True)
    doc = QDomDocument()
    loaded = VlmFeatureRenderer.load(r.save(doc, VlmReadWriteContext()), VlmReadWriteContext())
    assert loaded.orderByEnabled() and loaded.usingSymbolLevels() and loaded.forceRasterRender()
    assert loaded.orderBy().dump() == ob.dump()


# --- the layer's renderer


@pytest.mark.parametrize("geom, symbol_type", [
    ("Point", VlmSymbol.Marker), ("LineString", VlmSymbol.Line), ("Polygon", VlmSymbol.Fill)])
def test_new_layer_gets_default_single_symbol(geom, symbol_type):
    layer = make_layer(geom, ["v:integer"], [])
    r = layer.renderer()
    assert type(r) is VlmSingleSymbolRenderer
    assert r.symbol().type() == symbol_type


def test_layer_without_geometry_has_no_renderer():
    layer = VlmVectorLayer("None?field=a:integer", "t", "memory")
    assert layer.renderer() is None


def test_set_renderer_takes_ownership_and_refuses_a_held_renderer():
    a = make_layer("Point", ["v:integer"], [])
    b = make_layer("Point", ["v:integer"], [])
    r = VlmNullSymbolRenderer()
    seen = []
    a.rendererChanged.connect(lambda: seen.append(1))
    a.setRenderer(r)
    assert seen == [1]
    del r
    gc.collect()
    assert type(a.renderer()) is VlmNullSymbolRenderer
    with pytest.raises(ValueError):
        b.setRenderer(a.renderer())
    py_r = PointRenderer()
    a.setRenderer(py_r)           # deletes the null renderer
    a.setRenderer(None)
    assert a.renderer() is None
    with pytest.raises(RuntimeError):
        py_r.type()               # the layer deleted it


def test_layer_style_round_trip_keeps_the_renderer(tmp_path):
    layer = make_layer("Point", ["v:integer"], [])
    sym = VlmMarkerSymbol.createSimple({"color": "12,34,56", "size": "4.5"})
    layer.setRenderer(VlmSingleSymbolRenderer(sym))
    doc = QDomDocument()
    err = ""
    style = doc.createElement("maplayer")
    doc.appendChild(style)
    assert layer.writeStyle(style, doc, err, VlmReadWriteContext())
    assert not style.firstChildElement("renderer-v2").isNull()

    # read back in a new document parsed from text, by another layer
    doc2 = QDomDocument()
    assert doc2.setContent(doc.toString())
    other = make_layer("Point", ["v:integer"], [])
    assert other.readStyle(doc2.documentElement(), err, VlmReadWriteContext())
    r = other.renderer()
    assert type(r) is VlmSingleSymbolRenderer
    assert r.symbol().color().name() == "#0c2238"
    assert r.symbol().size() == 4.5
