"""Every way of writing a vector file answers what a reader then finds: a run of an algorithm
into a file destination, the vector file writer and the layer exporter, side by side. On a
disk that fills up, each fails with the reason and leaves the earlier file (or none); text,
zones of date-times, geometries in CSV and fields whose names differ only in case reach the
file; what a format cuts is said. Every file is read back with osgeo.ogr, and ogr2ogr
(gdal.VectorTranslate) or OGR's own writing is the peer."""

import datetime
import hashlib
import os

import pytest
from osgeo import gdal, ogr, osr
from PyQt5.QtCore import QDate, QDateTime, QTime, QTimeZone, Qt

import fsmounts
from procutil import Copy, Feedback
from velm._core import (VlmFeature, VlmGeometry, VlmProcessingContext, VlmProcessingOutputLayerDefinition,
                        VlmVectorFileWriter, VlmVectorLayer, VlmVectorLayerExporter, VlmWkbTypes)

W = VlmVectorFileWriter
DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, 'realdata', 'data')
DRIVERS = {'geojson': 'GeoJSON', 'geojsonl': 'GeoJSONSeq', 'kml': 'KML', 'gml': 'GML', 'gpkg': 'GPKG', 'csv': 'CSV', 'fgb': 'FlatGeobuf',
           'shp': 'ESRI Shapefile', 'sqlite': 'SQLite', 'tab': 'MapInfo File'}
PATHS = ['run', 'writer', 'exporter']


class Centroids(Copy):
    """The guide's algorithm: the centroid of each feature."""

    def name(self):
        return 'centroids'

    def createInstance(self):
        return Centroids()

    def outputWkbType(self, inputWkbType):
        return VlmWkbTypes.Point

    def processFeature(self, feature, context, feedback):
        out = VlmFeature(feature)
        out.setGeometry(feature.geometry().centroid())
        return [out]


def write(way, layer, path, encoding=None, algorithm=Copy):
    """Writes `layer` to `path` the `way` named; (ok, message, notes): the run's fatal error or
    the call's message, and what the run's feedback was told besides."""
    ext = os.path.splitext(path)[1][1:]
    if way == 'run':
        context = VlmProcessingContext()
        context.temporaryLayerStore().addMapLayer(layer)
        feedback = InfoFeedback()
        output = path
        if encoding:
            output = VlmProcessingOutputLayerDefinition(path)
            output.createOptions = {'fileEncoding': encoding}
        try:
            results, ok = algorithm().create().run({'INPUT': layer.id(), 'OUTPUT': output}, context, feedback)
        finally:
            context.temporaryLayerStore().takeMapLayer(layer)
        assert ok == (results == {'OUTPUT': path}), results
        return ok, '\n'.join(feedback.errors), feedback.infos
    if way == 'writer':
        options = W.SaveVectorOptions()
        options.driverName = DRIVERS[ext]
        if encoding:
            options.fileEncoding = encoding
        error, message = W.writeAsVectorFormat(layer, path, options)[:2]
        return error == W.NoError, message, []
    options = {'fileEncoding': encoding} if encoding else {}
    error, message = VlmVectorLayerExporter.exportLayer(layer, path, 'ogr', layer.crs(), options=options)
    return error == VlmVectorLayerExporter.NoError, message, []


class InfoFeedback(Feedback):
    def __init__(self):
        super().__init__()
        self.infos = []

    def pushInfo(self, info):
        self.infos.append(info)


def memory_layer(uri, rows, name='src'):
    """A memory layer of the URI `uri` ('Point?crs=...&field=...') with one feature per (values, WKT)."""
    layer = VlmVectorLayer(uri, name, 'memory')
    assert layer.isValid()
    features = []
    for values, wkt in rows:
        f = VlmFeature(layer.fields())
        f.setAttributes(values)
        if wkt:
            f.setGeometry(VlmGeometry.fromWkt(wkt))
        features.append(f)
    assert layer.dataProvider().addFeatures(features)[0]
    return layer


def cells(count):
    return memory_layer('Polygon?crs=EPSG:4326&field=name:string&field=n:integer',
                        [(['cell %d' % i, i], 'POLYGON ((%d %d, %d %d, %d %d, %d %d))' % (
                            i % 40, i // 40, i % 40 + 1, i // 40, i % 40 + 1, i // 40 + 1, i % 40, i // 40))
                         for i in range(count)], 'cells')


def visible(folder):
    """The files a reader sees in `folder`, with the digest of each (staging folders are hidden)."""
    out = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), 'rb') as f:
            out[name] = hashlib.sha256(f.read()).hexdigest()
    return out


def rows(path, layer_index=0):
    ds = ogr.Open(path)
    assert ds is not None, path
    layer = ds.GetLayer(layer_index)
    defn = layer.GetLayerDefn()
    names = [defn.GetFieldDefn(i).GetName() for i in range(defn.GetFieldCount())]
    return names, [dict((n, f.GetField(n)) for n in names) for f in layer]


# ---- a disk that fills up

# features of a file a third larger than the disk (late: the disk fills as the driver flushes
# its last buffers, or at the close), and ten times as many (early: it fills during the writes)
LATE = {'geojson': 450, 'kml': 220, 'gml': 160, 'gpkg': 600, 'csv': 1700, 'fgb': 400}
LAYERS = {}


def cells_cached(count):
    if count not in LAYERS:
        LAYERS[count] = cells(count)
    return LAYERS[count]


@pytest.mark.parametrize('fill', ['late', 'early'])
@pytest.mark.parametrize('earlier', [False, True], ids=['new', 'over an earlier file'])
@pytest.mark.parametrize('way', PATHS)
@pytest.mark.parametrize('ext', list(LATE))
def test_a_full_disk_fails_and_keeps_the_earlier_file(tmp_path, ext, way, earlier, fill):
    # an empty GeoPackage alone takes 96 kB
    with fsmounts.mount('tmpfs', str(tmp_path / 'disk'), '160k' if ext == 'gpkg' else '64k') as folder:
        path = os.path.join(folder, 'out.' + ext)
        if earlier:
            ok, message, _ = write(way, cells(7), path)
            assert ok, message
            assert len(rows(path)[1]) == 7
        before = visible(folder)
        ok, message, _ = write(way, cells_cached(LATE[ext] * (10 if fill == 'early' else 1)), path)
        assert not ok and message
        # the earlier file byte for byte, or none; no staging folder left behind
        assert visible(folder) == before
        if earlier:
            assert len(rows(path)[1]) == 7


# ---- text outside Latin-1 into a shapefile

@pytest.mark.parametrize('way', PATHS)
def test_a_shapefile_keeps_text_outside_latin1(tmp_path, way):
    layer = memory_layer('Point?crs=EPSG:4326&field=name:string', [(['Łódź'], 'POINT (19.5 51.8)'),
                                                                   (['Kraków'], 'POINT (19.9 50.1)')])
    path = str(tmp_path / 'towns.shp')
    ok, message, _ = write(way, layer, path)
    assert ok, message
    assert [r['name'] for r in rows(path)[1]] == ['Łódź', 'Kraków']


@pytest.mark.parametrize('way', PATHS)
def test_text_that_the_chosen_encoding_lacks_fails_with_the_reason(tmp_path, way):
    layer = memory_layer('Point?crs=EPSG:4326&field=name:string', [(['Kraków'], 'POINT (19.9 50.1)'),
                                                                   (['Łódź'], 'POINT (19.5 51.8)')])
    path = str(tmp_path / 'towns.shp')
    ok, message, _ = write(way, layer, path, encoding='ISO-8859-1')
    assert not ok
    assert 'Łódź' in message and 'ISO-8859-1' in message, message
    assert os.listdir(str(tmp_path)) == []
    # what the encoding holds is written in it
    kept = memory_layer('Point?crs=EPSG:4326&field=name:string', [(['Kraków'], 'POINT (19.9 50.1)')])
    ok, message, _ = write(way, kept, path, encoding='ISO-8859-1')
    assert ok, message
    assert [r['name'] for r in rows(path)[1]] == ['Kraków']
    with open(str(tmp_path / 'towns.dbf'), 'rb') as f:
        assert 'Kraków'.encode('latin-1') in f.read()


# ---- zones of date-times

INSTANTS = [
    ('UTC', QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt.UTC), 100),
    ('OffsetFromUTC', QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt.OffsetFromUTC, 7200), 108),
    ('QTimeZone(7200)', QDateTime(QDate(2024, 5, 1), QTime(12, 0), QTimeZone(7200)), 108),
    ('Europe/Berlin', QDateTime(QDate(2024, 5, 1), QTime(12, 0), QTimeZone(b'Europe/Berlin')), 108),
    ('Asia/Kathmandu', QDateTime(QDate(2024, 5, 1), QTime(15, 45), QTimeZone(b'Asia/Kathmandu')), 123),
]


def instant(y, m, d, h, mi, s, tz):
    """The UTC instant and the offset in minutes (None: no zone) of OGR's date-time parts."""
    offset = None if tz in (0, 1) else (tz - 100) * 15
    t = datetime.datetime(y, m, d, h, mi, int(s))
    return (t - datetime.timedelta(minutes=offset or 0)), offset


def read_instants(path):
    ds = ogr.Open(path)
    layer = ds.GetLayer(0)
    # a format that keeps date-times as text (KML, CSV without a type file): OGR parses the text
    parser = ogr.FieldDefn('t', ogr.OFTDateTime)
    defn = ogr.FeatureDefn()
    defn.AddFieldDefn(parser)
    out = []
    for f in layer:
        i = f.GetFieldIndex('t')
        if f.GetFieldType(i) == ogr.OFTString:
            parsed = ogr.Feature(defn)
            parsed.SetField(0, f.GetField(i))
            f, i = parsed, 0
        out.append(instant(*f.GetFieldAsDateTime(i)))
    return out


def peer_file(path, driver):
    """The same values written by OGR itself (as ogr2ogr writes them)."""
    ds = ogr.GetDriverByName(driver).CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    layer = ds.CreateLayer('peer', srs, ogr.wkbPoint, ['GEOMETRY=AS_WKT'] if driver == 'CSV' else [])
    layer.CreateField(ogr.FieldDefn('t', ogr.OFTDateTime))
    for _, value, tz in INSTANTS:
        f = ogr.Feature(layer.GetLayerDefn())
        d, t = value.date(), value.time()
        f.SetField('t', d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), tz)
        f.SetGeometry(ogr.CreateGeometryFromWkt('POINT (1 2)'))
        layer.CreateFeature(f)
    ds = None


@pytest.mark.parametrize('way', PATHS)
@pytest.mark.parametrize('ext', ['gpkg', 'geojson', 'fgb', 'kml', 'gml', 'csv', 'sqlite'])
def test_date_times_keep_their_instant_and_offset(tmp_path, ext, way):
    layer = memory_layer('Point?crs=EPSG:4326&field=t:datetime', [([v], 'POINT (1 2)') for _, v, _ in INSTANTS])
    path = str(tmp_path / ('out.' + ext))
    ok, message, _ = write(way, layer, path)
    assert ok, message
    peer = str(tmp_path / ('peer.' + ext))
    peer_file(peer, DRIVERS[ext])
    expected = [(datetime.datetime(2024, 5, 1, 10, 0), o) for o in (0, 120, 120, 120, 345)]
    got = read_instants(path)
    assert got == read_instants(peer)
    # every instant is the one held, whatever the format keeps of its offset
    assert [g[0] for g in got] == [e[0] for e in expected]


def test_a_run_from_a_geopackage_keeps_the_zones(tmp_path):
    source = str(tmp_path / 'source.gpkg')
    peer_file(source, 'GPKG')
    layer = VlmVectorLayer(source, 'source', 'ogr')
    assert layer.isValid()
    path = str(tmp_path / 'out.geojson')
    ok, message, _ = write('run', layer, path)
    assert ok, message
    assert read_instants(path) == read_instants(source)


# ---- geometries in CSV

@pytest.mark.parametrize('way', PATHS)
def test_a_csv_destination_keeps_the_geometries_as_wkt(tmp_path, way):
    layer = memory_layer('Polygon?crs=EPSG:4326&field=name:string',
                         [(['a'], 'POLYGON ((0 0, 2 0, 2 2, 0 2, 0 0))'), (['b'], 'POLYGON ((4 4, 6 4, 6 6, 4 6, 4 4))')])
    path = str(tmp_path / 'centroids.csv')
    ok, message, _ = write(way, layer, path, algorithm=Centroids)
    assert ok, message
    expected = ['POINT (1 1)', 'POINT (5 5)'] if way == 'run' else \
        ['POLYGON ((0 0,2 0,2 2,0 2,0 0))', 'POLYGON ((4 4,6 4,6 6,4 6,4 4))']
    ds = ogr.Open(path)
    assert [f.GetGeometryRef().ExportToWkt() for f in ds.GetLayer(0)] == expected
    assert [f.GetField('name') for f in ds.GetLayer(0)] == ['a', 'b']
    # the library's own reading takes the geometries back too
    back = VlmVectorLayer(path, 'back', 'ogr')
    assert back.isValid() and back.featureCount() == 2
    assert [ogr.CreateGeometryFromWkb(bytes(f.geometry().asWkb())).ExportToWkt() for f in back.getFeatures()] == expected


def test_the_guide_s_centroids_of_the_states_into_csv(tmp_path):
    # real data: the 56 US states; the centroids are shapely's (GEOS) of each state's polygons
    import shapely.wkt
    source = os.path.join(DATA, 'states-10m.json')
    layer = VlmVectorLayer(source + '|layername=states', 'states', 'ogr')
    assert layer.isValid() and layer.featureCount() == 56
    path = str(tmp_path / 'centroids.csv')
    ok, message, _ = write('run', layer, path, algorithm=Centroids)
    assert ok, message
    ds = ogr.Open(path)
    got = {f.GetField('id'): shapely.wkt.loads(f.GetGeometryRef().ExportToWkt()) for f in ds.GetLayer(0)}
    src = ogr.Open(source)
    want = {f.GetField('id'): shapely.wkt.loads(f.GetGeometryRef().ExportToWkt()).centroid
            for f in src.GetLayerByName('states')}
    assert got.keys() == want.keys() and len(got) == 56
    assert all(got[k].distance(want[k]) < 1e-9 for k in want)


# ---- fields whose names differ only in case, or after the format's laundering

TWINS = {
    'texts': ('{"type":"FeatureCollection","features":[{"type":"Feature","properties":{"code":"lower","CODE":"UPPER"},'
              '"geometry":{"type":"Point","coordinates":[1,2]}}]}'),
    'number and text': ('{"type":"FeatureCollection","features":[{"type":"Feature","properties":{"code":7,"CODE":"seven"},'
                        '"geometry":{"type":"Point","coordinates":[1,2]}}]}'),
}


def values_of(path):
    """The values of the file's fields as a set of (name, text), without the fields a format adds itself."""
    names, found = rows(path)
    own = {'Name', 'description', 'gml_id'}
    return {(n, None if r[n] is None else str(r[n])) for r in found for n in names if n not in own}


@pytest.mark.parametrize('way', PATHS)
@pytest.mark.parametrize('ext', ['shp', 'fgb', 'kml', 'gml', 'gpkg'])
@pytest.mark.parametrize('twins', list(TWINS))
def test_fields_that_differ_only_in_case_both_reach_the_file(tmp_path, twins, ext, way):
    source = str(tmp_path / 'twins.geojson')
    with open(source, 'w') as f:
        f.write(TWINS[twins])
    layer = VlmVectorLayer(source, 'twins', 'ogr')
    assert layer.isValid() and [layer.fields().at(i).name() for i in range(2)] == ['code', 'CODE']
    os.makedirs(str(tmp_path / 'ours'))
    path = str(tmp_path / 'ours' / ('out.' + ext))
    ok, message, _ = write(way, layer, path)
    assert ok, message
    peer = str(tmp_path / ('peer.' + ext))
    gdal.VectorTranslate(peer, source, format=DRIVERS[ext])
    # as ogr2ogr writes them: the second becomes CODE2
    assert values_of(path) == values_of(peer)
    want = {'code': 'lower', 'CODE2': 'UPPER'} if twins == 'texts' else {'code': '7', 'CODE2': 'seven'}
    assert {(k.upper() if ext == 'shp' else k, v) for k, v in want.items()} <= \
        {(k.upper() if ext == 'shp' else k, v) for k, v in values_of(path)}


@pytest.mark.parametrize('way', PATHS)
def test_names_cut_to_a_shapefile_s_ten_characters_keep_every_value(tmp_path, way):
    layer = memory_layer('Point?crs=EPSG:4326&field=population_2020:integer&field=population_2021:integer',
                         [([100, 200], 'POINT (1 2)')])
    path = str(tmp_path / 'out.shp')
    ok, message, notes = write(way, layer, path)
    assert ok, message
    names, found = rows(path)
    assert len(names) == 2 and len(set(n.upper() for n in names)) == 2
    assert sorted(found[0].values()) == [100, 200]
    # what was cut is said: in the answer's message, or to the run's feedback
    said = message if way != 'run' else '\n'.join(notes)
    assert 'population_2020' in said and 'population_2021' in said, said


# ---- what a format cuts is said

@pytest.mark.parametrize('way', PATHS)
def test_a_value_cut_to_a_shapefile_s_width_is_said(tmp_path, way):
    layer = memory_layer('Point?crs=EPSG:4326&field=note:string', [(['é' * 200], 'POINT (1 2)'),
                                                                   (['ü' * 150], 'POINT (3 4)')])
    path = str(tmp_path / 'out.shp')
    ok, message, _ = write(way, layer, path)
    assert ok, message
    source = str(tmp_path / 'source.geojson')
    with open(source, 'w', encoding='utf-8') as f:
        f.write('{"type":"FeatureCollection","features":[{"type":"Feature","properties":{"note":"%s"},'
                '"geometry":{"type":"Point","coordinates":[1,2]}}]}' % ('é' * 200))
    peer = str(tmp_path / 'peer.shp')
    gdal.VectorTranslate(peer, source, format='ESRI Shapefile', layerCreationOptions=['ENCODING=UTF-8'])
    kept = [r['note'] for r in rows(path)[1]]
    # 254 bytes of UTF-8: 127 letters, as ogr2ogr keeps them
    assert kept == ['é' * 127, 'ü' * 127] and kept[0] == rows(peer)[1][0]['note']
    # each value cut is said (GDAL warns of the first only), in the answer's message or to the run's
    # feedback as a problem that is not fatal
    said = message
    assert 'field note was cut' in said and '127 of its 200 characters' in said and '127 of its 150 characters' in said, said


@pytest.mark.parametrize('way', PATHS)
def test_a_value_cut_to_a_mapinfo_field_s_width_is_said(tmp_path, way):
    # MapInfo cuts a text to its field's width without a word
    layer = memory_layer('Point?crs=EPSG:4326&field=code:string(10)', [(['abcdefghijklmnop'], 'POINT (1 2)')])
    path = str(tmp_path / 'out.tab')
    ok, message, _ = write(way, layer, path)
    assert ok, message
    assert rows(path)[1][0]['code'] == 'abcdefghij'
    said = message
    assert 'field code was cut' in said and '10 of its 16 characters' in said, said


# ---- MapInfo

@pytest.mark.parametrize('way', PATHS)
def test_a_mapinfo_file_takes_a_64_bit_integer(tmp_path, way):
    layer = memory_layer('Point?crs=EPSG:4326&field=big:long', [([9007199254740993], 'POINT (1 2)')])
    path = str(tmp_path / 'out.tab')
    ok, message, _ = write(way, layer, path)
    assert ok, message
    assert str(rows(path)[1][0]['big']) == '9007199254740993'


@pytest.mark.parametrize('encoding, text', [('ISO-8859-1', 'Größe'), ('windows-1251', 'Привет')])
@pytest.mark.parametrize('way', PATHS)
def test_a_mapinfo_file_is_written_in_the_encoding_asked_for(tmp_path, way, encoding, text):
    layer = memory_layer('Point?crs=EPSG:4326&field=name:string', [([text], 'POINT (1 2)')])
    path = str(tmp_path / 'out.tab')
    ok, message, _ = write(way, layer, path, encoding=encoding)
    assert ok, message
    assert rows(path)[1][0]['name'] == text
    with open(str(tmp_path / 'out.dat'), 'rb') as f:
        assert text.encode(encoding) in f.read()


# ---- a failed export leaves no partial copy

@pytest.mark.parametrize('earlier', [False, True], ids=['new', 'over an earlier file'])
def test_a_write_that_refuses_a_feature_leaves_no_partial_copy(tmp_path, earlier):
    layer = memory_layer('MultiPolygon?crs=EPSG:4326&field=n:integer',
                         [([0], 'MULTIPOLYGON (((0 0, 1 0, 1 1, 0 0)))'),
                          ([1], 'MULTIPOLYGON (((0 0, 1 0, 1 1, 0 0)), ((5 5, 6 5, 6 6, 5 5)))')])
    path = str(tmp_path / 'out.gpkg')
    if earlier:
        assert write('writer', cells(3), path)[0]
    before = visible(str(tmp_path))
    options = W.SaveVectorOptions()
    options.overrideGeometryType = VlmWkbTypes.Polygon
    error, message = W.writeAsVectorFormat(layer, path, options)[:2]
    assert error == W.ErrFeatureWriteFailed and message.startswith('Export failed for 1 of 2 features'), message
    assert visible(str(tmp_path)) == before


def test_a_run_reports_the_file_it_wrote_under_its_format_s_extension(tmp_path):
    layer = cells(3)
    context = VlmProcessingContext()
    context.temporaryLayerStore().addMapLayer(layer)
    output = VlmProcessingOutputLayerDefinition(str(tmp_path / 'cells.txt'))
    output.createOptions = {'driverName': 'GeoJSON'}
    results, ok = Copy().create().run({'INPUT': layer.id(), 'OUTPUT': output}, context, Feedback())
    assert ok and results == {'OUTPUT': str(tmp_path / 'cells.txt.json')}
    assert os.listdir(str(tmp_path)) == ['cells.txt.json']
    assert len(rows(results['OUTPUT'])[1]) == 3
