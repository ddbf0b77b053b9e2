"""What a commit writes to a file is what was edited: values a field cannot hold are refused
(nothing is written), values it can hold are converted as its type defines, defaults of the file
apply, new features get the ids the file gives them, and a shapefile's limits are reported.
Every outcome is read back with OGR or sqlite3."""

import datetime
import json
import os
import sqlite3

import pytest
from osgeo import ogr, osr
from PyQt5.QtCore import QVariant

from velm._core import (VlmFeature, VlmField, VlmGeometry, VlmPointXY, VlmVectorLayer,
                        VlmVectorLayerUtils)

ogr.UseExceptions()

FIELDS = [
    ('i32', ogr.OFTInteger, None),
    ('i64', ogr.OFTInteger64, None),
    ('r', ogr.OFTReal, None),
    ('b', ogr.OFTInteger, ogr.OFSTBoolean),
    ('d', ogr.OFTDate, None),
    ('dt', ogr.OFTDateTime, None),
    ('s', ogr.OFTString, None),
]


def make_file(path, driver, fields=FIELDS, count=3, options=()):
    ds = ogr.GetDriverByName(driver).CreateDataSource(str(path))
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    layer = ds.CreateLayer('t', srs, ogr.wkbPoint, options=list(options))
    for name, kind, sub in fields:
        definition = ogr.FieldDefn(name, kind)
        if sub:
            definition.SetSubType(sub)
        layer.CreateField(definition)
    for i in range(count):
        f = ogr.Feature(layer.GetLayerDefn())
        f.SetField(fields[0][0], i + 1)
        f.SetGeometry(ogr.CreateGeometryFromWkt('POINT(%d 1)' % i))
        layer.CreateFeature(f)
    ds = None
    return str(path)


def read_rows(path):
    """Every feature of the file as OGR reads it: fid -> attribute dict."""
    ds = ogr.Open(path)
    layer = ds.GetLayer(0)
    rows = {f.GetFID(): f.items() for f in layer}
    ds = None
    return rows


def file_bytes(path):
    base = os.path.splitext(path)[0]
    return {ext: open(base + ext, 'rb').read() for ext in ('.shp', '.dbf', '.gpkg', '.geojson')
            if os.path.exists(base + ext)}


def first_fid(layer):
    return min(f.id() for f in layer.getFeatures())


# -- values a field cannot hold

REFUSED = [
    ('i32', 'abc'),
    ('i32', 2 ** 40),
    ('i32', 3.5),
    ('i64', 'twelve'),
    ('r', 'xyz'),
    ('b', 'maybe'),
    ('b', 2),
    ('d', '2024-13-45'),
    ('d', 'not a date'),
    ('dt', 'nonsense'),
    ('dt', '2024-02-30T10:00:00'),
]


@pytest.mark.parametrize('field,value', REFUSED)
@pytest.mark.parametrize('driver,ext', [('GPKG', 'gpkg'), ('ESRI Shapefile', 'shp')])
def test_value_a_field_cannot_hold_refuses_the_commit(tmp_path, message_log, driver, ext, field, value):
    path = make_file(tmp_path / ('t.' + ext), driver)
    layer = VlmVectorLayer(path, 't', 'ogr')
    index = layer.fields().indexOf(field)
    if field == 'b' and driver != 'GPKG':
        pytest.skip('a shapefile has no boolean fields')
    before = file_bytes(path)
    logged = message_log('Editing')
    assert layer.startEditing()
    fid = first_fid(layer)
    assert layer.changeAttributeValue(fid, index, value)
    assert not layer.commitChanges()
    errors = '\n'.join(layer.commitErrors())
    assert 'ERROR' in errors and field in errors and str(value) in errors
    assert any(field in m and str(value) in m for m in logged)
    # nothing reached the file, and the edit is still there to be mended
    assert file_bytes(path) == before
    assert layer.isEditable() and layer.isModified()
    assert layer.rollBack()


def test_refused_new_feature_and_added_field_write_nothing_to_a_shapefile(tmp_path):
    # a shapefile has no transaction: the values are checked before the new field is written
    path = make_file(tmp_path / 't.shp', 'ESRI Shapefile')
    before = file_bytes(path)
    layer = VlmVectorLayer(path, 't', 'ogr')
    assert layer.startEditing()
    assert layer.addAttribute(VlmField('extra', QVariant.Int))
    f = VlmFeature(layer.fields())
    f.setAttributes([7, None, None, None, None, None, 'ok', 'abc'])
    f.setGeometry(VlmGeometry.fromPointXY(VlmPointXY(5, 5)))
    assert layer.addFeature(f)
    assert not layer.commitChanges()
    assert any('extra' in e and 'abc' in e for e in layer.commitErrors())
    assert file_bytes(path) == before
    ds = ogr.Open(path)
    assert ds.GetLayer(0).GetLayerDefn().GetFieldIndex('extra') < 0
    assert ds.GetLayer(0).GetFeatureCount() == 3
    ds = None


def test_refused_geopackage_commit_writes_no_row(tmp_path):
    path = make_file(tmp_path / 't.gpkg', 'GPKG')
    layer = VlmVectorLayer(path, 't', 'ogr')
    assert layer.startEditing()
    good = VlmFeature(layer.fields())
    good.setAttributes([9, None, None, None, None, None, 'fine'])
    bad = VlmFeature(layer.fields())
    bad.setAttributes([None, None, None, None, '0000-00-00', None, 'bad'])
    assert layer.addFeatures([good, bad])
    assert not layer.commitChanges()
    with sqlite3.connect(path) as db:
        assert db.execute('SELECT count(*) FROM t').fetchone()[0] == 3
        assert db.execute("SELECT count(*) FROM t WHERE d LIKE '0000%' OR dt LIKE '0000%'").fetchone()[0] == 0


CONVERTED = [
    # field, value given, what sqlite3 reads back
    ('i32', '42', 42),
    ('i32', ' -7 ', -7),
    ('i32', 12.0, 12),
    ('i32', True, 1),
    ('i64', 2 ** 40, 2 ** 40),
    ('i64', '9007199254740993', 9007199254740993),
    ('r', '2.5', 2.5),
    ('r', 3, 3.0),
    ('b', 'true', 1),
    ('b', 'FALSE', 0),
    ('b', 1, 1),
    ('d', '2024-02-03', '2024-02-03'),
    ('d', '2024/02/03', '2024-02-03'),
    ('dt', '2024-02-03T04:05:06', '2024-02-03T04:05:06'),
    ('dt', '2024-02-03 04:05:06', '2024-02-03T04:05:06'),
    ('dt', '2024-02-03', '2024-02-03T00:00:00'),
    ('s', 17, '17'),
    ('s', None, None),
]


@pytest.mark.parametrize('field,value,stored', CONVERTED)
def test_values_are_converted_as_the_field_type_defines(tmp_path, field, value, stored):
    path = make_file(tmp_path / 't.gpkg', 'GPKG')
    layer = VlmVectorLayer(path, 't', 'ogr')
    assert layer.startEditing()
    fid = first_fid(layer)
    assert layer.changeAttributeValue(fid, layer.fields().indexOf(field), value)
    assert layer.commitChanges(), layer.commitErrors()
    with sqlite3.connect(path) as db:
        got = db.execute('SELECT "%s" FROM t WHERE fid = ?' % field, (fid,)).fetchone()[0]
    if isinstance(stored, str) and field == 'dt':
        assert got.startswith(stored)
    else:
        assert got == stored
    # OGR reads it as a valid value of the field's type
    ds = ogr.Open(path)
    assert ds.GetLayer(0).GetFeature(fid).GetField(field) is not None or stored is None
    ds = None


@pytest.mark.parametrize('value,stored', [('2024-02-03', '2024/02/03'), ('2024-02-03T00:00:00', '2024/02/03')])
def test_shapefile_date_conversions(tmp_path, value, stored):
    path = make_file(tmp_path / 't.shp', 'ESRI Shapefile')
    layer = VlmVectorLayer(path, 't', 'ogr')
    assert layer.startEditing()
    fid = first_fid(layer)
    assert layer.changeAttributeValue(fid, layer.fields().indexOf('d'), value)
    assert layer.commitChanges(), layer.commitErrors()
    assert read_rows(path)[fid]['d'] == stored


def test_shapefile_date_field_refuses_a_time_of_day(tmp_path):
    path = make_file(tmp_path / 't.shp', 'ESRI Shapefile')
    layer = VlmVectorLayer(path, 't', 'ogr')
    assert layer.startEditing()
    assert layer.changeAttributeValue(first_fid(layer), layer.fields().indexOf('d'), '2024-02-03T04:05:06')
    assert not layer.commitChanges()
    assert layer.rollBack()


def test_provider_write_refuses_directly_too(tmp_path):
    path = make_file(tmp_path / 't.gpkg', 'GPKG')
    layer = VlmVectorLayer(path, 't', 'ogr')
    provider = layer.dataProvider()
    fid = first_fid(layer)
    assert not provider.changeAttributeValues({fid: {0: 'abc'}})
    assert any('i32' in e and 'abc' in e for e in provider.errors())
    with sqlite3.connect(path) as db:
        assert db.execute('SELECT i32 FROM t WHERE fid = ?', (fid,)).fetchone()[0] == 1


# -- defaults of the file

@pytest.fixture
def defaults_gpkg(tmp_path):
    path = str(tmp_path / 'defaults.gpkg')
    ds = ogr.GetDriverByName('GPKG').CreateDataSource(path)
    layer = ds.CreateLayer('t', None, ogr.wkbPoint)
    for name, kind, default in [('n', ogr.OFTInteger, '42'), ('s', ogr.OFTString, "'abc'"),
                                ('ts', ogr.OFTDateTime, 'CURRENT_TIMESTAMP'), ('r', ogr.OFTReal, '2.5'),
                                ('plain', ogr.OFTInteger, None)]:
        definition = ogr.FieldDefn(name, kind)
        if default:
            definition.SetDefault(default)
        layer.CreateField(definition)
    ds = None
    return path


def test_provider_reports_the_geopackage_defaults(defaults_gpkg):
    layer = VlmVectorLayer(defaults_gpkg, 't', 'ogr')
    provider = layer.dataProvider()
    assert provider.defaultValue(0) == 42
    assert provider.defaultValue(1) == 'abc'
    now = provider.defaultValue(2)
    assert abs(now.toPyDateTime() - datetime.datetime.utcnow()).total_seconds() < 3600
    assert provider.defaultValueClause(2) == 'CURRENT_TIMESTAMP'
    assert provider.defaultValue(3) == 2.5
    assert provider.defaultValue(4) is None and provider.defaultValueClause(4) == ''
    assert layer.defaultValue(0) == 42


def test_created_and_initialised_features_get_the_file_defaults(defaults_gpkg):
    layer = VlmVectorLayer(defaults_gpkg, 't', 'ogr')
    assert layer.startEditing()
    created = VlmVectorLayerUtils.createFeature(layer, VlmGeometry.fromPointXY(VlmPointXY(1, 1)), {1: 'given'})
    assert created.attributes()[:2] == [42, 'given']
    assert layer.addFeature(created)
    initialised = VlmFeature(layer.fields())
    initialised.initAttributes(layer.fields().count())
    assert layer.addFeature(initialised)
    assert layer.commitChanges(), layer.commitErrors()
    with sqlite3.connect(defaults_gpkg) as db:
        rows = db.execute('SELECT n, s, ts, r, plain FROM t ORDER BY s').fetchall()
    assert [r[:2] for r in rows] == [(42, 'abc'), (42, 'given')]
    for row in rows:
        assert row[3] == 2.5 and row[4] is None
        stamp = datetime.datetime.strptime(row[2][:19], '%Y-%m-%dT%H:%M:%S')
        assert abs(stamp - datetime.datetime.utcnow()).total_seconds() < 3600


# -- GeoJSON feature ids

def geojson_file(path, ids):
    features = []
    for k, fid in enumerate(ids):
        feature = {'type': 'Feature', 'properties': {'name': 'n%d' % k},
                   'geometry': {'type': 'Point', 'coordinates': [k, 1]}}
        if fid is not None:
            feature['id'] = fid
        features.append(feature)
    path.write_text(json.dumps({'type': 'FeatureCollection', 'features': features}))
    return str(path)


def ogr_fids(path):
    ds = ogr.Open(path)
    fids = [f.GetFID() for f in ds.GetLayer(0)]
    ds = None
    return fids


@pytest.mark.parametrize('ids', [[10, 11, 12], [0, 1, 2], [None, None, None], ['a', 'b', 'c']])
def test_geojson_new_features_get_the_ids_the_file_reads_back(tmp_path, ids):
    path = geojson_file(tmp_path / 'g.geojson', ids)
    original = ogr_fids(path)
    layer = VlmVectorLayer(path, 'g', 'ogr')
    reported = []
    layer.committedFeaturesAdded.connect(lambda layer_id, features: reported.extend(f.id() for f in features))
    assert layer.startEditing()
    for k in range(3):
        f = VlmFeature(layer.fields())
        f.setGeometry(VlmGeometry.fromPointXY(VlmPointXY(9, k)))
        assert layer.addFeature(f)
    assert layer.commitChanges(), layer.commitErrors()
    on_disk = ogr_fids(path)
    assert len(set(on_disk)) == 6
    assert sorted(reported) == sorted(set(on_disk) - set(original))
    assert sorted(f.id() for f in layer.getFeatures()) == sorted(on_disk)
    assert sorted(f.id() for f in VlmVectorLayer(path, 'g', 'ogr').getFeatures()) == sorted(on_disk)
    # ids are written where the file's features carry numeric ids, and only there
    written = json.loads(open(path).read())['features']
    numeric = isinstance(ids[0], int)
    assert all(('id' in f) == numeric for f in written[3:])


# -- shapefile limits

def test_shapefile_long_field_names_are_the_names_the_file_holds(tmp_path):
    path = make_file(tmp_path / 't.shp', 'ESRI Shapefile', fields=[('name', ogr.OFTString, None), ('other', ogr.OFTString, None)])
    layer = VlmVectorLayer(path, 't', 'ogr')
    assert layer.startEditing()
    assert layer.addAttribute(VlmField('averylongfieldname', QVariant.Int))
    assert layer.renameAttribute(1, 'anotherlongname')
    assert layer.commitChanges(), layer.commitErrors()
    errors = layer.commitErrors()
    assert any(e.startswith('WARNING') and 'averylongfieldname' in e for e in errors)
    ds = ogr.Open(path)
    defn = ds.GetLayer(0).GetLayerDefn()
    on_disk = [defn.GetFieldDefn(i).GetName() for i in range(defn.GetFieldCount())]
    ds = None
    assert [f.name() for f in layer.fields()] == on_disk == ['name', 'anotherlon', 'averylongf']
    # the names work for editing and on reopening
    assert layer.startEditing()
    assert layer.changeAttributeValue(first_fid(layer), layer.fields().indexOf('averylongf'), 5)
    assert layer.commitChanges(), layer.commitErrors()
    reopened = VlmVectorLayer(path, 't', 'ogr')
    assert [f.name() for f in reopened.fields()] == on_disk
    assert read_rows(path)[first_fid(layer)]['averylongf'] == 5


def test_shapefile_rename_to_a_name_that_cuts_to_another_field_is_refused(tmp_path):
    path = make_file(tmp_path / 't.shp', 'ESRI Shapefile', fields=[('num', ogr.OFTInteger, None), ('abcdefghij', ogr.OFTString, None)])
    layer = VlmVectorLayer(path, 't', 'ogr')
    assert layer.startEditing()
    assert layer.renameAttribute(0, 'abcdefghijk')
    assert not layer.commitChanges()
    assert any('abcdefghijk' in e for e in layer.commitErrors())
    ds = ogr.Open(path)
    assert ds.GetLayer(0).GetLayerDefn().GetFieldDefn(0).GetName() == 'num'
    ds = None
    assert layer.rollBack()


@pytest.fixture
def latin1_shapefile(tmp_path):
    return make_file(tmp_path / 'latin.shp', 'ESRI Shapefile', fields=[('num', ogr.OFTInteger, None), ('name', ogr.OFTString, None)],
                     options=['ENCODING=ISO-8859-1'])


@pytest.mark.parametrize('path_kind', ['change', 'add'])
def test_text_outside_the_code_page_is_reported_not_replaced(latin1_shapefile, message_log, path_kind):
    layer = VlmVectorLayer(latin1_shapefile, 't', 'ogr')
    logged = message_log('Editing')
    before = file_bytes(latin1_shapefile)
    assert layer.startEditing()
    if path_kind == 'change':
        assert layer.changeAttributeValue(first_fid(layer), 1, '東')
    else:
        f = VlmFeature(layer.fields())
        f.setAttributes([4, '東京'])
        f.setGeometry(VlmGeometry.fromPointXY(VlmPointXY(5, 5)))
        assert layer.addFeature(f)
    assert not layer.commitChanges()
    errors = '\n'.join(layer.commitErrors())
    assert 'name' in errors and '東' in errors and 'ISO-8859-1' in errors
    assert any('東' in m for m in logged)
    assert file_bytes(latin1_shapefile) == before
    assert all('?' not in (row['name'] or '') for row in read_rows(latin1_shapefile).values())
    # text of the code page is written as it is
    layer.rollBack()
    assert layer.startEditing()
    assert layer.changeAttributeValue(first_fid(layer), 1, 'Málaga')
    assert layer.commitChanges(), layer.commitErrors()
    assert read_rows(latin1_shapefile)[first_fid(layer)]['name'] == 'Málaga'


@pytest.mark.parametrize('field,value', [('num', 10 ** 9), ('num', -10 ** 8), ('r', 1e300)])
def test_shapefile_numbers_wider_than_the_column_are_refused(tmp_path, field, value):
    path = make_file(tmp_path / 't.shp', 'ESRI Shapefile', fields=[('num', ogr.OFTInteger, None), ('r', ogr.OFTReal, None)])
    before = file_bytes(path)
    layer = VlmVectorLayer(path, 't', 'ogr')
    assert layer.startEditing()
    assert layer.changeAttributeValue(first_fid(layer), layer.fields().indexOf(field), value)
    assert not layer.commitChanges()
    assert any(field in e and 'width' in e for e in layer.commitErrors())
    assert file_bytes(path) == before
    layer.rollBack()
    # a number that fits is written as it is
    assert layer.startEditing()
    assert layer.changeAttributeValue(first_fid(layer), layer.fields().indexOf('r'), 123456789.25)
    assert layer.commitChanges(), layer.commitErrors()
    assert read_rows(path)[first_fid(layer)]['r'] == 123456789.25


def test_shapefile_text_longer_than_the_column_is_refused(tmp_path):
    path = make_file(tmp_path / 't.shp', 'ESRI Shapefile', fields=[('num', ogr.OFTInteger, None), ('code', ogr.OFTString, None)])
    ds = ogr.Open(path)
    width = ds.GetLayer(0).GetLayerDefn().GetFieldDefn(1).GetWidth()
    ds = None
    layer = VlmVectorLayer(path, 't', 'ogr')
    assert layer.startEditing()
    assert layer.changeAttributeValue(first_fid(layer), 1, 'x' * (width + 1))
    assert not layer.commitChanges()
    assert any('code' in e and 'width' in e for e in layer.commitErrors())
    layer.rollBack()
    assert layer.startEditing()
    assert layer.changeAttributeValue(first_fid(layer), 1, 'x' * width)
    assert layer.commitChanges(), layer.commitErrors()
    assert read_rows(path)[first_fid(layer)]['code'] == 'x' * width


# -- constraints

def test_file_constraints_refuse_the_commit_layer_constraints_are_validated(tmp_path):
    path = str(tmp_path / 'c.gpkg')
    ds = ogr.GetDriverByName('GPKG').CreateDataSource(path)
    table = ds.CreateLayer('t', None, ogr.wkbNone)
    required = ogr.FieldDefn('req', ogr.OFTInteger)
    required.SetNullable(False)
    table.CreateField(required)
    unique = ogr.FieldDefn('u', ogr.OFTInteger)
    unique.SetUnique(True)
    table.CreateField(unique)
    table.CreateField(ogr.FieldDefn('i32', ogr.OFTInteger))
    f = ogr.Feature(table.GetLayerDefn())
    f.SetField('req', 1)
    f.SetField('u', 1)
    f.SetField('i32', 5)
    table.CreateFeature(f)
    ds = None
    layer = VlmVectorLayer(path, 't', 'ogr')
    fid = first_fid(layer)
    before = file_bytes(path)
    for index, value in [(0, None), (1, 1)]:
        assert layer.startEditing()
        g = VlmFeature(layer.fields())
        g.setAttributes([2, 2, 1])
        g.setAttribute(index, value if value is not None else QVariant(QVariant.Int))
        assert layer.addFeature(g)
        assert not layer.commitChanges()
        assert 'constraint' in '\n'.join(layer.commitErrors()).lower()
        assert file_bytes(path) == before
        assert layer.rollBack()
    # a hard layer constraint is judged by validateAttribute; the commit does not evaluate it
    from velm._core import VlmFieldConstraints
    layer.setConstraintExpression(2, '"i32" > 0')
    layer.setFieldConstraint(2, VlmFieldConstraints.ConstraintExpression, VlmFieldConstraints.ConstraintStrengthHard)
    assert layer.startEditing()
    assert layer.changeAttributeValue(fid, 2, -7)
    feature = next(layer.getFeatures())
    valid, errors = VlmVectorLayerUtils.validateAttribute(layer, feature, 2, VlmFieldConstraints.ConstraintStrengthHard)
    assert not valid and errors
    assert layer.commitChanges()
    with sqlite3.connect(path) as db:
        assert db.execute('SELECT i32 FROM t WHERE fid = ?', (fid,)).fetchone()[0] == -7


def test_transaction_mode_refuses_at_the_edit(tmp_path):
    # in a running transaction edits go straight to the provider: the edit itself is refused
    from velm._core import VlmTransaction
    path = make_file(tmp_path / 't.gpkg', 'GPKG')
    layer = VlmVectorLayer(path + '|layername=t', 't', 'ogr')
    transaction = VlmTransaction.create({layer})
    assert transaction.begin()[0]
    assert layer.startEditing()
    fid = first_fid(layer)
    assert not layer.changeAttributeValue(fid, layer.fields().indexOf('i32'), 'abc')
    assert layer.changeAttributeValue(fid, layer.fields().indexOf('i32'), '41')
    assert layer.commitChanges()
    assert transaction.commit() == (True, '')
    with sqlite3.connect(path) as db:
        assert db.execute('SELECT i32 FROM t WHERE fid = ?', (fid,)).fetchone()[0] == 41


def test_maps_and_lists_are_written_as_json_text(tmp_path):
    path = make_file(tmp_path / 'j.gpkg', 'GPKG', fields=[('n', ogr.OFTInteger, None), ('j', ogr.OFTString, ogr.OFSTJSON)])
    layer = VlmVectorLayer(path, 't', 'ogr')
    assert layer.startEditing()
    fid = first_fid(layer)
    value = {'a': 1, 'b': [1, 'x']}
    assert layer.changeAttributeValue(fid, 1, value)
    assert layer.commitChanges(), layer.commitErrors()
    with sqlite3.connect(path) as db:
        assert json.loads(db.execute('SELECT j FROM t WHERE fid = ?', (fid,)).fetchone()[0]) == value
