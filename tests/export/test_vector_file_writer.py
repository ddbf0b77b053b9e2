"""The vector file writer: whole-layer writes to the main formats read back with osgeo.ogr,
reprojection, options, appends, a writer fed features, Python subclasses and converters,
errors."""

import os

import pytest
from osgeo import ogr, osr
from PyQt5.QtCore import QVariant

from conftest import POINTS, make_layer
from velm._core import (VlmCoordinateReferenceSystem, VlmCoordinateTransform, VlmCoordinateTransformContext,
                        VlmFeature, VlmFeedback, VlmField, VlmFields, VlmGeometry, VlmRectangle,
                        VlmVectorFileWriter as W, VlmWkbTypes)


def open_layer(path):
    # The data set must outlive its layer object (osgeo does not keep it alive).
    ds = ogr.Open(path)
    assert ds is not None, path
    return ds, ds.GetLayer(0)


def read(path, layer=0):
    ds = ogr.Open(path)
    assert ds is not None, path
    lyr = ds.GetLayer(layer) if isinstance(layer, int) else ds.GetLayerByName(layer)
    rows = []
    for f in lyr:
        g = f.GetGeometryRef()
        rows.append((f.GetField('name'), f.GetField('count'), f.GetField('value'),
                     g.ExportToIsoWkt() if g else None))
    return ds, lyr, rows


def expected(rows=POINTS):
    return [(n, c, v, w) for n, c, v, w in rows]


@pytest.mark.parametrize('driver, suffix', [
    ('GPKG', 'gpkg'), ('GeoJSON', 'geojson'), ('ESRI Shapefile', 'shp'), ('FlatGeobuf', 'fgb'),
    ('GML', 'gml'), ('KML', 'kml'), ('CSV', 'csv'),
])
def test_whole_layer_reads_back_with_ogr(tmp_path, points, driver, suffix):
    path = str(tmp_path / f'out.{suffix}')
    options = ['GEOMETRY=AS_WKT'] if driver == 'CSV' else []
    assert W.writeAsVectorFormat(points, path, 'UTF-8', driverName=driver, layerOptions=options) == (W.NoError, '')
    ds, lyr, rows = read(path)
    if driver == 'CSV':
        lyr.ResetReading()
        rows = [r[:3] + (f.GetField('WKT'),) for r, f in zip(rows, lyr)]
    rows.sort(key=lambda r: r[0])     # FlatGeobuf orders features along its spatial index
    assert [r[0] for r in rows] == [p[0] for p in POINTS]
    geoms = [ogr.CreateGeometryFromWkt(r[3]) for r in rows]
    for g, p in zip(geoms, POINTS):
        assert (g.GetX(), g.GetY()) == ogr.CreateGeometryFromWkt(p[3]).GetPoint_2D()
    if driver in ('GPKG', 'GeoJSON', 'ESRI Shapefile', 'FlatGeobuf'):
        assert [int(r[1]) for r in rows] == [1, 2, 3]
        assert rows[2][2] is None and float(rows[0][2]) == 0.5
        assert lyr.GetSpatialRef().GetAuthorityCode(None) == '4326'


def test_default_driver_is_geopackage_and_types_are_kept(tmp_path, points):
    path = str(tmp_path / 'default')
    assert W.writeAsVectorFormat(points, path, 'UTF-8', newFilename='ignored') == (W.NoError, '')
    ds = ogr.Open(path + '.gpkg')
    assert ds.GetDriver().GetName() == 'GPKG'
    # another format's extension is no choice of format: the driver's own is appended to it
    for name, written in (('out.shp', 'out.shp.gpkg'), ('out.GPKG', 'out.GPKG')):
        assert W.writeAsVectorFormat(points, str(tmp_path / name), 'UTF-8') == (W.NoError, '')
        assert ogr.Open(str(tmp_path / written)).GetDriver().GetName() == 'GPKG'
    assert not os.path.exists(str(tmp_path / 'out.shp'))
    defn = ds.GetLayer(0).GetLayerDefn()
    types = [defn.GetFieldDefn(i).GetType() for i in range(defn.GetFieldCount())]
    assert types == [ogr.OFTString, ogr.OFTInteger, ogr.OFTReal]


def test_overloads_select_by_the_fourth_argument(tmp_path, points):
    wgs84 = VlmCoordinateReferenceSystem('EPSG:4326')
    merc = VlmCoordinateReferenceSystem('EPSG:3857')
    ct = VlmCoordinateTransform(wgs84, merc, VlmCoordinateTransformContext())
    a, b = str(tmp_path / 'crs.gpkg'), str(tmp_path / 'ct.gpkg')
    assert W.writeAsVectorFormat(points, a, 'UTF-8', merc) == (W.NoError, '')
    assert W.writeAsVectorFormat(points, b, 'UTF-8', ct) == (W.NoError, '')
    for path in (a, b):
        _, lyr, rows = read(path)
        assert lyr.GetSpatialRef().GetAuthorityCode(None) == '3857'
        x = ogr.CreateGeometryFromWkt(rows[0][3]).GetX()
        assert x == pytest.approx(1113194.9, abs=1)
    with pytest.raises(TypeError):
        W.writeAsVectorFormat(points, a, 'UTF-8', None)


def test_save_options_filter_attributes_and_geometry_type(tmp_path, points):
    o = W.SaveVectorOptions()
    o.driverName = 'GPKG'
    o.layerName = 'subset'
    o.attributes = [2, 0]
    o.filterExtent = VlmRectangle(10.5, 20.5, 13, 23)
    o.forceMulti = True
    path = str(tmp_path / 'opts.gpkg')
    assert W.writeAsVectorFormat(points, path, o) == (W.NoError, '')
    ds = ogr.Open(path)
    lyr = ds.GetLayerByName('subset')
    defn = lyr.GetLayerDefn()
    assert [defn.GetFieldDefn(i).GetName() for i in range(defn.GetFieldCount())] == ['value', 'name']
    feats = list(lyr)
    assert [f.GetField('name') for f in feats] == ['beta', 'gämma "q"']
    assert feats[0].GetGeometryRef().GetGeometryName() == 'MULTIPOINT'


def test_only_selected_and_skip_attributes(tmp_path, points):
    ids = sorted(f.id() for f in points.getFeatures())
    points.selectByIds([ids[1]])
    path = str(tmp_path / 'sel.gpkg')
    assert W.writeAsVectorFormat(points, path, 'UTF-8', onlySelected=True, skipAttributeCreation=True)[0] == W.NoError
    ds = ogr.Open(path)
    lyr = ds.GetLayer(0)
    assert lyr.GetFeatureCount() == 1 and lyr.GetLayerDefn().GetFieldCount() == 0
    assert lyr.GetNextFeature().GetGeometryRef().ExportToWkt() == 'POINT (11 21)'


def test_append_to_existing_geopackage_layer(tmp_path, points):
    path = str(tmp_path / 'app.gpkg')
    o = W.SaveVectorOptions()
    o.layerName = 'pts'
    assert W.writeAsVectorFormat(points, path, o)[0] == W.NoError
    other = make_layer(rows=[('delta', 4, 4.5, 'POINT (1 2)')])
    o.actionOnExistingFile = W.AppendToLayerNoNewFields
    assert W.writeAsVectorFormat(other, path, o)[0] == W.NoError
    o.layerName = 'second'
    o.actionOnExistingFile = W.CreateOrOverwriteLayer
    assert W.writeAsVectorFormat(other, path, o)[0] == W.NoError
    ds = ogr.Open(path)
    assert sorted(ds.GetLayer(i).GetName() for i in range(ds.GetLayerCount())) == ['pts', 'second']
    assert [f.GetField('name') for f in ds.GetLayerByName('pts')] == ['alpha', 'beta', 'gämma "q"', 'delta']
    assert W.targetLayerExists(path, 'second') and not W.targetLayerExists(path, 'nope')
    caps = W.editionCapabilities(path)
    assert caps & W.CanAddNewLayer and caps & W.CanAppendToExistingLayer
    assert not W.areThereNewFieldsToCreate(path, 'pts', points, [0, 1])


def test_dataset_and_layer_creation_options_reach_ogr(tmp_path, points):
    path = str(tmp_path / 'o.gpkg')
    assert W.writeAsVectorFormat(points, path, 'UTF-8', layerOptions=['GEOMETRY_NAME=shape', 'FID=myid'])[0] == W.NoError
    ds, lyr = open_layer(path)
    assert lyr.GetGeometryColumn() == 'shape' and lyr.GetFIDColumn() == 'myid'
    path = str(tmp_path / 'o.geojson')
    assert W.writeAsVectorFormat(points, path, 'UTF-8', driverName='GeoJSON', layerOptions=['COORDINATE_PRECISION=1'],
                                 destCRS=VlmCoordinateReferenceSystem('EPSG:3857'))[0] == W.NoError
    assert '1113194.9,' in open(path).read()


@pytest.mark.parametrize('args, code', [
    (dict(driverName='NoSuchDriver'), W.ErrDriverNotFound),
    (dict(), W.ErrCreateDataSource),
])
def test_errors_are_codes_and_messages(tmp_path, points, args, code):
    path = str(tmp_path / 'missing' / 'dir' / 'x.gpkg') if code == W.ErrCreateDataSource else str(tmp_path / 'x.gpkg')
    err, msg = W.writeAsVectorFormat(points, path, 'UTF-8', **args)
    assert err == code and msg


def test_invalid_layer(tmp_path):
    assert W.writeAsVectorFormat(None, str(tmp_path / 'x.gpkg'), 'UTF-8')[0] == W.ErrInvalidLayer


def test_canceled_write_leaves_no_file(tmp_path, points):
    feedback = VlmFeedback()
    feedback.cancel()
    o = W.SaveVectorOptions()
    o.feedback = feedback
    path = str(tmp_path / 'c.gpkg')
    err, msg = W.writeAsVectorFormat(points, path, o)
    assert err == W.Canceled and msg
    assert not os.path.exists(path)


def fields():
    fs = VlmFields()
    fs.append(VlmField('name', QVariant.String))
    fs.append(VlmField('n', QVariant.LongLong))
    return fs


def test_writer_instance_fed_features(tmp_path):
    path = str(tmp_path / 'w.gpkg')
    w = W(path, 'UTF-8', fields(), VlmWkbTypes.LineString, VlmCoordinateReferenceSystem('EPSG:32633'))
    assert w.hasError() == W.NoError and w.errorMessage() == ''
    f = VlmFeature(fields())
    f.setAttributes(['one', 2 ** 40])
    f.setGeometry(VlmGeometry.fromWkt('LINESTRING (0 0, 1 1)'))
    assert w.addFeature(f)
    g = VlmFeature(fields())
    g.setAttributes(['two', None])
    assert w.addFeatures([g])
    w.setSymbologyExport(W.FeatureSymbology)
    assert w.symbologyExport() == W.FeatureSymbology
    w.setSymbologyScale(1000.0)
    assert w.symbologyScale() == 1000.0
    del w
    ds, lyr = open_layer(path)
    rows = [(x.GetField('name'), x.GetField('n'), x.GetGeometryRef() and x.GetGeometryRef().ExportToWkt()) for x in lyr]
    assert rows == [('one', 2 ** 40, 'LINESTRING (0 0,1 1)'), ('two', None, None)]
    assert lyr.GetSpatialRef().GetAuthorityCode(None) == '32633'


def test_writer_constructor_errors(tmp_path):
    w = W(str(tmp_path / 'x'), 'UTF-8', fields(), VlmWkbTypes.Point, driverName='Bogus')
    assert w.hasError() == W.ErrDriverNotFound and w.errorMessage()
    assert not w.addFeature(VlmFeature(fields()))
    with pytest.raises(TypeError):
        W(str(tmp_path / 'y.gpkg'), 'UTF-8', None, VlmWkbTypes.Point)


def test_python_subclass_intercepts_features(tmp_path, points, excepthook):
    seen = []

    class Sink(W):
        def addFeature(self, feature, *flags):
            seen.append(feature.attribute(0))
            return super().addFeature(feature, *flags)

    path = str(tmp_path / 'sub.gpkg')
    w = Sink(path, 'UTF-8', points.fields(), VlmWkbTypes.Point)
    assert w.addFeatures(points.getFeatures())   # the library's feature-by-feature path
    assert w.flushBuffer()
    del w
    assert seen == [p[0] for p in POINTS]
    ds, lyr = open_layer(path)
    assert lyr.GetFeatureCount() == 3

    class Failing(W):
        def addFeature(self, feature, *flags):
            raise RuntimeError('no')

    w = Failing(str(tmp_path / 'f.gpkg'), 'UTF-8', points.fields(), VlmWkbTypes.Point)
    assert w.addFeatures(points.getFeatures()) is False
    assert excepthook and excepthook[0][0] is RuntimeError


def test_field_value_converter_is_called_for_each_value(tmp_path, points):
    calls = []

    class Upper(W.FieldValueConverter):
        def fieldDefinition(self, field):
            f = VlmField(field)
            if field.name() == 'count':
                f.setName('count_text')
                f.setType(QVariant.String)
            return f

        def convert(self, index, value):
            calls.append(index)
            if index == 0:
                return value.upper()
            if index == 1:
                return f'#{value}'
            return value

    path = str(tmp_path / 'conv.gpkg')
    err = W.writeAsVectorFormat(points, path, 'UTF-8', fieldValueConverter=Upper(), attributes=[0, 1])
    assert err == (W.NoError, '')
    ds, lyr = open_layer(path)
    assert [(f.GetField('name'), f.GetField('count_text')) for f in lyr] == [
        ('ALPHA', '#1'), ('BETA', '#2'), ('GÄMMA "Q"', '#3')]
    assert sorted(set(calls)) == [0, 1]


@pytest.mark.parametrize('method', ['convert', 'fieldDefinition'])
def test_failing_converter_fails_the_write(tmp_path, points, excepthook, method):
    class Bad(W.FieldValueConverter):
        pass

    def boom(self, *args):
        raise ValueError('converter broke')

    setattr(Bad, method, boom)
    err, msg = W.writeAsVectorFormat(points, str(tmp_path / 'bad.gpkg'), 'UTF-8', fieldValueConverter=Bad())
    assert err in (W.ErrFeatureWriteFailed, W.ErrAttributeCreationFailed)
    assert 'converter broke' in msg
    assert excepthook[0][0] is ValueError


def test_converter_base_behaviour_and_clone():
    c = W.FieldValueConverter()
    assert c.convert(0, 5) == 5
    f = VlmField('a', QVariant.Int)
    assert c.fieldDefinition(f) == f

    class Sub(W.FieldValueConverter):
        def clone(self):
            return Sub()

    clone = Sub().clone()
    assert isinstance(clone, W.FieldValueConverter)
    assert type(W.FieldValueConverter.clone(Sub())) is W.FieldValueConverter


def test_save_options_record(points):
    o = W.SaveVectorOptions()
    e = o.filterExtent
    e.setXMinimum(5)
    assert o.filterExtent.xMinimum() == 5
    o.attributes.append(3)
    assert o.attributes == []
    o.attributes = [3]
    assert o.attributes == [3]
    conv = W.FieldValueConverter()
    o.fieldValueConverter = conv
    p = W.SaveVectorOptions(o)
    assert p.fieldValueConverter is conv
    assert p.filterExtent is not o.filterExtent and p.filterExtent.xMinimum() == 5
    with pytest.raises(TypeError):
        o.ct = None
    o.feedback = None
    assert o.feedback is None


def test_converter_held_only_by_the_options_stays_alive(tmp_path, points):
    class Tag(W.FieldValueConverter):
        def convert(self, index, value):
            return f'<{value}>' if index == 0 else value

    o = W.SaveVectorOptions()
    o.fieldValueConverter = Tag()   # no other reference
    import gc
    gc.collect()
    path = str(tmp_path / 'kept.gpkg')
    assert W.writeAsVectorFormat(points, path, o)[0] == W.NoError
    ds, lyr = open_layer(path)
    assert [f.GetField('name') for f in lyr][0] == '<alpha>'


def test_driver_lists_and_helpers(tmp_path):
    drivers = W.ogrDriverList()
    names = [d.driverName for d in drivers]
    assert names[:2] == ['GPKG', 'ESRI Shapefile']
    assert {'GeoJSON', 'FlatGeobuf', 'CSV', 'KML', 'GML', 'SpatiaLite'} <= set(names)
    assert 'XLSX' not in [d.driverName for d in W.ogrDriverList(W.SortRecommended | W.SkipNonSpatialFormats)]
    exts = W.supportedFormatExtensions()
    assert exts[:2] == ['gpkg', 'shp'] and 'geojson' in exts
    formats = {f.driverName: f for f in W.supportedFiltersAndFormats()}
    assert '*.gpkg' in formats['GPKG'].globs and '*.gpkg' in formats['GPKG'].filterString
    assert 'GeoPackage' in W.fileFilterString() and ';;' in W.fileFilterString()
    assert W.filterForDriver('GPKG').startswith('GeoPackage (*.gpkg')
    assert W.driverForExtension('.shp') == 'ESRI Shapefile' and W.driverForExtension('gpkg') == 'GPKG'
    assert W.driverForExtension('nothing') == ''
    assert W.convertCodecNameForEncodingOption('windows-1252') == 'CP1252'
    assert W.convertCodecNameForEncodingOption('UTF-8') == 'UTF-8'
    assert W.supportsFeatureStyles('DXF') and not W.supportsFeatureStyles('GPKG')


def test_delete_shapefile_removes_companions(tmp_path, points):
    path = str(tmp_path / 'del.shp')
    assert W.writeAsVectorFormat(points, path, 'UTF-8', driverName='ESRI Shapefile')[0] == W.NoError
    assert os.path.exists(str(tmp_path / 'del.dbf'))
    assert W.deleteShapeFile(path)
    assert os.listdir(tmp_path) == []
    assert not W.deleteShapeFile(path)


@pytest.mark.parametrize('symbol, expected', [
    ('marker', ['SYMBOL(', 'c:#ff0000']),
    ('line', ['PEN(', 'c:#00ff00']),
])
def test_symbology_exported_as_ogr_style_strings(tmp_path, symbol, expected):
    from velm._core import VlmLineSymbol, VlmMarkerSymbol, VlmSingleSymbolRenderer
    if symbol == 'marker':
        layer = make_layer()
        layer.setRenderer(VlmSingleSymbolRenderer(VlmMarkerSymbol.createSimple({'color': '255,0,0', 'size': '3'})))
    else:
        layer = make_layer(geometry='LineString', rows=[('l', 1, 1.0, 'LINESTRING (0 0, 1 1)')])
        layer.setRenderer(VlmSingleSymbolRenderer(VlmLineSymbol.createSimple({'line_color': '0,255,0', 'line_width': '1'})))
    path = str(tmp_path / 'styled.tab')
    assert W.writeAsVectorFormat(layer, path, 'UTF-8', driverName='MapInfo File',
                                 symbologyExport=W.FeatureSymbology)[0] == W.NoError
    ds, lyr = open_layer(path)
    styles = [f.GetStyleString() for f in lyr]
    assert styles and all(all(part in s for part in expected) for s in styles)
    plain = str(tmp_path / 'plain.tab')
    assert W.writeAsVectorFormat(layer, plain, 'UTF-8', driverName='MapInfo File')[0] == W.NoError
    ds, lyr = open_layer(plain)
    assert all(expected[1] not in (f.GetStyleString() or '') for f in lyr)


@pytest.mark.parametrize('folder', ['d2/', 'd2'], ids=['trailing-separator', 'existing-folder'])
def test_a_folder_gets_a_shapefile_named_after_the_layer_as_ogr2ogr_names_it(tmp_path, points, folder):
    from osgeo import gdal
    (tmp_path / 'd2').mkdir()
    assert W.writeAsVectorFormat(points, str(tmp_path / folder), 'UTF-8', driverName='ESRI Shapefile') == (W.NoError, '')
    ours = sorted(os.listdir(tmp_path / 'd2'))
    assert not [n for n in ours if n.startswith('.')]
    ds, lyr, rows = read(str(tmp_path / 'd2' / 'points.shp'))
    assert [r[0] for r in rows] == [p[0] for p in POINTS]
    # the peer: ogr2ogr into a folder of its own, from a copy of the layer
    source = str(tmp_path / 'points.gpkg')
    assert W.writeAsVectorFormat(points, source, 'UTF-8', driverName='GPKG')[0] == W.NoError
    (tmp_path / 'peer').mkdir()
    peer = gdal.VectorTranslate(str(tmp_path / 'peer') + '/', source, format='ESRI Shapefile')
    assert peer is not None
    peer = None
    assert {os.path.splitext(n)[0] for n in ours} == {os.path.splitext(n)[0] for n in os.listdir(tmp_path / 'peer')} == {'points'}


@pytest.mark.parametrize('driver', ['GPKG', 'GeoJSON'])
def test_a_folder_given_to_a_single_file_format_is_refused(tmp_path, points, driver):
    from osgeo import gdal
    (tmp_path / 'd2').mkdir()
    err, msg = W.writeAsVectorFormat(points, str(tmp_path / 'd2'), 'UTF-8', driverName=driver)
    assert err == W.ErrCreateDataSource and 'folder' in msg
    assert os.listdir(tmp_path / 'd2') == []
    # ogr2ogr refuses the folder too (with or without GDAL's exceptions turned on)
    source = str(tmp_path / 'points.gpkg')
    assert W.writeAsVectorFormat(points, source, 'UTF-8', driverName='GPKG')[0] == W.NoError
    gdal.PushErrorHandler('CPLQuietErrorHandler')
    try:
        try:
            translated = gdal.VectorTranslate(str(tmp_path / 'd2'), source, format=driver)
        except RuntimeError:
            translated = None
        assert translated is None
    finally:
        gdal.PopErrorHandler()
