"""Runs, the vector file writer and the layer exporter write what ogr2ogr writes of the same
input: a CSV run of a CSV run gives the file of the first, a text of a CSV's WKT field that is
another geometry keeps a column of its own, a field named as a GeoPackage's id column becomes
the ids (or fails naming the field), an empty MapInfo file, a GeoJSON sequence of one feature,
destinations with upper-case extensions, and values that are not finite (each field whose values
the format leaves out named); a value MapInfo cannot format fails with GDAL's reason. Every file
is read back with osgeo.ogr and by the library, next to ogr2ogr's (gdal.VectorTranslate) file
of the same input."""

import json
import math
import os

import pytest
from osgeo import gdal, ogr, osr

from procutil import Copy, Feedback
from test_write_paths import PATHS, InfoFeedback, memory_layer
from test_write_paths import write as write_noted
from velm._core import (VlmProcessingContext, VlmVectorFileWriter, VlmVectorLayer, VlmVectorLayerExporter)

W = VlmVectorFileWriter
gdal.UseExceptions()


def write(way, layer, path):
    """Writes `layer` to `path` the `way` named: (ok, message, the file a run reports)."""
    if way == 'run':
        context = VlmProcessingContext()
        context.temporaryLayerStore().addMapLayer(layer)
        feedback = Feedback()
        try:
            results, ok = Copy().create().run({'INPUT': layer.id(), 'OUTPUT': path}, context, feedback)
        finally:
            context.temporaryLayerStore().takeMapLayer(layer)
        return ok, '\n'.join(feedback.errors), results.get('OUTPUT')
    if way == 'writer':
        options = W.SaveVectorOptions()
        options.driverName = W.driverForExtension(os.path.splitext(path)[1])
        error, message = W.writeAsVectorFormat(layer, path, options)[:2]
        return error == W.NoError, message, None
    error, message = VlmVectorLayerExporter.exportLayer(layer, path, 'ogr', layer.crs())
    return error == VlmVectorLayerExporter.NoError, message, None


def geojson(path, properties):
    """A GeoJSON file of points (i, i) with the properties given, one feature for each."""
    with open(path, 'w', encoding='utf-8') as f:
        json.dump({'type': 'FeatureCollection', 'features': [
            {'type': 'Feature', 'properties': p, 'geometry': {'type': 'Point', 'coordinates': [i, i]}}
            for i, p in enumerate(properties)]}, f)
    return path


def ogr_rows(path):
    """(field names, [(fid, {name: value}, WKT)]) of the file's first layer as osgeo.ogr reads it."""
    ds = gdal.OpenEx(path, gdal.OF_VECTOR)
    layer = ds.GetLayer(0)
    defn = layer.GetLayerDefn()
    names = [defn.GetFieldDefn(i).GetName() for i in range(defn.GetFieldCount())]
    out = []
    for f in layer:
        g = f.GetGeometryRef()
        out.append((f.GetFID(), [f.GetField(i) for i in range(len(names))], g.ExportToWkt() if g else None))
    return names, out


def library_rows(path):
    layer = VlmVectorLayer(path, 'back', 'ogr')
    assert layer.isValid(), path
    names = [layer.fields().at(i).name() for i in range(layer.fields().count())]
    return names, [(f.id(), [None if v is None or (hasattr(v, 'isNull') and v.isNull()) else v for v in f.attributes()],
                    f.geometry().asWkt() if f.hasGeometry() else None) for f in layer.getFeatures()]


def header(path):
    with open(path, encoding='utf-8') as f:
        return f.readline().strip()


# ---- CSV runs of CSV runs

def lyon():
    return memory_layer('Point?crs=EPSG:4326&field=name:string&field=pop:integer',
                        [(['Lyon', 500000], 'POINT (4.8 45.7)'), (['Nice', 340000], 'POINT (7.3 43.7)')])


@pytest.mark.parametrize('way', PATHS)
def test_a_csv_written_from_a_csv_is_the_same_file(tmp_path, way):
    first = str(tmp_path / 'a.csv')
    ok, message, _ = write(way, lyon(), first)
    assert ok, message
    assert header(first) == 'WKT,name,pop'
    previous = first
    for name in ('b.csv', 'c.csv'):
        source = VlmVectorLayer(previous, 'src', 'ogr')
        assert source.isValid()
        path = str(tmp_path / name)
        ok, message, _ = write(way, source, path)
        assert ok, message
        # the geometry's own column is not written twice: the file is the first one
        with open(path, 'rb') as f, open(first, 'rb') as g:
            assert f.read() == g.read()
        previous = path
    # ogr2ogr's copy of the first holds the same rows
    peer = str(tmp_path / 'peer.csv')
    gdal.VectorTranslate(peer, first, format='CSV')
    assert ogr_rows(previous) == ogr_rows(peer)
    names, found = ogr_rows(previous)
    assert names == ['WKT', 'name', 'pop']
    # (a CSV file without a type file holds texts)
    assert [r[1][1:] for r in found] == [['Lyon', '500000'], ['Nice', '340000']]
    lib_names, lib_found = library_rows(previous)
    assert lib_names == ['WKT', 'name', 'pop']
    assert [r[1] for r in lib_found] == [['POINT (4.8 45.7)', 'Lyon', '500000'], ['POINT (7.3 43.7)', 'Nice', '340000']]
    assert [r[2] for r in lib_found] == ['Point (4.8 45.7)', 'Point (7.3 43.7)']


@pytest.mark.parametrize('way', PATHS)
@pytest.mark.parametrize('text', ['not a geometry', 'POINT (0 0) and more'])
def test_a_text_in_a_field_named_wkt_that_is_no_geometry_is_not_lost_in_csv(tmp_path, way, text):
    source = geojson(str(tmp_path / 'src.geojson'), [{'WKT': text, 'name': 'a'}])
    layer = VlmVectorLayer(source, 'src', 'ogr')
    path = str(tmp_path / 'out' / 'out.csv')
    os.makedirs(os.path.dirname(path))
    ok, message, _ = write(way, layer, path)
    # the file's WKT column holds the geometry: the text would be lost, and nothing is written
    assert not ok and 'WKT' in message and text in message, message
    assert os.listdir(os.path.dirname(path)) == []


SQUARES = ['POLYGON ((0 0,2 0,2 2,0 2,0 0))', 'POLYGON ((4 4,6 4,6 6,4 6,4 4))']


@pytest.mark.parametrize('way', PATHS)
@pytest.mark.parametrize('moved', [[0, 1], [1]], ids=['every geometry changed', 'the second changed'])
def test_a_wkt_text_that_is_another_geometry_keeps_a_column_of_its_own(tmp_path, way, moved):
    # a CSV layer whose geometries were changed (moved): its WKT field holds the old ones
    source = str(tmp_path / 'src.csv')
    with open(source, 'w', encoding='utf-8') as f:
        f.write('WKT,name\n' + ''.join('"%s",%s\n' % (wkt, name) for wkt, name in zip(SQUARES, 'ab')))
    layer = VlmVectorLayer(source, 'src', 'ogr')
    assert layer.isValid()
    layer.startEditing()
    for i, f in enumerate(sorted(layer.getFeatures(), key=lambda f: f.id())):
        if i in moved:
            g = f.geometry()
            g.translate(10, 0)
            assert layer.changeGeometry(f.id(), g)
    os.makedirs(str(tmp_path / 'out'))
    path = str(tmp_path / 'out' / 'out.csv')
    ok, message, infos = write_noted(way, layer, path)
    layer.rollBack()
    assert ok, message
    # the change is told, as a name the file holds
    first = moved[0] + 1
    told = infos if way == 'run' else [message]
    assert [t for t in told if 'Field WKT written as WKT2' in t and 'feature %d' % first in t], (told, message)
    assert header(path) == 'WKT,WKT2,name' and os.listdir(str(tmp_path / 'out')) == ['out.csv']
    geometries = ['POLYGON ((10 0,12 0,12 2,10 2,10 0))' if 0 in moved else SQUARES[0], 'POLYGON ((14 4,16 4,16 6,14 6,14 4))']
    names, found = ogr_rows(path)
    assert names == ['WKT', 'WKT2', 'name']
    assert [(r[1][1:], r[2]) for r in found] == [([wkt, name], g) for wkt, name, g in zip(SQUARES, 'ab', geometries)]
    # ogr2ogr keeps the text in a second column of the name, with the same rows
    peer_source = str(tmp_path / 'peer.geojson')
    with open(peer_source, 'w', encoding='utf-8') as f:
        json.dump({'type': 'FeatureCollection', 'features': [
            {'type': 'Feature', 'properties': {'WKT': wkt, 'name': name},
             'geometry': json.loads(ogr.CreateGeometryFromWkt(g).ExportToJson())}
            for wkt, name, g in zip(SQUARES, 'ab', geometries)]}, f)
    peer = str(tmp_path / 'peer.csv')
    gdal.VectorTranslate(peer, peer_source, format='CSV', layerCreationOptions=['GEOMETRY=AS_WKT'])
    assert [(r[1], r[2]) for r in ogr_rows(peer)[1]] == [(r[1], r[2]) for r in found]
    lib_names, lib_found = library_rows(path)
    assert lib_names == ['WKT', 'WKT2', 'name'] and [r[1][1] for r in lib_found] == SQUARES


def test_columns_of_one_name_are_read_each_in_its_place(tmp_path):
    # ogr2ogr's CSV of a layer with a field named WKT: two columns of that name
    source = geojson(str(tmp_path / 'src.geojson'), [{'WKT': 'POINT (9 9)', 'name': 'Lyon', 'pop': 500000}])
    path = str(tmp_path / 'twice.csv')
    gdal.VectorTranslate(path, source, format='CSV', layerCreationOptions=['GEOMETRY=AS_WKT'])
    assert header(path) == 'WKT,WKT,name,pop'
    names, found = ogr_rows(path)
    assert names == ['WKT', 'WKT', 'name', 'pop']
    lib_names, lib_found = library_rows(path)
    # every value under its own column; the second column of the name is told apart by a number
    assert lib_names == ['WKT', 'WKT_2', 'name', 'pop']
    assert [r[1] for r in lib_found] == [r[1] for r in found] == [['POINT (0 0)', 'POINT (9 9)', 'Lyon', '500000']]
    # a filter on the renamed field is the library's, not OGR's field of the other column
    layer = VlmVectorLayer(path, 'back', 'ogr')
    from velm._core import VlmFeatureRequest
    assert [f['name'] for f in layer.getFeatures(VlmFeatureRequest().setFilterExpression('"WKT_2" = \'POINT (9 9)\''))] == ['Lyon']


# ---- a field named as a GeoPackage's id column

@pytest.mark.parametrize('way', PATHS)
def test_an_integer_fid_field_becomes_the_geopackage_s_ids(tmp_path, way):
    source = geojson(str(tmp_path / 'src.geojson'), [{'fid': 10, 'name': 'a'}, {'fid': 20, 'name': 'b'}])
    layer = VlmVectorLayer(source, 'src', 'ogr')
    assert layer.isValid()
    path = str(tmp_path / 'out.gpkg')
    ok, message, _ = write(way, layer, path)
    assert ok, message
    peer = str(tmp_path / 'peer.gpkg')
    gdal.VectorTranslate(peer, source, format='GPKG')
    names, found = ogr_rows(path)
    assert (names, [(r[0], r[1]) for r in found]) == (['name'], [(10, ['a']), (20, ['b'])])
    assert [(r[0], r[1]) for r in found] == [(r[0], r[1]) for r in ogr_rows(peer)[1]]
    lib_names, lib_found = library_rows(path)
    assert lib_names == ['name'] and [(r[0], r[1]) for r in lib_found] == [(10, ['a']), (20, ['b'])]


@pytest.mark.parametrize('way', PATHS)
@pytest.mark.parametrize('values, said', [([1, 1], 'another feature'), ([1, None], 'no value')],
                         ids=['repeated', 'null'])
def test_fid_values_that_cannot_be_ids_fail_naming_the_field(tmp_path, way, values, said):
    source = geojson(str(tmp_path / 'src.geojson'), [{'fid': v, 'name': n} for v, n in zip(values, 'ab')])
    layer = VlmVectorLayer(source, 'src', 'ogr')
    os.makedirs(str(tmp_path / 'out'))
    path = str(tmp_path / 'out' / 'out.gpkg')
    ok, message, _ = write(way, layer, path)
    assert not ok and 'fid' in message and said in message, message
    assert os.listdir(str(tmp_path / 'out')) == []


@pytest.mark.parametrize('way', PATHS)
def test_a_text_fid_field_is_kept_under_another_name(tmp_path, way):
    source = geojson(str(tmp_path / 'src.geojson'), [{'fid': 'x-1', 'name': 'a'}, {'fid': 'x-2', 'name': 'b'}])
    layer = VlmVectorLayer(source, 'src', 'ogr')
    path = str(tmp_path / 'out.gpkg')
    ok, message, _ = write(way, layer, path)
    assert ok, message
    names, found = ogr_rows(path)
    assert names == ['fid2', 'name'] and [r[1] for r in found] == [['x-1', 'a'], ['x-2', 'b']]
    assert library_rows(path)[1] == [(r[0], r[1], r[2].replace('POINT', 'Point')) for r in found]


# ---- an empty MapInfo file

@pytest.mark.parametrize('way', PATHS)
def test_no_features_into_mapinfo_write_an_empty_file(tmp_path, way):
    layer = memory_layer('Polygon?crs=EPSG:4326&field=name:string', [])
    path = str(tmp_path / 'empty.tab')
    ok, message, _ = write(way, layer, path)
    assert ok, message
    # (ogr2ogr's run of a filter that leaves nothing)
    source = geojson(str(tmp_path / 'src.geojson'), [{'name': 'a'}])
    peer = str(tmp_path / 'peer' / 'empty.tab')
    os.makedirs(os.path.dirname(peer))
    gdal.VectorTranslate(peer, source, format='MapInfo File', where="name = 'none'")
    assert ogr_rows(path)[1] == ogr_rows(peer)[1] == []
    back = VlmVectorLayer(path, 'back', 'ogr')
    assert back.isValid() and back.featureCount() == 0


# ---- a GeoJSON sequence of one feature, upper-case extensions

@pytest.mark.parametrize('way', PATHS)
@pytest.mark.parametrize('name, written', [('x.geojsonl', 'x.geojsonl'), ('x.geojsons', 'x.geojsons'),
                                           ('X.SHP', 'X.shp'), ('X.Shp', 'X.shp'), ('X.TAB', 'X.tab')])
def test_one_feature_and_upper_case_extensions_are_written_as_ogr2ogr_writes_them(tmp_path, way, name, written):
    layer = memory_layer('Point?crs=EPSG:4326&field=name:string', [(['Lyon'], 'POINT (4.8 45.7)')])
    os.makedirs(str(tmp_path / 'ours'))
    path = str(tmp_path / 'ours' / name)
    ok, message, reported = write(way, layer, path)
    assert ok, message
    peer = str(tmp_path / 'peer' / name)
    os.makedirs(os.path.dirname(peer))
    source = geojson(str(tmp_path / 'src.geojson'), [{'name': 'Lyon'}])
    driver = W.driverForExtension(os.path.splitext(name)[1])
    # (the writer writes shapefiles in UTF-8 with their code page file)
    gdal.VectorTranslate(peer, source, format=driver,
                         layerCreationOptions=['ENCODING=UTF-8'] if driver == 'ESRI Shapefile' else [])
    # the same files as ogr2ogr's, and a run reports the one that exists
    assert sorted(os.listdir(str(tmp_path / 'ours'))) == sorted(os.listdir(os.path.dirname(peer)))
    assert written in os.listdir(str(tmp_path / 'ours'))
    if way == 'run':
        assert reported == str(tmp_path / 'ours' / written)
    target = str(tmp_path / 'ours' / written)
    assert [r[1] for r in ogr_rows(target)[1]] == [['Lyon']]
    assert [r[1] for r in library_rows(target)[1]] == [['Lyon']]


# ---- what a run says of values and names the format changed

def run_told(layer, path, options=None):
    from velm._core import VlmProcessingOutputLayerDefinition
    context = VlmProcessingContext()
    context.temporaryLayerStore().addMapLayer(layer)
    feedback = InfoFeedback()
    output = path
    if options:
        output = VlmProcessingOutputLayerDefinition(path)
        output.createOptions = options
    try:
        results, ok = Copy().create().run({'INPUT': layer.id(), 'OUTPUT': output}, context, feedback)
    finally:
        context.temporaryLayerStore().takeMapLayer(layer)
    return ok, feedback


def test_a_run_reports_a_value_cut_as_a_problem_that_is_not_fatal(tmp_path):
    layer = memory_layer('Point?crs=EPSG:4326&field=note:string', [(['é' * 200], 'POINT (1 2)')])
    path = str(tmp_path / 'out.shp')
    ok, told = run_told(layer, path)
    assert ok and not told.fatal
    assert [e for e in told.errors if 'field note was cut' in e and '127 of its 200 characters' in e], told.errors
    assert not [i for i in told.infos if 'was cut' in i], told.infos
    # what ogr2ogr keeps of it (254 bytes of UTF-8)
    assert ogr_rows(path)[1][0][1] == ['é' * 127]


@pytest.mark.parametrize('ext, encoding, name, written', [
    ('shp', 'ISO-8859-1', 'Straße_Name_long', 'Straße_Nam'),
    ('tab', None, 'a|b', 'a_b'),
])
def test_a_run_names_a_renamed_field_as_the_file_holds_it(tmp_path, ext, encoding, name, written):
    layer = memory_layer('Point?crs=EPSG:4326&field=%s:string' % name, [(['x'], 'POINT (1 2)')])
    path = str(tmp_path / ('out.' + ext))
    ok, told = run_told(layer, path, {'fileEncoding': encoding} if encoding else None)
    assert ok, told.errors
    # the file's own name, as osgeo.ogr and the library read it
    assert ogr_rows(path)[0] == [written] and library_rows(path)[0] == [written]
    notes = [i for i in told.infos if 'Field %s written as %s' % (name, written) in i]
    assert notes, told.infos
    # GDAL's own words on the name, where they are given, read in the file's code page
    assert not [i for i in told.infos if '\ufffd' in i], told.infos


# ---- values that are not finite

NAN, INF = float('nan'), float('inf')
NON_FINITE = [('allnan', [NAN, NAN, NAN]), ('mixed', [1.5, NAN, 2.5]), ('pinf', [INF, 1.0, 2.0]),
              ('minf', [3.0, -INF, 4.0]), ('plain', [1.0, 2.0, 3.0])]


def non_finite_layer():
    uri = 'Point?crs=EPSG:4326&field=name:string' + ''.join('&field=%s:double' % n for n, _ in NON_FINITE)
    return memory_layer(uri, [([name] + [v[i] for _, v in NON_FINITE], 'POINT (%d %d)' % (i, i))
                              for i, name in enumerate('abc')])


def non_finite_peer(path, driver):
    """ogr2ogr's file of the features of non_finite_layer()."""
    source = gdal.GetDriverByName('Memory').Create('src', 0, 0, 0, gdal.GDT_Unknown)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    layer = source.CreateLayer('src', srs, ogr.wkbPoint)
    layer.CreateField(ogr.FieldDefn('name', ogr.OFTString))
    for name, _ in NON_FINITE:
        layer.CreateField(ogr.FieldDefn(name, ogr.OFTReal))
    for i, name in enumerate('abc'):
        f = ogr.Feature(layer.GetLayerDefn())
        f.SetField('name', name)
        for field, values in NON_FINITE:
            f.SetField(field, values[i])
        f.SetGeometry(ogr.CreateGeometryFromWkt('POINT (%d %d)' % (i, i)))
        layer.CreateFeature(f)
    gdal.VectorTranslate(path, source, format=driver)


def comparable(path):
    names, found = ogr_rows(path)
    return names, sorted([['nan' if isinstance(v, float) and math.isnan(v) else v for v in r[1]] for r in found])


@pytest.mark.parametrize('way', PATHS)
@pytest.mark.parametrize('ext, left_out', [
    ('geojson', ['allnan', 'mixed', 'pinf', 'minf']),
    ('geojsonl', ['allnan', 'mixed', 'pinf', 'minf']),
    # SQLite stores NaN as NULL, and keeps infinities
    ('gpkg', ['allnan', 'mixed']),
    ('fgb', []),
])
def test_values_that_are_not_finite_are_written_as_ogr2ogr_writes_them_naming_each_field(tmp_path, way, ext, left_out):
    path = str(tmp_path / ('out.' + ext))
    ok, message, infos = write_noted(way, non_finite_layer(), path)
    assert ok, message
    peer = str(tmp_path / ('peer.' + ext))
    non_finite_peer(peer, W.driverForExtension(ext))
    # the file holds what ogr2ogr's does (JSON without a field of no other values)
    assert comparable(path) == comparable(peer)
    # every field whose values the format left out is named, in a run's feedback as a problem
    # that is not fatal, however many other notes there are and however many writes came before
    named = [name for name, _ in NON_FINITE if 'Field %s: its NaN' % name in message]
    assert named == left_out, message
    assert 'NaN of Infinity' not in message
    if way == 'run':
        assert not [i for i in infos if 'NaN' in i], infos


@pytest.mark.parametrize('way', PATHS)
def test_a_field_whose_values_are_left_out_is_named_after_many_other_notes(tmp_path, way):
    # 25 names that differ from an earlier one only in case, each renamed with a note, and then
    # a field of NaN
    names = ['c%d' % i for i in range(25)]
    uri = 'Point?crs=EPSG:4326' + ''.join('&field=%s:integer&field=%s:integer' % (n, n.upper()) for n in names)
    layer = memory_layer(uri + '&field=late:double', [([1] * 50 + [NAN], 'POINT (0 0)')])
    path = str(tmp_path / 'out.geojson')
    ok, message, infos = write_noted(way, layer, path)
    assert ok, message
    assert 'Field late: its NaN' in message, message
    # (more notes came before it than are told one by one)
    if way == 'run':
        assert len([i for i in infos if ' written as ' in i]) < 25, infos
    else:
        assert '(26 values' in message, message


# ---- a value MapInfo cannot format

@pytest.mark.parametrize('way', PATHS)
def test_a_value_mapinfo_cannot_format_fails_with_gdal_s_reason_and_the_file_asked_for(tmp_path, way):
    # a county's area in a field of 20 digits with 15 decimals leaves none for 37009's five
    layer = memory_layer('Point?crs=EPSG:4326&field=name:string&field=area:double(20,15)',
                         [(['a', 0.114], 'POINT (0 0)'), (['b', 37009.0], 'POINT (1 1)')])
    os.makedirs(str(tmp_path / 'out'))
    path = str(tmp_path / 'out' / 'out.tab')
    ok, message, _ = write(way, layer, path)
    assert not ok
    # GDAL's own write of that value says so
    ds = gdal.GetDriverByName('MapInfo File').Create(str(tmp_path / 'peer.tab'), 0, 0, 0, gdal.GDT_Unknown)
    peer = ds.CreateLayer('peer', None, ogr.wkbPoint)
    field = ogr.FieldDefn('area', ogr.OFTReal)
    field.SetWidth(20)
    field.SetPrecision(15)
    peer.CreateField(field)
    f = ogr.Feature(peer.GetLayerDefn())
    f.SetField('area', 37009.0)
    f.SetGeometry(ogr.CreateGeometryFromWkt('POINT (1 1)'))
    said = []
    gdal.PushErrorHandler(lambda cls, number, text: said.append(text))
    try:
        peer.CreateFeature(f)
    finally:
        gdal.PopErrorHandler()
    ds = None
    assert 'Cannot format 37009 as a 20.15 field' in said, said
    assert 'Cannot format 37009 as a 20.15 field' in message and path in message, message
    assert '.partial' not in message and os.listdir(str(tmp_path / 'out')) == []
