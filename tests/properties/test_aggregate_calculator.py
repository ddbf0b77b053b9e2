"""The aggregate calculator over a memory layer, checked against Python's statistics module."""

import statistics
from collections import Counter

import pytest
from PyQt5.QtCore import QDate, QDateTime, QTime, QVariant

from velm._core import (VlmAggregateCalculator as A, VlmExpressionContext,
                        VlmExpressionContextScope, VlmFeature, VlmGeometry, VlmVectorLayer)

VALUES = [4.0, 8.5, 1.0, 8.5, 3.25, 10.0, 7.0, 2.0]
NAMES = ['bb', 'a', 'cccc', 'a', None, 'dd', 'a', 'eee']
DAYS = [3, 1, 7, None, 2, 9, 5, 4]


def make_layer(values=VALUES, names=NAMES):
    layer = VlmVectorLayer('Point?field=v:double&field=name:string&field=n:integer&field=d:datetime',
                           'data', 'memory')
    features = []
    for i, (v, name) in enumerate(zip(values, names)):
        f = VlmFeature(layer.fields())
        day = DAYS[i % len(DAYS)]
        when = QDateTime(QDate(2020, 1, day), QTime(12, 0)) if day else None
        f.setAttributes([v, name, i, when])
        f.setGeometry(VlmGeometry.fromWkt('Point (%d %d)' % (i, i)))
        features.append(f)
    layer.dataProvider().addFeatures(features)
    assert layer.featureCount() == len(values)
    return layer


@pytest.fixture
def layer():
    return make_layer()


def quartiles(data):
    """Median of the lower and of the upper half (the middle value of an odd count is in neither)."""
    v = sorted(data)
    half = len(v) // 2
    return statistics.median(v[:half]), statistics.median(v[len(v) - half:])


@pytest.mark.parametrize('aggregate, expected', [
    (A.Count, len(VALUES)),
    (A.CountDistinct, len(set(VALUES))),
    (A.CountMissing, 0),
    (A.Min, min(VALUES)),
    (A.Max, max(VALUES)),
    (A.Sum, sum(VALUES)),
    (A.Mean, statistics.mean(VALUES)),
    (A.Median, statistics.median(VALUES)),
    (A.StDev, statistics.pstdev(VALUES)),
    (A.StDevSample, statistics.stdev(VALUES)),
    (A.Range, max(VALUES) - min(VALUES)),
    (A.Majority, statistics.mode(VALUES)),
])
def test_numeric_aggregates(layer, aggregate, expected):
    value, ok = A(layer).calculate(aggregate, 'v')
    assert ok
    assert value == pytest.approx(expected)


def test_quartiles(layer):
    calc = A(layer)
    q1, q3 = quartiles(VALUES)
    assert calc.calculate(A.FirstQuartile, 'v') == (pytest.approx(q1), True)
    assert calc.calculate(A.ThirdQuartile, 'v') == (pytest.approx(q3), True)
    assert calc.calculate(A.InterQuartileRange, 'v') == (pytest.approx(q3 - q1), True)


def test_minority(layer):
    counts = {x: VALUES.count(x) for x in sorted(set(VALUES))}
    expected = min(counts, key=lambda k: (counts[k], k))
    assert A(layer).calculate(A.Minority, 'v') == (expected, True)


def test_expression_and_filter(layer):
    calc = A(layer)
    assert calc.calculate(A.Sum, '"v" * 2')[0] == pytest.approx(2 * sum(VALUES))
    calc.setFilter('"v" > 5')
    assert calc.filter() == '"v" > 5'
    big = [v for v in VALUES if v > 5]
    assert calc.calculate(A.Count, 'v') == (len(big), True)
    assert calc.calculate(A.Mean, 'v')[0] == pytest.approx(statistics.mean(big))
    calc.setFilter('')
    assert calc.filter() == ''
    assert calc.calculate(A.Count, 'v') == (len(VALUES), True)


def test_nulls_are_missing():
    values = [1.0, None, 3.0, None, 8.0]
    layer = make_layer(values, ['x'] * 5)
    calc = A(layer)
    present = [v for v in values if v is not None]
    assert calc.calculate(A.CountMissing, 'v') == (2, True)
    assert calc.calculate(A.Count, 'v') == (3, True)
    assert calc.calculate(A.Mean, 'v')[0] == pytest.approx(statistics.mean(present))
    assert calc.calculate(A.StDevSample, 'v')[0] == pytest.approx(statistics.stdev(present))


def test_empty_layer():
    layer = VlmVectorLayer('Point?field=v:double', 'empty', 'memory')
    calc = A(layer)
    assert calc.calculate(A.Count, 'v') == (0, True)
    assert calc.calculate(A.Sum, 'v') == (0, True)
    mean, ok = calc.calculate(A.Mean, 'v')
    assert ok and isinstance(mean, QVariant) and mean.isNull()


def test_filter_matching_nothing(layer):
    calc = A(layer)
    calc.setFilter('"v" > 1000')
    assert calc.calculate(A.Count, 'v') == (0, True)
    assert calc.calculate(A.ArrayAggregate, 'v') == ([], True)


def test_string_aggregates(layer):
    calc = A(layer)
    present = [n for n in NAMES if n is not None]
    assert calc.calculate(A.Count, 'name') == (len(present), True)
    assert calc.calculate(A.CountDistinct, 'name') == (len(set(present)), True)
    assert calc.calculate(A.CountMissing, 'name') == (1, True)
    assert calc.calculate(A.Min, 'name') == (min(present), True)
    assert calc.calculate(A.Max, 'name') == (max(present), True)
    assert calc.calculate(A.StringMinimumLength, 'name') == (min(map(len, present)), True)
    assert calc.calculate(A.StringMaximumLength, 'name') == (max(map(len, present)), True)
    calc.setDelimiter('|')
    assert calc.delimiter() == '|'
    assert calc.calculate(A.StringConcatenate, 'name') == ('|'.join(present), True)
    # numeric aggregates do not apply to text
    assert calc.calculate(A.Mean, 'name')[1] is False


def commonest(values, most):
    """The peer: the most (least) common value of a Counter, ties to the smallest value."""
    counts = Counter(v for v in values if v is not None)
    best = (max if most else min)(counts.values())
    return min(v for v, n in counts.items() if n == best)


@pytest.mark.parametrize('names', [
    NAMES,
    ['b', 'a', 'b', 'a', 'c', None, 'é', 'e'],          # a tie for the most and for the least
    ['z', 'Zebra', 'zebra', 'z', '', '', 'Ä', 'Ä'],     # case, an empty string, non-ASCII
], ids=['names', 'ties', 'case-empty-accents'])
@pytest.mark.parametrize('aggregate, most', [(A.Majority, True), (A.Minority, False)], ids=['majority', 'minority'])
def test_majority_and_minority_of_text(names, aggregate, most):
    layer = make_layer(VALUES[:len(names)], names)
    calc = A(layer)
    assert calc.calculate(aggregate, 'name') == (commonest(names, most), True)
    upper = [n.upper() if n is not None else None for n in names]
    assert calc.calculate(aggregate, 'upper("name")') == (commonest(upper, most), True)


def test_majority_of_text_without_values():
    layer = make_layer(VALUES[:3], [None] * 3)
    value, ok = A(layer).calculate(A.Majority, 'name')
    assert ok and isinstance(value, QVariant) and value.isNull()


@pytest.fixture
def aggregate_messages(message_log):
    """The messages that the calculator sends to the application's log."""
    return message_log('Aggregates')


@pytest.mark.parametrize('info', A.aggregates(), ids=lambda info: info.function)
def test_text_aggregates_follow_the_list_of_supported_types(layer, aggregate_messages, info):
    aggregate, _ = A.stringToAggregate(info.function)
    value, ok = A(layer).calculate(aggregate, 'name')
    if QVariant.String in info.supportedTypes:
        assert ok and aggregate_messages == []
    else:
        # the aggregate does not apply to text: it fails and says so
        assert (value, ok) == (None, False)
        assert aggregate_messages == ['The aggregate "%s" does not apply to the field "name" of type text' % info.function]


@pytest.mark.parametrize('aggregate, expression, message', [
    (A.Sum, 'upper("name")', 'The aggregate "sum" does not apply to the values of "upper("name")", of type text'),
    (A.Sum, 'd', 'The aggregate "sum" does not apply to the field "d" of type date and time'),
    (A.GeometryCollect, 'v', 'The aggregate "collect" does not apply to the field "v" of type decimal number'),
    (A.StringMaximumLength, 'n', 'The aggregate "max_length" does not apply to the field "n" of type integer'),
])
def test_aggregate_of_another_type_says_why_it_fails(layer, aggregate_messages, aggregate, expression, message):
    assert A(layer).calculate(aggregate, expression) == (None, False)
    assert aggregate_messages == [message]
    # the layer's own aggregate goes the same way
    aggregate_messages.clear()
    assert layer.aggregate(aggregate, expression) == (None, False)
    assert aggregate_messages == [message]


def test_date_time_aggregates(layer):
    calc = A(layer)
    days = [DAYS[i % len(DAYS)] for i in range(len(VALUES))]
    present = [d for d in days if d]
    earliest, ok = calc.calculate(A.Min, 'd')
    assert ok and earliest == QDateTime(QDate(2020, 1, min(present)), QTime(12, 0))
    assert calc.calculate(A.CountMissing, 'd') == (days.count(None), True)
    assert calc.calculate(A.Sum, 'd')[1] is False


def test_geometry_collect_and_array(layer):
    calc = A(layer)
    collected, ok = calc.calculate(A.GeometryCollect, '$geometry')
    assert ok and isinstance(collected, VlmGeometry)
    assert collected.constGet().numGeometries() == len(VALUES)
    assert calc.calculate(A.GeometryCollect, 'v')[1] is False
    assert calc.calculate(A.ArrayAggregate, 'n') == (list(range(len(VALUES))), True)


def test_context_is_used_and_left_alone(layer):
    ctx = VlmExpressionContext()
    scope = VlmExpressionContextScope('mine')
    scope.setVariable('factor', 10)
    ctx.appendScope(scope)
    calc = A(layer)
    assert calc.calculate(A.Max, '"v" * @factor', ctx)[0] == pytest.approx(10 * max(VALUES))
    assert calc.calculate(aggregate=A.Max, fieldOrExpression='v', context=None) == (max(VALUES), True)
    assert ctx.scopeCount() == 1


@pytest.mark.parametrize('expression, filter_', [
    ('"v" +', ''),
    ('', ''),
    ('v', '"v" >'),
    ('no_such_function("v")', ''),
])
def test_bad_expressions_fail(layer, expression, filter_):
    calc = A(layer)
    calc.setFilter(filter_)
    value, ok = calc.calculate(A.Sum, expression)
    assert not ok


def test_no_layer():
    calc = A(None)
    assert calc.layer() is None
    assert calc.calculate(A.Count, 'x') == (None, False)


def test_deleted_layer_is_no_longer_used():
    layer = make_layer()
    calc = A(layer)
    assert calc.layer() is layer
    del layer
    import gc
    gc.collect()
    assert calc.layer() is None
    assert calc.calculate(A.Count, 'v')[1] is False


def test_copies_and_parameters(layer):
    calc = A(layer)
    calc.setFilter('"v" > 2')
    copy = A(calc)
    copy.setFilter('"v" > 8')
    assert calc.filter() == '"v" > 2' and copy.filter() == '"v" > 8'
    assert copy.layer() is layer
    params = A.AggregateParameters()
    assert (params.filter, params.delimiter) == ('', '')
    params.filter = '"n" < 3'
    params.delimiter = ';'
    calc.setParameters(params)
    assert (calc.filter(), calc.delimiter()) == ('"n" < 3', ';')
    assert calc.calculate(A.Count, 'n') == (3, True)
    other = A.AggregateParameters(params)
    other.filter = 'x'
    assert params.filter == '"n" < 3'


@pytest.mark.parametrize('name, expected', [
    ('sum', A.Sum), ('COUNT', A.Count), (' q1 ', A.FirstQuartile), ('array_agg', A.ArrayAggregate),
    ('concatenate', A.StringConcatenate), ('stdevsample', A.StDevSample),
])
def test_string_to_aggregate(name, expected):
    assert A.stringToAggregate(name) == (expected, True)


def test_string_to_aggregate_unknown():
    value, ok = A.stringToAggregate('nope')
    assert not ok and isinstance(value, A.Aggregate)


def test_aggregates_list():
    infos = A.aggregates()
    assert len(infos) == 21
    names = [i.function for i in infos]
    for function in names:
        assert A.stringToAggregate(function)[1]
    summ = infos[names.index('sum')]
    assert QVariant.Double in summ.supportedTypes and QVariant.String not in summ.supportedTypes
    assert summ.name


def test_aggregate_info_attributes():
    info = A.AggregateInfo()
    assert (info.function, info.name, info.supportedTypes) == ('', '', set())
    info.supportedTypes = [QVariant.Int, QVariant.String]
    types = info.supportedTypes
    assert types == {QVariant.Int, QVariant.String}
    types.add(QVariant.Double)
    assert info.supportedTypes == {QVariant.Int, QVariant.String}
    with pytest.raises(TypeError):
        info.supportedTypes = [QVariant.Int, 'x']
    assert info.supportedTypes == {QVariant.Int, QVariant.String}
    with pytest.raises(TypeError):
        info.supportedTypes = 'abc'


@pytest.mark.parametrize('call', [
    lambda c: c.calculate('sum', 'v'),
    lambda c: c.calculate(A.Sum, 5),
    lambda c: c.calculate(A.Sum, 'v', 'ctx'),
    lambda: A('layer'),
])
def test_wrong_types(layer, call):
    with pytest.raises(TypeError):
        if call.__code__.co_argcount:
            call(A(layer))
        else:
            call()
