"""SQL over real layers as sqlite3 answers it: seeded random queries (filters, ordering and
LIMIT/OFFSET, GROUP BY and aggregates, HAVING, DISTINCT, joins on the FIPS prefix, sub-queries,
UNION/INTERSECT/EXCEPT, CTEs, window functions, computed columns of mixed types, clashing
names) run through the "virtual" provider over the US counties and states and the world
countries as OGR reads them, and by sqlite3 over the same attribute tables."""

import os
import random

import pytest
import sqlite3
from osgeo import ogr
from PyQt5.QtCore import QByteArray, QVariant

from velm._core import VlmProject, VlmVectorLayer, VlmVirtualLayerDefinition

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'data')
SOURCES = {
    'c': (os.path.join(DATA, 'counties-10m.json'), 'counties'),
    's': (os.path.join(DATA, 'counties-10m.json'), 'states'),
    'w': (os.path.join(DATA, 'countries-110m.json'), 'countries'),
}
SEED = 71
QUERIES = 100


@pytest.fixture(scope='module')
def tables():
    """The three layers in the project, and sqlite3 holding their attribute tables."""
    con = sqlite3.connect(':memory:')
    layers = {}
    for name, (path, layer_name) in SOURCES.items():
        layer = VlmVectorLayer(path + '|layername=' + layer_name, name, 'ogr')
        assert layer.isValid()
        layers[name] = layer
        ds = ogr.Open(path)
        rows = [(f.GetFID(), f.GetField('id'), f.GetField('name')) for f in ds.GetLayerByName(layer_name)]
        ds = None
        con.execute('CREATE TABLE %s (id TEXT, name TEXT)' % name)
        con.executemany('INSERT INTO %s (rowid, id, name) VALUES (?, ?, ?)' % name, rows)
    VlmProject.instance().addMapLayers(list(layers.values()))
    yield layers, con
    VlmProject.instance().removeMapLayers([layer.id() for layer in layers.values()])
    con.close()


def expressions(t):
    return ['%s.id' % t, '%s.name' % t, 'CAST(%s.id AS INTEGER)' % t, 'length(%s.name)' % t, 'upper(%s.name)' % t,
            'substr(%s.name, 2, 3)' % t, 'CAST(%s.id AS INTEGER) / 7.0' % t, '%s.id || %s.name' % (t, t),
            'CASE WHEN length(%s.name) > 7 THEN %s.name ELSE length(%s.name) END' % (t, t, t),
            'CASE WHEN %s.id > \'3\' THEN 0.5 ELSE CAST(%s.id AS INTEGER) END' % (t, t), 'NULL', '%s.rowid' % t]


def condition(rnd, t):
    return rnd.choice([
        "%s.name LIKE '%s%%'" % (t, rnd.choice('ABCDEGHKLMNPRSTW')),
        'CAST(%s.id AS INTEGER) %% %d = %d' % (t, rnd.randint(2, 9), rnd.randint(0, 1)),
        'length(%s.name) BETWEEN %d AND %d' % (t, rnd.randint(3, 6), rnd.randint(6, 12)),
        "%s.id > '%d'" % (t, rnd.randint(1, 60)),
        '%s.name IS NOT NULL' % t,
        "%s.name IN ('Washington', 'Lincoln', 'Jefferson', 'Franklin', 'Peru', 'Texas')" % t,
    ])


def columns(rnd, t, n):
    return ', '.join('%s AS %s' % (e, 'k%d' % i) if rnd.random() < 0.7 else e
                     for i, e in enumerate(rnd.sample(expressions(t), n)))


def make_query(rnd):
    """A query and whether its rows come in an order that only the query decides."""
    kind = rnd.randrange(12)
    t = rnd.choice('csw')
    if kind == 0:
        return 'SELECT %s FROM %s WHERE %s' % (columns(rnd, t, rnd.randint(1, 4)), t, condition(rnd, t)), False
    if kind == 1:
        cols = columns(rnd, t, rnd.randint(1, 3))
        return ('SELECT %s FROM %s WHERE %s ORDER BY %s.name DESC, %s.rowid LIMIT %d OFFSET %d'
                % (cols, t, condition(rnd, t), t, t, rnd.randint(1, 40), rnd.randint(0, 20))), True
    if kind == 2:
        return ('SELECT substr(c.id, 1, 2) AS st, count(*) AS n, min(c.name), max(length(c.name)), avg(length(c.name)), '
                'sum(CAST(c.id AS INTEGER)) FROM c WHERE %s GROUP BY st HAVING count(*) > %d'
                % (condition(rnd, 'c'), rnd.randint(0, 60))), False
    if kind == 3:
        join = rnd.choice(['JOIN', 'LEFT JOIN'])
        return ('SELECT c.name, s.name, c.id, s.id, %s FROM c %s s ON substr(c.id, 1, 2) = s.id WHERE %s'
                % (rnd.choice(expressions('s')), join, condition(rnd, 'c'))), False
    if kind == 4:
        return ('SELECT s.name, count(c.id) AS n FROM s LEFT JOIN c ON substr(c.id, 1, 2) = s.id AND %s GROUP BY s.name'
                % condition(rnd, 'c')), False
    if kind == 5:
        return ('SELECT c.name, c.id FROM c WHERE substr(c.id, 1, 2) %s (SELECT s.id FROM s WHERE %s)'
                % (rnd.choice(['IN', 'NOT IN']), condition(rnd, 's'))), False
    if kind == 6:
        a, b = rnd.sample('csw', 2)
        op = rnd.choice(['UNION', 'UNION ALL', 'INTERSECT', 'EXCEPT'])
        return ('SELECT %s.name FROM %s WHERE %s %s SELECT %s.name FROM %s WHERE %s'
                % (a, a, condition(rnd, a), op, b, b, condition(rnd, b))), False
    if kind == 7:
        return ('WITH x AS (SELECT substr(id, 1, 2) AS st, count(*) AS n FROM c WHERE %s GROUP BY st) '
                'SELECT s.name, x.n, x.st FROM x JOIN s ON s.id = x.st' % condition(rnd, 'c')), False
    if kind == 8:
        return ('SELECT c.name, c.id, row_number() OVER (PARTITION BY substr(c.id, 1, 2) ORDER BY c.name, c.id) AS rn, '
                'count(*) OVER (PARTITION BY length(c.name)) AS same FROM c WHERE %s' % condition(rnd, 'c')), False
    if kind == 9:
        return 'SELECT DISTINCT %s FROM %s' % (rnd.choice(expressions(t)[1:7]), t), False
    if kind == 10:
        # one column of numbers from one SELECT and texts from another
        a, b = rnd.sample('csw', 2)
        return ('SELECT length(%s.name) AS v, %s.id FROM %s WHERE %s UNION ALL SELECT %s.name, %s.id FROM %s WHERE %s'
                % (a, a, a, condition(rnd, a), b, b, b, condition(rnd, b))), False
    return ('SELECT count(*) AS n, count(DISTINCT s.name) FROM c, s WHERE %s' % condition(rnd, 'c')), False


def plain(value):
    if isinstance(value, QVariant):
        value = None if value.isNull() else value.value()
    return bytes(value) if isinstance(value, QByteArray) else value


def same(ours, theirs, field_type):
    """Whether our value is sqlite3's, as the field's type holds it."""
    if theirs is None or ours is None:
        return ours is None and theirs is None
    if field_type == QVariant.LongLong:
        return type(ours) is int and ours == theirs
    if field_type == QVariant.Double:
        return type(ours) is float and ours == theirs
    if isinstance(theirs, float):
        return float(ours) == theirs
    return ours == str(theirs)


def key(row):
    return tuple((v is None, str(v)) for v in row)


def test_random_queries_agree_with_sqlite(tables):
    layers, con = tables
    rnd = random.Random(SEED)
    disagreements = []
    for _ in range(QUERIES):
        query, ordered = make_query(rnd)
        d = VlmVirtualLayerDefinition()
        for name, layer in layers.items():
            d.addSource(name, layer.id())
        d.setQuery(query)
        layer = VlmVectorLayer(d.toString(), 'v', 'virtual')
        assert layer.isValid(), (query, layer.error().summary())
        theirs = con.execute(query).fetchall()
        fields = layer.fields()
        assert fields.count() == len(theirs[0]) if theirs else True
        ours = [[plain(v) for v in f.attributes()] for f in layer.getFeatures()]
        assert layer.featureCount() == len(theirs), query
        if not ordered:
            ours.sort(key=key)
            theirs.sort(key=key)
        if len(ours) != len(theirs) or not all(
                same(o, t, fields.at(i).type()) for a, b in zip(ours, theirs) for i, (o, t) in enumerate(zip(a, b))):
            disagreements.append(query)
    assert disagreements == []


@pytest.mark.parametrize('query, message', [
    ('SELECT nope FROM c', 'no such column: nope'),
    ('SELECT * FROM nowhere', 'no such table: nowhere'),
    ('SELECT name FROM c WHERE AND', 'near "AND": syntax error'),
    ('DELETE FROM c', 'may not be modified'),
])
def test_errors_are_sqlites(tables, query, message):
    layers, con = tables
    d = VlmVirtualLayerDefinition()
    d.addSource('c', layers['c'].id())
    d.setQuery(query)
    layer = VlmVectorLayer(d.toString(), 'v', 'virtual')
    assert not layer.isValid() and message in layer.error().summary()
    if 'modified' not in message:
        with pytest.raises(sqlite3.Error, match=message):
            con.execute(query)
