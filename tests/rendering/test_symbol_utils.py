"""The symbol layer registry, XML and property round trips, SLD writing and reading, the
property encodings, colours and the drawing helpers."""

import pytest
from PyQt5.QtCore import QPointF, QPoint, QSize, QSizeF, Qt
from PyQt5.QtGui import QColor, QFont, QPainter, QPolygonF
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmApplication, VlmFillSymbol, VlmLineSymbol, VlmMapUnitScale,
                        VlmMarkerSymbol, VlmMarkerSymbolLayer, VlmReadWriteContext,
                        VlmSimpleFillSymbolLayer, VlmSimpleLineSymbolLayer,
                        VlmSimpleMarkerSymbolLayer, VlmSimpleMarkerSymbolLayerBase, VlmSymbol,
                        VlmSymbolLayer, VlmSymbolLayerAbstractMetadata, VlmSymbolLayerRegistry, VlmExpression,
                        VlmSymbolLayerUtils as U, VlmUnitTypes, VlmWkbTypes)


class StarLayer(VlmMarkerSymbolLayer):
    def __init__(self, props=None):
        super().__init__()
        self.props = dict(props or {})

    def layerType(self):
        return 'PyStar'

    def properties(self):
        return dict(self.props)

    def clone(self):
        return StarLayer(self.props)

    def stopRender(self, context):
        pass

    def renderPoint(self, point, context):
        pass


class StarMetadata(VlmSymbolLayerAbstractMetadata):
    def __init__(self):
        super().__init__('PyStar', 'Python star', VlmSymbol.Marker)

    def createSymbolLayer(self, map):
        return StarLayer(map)


class BrokenMetadata(VlmSymbolLayerAbstractMetadata):
    def __init__(self):
        super().__init__('PyBroken', 'Broken', VlmSymbol.Line)

    def createSymbolLayer(self, map):
        raise ValueError('no layer')


@pytest.fixture
def hook(monkeypatch):
    import sys
    seen = []
    monkeypatch.setattr(sys, 'excepthook', lambda *a: seen.append(a[1]))
    return seen


def test_registry_builtins_and_python_type(hook):
    registry = VlmApplication.symbolLayerRegistry()
    for name, kind, cls in [('SimpleMarker', VlmSymbol.Marker, VlmSimpleMarkerSymbolLayer),
                            ('SimpleLine', VlmSymbol.Line, VlmSimpleLineSymbolLayer),
                            ('SimpleFill', VlmSymbol.Fill, VlmSimpleFillSymbolLayer)]:
        assert name in registry.symbolLayersForType(kind)
        meta = registry.symbolLayerMetadata(name)
        assert meta.name() == name and meta.type() == kind
        layer = registry.createSymbolLayer(name)
        assert type(layer) is cls
        assert type(VlmSymbolLayerRegistry.defaultSymbolLayer(kind)) is cls
    assert registry.symbolLayerMetadata('Nothing') is None
    assert registry.createSymbolLayer('Nothing', {'a': 'b'}) is None

    local = VlmSymbolLayerRegistry()
    assert local.addSymbolLayerType(StarMetadata())
    assert not local.addSymbolLayerType(StarMetadata())           # the name is taken
    created = local.createSymbolLayer('PyStar', {'k': 'v'})
    assert isinstance(created, StarLayer) and created.properties() == {'k': 'v'}
    assert local.symbolLayerMetadata('PyStar').visibleName() == 'Python star'
    assert local.symbolLayersForType(VlmSymbol.Marker)[-1] == 'PyStar'
    assert local.addSymbolLayerType(BrokenMetadata())
    assert local.createSymbolLayer('PyBroken') is None             # a failing override gives none
    assert StarMetadata().createSymbolLayerFromSld(QDomDocument().createElement('x')) is None


def test_python_layer_type_loads_from_xml():
    registry = VlmApplication.symbolLayerRegistry()
    if registry.symbolLayerMetadata('PyStar') is None:
        assert registry.addSymbolLayerType(StarMetadata())
    doc = QDomDocument()
    symbol = VlmMarkerSymbol([StarLayer({'points': '5'})])
    elem = U.saveSymbol('star', symbol, doc, VlmReadWriteContext())
    loaded = U.loadSymbol(elem, VlmReadWriteContext())
    assert isinstance(loaded.symbolLayer(0), StarLayer)
    assert loaded.symbolLayer(0).properties() == {'points': '5'}


def test_symbol_xml_round_trip_in_new_document():
    line = VlmSimpleLineSymbolLayer(QColor(10, 20, 30, 40), 1.25, Qt.DashLine)
    line.setWidthUnit(VlmUnitTypes.RenderPixels)
    line.setUseCustomDashPattern(True)
    line.setCustomDashVector([1.5, 2.0, 0.5])
    scale = VlmMapUnitScale(100, 5000)
    scale.minSizeMMEnabled = True
    scale.minSizeMM = 0.5
    line.setWidthMapUnitScale(scale)
    symbol = VlmLineSymbol([line])
    symbol.setOpacity(0.25)
    doc = QDomDocument()
    doc.appendChild(U.saveSymbol('road', symbol, doc, VlmReadWriteContext()))
    text = doc.toString()
    reread = QDomDocument()
    assert reread.setContent(text)[0]
    loaded = U.loadSymbol(reread.documentElement(), VlmReadWriteContext())
    assert type(loaded) is VlmLineSymbol and loaded.opacity() == 0.25
    l2 = loaded.symbolLayer(0)
    assert type(l2) is VlmSimpleLineSymbolLayer
    assert l2.color() == QColor(10, 20, 30, 40) and l2.width() == 1.25
    assert l2.penStyle() == Qt.DashLine and l2.customDashVector() == [1.5, 2.0, 0.5]
    assert l2.widthUnit() == VlmUnitTypes.RenderPixels and l2.widthMapUnitScale() == scale
    assert l2.properties() == line.properties()
    assert U.symbolProperties(loaded) == U.symbolProperties(symbol)


def test_load_symbols_are_owned_and_hostile_xml_is_refused():
    doc = QDomDocument()
    root = U.saveSymbols({'a': VlmMarkerSymbol.createSimple({}), 'b': VlmFillSymbol.createSimple({})},
                         'symbols', doc, VlmReadWriteContext())
    symbols = U.loadSymbols(root, VlmReadWriteContext())
    assert sorted(symbols) == ['a', 'b']
    assert type(symbols['a']) is VlmMarkerSymbol and type(symbols['b']) is VlmFillSymbol
    hostile = QDomDocument()
    assert hostile.setContent('<symbol type="bogus" alpha="nan"><layer class="Nope"><prop k="size" v="x"/></layer></symbol>')[0]
    assert U.loadSymbol(hostile.documentElement(), VlmReadWriteContext()) is None
    weird = QDomDocument()
    assert weird.setContent('<symbol type="marker" alpha="oops"><layer class="Nope"/>'
                            '<layer class="SimpleMarker"><prop k="size" v="zzz"/><prop k="name" v="??"/>'
                            '<prop k="color" v="1,2"/><prop k="horizontal_anchor_point" v="99"/></layer></symbol>')[0]
    s = U.loadSymbol(weird.documentElement(), VlmReadWriteContext())
    assert s.opacity() == 1.0 and s.symbolLayerCount() == 1
    layer = s.symbolLayer(0)
    assert layer.size() == 0.0 and layer.shape() == VlmSimpleMarkerSymbolLayerBase.Circle
    assert layer.horizontalAnchorPoint() == VlmMarkerSymbolLayer.HCenter
    assert U.loadSymbolLayer(doc.createElement('layer'), VlmReadWriteContext()) is None


@pytest.mark.parametrize('encode,decode,value', [
    (U.encodeColor, U.decodeColor, QColor(1, 2, 3, 4)),
    (U.encodePenStyle, U.decodePenStyle, Qt.DashDotLine),
    (U.encodePenJoinStyle, U.decodePenJoinStyle, Qt.RoundJoin),
    (U.encodePenCapStyle, U.decodePenCapStyle, Qt.FlatCap),
    (U.encodeBrushStyle, U.decodeBrushStyle, Qt.DiagCrossPattern),
    (U.encodePoint, U.decodePoint, QPointF(1.5, -2.25)),
    (U.encodeSize, U.decodeSize, QSizeF(3.5, 4.0)),
    (U.encodeRealVector, U.decodeRealVector, [1.0, 0.1, 3.25]),
    (U.encodeScaleMethod, U.decodeScaleMethod, VlmSymbol.ScaleArea),
])
def test_encodings_round_trip(encode, decode, value):
    text = encode(value)
    assert isinstance(text, str)
    assert decode(text) == value


def test_encoding_details():
    scale = VlmMapUnitScale(10, 20)
    scale.maxSizeMMEnabled = True
    scale.maxSizeMM = 7.5
    assert U.decodeMapUnitScale(U.encodeMapUnitScale(scale)) == scale
    assert U.encodeColor(Qt.red) == U.encodeColor(QColor(Qt.red))
    assert U.encodePoint(QPoint(3, 4)) == U.encodePoint(QPointF(3.0, 4.0))
    assert U.encodeRealVector((1, 2)) == U.encodeRealVector([1.0, 2.0])
    assert U.decodeBlendMode('multiply') == QPainter.CompositionMode_Multiply
    assert U.decodeBlendMode('garbage') == QPainter.CompositionMode_SourceOver
    assert U.decodeColor('not a colour') == QColor(0, 0, 0)
    assert U.decodeRealVector('1;x;2') == [1.0, 2.0]
    with pytest.raises(TypeError):
        U.encodeMapUnitScale(None)
    with pytest.raises(TypeError):
        U.encodeSize(None)


def sld_of(symbol):
    doc = QDomDocument()
    rule = doc.createElement('se:Rule')
    doc.appendChild(rule)
    symbol.toSld(doc, rule, {})
    reread = QDomDocument()
    ok = reread.setContent(doc.toString(), True)[0]      # namespace processing: valid XML
    assert ok
    return rule


def test_sld_round_trip_of_three_kinds():
    marker = VlmMarkerSymbol([VlmSimpleMarkerSymbolLayer(VlmSimpleMarkerSymbolLayerBase.Diamond, 2.8, 45,
                                                         color=QColor(200, 10, 10), strokeColor=QColor(0, 0, 0))])
    rule = sld_of(marker)
    symbolizer = rule.firstChildElement('se:PointSymbolizer')
    assert not symbolizer.isNull()
    graphic = symbolizer.firstChildElement('se:Graphic')
    assert graphic.firstChildElement('se:Mark').firstChildElement('se:WellKnownName').text() == 'diamond'
    assert float(graphic.firstChildElement('se:Size').text()) == pytest.approx(10.0)   # 2.8 mm in 0.28 mm pixels
    layers = []
    assert U.createSymbolLayerListFromSld(symbolizer, VlmWkbTypes.PointGeometry, layers)
    back = layers[0]
    assert type(back) is VlmSimpleMarkerSymbolLayer
    assert back.shape() == VlmSimpleMarkerSymbolLayerBase.Diamond and back.angle() == 45
    assert back.color() == QColor(200, 10, 10) and back.size() == pytest.approx(10.0)
    assert back.sizeUnit() == VlmUnitTypes.RenderPixels

    line = VlmLineSymbol([VlmSimpleLineSymbolLayer(QColor(0, 0, 255, 128), 0.56, Qt.DashLine)])
    symbolizer = sld_of(line).firstChildElement('se:LineSymbolizer')
    params = U.getSvgParameterList(symbolizer.firstChildElement('se:Stroke'))
    assert params['stroke'] == '#0000ff' and float(params['stroke-width']) == pytest.approx(2.0)
    back = U.createLineLayerFromSld(symbolizer)
    assert type(back) is VlmSimpleLineSymbolLayer and back.color().alpha() == 128
    assert back.width() == pytest.approx(2.0) and back.useCustomDashPattern()

    fill = VlmFillSymbol([VlmSimpleFillSymbolLayer(QColor(0, 255, 0), Qt.SolidPattern, QColor(9, 9, 9))])
    symbolizer = sld_of(fill).firstChildElement('se:PolygonSymbolizer')
    back = U.createFillLayerFromSld(symbolizer)
    assert type(back) is VlmSimpleFillSymbolLayer
    assert back.color() == QColor(0, 255, 0) and back.strokeColor() == QColor(9, 9, 9)
    assert back.brushStyle() == Qt.SolidPattern


def test_sld_helpers():
    doc = QDomDocument()
    stroke = doc.createElement('se:Stroke')
    stroke.appendChild(U.createSvgParameterElement(doc, 'stroke', '#ff0000'))
    stroke.appendChild(U.createSvgParameterElement(doc, 'stroke-dasharray', '3 1'))
    color = QColor()
    dash = []
    result = U.lineFromSld(stroke, color, dash)
    assert len(result) == 6 and result[0] and result[1] == Qt.CustomDashLine
    assert color == QColor(255, 0, 0) and dash == [3.0, 1.0]
    assert U.lineFromSld(stroke, color) == U.lineFromSld(stroke, color, None)
    props = {'scaleMinDenom': '1000'}
    U.mergeScaleDependencies(5000, 20000, props)
    assert props == {'scaleMinDenom': '5000', 'scaleMaxDenom': '20000'}
    assert U.encodeSldUom(VlmUnitTypes.RenderMapUnits)[0].endswith('metre')
    unit, factor = U.decodeSldUom('http://www.opengeospatial.org/se/units/metre')
    assert unit == VlmUnitTypes.RenderMetersInMapUnits and factor == 1.0
    assert U.rescalePointUom(QPoint(1, 2), VlmUnitTypes.RenderMillimeters, {'uomScale': '2'}) == QPointF(2, 4)
    assert U.rescaleArrayUom([1, 2], VlmUnitTypes.RenderPixels, {'uomScale': '2'}) == [1.0, 2.0]
    assert U.decodeSldAlpha(U.encodeSldAlpha(128)) in (127, 128, 130)
    assert U.decodeSldLineJoinStyle(U.encodeSldLineJoinStyle(Qt.MiterJoin)) == Qt.MiterJoin
    assert U.decodeSldBrushStyle(U.encodeSldBrushStyle(Qt.BDiagPattern)) == Qt.BDiagPattern
    bad = doc.createElement('se:PointSymbolizer')
    assert U.createMarkerLayerFromSld(bad) is None
    assert not U.createSymbolLayerListFromSld(bad, VlmWkbTypes.PointGeometry, [])


@pytest.mark.parametrize('text,expected,alpha', [
    ('#ff0000', QColor(255, 0, 0), False),
    ('00ff00', QColor(0, 255, 0), False),
    ('#80ff0000', QColor(255, 0, 0, 128), True),
    ('rgb(1,2,3)', QColor(1, 2, 3), False),
    ('rgba(10,20,30,0.5)', QColor(10, 20, 30, 128), True),
    ('rgb(100%,0%,50%)', QColor(255, 0, 128), False),
    ('4,5,6', QColor(4, 5, 6), False),
    ('4,5,6,7', QColor(4, 5, 6, 7), True),
    ('blue', QColor(0, 0, 255), False),
])
def test_parse_color(text, expected, alpha):
    color, has_alpha = U.parseColorWithAlpha(text)
    assert color == expected and has_alpha == alpha
    assert U.parseColor(text) == expected


def test_colour_helpers():
    assert not U.parseColor('00ff00', True).isValid()           # strict: a hex code needs '#'
    assert not U.parseColor('no colour here').isValid()
    assert U.parseColorList('#ff0000\nrgb(0,0,255) #00ff00') == [QColor(255, 0, 0), QColor(0, 0, 255), QColor(0, 255, 0)]
    c = QColor(200, 100, 50)
    U.premultiplyColor(c, 128)
    assert (c.red(), c.green(), c.blue(), c.alpha()) == (100, 50, 25, 128)
    data = U.colorToMimeData(QColor(1, 2, 3))
    assert data.text() == '#010203'
    assert U.colorFromMimeData(data) == (QColor(1, 2, 3), True)
    assert U.colorToName(QColor(255, 0, 0)) == '#ff0000'


def test_drawing_functions_and_previews():
    square = QPolygonF([QPointF(0, 0), QPointF(10, 0), QPointF(10, 10), QPointF(0, 10)])
    assert U.pointInPolygon(square, QPoint(5, 5)) and not U.pointInPolygon(square, QPointF(11, 5))
    assert U.polygonCentroid(square) == QPointF(5, 5)
    ring = QPolygonF([QPointF(0, 0), QPointF(10, 0), QPointF(10, 10), QPointF(8, 10), QPointF(8, 2),
                      QPointF(2, 2), QPointF(2, 10), QPointF(0, 10)])
    assert U.pointInPolygon(ring, U.polygonPointOnSurface(ring))
    assert U.pointOnLineWithDistance(QPointF(0, 0), QPointF(3, 4), 10) == QPointF(6, 8)
    assert U.prettyBreaks(0, 100, 5) == [0, 20, 40, 60, 80, 100]
    assert U.prettyBreaks(3, 97, 4) == [0, 25, 50, 75, 100] or U.prettyBreaks(3, 97, 4) == [0, 20, 40, 60, 80, 100]
    assert U.prettyBreaks(1, 2, 0) == []
    pixmap = U.symbolPreviewPixmap(VlmFillSymbol.createSimple({'color': '255,0,0,255', 'outline_style': 'no'}), QSize(20, 20), 4)
    image = pixmap.toImage()
    assert image.pixelColor(10, 10) == QColor(255, 0, 0) and image.pixelColor(1, 1).alpha() == 0
    icon = U.symbolLayerPreviewIcon(VlmSimpleMarkerSymbolLayer(), VlmUnitTypes.RenderPixels, QSize(16, 16))
    assert not icon.isNull()
    picture = U.symbolLayerPreviewPicture(VlmSimpleLineSymbolLayer(), VlmUnitTypes.RenderPixels, QSize(16, 16))
    assert picture.size() > 0
    from PyQt5.QtGui import QImage
    img = QImage(10, 10, QImage.Format_ARGB32)
    img.fill(QColor(255, 255, 255, 200))
    U.multiplyImageOpacity(img, 0.5)
    assert abs(img.pixelColor(5, 5).alpha() - 100) <= 1
    img.fill(QColor(0, 0, 0, 0))
    img.setPixelColor(5, 5, QColor(0, 0, 0, 255))
    U.blurImageInPlace(img, img.rect(), 2, False)
    assert 0 < img.pixelColor(5, 5).alpha() < 255 and img.pixelColor(6, 5).alpha() > 0


def test_default_sld_writers_and_sub_symbol():
    doc = QDomDocument()
    element = doc.createElement('se:Rule')
    StarLayer().writeSldMarker(doc, element, {})
    assert element.childNodes().count() == 1
    comment = element.firstChild().toComment()
    assert comment.data() == 'VlmMarkerSymbolLayer PyStar not implemented yet'
    # The marker base writes a point symbolizer around the marker.
    rule = doc.createElement('se:Rule')
    StarLayer().toSld(doc, rule, {})
    assert rule.firstChildElement('se:PointSymbolizer').firstChild().isComment()
    layer = StarLayer()
    sub = VlmMarkerSymbol.createSimple({})
    assert layer.setSubSymbol(sub) is False
    assert layer.subSymbol() is None
    props = VlmSymbolLayer.propertyDefinitions()
    assert props[VlmSymbolLayer.PropertySize].name() == 'size'
    assert VlmSymbolLayer.PropertyArrowType == 49


@pytest.mark.parametrize('props', [
    {'size': '-1e308', 'angle': 'inf', 'color': '999,-4,3', 'scale_method': 'weird',
     'vertical_anchor_point': '-3', 'size_map_unit_scale': '3x:1,2', 'offset': '1;2;3'},
    {'name': '', 'outline_width_unit': 'parsecs', 'joinstyle': '\x00'},
])
def test_out_of_range_properties_give_defaults(props):
    layer = VlmSimpleMarkerSymbolLayer.create(props)
    assert type(layer) is VlmSimpleMarkerSymbolLayer
    assert layer.verticalAnchorPoint() in (VlmMarkerSymbolLayer.Top, VlmMarkerSymbolLayer.VCenter, VlmMarkerSymbolLayer.Bottom)
    assert layer.color().isValid()
    symbol = VlmMarkerSymbol([layer])
    image = symbol.asImage(QSize(8, 8))
    assert image.size() == QSize(8, 8)


def sld_doc():
    doc = QDomDocument()
    root = doc.createElement('root')
    root.setAttribute('xmlns:se', 'http://www.opengis.net/se')
    root.setAttribute('xmlns:ogc', 'http://www.opengis.net/ogc')
    root.setAttribute('xmlns:xlink', 'http://www.w3.org/1999/xlink')
    doc.appendChild(root)
    return doc, root


def reread(doc):
    """The document written out and parsed again, as a reader elsewhere sees it."""
    again = QDomDocument()
    assert again.setContent(doc.toString())
    return again.documentElement()


def test_sld_graphics_resources_and_labels():
    doc, root = sld_doc()
    graphic = doc.createElement('se:Graphic')
    root.appendChild(graphic)
    U.externalGraphicToSld(doc, graphic, '/icons/star.svg', 'image/svg+xml', QColor('red'), 6.5)
    font_mark = doc.createElement('se:Graphic')
    root.appendChild(font_mark)
    assert U.externalMarkerToSld(doc, font_mark, 'ttf://DejaVu Sans', 'ttf', QColor('blue'), 4) == -1
    label = doc.createElement('se:TextSymbolizer')
    root.appendChild(label)
    U.labelTextToSld(doc, label, 'name', QFont('DejaVu Sans', 10, QFont.Bold), QColor(0, 128, 0), 12)
    with pytest.raises(TypeError):
        U.labelTextToSld(doc, label, 'name', 'DejaVu Sans')

    back = reread(doc)
    g = back.firstChildElement('se:Graphic')
    color = QColor()
    ok, path, mime, size = U.externalGraphicFromSld(g, '', '', color)
    assert ok and size == 6.5 and path == '/icons/star.svg' and mime == 'image/svg+xml'
    res = g.firstChildElement('se:ExternalGraphic').firstChildElement('se:OnlineResource')
    assert res.attribute('xlink:href') == '/icons/star.svg'
    mark_color = QColor()
    ok, path, fmt, index, size = U.externalMarkerFromSld(g.nextSiblingElement('se:Graphic'), '', '', mark_color)
    assert ok and (path, fmt, size) == ('ttf://DejaVu Sans', 'ttf', 4) and mark_color.name() == '#0000ff'
    text = back.firstChildElement('se:TextSymbolizer')
    assert text.firstChildElement('se:Label').text() == 'name'
    params = U.getSvgParameterList(text.firstChildElement('se:Font'))
    assert params['font-family'] == 'DejaVu Sans' and params['font-weight'] == 'bold' and params['font-size'] == '12'
    assert U.getSvgParameterList(text.firstChildElement('se:Fill'))['fill'] == '#008000'
    assert U.onlineResourceFromSldElement(g.firstChildElement('se:ExternalGraphic'), '', '') == \
        (True, '/icons/star.svg', 'image/svg+xml')
    assert U.onlineResourceFromSldElement(text, 'kept', '')[0] is False


def test_parametric_svg_path_and_fallbacks():
    path = U.getSvgParametricPath('/x/a.svg', QColor(255, 0, 0, 128), QColor('blue'), 0.5)
    query = dict(p.split('=') for p in path.split('?', 1)[1].split('&'))
    assert path.startswith('/x/a.svg?') and '#' not in path
    assert query == {'fill': '%23ff0000', 'fill-opacity': '0.501961', 'outline': '%230000ff', 'outline-opacity': '1',
                     'outline-width': '0.5'}
    # A graphic read back from a parametric link has the link's fill colour.
    doc, root = sld_doc()
    graphic = doc.createElement('se:Graphic')
    root.appendChild(graphic)
    U.parametricSvgToSld(doc, graphic, '/x/a.svg', QColor('red'), 8, QColor('blue'), 0.5)
    back = reread(doc).firstChildElement('se:Graphic')
    kinds = [back.childNodes().at(i).toElement().tagName() for i in range(back.childNodes().count())]
    assert kinds == ['se:ExternalGraphic', 'se:ExternalGraphic', 'se:Mark', 'se:Size']
    color = QColor()
    ok, path, mime, size = U.externalGraphicFromSld(back, '', '', color)
    assert ok and color.name() == '#ff0000' and size == 8 and path.startswith('/x/a.svg?fill=%23ff0000')
    mark = back.firstChildElement('se:Mark')
    assert mark.firstChildElement('se:WellKnownName').text() == 'square'


@pytest.mark.parametrize('expression', ['"population" > 1000', 'upper("name") = \'ROME\'', 'length("name") > 3'])
def test_filter_and_expression_elements_round_trip(expression):
    doc, root = sld_doc()
    rule = doc.createElement('se:Rule')
    root.appendChild(rule)
    assert U.createFunctionElement(doc, rule, expression)
    back = reread(doc).firstChildElement('se:Rule')
    assert back.firstChildElement('ogc:Filter').isNull() is False
    ok, text = U.functionFromSldElement(back, '')
    assert ok and VlmExpression(text).dump() == VlmExpression(expression).dump()
    assert U.createExpressionElement(doc, root, 'x +') is False
    assert U.functionFromSldElement(root, 'unchanged') == (False, 'unchanged')


def test_geometry_elements_and_polygon_symbolizer_as_points():
    doc, root = sld_doc()
    symbolizer = doc.createElement('se:PolygonSymbolizer')
    root.appendChild(symbolizer)
    U.createGeometryElement(doc, symbolizer, 'centroid("geom")')
    fill = doc.createElement('se:Fill')
    U.fillToSld(doc, fill, Qt.SolidPattern, QColor('orange'))
    symbolizer.appendChild(fill)
    back = reread(doc).firstChildElement('se:PolygonSymbolizer')
    assert not back.firstChildElement('se:Geometry').isNull()
    assert U.geometryFromSldElement(back, '') == (True, 'centroid(geom)')
    doc2, bare = sld_doc()
    assert U.geometryFromSldElement(bare, 'kept') == (True, 'kept')
    layers = []
    assert U.convertPolygonSymbolizerToPointMarker(back, layers)
    (layer,) = layers
    assert layer.layerType() == 'CentroidFill'
    marker = layer.subSymbol()
    assert type(marker) is VlmMarkerSymbol and marker.color().name() == '#ffa500'
    # A polygon drawn by it shows the marker at its centroid only.
    symbol = VlmFillSymbol([layer.clone()])
    image = symbol.asImage(QSize(40, 40))
    assert image.pixelColor(20, 20).name() == '#ffa500' and image.pixelColor(2, 2).alpha() == 0
    plain = doc.createElement('se:PolygonSymbolizer')
    plain.appendChild(doc.createElement('se:Fill'))
    assert not U.convertPolygonSymbolizerToPointMarker(plain, [])
    with pytest.raises(TypeError):
        U.convertPolygonSymbolizerToPointMarker(back, ())


def test_svg_file_lookups(tmp_path, monkeypatch):
    from PyQt5.QtCore import QSettings
    from velm._core import VlmPathResolver
    (tmp_path / 'icons' / 'sub').mkdir(parents=True)
    (tmp_path / 'icons' / 'sub' / 'pin.svg').write_text('<svg xmlns="http://www.w3.org/2000/svg"/>')
    (tmp_path / 'secret.svg').write_text('<svg xmlns="http://www.w3.org/2000/svg"/>')
    settings = QSettings()
    old = settings.value('svg/searchPathsForSVG')
    settings.setValue('svg/searchPathsForSVG', [str(tmp_path / 'icons')])
    try:
        assert str(tmp_path / 'icons' / 'sub' / 'pin.svg') in U.listSvgFiles()
        assert U.listSvgFilesAt(str(tmp_path / 'icons')) == [str(tmp_path / 'icons' / 'sub' / 'pin.svg')]
        assert U.listSvgFilesAt(str(tmp_path / 'none')) == []
        resolver = VlmPathResolver()
        assert U.svgSymbolNameToPath('sub/pin.svg', resolver) == str(tmp_path / 'icons' / 'sub' / 'pin.svg')
        assert U.svgSymbolPathToName(str(tmp_path / 'icons' / 'sub' / 'pin.svg'), resolver) == 'sub/pin.svg'
        # A name never leads out of the SVG folders.
        assert U.svgSymbolNameToPath('../secret.svg', resolver) != str(tmp_path / 'secret.svg')
        assert U.svgSymbolNameToPath('https://example.org/a.svg', resolver) == 'https://example.org/a.svg'
    finally:
        settings.setValue('svg/searchPathsForSVG', old if old is not None else [])


@pytest.mark.parametrize('text, expression, back', [
    ('name', 'name', 'name'),
    ('my field', '"my field"', 'my field'),
    ('"a" + 1', '"a" + 1', '"a" + 1'),
    ('upper(x', '"upper(x"', 'upper(x'),
])
def test_field_or_expression(text, expression, back):
    exp = U.fieldOrExpressionToExpression(text)
    assert exp.expression() == expression and not exp.hasParserError()
    assert U.fieldOrExpressionFromExpression(exp) == back


def test_ogr_styles_sorting_and_symbol_maps():
    assert U.fieldOrExpressionToExpression('') is None
    assert U.ogrFeatureStyleBrush(QColor(255, 0, 16)) == 'BRUSH(fc:#ff0010ff)'
    assert U.ogrFeatureStylePen(0.5, 2, 1, QColor('blue'), Qt.RoundJoin, Qt.SquareCap, 1, [2, 1]) == \
        'PEN(c:#0000ffff,w:1mm,p:"4mm 2mm",cap:p,j:r,dp:2mm)'
    assert U.ogrFeatureStylePen(1, 1, 1, QColor('black')) == 'PEN(c:#000000ff,w:1mm,cap:b,j:m)'
    values = [3, 'b', 10, 'a', 2.5]
    U.sortVariantList(values, Qt.AscendingOrder)
    assert values == [2.5, 3, 10, 'a', 'b']
    U.sortVariantList(values, Qt.DescendingOrder)
    assert values == ['b', 'a', 10, 3, 2.5]
    owned = {'a': VlmMarkerSymbol(), 'b': VlmLineSymbol()}
    U.clearSymbolMap(owned)
    with pytest.raises(RuntimeError):
        owned['a'].color()
    fill = VlmFillSymbol()
    renderer_symbol = VlmMarkerSymbol()
    from velm._core import VlmSingleSymbolRenderer
    renderer = VlmSingleSymbolRenderer(renderer_symbol)
    with pytest.raises(ValueError):
        U.clearSymbolMap({'x': fill, 'y': renderer.symbol()})
    assert fill.color().isValid()  # nothing was deleted


def test_opacity_and_rotation_reach_the_caller():
    doc, root = sld_doc()
    graphic = doc.createElement('se:Graphic')
    root.appendChild(graphic)
    U.createOpacityElement(doc, graphic, '0.5')
    U.createRotationElement(doc, graphic, '"angle" * 2')
    back = reread(doc).firstChildElement('se:Graphic')
    assert U.opacityFromSldElement(back, '') == (True, '0.5')
    assert U.rotationFromSldElement(back, '') == (True, '"angle" * 2')
    assert U.rotationFromSldElement(root, '45') == (True, '45')
