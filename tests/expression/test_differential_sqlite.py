"""Differential check of the expression engine against SQLite (Python's sqlite3): a seeded
generator writes expressions over a table of integers, 64-bit integers, doubles and texts
(with NULLs, empty and non-ASCII values), each in the engine's syntax and in SQL; both
evaluate them on the same rows, through the engine's tree and its compiled form."""

import math
import random
import sqlite3

import pytest
from PyQt5.QtCore import QVariant
from velm._core import VlmExpression, VlmExpressionContext, VlmFeature, VlmField, VlmFields

SEED = 20261229
EXPRESSIONS = 5000
ROWS = 50
TREE_ROWS = 8  # rows on which an unprepared expression is also evaluated (the tree's own path)

# Where the engine's language and SQLite's differ, and how the generated SQL says the same.
# docs/expressions.md lists the same differences.
DIFFERENCES = [
    # (operation, the engine, SQLite, the SQL written for it)
    ('a / b', 'always divides in floating point', 'integer division of two integers', 'CAST(a AS REAL) / b'),
    ('division by zero (/, %)', 'NULL', 'NULL', 'as written'),
    ('a || b with a NULL', 'NULL (concat() skips NULLs)', 'NULL', 'as written'),
    ('min(a, b, ...), max(...)', 'skip NULL arguments', 'NULL when an argument is NULL',
     'the aggregate over the arguments: (SELECT min(v) FROM (SELECT +a AS v UNION ALL ...))'),
    ('replace(s, t, u)', 'NULL when an argument is NULL', 's when t is empty, even with u NULL',
     'CASE WHEN u IS NULL THEN NULL ELSE replace(s, t, u) END'),
    ('strpos(s, t)', 'position in characters, from 1', 'instr(s, t)', 'instr(s, t)'),
    ('left, right, lpad, rpad', 'built in, counting characters', 'not built in',
     'Python functions on the connection with the same definitions'),
    ('LIKE', 'case-sensitive', 'case-insensitive for ASCII letters', 'patterns without letters'),
    ('substr(s, start, length)', 'start below 1 or a negative length: counted from the end', 'its own rules',
     'start from 1, length of 0 or more'),
    ('texts compared with <, >', 'by UTF-16 code units', 'by UTF-8 bytes, i.e. by code point',
     'texts without characters from U+E000 to U+FFFF, where the two orders part'),
]

TEXTS = ['', 'abc', 'x\U0001F600y', 'Stra\u00dfe', '\u00e9', '12', "a'b", '\U0001F600', '\u4e2d\u6587', 'abcabc', 'b']
INT64 = [2 ** 53, 2 ** 53 + 1, -(2 ** 53) - 1, 2 ** 62, -(2 ** 62), 2 ** 63 - 1, 123456789012345, 0, -1]
DOUBLES = [0.0, -1.5, 2.5, 9007199254740992.0, 1e300, -1e-05, 3.0, 0.1, 2.0 ** 62]


def make_rows(rng):
    def maybe(value):
        return None if rng.random() < 0.15 else value
    rows = []
    for _ in range(ROWS):
        rows.append((
            maybe(rng.randint(-1000, 1000)),
            maybe(rng.choice(INT64) if rng.random() < 0.6 else rng.randint(-2 ** 63 + 1, 2 ** 63 - 1)),
            maybe(rng.choice(DOUBLES) if rng.random() < 0.5 else rng.uniform(-1e6, 1e6)),
            maybe(rng.choice(TEXTS)),
        ))
    return rows


def quote(s):
    return "'" + s.replace("'", "''") + "'"


def number_literal(v):
    text = repr(v)
    return '(%s)' % text if v < 0 else text


class Generator:
    """Random typed expressions, each as a pair (engine text, SQL text)."""

    def __init__(self, rng):
        self.rng = rng

    def pick(self, *options):
        return self.rng.choice(options)

    def number(self, depth=0):
        r = self.rng
        if depth > 3 or r.random() < 0.3:
            kind = r.randrange(4)
            if kind == 0:
                name = self.pick('"i"', '"l"', '"d"')
                return name, name
            if kind == 1:
                v = r.choice([0, 1, 2, 3, -3, 7, 10, 2 ** 53, 2 ** 53 + 1, 2 ** 62, -(2 ** 31)])
            elif kind == 2:
                v = r.choice([0.5, -2.25, 9007199254740992.0, 1000000.5, 3.0])
            else:
                return 'NULL', 'NULL'
            return number_literal(v), number_literal(v)
        form = r.randrange(11)
        if form <= 2:
            (a, sa), (b, sb) = self.number(depth + 1), self.number(depth + 1)
            op = '+-*'[form]
            return '(%s %s %s)' % (a, op, b), '(%s %s %s)' % (sa, op, sb)
        if form == 3:
            (a, sa), (b, sb) = self.number(depth + 1), self.number(depth + 1)
            return '(%s / %s)' % (a, b), '(CAST(%s AS REAL) / %s)' % (sa, sb)
        if form == 4:
            values = [self.number(depth + 1) for _ in range(r.randint(2, 4))]
            fn = self.pick('min', 'max')
            # unary + keeps a column's affinity from turning the values into reals
            union = ' UNION ALL '.join('SELECT +%s AS v' % s for _, s in values)
            return '%s(%s)' % (fn, ', '.join(e for e, _ in values)), '(SELECT %s(v) FROM (%s))' % (fn, union)
        if form == 5:
            a, sa = self.text(depth + 1)
            return 'length(%s)' % a, 'length(%s)' % sa
        if form == 6:
            (a, sa), (b, sb) = self.text(depth + 1), self.text(depth + 1)
            return 'strpos(%s, %s)' % (a, b), 'instr(%s, %s)' % (sa, sb)
        if form == 7:
            (c, sc), (a, sa), (b, sb) = self.boolean(depth + 1), self.number(depth + 1), self.number(depth + 1)
            return 'CASE WHEN %s THEN %s ELSE %s END' % (c, a, b), 'CASE WHEN %s THEN %s ELSE %s END' % (sc, sa, sb)
        if form == 8:
            (a, sa), (b, sb) = self.number(depth + 1), self.number(depth + 1)
            fn = self.pick('coalesce', 'nullif')
            return '%s(%s, %s)' % (fn, a, b), '%s(%s, %s)' % (fn, sa, sb)
        if form == 9:
            a, sa = self.number(depth + 1)
            return '(-%s)' % a, '(-%s)' % sa
        a, sa = self.number(depth + 1)
        return 'abs(%s)' % a, 'abs(%s)' % sa

    def small(self):
        v = self.rng.randint(0, 6)
        return str(v), str(v)

    def text(self, depth=0):
        r = self.rng
        if depth > 3 or r.random() < 0.35:
            if r.random() < 0.5:
                return '"s"', '"s"'
            if r.random() < 0.1:
                return 'NULL', 'NULL'
            t = quote(r.choice(TEXTS))
            return t, t
        form = r.randrange(8)
        if form == 0:
            (a, sa), (b, sb) = self.text(depth + 1), self.text(depth + 1)
            return '(%s || %s)' % (a, b), '(%s || %s)' % (sa, sb)
        if form == 1:
            (a, sa), (p, sp), (n, sn) = self.text(depth + 1), (str(r.randint(1, 6)),) * 2, self.small()
            return 'substr(%s, %s, %s)' % (a, p, n), 'substr(%s, %s, %s)' % (sa, sp, sn)
        if form == 2:
            (a, sa), (p, sp) = self.text(depth + 1), (str(r.randint(1, 6)),) * 2
            return 'substr(%s, %s)' % (a, p), 'substr(%s, %s)' % (sa, sp)
        if form == 3:
            (a, sa), (n, sn) = self.text(depth + 1), self.small()
            fn = self.pick('left', 'right')
            return '%s(%s, %s)' % (fn, a, n), 'py_%s(%s, %s)' % (fn, sa, sn)
        if form == 4:
            (a, sa), (n, sn), (f, sf) = self.text(depth + 1), self.small(), self.text(depth + 1)
            fn = self.pick('lpad', 'rpad')
            return '%s(%s, %s, %s)' % (fn, a, n, f), 'py_%s(%s, %s, %s)' % (fn, sa, sn, sf)
        if form == 5:
            (a, sa), (b, sb), (c, sc) = self.text(depth + 1), self.text(depth + 1), self.text(depth + 1)
            return 'replace(%s, %s, %s)' % (a, b, c), 'CASE WHEN %s IS NULL THEN NULL ELSE replace(%s, %s, %s) END' % (sc, sa, sb, sc)
        if form == 6:
            (c, sc), (a, sa), (b, sb) = self.boolean(depth + 1), self.text(depth + 1), self.text(depth + 1)
            return 'CASE WHEN %s THEN %s ELSE %s END' % (c, a, b), 'CASE WHEN %s THEN %s ELSE %s END' % (sc, sa, sb)
        (a, sa), (b, sb) = self.text(depth + 1), self.text(depth + 1)
        return 'coalesce(%s, %s)' % (a, b), 'coalesce(%s, %s)' % (sa, sb)

    def boolean(self, depth=0):
        r = self.rng
        form = r.randrange(9) if depth <= 3 else r.randrange(4)
        if form == 0:
            (a, sa), (b, sb) = self.number(depth + 1), self.number(depth + 1)
            op = self.pick('=', '<>', '<', '<=', '>', '>=')
            return '(%s %s %s)' % (a, op, b), '(%s %s %s)' % (sa, op, sb)
        if form == 1:
            (a, sa), (b, sb) = self.text(depth + 1), self.text(depth + 1)
            op = self.pick('=', '<>', '<', '>=')
            return '(%s %s %s)' % (a, op, b), '(%s %s %s)' % (sa, op, sb)
        if form == 2:
            a, sa = self.number(depth + 1)
            items = [self.number(depth + 2) for _ in range(r.randint(1, 4))]
            neg = self.pick('', 'NOT ')
            return ('(%s %sIN (%s))' % (a, neg, ', '.join(e for e, _ in items)),
                    '(%s %sIN (%s))' % (sa, neg, ', '.join(s for _, s in items)))
        if form == 3:
            a, sa = self.pick(self.number, self.text)(depth + 1)
            neg = self.pick('', 'NOT ')
            return '(%s IS %sNULL)' % (a, neg), '(%s IS %sNULL)' % (sa, neg)
        if form == 4:
            a, sa = self.text(depth + 1)
            items = [self.text(depth + 2) for _ in range(r.randint(1, 3))]
            return '(%s IN (%s))' % (a, ', '.join(e for e, _ in items)), '(%s IN (%s))' % (sa, ', '.join(s for _, s in items))
        if form == 5:
            a, sa = self.text(depth + 1)
            pattern = quote(''.join(r.choice(['%', '_', '1', '\U0001F600', '\u00e9', "'"]) for _ in range(r.randint(1, 3))))
            return '(%s LIKE %s)' % (a, pattern), '(%s LIKE %s)' % (sa, pattern)
        if form in (6, 7):
            (a, sa), (b, sb) = self.boolean(depth + 1), self.boolean(depth + 1)
            op = 'AND' if form == 6 else 'OR'
            return '(%s %s %s)' % (a, op, b), '(%s %s %s)' % (sa, op, sb)
        a, sa = self.boolean(depth + 1)
        return '(NOT %s)' % a, '(NOT %s)' % sa

    def expression(self):
        return self.pick(self.number, self.text, self.boolean)()


def python_functions(conn):
    """The engine's functions that SQLite lacks, with the engine's definitions (characters, not bytes)."""
    def guard(fn):
        return lambda *args: None if any(a is None for a in args) else fn(*args)

    def pad(s, width, fill, left):
        if width <= len(s):
            return s[:max(width, 0)]
        if not fill:
            return s
        padding = (fill * (width // len(fill) + 1))[:width - len(s)]
        return padding + s if left else s + padding
    conn.create_function('py_left', 2, guard(lambda s, n: s[:max(n, 0)]), deterministic=True)
    conn.create_function('py_right', 2, guard(lambda s, n: s[len(s) - min(max(n, 0), len(s)):]), deterministic=True)
    conn.create_function('py_lpad', 3, guard(lambda s, n, f: pad(s, n, f, True)), deterministic=True)
    conn.create_function('py_rpad', 3, guard(lambda s, n, f: pad(s, n, f, False)), deterministic=True)


def plain(value):
    if isinstance(value, QVariant):
        return None if value.isNull() else value.value()
    return value


def same(a, b):
    if a is None or b is None:
        return a is None and b is None
    if isinstance(a, str) or isinstance(b, str):
        return a == b
    if isinstance(a, float) or isinstance(b, float):
        if not (isinstance(a, float) and isinstance(b, float)):
            return False  # an integer where the peer has a real, or the other way round
        return a == b or math.isclose(a, b, rel_tol=1e-12, abs_tol=1e-300)
    return a == b


@pytest.fixture(scope='module')
def table():
    rng = random.Random(SEED)
    rows = make_rows(rng)
    fields = VlmFields()
    for name, t in (('i', QVariant.Int), ('l', QVariant.LongLong), ('d', QVariant.Double), ('s', QVariant.String)):
        fields.append(VlmField(name, t))
    features = []
    for n, row in enumerate(rows):
        f = VlmFeature(fields, n)
        f.setAttributes(list(row))
        features.append(f)
    conn = sqlite3.connect(':memory:')
    conn.execute('CREATE TABLE t (i INTEGER, l INTEGER, d REAL, s TEXT)')
    conn.executemany('INSERT INTO t VALUES (?, ?, ?, ?)', rows)
    python_functions(conn)
    return rng, fields, features, conn


def test_differences_are_documented():
    with open(__file__.replace('tests/expression/test_differential_sqlite.py', 'docs/expressions.md'), encoding='utf-8') as f:
        doc = f.read()
    for row in DIFFERENCES:
        assert '| %s |' % ' | '.join(cell.replace('|', '\\|') for cell in row) in doc


def test_generated_expressions_agree_with_sqlite(table):
    rng, fields, features, conn = table
    generator = Generator(rng)
    disagreements = []
    for _ in range(EXPRESSIONS):
        text, sql = generator.expression()
        expected = [row[0] for row in conn.execute('SELECT %s FROM t ORDER BY rowid' % sql)]
        e = VlmExpression(text)
        assert not e.hasParserError(), (text, e.parserErrorString())
        context = VlmExpressionContext()
        context.setFields(fields)
        e.prepare(context)
        for n, f in enumerate(features):
            context.setFeature(f)
            got = plain(e.evaluate(context))
            if not same(got, expected[n]):
                disagreements.append((text, sql, f.attributes(), got, expected[n], e.evalErrorString()))
                break
            if n < TREE_ROWS:
                fresh = VlmExpression(text)
                tree = plain(fresh.evaluate(context))
                if not same(tree, expected[n]):
                    disagreements.append((text, sql, f.attributes(), tree, expected[n], 'tree ' + fresh.evalErrorString()))
                    break
    print('expressions agreeing with SQLite: %d of %d, on %d rows each'
          % (EXPRESSIONS - len(disagreements), EXPRESSIONS, ROWS))
    for d in disagreements[:12]:
        print(d)
    assert not disagreements, disagreements[:5]
