"""Filters on real layers (the world's countries and the US counties) against OGR's SQLite
dialect: a seeded generator writes each filter in the engine's language and in SQL, the layer
selects by its filter expression, and osgeo.ogr's ExecuteSQL(..., dialect='SQLITE') computes
the condition for every feature; both must select the same features."""

import os
import random

import pytest
from osgeo import ogr
from velm._core import VlmFeatureRequest, VlmVectorLayer

ogr.UseExceptions()

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'data')

SEED = 65
FILTERS = 160  # per layer

# How the generated SQL says what the engine's filter says, where the two languages differ
# (the expression language's differences from SQLite are listed in docs/expressions.md).
MAPPINGS = [
    ('"f" LIKE pattern (case-sensitive)', '"f" GLOB pattern, with * for % and ? for _'),
    ('"f" ILIKE pattern', '"f" LIKE pattern; the patterns are ASCII (SQLite folds the case of ASCII letters only)'),
    ('left("f", n)', 'substr("f", 1, n)'),
    ('right("f", n), n >= 1', 'substr("f", -n)'),
    ('strpos("f", t)', 'instr("f", t)'),
    ('to_int("f")', 'CAST("f" AS INTEGER); the ids are digits or NULL'),
]

LAYERS = {
    'countries': (os.path.join(DATA, 'countries-50m.json'), 'countries'),
    'counties': (os.path.join(DATA, 'counties-10m.json'), 'counties'),
}


def quote(s):
    return "'" + s.replace("'", "''") + "'"


class FilterGenerator:
    def __init__(self, rng, names, ids):
        self.rng = rng
        self.names = names
        self.ids = ids

    def pattern(self, ascii_only):
        r = self.rng
        while True:
            name = r.choice(self.names)
            start = r.randrange(len(name))
            piece = list(name[start:start + r.randint(1, 3)])
            if r.random() < 0.3:
                piece[r.randrange(len(piece))] = '_'
            body = ''.join(piece)
            if ascii_only and not body.isascii():
                continue
            if any(c in body for c in '%*?['):
                continue
            return r.choice(['%' + body + '%', body + '%', '%' + body])

    def atom(self):
        r = self.rng
        form = r.randrange(11)
        field = r.choice(['"name"', '"id"'])
        values = self.names if field == '"name"' else self.ids
        if form == 0:
            op = r.choice(['=', '<>', '<', '<=', '>', '>='])
            lit = quote(r.choice(values))
            return '%s %s %s' % (field, op, lit), '%s %s %s' % (field, op, lit)
        if form == 1:
            items = ', '.join(quote(r.choice(values)) for _ in range(r.randint(1, 5)))
            neg = r.choice(['', 'NOT '])
            return '%s %sIN (%s)' % (field, neg, items), '%s %sIN (%s)' % (field, neg, items)
        if form == 2:
            like = self.pattern(False)
            return '"name" LIKE %s' % quote(like), '"name" GLOB %s' % quote(like.replace('%', '*').replace('_', '?'))
        if form == 3:
            like = self.pattern(True)
            return '"name" ILIKE %s' % quote(like), '"name" LIKE %s' % quote(like)
        if form == 4:
            op, n = r.choice(['=', '<', '>', '>=']), r.randint(3, 14)
            return 'length("name") %s %d' % (op, n), 'length("name") %s %d' % (op, n)
        if form == 5:
            name = r.choice(self.names)
            start = r.randrange(len(name))
            t = quote(name[start:start + r.randint(1, 3)])
            op = r.choice(['> 0', '= 0', '= 1', '> 3'])
            return 'strpos("name", %s) %s' % (t, op), 'instr("name", %s) %s' % (t, op)
        if form == 6:
            n = r.randint(1, 4)
            t = quote(r.choice(self.names)[:n])
            return 'left("name", %d) = %s' % (n, t), 'substr("name", 1, %d) = %s' % (n, t)
        if form == 7:
            n = r.randint(1, 4)
            t = quote(r.choice(self.names)[-n:])
            return 'right("name", %d) = %s' % (n, t), 'substr("name", -%d) = %s' % (n, t)
        if form == 8:
            p, n = r.randint(1, 5), r.randint(1, 3)
            name = r.choice(self.names)
            t = quote(name[p - 1:p - 1 + n])
            return 'substr("name", %d, %d) = %s' % (p, n, t), 'substr("name", %d, %d) = %s' % (p, n, t)
        if form == 9:
            op, n = r.choice(['<', '>=', '=', '<>']), int(r.choice(self.ids) or 0)
            return 'to_int("id") %s %d' % (op, n), 'CAST("id" AS INTEGER) %s %d' % (op, n)
        neg = r.choice(['', 'NOT '])
        return '"id" IS %sNULL' % neg, '"id" IS %sNULL' % neg

    def filter(self, depth=0):
        r = self.rng
        if depth >= 2 or r.random() < 0.5:
            return self.atom()
        (a, sa), (b, sb) = self.filter(depth + 1), self.filter(depth + 1)
        op = r.choice(['AND', 'OR'])
        if r.random() < 0.2:
            return 'NOT (%s %s %s)' % (a, op, b), 'NOT (%s %s %s)' % (sa, op, sb)
        return '(%s) %s (%s)' % (a, op, b), '(%s) %s (%s)' % (sa, op, sb)


@pytest.mark.parametrize('which', sorted(LAYERS))
def test_filters_select_what_ogrs_sqlite_dialect_selects(which):
    path, layer_name = LAYERS[which]
    layer = VlmVectorLayer(path + '|layername=' + layer_name, which, 'ogr')
    assert layer.isValid()
    ds = ogr.Open(path)
    rows = [(f.GetField('id'), f.GetField('name')) for f in ds.GetLayerByName(layer_name)]
    names = sorted({n for _, n in rows if n})
    ids = sorted({i for i, _ in rows if i})
    generator = FilterGenerator(random.Random('%s%d' % (which, SEED)), names, ids)

    disagreements = []
    selected_any = 0
    for _ in range(FILTERS):
        text, where = generator.filter()
        # the condition inside a CASE, so that SQLite decides it whole: OGR hands the terms of a
        # plain WHERE clause to the layer's own attribute filter, whose LIKE differs from SQLite's
        # features are told apart by their OGR feature ids, the rowids of OGR's tables
        result = ds.ExecuteSQL('SELECT rowid FROM "%s" WHERE CASE WHEN %s THEN 1 ELSE 0 END = 1' % (layer_name, where),
                               dialect='SQLITE')
        expected = {f.GetField(0) for f in result}
        ds.ReleaseResultSet(result)
        request = VlmFeatureRequest()
        request.setFilterExpression(text)
        request.setFlags(VlmFeatureRequest.NoGeometry)
        got = {f.id() for f in layer.getFeatures(request)}
        if got != expected:
            disagreements.append((text, where, len(got), len(expected)))
        selected_any += bool(expected)
    print('%s: %d of %d filters select the same features as OGR\'s SQLite dialect (%d select some)'
          % (which, FILTERS - len(disagreements), FILTERS, selected_any))
    assert not disagreements, disagreements[:5]
    assert selected_any > FILTERS // 4
