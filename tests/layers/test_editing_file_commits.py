"""Commits of field and feature edits as the file holds them afterwards, read without the library
(OGR, sqlite3, json): a name given up by one field and taken by another, fields added without
values, the ids a commit reports where the format numbers its features afresh, edits through a
subset string, and other layers on a file whose fields a commit changed."""

import json
import os
import sqlite3

import pytest
from osgeo import ogr, osr
from PyQt5.QtCore import QVariant

from velm._core import (VlmFeature, VlmFeatureRequest, VlmField, VlmGeometry, VlmGeometry as G,
                        VlmPointXY, VlmVectorLayer)

ogr.UseExceptions()

DRIVERS = {'gpkg': 'GPKG', 'sqlite': 'SQLite', 'shp': 'ESRI Shapefile', 'geojson': 'GeoJSON'}
FIELDS = [('A', ogr.OFTInteger), ('AREA', ogr.OFTReal), ('NAME', ogr.OFTString)]


def make_file(directory, ext, count=5):
    path = os.path.join(str(directory), 't.' + ext)
    ds = ogr.GetDriverByName(DRIVERS[ext]).CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    # field names as written, whatever case the driver would choose
    layer = ds.CreateLayer('t', srs, ogr.wkbPoint, options=['LAUNDER=NO'] if ext == 'sqlite' else [])
    for name, kind in FIELDS:
        layer.CreateField(ogr.FieldDefn(name, kind))
    for i in range(count):
        f = ogr.Feature(layer.GetLayerDefn())
        f['A'] = i + 1
        f['AREA'] = i * 1.5
        f['NAME'] = 'n%d' % i
        f.SetGeometry(ogr.CreateGeometryFromWkt('POINT(%d 1)' % i))
        layer.CreateFeature(f)
    ds = None
    return path


def file_rows(path):
    """(field names, {fid: {name: value}}) as OGR reads the file."""
    ds = ogr.Open(path)
    layer = ds.GetLayer(0)
    defn = layer.GetLayerDefn()
    names = [defn.GetFieldDefn(i).GetName() for i in range(defn.GetFieldCount())]
    rows = {f.GetFID(): f.items() for f in layer}
    ds = None
    return names, rows


def value(v):
    return None if isinstance(v, QVariant) and v.isNull() else v


def layer_rows(layer):
    names = layer.fields().names()
    return names, {f.id(): dict(zip(names, [value(v) for v in f.attributes()])) for f in layer.getFeatures()}


def new_feature(layer, values, x=9):
    f = VlmFeature(layer.fields())
    f.setAttributes(values)
    f.setGeometry(VlmGeometry.fromWkt('POINT(%d 9)' % x))
    return f


# -- a name that one field gives up and another takes

@pytest.mark.parametrize('ext', list(DRIVERS))
@pytest.mark.parametrize('reuse', ['rename', 'add'])
@pytest.mark.parametrize('with_feature', [False, True])
def test_deleted_field_name_taken_again(tmp_path, ext, reuse, with_feature):
    path = make_file(tmp_path, ext)
    layer = VlmVectorLayer(path, 't', 'ogr')
    assert layer.startEditing()
    assert layer.deleteAttribute(layer.fields().lookupField('AREA'))
    if reuse == 'rename':
        assert layer.renameAttribute(layer.fields().lookupField('NAME'), 'AREA')
        expected = ['A', 'AREA']
        new_values = [9, 'x']
    else:
        assert layer.addAttribute(VlmField('AREA', QVariant.Double))
        # OGR writes the name of a new SQLite column in lower case
        expected = ['A', 'NAME', 'area' if ext == 'sqlite' else 'AREA']
        new_values = [9, 'x', 2.5]
    if with_feature:
        assert layer.addFeature(new_feature(layer, new_values))
    assert layer.commitChanges(), layer.commitErrors()
    names, rows = file_rows(path)
    assert names == expected
    assert layer.fields().names() == expected
    values = sorted(tuple(r.values()) for r in rows.values())
    if reuse == 'rename':
        # the renamed field keeps its own values
        want = [(i + 1, 'n%d' % i) for i in range(5)] + ([(9, 'x')] if with_feature else [])
    else:
        want = [(i + 1, 'n%d' % i, None) for i in range(5)] + ([(9, 'x', 2.5)] if with_feature else [])
    assert values == sorted(want)
    assert layer_rows(layer) == (names, rows)


@pytest.mark.parametrize('ext', list(DRIVERS))
def test_fields_swap_names_and_change_case(tmp_path, ext):
    path = make_file(tmp_path, ext)
    layer = VlmVectorLayer(path, 't', 'ogr')
    assert layer.startEditing()
    assert layer.renameAttribute(1, 'TMP')
    assert layer.renameAttribute(2, 'AREA')
    assert layer.renameAttribute(1, 'NAME')
    assert layer.renameAttribute(0, 'a')
    assert layer.commitChanges(), layer.commitErrors()
    names, rows = file_rows(path)
    assert names == ['a', 'NAME', 'AREA']
    assert sorted(tuple(r.values()) for r in rows.values()) == [(i + 1, i * 1.5, 'n%d' % i) for i in range(5)]


def test_memory_layer_takes_a_deleted_fields_name():
    layer = VlmVectorLayer('Point?field=A:integer&field=AREA:double&field=NAME:string', 'm', 'memory')
    f = VlmFeature(layer.fields())
    f.setAttributes([1, 2.5, 'x'])
    assert layer.dataProvider().addFeatures([f])[0]
    assert layer.startEditing()
    assert layer.deleteAttribute(1)
    assert layer.renameAttribute(1, 'AREA')
    assert layer.commitChanges(), layer.commitErrors()
    assert layer.dataProvider().fields().names() == ['A', 'AREA']
    assert [f.attributes() for f in layer.getFeatures()] == [[1, 'x']]


# -- GeoJSON: a field added without values

def test_geojson_field_added_without_values_stays_in_the_file(tmp_path):
    path = make_file(tmp_path, 'geojson')
    layer = VlmVectorLayer(path, 't', 'ogr')
    other = VlmVectorLayer(path, 'other', 'ogr')
    assert layer.startEditing()
    assert layer.addAttribute(VlmField('f3', QVariant.Double))
    assert layer.commitChanges(), layer.commitErrors()
    with open(path) as f:
        features = json.load(f)['features']
    assert all('f3' in feature['properties'] and feature['properties']['f3'] is None for feature in features)
    assert layer.fields().names() == other.fields().names() == ['A', 'AREA', 'NAME', 'f3']

    assert layer.startEditing()
    assert layer.addFeature(new_feature(layer, [7, 1.0, 'z', 9.25]))
    assert layer.commitChanges(), layer.commitErrors()
    assert layer.startEditing()
    first = min(f.id() for f in layer.getFeatures())
    assert layer.changeAttributeValue(first, 3, 1.5)
    assert layer.commitChanges(), layer.commitErrors()
    with open(path) as f:
        by_name = {p['NAME']: p['f3'] for p in (feature['properties'] for feature in json.load(f)['features'])}
    # a field that held only nulls is text to a reader of the file: the values keep their number
    assert float(by_name['z']) == 9.25 and float(by_name['n0']) == 1.5
    assert {n: float(v) if v is not None else None for n, v in by_name.items()} == \
        {'n0': 1.5, 'n1': None, 'n2': None, 'n3': None, 'n4': None, 'z': 9.25}
    for lyr in (layer, other):
        got = {value(f['NAME']): value(f['f3']) for f in lyr.getFeatures()}
        assert {n: float(v) if v is not None else None for n, v in got.items()} == \
            {n: float(v) if v is not None else None for n, v in by_name.items()}


# -- the ids a commit reports

@pytest.mark.parametrize('ext', list(DRIVERS))
def test_committed_ids_are_the_files(tmp_path, ext):
    path = make_file(tmp_path, ext)
    layer = VlmVectorLayer(path, 't', 'ogr')
    reported = []
    layer.committedFeaturesAdded.connect(lambda layer_id, features: reported.extend(f.id() for f in features))
    changed = []
    layer.committedAttributeValuesChanges.connect(lambda layer_id, values: changed.extend(values.keys()))
    assert layer.startEditing()
    fids = sorted(f.id() for f in layer.getFeatures())
    assert layer.deleteFeature(fids[0])
    assert layer.changeAttributeValue(fids[-1], 2, 'last')
    assert layer.addFeature(new_feature(layer, [77, 1.0, 'new']))
    assert layer.commitChanges(), layer.commitErrors()
    _, rows = file_rows(path)
    assert len(reported) == 1
    assert rows[reported[0]]['A'] == 77
    assert layer.getFeature(reported[0]).isValid() and layer.getFeature(reported[0])['NAME'] == 'new'
    assert len(changed) == 1 and rows[changed[0]]['NAME'] == 'last'


# -- editing through a subset string

@pytest.mark.parametrize('subset', ['', '"ID" > 0'])
def test_split_on_a_shapefile_with_a_subset(tmp_path, subset):
    path = str(tmp_path / 'poly.shp')
    ds = ogr.GetDriverByName('ESRI Shapefile').CreateDataSource(path)
    layer = ds.CreateLayer('poly', None, ogr.wkbPolygon)
    layer.CreateField(ogr.FieldDefn('ID', ogr.OFTInteger))
    f = ogr.Feature(layer.GetLayerDefn())
    f['ID'] = 1
    f.SetGeometry(ogr.CreateGeometryFromWkt('POLYGON((0 0,10 0,10 10,0 10,0 0))'))
    layer.CreateFeature(f)
    ds = None
    lyr = VlmVectorLayer(path, 'p', 'ogr')
    assert lyr.setSubsetString(subset)
    assert lyr.startEditing()
    assert lyr.splitFeatures([VlmPointXY(5, -1), VlmPointXY(5, 11)]) == G.Success
    assert lyr.commitChanges(), lyr.commitErrors()
    _, rows = file_rows(path)
    assert len(rows) == 2


@pytest.mark.parametrize('ext', list(DRIVERS))
def test_features_the_subset_hides(tmp_path, ext):
    path = make_file(tmp_path, ext)
    layer = VlmVectorLayer(path, 't', 'ogr')
    by_a = {f['A']: f.id() for f in layer.getFeatures()}
    assert layer.setSubsetString('"A" > 2')
    assert layer.startEditing()
    # a hidden feature is deleted as it is changed
    assert layer.changeAttributeValue(by_a[2], 2, 'changed')
    assert layer.deleteFeature(by_a[1])
    # a shown feature deleted, then hidden by the subset: it is neither counted nor handed out
    assert layer.deleteFeature(by_a[3])
    assert layer.setSubsetString('"A" > 3')
    assert layer.featureCount() == len(list(layer.getFeatures())) == 2
    assert layer.setSubsetString('"A" > 0')
    assert layer.featureCount() == len(list(layer.getFeatures())) == 3
    # a feature read by its id passes the subset string on every format
    assert [f.id() for f in layer.getFeatures(VlmFeatureRequest(by_a[4]))] == [by_a[4]]
    assert layer.commitChanges(), layer.commitErrors()
    _, rows = file_rows(path)
    assert sorted(r['A'] for r in rows.values()) == [2, 4, 5]
    assert [r['NAME'] for r in rows.values() if r['A'] == 2] == ['changed']


# -- another layer on a file whose fields a commit changed

CHANGES = [
    ('gpkg', 'rename'), ('sqlite', 'add_delete'), ('shp', 'add'), ('geojson', 'add'),
    ('gpkg', 'add_delete'), ('shp', 'add_delete'), ('geojson', 'rename'), ('sqlite', 'rename'),
]


@pytest.mark.parametrize('ext,change', CHANGES)
def test_other_layer_reads_the_changed_fields(tmp_path, ext, change):
    path = make_file(tmp_path, ext)
    layer = VlmVectorLayer(path, 't', 'ogr')
    other = VlmVectorLayer(path, 'other', 'ogr')
    before = layer_rows(other)
    assert before[0] == ['A', 'AREA', 'NAME']
    assert layer.startEditing()
    if change == 'rename':
        assert layer.renameAttribute(1, 'AREA2')
    else:
        assert layer.addAttribute(VlmField('X', QVariant.Int))
        if change == 'add_delete':
            assert layer.deleteAttribute(0)
    first = min(f.id() for f in layer.getFeatures())
    assert layer.changeAttributeValue(first, layer.fields().lookupField('NAME'), 'edited')
    assert layer.commitChanges(), layer.commitErrors()
    # the other layer reads what the file holds: its fields and its values
    assert layer_rows(other) == file_rows(path)
    assert other.featureCount() == 5


def test_shapefile_rename_the_file_cannot_hold_is_refused_before_writing(tmp_path):
    path = make_file(tmp_path, 'shp')
    ds = ogr.Open(path, 1)
    ds.GetLayer(0).CreateField(ogr.FieldDefn('ABCDEFGHIJ', ogr.OFTInteger))
    ds = None
    before = {ext: open(path[:-3] + ext, 'rb').read() for ext in ('shp', 'shx', 'dbf')}
    layer = VlmVectorLayer(path, 't', 'ogr')
    assert layer.startEditing()
    # the name is free only once the old field is deleted: that would be written first
    assert layer.deleteAttribute(1)
    assert layer.addAttribute(VlmField('AREA', QVariant.Double))
    # a dBase file keeps 10 bytes of the name: "ABCDEFGHIJ", another field's
    assert layer.renameAttribute(layer.fields().lookupField('NAME'), 'ABCDEFGHIJKL')
    assert layer.addFeature(new_feature(layer, [9, 'x', 1, 2.5]))
    assert not layer.commitChanges()
    assert any('ABCDEFGHIJKL' in e for e in layer.commitErrors())
    assert {ext: open(path[:-3] + ext, 'rb').read() for ext in ('shp', 'shx', 'dbf')} == before
    # the edits stay in the buffer, to be mended
    assert layer.fields().names() == ['A', 'ABCDEFGHIJKL', 'ABCDEFGHIJ', 'AREA']
    assert layer.renameAttribute(1, 'NAME2')
    assert layer.commitChanges(), layer.commitErrors()
    assert file_rows(path)[0] == ['A', 'NAME2', 'ABCDEFGHIJ', 'AREA']


def test_committed_ids_on_a_shapefile_holding_deleted_records(tmp_path):
    from osgeo import gdal
    path = make_file(tmp_path, 'shp', count=6)
    # another program deleted record 1 and left it in the files
    ds = gdal.OpenEx(path, gdal.OF_VECTOR | gdal.OF_UPDATE, open_options=['AUTO_REPACK=NO'])
    ds.GetLayer(0).DeleteFeature(1)
    ds = None
    assert sorted(file_rows(path)[1]) == [0, 2, 3, 4, 5]
    layer = VlmVectorLayer(path, 't', 'ogr')
    reported = []
    layer.committedFeaturesAdded.connect(lambda layer_id, features: reported.extend(f.id() for f in features))
    assert layer.startEditing()
    assert layer.deleteFeature(3)
    assert layer.addFeature(new_feature(layer, [77, 1.0, 'new']))
    assert layer.commitChanges(), layer.commitErrors()
    _, rows = file_rows(path)
    assert sorted(rows) == [0, 1, 2, 3, 4]
    assert len(reported) == 1 and rows[reported[0]]['A'] == 77


@pytest.mark.parametrize('ext', ['shp', 'gpkg'])
def test_extent_the_file_keeps_shrinks(tmp_path, ext):
    path = make_file(tmp_path, ext)
    layer = VlmVectorLayer(path, 't', 'ogr')
    other = VlmVectorLayer(path, 'other', 'ogr')
    assert other.extent().xMinimum() == 0 and other.extent().xMaximum() == 4
    by_a = {f['A']: f.id() for f in layer.getFeatures()}
    assert layer.startEditing()
    assert layer.deleteFeature(by_a[1])   # POINT(0 1)
    assert layer.changeGeometry(by_a[5], VlmGeometry.fromWkt('POINT(2.5 1)'))
    assert layer.commitChanges(), layer.commitErrors()
    ds = ogr.Open(path)
    stored = ds.GetLayer(0).GetExtent()
    ds = None
    assert stored == pytest.approx((1, 3, 1, 1), abs=1e-5)
    for lyr in (layer, other):
        e = lyr.extent()
        assert (e.xMinimum(), e.xMaximum(), e.yMinimum(), e.yMaximum()) == pytest.approx((1, 3, 1, 1), abs=1e-5)


@pytest.mark.parametrize('ext', ['shp', 'geojson'])
def test_committed_ids_after_a_deletion_through_the_provider(tmp_path, ext):
    """A deletion made straight through the provider renumbers the file then: a later commit
    without deletions reports its features by the ids they have."""
    path = make_file(tmp_path, ext)
    layer = VlmVectorLayer(path, 't', 'ogr')
    fids = sorted(f.id() for f in layer.getFeatures())
    assert layer.dataProvider().deleteFeatures([fids[1]])
    reported, changed = [], []
    layer.committedFeaturesAdded.connect(lambda layer_id, features: reported.extend(f.id() for f in features))
    layer.committedAttributeValuesChanges.connect(lambda layer_id, values: changed.extend(values.keys()))
    assert layer.startEditing()
    last = max(f.id() for f in layer.getFeatures())
    assert layer.changeAttributeValue(last, 2, 'last')
    assert layer.addFeature(new_feature(layer, [77, 1.0, 'new']))
    assert layer.commitChanges(), layer.commitErrors()
    _, rows = file_rows(path)
    assert len(reported) == 1 and rows[reported[0]]['A'] == 77
    assert changed == [last] and rows[last]['NAME'] == 'last'


def test_a_geojson_sequence_refuses_a_new_field_at_once(tmp_path, messages):
    path = str(tmp_path / 'seq.geojsonl')
    with open(path, 'w') as f:
        for i in range(3):
            f.write(json.dumps({'type': 'Feature', 'properties': {'CRESS_ID': i, 'name': 'n%d' % i},
                                'geometry': {'type': 'Point', 'coordinates': [i, 1]}}) + '\n')
    layer = VlmVectorLayer(path, 'seq', 'ogr')
    assert layer.isValid() and layer.dataProvider().storageType() == 'GeoJSONSeq'
    raised = []
    layer.raiseError.connect(raised.append)
    assert layer.startEditing()
    # the features it holds can never be given the field: refused when asked, with the reason
    assert layer.addAttribute(VlmField('f9', QVariant.Int)) is False
    assert any('GeoJSON sequence' in m and 'no field can be added' in m for m in messages), messages
    assert any('GeoJSON sequence' in e for e in raised), raised
    assert layer.fields().names() == ['CRESS_ID', 'name']
    # the layer's other edits still commit
    f = VlmFeature(layer.fields())
    f.setAttributes([9, 'added'])
    f.setGeometry(G.fromWkt('POINT (9 1)'))
    assert layer.addFeature(f)
    assert layer.commitChanges(), layer.commitErrors()
    ds = ogr.Open(path)
    assert sorted(g['CRESS_ID'] for g in ds.GetLayer(0)) == [0, 1, 2, 9]


@pytest.mark.parametrize('count,deleted', [(1, 1), (2, 2)])
def test_deleting_every_feature_of_a_geojson_file_commits_an_empty_layer(tmp_path, count, deleted):
    path = make_file(tmp_path, 'geojson', count)
    layer = VlmVectorLayer(path, 't', 'ogr')
    assert layer.startEditing()
    assert layer.deleteFeatures([f.id() for f in layer.getFeatures()][:deleted])
    assert layer.commitChanges(), layer.commitErrors()
    with open(path) as f:
        data = json.load(f)
    assert data['type'] == 'FeatureCollection' and data['features'] == []
    ds = ogr.Open(path)
    assert len(ds.GetLayer(0)) == 0
    ds = None
    # the layer keeps its fields, and features added later carry them into the file
    assert layer.fields().names() == ['A', 'AREA', 'NAME'] and layer.featureCount() == 0
    assert layer.startEditing()
    f = VlmFeature(layer.fields())
    f.setAttributes([7, 2.5, 'back'])
    f.setGeometry(G.fromWkt('POINT (7 1)'))
    assert layer.addFeature(f)
    assert layer.commitChanges(), layer.commitErrors()
    ds = ogr.Open(path)
    assert [(g['A'], g['AREA'], g['NAME']) for g in ds.GetLayer(0)] == [(7, 2.5, 'back')]


def fieldless_shapefile(folder, count):
    """A 3D line shapefile whose .dbf has no field at all (as tools other than GDAL write them):
    GDAL writes the .shp and .shx, the .dbf is replaced by one with a header alone and a record
    of its deletion flag per shape."""
    import struct
    path = os.path.join(str(folder), 'storms.shp')
    ds = ogr.GetDriverByName('ESRI Shapefile').CreateDataSource(path)
    lyr = ds.CreateLayer('storms', geom_type=ogr.wkbLineString25D)
    for i in range(count):
        f = ogr.Feature(lyr.GetLayerDefn())
        f.SetGeometry(ogr.CreateGeometryFromWkt('LINESTRING Z (%d 10 1000, %d 11 990, %d 12 985)' % (i, i + 1, i + 2)))
        lyr.CreateFeature(f)
    ds = None
    with open(path[:-4] + '.dbf', 'wb') as f:
        f.write(struct.pack('<BBBBIHH20x', 3, 95, 7, 1, count, 33, 1) + b'\r' + b' ' * count + b'\x1a')
    return path


def dbf_records(path):
    import struct
    with open(path[:-4] + '.dbf', 'rb') as f:
        header = f.read(12)
    return struct.unpack('<I', header[4:8])[0]


@pytest.mark.parametrize('edit', ['add', 'add and delete'])
def test_a_shapefile_without_fields_takes_new_features(tmp_path, edit):
    path = fieldless_shapefile(tmp_path, 71)
    ds = ogr.Open(path)
    assert ds.GetLayer(0).GetLayerDefn().GetFieldCount() == 0 and len(ds.GetLayer(0)) == 71
    ds = None
    layer = VlmVectorLayer(path, 'storms', 'ogr')
    assert layer.isValid() and layer.fields().count() == 0 and layer.featureCount() == 71
    assert layer.startEditing()
    f = VlmFeature(layer.fields())
    f.setGeometry(G.fromWkt('LINESTRING Z (100 20 1000, 101 21 995)'))
    assert layer.addFeature(f)
    if edit == 'add and delete':
        assert layer.deleteFeatures([next(g.id() for g in layer.getFeatures() if g.id() >= 0)])
    assert layer.commitChanges(), layer.commitErrors()
    want = 72 if edit == 'add' else 71
    ds = ogr.Open(path)
    lyr = ds.GetLayer(0)
    assert len(lyr) == want and dbf_records(path) == want
    assert os.path.getsize(path[:-4] + '.shx') == 100 + 8 * want
    lines = [g.GetGeometryRef().ExportToIsoWkt() for g in lyr]
    assert 'LINESTRING Z (100 20 1000,101 21 995)' in lines
    assert (edit == 'add') == ('LINESTRING Z (0 10 1000,1 11 990,2 12 985)' in lines)
