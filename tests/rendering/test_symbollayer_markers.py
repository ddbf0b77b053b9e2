"""Filled, SVG, font, ellipse and vector field markers: defaults, properties, drawing."""

import gc

import pytest
from PyQt5.QtCore import QPointF, Qt
from PyQt5.QtGui import QColor
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmEllipseSymbolLayer, VlmFeature, VlmField, VlmFields, VlmFillSymbol,
                        VlmFilledMarkerSymbolLayer, VlmFontMarkerSymbolLayer, VlmLineSymbol,
                        VlmMarkerSymbol, VlmSimpleMarkerSymbolLayerBase, VlmSvgMarkerSymbolLayer,
                        VlmSymbol, VlmSymbolLayerUtils, VlmVectorFieldSymbolLayer)

from symbollayer_helpers import draw_point, extent, near, opaque, opaque_pixels, rgba

CIRCLE_SVG = ('<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100">'
              '<circle cx="50" cy="50" r="48" fill="param(fill) #ff0000" stroke="param(outline) #00ff00" '
              'stroke-width="param(outline-width) 1"/></svg>')


@pytest.fixture
def circle_svg(tmp_path):
    path = tmp_path / 'circle.svg'
    path.write_text(CIRCLE_SVG)
    return str(path)


def test_filled_marker_defaults_and_fill_sub_symbol(canvas):
    layer = VlmFilledMarkerSymbolLayer()
    assert (layer.shape(), layer.size(), layer.angle(), layer.scaleMethod()) == (
        VlmSimpleMarkerSymbolLayerBase.Circle, 2.0, 0.0, VlmSymbol.ScaleDiameter)
    assert VlmFilledMarkerSymbolLayer(size=4.0).shape() == VlmSimpleMarkerSymbolLayerBase.Circle
    with pytest.raises(TypeError):
        VlmFilledMarkerSymbolLayer(layer)
    assert not hasattr(VlmFilledMarkerSymbolLayer, 'createFromSld')
    assert not layer.strokeColor().isValid()
    fill = VlmFillSymbol.createSimple({'color': '0,200,0,255', 'outline_style': 'no'})
    assert layer.setSubSymbol(fill)
    del fill
    gc.collect()
    sub = layer.subSymbol()
    assert type(sub) is VlmFillSymbol and sub.color() == QColor(0, 200, 0)
    assert layer.subSymbol() is sub
    assert layer.setSubSymbol(VlmLineSymbol()) is False          # refused and deleted
    layer.setShape(VlmSimpleMarkerSymbolLayerBase.Square)
    image = draw_point(canvas, symbol := VlmMarkerSymbol([layer]), QPointF(50, 50))
    assert rgba(image, 50, 50) == (0, 200, 0, 255)
    first, last = extent(image, row=50)
    assert abs((last - first + 1) - 20) <= 1                     # 2 mm at 10 px/mm
    assert not opaque(image, 50, 35)


def test_filled_marker_sub_symbol_survives_xml(canvas):
    layer = VlmFilledMarkerSymbolLayer(VlmSimpleMarkerSymbolLayerBase.Diamond, 3.0)
    layer.setSubSymbol(VlmFillSymbol.createSimple({'color': '10,20,200,255'}))
    doc = QDomDocument()
    from velm._core import VlmReadWriteContext
    elem = VlmSymbolLayerUtils.saveSymbol('s', VlmMarkerSymbol([layer]), doc, VlmReadWriteContext())
    loaded = VlmSymbolLayerUtils.loadSymbol(elem, VlmReadWriteContext())
    copy = loaded.symbolLayer(0)
    assert type(copy) is VlmFilledMarkerSymbolLayer
    assert copy.shape() == VlmSimpleMarkerSymbolLayerBase.Diamond and copy.size() == 3.0
    assert copy.subSymbol().color() == QColor(10, 20, 200)


def test_svg_marker_draws_with_replaced_parameters(canvas, circle_svg):
    layer = VlmSvgMarkerSymbolLayer(circle_svg)
    assert layer.size() == 4.0 and layer.layerType() == 'SvgMarker'
    # The defaults of the picture's parameters become the layer's colours.
    assert layer.fillColor() == QColor(255, 0, 0) and layer.strokeColor() == QColor(0, 255, 0)
    assert layer.defaultAspectRatio() == pytest.approx(1.0)
    layer.setFillColor(QColor(0, 0, 255))
    layer.setStrokeWidth(0)
    image = draw_point(canvas, symbol := VlmMarkerSymbol([layer]), QPointF(50, 50))
    assert near(rgba(image, 50, 50), (0, 0, 255, 255), 2)
    first, last = extent(image, row=50)
    assert abs((last - first + 1) - 40 * 0.96) <= 2              # 4 mm wide picture, circle of r=48/50
    assert not opaque(image, 50, 20) and not opaque(image, 5, 5)


def test_svg_marker_copy_and_aspect_ratio(circle_svg):
    layer = VlmSvgMarkerSymbolLayer(circle_svg, 6.0, 30.0)
    copy = VlmSvgMarkerSymbolLayer(layer)
    copy.setStrokeWidth(3.0)
    copy.setPath('/elsewhere.svg')
    assert layer.strokeWidth() != 3.0 and layer.path() == circle_svg
    assert layer.preservedAspectRatio()
    assert layer.setPreservedAspectRatio(False) is False
    assert layer.fixedAspectRatio() == pytest.approx(1.0)
    again = VlmSvgMarkerSymbolLayer.create(layer.properties())
    assert again.properties() == layer.properties()


@pytest.mark.parametrize('path', ['/no/such/file.svg', 'http://192.0.2.1/remote.svg', 'not svg at all'])
def test_svg_marker_unreadable_paths_draw_the_placeholder(canvas, path):
    layer = VlmSvgMarkerSymbolLayer(path)
    image = draw_point(canvas, symbol := VlmMarkerSymbol([layer]), QPointF(50, 50))
    # The placeholder is a grey square with a question mark; nothing is fetched.
    r, g, b, a = rgba(image, 50 - 15, 50 - 15)
    assert a == 255 and r == g == b


def test_svg_marker_sld_round_trip(circle_svg):
    layer = VlmSvgMarkerSymbolLayer(circle_svg, 7.0, 45.0)
    doc = QDomDocument()
    root = doc.createElement('Rule')
    doc.appendChild(root)
    layer.toSld(doc, root, {})
    xml = doc.toString()
    assert 'image/svg+xml' in xml and circle_svg in xml
    check = QDomDocument()
    assert check.setContent(xml)[0]
    symbolizer = root.firstChildElement()
    back = VlmSvgMarkerSymbolLayer.createFromSld(symbolizer)
    assert type(back) is VlmSvgMarkerSymbolLayer
    # written without a "uomScale", the size is the number as it is, which SE reads as pixels
    # of 0.28 mm: read back in millimetres
    from velm._core import VlmUnitTypes
    assert (back.path(), back.size(), back.sizeUnit(), back.angle()) == (
        circle_svg, pytest.approx(7.0 * 0.28), VlmUnitTypes.RenderMillimeters, 45.0)
    # The symbol layer list reader picks the SVG marker for an SVG external graphic.
    from velm._core import VlmWkbTypes
    layers = []
    assert VlmSymbolLayerUtils.createSymbolLayerListFromSld(symbolizer, VlmWkbTypes.PointGeometry, layers)
    assert type(layers[0]) is VlmSvgMarkerSymbolLayer


def test_font_marker_defaults_copy_and_drawing(canvas):
    layer = VlmFontMarkerSymbolLayer()
    assert (layer.fontFamily(), layer.character(), layer.size(), layer.color()) == (
        'Dingbats', 'A', pytest.approx(4.2333333333333325), QColor(35, 35, 35))
    copy = VlmFontMarkerSymbolLayer(layer)
    copy.setCharacter('B')
    assert layer.character() == 'A'
    layer.setFontFamily('DejaVu Sans')
    layer.setCharacter('M')
    layer.setColor(QColor(200, 0, 0))
    layer.setSize(6)
    image = draw_point(canvas, symbol := VlmMarkerSymbol([layer]), QPointF(50, 50))
    pixels = opaque_pixels(image)
    assert pixels, 'the character draws pixels'
    xs = [x for x, _ in pixels]
    ys = [y for _, y in pixels]
    assert 50 - 35 < min(xs) and max(xs) < 50 + 35 and 50 - 35 < min(ys) and max(ys) < 50 + 35
    assert abs((min(xs) + max(xs)) / 2 - 50) <= 2                 # centred on the point
    assert all(near(rgba(image, x, y)[:3], (200, 0, 0), 40) for x, y in pixels if rgba(image, x, y)[3] == 255)
    assert VlmFontMarkerSymbolLayer.create(layer.properties()).properties() == layer.properties()


def test_ellipse_marker_width_height_and_shapes(canvas):
    layer = VlmEllipseSymbolLayer()
    layer.setSymbolName('rectangle')
    layer.setSymbolWidth(6)
    layer.setSymbolHeight(2)
    layer.setStrokeStyle(Qt.NoPen)
    layer.setFillColor(QColor(0, 0, 0))
    copy = VlmEllipseSymbolLayer(layer)
    copy.setSymbolName('circle')
    assert layer.symbolName() == 'rectangle' and copy.layerType() == 'EllipseMarker'
    image = draw_point(canvas, symbol := VlmMarkerSymbol([layer]), QPointF(50, 50))
    first, last = extent(image, row=50)
    assert abs((last - first + 1) - 60) <= 1
    top, bottom = extent(image, col=50)
    assert abs((bottom - top + 1) - 20) <= 1
    assert VlmEllipseSymbolLayer.create(layer.properties()).properties() == layer.properties()


def vector_feature(x, y):
    fields = VlmFields()
    fields.append(VlmField('dx', 6))
    fields.append(VlmField('dy', 6))
    feature = VlmFeature(fields)
    feature.setAttributes([x, y])
    return feature


@pytest.mark.parametrize('field_type,orientation,x,y,end', [
    (VlmVectorFieldSymbolLayer.Cartesian, None, 3.0, 0.0, (80, 50)),
    (VlmVectorFieldSymbolLayer.Cartesian, None, 0.0, 2.0, (50, 30)),       # north is up
    (VlmVectorFieldSymbolLayer.Polar, VlmVectorFieldSymbolLayer.ClockwiseFromNorth, 3.0, 90.0, (80, 50)),
    (VlmVectorFieldSymbolLayer.Polar, VlmVectorFieldSymbolLayer.CounterclockwiseFromEast, 3.0, 90.0, (50, 20)),
    (VlmVectorFieldSymbolLayer.Height, None, 99.0, 2.0, (50, 30)),
])
def test_vector_field_arrow_from_attributes(canvas, field_type, orientation, x, y, end):
    layer = VlmVectorFieldSymbolLayer()
    layer.setXAttribute('dx')
    layer.setYAttribute('dy')
    layer.setVectorFieldType(field_type)
    if orientation is not None:
        layer.setAngleOrientation(orientation)
    assert layer.setSubSymbol(VlmLineSymbol.createSimple({'line_color': '0,0,0,255', 'line_width': '0.3',
                                                          'capstyle': 'flat'}))
    symbol = VlmMarkerSymbol([layer])
    image = draw_point(canvas, symbol, QPointF(50, 50), vector_feature(x, y))
    ex, ey = end
    # The line reaches the displaced end point and stops there.
    mid = ((50 + ex) // 2, (50 + ey) // 2)
    assert opaque(image, *mid)
    beyond = (ex + (ex - 50) // 6, ey + (ey - 50) // 6)
    assert not opaque(image, *beyond)
    assert layer.usedAttributes(canvas.context) >= {'dx', 'dy'}


def test_vector_field_without_values_draws_nothing(canvas):
    layer = VlmVectorFieldSymbolLayer()
    layer.setXAttribute('dx')
    layer.setYAttribute('missing')
    image = draw_point(canvas, symbol := VlmMarkerSymbol([layer]), QPointF(50, 50), vector_feature(3.0, None))
    assert not opaque_pixels(image)
    assert VlmVectorFieldSymbolLayer.layerType(layer) == 'VectorField'
    assert VlmVectorFieldSymbolLayer.create(layer.properties()).yAttribute() == 'missing'


def test_simple_marker_base_protected_members(canvas):
    from PyQt5.QtGui import QPolygonF
    from velm._core import VlmProperty, VlmSymbolLayer, VlmSymbolRenderContext, VlmUnitTypes
    layer = VlmFilledMarkerSymbolLayer(VlmSimpleMarkerSymbolLayerBase.Square, 3.0, 90.0)
    layer.setOffset(QPointF(1, 0))
    context = VlmSymbolRenderContext(canvas.context, VlmUnitTypes.RenderMillimeters)
    assert layer.calculateSize(context) == (3.0, False)
    offset = QPointF()
    has_dd, angle = layer.calculateOffsetAndRotation(context, 30.0, offset)
    assert (has_dd, angle) == (False, 90.0)
    assert offset.x() == pytest.approx(0, abs=1e-9) and offset.y() == pytest.approx(10)   # 1 mm turned by 90°
    layer.setDataDefinedProperty(VlmSymbolLayer.PropertySize, VlmProperty.fromExpression('2 * 4'))
    assert layer.calculateSize(context) == (8.0, True)
    polygon = QPolygonF()
    assert VlmSimpleMarkerSymbolLayerBase.shapeToPolygon(VlmSimpleMarkerSymbolLayerBase.Square, polygon)
    assert polygon.count() >= 4
    assert layer.prepareMarkerShape(VlmSimpleMarkerSymbolLayerBase.Square)
    assert not layer.prepareMarkerShape(VlmSimpleMarkerSymbolLayerBase.Circle)
    assert layer.prepareMarkerPath(VlmSimpleMarkerSymbolLayerBase.Circle)
