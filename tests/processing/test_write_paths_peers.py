"""Runs, the vector file writer and the layer exporter write what ogr2ogr writes of the same
input: a CSV run of a CSV run gives the file of the first, a field named as a GeoPackage's id
column becomes the ids (or fails naming the field), an empty MapInfo file, a GeoJSON sequence of
one feature, and destinations with upper-case extensions. Every file is read back with
osgeo.ogr and by the library, next to ogr2ogr's (gdal.VectorTranslate) file of the same input."""

import json
import os

import pytest
from osgeo import gdal, ogr

from procutil import Copy, Feedback
from test_write_paths import PATHS, InfoFeedback, memory_layer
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
def test_a_text_in_a_field_named_wkt_that_is_no_geometry_is_not_lost_in_csv(tmp_path, way):
    source = geojson(str(tmp_path / 'src.geojson'), [{'WKT': 'not a geometry', 'name': 'a'}])
    layer = VlmVectorLayer(source, 'src', 'ogr')
    path = str(tmp_path / 'out' / 'out.csv')
    os.makedirs(os.path.dirname(path))
    ok, message, _ = write(way, layer, path)
    # the file's WKT column holds the geometry: the text would be lost, and nothing is written
    assert not ok and 'WKT' in message and 'not a geometry' in message, message
    assert os.listdir(os.path.dirname(path)) == []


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
