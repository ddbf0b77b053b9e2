"""The vector file writer where its options meet the data: an extent tests the geometry, not its
box; values appended into narrower fields are converted as OGR converts them, with OGR's warning
passed on; feature styles follow the symbol (every simple symbol layer gives its OGR style) and
are computed from the layer's own features also when no attribute is written. Each case is
compared with what osgeo.ogr or ogr2ogr writes from the same data."""

import os

import pytest
from osgeo import gdal, ogr, osr
from PyQt5.QtCore import QVariant, Qt
from PyQt5.QtGui import QColor

from velm._core import (VlmCategorizedSymbolRenderer, VlmCoordinateReferenceSystem, VlmCoordinateTransform,
                        VlmCoordinateTransformContext, VlmFeature, VlmFillSymbol, VlmGeometry, VlmLineSymbol,
                        VlmMarkerSymbol, VlmRectangle, VlmRendererCategory, VlmSimpleFillSymbolLayer,
                        VlmSimpleLineSymbolLayer, VlmSimpleMarkerSymbolLayer, VlmSingleSymbolRenderer,
                        VlmVectorFileWriter as W, VlmVectorLayer)

gdal.UseExceptions()

# A line whose box meets the rectangle (0 0, 10 10) while the line passes beside it, one that
# bends around its corner, one inside, one that crosses an edge, one far away.
SHAPES = [
    ('beside', 'LINESTRING (8 14, 14 8)'),
    ('corner', 'LINESTRING (9 11, 11 11, 11 9)'),
    ('inside', 'LINESTRING (1 1, 2 2)'),
    ('crossing', 'LINESTRING (-5 5, 5 5)'),
    ('far', 'LINESTRING (30 30, 31 31)'),
]


def shapes_layer(crs='EPSG:4326'):
    layer = VlmVectorLayer(f'LineString?crs={crs}&field=key:string', 'shapes', 'memory')
    feats = []
    for key, wkt in SHAPES:
        f = VlmFeature(layer.fields())
        f.setAttributes([key])
        f.setGeometry(VlmGeometry.fromWkt(wkt))
        feats.append(f)
    assert layer.dataProvider().addFeatures(feats) and layer.featureCount() == len(SHAPES)
    return layer


def ogr_source(path, rows, fields, geom=ogr.wkbUnknown, epsg=4326):
    ds = ogr.GetDriverByName('GPKG').CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(epsg)
    lyr = ds.CreateLayer('src', srs, geom)
    for name, kind in fields:
        lyr.CreateField(ogr.FieldDefn(name, kind))
    for values, wkt in rows:
        f = ogr.Feature(lyr.GetLayerDefn())
        for (name, _), v in zip(fields, values):
            f.SetField(name, v)
        if wkt:
            f.SetGeometry(ogr.CreateGeometryFromWkt(wkt))
        lyr.CreateFeature(f)
    ds = None
    return path


def keys(path, field='key'):
    ds = ogr.Open(path)
    return sorted(f.GetField(field) for f in ds.GetLayer(0))


@pytest.mark.parametrize('with_transform', [False, True])
def test_extent_keeps_the_features_whose_geometry_meets_it(tmp_path, with_transform):
    layer = shapes_layer()
    src = ogr_source(str(tmp_path / 'src.gpkg'), [((k,), w) for k, w in SHAPES], [('key', ogr.OFTString)],
                     ogr.wkbLineString)
    o = W.SaveVectorOptions()
    o.layerName = 'out'
    extent = (0, 0, 10, 10)
    peer = dict(format='GPKG', layerName='out', spatFilter=extent)
    if with_transform:
        # the extent is given in the output's system
        wgs84, merc = VlmCoordinateReferenceSystem('EPSG:4326'), VlmCoordinateReferenceSystem('EPSG:3857')
        o.ct = VlmCoordinateTransform(wgs84, merc, VlmCoordinateTransformContext())
        extent = (0, 0, 1113194.9079327357, 1118889.9748579594)
        peer.update(dstSRS='EPSG:3857', spatFilter=extent, spatSRS='EPSG:3857')
    o.filterExtent = VlmRectangle(*extent)
    ours, theirs = str(tmp_path / 'ours.gpkg'), str(tmp_path / 'theirs.gpkg')
    assert W.writeAsVectorFormat(layer, ours, o) == (W.NoError, '')
    gdal.VectorTranslate(theirs, src, **peer)
    assert keys(ours) == keys(theirs) == ['crossing', 'inside']


NARROW_ROWS = [
    # key, a 64-bit integer, a real, a text: into 32-bit integer fields of the same names
    (('in range', 7, 1.0, '12'), 'POINT (0 0)'),
    (('too big', 5000000007, 0.5, '3.9'), 'POINT (1 0)'),
    (('too small', -5000000007, 2.5, 'x'), 'POINT (2 0)'),
    (('negative', -3, -2.5, '-4'), 'POINT (3 0)'),
]


def test_append_into_narrower_fields_converts_as_ogr_and_says_so(tmp_path):
    fields = [('key', ogr.OFTString), ('big', ogr.OFTInteger64), ('ratio', ogr.OFTReal), ('text', ogr.OFTString)]
    src = ogr_source(str(tmp_path / 'src.gpkg'), NARROW_ROWS, fields, ogr.wkbPoint)
    targets = []
    for side in ('ours', 'theirs'):
        path = str(tmp_path / f'{side}.gpkg')
        narrow = [('key', ogr.OFTString), ('big', ogr.OFTInteger), ('ratio', ogr.OFTInteger), ('text', ogr.OFTInteger)]
        ogr_source(path, [], narrow, ogr.wkbPoint)
        targets.append(path)
    layer = VlmVectorLayer(f'{src}|layername=src', 'src', 'ogr')
    assert [layer.fields().field(i).type() for i in range(4)] == [QVariant.String, QVariant.LongLong,
                                                                   QVariant.Double, QVariant.String]
    o = W.SaveVectorOptions()
    o.layerName = 'src'
    o.actionOnExistingFile = W.AppendToLayerNoNewFields
    error, message = W.writeAsVectorFormat(layer, targets[0], o)
    gdal.PushErrorHandler('CPLQuietErrorHandler')
    try:
        gdal.VectorTranslate(targets[1], src, accessMode='append', layerName='src')
    finally:
        gdal.PopErrorHandler()

    def rows(path):
        ds = ogr.Open(path)
        return {f.GetField('key'): (f.GetField('big'), f.GetField('ratio'), f.GetField('text')) for f in ds.GetLayer(0)}
    ours, theirs = rows(targets[0]), rows(targets[1])
    assert ours == theirs
    assert ours['too big'] == (2147483647, 0, 3) and ours['too small'][:2] == (-2147483648, 2)
    # written, and the message names the field, the value and OGR's warning
    assert error == W.NoError
    assert 'big' in message and '5000000007' in message and 'overflow' in message.lower(), message


def test_append_of_values_that_fit_writes_no_message(tmp_path):
    fields = [('key', ogr.OFTString), ('big', ogr.OFTInteger64)]
    src = ogr_source(str(tmp_path / 'src.gpkg'), [(('a', 5), 'POINT (0 0)')], fields, ogr.wkbPoint)
    target = ogr_source(str(tmp_path / 't.gpkg'), [], [('key', ogr.OFTString), ('big', ogr.OFTInteger)], ogr.wkbPoint)
    o = W.SaveVectorOptions()
    o.layerName = 'src'
    o.actionOnExistingFile = W.AppendToLayerNoNewFields
    layer = VlmVectorLayer(f'{src}|layername=src', 'src', 'ogr')
    assert W.writeAsVectorFormat(layer, target, o) == (W.NoError, '')
    ds = ogr.Open(target)
    assert [f.GetField('big') for f in ds.GetLayer(0)] == [5]


# ------------------------------------------------------------------------------- styles

def styles_of(path):
    ds = ogr.Open(path)
    lyr = ds.GetLayer(0)
    return {f.GetField('key') if lyr.GetLayerDefn().GetFieldIndex('key') >= 0 else f.GetFID(): f.GetStyleString()
            for f in lyr}


def written_by_ogr(path, driver, geometry, styles):
    """A file osgeo.ogr writes with the given OGR style strings, one feature each."""
    ds = ogr.GetDriverByName(driver).CreateDataSource(path)
    lyr = ds.CreateLayer('styled', None, geometry)
    lyr.CreateField(ogr.FieldDefn('key', ogr.OFTString))
    for key, (wkt, style) in styles.items():
        f = ogr.Feature(lyr.GetLayerDefn())
        f.SetField('key', key)
        f.SetGeometry(ogr.CreateGeometryFromWkt(wkt))
        f.SetStyleString(style)
        lyr.CreateFeature(f)
    ds = None


SQUARE = 'POLYGON ((0 0,1 0,1 1,0 1,0 0))'


@pytest.mark.parametrize('driver, ext', [('MapInfo File', 'tab'), ('KML', 'kml')])
def test_fill_style_keeps_the_outline_colour(tmp_path, driver, ext):
    layer = VlmVectorLayer('Polygon?crs=EPSG:4326&field=key:string', 'styled', 'memory')
    f = VlmFeature(layer.fields())
    f.setAttributes(['a'])
    f.setGeometry(VlmGeometry.fromWkt(SQUARE))
    assert layer.dataProvider().addFeature(f)
    symbol = VlmFillSymbol.createSimple({'color': '255,0,0', 'outline_color': '0,0,255', 'outline_width': '0.5'})
    layer.setRenderer(VlmSingleSymbolRenderer(symbol))
    ours, theirs = str(tmp_path / f'ours.{ext}'), str(tmp_path / f'theirs.{ext}')
    o = W.SaveVectorOptions()
    o.driverName = driver
    o.symbologyExport = W.FeatureSymbology
    assert W.writeAsVectorFormat(layer, ours, o)[0] == W.NoError
    written_by_ogr(theirs, driver, ogr.wkbPolygon, {'a': (SQUARE, 'BRUSH(fc:#ff0000);PEN(c:#0000ff,w:0.5mm)')})
    assert styles_of(ours) == styles_of(theirs)
    assert '#0000ff' in styles_of(ours)['a'].lower()


def test_every_symbol_layer_gives_a_style(tmp_path):
    # a gradient fill, which has no OGR style of its own, under a simple line outline
    from velm._core import VlmGradientFillSymbolLayer
    layer = VlmVectorLayer('Polygon?crs=EPSG:4326&field=key:string', 'styled', 'memory')
    f = VlmFeature(layer.fields())
    f.setAttributes(['a'])
    f.setGeometry(VlmGeometry.fromWkt(SQUARE))
    assert layer.dataProvider().addFeature(f)
    symbol = VlmFillSymbol.createSimple({})
    symbol.deleteSymbolLayer(0)
    assert symbol.appendSymbolLayer(VlmGradientFillSymbolLayer(QColor(255, 0, 0), QColor(0, 0, 255)))
    assert symbol.appendSymbolLayer(VlmSimpleLineSymbolLayer(QColor(0, 255, 0), 0.5))
    layer.setRenderer(VlmSingleSymbolRenderer(symbol))
    ours, theirs = str(tmp_path / 'ours.tab'), str(tmp_path / 'theirs.tab')
    o = W.SaveVectorOptions()
    o.driverName = 'MapInfo File'
    o.symbologyExport = W.FeatureSymbology
    assert W.writeAsVectorFormat(layer, ours, o)[0] == W.NoError
    written_by_ogr(theirs, 'MapInfo File', ogr.wkbPolygon, {'a': (SQUARE, 'BRUSH(fc:#ff0000);PEN(c:#00ff00,w:0.5mm)')})
    assert styles_of(ours) == styles_of(theirs)


def test_simple_symbol_layers_give_their_ogr_styles():
    fill = VlmSimpleFillSymbolLayer(QColor(255, 0, 0), Qt.SolidPattern, QColor(0, 0, 255), Qt.SolidLine, 0.5)
    assert fill.ogrFeatureStyle(1, 1) == 'BRUSH(fc:#ff0000ff);PEN(c:#0000ffff,w:0.5mm,cap:b,j:b)'
    fill.setBrushStyle(Qt.NoBrush)
    assert fill.ogrFeatureStyle(1, 1) == 'PEN(c:#0000ffff,w:0.5mm,cap:b,j:b)'
    fill.setBrushStyle(Qt.HorPattern)
    fill.setStrokeStyle(Qt.NoPen)
    assert fill.ogrFeatureStyle(1, 1) == 'BRUSH(fc:#ff0000ff,id:"ogr-brush-2")'
    line = VlmSimpleLineSymbolLayer(QColor(0, 255, 0), 1.0, Qt.DashLine)
    assert line.ogrFeatureStyle(2, 1) == 'PEN(c:#00ff00ff,w:2mm,p:"8mm 4mm",cap:p,j:b)'
    line.setPenStyle(Qt.NoPen)
    assert line.ogrFeatureStyle(1, 1) == ''
    marker = VlmSimpleMarkerSymbolLayer(VlmSimpleMarkerSymbolLayer.Square, 3.0)
    assert marker.ogrFeatureStyle(1, 1) == 'SYMBOL(id:"ogr-sym-5",c:#ff0000ff,s:3mm,o:#232323ff)'
    # a symbol made of two layers gives both, in order, through the writer
    symbol = VlmLineSymbol.createSimple({'line_color': '0,0,0', 'line_width': '2'})
    symbol.appendSymbolLayer(VlmSimpleLineSymbolLayer(QColor(255, 255, 0), 0.5))
    assert [symbol.symbolLayer(i).ogrFeatureStyle(1, 1)[:14] for i in range(2)] == ['PEN(c:#000000f', 'PEN(c:#ffff00f']


CATEGORIES = [('north', '255,0,0'), ('south', '0,0,255'), (None, '0,255,0')]


@pytest.mark.parametrize('skip, attributes', [(False, None), (True, None), (False, ['key'])])
def test_categorized_styles_come_from_the_features_own_attributes(tmp_path, skip, attributes):
    zones = {'a': 'north', 'b': 'south', 'c': None, 'd': 'north'}
    rows = [((key, zone), f'POLYGON (({i} 0,{i + 1} 0,{i + 1} 1,{i} 1,{i} 0))') for i, (key, zone) in enumerate(zones.items())]
    # a file read by the "ogr" provider, which reads only the attributes a request asks for
    src = ogr_source(str(tmp_path / 'src.gpkg'), rows, [('key', ogr.OFTString), ('zone', ogr.OFTString)], ogr.wkbPolygon)
    layer = VlmVectorLayer(f'{src}|layername=src', 'src', 'ogr')
    cats = [VlmRendererCategory(value, VlmFillSymbol.createSimple({'color': c, 'outline_color': c}), str(value))
            for value, c in CATEGORIES]
    layer.setRenderer(VlmCategorizedSymbolRenderer('zone', cats))
    o = W.SaveVectorOptions()
    o.driverName = 'MapInfo File'
    o.symbologyExport = W.FeatureSymbology
    o.skipAttributeCreation = skip
    if attributes:
        o.attributes = [layer.fields().indexOf(n) for n in attributes]
    ours, theirs = str(tmp_path / 'ours.tab'), str(tmp_path / 'theirs.tab')
    assert W.writeAsVectorFormat(layer, ours, o)[0] == W.NoError
    hexes = {'north': '#ff0000', 'south': '#0000ff', None: '#00ff00'}
    written_by_ogr(theirs, 'MapInfo File', ogr.wkbPolygon,
                   {k: (f'POLYGON (({i} 0,{i + 1} 0,{i + 1} 1,{i} 1,{i} 0))', f'BRUSH(fc:{hexes[z]});PEN(c:{hexes[z]},w:0.26mm)')
                    for i, (k, z) in enumerate(zones.items())})
    # without a key field the features are in the order written
    ds = ogr.Open(ours)
    got = [f.GetStyleString() for f in ds.GetLayer(0)]
    ds = ogr.Open(theirs)
    expected = [f.GetStyleString() for f in ds.GetLayer(0)]
    assert got == expected


# ------------------------------------------------------------------------------- sub-types

def typed_source(path):
    ds = ogr.GetDriverByName('GPKG').CreateDataSource(path)
    lyr = ds.CreateLayer('src', None, ogr.wkbPoint)
    for name, kind, sub in [('small', ogr.OFTInteger, ogr.OFSTInt16), ('f32', ogr.OFTReal, ogr.OFSTFloat32),
                            ('doc', ogr.OFTString, ogr.OFSTJSON), ('flag', ogr.OFTInteger, ogr.OFSTBoolean)]:
        fd = ogr.FieldDefn(name, kind)
        fd.SetSubType(sub)
        lyr.CreateField(fd)
    f = ogr.Feature(lyr.GetLayerDefn())
    f.SetField('small', -7)
    f.SetField('f32', 1.5)
    f.SetField('doc', '{"a": [1, 2]}')
    f.SetField('flag', 1)
    f.SetGeometry(ogr.CreateGeometryFromWkt('POINT (1 2)'))
    lyr.CreateFeature(f)
    ds = None
    return path


def field_types(path):
    ds = ogr.Open(path)
    defn = ds.GetLayer(0).GetLayerDefn()
    return [(defn.GetFieldDefn(i).GetName(), defn.GetFieldDefn(i).GetTypeName(),
             ogr.GetFieldSubTypeName(defn.GetFieldDefn(i).GetSubType())) for i in range(defn.GetFieldCount())]


@pytest.mark.parametrize('driver, ext', [('GPKG', 'gpkg'), ('SQLite', 'sqlite'), ('GeoJSON', 'geojson'),
                                         ('ESRI Shapefile', 'shp')])
@pytest.mark.parametrize('how', ['writer', 'exporter'])
def test_ogr_sub_types_are_kept_where_the_format_takes_them(tmp_path, driver, ext, how):
    from velm._core import VlmVectorLayerExporter as E
    src = typed_source(str(tmp_path / 'src.gpkg'))
    layer = VlmVectorLayer(f'{src}|layername=src', 'src', 'ogr')
    ours, theirs = str(tmp_path / f'ours.{ext}'), str(tmp_path / f'theirs.{ext}')
    if how == 'writer':
        o = W.SaveVectorOptions()
        o.driverName = driver
        assert W.writeAsVectorFormat(layer, ours, o)[0] == W.NoError
    else:
        assert E.exportLayer(layer, ours, 'ogr', layer.crs(), options={'driverName': driver})[0] == E.NoError
    gdal.VectorTranslate(theirs, src, format=driver)
    assert field_types(ours) == field_types(theirs)
    if driver == 'GPKG':
        assert [t[2] for t in field_types(ours)] == ['Int16', 'Float32', 'JSON', 'Boolean']
