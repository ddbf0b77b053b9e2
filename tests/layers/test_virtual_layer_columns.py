"""What the columns of a virtual layer's query become: every column a field with its values in
place, a type that keeps every row's value, the geometry column whatever its first row holds,
uid columns, and look-ups that SQLite plans through the tables' indexes, against sqlite3 over
the same rows."""

import sqlite3

import pytest
from PyQt5.QtCore import QByteArray, QVariant

from velm._core import (VlmCoordinateReferenceSystem, VlmFeature, VlmFeatureRequest, VlmGeometry, VlmProject,
                        VlmRectangle, VlmVectorLayer, VlmVirtualLayerDefinition, VlmWkbTypes)

ROWS = [(1, 'ann', 'POINT(1 1)'), (2, 'bob', 'POINT(5 5)'), (3, 'cy', 'POINT(9 9)')]


def add_layer(uri, name, rows):
    layer = VlmVectorLayer(uri, name, 'memory')
    features = []
    for attributes, wkt in rows:
        f = VlmFeature(layer.fields())
        f.setAttributes(list(attributes))
        if wkt:
            f.setGeometry(VlmGeometry.fromWkt(wkt))
        features.append(f)
    assert layer.dataProvider().addFeatures(features)[0]
    VlmProject.instance().addMapLayer(layer)
    return layer


@pytest.fixture
def layers():
    """p: three points (id, name); z: one polygon (id, name); both EPSG:4326."""
    p = add_layer('Point?crs=epsg:4326&field=id:integer&field=name:string', 'p', [((i, n), w) for i, n, w in ROWS])
    z = add_layer('Polygon?crs=epsg:4326&field=id:integer&field=name:string', 'z',
                  [((7, 'zone'), 'POLYGON((0 0,6 0,6 6,0 6,0 0))')])
    yield p, z
    VlmProject.instance().removeMapLayers([p.id(), z.id()])


@pytest.fixture
def peer():
    """The same attribute tables in sqlite3."""
    con = sqlite3.connect(':memory:')
    con.execute('CREATE TABLE p (id INTEGER, name TEXT)')
    con.executemany('INSERT INTO p VALUES (?, ?)', [(i, n) for i, n, _ in ROWS])
    con.execute('CREATE TABLE z (id INTEGER, name TEXT)')
    con.execute("INSERT INTO z VALUES (7, 'zone')")
    yield con
    con.close()


def virtual(layers, query, uid=None):
    d = VlmVirtualLayerDefinition()
    for layer in layers:
        d.addSource(layer.name(), layer.id())
    d.setQuery(query)
    if uid:
        d.setUid(uid)
    return VlmVectorLayer(d.toString(), 'v', 'virtual')


def plain(value):
    if isinstance(value, QVariant):
        value = None if value.isNull() else value.value()
    return bytes(value) if isinstance(value, QByteArray) else value


def table(layer):
    return [[plain(v) for v in f.attributes()] for f in layer.getFeatures()]


def test_clashing_names_become_unique_fields_with_their_values(layers, peer):
    query = 'SELECT p.name, z.name, p.id, upper(p.name) AS NAME FROM p, z ORDER BY p.id'
    layer = virtual(layers, query)
    assert layer.isValid(), layer.error().summary()
    assert layer.fields().names() == ['name', 'name_2', 'id', 'NAME_3']
    assert table(layer) == [list(r) for r in peer.execute(query)]
    layer = virtual(layers, 'SELECT name, name, id FROM p ORDER BY id')
    assert layer.fields().names() == ['name', 'name_2', 'id']
    assert table(layer) == [[n, n, i] for i, n, _ in ROWS]
    # a made name that a later column has already: counting goes on
    layer = virtual(layers, 'SELECT id AS a, id AS a_2, name AS a FROM p ORDER BY id')
    assert layer.fields().names() == ['a', 'a_2', 'a_3']


def float_text(text):
    return float(text)


# (query over p ordered by id, field type, the sqlite3 value made into the field's value)
TYPES = [
    ('SELECT id', QVariant.LongLong, int),
    ('SELECT CASE WHEN id = 1 THEN 86 ELSE 86.5 END', QVariant.Double, float),
    ('SELECT CASE WHEN id = 1 THEN NULL ELSE id * 2 END', QVariant.LongLong, int),
    ('SELECT CASE WHEN id = 1 THEN 1 ELSE \'many\' END', QVariant.String, str),
    ('SELECT CASE WHEN id = 1 THEN \'x\' ELSE 1 END', QVariant.String, str),
    # a text that holds a real reads back as that real (SQLite's own text keeps 15 digits)
    ('SELECT CASE WHEN id = 1 THEN \'a\' ELSE 0.1 + 0.2 * id END', QVariant.String, None),
    # integers a double cannot hold with reals: text, so that neither changes
    ('SELECT CASE WHEN id = 1 THEN 9007199254740993 ELSE 0.5 END', QVariant.String, None),
    ('SELECT CASE WHEN id = 1 THEN x\'ff00fe\' ELSE zeroblob(id) END', QVariant.ByteArray, bytes),
    ('SELECT CASE WHEN id = 1 THEN x\'ff\' ELSE \'t\' END', QVariant.ByteArray, None),
]


@pytest.mark.parametrize('select, field_type, convert', TYPES)
def test_a_columns_type_keeps_every_rows_value(layers, peer, select, field_type, convert):
    query = select + ' AS v FROM p ORDER BY id'
    layer = virtual(layers, query)
    assert layer.isValid(), layer.error().summary()
    assert layer.fields().at(0).type() == field_type
    ours = [plain(f['v']) for f in layer.getFeatures()]
    theirs = [r[0] for r in peer.execute(query)]
    assert len(ours) == len(theirs) == 3
    for mine, value in zip(ours, theirs):
        if value is None:
            assert mine is None
        elif convert is not None:
            assert mine == convert(value) and type(mine) is type(convert(value))
        elif field_type == QVariant.ByteArray:
            assert mine == (value if isinstance(value, bytes) else str(value).encode())
        elif isinstance(value, float):
            assert float(mine) == value
        else:
            assert mine == str(value)


def test_a_union_column_takes_no_type_from_its_first_select(layers, peer):
    query = 'SELECT id AS v FROM p UNION ALL SELECT name FROM p'
    layer = virtual(layers, query)
    assert layer.fields().at(0).type() == QVariant.String
    assert sorted(f['v'] for f in layer.getFeatures()) == sorted(str(r[0]) for r in peer.execute(query))


def test_geometry_column_whose_first_row_is_null(layers):
    p, _ = layers
    layer = virtual(layers, 'SELECT id, CASE WHEN id = 1 THEN NULL ELSE geometry END AS g FROM p ORDER BY id')
    assert layer.isValid(), layer.error().summary()
    assert layer.fields().names() == ['id'] and layer.wkbType() == VlmWkbTypes.Point
    assert [f.geometry().asWkt() if f.hasGeometry() else None for f in layer.getFeatures()] == \
        [None, 'Point (5 5)', 'Point (9 9)']


@pytest.mark.parametrize('query, wkb_type, wkts', [
    # a UNION of points and a polygon: not the type its first row or first SELECT declares
    ('SELECT geometry FROM p UNION ALL SELECT geometry FROM z', VlmWkbTypes.GeometryCollection,
     ['GeometryCollection (Point (1 1))', 'GeometryCollection (Point (5 5))', 'GeometryCollection (Point (9 9))',
      'GeometryCollection (Polygon ((0 0, 6 0, 6 6, 0 6, 0 0)))']),
    ("SELECT CASE WHEN id = 2 THEN st_geomfromtext('MULTIPOINT((1 1),(2 2))') ELSE geometry END AS g FROM p ORDER BY id",
     VlmWkbTypes.MultiPoint, ['MultiPoint ((1 1))', 'MultiPoint ((1 1), (2 2))', 'MultiPoint ((9 9))']),
])
def test_geometry_type_of_every_row(layers, query, wkb_type, wkts):
    layer = virtual(layers, query)
    assert layer.isValid(), layer.error().summary()
    assert layer.wkbType() == wkb_type
    assert [f.geometry().asWkt() for f in layer.getFeatures()] == wkts


def test_uid_keeps_the_query_order(layers):
    layer = virtual(layers, 'SELECT id * 10 AS k, name FROM p ORDER BY id DESC', uid='k')
    assert layer.isValid(), layer.error().summary()
    assert [(f.id(), f['name']) for f in layer.getFeatures()] == [(30, 'cy'), (20, 'bob'), (10, 'ann')]
    assert layer.getFeature(20)['name'] == 'bob'


@pytest.mark.parametrize('query, message', [
    ('SELECT id % 2 AS k, name FROM p', 'is not unique: the value 1'),
    ('SELECT CASE WHEN id = 2 THEN NULL ELSE id END AS k FROM p', 'row 2 holds NULL'),
    ("SELECT name AS k FROM p", "row 1 holds 'ann'"),
])
def test_uid_that_is_not_a_distinct_integer_is_refused(layers, query, message):
    layer = virtual(layers, query, uid='k')
    assert not layer.isValid()
    assert 'The uid column k' in layer.error().summary() and message in layer.error().summary()


def test_attribute_named_geometry(layers):
    t = add_layer('Point?crs=epsg:4326&field=geometry:string&field=n:integer', 't',
                  [(('text', 1), 'POINT(2 3)'), (('more', 2), 'POINT(4 5)')])
    try:
        layer = virtual([t], 'SELECT * FROM t ORDER BY n')
        assert layer.isValid(), layer.error().summary()
        assert layer.fields().names() == ['geometry', 'n'] and layer.wkbType() == VlmWkbTypes.Point
        assert [(f['geometry'], f.geometry().asWkt()) for f in layer.getFeatures()] == \
            [('text', 'Point (2 3)'), ('more', 'Point (4 5)')]
        layer = virtual([t], 'SELECT geometry, st_astext(geometry_2) AS wkt FROM t ORDER BY n')
        assert table(layer) == [['text', 'Point (2 3)'], ['more', 'Point (4 5)']]
    finally:
        VlmProject.instance().removeMapLayer(t.id())


def test_computed_geometry_has_the_sources_reference_system(layers):
    nad27 = add_layer('Polygon?crs=epsg:4267&field=id:integer', 'nad', [((1,), 'POLYGON((0 0,2 0,2 2,0 2,0 0))')])
    try:
        for query in ['SELECT id, st_centroid(geometry) AS c FROM nad', 'SELECT id, st_buffer(geometry, 1) AS b FROM nad']:
            layer = virtual([nad27], query)
            assert layer.isValid() and layer.isSpatial(), layer.error().summary()
            assert layer.crs() == VlmCoordinateReferenceSystem('EPSG:4267'), query
        # over sources in several systems a computed geometry is in none that could be guessed
        p, _ = layers
        layer = virtual([nad27, p], 'SELECT st_centroid(geometry) AS c FROM nad')
        assert layer.isSpatial() and not layer.crs().isValid()
    finally:
        VlmProject.instance().removeMapLayer(nad27.id())


def test_blob_values_keep_their_bytes(layers):
    layer = virtual(layers, "SELECT x'ff00c3' AS b, CAST('é' AS BLOB) AS e FROM p WHERE id = 1")
    assert [f.type() for f in layer.fields()] == [QVariant.ByteArray, QVariant.ByteArray]
    assert table(layer) == [[b'\xff\x00\xc3', 'é'.encode()]]


# --- look-ups: the tables offer SQLite their columns for equality, and the answers stay SQLite's

KEYS = [
    # (k integer, t text, r real)
    (1, '1', 1.0), (2, '02', 2.5), (3, 'x', None), (None, 'X', 3.0), (5, ' 5 ', 5.0), (6, '6.0', -0.0),
    (7, 'ann', 0.0), (9007199254740993, '9007199254740992', 9007199254740992.0),
]


@pytest.fixture
def keyed():
    a = add_layer('None?field=k:long&field=t:string&field=r:double', 'a', [(row, None) for row in KEYS])
    b = add_layer('None?field=k:long&field=t:string&field=r:double', 'b', [(row, None) for row in reversed(KEYS)])
    con = sqlite3.connect(':memory:')
    for name in 'ab':
        con.execute('CREATE TABLE %s (k INTEGER, t TEXT, r REAL)' % name)
        con.executemany('INSERT INTO %s VALUES (?, ?, ?)' % name, KEYS if name == 'a' else list(reversed(KEYS)))
    yield (a, b), con
    con.close()
    VlmProject.instance().removeMapLayers([a.id(), b.id()])


@pytest.mark.parametrize('condition', [
    'a.k = b.k', 'a.k = b.t', 'a.t = b.k', 'a.t = b.t', 'a.r = b.k', 'a.t = b.r', 'a.r = b.r',
    'a.t = b.t COLLATE NOCASE', 'b.t = upper(a.t)', 'b.k = a.k + 0.5', 'b.rowid = a.k', 'b.k IN (a.k, 7)',
    'b.t = a.t AND b.k = a.k', 'b.k = a.r', 'a.k IS b.k', 'a.r IS b.r', 'b.t IS a.t', 'b.k IS a.r',
    'b.r IS a.r AND b.k = a.k', 'b.rowid IS a.k',
])
def test_join_lookups_agree_with_sqlite(keyed, condition):
    (a, b), con = keyed
    query = 'SELECT a.rowid AS ra, b.rowid AS rb, a.t, b.t FROM a JOIN b ON %s' % condition
    layer = virtual([a, b], query)
    assert layer.isValid(), layer.error().summary()
    ours = sorted(tuple(r) for r in table(layer))
    theirs = sorted(tuple(r) for r in con.execute(query))
    assert ours == theirs


def test_lookup_by_a_constant_and_by_rowid(keyed):
    (a, b), con = keyed
    for query in ["SELECT k, t FROM a WHERE t = 'x'", 'SELECT k, t FROM a WHERE k = 5', "SELECT k FROM a WHERE k = '5'",
                  'SELECT k FROM a WHERE rowid = 2', 'SELECT k FROM a WHERE rowid = 2.5', 'SELECT k FROM a WHERE k = NULL',
                  'SELECT t FROM a WHERE r IS NULL', 'SELECT t FROM a WHERE k IS 5', 'SELECT t FROM a WHERE rowid IS NULL']:
        layer = virtual([a], query)
        assert table(layer) == [list(r) for r in con.execute(query)], query


# --- rows a statement reads once and shares: sub-queries run per outer row, self-joins over other
# columns, values kept across rows (aggregates) while the cursors that gave them are reopened

@pytest.mark.parametrize('query', [
    'SELECT max((SELECT b.t FROM b WHERE b.k = a.k)), min((SELECT b.t FROM b WHERE b.r = a.r)) FROM a',
    'SELECT a.t, (SELECT group_concat(b.t) FROM b WHERE b.r = a.r) FROM a',
    'SELECT t FROM a WHERE EXISTS (SELECT 1 FROM b WHERE b.t = a.t AND b.k > 2)',
    'SELECT x.t, y.r, y.t FROM a x JOIN a y ON y.k = x.k',
    'SELECT min(x.t), max(y.t), count(*) FROM a x, a y WHERE x.rowid < y.rowid',
    'SELECT x.t, (SELECT max(z.t) FROM a z WHERE z.r = x.r) FROM a x JOIN b ON b.t = x.t',
])
def test_shared_rows_agree_with_sqlite(keyed, query):
    (a, b), con = keyed
    layer = virtual([a, b], query)
    assert layer.isValid(), layer.error().summary()
    for _ in range(2):  # the second run reads the layers again
        assert sorted(map(tuple, table(layer)), key=repr) == sorted(con.execute(query), key=repr)


def test_texts_with_nul_and_empty_texts_through_lookups():
    rows = [('a\x00b',), ('',), (None,), ('a',), ('a\x00b',)]
    layer = add_layer('None?field=t:string', 'n', [(r, None) for r in rows])
    con = sqlite3.connect(':memory:')
    con.execute('CREATE TABLE n (t TEXT)')
    con.executemany('INSERT INTO n VALUES (?)', rows)
    try:
        for query in ['SELECT x.t, y.t, length(x.t) FROM n x JOIN n y ON y.t = x.t',
                      "SELECT t, t = 'a' || char(0) || 'b', t IS NULL FROM n", "SELECT rowid FROM n WHERE t = ''"]:
            ours = virtual([layer], query)
            assert sorted(map(tuple, table(ours)), key=repr) == sorted(con.execute(query), key=repr), query
    finally:
        con.close()
        VlmProject.instance().removeMapLayer(layer.id())


def test_lookup_by_geometry(layers):
    p, _ = layers
    layer = virtual([p], 'SELECT q.id FROM p JOIN p q ON q.geometry = p.geometry WHERE p.id = 2')
    assert table(layer) == [[2]]
    layer = virtual([p], "SELECT id FROM p WHERE geometry = st_makepoint(9, 9) OR geometry = x'00'")
    assert table(layer) == [[3]]


@pytest.mark.parametrize('request_of, expected', [
    (lambda: VlmFeatureRequest(), [1, 2, 3]),
    (lambda: VlmFeatureRequest().setFilterRect(VlmRectangle(4, 4, 10, 10)), [2, 3]),
    (lambda: VlmFeatureRequest().setFilterExpression('$x > 4'), [2, 3]),
    (lambda: VlmFeatureRequest().addOrderBy('name', ascending=False), [3, 2, 1]),
    (lambda: VlmFeatureRequest().setFilterExpression('within($geometry, geom_from_wkt(\'POLYGON((0 0,6 0,6 6,0 6,0 0))\'))'), [1, 2]),
])
def test_requests_without_geometry_still_filter_by_it(layers, request_of, expected):
    p, _ = layers
    layer = virtual([p], 'SELECT id, name, geometry FROM p')
    request = request_of().setFlags(VlmFeatureRequest.NoGeometry)
    features = list(layer.getFeatures(request))
    assert [f['id'] for f in features] == expected
    assert not any(f.hasGeometry() for f in features)
    assert [f.geometry().asWkt() for f in layer.getFeatures(VlmFeatureRequest().setFilterFid(2))] == ['Point (5 5)']
