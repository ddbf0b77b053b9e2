"""The heatmap, inverted-polygon, point-displacement, point-cluster and 2.5D renderers drawn
on images, their XML round trips and conversions."""

import pytest
from PyQt5.QtGui import QColor
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmHeatmapRenderer, VlmInvertedPolygonRenderer, VlmPointDisplacementRenderer,
                        VlmPointClusterRenderer, Vlm25DRenderer, VlmSingleSymbolRenderer, VlmFillSymbol,
                        VlmMarkerSymbol, VlmGradientColorRamp, VlmFeatureRenderer, VlmReadWriteContext,
                        VlmCategorizedSymbolRenderer, VlmRendererCategory, VlmUnitTypes, VlmRectangle,
                        VlmRenderContext)
from conftest import make_layer, Drawing, rgb


def fill(color):
    return VlmFillSymbol.createSimple({"color": color, "outline_style": "no"})


def marker(color, size=3):
    return VlmMarkerSymbol.createSimple({"color": color, "size": str(size), "outline_style": "no"})


def test_inverted_polygon_fills_the_outside():
    layer = make_layer("Polygon", ["k:integer"], [("Polygon((30 30, 70 30, 70 70, 30 70, 30 30))", [1])])
    r = VlmInvertedPolygonRenderer(VlmSingleSymbolRenderer(fill("200,0,0")))
    d = Drawing()
    d.draw(r, layer)
    assert rgb(d.pixel(50, 50)) == (255, 255, 255)   # inside the feature
    for x, y in ((5, 5), (95, 50), (50, 95), (10, 80)):
        assert rgb(d.pixel(x, y)) == (200, 0, 0)


def test_inverted_polygon_per_category():
    layer = make_layer("Polygon", ["k:integer"], [
        ("Polygon((10 10, 40 10, 40 40, 10 40, 10 10))", [1]), ("Polygon((60 60, 90 60, 90 90, 60 90, 60 60))", [2])])
    cats = VlmCategorizedSymbolRenderer("k", [VlmRendererCategory(1, fill("0,0,200"), "one"),
                                              VlmRendererCategory(2, fill("0,200,0"), "two")])
    cats.categories()[1].symbol().setOpacity(0.5)
    r = VlmInvertedPolygonRenderer.convertFromRenderer(cats)
    assert type(r) is VlmInvertedPolygonRenderer and type(r.embeddedRenderer()) is VlmCategorizedSymbolRenderer
    d = Drawing()
    d.draw(r, layer)
    # the outside of each category is filled with its symbol: inside one, only the other shows
    assert rgb(d.pixel(25, 25)) == (0, 200, 0)
    assert rgb(d.pixel(75, 75)) == (0, 0, 200)


def test_heatmap_density_follows_the_points():
    layer = make_layer("Point", ["w:double"], [("Point(30 30)", [1]), ("Point(31 30)", [1]), ("Point(30 31)", [1]),
                                               ("Point(75 75)", [1])])
    r = VlmHeatmapRenderer()
    r.setColorRamp(VlmGradientColorRamp(QColor(255, 255, 255, 0), QColor(255, 0, 0)))
    r.setRadius(15)
    r.setRadiusUnit(VlmUnitTypes.RenderPixels)
    r.setRenderQuality(1)
    assert r.symbolForFeature(next(iter(layer.getFeatures())), VlmRenderContext()) is None
    d = Drawing()
    d.draw(r, layer)
    hot, lone, cold = d.pixel(30, 30), d.pixel(75, 75), d.pixel(5, 95)
    assert hot.red() == 255 and hot.green() < 40      # the peak takes the ramp's end colour
    assert 40 < lone.green() < 255                    # one point: a weaker colour
    assert lone.green() > hot.green()
    assert rgb(cold) == (255, 255, 255)               # beyond the radius


def test_heatmap_weight_and_request_extent():
    r = VlmHeatmapRenderer()
    r.setWeightExpression('"w" * 2')
    assert r.usedAttributes(VlmRenderContext()) == {"w"}
    r.setRadius(5)
    r.setRadiusUnit(VlmUnitTypes.RenderMapUnits)
    ext = VlmRectangle(0, 0, 10, 10)
    r.modifyRequestExtent(ext, VlmRenderContext())
    assert (ext.xMinimum(), ext.xMaximum()) == (-5, 15)


def red_pixels(image):
    out = set()
    for y in range(image.height()):
        for x in range(image.width()):
            c = QColor(image.pixel(x, y))
            if c.red() > 200 and c.green() < 60 and c.blue() < 60:
                out.add((x, y))
    return out


@pytest.fixture
def stacked():
    return make_layer("Point", ["name:string"], [("Point(50 50)", ["a"]), ("Point(50 50)", ["b"]),
                                                 ("Point(50 50)", ["c"]), ("Point(50 50)", ["d"]),
                                                 ("Point(10 90)", ["alone"])])


@pytest.mark.parametrize("placement", [VlmPointDisplacementRenderer.Ring, VlmPointDisplacementRenderer.ConcentricRings,
                                       VlmPointDisplacementRenderer.Grid])
def test_point_displacement_spreads_the_points(stacked, placement):
    r = VlmPointDisplacementRenderer()
    r.setEmbeddedRenderer(VlmSingleSymbolRenderer(marker("255,0,0", 3)))
    r.setCenterSymbol(marker("0,0,255", 2))
    r.setPlacement(placement)
    r.setCircleWidth(0)
    d = Drawing()
    img = d.draw(r, stacked)
    assert rgb(d.pixel(50, 50)) == (0, 0, 255)           # the centre symbol
    assert QColor(img.pixel(10, 10)).red() > 200          # the lone point stays in place
    reds = {p for p in red_pixels(img) if abs(p[0] - 50) < 30 and abs(p[1] - 50) < 30}
    assert reds
    # four separate blobs around the centre
    quadrants = {(x > 50, y > 50) for x, y in reds if x != 50 and y != 50}
    assert len(quadrants) >= 3 if placement != VlmPointDisplacementRenderer.Grid else len(quadrants) == 4


def test_point_cluster_draws_one_symbol(stacked):
    r = VlmPointClusterRenderer()
    r.setEmbeddedRenderer(VlmSingleSymbolRenderer(marker("255,0,0", 3)))
    r.setClusterSymbol(marker("0,150,0", 6))
    r.setTolerance(5)
    d = Drawing()
    img = d.draw(r, stacked)
    assert rgb(d.pixel(50, 50)) == (0, 150, 0)
    assert QColor(img.pixel(10, 10)).red() > 200
    assert not {p for p in red_pixels(img) if abs(p[0] - 50) < 20 and abs(p[1] - 50) < 20}


def test_25d_blocks_have_roof_walls_and_shadow():
    layer = make_layer("Polygon", [], [("Polygon((30 30, 60 30, 60 60, 30 60, 30 30))", [])])
    r = Vlm25DRenderer()
    r.setRoofColor(QColor(200, 0, 0))
    r.setWallColor(QColor(0, 0, 200))
    r.setWallShadingEnabled(False)
    d = Drawing()
    img = d.draw(r, layer)
    # the roof is moved 10 map units along 70 degrees: about (+3.4, +9.4)
    assert rgb(d.pixel(50, 65)) == (200, 0, 0)
    assert rgb(d.pixel(45, 45)) == (200, 0, 0)
    assert rgb(d.pixel(45, 33)) == (0, 0, 200)           # the south wall below the roof
    assert rgb(d.pixel(31, 50)) == (0, 0, 200)           # the west wall
    shadow = d.pixel(61, 29)
    assert shadow.red() < 200 and shadow.red() == shadow.green() == shadow.blue()
    assert rgb(d.pixel(10, 10)) == (255, 255, 255)


@pytest.mark.parametrize("make, check", [
    (lambda: _heatmap(), lambda r: (r.radius(), r.weightExpression(), r.colorRamp().color2().name()) == (7.0, "w", "#00ff00")),
    (lambda: VlmInvertedPolygonRenderer(VlmSingleSymbolRenderer(fill("1,2,3"))),
     lambda r: r.embeddedRenderer().symbol().color().name() == "#010203"),
    (lambda: _displacement(), lambda r: (r.placement(), r.tolerance(), r.labelAttributeName()) == (VlmPointDisplacementRenderer.Grid, 9.0, "name")),
    (lambda: _cluster(), lambda r: r.clusterSymbol().color().name() == "#040506"),
    (lambda: _25d(), lambda r: (r.roofColor().name(), r.shadowEnabled()) == ("#070809", False)),
])
def test_xml_round_trips(make, check):
    src = make()
    doc = QDomDocument()
    doc.appendChild(src.save(doc, VlmReadWriteContext()))
    doc2 = QDomDocument()
    assert doc2.setContent(doc.toString())
    back = VlmFeatureRenderer.load(doc2.documentElement(), VlmReadWriteContext())
    assert type(back) is type(src)
    assert check(back) and check(back.clone())


def _heatmap():
    r = VlmHeatmapRenderer()
    r.setRadius(7)
    r.setWeightExpression("w")
    r.setColorRamp(VlmGradientColorRamp(QColor(0, 0, 0), QColor(0, 255, 0)))
    return r


def _displacement():
    r = VlmPointDisplacementRenderer("name")
    r.setPlacement(VlmPointDisplacementRenderer.Grid)
    r.setTolerance(9)
    return r


def _cluster():
    r = VlmPointClusterRenderer()
    r.setClusterSymbol(marker("4,5,6"))
    return r


def _25d():
    r = Vlm25DRenderer()
    r.setRoofColor(QColor(7, 8, 9))
    r.setShadowEnabled(False)
    return r


def test_point_renderers_convert_into_each_other():
    d = VlmPointDisplacementRenderer()
    d.setEmbeddedRenderer(VlmSingleSymbolRenderer(marker("9,9,9")))
    c = VlmPointClusterRenderer.convertFromRenderer(d)
    assert type(c) is VlmPointClusterRenderer
    assert type(c.embeddedRenderer()) is VlmSingleSymbolRenderer
    assert c.embeddedRenderer().symbol().color().name() == "#090909"
    assert VlmSingleSymbolRenderer.convertFromRenderer(c).symbol().color().name() == "#090909"


def test_embedded_renderer_held_elsewhere_is_refused():
    layer = make_layer("Polygon", [], [])
    with pytest.raises(ValueError):
        VlmInvertedPolygonRenderer(layer.renderer())
    r = VlmPointClusterRenderer()
    with pytest.raises(ValueError):
        r.setEmbeddedRenderer(layer.renderer())
    own = VlmSingleSymbolRenderer(marker("1,1,1"))
    r.setEmbeddedRenderer(own)
    assert r.embeddedRenderer() is own
