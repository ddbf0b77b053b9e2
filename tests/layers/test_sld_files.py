"""SLD files of vector layers as a standard XML reader reads them, and read back into the
renderer that wrote them: single symbols, categories and graduated classes of polygons and
lines; a style SLD cannot hold is refused, not written empty."""

import os
from xml.etree import ElementTree

import pytest
from PyQt5.QtGui import QColor

from velm._core import (VlmCategorizedSymbolRenderer, VlmFeature, VlmFillSymbol, VlmGeometry,
                        VlmGraduatedSymbolRenderer, VlmLineSymbol, VlmRendererCategory,
                        VlmRendererRange, VlmSingleSymbolRenderer, VlmVectorLayer)

NS = {'sld': 'http://www.opengis.net/sld', 'se': 'http://www.opengis.net/se', 'ogc': 'http://www.opengis.net/ogc'}
COLOURS = ['#ff0000', '#00aa00', '#0000ff']


def layer_of(kind):
    geometry = 'Polygon' if kind == 'polygon' else 'LineString'
    layer = VlmVectorLayer('%s?crs=EPSG:4326&field=kind:string&field=v:double' % geometry, 'blocks', 'memory')
    features = []
    for i in range(6):
        f = VlmFeature(layer.fields())
        wkt = 'POLYGON((%d 0,%d 0,%d 1,%d 1,%d 0))' % (i, i + 1, i + 1, i, i) if kind == 'polygon' else 'LINESTRING(%d 0,%d 1)' % (i, i + 1)
        f.setGeometry(VlmGeometry.fromWkt(wkt))
        f.setAttributes(['abc'[i % 3], i * 2.0])
        features.append(f)
    assert layer.dataProvider().addFeatures(features)[0]
    return layer


def symbol(kind, colour):
    if kind == 'polygon':
        return VlmFillSymbol.createSimple({'color': colour, 'outline_color': '0,0,0,255'})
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


@pytest.mark.parametrize('kind', ['polygon', 'line'])
@pytest.mark.parametrize('name', sorted(RENDERERS))
def test_the_sld_file_holds_the_renderers_rules_and_reads_back(tmp_path, kind, name):
    layer = layer_of(kind)
    layer.setRenderer(RENDERERS[name](kind))
    expected = classes(layer.renderer())
    path = str(tmp_path / 'style')
    message, ok = layer.saveSldStyle(path)
    assert ok, message

    # what an XML reader finds: one rule a class, each with its symbolizer in the class's colour
    tree = ElementTree.parse(path + '.sld')
    rules = tree.getroot().findall('.//se:Rule', NS)
    assert len(rules) == len(expected[1])
    symbolizer = 'se:PolygonSymbolizer' if kind == 'polygon' else 'se:LineSymbolizer'
    parameter = 'fill' if kind == 'polygon' else 'stroke'
    for rule, (_, _, colour) in zip(rules, expected[1]):
        found = rule.find(symbolizer, NS)
        assert found is not None, ElementTree.tostring(rule)
        values = [p.text for p in found.iter('{%s}SvgParameter' % NS['se']) if p.get('name') == parameter]
        assert colour in values

    other = layer_of(kind)
    message, ok = other.loadSldStyle(path + '.sld')
    assert ok, message
    assert classes(other.renderer()) == expected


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
    assert ok is False and 'raster' in message
    assert not os.path.exists(str(tmp_path / 'r.sld'))
