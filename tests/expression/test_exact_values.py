"""Values where a shortcut gives a wrong answer: 64-bit integers and doubles compared by value,
NaN in IN lists, texts measured in characters (not UTF-16 units) and the width limit of the pad
functions. Python is the peer: its integers compare exactly with floats, and its strings count
code points. Every case runs through the tree and through the compiled form, on field values."""

import math

import pytest
from PyQt5.QtCore import QVariant
from velm._core import VlmExpression, VlmExpressionContext, VlmFeature, VlmField, VlmFields

BIG = 2 ** 53  # the first integer whose successor a double cannot hold


def evaluate(text, **values):
    """[tree result, compiled results...] of text on a feature holding values, with the errors."""
    fields = VlmFields()
    kinds = {int: QVariant.LongLong, float: QVariant.Double, str: QVariant.String}
    for name, v in values.items():
        fields.append(VlmField(name, kinds[type(v)]))
    feature = VlmFeature(fields, 1)
    feature.setAttributes(list(values.values()))
    context = VlmExpressionContext()
    context.setFields(fields)
    context.setFeature(feature)
    fresh = VlmExpression(text)
    results = [(fresh.evaluate(context), fresh.evalErrorString())]
    prepared = VlmExpression(text)
    assert prepared.prepare(context)
    results += [(prepared.evaluate(context), prepared.evalErrorString()) for _ in range(3)]
    return results


def agrees(text, expected, **values):
    for value, error in evaluate(text, **values):
        assert error == ''
        assert value == expected and type(value) is type(expected), (text, value, expected)


@pytest.mark.parametrize('a, b', [
    (BIG + 1, float(BIG)), (BIG, float(BIG)), (-BIG - 1, -float(BIG)), (2 ** 63 - 1, 2.0 ** 63),
    (-2 ** 63 + 1, -2.0 ** 63), (3, 3.5), (-3, -3.5), (0, -0.0), (2 ** 62 + 1, 2.0 ** 62),
])
@pytest.mark.parametrize('op, python', [
    ('=', lambda x, y: x == y), ('<>', lambda x, y: x != y), ('<', lambda x, y: x < y),
    ('<=', lambda x, y: x <= y), ('>', lambda x, y: x > y), ('>=', lambda x, y: x >= y),
])
def test_integers_and_doubles_compare_by_value(a, b, op, python):
    for x, y in ((a, b), (b, a)):
        expected = int(python(x, y))
        agrees('"x" %s "y"' % op, expected, x=x, y=y)
        agrees('%r %s "y"' % (x, op), expected, y=y)
        agrees('"x" IN (%r)' % y, int(x == y), x=x)
        agrees('"x" NOT IN (%r, 7)' % y, int(x != y), x=x)


@pytest.mark.parametrize('values', [
    [BIG, BIG + 1], [BIG + 1, float(BIG)], [2 ** 63 - 1, 2 ** 63 - 2], [-(2 ** 63) + 1, -(2 ** 63) + 2],
    [float(BIG), BIG + 1, BIG - 1],
])
def test_min_max_and_clamp_keep_integers_exact(values):
    names = ['v%d' % i for i in range(len(values))]
    args = ', '.join('"%s"' % n for n in names)
    row = dict(zip(names, values))
    agrees('max(%s)' % args, max(values), **row)
    agrees('min(%s)' % args, min(values), **row)
    if all(isinstance(v, int) for v in values) and len(values) >= 2:
        lo, hi = sorted(values[:2])
        agrees('clamp(%d, %s, %d)' % (lo, '"v0"', hi), min(max(values[0], lo), hi), **row)


@pytest.mark.parametrize('text, expected', [
    ('"d" IN (1, 2)', 0), ('"d" IN (5)', 0), ('"d" NOT IN (5)', 1), ('"d" NOT IN (1, 2)', 1),
    ('"d" = 1', 0), ('"d" <> 1', 1), ('"d" < 1', 0), ('"d" >= 1', 0),
    ('"d" IN (NULL, 1)', None), ('"d" NOT IN (1, NULL)', None),
])
def test_nan_is_in_nothing(text, expected):
    for value, error in evaluate(text, d=math.nan):
        assert error == '' and value == expected, (text, value)


TEXTS = ['x\U0001F600y', '\U0001F600y', '\U0001F600\U0001F601', 'abc', '', 'a\u00e9\U0001F600\u4e2d']


@pytest.mark.parametrize('s', TEXTS)
def test_string_functions_count_characters(s):
    agrees('length("s")', len(s), s=s)
    agrees('length(%s)' % ("'" + s + "'"), len(s), s=s)
    for t in ('y', '\U0001F600', 'c', ''):
        agrees('strpos("s", \'%s\')' % t, s.find(t) + 1, s=s)
    for n in range(0, len(s) + 2):
        agrees('left("s", %d)' % n, s[:n], s=s)
        agrees('right("s", %d)' % n, s[len(s) - min(n, len(s)):], s=s)
        for start in range(1, len(s) + 2):
            agrees('substr("s", %d, %d)' % (start, n), s[start - 1:start - 1 + n], s=s)
        agrees('substr("s", %d)' % -max(n, 1), s[-max(n, 1):], s=s)
    agrees('regexp_match("s", \'y\')', s.find('y') + 1, s=s)
    agrees('"s" LIKE \'%\U0001F600%\'', int('\U0001F600' in s), s=s)
    agrees('"s" LIKE \'_y\'', int(len(s) == 2 and s[1] == 'y'), s=s)


@pytest.mark.parametrize('s, width, fill', [
    ('\U0001F600', 3, 'ab'), ('a', 4, '\U0001F600b'), ('x\U0001F600y', 2, '-'), ('x\U0001F600y', 5, '\U0001F601'),
    ('abc', 0, 'z'), ('abc', 6, ''),
])
def test_pad_functions_count_characters(s, width, fill):
    def pad(left):
        if width <= len(s):
            return s[:width]
        if not fill:
            return s
        padding = (fill * width)[:width - len(s)]
        return padding + s if left else s + padding
    agrees('lpad("s", %d, \'%s\')' % (width, fill), pad(True), s=s)
    agrees('rpad("s", %d, \'%s\')' % (width, fill), pad(False), s=s)


@pytest.mark.parametrize('fn', ['lpad', 'rpad'])
def test_pad_beyond_the_width_limit_is_an_error(fn):
    agrees('length(%s("s", 1048576, \'b\'))' % fn, 1048576, s='a')
    for value, error in evaluate('length(%s("s", 1048577, \'b\'))' % fn, s='a'):
        assert value is None
        assert error == '%s: the width 1048577 is beyond the limit of 1048576 characters' % fn
