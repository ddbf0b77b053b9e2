"""Diagrams: settings, the pie, text and histogram kinds, the renderers, the layer settings and
diagrams drawn at a layer's features."""

import subprocess
import sys

import pytest
from PyQt5.QtCore import QPointF, QSizeF, Qt
from PyQt5.QtGui import QColor, QFont, QPen, QImage
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmDiagram, VlmPieDiagram, VlmTextDiagram, VlmHistogramDiagram,
                        VlmDiagramSettings, VlmDiagramInterpolationSettings, VlmDiagramRenderer,
                        VlmSingleCategoryDiagramRenderer, VlmLinearlyInterpolatedDiagramRenderer,
                        VlmDiagramLayerSettings, VlmFeature, VlmFields, VlmField, VlmUnitTypes,
                        VlmReadWriteContext, VlmMapRendererSequentialJob, VlmProperty,
                        VlmPropertyCollection)

from maphelpers import make_layer, fill, settings, rgb

RED, BLUE, GREEN = (255, 0, 0), (0, 0, 255), (0, 160, 0)


def alpha(image, x, y):
    return QColor.fromRgba(image.pixel(x, y)).alpha()


def feature(**values):
    fields = VlmFields()
    for name in values:
        fields.append(VlmField(name))
    f = VlmFeature(fields)
    f.setAttributes(list(values.values()))
    return f


def pie_settings(size=(6.0, 6.0)):
    s = VlmDiagramSettings()
    s.categoryAttributes = ["a", "b"]
    s.categoryColors = [QColor(*RED), QColor(*BLUE)]
    s.size = QSizeF(*size)
    return s


# settings

@pytest.mark.parametrize("name,value", [
    ("enabled", True), ("barWidth", 5.0), ("opacity", 1.0), ("scaleByArea", True),
    ("rotationOffset", 270.0), ("scaleBasedVisibility", False), ("minimumScale", 0.0),
    ("maximumScale", 0.0), ("minimumSize", 0.0), ("penWidth", 0.0),
    ("sizeType", VlmUnitTypes.RenderMillimeters), ("lineSizeUnit", VlmUnitTypes.RenderMillimeters),
    ("labelPlacementMethod", VlmDiagramSettings.Height), ("diagramOrientation", VlmDiagramSettings.Up),
    ("categoryColors", []), ("categoryAttributes", []), ("categoryLabels", []),
])
def test_settings_defaults(name, value):
    assert getattr(VlmDiagramSettings(), name) == value


def test_settings_sizes_colours_and_views():
    s = VlmDiagramSettings()
    assert (s.size.width(), s.size.height()) == (-1.0, -1.0)
    assert not s.backgroundColor.isValid() and not s.penColor.isValid()
    # lists are converted copies, class members are views of the settings' own member
    s.categoryColors.append(QColor(255, 0, 0))
    assert s.categoryColors == []
    s.backgroundColor = QColor(0, 0, 0)
    s.backgroundColor.setRed(255)
    assert s.backgroundColor == QColor(255, 0, 0)
    s.backgroundColor = Qt.green
    assert s.backgroundColor == QColor(Qt.green)
    s.font = QFont("Sans", 17)
    with pytest.raises(TypeError):
        s.font = None
    assert s.font.pointSize() == 17
    copy = VlmDiagramSettings(s)
    s.barWidth = 1.0
    assert copy.barWidth == 5.0 and copy.backgroundColor == QColor(Qt.green)


def test_interpolation_settings_defaults():
    i = VlmDiagramInterpolationSettings()
    assert (i.lowerSize.width(), i.lowerSize.height(), i.upperSize.width(), i.upperSize.height()) == (-1.0,) * 4
    assert (i.lowerValue, i.upperValue) == (0.0, 0.0)
    assert i.classificationField == "" and i.classificationAttributeExpression == ""
    assert i.classificationAttributeIsExpression is False


def test_settings_xml_round_trip():
    s = pie_settings((3.5, 4.5))
    s.categoryLabels = ["first", "second"]
    s.penColor = QColor(1, 2, 3)
    s.penWidth = 0.7
    s.sizeType = VlmUnitTypes.RenderPixels
    s.diagramOrientation = VlmDiagramSettings.Left
    s.scaleBasedVisibility = True
    s.minimumScale = 50000.0
    s.enabled = False
    doc = QDomDocument()
    root = doc.createElement("r")
    doc.appendChild(root)
    s.writeXml(root, doc)
    # an independent reader sees the categories
    attrs = root.firstChildElement("DiagramCategory").elementsByTagName("attribute")
    assert [attrs.at(i).toElement().attribute("field") for i in range(attrs.count())] == ["a", "b"]
    back = VlmDiagramSettings()
    back.readXml(root.firstChildElement("DiagramCategory"))
    assert back.categoryAttributes == ["a", "b"] and back.categoryLabels == ["first", "second"]
    assert back.categoryColors == [QColor(*RED), QColor(*BLUE)]
    assert (back.size.width(), back.size.height()) == (3.5, 4.5)
    assert back.penColor == QColor(1, 2, 3) and back.penWidth == pytest.approx(0.7)
    assert back.sizeType == VlmUnitTypes.RenderPixels
    assert back.diagramOrientation == VlmDiagramSettings.Left
    assert back.scaleBasedVisibility and back.minimumScale == 50000.0 and not back.enabled


def test_settings_legend_items():
    s = pie_settings()
    s.categoryLabels = ["A label", ""]
    nodes = s.legendItems(None)
    assert len(nodes) == 2


# diagrams

def test_abstract_diagram_and_empty_subclass(canvas, excepthook):
    with pytest.raises(TypeError):
        VlmDiagram()

    class Empty(VlmDiagram):
        pass

    d = Empty()
    r = VlmSingleCategoryDiagramRenderer()
    r.setDiagram(d)
    # the library's calls reach the missing methods and receive the failure values
    size = r.diagramSize(feature(a=1.0), c=canvas.context)
    assert (size.width(), size.height()) == (-1.0, -1.0)
    assert excepthook and all("abstract" in str(v) for _, v in excepthook)
    with pytest.raises(TypeError):
        VlmDiagram.diagramName(d)


def test_clone_and_abstract_unbound_call():
    with pytest.raises(TypeError, match="abstract"):
        VlmDiagram.clone(VlmPieDiagram())
    for kind, name in [(VlmPieDiagram, "Pie"), (VlmTextDiagram, "Text"), (VlmHistogramDiagram, "Histogram")]:
        c = kind().clone()
        assert type(c) is kind and c.diagramName() == name


def test_set_pen_width_and_keywords(canvas):
    d = VlmPieDiagram()
    s = VlmDiagramSettings()
    s.penWidth = 0.5
    pen = QPen()
    assert d.setPenWidth(pen, s, canvas.context) is None
    assert pen.widthF() == pytest.approx(5.0)  # 0.5 mm at 10 px/mm
    assert d.setPenWidth(QColor(1, 2, 3), s, canvas.context) is None
    assert d.setPenWidth(pen=Qt.red, s=s, c=canvas.context) is None
    # a colour number outside Qt.GlobalColor would make Qt read out of bounds
    with pytest.raises(TypeError):
        d.setPenWidth(Qt.GlobalColor(2147483647), s, canvas.context)
    with pytest.raises(TypeError):
        d.setPenWidth(None, s, canvas.context)
    i = VlmDiagramInterpolationSettings()
    i.lowerValue, i.upperValue = 0.0, 10.0
    i.lowerSize, i.upperSize = QSizeF(0, 0), QSizeF(10, 10)
    s.scaleByArea = False
    assert d.legendSize(value=5.0, s=s, **{"is": i}) == pytest.approx(5.0)
    with pytest.raises(TypeError):
        d.legendSize(value=5.0, s=s, is_=i)
    with pytest.raises(TypeError):
        d.diagramSize(None, canvas.context, s)


@pytest.mark.parametrize("by_area,value,expected", [
    (False, 5.0, 5.0),      # half way along a linear range
    (False, 20.0, 10.0),    # clamped at the upper end
    (False, -3.0, 0.0),     # clamped at the lower end
    (True, 2.5, 5.0),       # a quarter of the area is half the width
])
def test_size_for_value(by_area, value, expected):
    s = VlmDiagramSettings()
    s.scaleByArea = by_area
    i = VlmDiagramInterpolationSettings()
    i.lowerValue, i.upperValue = 0.0, 10.0
    i.lowerSize, i.upperSize = QSizeF(0, 0), QSizeF(10, 10)
    assert VlmPieDiagram().sizeForValue(value, s, i).width() == pytest.approx(expected)


def test_pie_slices_angles_and_colours(canvas):
    # a = 1, b = 3: from north (rotation 270) clockwise, a takes the upper right quarter
    d = VlmPieDiagram()
    s = pie_settings((8.0, 8.0))  # 80 px at 10 px/mm
    d.renderDiagram(feature(a=1.0, b=3.0), canvas.context, s, QPointF(10, 90))
    img = canvas.finish()
    assert rgb(img, 70, 30) == RED          # upper right
    for x, y in [(30, 30), (30, 70), (70, 70)]:
        assert rgb(img, x, y) == BLUE
    assert alpha(img, 5, 5) == 0  # outside the circle's box
    assert alpha(img, 14, 14) == 0  # inside the box, outside the circle


def test_pie_rotation_offset_moves_slices(canvas):
    s = pie_settings((8.0, 8.0))
    s.rotationOffset = 0.0  # start east: a takes the lower right quarter
    VlmPieDiagram().renderDiagram(feature(a=1.0, b=3.0), canvas.context, s, QPointF(10, 90))
    img = canvas.finish()
    assert rgb(img, 70, 70) == RED and rgb(img, 70, 30) == BLUE


def test_histogram_bar_heights(canvas):
    s = pie_settings((0, 8.0))
    s.barWidth = 2.0  # 20 px bars, the tallest 80 px
    VlmHistogramDiagram().renderDiagram(feature(a=1.0, b=2.0), canvas.context, s, QPointF(10, 90))
    img = canvas.finish()
    # a: 40 px tall from the base line at y 90, b: 80 px
    assert rgb(img, 20, 85) == RED and rgb(img, 20, 55) == RED
    assert alpha(img, 20, 45) == 0
    assert rgb(img, 40, 15) == BLUE and rgb(img, 40, 85) == BLUE
    assert alpha(img, 40, 5) == 0
    assert alpha(img, 55, 85) == 0  # beyond the two bars
    size = VlmHistogramDiagram().diagramSize([1.0, 2.0], canvas.context, s)
    assert (size.width(), size.height()) == (4.0, 8.0)


def test_text_diagram_background(canvas):
    s = pie_settings((8.0, 8.0))
    s.backgroundColor = QColor(*GREEN)
    VlmTextDiagram().renderDiagram(feature(a=1.0, b=2.0), canvas.context, s, QPointF(10, 90))
    img = canvas.finish()
    assert rgb(img, 15, 50) == GREEN           # inside the circle, away from the text
    assert alpha(img, 12, 12) == 0  # the circle's corner stays empty


def test_python_diagram_reaches_library_drawing(canvas):
    calls = []

    class Logged(VlmPieDiagram):
        def renderDiagram(self, feature, c, s, position):
            calls.append(position)
            VlmPieDiagram.renderDiagram(self, feature, c, s, position)

    r = VlmSingleCategoryDiagramRenderer()
    r.setDiagramSettings(pie_settings((8.0, 8.0)))
    d = Logged()
    r.setDiagram(d)
    r.renderDiagram(feature(a=1.0, b=3.0), canvas.context, QPointF(10, 90))
    img = canvas.finish()
    assert calls == [QPointF(10, 90)]
    assert rgb(img, 70, 30) == RED
    assert r.diagram() is d


# renderers

def test_single_category_renderer_basics():
    r = VlmSingleCategoryDiagramRenderer()
    assert r.rendererName() == "SingleCategory" and r.attributeLegend() is True and r.diagram() is None
    with pytest.raises(TypeError):
        VlmDiagramRenderer()
    with pytest.raises(TypeError, match="abstract"):
        VlmDiagramRenderer.rendererName(r)

    class Renamed(VlmSingleCategoryDiagramRenderer):
        def rendererName(self):
            return "other"

    assert VlmSingleCategoryDiagramRenderer.rendererName(Renamed()) == "SingleCategory"
    s = pie_settings()
    r.setDiagramSettings(s)
    s.categoryAttributes = ["changed"]
    assert r.diagramAttributes() == ["a", "b"]
    assert r.referencedFields() == set()  # no diagram yet
    r.setDiagram(VlmPieDiagram())
    assert r.referencedFields() == {"a", "b"}
    r.setDiagram(None)
    assert r.diagram() is None


def test_diagram_handed_to_a_renderer_is_refused_by_another():
    d = VlmPieDiagram()
    first = VlmSingleCategoryDiagramRenderer()
    first.setDiagram(d)
    with pytest.raises(ValueError):
        VlmSingleCategoryDiagramRenderer().setDiagram(d)
    first.setDiagram(d)  # its own diagram again is accepted
    assert first.diagram() is d


def test_convert_size_and_dpi(canvas):
    r = VlmSingleCategoryDiagramRenderer()
    size = QSizeF(2.0, 3.0)
    assert r.convertSizeToMapUnits(size, canvas.context) is None
    assert size != QSizeF(2.0, 3.0)
    assert VlmDiagramRenderer.dpiPaintDevice(None) == -1
    assert VlmDiagramRenderer.dpiPaintDevice(canvas.painter) > 0


def test_linear_renderer_sizes_and_copies(canvas):
    r = VlmLinearlyInterpolatedDiagramRenderer()
    assert r.rendererName() == "LinearlyInterpolated"
    low = QSizeF(1, 1)
    r.setLowerSize(low)
    low.setWidth(9)
    r.lowerSize().setWidth(7)
    assert r.lowerSize() == QSizeF(1, 1)
    r.setUpperSize(QSizeF(8, 8))
    r.setLowerValue(0.0)
    r.setUpperValue(100.0)
    r.setClassificationField("pop")
    s = pie_settings()
    s.scaleByArea = False
    r.setDiagramSettings(s)
    r.setDiagram(VlmPieDiagram())
    assert r.referencedFields() == {"a", "b", "pop"}
    size = r.diagramSize(feature(a=1.0, b=1.0, pop=50.0), c=canvas.context)
    assert size.width() == pytest.approx(4.5)
    r.setClassificationAttributeIsExpression(True)
    r.setClassificationAttributeExpression('"pop" * 2')
    size = r.diagramSize(feature(a=1.0, b=1.0, pop=25.0), c=canvas.context)
    assert size.width() == pytest.approx(4.5)
    with pytest.raises(TypeError):
        r.diagramSize(a0=feature(a=1.0), c=canvas.context)


@pytest.mark.parametrize("make", [
    lambda: VlmSingleCategoryDiagramRenderer(),
    lambda: VlmLinearlyInterpolatedDiagramRenderer(),
])
def test_renderer_xml_round_trip_keeps_kind(make):
    r = make()
    r.setDiagramSettings(pie_settings((2.0, 2.0)))
    r.setDiagram(VlmTextDiagram())
    r.setAttributeLegend(False)
    if isinstance(r, VlmLinearlyInterpolatedDiagramRenderer):
        r.setUpperValue(42.0)
        r.setClassificationField("pop")
    doc = QDomDocument()
    root = doc.createElement("layer")
    doc.appendChild(root)
    r.writeXml(root, doc, VlmReadWriteContext())
    back = make()
    back.readXml(root.firstChildElement(), VlmReadWriteContext())
    assert back.diagram().diagramName() == "Text"
    assert back.attributeLegend() is False
    assert back.diagramAttributes() == ["a", "b"]
    if isinstance(back, VlmLinearlyInterpolatedDiagramRenderer):
        assert back.upperValue() == 42.0 and back.classificationField() == "pop"


# layer settings

def test_layer_settings_values_and_flags():
    assert (VlmDiagramLayerSettings.AroundPoint, VlmDiagramLayerSettings.Free) == (0, 5)
    assert (VlmDiagramLayerSettings.OnLine, VlmDiagramLayerSettings.AboveLine,
            VlmDiagramLayerSettings.BelowLine, VlmDiagramLayerSettings.MapOrientation) == (1, 2, 4, 16)
    assert (VlmDiagramLayerSettings.BackgroundColor, VlmDiagramLayerSettings.StartAngle) == (0, 11)
    ls = VlmDiagramLayerSettings()
    ls.setLinePlacementFlags(VlmDiagramLayerSettings.AboveLine)
    assert int(ls.linePlacementFlags()) == 2
    ls.setLinePlacementFlags(VlmDiagramLayerSettings.LinePlacementFlags(VlmDiagramLayerSettings.BelowLine))
    assert int(ls.linePlacementFlags()) == 4
    ls.setPriority(99)
    assert ls.priority() == 99
    defs = VlmDiagramLayerSettings.propertyDefinitions()
    assert set(defs) == set(range(12))
    assert ls.renderer() is None


def test_layer_settings_own_renderer_and_copy():
    ls = VlmDiagramLayerSettings()
    r = VlmSingleCategoryDiagramRenderer()
    ls.setRenderer(r)
    assert ls.renderer() is r
    with pytest.raises(ValueError):
        VlmDiagramLayerSettings().setRenderer(r)
    copy = VlmDiagramLayerSettings(rh=ls)
    assert copy.renderer() is not None and copy.renderer() is not r
    assert isinstance(copy.renderer(), VlmSingleCategoryDiagramRenderer)
    ls.setRenderer(None)
    assert ls.renderer() is None
    assert copy.renderer().rendererName() == "SingleCategory"


def test_layer_settings_data_defined_view_and_xml():
    ls = VlmDiagramLayerSettings()
    ls.dataDefinedProperties().setProperty(VlmDiagramLayerSettings.Show, VlmProperty.fromExpression('"v" > 1'))
    assert ls.dataDefinedProperties().isActive(VlmDiagramLayerSettings.Show)
    assert ls.referencedFields() == {"v"}
    ls.setPlacement(VlmDiagramLayerSettings.OverPoint)
    ls.setDistance(2.5)
    ls.setZIndex(3.0)
    ls.setIsObstacle(True)
    ls.setShowAllDiagrams(False)
    doc = QDomDocument()
    root = doc.createElement("layer")
    doc.appendChild(root)
    ls.writeXml(root, doc)
    back = VlmDiagramLayerSettings()
    back.readXml(root.firstChildElement("DiagramLayerSettings"))
    assert back.placement() == VlmDiagramLayerSettings.OverPoint
    assert (back.distance(), back.zIndex(), back.isObstacle(), back.showAllDiagrams()) == (2.5, 3.0, True, False)
    assert back.dataDefinedProperties().isActive(VlmDiagramLayerSettings.Show)


# diagrams at a layer's features

def pie_layer(placement=VlmDiagramLayerSettings.OverPoint):
    layer = make_layer("Point", [("POINT(50 50)", [1, 3])], fields=("a:integer", "b:integer"))
    r = VlmSingleCategoryDiagramRenderer()
    r.setDiagramSettings(pie_settings((6.0, 6.0)))
    r.setDiagram(VlmPieDiagram())
    layer.setDiagramRenderer(r)
    ls = VlmDiagramLayerSettings()
    ls.setPlacement(placement)
    layer.setDiagramLayerSettings(ls)
    return layer


def render(layer):
    ms = settings([layer], size=(200, 200))
    ms.setOutputDpi(25.4 * 4)  # 4 px per mm: the 6 mm pie is 24 px wide
    job = VlmMapRendererSequentialJob(ms)
    job.start()
    job.waitForFinished()
    return job.renderedImage()


def test_layer_draws_pie_over_point(tmp_path):
    layer = pie_layer()
    assert layer.diagramsEnabled()
    img = render(layer)
    img.save(str(tmp_path / "pie.png"))
    # the pie is centred on the point at (100, 100)
    assert rgb(img, 106, 94) == RED
    assert rgb(img, 94, 106) == BLUE and rgb(img, 94, 94) == BLUE
    assert rgb(img, 100, 80) == (255, 255, 255)


def test_layer_data_defined_show_hides_diagram():
    layer = pie_layer()
    ls = VlmDiagramLayerSettings(layer.diagramLayerSettings())
    ls.dataDefinedProperties().setProperty(VlmDiagramLayerSettings.Show, VlmProperty.fromExpression('"a" > 5'))
    layer.setDiagramLayerSettings(ls)
    img = render(layer)
    assert rgb(img, 106, 94) == (255, 255, 255)


def test_layer_diagram_renderer_ownership_and_style_round_trip(tmp_path):
    layer = pie_layer()
    r = layer.diagramRenderer()
    assert isinstance(r, VlmSingleCategoryDiagramRenderer)
    with pytest.raises(ValueError):
        make_layer("Point", []).setDiagramRenderer(r)
    path = str(tmp_path / "style.qml")
    message, ok = layer.saveNamedStyle(path)
    assert ok, message
    code = f"""
import sys
sys.path.insert(0, {str(__import__('os').path.dirname(__file__))!r})
from maphelpers import make_layer
from velm._core import VlmSingleCategoryDiagramRenderer, VlmDiagramLayerSettings
layer = make_layer("Point", [], fields=("a:integer", "b:integer"))
message, ok = layer.loadNamedStyle({path!r})
assert ok, message
r = layer.diagramRenderer()
assert type(r) is VlmSingleCategoryDiagramRenderer, type(r)
assert r.diagram().diagramName() == "Pie"
assert r.diagramAttributes() == ["a", "b"]
assert layer.diagramLayerSettings().placement() == VlmDiagramLayerSettings.OverPoint
print("ok")
"""
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)
    assert out.stdout.strip() == "ok", out.stderr
    layer.setDiagramRenderer(None)
    assert layer.diagramRenderer() is None and not layer.diagramsEnabled()
