"""Prepared expressions evaluated over many features: SQL NULL logic, coercions, division by
zero, text/number comparisons and errors give the documented values, and the same values and
errors as a fresh unprepared expression."""

import sys
import textwrap

import pytest
from PyQt5.QtCore import QVariant

import hangwatch

from velm._core import (VlmExpression, VlmExpressionContext, VlmExpressionContextScope,
                        VlmFeature, VlmField, VlmFields)

NULL = object()  # expected: a null result (None or a null QVariant)

ROWS = [
    # a (int), b (double), s (string), l (64-bit)
    (3, 2.5, "xx", 7),
    (0, 0.0, "", 0),
    (-4, None, "12", -9),
    (2147483647, 1e300, " 3 ", 9223372036854775807),
    (None, None, None, None),
]


def make_fields():
    fields = VlmFields()
    fields.append(VlmField("a", QVariant.Int))
    fields.append(VlmField("b", QVariant.Double))
    fields.append(VlmField("s", QVariant.String))
    fields.append(VlmField("l", QVariant.LongLong))
    return fields


@pytest.fixture
def features():
    fields = make_fields()
    out = []
    for i, row in enumerate(ROWS):
        f = VlmFeature(fields, i)
        f.setAttributes(list(row))
        out.append(f)
    return fields, out


def plain(v):
    if v is None or (isinstance(v, QVariant) and v.isNull()):
        return NULL
    return v


# expression -> expected value for each row of ROWS ("err" marks a failing evaluation)
CASES = [
    ('"a" * 2 + length("s") > 10 AND "b" IS NOT NULL', [0, 0, 0, 1, 0]),
    ('"b" > 1 AND "a" > 0', [1, 0, 0, 1, NULL]),
    ('"b" > 1 OR "a" > 0', [1, 0, NULL, 1, NULL]),
    ('NOT ("b" > 1)', [0, 1, NULL, 0, NULL]),
    ('"a" IS NULL', [0, 0, 0, 0, 1]),
    ('"b" IS NOT NULL', [1, 1, 0, 1, 0]),
    ('"a" / 0', [NULL] * 5),
    ('"a" / 2', [1.5, 0.0, -2.0, 1073741823.5, NULL]),
    ('"a" // 2', [1, 0, -2, 1073741823, NULL]),
    ('"a" % 3', [0, 0, -1, 1, NULL]),
    ('"a" + 1', [4, 1, -3, 2147483648, NULL]),
    ('"l" * 2', [14, 0, -18, 1.8446744073709552e19, NULL]),
    ('-"a"', [-3, 0, 4, -2147483647, NULL]),
    ('"s" = \'12\'', [0, 0, 1, 0, NULL]),
    ('"a" = \'3\'', [1, 0, 0, 0, NULL]),
    ('"s" > "a"', [1, 0, 1, 0, NULL]),
    ('length("s")', [2, 0, 2, 3, NULL]),
    ('"s" || "a"', ["xx3", "0", "12-4", " 3 2147483647", NULL]),
    ('"a" IN (0, 3, NULL)', [1, 1, NULL, NULL, NULL]),
    ('"a" NOT IN (0, 3)', [0, 0, 1, 1, NULL]),
    ("CASE WHEN \"a\" > 0 THEN \"s\" ELSE 'neg' END", ["xx", "neg", "neg", " 3 ", "neg"]),
    ('"s" * 2', ["err", "err", 24.0, 6.0, NULL]),
    ('"s" AND TRUE', ["err", 0, 1, 1, NULL]),
]


def evaluate_all(text, fields, features, prepared):
    context = VlmExpressionContext()
    context.appendScope(VlmExpressionContextScope())
    context.setFields(fields)
    results = []
    e = VlmExpression(text)
    if prepared:
        e.prepare(context)
    for f in features:
        if not prepared:
            e = VlmExpression(text)  # evaluated once, never prepared
        context.setFeature(f)
        v = e.evaluate(context)
        results.append(("err", e.evalErrorString()) if e.hasEvalError() else (plain(v), type(v)))
    return results


@pytest.mark.parametrize("text,expected", CASES, ids=[c[0] for c in CASES])
def test_prepared_values_follow_the_language_rules(features, text, expected):
    fields, feats = features
    prepared = evaluate_all(text, fields, feats, prepared=True)
    got = [r[0] for r in prepared]
    for value, want in zip(got, expected):
        if want is NULL or want == "err":
            assert value is want or value == want, (got, expected)
        else:
            assert value == want and type(value) is type(want), (got, expected)
    # the same values, types and error messages as an expression evaluated only once
    assert prepared == evaluate_all(text, fields, feats, prepared=False)


def test_foreign_function_that_changes_the_context_and_reprepares():
    # A Python function that, while it runs, prepares the expression being evaluated again
    # and replaces the context's feature: the evaluation goes on with values it already read.
    code = textwrap.dedent('''
        import sys
        from PyQt5.QtCore import QVariant
        from velm._core import *
        fields = VlmFields()
        fields.append(VlmField("s", QVariant.String))
        fields.append(VlmField("a", QVariant.Int))
        context = VlmExpressionContext()
        context.appendScope(VlmExpressionContextScope())
        context.setFields(fields)
        other = VlmFeature(fields, 2)
        other.setAttributes(["other text", 100])

        class Meddle(VlmExpressionFunction):
            def __init__(self):
                super().__init__("meddle", 0, "Custom")
            def isStatic(self, node, parent, ctx):
                return False
            def func(self, values, ctx, parent, node):
                parent.prepare(ctx)
                context.setFeature(other)
                return 1

        fn = Meddle()
        assert VlmExpression.registerFunction(fn)
        e = VlmExpression("\\"s\\" || meddle() || \\"s\\" || \\"a\\"")
        assert e.prepare(context)
        results = []
        for i in range(200):
            f = VlmFeature(fields, 1)
            f.setAttributes(["t%d" % i, i])
            context.setFeature(f)
            del f
            results.append(e.evaluate(context))
        assert results[0] == "t01other text100", results[0]
        assert results[-1] == "t1991other text100", results[-1]
        VlmExpression.unregisterFunction("meddle")
        print("ok")
    ''')
    r = hangwatch.run([sys.executable, "-c", code], capture_output=True, text=True, cpu=120)
    assert r.returncode == 0, r.stderr
    assert r.stdout.strip() == "ok"
