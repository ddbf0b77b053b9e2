"""Map settings: flag sets, derived extent and scale, layers, copies, transforms, XML and
world files, and settings that cannot be rendered."""

import gc
import math

import pytest
from pyproj import Geod, Transformer
from PyQt5 import sip
from PyQt5.QtCore import QSize, Qt
from PyQt5.QtGui import QColor, QImage
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmMapSettings, VlmMapSettingsUtils, VlmRenderContext, VlmRectangle,
                        VlmPointXY, VlmCoordinateReferenceSystem, VlmLabelingEngineSettings,
                        VlmExpressionContext, VlmExpressionContextScope, VlmPointLocator,
                        VlmUnitTypes, VlmMapRendererSequentialJob)
from maphelpers import make_layer, settings

F = VlmMapSettings


@pytest.mark.parametrize("expr, expected", [
    (lambda: F.Flags() == F.Flags(0), True),
    (lambda: F.Flags(0) == 0, False),
    (lambda: F.Flags(0) != 0, True),
    (lambda: F.Flags(1) == F.Antialiasing, True),
    (lambda: F.Antialiasing == F.Flags(1), True),
    (lambda: F.Flags(16) == VlmRenderContext.DrawSelection, False),
    (lambda: int(F.Flags(1) | VlmRenderContext.ForceVectorOutput), 3),
    (lambda: int(~F.Flags()), -1),
    (lambda: hash(~F.Flags()), 4294967295),
    (lambda: bool(~F.Flags()), True),
    (lambda: F.Antialiasing | 4, 5),
    (lambda: int(F.Flags(VlmRenderContext.Antialiasing)), 128),
    (lambda: F.Flags(F.Antialiasing) == F.Flags(1), True),
    (lambda: int(VlmPointLocator.Types(VlmPointLocator.Vertex | VlmPointLocator.Edge)), 3),
])
def test_flag_sets(expr, expected):
    assert expr() == expected


def test_flag_set_types_and_refusals():
    both = F.Antialiasing | F.DrawLabeling
    assert isinstance(both, F.Flags) and int(both) == 17
    assert isinstance(F.Antialiasing | F.ForceVectorOutput, F.Flags)
    assert type(F.Antialiasing | 4) is int
    assert type(VlmPointLocator.Vertex | VlmPointLocator.Edge) is int
    with pytest.raises(TypeError):
        F.Flags(flags=1)
    with pytest.raises(TypeError):
        F.Flags(1) < F.Flags(2)
    s = VlmMapSettings()
    s.setFlags(F.Antialiasing)
    assert s.flags() == F.Antialiasing
    with pytest.raises(TypeError):
        s.setFlags(1)


def test_flags_are_copies_and_in_place_operators():
    s = VlmMapSettings()
    s.setFlags(F.Flags())
    f = s.flags()
    f |= F.DrawLabeling
    assert int(f) == 16 and int(s.flags()) == 0
    g = f
    g |= 2
    assert int(f) == 18
    s.setFlags(f)
    assert s.testFlag(F.DrawLabeling) and s.testFlag(F.DrawEditingInfo)
    s.setFlag(F.DrawLabeling, False)
    assert not s.testFlag(F.DrawLabeling)
    s.setFlag(F.Antialiasing)
    assert s.testFlag(F.Antialiasing)


def test_text_render_format_follows_labeling_settings():
    s = VlmMapSettings()
    s.setTextRenderFormat(VlmRenderContext.TextFormatAlwaysText)
    assert s.textRenderFormat() == VlmRenderContext.TextFormatAlwaysText
    assert s.labelingEngineSettings().defaultTextRenderFormat() == VlmRenderContext.TextFormatAlwaysText
    x = VlmLabelingEngineSettings()
    x.setDefaultTextRenderFormat(VlmRenderContext.TextFormatAlwaysOutlines)
    s.setLabelingEngineSettings(x)
    assert s.textRenderFormat() == VlmRenderContext.TextFormatAlwaysOutlines


def test_visible_extent_fits_the_output_aspect_ratio():
    s = settings([], extent=(0, 0, 100, 100), size=(200, 100))
    assert s.hasValidSettings()
    v = s.visibleExtent()
    assert (v.xMinimum(), v.yMinimum(), v.xMaximum(), v.yMaximum()) == pytest.approx((-50, 0, 150, 100))
    assert s.mapUnitsPerPixel() == pytest.approx(1.0)
    m = s.mapToPixel()
    p = m.transform(VlmPointXY(150, 100))
    assert (p.x(), p.y()) == pytest.approx((200, 0))
    # width 200 m on 200 px at 96 dpi: 200 / (200 / 96 * 0.0254)
    assert s.scale() == pytest.approx(200 / (200 / 96 * 0.0254))
    assert s.mapUnits() == VlmUnitTypes.DistanceMeters


def test_geographic_scale_is_measured_on_the_ellipsoid():
    s = settings([], extent=(10, 44, 12, 46), size=(400, 400), crs="EPSG:4326")
    geod = Geod(ellps="WGS84")
    _, _, metres = geod.inv(10, 45, 12, 45)
    expected = metres / (400 / 96 * 0.0254)
    assert s.scale() == pytest.approx(expected, rel=1e-3)
    assert s.mapUnits() == VlmUnitTypes.DistanceDegrees


def test_rotation_turns_the_visible_polygon():
    s = settings([], extent=(0, 0, 100, 100), size=(100, 100))
    s.setRotation(90)
    corners = sorted((round(p.x(), 6), round(p.y(), 6)) for p in s.visiblePolygon())
    assert corners == [(0, 0), (0, 100), (100, 0), (100, 100)]
    first = s.visiblePolygon()[0]
    # turned clockwise, the map's lower left corner comes to the top left of the image
    assert (round(first.x(), 6), round(first.y(), 6)) == (0, 0)


@pytest.mark.parametrize("size, extent", [
    ((0, 0), (0, 0, 10, 10)),
    ((100, 0), (0, 0, 10, 10)),
    ((100000, 100000), (0, 0, 10, 10)),
    ((-5, 10), (0, 0, 10, 10)),
    ((100, 100), (float("nan"), 0, 10, 10)),
    ((100, 100), (0, 0, float("inf"), 10)),
    ((100, 100), (0, 0, 0, 0)),
])
def test_settings_that_cannot_be_rendered(size, extent):
    layer = make_layer("Point", [("Point(5 5)", [1])])
    s = settings([layer], extent=extent, size=size)
    assert not s.hasValidSettings()
    job = VlmMapRendererSequentialJob(s)
    job.start()
    job.waitForFinished()
    assert not job.isActive()
    assert job.renderedImage().isNull()
    assert job.errors()


def test_layers_are_weak_references():
    points = make_layer("Point", [("Point(1 1)", [1])])
    table = make_layer("None", [], fields=("v:integer",))
    s = VlmMapSettings()
    s.setLayers([points, table])
    assert s.layers() == [points] and s.layerIds() == [points.id()]
    assert sip.ispyowned(points)
    del points
    gc.collect()
    assert s.layers() == [] and s.layerIds() == []


def test_copies_are_independent():
    layer = make_layer("Point", [("Point(1 1)", [1])])
    s = settings([layer], extent=(0, 0, 10, 10))
    s.setLayerStyleOverrides({layer.id(): "other"})
    s.setBackgroundColor(Qt.red)
    c = VlmMapSettings(s)
    assert c.extent() == s.extent() and c.outputSize() == s.outputSize()
    assert c.flags() == s.flags() and c.backgroundColor() == QColor(Qt.red)
    assert c.layers() == [layer] and c.layerStyleOverrides() == {layer.id(): "other"}
    c.setExtent(VlmRectangle(0, 0, 50, 50))
    c.setBackgroundColor(Qt.blue)
    c.setLayers([])
    assert s.extent() == VlmRectangle(0, 0, 10, 10) and s.backgroundColor() == QColor(Qt.red)
    assert s.layers() == [layer]
    m = s.mapToPixel()
    m.setParameters(5, 0, 0, 10, 10, 0)
    assert s.mapToPixel().mapUnitsPerPixel() == pytest.approx(0.1)
    ctx = s.expressionContext()
    ctx.appendScope(VlmExpressionContextScope("x"))
    assert s.expressionContext().scopeCount() == 0


def test_member_setters_leave_derived_values():
    s = settings([], extent=(0, 0, 100, 100), size=(100, 100))
    before = (s.visibleExtent(), s.scale())
    s.setOutputImageFormat(QImage.Format_RGB32)
    s.setSegmentationTolerance(0.5)
    s.setBackgroundColor(QColor(1, 2, 3))
    s.setSelectionColor(Qt.green)
    assert (s.visibleExtent(), s.scale()) == before
    assert s.outputImageFormat() == QImage.Format_RGB32 and s.segmentationTolerance() == 0.5


@pytest.mark.parametrize("color", [2147483647, -1, 20, None, "red"])
def test_colour_arguments_refuse_bad_values(color):
    s = VlmMapSettings()
    with pytest.raises((TypeError, ValueError)):
        s.setBackgroundColor(color)
    with pytest.raises((TypeError, ValueError)):
        VlmRenderContext().setSelectionColor(color)


def test_layer_transforms_against_pyproj():
    layer = make_layer("Point", [("Point(10 45)", [1])], crs="EPSG:4326")
    s = settings([layer], crs="EPSG:3857")
    expected = Transformer.from_crs("EPSG:4326", "EPSG:3857", always_xy=True).transform(10, 45)
    p = s.layerToMapCoordinates(layer, VlmPointXY(10, 45))
    assert (p.x(), p.y()) == pytest.approx(expected)
    back = s.mapToLayerCoordinates(layer, p)
    assert (back.x(), back.y()) == pytest.approx((10, 45))
    r = s.layerExtentToOutputExtent(layer, VlmRectangle(10, 45, 11, 46))
    assert r.xMinimum() == pytest.approx(expected[0]) and r.yMinimum() == pytest.approx(expected[1])
    assert s.layerTransform(layer).isValid()
    assert s.layerToMapUnits(layer) > 1000          # metres per degree, roughly
    # no layer: no transform, values unchanged
    assert not s.layerTransform(None).isValid()
    assert s.layerToMapCoordinates(None, VlmPointXY(3, 4)) == VlmPointXY(3, 4)
    assert s.layerToMapUnits(None) == 1.0
    full = s.fullExtent()
    assert full.contains(VlmPointXY(*expected))


def test_setters_of_the_ellipsoid_and_xml_round_trip():
    s = settings([], extent=(1, 2, 30, 40), size=(300, 200), crs="EPSG:32632")
    assert s.setEllipsoid("EPSG:7030") and s.ellipsoid() == "EPSG:7030"
    assert not s.setEllipsoid("no such ellipsoid") and s.ellipsoid() == "EPSG:7030"
    s.setRotation(12.5)
    s.setOutputDpi(150)
    doc = QDomDocument()
    root = doc.createElement("map")
    doc.appendChild(root)
    s.writeXml(root, doc)
    text = doc.toString()
    doc2 = QDomDocument()
    assert doc2.setContent(text)[0]
    r = VlmMapSettings()
    r.readXml(doc2.documentElement())
    assert r.extent() == s.extent() and r.rotation() == 12.5 and r.outputDpi() == 150
    assert r.outputSize() == QSize(300, 200) and r.ellipsoid() == "EPSG:7030"
    assert r.destinationCrs().authid() == "EPSG:32632" and r.flags() == s.flags()
    assert r.scale() == pytest.approx(s.scale())


def test_world_file_content():
    s = settings([], extent=(1000, 2000, 1100, 2050), size=(200, 100))
    lines = VlmMapSettingsUtils.worldFileContent(s).split("\r\n")
    values = [float(v) for v in lines[:6]]
    assert values == pytest.approx([0.5, 0, 0, -0.5, 1000.25, 2049.75])
    # 17 places: a third of a map unit per pixel keeps its digits
    s = settings([], extent=(0, 0, 1, 1), size=(3, 3))
    first = VlmMapSettingsUtils.worldFileContent(s).split("\r\n")[0]
    assert first == "0.33333333333333331"
    assert VlmMapSettingsUtils.containsAdvancedEffects(s) == []
    VlmMapSettingsUtils()
