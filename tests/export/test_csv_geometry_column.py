"""A field named WKT written to CSV, whose geometry column has that name (OGR reads it back as
the geometry and as the field): a text that is the row's own geometry (however spelt, or the
single or empty geometry whose promotion to the layer's multi type the row's geometry is)
leaves the copy as the source was, on files and /vsi paths alike, by the writer, the exporter
and a run; a text of another dimension or kind is another geometry, kept in a column of its
own where OGR reads it back (with every row written before it) or refused naming the field; an
append of such a text is refused and leaves the file as it was. Real data: ogr2ogr's CSV of the
us-atlas counties (one of them POLYGON EMPTY). Every file is read back with osgeo.ogr."""

import errno
import os
import sys

import pytest
from osgeo import gdal, ogr, osr

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, 'processing'))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))
import fsmounts  # noqa: E402
from procutil import Copy, Feedback  # noqa: E402
from velm._core import (VlmFeature, VlmGeometry, VlmProcessingContext, VlmProcessingOutputLayerDefinition,  # noqa: E402
                        VlmVectorFileWriter,
                        VlmVectorLayer, VlmVectorLayerExporter)

W = VlmVectorFileWriter
WAYS = ['writer', 'exporter', 'run']
COUNTIES = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, 'realdata', 'data', 'counties-10m.json')
gdal.UseExceptions()


class NotedFeedback(Feedback):
    def __init__(self):
        super().__init__()
        self.infos = []

    def pushInfo(self, info):
        self.infos.append(info)


def write(way, layer, path, layer_options=None):
    """Writes `layer` to the CSV `path` the `way` named: (ok, every message and note told)."""
    if way == 'run':
        context = VlmProcessingContext()
        context.temporaryLayerStore().addMapLayer(layer)
        feedback = NotedFeedback()
        try:
            results, ok = Copy().create().run({'INPUT': layer.id(), 'OUTPUT': path}, context, feedback)
        finally:
            context.temporaryLayerStore().takeMapLayer(layer)
        return ok, '\n'.join(feedback.errors + feedback.infos)
    if way == 'writer':
        options = W.SaveVectorOptions()
        options.driverName = 'CSV'
        options.layerOptions = layer_options or []
        error, message = W.writeAsVectorFormat(layer, path, options)[:2]
        return error == W.NoError, message
    error, message = VlmVectorLayerExporter.exportLayer(layer, path, 'ogr', layer.crs())
    return error == VlmVectorLayerExporter.NoError, message


def read_bytes(path):
    if path.startswith('/vsi'):
        f = gdal.VSIFOpenL(path, 'rb')
        assert f, path
        try:
            size = gdal.VSIStatL(path).size
            return gdal.VSIFReadL(1, size, f)
        finally:
            gdal.VSIFCloseL(f)
    with open(path, 'rb') as f:
        return f.read()


def ogr_rows(path):
    """(column names, [(values, ISO WKT of the geometry)]) as osgeo.ogr reads the CSV file."""
    ds = gdal.OpenEx(path, gdal.OF_VECTOR)
    layer = ds.GetLayer(0)
    defn = layer.GetLayerDefn()
    names = [defn.GetFieldDefn(i).GetName() for i in range(defn.GetFieldCount())]
    out = []
    for f in layer:
        g = f.GetGeometryRef()
        out.append(([f.GetField(i) for i in range(len(names))], g.ExportToIsoWkt() if g else None))
    return names, out


def csv_layer(path, text):
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text)
    layer = VlmVectorLayer(path, 'src', 'ogr')
    assert layer.isValid(), path
    return layer


def destination(tmp_path, where, name):
    if where == 'file':
        os.makedirs(str(tmp_path / 'out'), exist_ok=True)
        return str(tmp_path / 'out' / name)
    return '/vsimem/%s-%s' % (tmp_path.name, name)


@pytest.fixture(autouse=True)
def no_memory_files_left(tmp_path):
    yield
    for name in gdal.ReadDir('/vsimem/') or []:
        if name.startswith(tmp_path.name + '-'):
            gdal.Unlink('/vsimem/' + name)


THREE = ('WKT,name\n'
         '"POLYGON ((0 0,4 0,4 4,0 0))",square\n'
         '"MULTIPOLYGON (((5 5,6 5,6 6,5 5)),((7 7,8 7,8 8,7 7)))",two\n'
         'POLYGON EMPTY,none\n')


@pytest.mark.parametrize('where', ['file', '/vsimem'])
@pytest.mark.parametrize('way', WAYS)
def test_a_csv_with_an_empty_polygon_is_copied_as_it_was(tmp_path, way, where):
    # OGR reads the layer as MultiPolygon: each text is the single (or empty) polygon whose
    # promotion is the row's geometry
    previous = csv_layer(str(tmp_path / 'a.csv'), THREE)
    copies = []
    for name in ('b.csv', 'c.csv'):
        path = destination(tmp_path, where, name)
        ok, told = write(way, previous, path)
        assert ok and 'WKT2' not in told and 'another geometry' not in told, told
        copies.append(read_bytes(path))
        names, rows = ogr_rows(path)
        assert names == ['WKT', 'name'] and [r[0][1] for r in rows] == ['square', 'two', 'none']
        assert [r[1] for r in rows] == ['MULTIPOLYGON (((0 0,4 0,4 4,0 0)))', 'MULTIPOLYGON (((5 5,6 5,6 6,5 5)),((7 7,8 7,8 8,7 7)))',
                                        'MULTIPOLYGON EMPTY']
        if where == 'file':
            previous = VlmVectorLayer(path, 'back', 'ogr')
        else:
            # (nothing written beside the source)
            assert os.listdir(str(tmp_path)) == ['a.csv'] + (['read'] if copies[1:] else [])
            os.makedirs(str(tmp_path / 'read'), exist_ok=True)
            local = str(tmp_path / 'read' / name)
            with open(local, 'wb') as f:
                f.write(copies[-1])
            previous = VlmVectorLayer(local, 'back', 'ogr')
    # a copy of the copy is the same file
    assert copies[0] == copies[1]
    if where == 'file':
        assert sorted(os.listdir(str(tmp_path / 'out'))) == ['b.csv', 'c.csv']


def point_layer(uri, text, wkt):
    layer = VlmVectorLayer(uri + '&field=WKT:string&field=name:string', 'src', 'memory')
    f = VlmFeature(layer.fields())
    f.setAttributes([text, 'p'])
    if wkt:
        f.setGeometry(VlmGeometry.fromWkt(wkt))
    assert layer.dataProvider().addFeatures([f])[0]
    return layer


# (layer type, the row's geometry, its WKT text, whether that text is the row's own geometry)
TEXTS = [
    ('Point', 'POINT (1 5)', 'point (1 5)', True),
    ('Point', 'POINT (1 5)', 'POINT (1.0 5.00)', True),
    ('Point', 'POINT (1 5)', ' POINT(1e0 0.5e1) ', True),
    ('Point', 'POINT (1 5)', 'POINT Z (1 5 7)', False),
    ('Point', 'POINT (1 5)', 'POINT M (1 5 3)', False),
    ('Point', 'POINT (1 5)', 'MULTIPOINT ((1 5))', False),
    ('Point', 'POINT (1 5)', 'POINT EMPTY', False),
    ('Point', None, 'POINT (1 5)', False),
    ('PointZ', 'POINT Z (1 5 7)', 'POINT Z (1 5 7)', True),
    ('PointZ', 'POINT Z (1 5 7)', 'POINT (1 5)', False),
    ('PointZ', 'POINT Z (1 5 7)', 'POINT ZM (1 5 7 0)', False),
    ('MultiPoint', 'MULTIPOINT ((1 5))', 'POINT (1 5)', True),
    ('MultiPoint', 'MULTIPOINT ((1 5))', 'MULTIPOINT ((1 5))', True),
    ('MultiPoint', 'MULTIPOINT ((1 5))', 'POINT Z (1 5 0)', False),
    ('MultiPoint', 'MULTIPOINT ((1 5),(2 2))', 'POINT (1 5)', False),
    ('MultiPoint', 'MULTIPOINT EMPTY', 'POINT EMPTY', True),
    ('MultiPoint', 'MULTIPOINT EMPTY', 'POINT (1 5)', False),
    ('MultiPolygon', 'MULTIPOLYGON EMPTY', 'POLYGON EMPTY', True),
    ('MultiPolygon', 'MULTIPOLYGON EMPTY', 'MULTIPOLYGON EMPTY', True),
    ('MultiPolygon', 'MULTIPOLYGON EMPTY', 'POINT EMPTY', False),
    ('MultiPolygon', 'MULTIPOLYGON (((0 0,1 0,1 1,0 0)))', 'polygon ((0 0, 1 0, 1 1, 0 0))', True),
    ('MultiPolygon', 'MULTIPOLYGON (((0 0,1 0,1 1,0 0)))', 'CURVEPOLYGON ((0 0,1 0,1 1,0 0))', False),
]


@pytest.mark.parametrize('where', ['file', '/vsimem'])
@pytest.mark.parametrize('way', WAYS)
@pytest.mark.parametrize('kind,wkt,text,own', TEXTS, ids=['%s %s: %s' % (t[0], t[1], t[2]) for t in TEXTS])
def test_a_text_is_the_row_s_own_geometry_or_another_kept_or_refused(tmp_path, way, where, kind, wkt, text, own):
    layer = point_layer(kind + '?crs=EPSG:4326', text, wkt)
    path = destination(tmp_path, where, 'out.csv')
    ok, told = write(way, layer, path)
    written = ogr.CreateGeometryFromWkt(wkt).ExportToIsoWkt() if wkt else None
    if own:
        # a plain copy: the geometry in its column, no other column, nothing said
        assert ok and 'WKT2' not in told and 'another geometry' not in told, told
        assert ogr_rows(path) == (['WKT', 'name'], [([written, 'p'], written)])
    elif where == 'file':
        # another geometry: its text kept in a column of its own, where OGR reads it back
        assert ok, told
        assert 'Field WKT written as WKT2' in told and 'another geometry' in told, told
        names, rows = ogr_rows(path)
        assert names == ['WKT', 'WKT2', 'name'] and rows[0][1] == written
        assert ogr.CreateGeometryFromWkt(rows[0][0][1]).ExportToIsoWkt() == ogr.CreateGeometryFromWkt(text).ExportToIsoWkt()
        assert rows[0][0][2] == 'p'
        assert os.listdir(str(tmp_path / 'out')) == ['out.csv']
    else:
        # a /vsi path is not written beside its target: the text is refused, naming the field
        assert not ok and "the text '%s' of field WKT would be lost" % text[:80] in told, told


@pytest.mark.parametrize('way', WAYS)
def test_a_text_kept_after_rows_of_their_own_keeps_every_row(tmp_path, way):
    # a CSV layer whose third geometry was moved: the rows before it (texts spelt otherwise,
    # a row without text, values of each type) are written once, and then again with the column
    source = str(tmp_path / 'src.csv')
    with open(source, 'w', encoding='utf-8') as f:
        f.write('WKT,name,count,value\n'
                '"point (1 1)",one,1,0.5\n'
                ',none,,\n'
                '"POINT (3 3)",three,3,\n'
                '"POINT (4.0 4)","four, with a comma",4,-2.25\n')
    with open(str(tmp_path / 'src.csvt'), 'w', encoding='utf-8') as f:
        f.write('WKT,String,Integer,Real\n')
    layer = VlmVectorLayer(source, 'src', 'ogr')
    assert layer.isValid()
    layer.startEditing()
    third = [f for f in layer.getFeatures() if f['name'] == 'three'][0]
    assert layer.changeGeometry(third.id(), VlmGeometry.fromWkt('POINT (30 30)'))
    path = destination(tmp_path, 'file', 'out.csv')
    ok, told = write(way, layer, path)
    layer.rollBack()
    assert ok and 'Field WKT written as WKT2' in told and 'feature %d' % third.id() in told, told
    names, rows = ogr_rows(path)
    assert names == ['WKT', 'WKT2', 'name', 'count', 'value']
    assert [r[1] for r in rows] == ['POINT (1 1)', None, 'POINT (30 30)', 'POINT (4 4)']
    assert [r[0][2:] for r in rows] == [['one', '1', '0.5'], ['none', '', ''], ['three', '3', ''], ['four, with a comma', '4', '-2.25']]
    # each text is there, as OGR reads it: the rows before the moved one's too
    assert [r[0][1] and ogr.CreateGeometryFromWkt(r[0][1]).ExportToIsoWkt() for r in rows] == ['POINT (1 1)', '', 'POINT (3 3)', 'POINT (4 4)']
    # the same rows as ogr2ogr writes of the same features, but for the new column
    peer = str(tmp_path / 'peer.csv')
    gdal.VectorTranslate(peer, source, format='CSV', layerCreationOptions=['GEOMETRY=AS_WKT'],
                         SQLStatement="SELECT name, count, value FROM src", SQLDialect='SQLITE')
    peer_rows = ogr_rows(peer)[1]
    assert [r[0][2:] for r in rows] == [r[0] for r in peer_rows]


def test_a_text_kept_after_rows_keeps_the_layer_options(tmp_path):
    # the second data set is made with the first one's options: a semicolon, quoted texts, a type file
    layer = VlmVectorLayer('Point?crs=EPSG:4326&field=WKT:string&field=name:string&field=n:integer&field=d:date', 'src', 'memory')
    features = []
    for i, (text, wkt) in enumerate([('POINT (0 0)', 'POINT (0 0)'), ('POINT (1 1)', 'POINT (1 1)'), ('POINT (9 9)', 'POINT (2 2)')]):
        f = VlmFeature(layer.fields())
        f.setAttributes([text, 'n%d' % i, i, '2020-01-0%d' % (i + 1)])
        f.setGeometry(VlmGeometry.fromWkt(wkt))
        features.append(f)
    assert layer.dataProvider().addFeatures(features)[0]
    path = destination(tmp_path, 'file', 'out.csv')
    options = ['GEOMETRY=AS_WKT', 'SEPARATOR=SEMICOLON', 'STRING_QUOTING=ALWAYS', 'CREATE_CSVT=YES']
    ok, told = write('writer', layer, path, options)
    assert ok and 'WKT2' in told, told
    assert sorted(os.listdir(str(tmp_path / 'out'))) == ['out.csv', 'out.csvt', 'out.prj']
    # ogr2ogr's file of the same rows (the text in its second column) with the same options
    source = str(tmp_path / 'peer.geojson')
    gdal.VectorTranslate(source, gdal.OpenEx(path, gdal.OF_VECTOR, open_options=['KEEP_GEOM_COLUMNS=NO']), format='GeoJSON')
    peer = str(tmp_path / 'peer.csv')
    gdal.VectorTranslate(peer, source, format='CSV', layerCreationOptions=options)
    for ours, theirs in ((path, peer), (path + 't', peer + 't')):
        assert read_bytes(ours) == read_bytes(theirs), ours
    assert ogr_crs_and_types(path)[0] == '4326'
    names, rows = ogr_rows(path)
    assert names == ['WKT', 'WKT2', 'name', 'n', 'd']
    assert [r[0][1:] for r in rows] == [['POINT (0 0)', 'n0', 0, '2020/01/01'], ['POINT (1 1)', 'n1', 1, '2020/01/02'],
                                        ['POINT (9 9)', 'n2', 2, '2020/01/03']]


APPEND_TO = 'WKT,name\n"POINT (1 5)",x\n'


@pytest.mark.parametrize('action', [W.AppendToLayerNoNewFields, W.AppendToLayerAddFields], ids=['no new fields', 'add fields'])
@pytest.mark.parametrize('text,wkt', [('POINT (9 9)', 'POINT (1 5)'), ('POINT Z (1 5 7)', 'POINT (1 5)'), ('POINT (9 9)', None)],
                         ids=['another geometry', 'another dimension', 'no geometry'])
def test_an_append_of_a_text_that_would_be_lost_is_refused(tmp_path, action, text, wkt):
    path = str(tmp_path / 'to.csv')
    with open(path, 'w', encoding='utf-8') as f:
        f.write(APPEND_TO)
    layer = point_layer('Point?crs=EPSG:4326', text, wkt)
    options = W.SaveVectorOptions()
    options.driverName = 'CSV'
    options.actionOnExistingFile = action
    error, message = W.writeAsVectorFormat(layer, path, options)[:2]
    assert error == W.ErrFeatureWriteFailed, (error, message)
    assert "the text '%s' of field WKT would be lost" % text in message, message
    assert read_bytes(path) == APPEND_TO.encode()
    assert os.listdir(str(tmp_path)) == ['to.csv']


@pytest.mark.parametrize('action', [W.AppendToLayerNoNewFields, W.AppendToLayerAddFields], ids=['no new fields', 'add fields'])
@pytest.mark.parametrize('text', ['point (2 6)', None])
def test_an_append_of_a_row_s_own_text_is_written(tmp_path, action, text):
    path = str(tmp_path / 'to.csv')
    with open(path, 'w', encoding='utf-8') as f:
        f.write(APPEND_TO)
    layer = point_layer('Point?crs=EPSG:4326', text, 'POINT (2 6)')
    options = W.SaveVectorOptions()
    options.driverName = 'CSV'
    options.actionOnExistingFile = action
    error, message = W.writeAsVectorFormat(layer, path, options)[:2]
    assert error == W.NoError, message
    assert ogr_rows(path) == (['WKT', 'name'], [(['POINT (1 5)', 'x'], 'POINT (1 5)'), (['POINT (2 6)', 'p'], 'POINT (2 6)')])


# ---- real data

@pytest.fixture(scope='module')
def counties_csv(tmp_path_factory):
    """ogr2ogr's CSV of the us-atlas counties (3 231 rows, Falls Church POLYGON EMPTY)."""
    path = str(tmp_path_factory.mktemp('counties') / 'counties.csv')
    gdal.VectorTranslate(path, COUNTIES, format='CSV', layers=['counties'], layerCreationOptions=['GEOMETRY=AS_WKT'])
    with open(path, encoding='utf-8') as f:
        lines = f.read().splitlines()
    assert len(lines) == 3232 and [line for line in lines if 'EMPTY' in line] == ['"POLYGON EMPTY","51610",Falls Church']
    return path


@pytest.mark.parametrize('way', WAYS)
def test_the_counties_csv_is_copied_as_it_was(tmp_path, counties_csv, way):
    source = VlmVectorLayer(counties_csv, 'counties', 'ogr')
    assert source.isValid() and source.featureCount() == 3231
    b = destination(tmp_path, 'file', 'b.csv')
    ok, told = write(way, source, b)
    assert ok and 'WKT2' not in told and 'another geometry' not in told, told
    names, rows = ogr_rows(b)
    src_names, src_rows = ogr_rows(counties_csv)
    # the source's columns, every row, each geometry as ogr2ogr's file holds it (promoted to multi)
    assert names == src_names == ['WKT', 'id', 'name'] and len(rows) == 3231
    assert [r[0][1:] for r in rows] == [r[0][1:] for r in src_rows]
    assert [ogr.ForceToMultiPolygon(ogr.CreateGeometryFromWkt(r[0][0])).ExportToIsoWkt() for r in src_rows] == [r[1] for r in rows]
    assert sum(1 for r in rows if r[1] == 'MULTIPOLYGON EMPTY') == 1
    # a copy of the copy, to a file or to a /vsimem/ path, is the same file
    c = destination(tmp_path, 'file', 'c.csv')
    ok, told = write(way, VlmVectorLayer(b, 'b', 'ogr'), c)
    assert ok, told
    v = destination(tmp_path, '/vsimem', 'c.csv')
    ok, told = write(way, VlmVectorLayer(b, 'b', 'ogr'), v)
    assert ok, told
    assert read_bytes(b) == read_bytes(c) == read_bytes(v)


# ---- what a write that keeps a text leaves beside the .csv

def typed_layer(texts):
    """A layer in EPSG:4326 with a WKT text, a name, an integer and a real field: one feature
    at POINT (i 5) for each text of `texts`."""
    layer = VlmVectorLayer('Point?crs=EPSG:4326&field=WKT:string&field=name:string&field=n:integer&field=v:double', 'src', 'memory')
    features = []
    for i, text in enumerate(texts):
        f = VlmFeature(layer.fields())
        f.setAttributes([text, 'p%d' % i, i, i + 0.5])
        f.setGeometry(VlmGeometry.fromWkt('POINT (%d 5)' % i))
        features.append(f)
    assert layer.dataProvider().addFeatures(features)[0]
    return layer


def write_with_options(way, layer, path, options):
    """`write`, with the layer options `options` for the exporter and a run too."""
    if way == 'writer':
        return write(way, layer, path, options)
    if way == 'exporter':
        error, message = VlmVectorLayerExporter.exportLayer(layer, path, 'ogr', layer.crs(), False,
                                                            {'layerOptions': options, 'overwrite': True})
        return error == VlmVectorLayerExporter.NoError, message
    output = VlmProcessingOutputLayerDefinition(path)
    output.createOptions = {'layerOptions': options}
    return write(way, layer, output)


def files_beside(path):
    """The names in the folder of `path` (hidden ones too), on disk or under /vsimem/."""
    if path.startswith('/vsi'):
        prefix = os.path.basename(path).split('.')[0]
        return sorted(n for n in gdal.ReadDir(os.path.dirname(path)) or [] if n.startswith(prefix))
    return sorted(os.listdir(os.path.dirname(path)))


def ogr_crs_and_types(path):
    """The layer's reference system as OGR reads it back (authority code or None) and the types of its fields."""
    ds = gdal.OpenEx(path, gdal.OF_VECTOR)
    layer = ds.GetLayer(0)
    srs = layer.GetSpatialRef()
    defn = layer.GetLayerDefn()
    return (srs.GetAuthorityCode(None) if srs else None,
            [(defn.GetFieldDefn(i).GetName(), defn.GetFieldDefn(i).GetTypeName()) for i in range(defn.GetFieldCount())])


def gdal4326_points():
    """A GDAL memory data set of one point in EPSG:4326 with the fields of typed_layer."""
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    ds = gdal.GetDriverByName('Memory').Create('', 0, 0, 0, gdal.GDT_Unknown)
    layer = ds.CreateLayer('out', srs, ogr.wkbPoint)
    for name, kind in (('name', ogr.OFTString), ('n', ogr.OFTInteger), ('v', ogr.OFTReal)):
        layer.CreateField(ogr.FieldDefn(name, kind))
    f = ogr.Feature(layer.GetLayerDefn())
    f['name'], f['n'], f['v'] = 'p0', 0, 0.5
    f.SetGeometry(ogr.CreateGeometryFromWkt('POINT (0 5)'))
    layer.CreateFeature(f)
    return ds


# layer options: those that make side files (.csvt, .prj), other spellings and forms of them
SIDE_FILE_OPTIONS = [
    [],
    ['CREATE_CSVT=YES'],
    ['GEOMETRY=AS_WKT', 'CREATE_CSVT=YES'],
    ['geometry=as_wkt', 'create_csvt=yes'],
    ['GEOMETRY=AS_WKT', 'CREATE_CSVT=YES', 'SEPARATOR=SEMICOLON', 'STRING_QUOTING=ALWAYS'],
    ['CREATE_CSVT=YES', 'SEPARATOR=TAB', 'WRITE_BOM=YES', 'LINEFORMAT=CRLF'],
    ['GEOMETRY=AS_WKT', 'CREATE_CSVT=NO'],
]


@pytest.mark.parametrize('way', WAYS)
@pytest.mark.parametrize('options', SIDE_FILE_OPTIONS, ids=[' '.join(o) or 'no options' for o in SIDE_FILE_OPTIONS])
def test_a_kept_text_leaves_the_side_files_of_the_same_write_without_it(tmp_path, way, options):
    # the files ogr2ogr writes of a layer in EPSG:4326 with these options
    peer = str(tmp_path / 'peer' / 'out.csv')
    os.makedirs(os.path.dirname(peer))
    gdal.VectorTranslate(peer, gdal4326_points(), format='CSV',
                         layerCreationOptions=(['GEOMETRY=AS_WKT'] if not any(o.upper().startswith('GEOMETRY=') for o in options) else []) + options)
    expected = files_beside(peer)
    with_csvt = 'out.csvt' in expected
    assert ('out.prj' in expected) == with_csvt
    results = {}
    # texts that are their rows' own; the third one another geometry (kept, after two rows)
    for case, texts in (('own', ['POINT (0 5)', 'POINT (1 5)', 'POINT (2 5)']), ('kept', ['POINT (0 5)', 'POINT (1 5)', 'POINT (9 9)'])):
        path = str(tmp_path / case / 'out.csv')
        os.makedirs(os.path.dirname(path))
        ok, told = write_with_options(way, typed_layer(texts), path, options)
        assert ok and ('Field WKT written as WKT2' in told) == (case == 'kept'), told
        results[case] = (files_beside(path), ogr_crs_and_types(path))
        # the geometries and the texts as written
        names, rows = ogr_rows(path)
        assert [r[1] for r in rows] == ['POINT (0 5)', 'POINT (1 5)', 'POINT (2 5)']
        if case == 'kept':
            assert [r[0][names.index('WKT2')] for r in rows] == texts
    own, kept = results['own'], results['kept']
    # every file beside the .csv, and nothing else (no staging folder left)
    assert own[0] == kept[0] == expected, (own, kept, expected)
    # OGR reads the reference system from the .prj and the types from the .csvt
    assert own[1][0] == kept[1][0] == ('4326' if with_csvt else None)
    types = dict(kept[1][1])
    assert dict(own[1][1]) == {k: v for k, v in types.items() if k != 'WKT2'}
    assert types['WKT2'] == 'String'
    assert (types['n'], types['v']) == (('Integer', 'Real') if with_csvt else ('String', 'String'))


@pytest.mark.parametrize('way', WAYS)
@pytest.mark.parametrize('options', [[], ['CREATE_CSVT=YES']], ids=['no options', 'CREATE_CSVT=YES'])
def test_a_text_refused_on_a_vsi_path_leaves_no_side_file_of_its_own(tmp_path, way, options):
    # a /vsi path is not written beside its target: the text is refused. The writer and a run
    # leave the other rows with the side files of the same write without the text; the
    # exporter, which drops what it wrote when a row fails, drops the side files too
    own = destination(tmp_path, '/vsimem', 'own.csv')
    ok, told = write_with_options(way, typed_layer(['POINT (0 5)', 'POINT (1 5)']), own, options)
    assert ok, told
    refused = destination(tmp_path, '/vsimem', 'refused.csv')
    ok, told = write_with_options(way, typed_layer(['POINT (0 5)', 'POINT (9 9)']), refused, options)
    assert not ok and "the text 'POINT (9 9)' of field WKT would be lost" in told, told
    extensions = [n.split('.', 1)[1] for n in files_beside(own)]
    assert extensions == (['csv', 'csvt', 'prj'] if options else ['csv'])
    if way == 'exporter':
        assert files_beside(refused) == []
        return
    assert [n.split('.', 1)[1] for n in files_beside(refused)] == extensions
    assert ogr_crs_and_types(refused) == ogr_crs_and_types(own)
    assert [r[1] for r in ogr_rows(refused)[1]] == ['POINT (0 5)']


@pytest.mark.parametrize('text', ['POINT (9 9)', 'point (1 5)'], ids=['another geometry', 'its own'])
def test_an_append_to_a_csv_with_side_files_leaves_them_as_they_were(tmp_path, text):
    # appends are not staged: the files beside the .csv are those of the earlier write
    path = str(tmp_path / 'to.csv')
    gdal.VectorTranslate(path, gdal4326_points(), format='CSV', layerCreationOptions=['GEOMETRY=AS_WKT', 'CREATE_CSVT=YES'])
    before = {n: read_bytes(str(tmp_path / n)) for n in os.listdir(str(tmp_path))}
    assert sorted(before) == ['to.csv', 'to.csvt', 'to.prj']
    layer = VlmVectorLayer('MultiPolygon?crs=EPSG:4326&field=WKT:string&field=id:string&field=name:string', 'src', 'memory')
    f = VlmFeature(layer.fields())
    own = text == 'point (1 5)'
    f.setAttributes(['polygon ((1 5,2 5,2 6,1 5))' if own else text, '1', 'x'])
    f.setGeometry(VlmGeometry.fromWkt('MULTIPOLYGON (((1 5,2 5,2 6,1 5)))'))
    assert layer.dataProvider().addFeatures([f])[0]
    options = W.SaveVectorOptions()
    options.driverName = 'CSV'
    options.actionOnExistingFile = W.AppendToLayerNoNewFields
    error, message = W.writeAsVectorFormat(layer, path, options)[:2]
    assert sorted(os.listdir(str(tmp_path))) == sorted(before)
    assert read_bytes(path + 't') == before['to.csvt'] and read_bytes(str(tmp_path / 'to.prj')) == before['to.prj']
    if own:
        assert error == W.NoError, message
        assert len(ogr_rows(path)[1]) == 2
    else:
        assert error == W.ErrFeatureWriteFailed, message
        assert read_bytes(path) == before['to.csv']


# ---- a disk with room for the output but not for its second copy

@pytest.mark.parametrize('way', WAYS)
@pytest.mark.parametrize('rows,options', [(1500, []), (1300, ['CREATE_CSVT=YES'])],
                         ids=['a row written again', 'the side files of the second copy'])
def test_a_disk_without_room_for_the_copy_that_keeps_a_text_says_so(tmp_path, way, rows, options):
    # the late text (in the last row) needs the rows written so far once more, which the disk
    # has no room for: the write fails naming the file and the system's reason, the earlier
    # file stays as it was and nothing is left beside it
    with fsmounts.mount('tmpfs', str(tmp_path / 'disk'), size='64k') as disk:
        target = os.path.join(disk, 'out.csv')
        ok, told = write_with_options(way, typed_layer(['POINT (%d 5)' % i for i in range(3)]), target, options)
        assert ok, told
        before = {n: read_bytes(os.path.join(disk, n)) for n in os.listdir(disk)}
        texts = ['POINT (%d 5)' % i for i in range(rows - 1)] + ['POINT (9 9)']
        ok, told = write_with_options(way, typed_layer(texts), target, options)
        after = {n: read_bytes(os.path.join(disk, n)) for n in os.listdir(disk)}
    assert not ok
    assert 'Cannot write %s: %s (the file was being written again with a column WKT2 for the text of field WKT' % (
        target, os.strerror(errno.ENOSPC)) in told, told
    assert 'would be lost' not in told, told
    assert after == before


@pytest.mark.parametrize('way', WAYS)
def test_a_disk_without_room_for_a_plain_csv_says_why(tmp_path, way):
    # the rows' own texts, nothing kept: the CSV driver fails the rows it cannot write without
    # a message of its own, and the write names the system's reason
    with fsmounts.mount('tmpfs', str(tmp_path / 'disk'), size='64k') as disk:
        target = os.path.join(disk, 'out.csv')
        ok, told = write_with_options(way, typed_layer(['POINT (%d 5)' % i for i in range(4000)]), target, [])
    assert not ok
    assert os.strerror(errno.ENOSPC) in told, told
    assert 'OGR error: )' not in told, told
