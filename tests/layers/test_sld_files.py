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
