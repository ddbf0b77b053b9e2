"""SLD files of vector layers as Qt's XML reader reads them, and read back into the renderer
that wrote them, in this process and in a new one: single symbols, categories and graduated
classes of polygons, lines and points; a style SLD cannot hold is refused, not written empty."""

import json
import os
import sys

import pytest
from PyQt5.QtCore import QFile, QIODevice
from PyQt5.QtXml import QDomDocument

import hangwatch

from velm._core import (VlmCategorizedSymbolRenderer, VlmFeature, VlmFillSymbol, VlmGeometry,
                        VlmGraduatedSymbolRenderer, VlmLineSymbol, VlmMarkerSymbol,
                        VlmRendererCategory, VlmRendererRange, VlmSingleSymbolRenderer,
                        VlmVectorLayer)

HERE = os.path.dirname(os.path.abspath(__file__))

NS = {'sld': 'http://www.opengis.net/sld', 'se': 'http://www.opengis.net/se', 'ogc': 'http://www.opengis.net/ogc'}
COLOURS = ['#ff0000', '#00aa00', '#0000ff']


GEOMETRY = {'polygon': 'Polygon', 'line': 'LineString', 'point': 'Point'}
SYMBOLIZER = {'polygon': 'PolygonSymbolizer', 'line': 'LineSymbolizer', 'point': 'PointSymbolizer'}
# the parameter that holds a symbol's colour: a polygon's and a point's mark fill, a line's stroke
COLOUR_PARAMETER = {'polygon': 'fill', 'line': 'stroke', 'point': 'fill'}


def wkt_of(kind, i):
    if kind == 'polygon':
        return 'POLYGON((%d 0,%d 0,%d 1,%d 1,%d 0))' % (i, i + 1, i + 1, i, i)
    if kind == 'line':
        return 'LINESTRING(%d 0,%d 1)' % (i, i + 1)
    return 'POINT(%d 0.5)' % i


def layer_of(kind):
    geometry = GEOMETRY[kind]
    layer = VlmVectorLayer('%s?crs=EPSG:4326&field=kind:string&field=v:double' % geometry, 'blocks', 'memory')
    features = []
    for i in range(6):
        f = VlmFeature(layer.fields())
        f.setGeometry(VlmGeometry.fromWkt(wkt_of(kind, i)))
        f.setAttributes(['abc'[i % 3], i * 2.0])
        features.append(f)
    assert layer.dataProvider().addFeatures(features)[0]
    return layer


def symbol(kind, colour):
    if kind == 'polygon':
        return VlmFillSymbol.createSimple({'color': colour, 'outline_color': '0,0,0,255'})
    if kind == 'point':
        return VlmMarkerSymbol.createSimple({'name': 'square', 'color': colour, 'size': '3'})
    return VlmLineSymbol.createSimple({'line_color': colour, 'line_width': '0.5'})


RENDERERS = {
    'single': lambda kind: VlmSingleSymbolRenderer(symbol(kind, COLOURS[0])),
    'categorized': lambda kind: VlmCategorizedSymbolRenderer('kind', [
        VlmRendererCategory(value, symbol(kind, colour), 'kind ' + value) for value, colour in zip('abc', COLOURS)]),
    'graduated': lambda kind: VlmGraduatedSymbolRenderer('v', [
        VlmRendererRange(lo, hi, symbol(kind, colour), '%g to %g' % (lo, hi))
        for (lo, hi), colour in zip([(0, 3), (3, 7), (7, 10)], COLOURS)]),
}


def classes(renderer):
    """(type, [(key, label, colour)]) of a renderer."""
    if renderer.type() == 'singleSymbol':
        return renderer.type(), [(None, None, renderer.symbol().color().name())]
    if renderer.type() == 'categorizedSymbol':
        return renderer.type(), [(str(c.value()), c.label(), c.symbol().color().name()) for c in renderer.categories()]
    return renderer.type(), [((r.lowerValue(), r.upperValue()), r.label(), r.symbol().color().name()) for r in renderer.ranges()]


def read_dom(path):
    """The file as QtXml reads it, namespaces resolved."""
    f = QFile(path)
    assert f.open(QIODevice.ReadOnly)
    doc = QDomDocument()
    ok, error, line, column = doc.setContent(f, True)
    f.close()
    assert ok, (error, line, column)
    return doc


def children(element, local_name):
    """Direct child elements with the given local name."""
    found = []
    node = element.firstChildElement()
    while not node.isNull():
        if node.localName() == local_name:
            found.append(node)
        node = node.nextSiblingElement()
    return found


def colour_parameters(symbolizer, name):
    values = []
    params = symbolizer.elementsByTagNameNS(NS['se'], 'SvgParameter')
    for i in range(params.count()):
        p = params.at(i).toElement()
        if p.attribute('name') == name:
            values.append(p.text().lower())
    return values


def saved_sld(tmp_path, kind, name):
    layer = layer_of(kind)
    layer.setRenderer(RENDERERS[name](kind))
    path = str(tmp_path / 'style')
    message, ok = layer.saveSldStyle(path)
    assert ok, message
    return layer, path + '.sld'


@pytest.mark.parametrize('kind', sorted(GEOMETRY))
@pytest.mark.parametrize('name', sorted(RENDERERS))
def test_the_sld_file_holds_the_renderers_rules_and_reads_back(tmp_path, kind, name):
    layer, path = saved_sld(tmp_path, kind, name)
    expected = classes(layer.renderer())

    # what an XML reader finds: one rule a class, each with its symbolizer in the class's colour
    doc = read_dom(path)
    root = doc.documentElement()
    assert (root.namespaceURI(), root.localName()) == (NS['sld'], 'StyledLayerDescriptor')
    rule_list = root.elementsByTagNameNS(NS['se'], 'Rule')
    rules = [rule_list.at(i).toElement() for i in range(rule_list.count())]
    assert len(rules) == len(expected[1])
    for rule, (key, label, colour) in zip(rules, expected[1]):
        symbolizers = children(rule, SYMBOLIZER[kind])
        assert len(symbolizers) == 1, doc.toString()
        assert colour in colour_parameters(symbolizers[0], COLOUR_PARAMETER[kind])
        # a class's rule is filtered on its attribute; a single symbol's rule is not
        assert bool(children(rule, 'Filter')) == (key is not None)

    other = layer_of(kind)
    message, ok = other.loadSldStyle(path)
    assert ok, message
    assert classes(other.renderer()) == expected


READ_BACK = r'''
import json, sys
sys.path.insert(0, sys.argv[1])
from test_sld_files import classes, layer_of
layer = layer_of(sys.argv[2])
message, ok = layer.loadSldStyle(sys.argv[3])
print(json.dumps([ok, message, classes(layer.renderer())]))
'''


@pytest.mark.parametrize('kind, name', [('polygon', 'graduated'), ('point', 'categorized')])
def test_an_sld_file_reads_back_in_a_new_process(tmp_path, kind, name):
    layer, path = saved_sld(tmp_path, kind, name)
    expected = json.loads(json.dumps(classes(layer.renderer())))
    done = hangwatch.run([sys.executable, '-c', READ_BACK, HERE, kind, path], env=dict(os.environ),
                         capture_output=True, text=True, cpu=120)
    assert done.returncode == 0, done.stderr
    ok, message, read = json.loads(done.stdout.strip().splitlines()[-1])
    assert ok, message
    assert read == expected


def test_a_raster_style_is_refused_not_written_empty(tmp_path):
    from osgeo import gdal
    from velm._core import VlmRasterLayer
    tif = str(tmp_path / 'r.tif')
    ds = gdal.GetDriverByName('GTiff').Create(tif, 4, 4, 1, gdal.GDT_Byte)
    ds.SetGeoTransform((0, 1, 0, 4, 0, -1))
    ds = None
    layer = VlmRasterLayer(tif, 'r', 'gdal')
    assert layer.isValid()
    message, ok = layer.saveSldStyle(str(tmp_path / 'r'))
    assert ok is False
    assert message == 'The style of a raster layer cannot be written as SLD'
    assert not os.path.exists(str(tmp_path / 'r.sld'))


# --- SVG markers, rule-based labels and what SLD cannot hold ---------------------------------

SVG = '<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><circle cx="5" cy="5" r="4" fill="red"/></svg>'
MM_PER_PIXEL = 0.28  # SLD's standard pixel
UNIT_MM = {'mm': 1.0, 'pixels': MM_PER_PIXEL}


def svg_symbol(path, size_mm):
    from velm._core import VlmSvgMarkerSymbolLayer
    from PyQt5.QtCore import QPointF
    layer = VlmSvgMarkerSymbolLayer(path, size_mm)
    layer.setOffset(QPointF(1.0, 2.0))
    return VlmMarkerSymbol([layer])


def size_mm(layer):
    from velm._core import VlmUnitTypes
    unit = {VlmUnitTypes.RenderMillimeters: 'mm', VlmUnitTypes.RenderPixels: 'pixels'}[layer.sizeUnit()]
    return layer.size() * UNIT_MM[unit], layer.offset().x() * UNIT_MM[unit], layer.offset().y() * UNIT_MM[unit]


SVG_RENDERERS = {
    'single': lambda svg: VlmSingleSymbolRenderer(svg_symbol(svg, 4.0)),
    'categorized': lambda svg: VlmCategorizedSymbolRenderer('kind', [
        VlmRendererCategory(value, svg_symbol(svg, 2.0 + i), 'kind ' + value) for i, value in enumerate('abc')]),
    'graduated': lambda svg: VlmGraduatedSymbolRenderer('v', [
        VlmRendererRange(lo, hi, svg_symbol(svg, 2.0 + i), '%g to %g' % (lo, hi))
        for i, (lo, hi) in enumerate([(0, 3), (3, 7), (7, 10)])]),
    'rule-based': lambda svg: rule_renderer(svg),
}


def rule_renderer(svg):
    from velm._core import VlmRuleBasedRenderer
    root = VlmRuleBasedRenderer.Rule(None)
    root.appendChild(VlmRuleBasedRenderer.Rule(svg_symbol(svg, 2.5), 0, 0, '"v" > 4'))
    root.appendChild(VlmRuleBasedRenderer.Rule(svg_symbol(svg, 5.0), 0, 0, '"v" <= 4'))
    return VlmRuleBasedRenderer(root)


def renderer_symbols(renderer):
    if renderer.type() == 'RuleRenderer':
        return [r.symbol() for r in renderer.rootRule().children()]
    if renderer.type() == 'singleSymbol':
        return [renderer.symbol()]
    if renderer.type() == 'categorizedSymbol':
        return [c.symbol() for c in renderer.categories()]
    return [r.symbol() for r in renderer.ranges()]


@pytest.mark.parametrize('name', sorted(SVG_RENDERERS))
def test_svg_marker_sizes_read_back_in_their_unit(tmp_path, name):
    svg = tmp_path / 'dot.svg'
    svg.write_text(SVG)
    layer = layer_of('point')
    layer.setRenderer(SVG_RENDERERS[name](str(svg)))
    written = [size_mm(s.symbolLayer(0)) for s in renderer_symbols(layer.renderer())]
    message, ok = layer.saveSldStyle(str(tmp_path / 'svg'))
    assert ok, message
    # the file holds pixels of 0.28 mm (no unit of measure is given)
    doc = read_dom(str(tmp_path / 'svg.sld'))
    sizes = doc.elementsByTagNameNS(NS['se'], 'Size')
    assert [round(float(sizes.at(i).toElement().text()) * MM_PER_PIXEL, 3) for i in range(sizes.count())] \
        == [round(w[0], 3) for w in written]
    other = layer_of('point')
    message, ok = other.loadSldStyle(str(tmp_path / 'svg.sld'))
    assert ok, message
    symbols = renderer_symbols(other.renderer())
    assert [s.symbolLayer(0).layerType() for s in symbols] == ['SvgMarker'] * len(written)
    assert [s.symbolLayer(0).path() for s in symbols] == [str(svg)] * len(written)
    # the same drawn size and offset as written, whichever unit holds them
    assert [size_mm(s.symbolLayer(0)) for s in symbols] == [pytest.approx(w, rel=1e-4) for w in written]
    # and the same pixels, at a print resolution (10 pixels a millimetre)
    # (within a pixel of antialiased edge: the file holds six digits)
    for before, after in zip(renderer_symbols(layer.renderer()), symbols):
        box_before, box_after = drawn_box(before), drawn_box(after)
        assert None not in box_before and None not in box_after
        assert all(abs(a - b) <= 1 for a, b in zip(sum(box_after, ()), sum(box_before, ()))), (box_after, box_before)


def drawn_box(symbol):
    """The opaque pixels' columns and rows (first, last) of the symbol drawn at (60, 60) at 10 px/mm."""
    from PyQt5.QtCore import QPointF
    from PyQt5.QtGui import QColor, QImage, QPainter
    from velm._core import VlmRenderContext
    image = QImage(120, 120, QImage.Format_ARGB32)
    image.fill(QColor(0, 0, 0, 0))
    painter = QPainter(image)
    context = VlmRenderContext.fromQPainter(painter)
    context.setScaleFactor(10.0)
    symbol.startRender(context)
    symbol.renderPoint(QPointF(60, 60), None, context)
    symbol.stopRender(context)
    painter.end()
    cols = [x for x in range(120) if any(image.pixelColor(x, y).alpha() > 128 for y in range(120))]
    rows = [y for y in range(120) if any(image.pixelColor(x, y).alpha() > 128 for x in range(120))]
    return ((cols[0], cols[-1]) if cols else None, (rows[0], rows[-1]) if rows else None)


def label_settings(field, halo_mm=None, shadow=False):
    from velm._core import VlmPalLayerSettings
    s = VlmPalLayerSettings()
    s.fieldName = field
    s.drawLabels = True
    fmt = s.format()
    if halo_mm is not None:
        buffer = fmt.buffer()
        buffer.setEnabled(True)
        buffer.setSize(halo_mm)
        fmt.setBuffer(buffer)
    if shadow:
        sh = fmt.shadow()
        sh.setEnabled(True)
        fmt.setShadow(sh)
    s.setFormat(fmt)
    return s


def label_rules(doc):
    """The SE rules that hold a TextSymbolizer."""
    found = doc.elementsByTagNameNS(NS['se'], 'Rule')
    return [found.at(i).toElement() for i in range(found.count())
            if children(found.at(i).toElement(), 'TextSymbolizer')]


def test_rule_based_labels_keep_their_filters_scales_and_halo(tmp_path):
    from velm._core import VlmRuleBasedLabeling, VlmUnitTypes
    layer = layer_of('polygon')
    layer.setRenderer(RENDERERS['single']('polygon'))
    root = VlmRuleBasedLabeling.Rule(None)
    root.appendChild(VlmRuleBasedLabeling.Rule(label_settings('kind', halo_mm=1.0), 0, 0, '"v" > 5', 'big'))
    # the labels' own scale range, inside the rule's
    narrow = label_settings('v')
    narrow.scaleVisibility = True
    narrow.maximumScale, narrow.minimumScale = 2000, 50000
    root.appendChild(VlmRuleBasedLabeling.Rule(narrow, 1000, 100000, '"kind" = \'a\'', 'a only'))
    layer.setLabeling(VlmRuleBasedLabeling(root))
    layer.setLabelsEnabled(True)
    path = str(tmp_path / 'labels')
    message, ok = layer.saveSldStyle(path)
    assert ok, message

    rules = label_rules(read_dom(path + '.sld'))
    assert len(rules) == 2
    big, only_a = rules
    comparison = children(children(big, 'Filter')[0], 'PropertyIsGreaterThan')
    assert comparison and comparison[0].text() == 'v5'
    assert not children(big, 'MinScaleDenominator') and not children(big, 'MaxScaleDenominator')
    assert [float(children(only_a, t)[0].text()) for t in ('MinScaleDenominator', 'MaxScaleDenominator')] == [2000, 50000]
    # the halo's radius in pixels (90 DPI), as the font size beside it
    radius = children(children(children(big, 'TextSymbolizer')[0], 'Halo')[0], 'Radius')[0]
    assert float(radius.text()) == pytest.approx(90 / 25.4, rel=1e-4)

    other = layer_of('polygon')
    message, ok = other.loadSldStyle(path + '.sld')
    assert ok, message
    assert type(other.labeling()) is VlmRuleBasedLabeling and other.labelsEnabled()
    read = other.labeling().rootRule().children()
    assert [r.filterExpression() for r in read] == ['"v" > 5', '"kind" = \'a\'']
    assert [(r.maximumScale(), r.minimumScale()) for r in read] == [(0, 0), (2000, 50000)]
    assert [r.settings().fieldName for r in read] == ['kind', 'v']
    buffer = read[0].settings().format().buffer()
    assert buffer.enabled()
    mm = buffer.size() * (1.0 if buffer.sizeUnit() == VlmUnitTypes.RenderMillimeters else 25.4 / 90)
    assert mm == pytest.approx(1.0, rel=1e-4)


def test_a_simple_labels_scale_range_is_written_and_read_back(tmp_path):
    from velm._core import VlmVectorLayerSimpleLabeling
    layer = layer_of('point')
    layer.setRenderer(RENDERERS['single']('point'))
    s = label_settings('kind')
    s.scaleVisibility = True
    s.maximumScale, s.minimumScale = 500, 25000
    layer.setLabeling(VlmVectorLayerSimpleLabeling(s))
    layer.setLabelsEnabled(True)
    message, ok = layer.saveSldStyle(str(tmp_path / 'simple'))
    assert ok, message
    assert message == 'Created the SLD file %s' % (tmp_path / 'simple.sld')
    other = layer_of('point')
    assert other.loadSldStyle(str(tmp_path / 'simple.sld'))[1]
    read = other.labeling().settings()
    assert type(other.labeling()) is VlmVectorLayerSimpleLabeling
    assert (read.scaleVisibility, read.maximumScale, read.minimumScale) == (True, 500, 25000)


def test_what_sld_cannot_hold_is_named_in_the_save_message(tmp_path):
    from PyQt5.QtGui import QPainter
    from velm._core import VlmProperty, VlmSymbolLayer, VlmVectorLayerSimpleLabeling
    layer = layer_of('point')
    sym = symbol('point', COLOURS[0])
    sym.symbolLayer(0).setDataDefinedProperty(VlmSymbolLayer.PropertySize, VlmProperty.fromExpression('"v" * 2'))
    layer.setRenderer(VlmSingleSymbolRenderer(sym))
    layer.setOpacity(0.5)
    layer.setBlendMode(QPainter.CompositionMode_Multiply)
    layer.setLabeling(VlmVectorLayerSimpleLabeling(label_settings('kind', shadow=True)))
    layer.setLabelsEnabled(True)
    message, ok = layer.saveSldStyle(str(tmp_path / 'lossy'))
    assert ok
    assert message.startswith('Created the SLD file %s. SLD cannot hold, and the file leaves out: ' % (tmp_path / 'lossy.sld'))
    for part in ("the layer's opacity (0.5)", "the layer's blend mode",
                 'the data-defined size of symbol layer 1 (SimpleMarker) (only the static value is written)',
                 'the shadow of the labels'):
        assert part in message
    # the file is still what SLD holds of the style
    other = layer_of('point')
    assert other.loadSldStyle(str(tmp_path / 'lossy.sld'))[1]
    assert other.renderer().symbol().color().name() == COLOURS[0]
