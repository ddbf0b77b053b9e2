"""Filter expressions on the feature request path of memory layers: evaluated by the provider
against its stored features, by the layer where joined or computed fields are involved, by the
aggregate calculator; and the features handed out to Python by the iterator."""

import os
import sys

import pytest
from PyQt5.QtCore import QVariant

import hangwatch

from velm._core import (VlmAggregateCalculator, VlmCoordinateReferenceSystem, VlmCoordinateTransformContext,
                        VlmExpression, VlmExpressionContext, VlmExpressionContextScope, VlmFeature,
                        VlmFeatureRequest, VlmField, VlmGeometry, VlmPointXY, VlmVectorLayer)

# (id, a, name, b, x): b is NULL for every third feature
ROWS = [(i, i % 5, 'n%d' % i, None if i % 3 == 0 else float(i), float(i)) for i in range(1, 13)]


def make_layer():
    layer = VlmVectorLayer('Point?crs=epsg:4326&field=a:integer&field=name:string&field=b:double', 'pts', 'memory')
    features = []
    for fid, a, name, b, x in ROWS:
        f = VlmFeature(layer.fields(), fid)
        f.setAttributes([a, name, b])
        f.setGeometry(VlmGeometry.fromPointXY(VlmPointXY(x, 0.5 * x)))
        features.append(f)
    assert layer.dataProvider().addFeatures(features)[0]
    return layer


def expected(pred):
    return [r[0] for r in ROWS if pred(*r[1:])]


@pytest.fixture
def layer():
    return make_layer()


def ids(features):
    return sorted(f.id() for f in features)


@pytest.mark.parametrize('filter_, pred', [
    ('"b" > 5', lambda a, n, b, x: b is not None and b > 5),
    ('"b" IS NULL', lambda a, n, b, x: b is None),
    ('NOT ("b" > 5)', lambda a, n, b, x: b is not None and not b > 5),
    ('"b" > 5 OR "a" = 1', lambda a, n, b, x: (b is not None and b > 5) or a == 1),
    ('"a" * 2 + length("name") > 6 AND "b" IS NOT NULL', lambda a, n, b, x: a * 2 + len(n) > 6 and b is not None),
    ('$x > 6.5', lambda a, n, b, x: x > 6.5),
    ('"a"', lambda a, n, b, x: a != 0),
    ('NULL', lambda a, n, b, x: False),
    ('to_int("name") > 1', lambda a, n, b, x: False),  # fails to evaluate for every feature
])
@pytest.mark.parametrize('flags', [VlmFeatureRequest.NoFlags, VlmFeatureRequest.NoGeometry])
def test_filter_matches(layer, filter_, pred, flags):
    request = VlmFeatureRequest().setFilterExpression(filter_).setFlags(flags)
    got = list(layer.getFeatures(request))
    assert ids(got) == expected(pred)
    # the request's geometry flag holds also for filters that read the geometry
    assert all(f.hasGeometry() == (flags != VlmFeatureRequest.NoGeometry) for f in got)


def test_returned_features_carry_ids_attributes_and_fields(layer):
    got = list(layer.getFeatures(VlmFeatureRequest().setFilterExpression('"a" = 2')))
    rows = {r[0]: r for r in ROWS}
    assert ids(got) == expected(lambda a, n, b, x: a == 2)
    for f in got:
        fid, a, name, b, x = rows[f.id()]
        assert f.isValid()
        assert f.fields().names() == ['a', 'name', 'b']
        assert f.attributes()[:2] == [a, name]
        assert f.attribute('b') == b if b is not None else f.attribute('b').isNull()
        assert f.geometry().asPoint().x() == x


def test_returned_features_are_independent_of_the_layer(layer):
    first = next(iter(layer.getFeatures(VlmFeatureRequest().setFilterExpression('"a" = 1'))))
    first.setAttribute(0, 100)
    again = next(iter(layer.getFeatures(VlmFeatureRequest().setFilterExpression('"a" = 1'))))
    assert again.id() == first.id() and again.attribute(0) == 1


@pytest.mark.parametrize('subset, filter_, pred', [
    ('"a" > 1', '"b" IS NOT NULL', lambda a, n, b, x: a > 1 and b is not None),
    ('"b" IS NULL', '"a" >= 2', lambda a, n, b, x: b is None and a >= 2),
    ('"a" > 1', '"a" < 1', lambda a, n, b, x: False),
])
def test_subset_string_and_filter(layer, subset, filter_, pred):
    assert layer.setSubsetString(subset)
    assert ids(layer.getFeatures(VlmFeatureRequest().setFilterExpression(filter_))) == expected(pred)


@pytest.mark.parametrize('limit', [0, 1, 3, 100])
def test_filter_and_limit(layer, limit):
    request = VlmFeatureRequest().setFilterExpression('"b" IS NOT NULL').setLimit(limit)
    assert [f.id() for f in layer.getFeatures(request)] == expected(lambda a, n, b, x: b is not None)[:limit]


def test_filter_and_order_and_limit(layer):
    request = VlmFeatureRequest().setFilterExpression('"b" IS NOT NULL').addOrderBy('"b"', False).setLimit(3)
    assert [f.id() for f in layer.getFeatures(request)] == [11, 10, 8]


def test_filter_on_fields_not_requested(layer):
    request = VlmFeatureRequest().setFilterExpression('"b" > 7').setSubsetOfAttributes([1])
    got = list(layer.getFeatures(request))
    assert ids(got) == expected(lambda a, n, b, x: b is not None and b > 7)
    assert all(f.attribute('name') == 'n%d' % f.id() for f in got)


def test_filter_sees_request_variables(layer):
    context = VlmExpressionContext()
    scope = VlmExpressionContextScope('mine')
    scope.setVariable('lowest', 9)
    context.appendScope(scope)
    request = VlmFeatureRequest().setExpressionContext(context)
    request.setFilterExpression('"a" * 3 >= @lowest')
    assert ids(layer.getFeatures(request)) == expected(lambda a, n, b, x: a * 3 >= 9)


@pytest.mark.parametrize('flags', [VlmFeatureRequest.NoFlags, VlmFeatureRequest.NoGeometry])
@pytest.mark.parametrize('through_provider', [False, True])
def test_filter_in_destination_system(layer, flags, through_provider):
    # the geometry a filter reads is the one handed out: reprojected to the request's system
    crs = VlmCoordinateReferenceSystem('EPSG:3857')
    request = VlmFeatureRequest().setFilterExpression('$x > 500000').setFlags(flags)
    request.setDestinationCrs(crs, VlmCoordinateTransformContext())
    source = layer.dataProvider() if through_provider else layer
    got = list(source.getFeatures(request))
    # 500 km east of Greenwich is about 4.49 degrees
    assert ids(got) == expected(lambda a, n, b, x: x > 4.5)
    assert all(f.hasGeometry() == (flags != VlmFeatureRequest.NoGeometry) for f in got)
    assert all(f.geometry().asPoint().x() > 500000 for f in got if f.hasGeometry())


def test_filter_on_expression_field(layer):
    assert layer.addExpressionField('"a" * 10', VlmField('ten', QVariant.Int)) >= 0
    got = list(layer.getFeatures(VlmFeatureRequest().setFilterExpression('"ten" >= 30')))
    assert ids(got) == expected(lambda a, n, b, x: a >= 3)
    assert all(f.attribute('ten') == 10 * f.attribute('a') for f in got)


def test_filter_sees_pending_edits(layer):
    assert layer.startEditing()
    assert layer.changeAttributeValue(1, 0, 4)
    assert ids(layer.getFeatures(VlmFeatureRequest().setFilterExpression('"a" = 4'))) == [1, 4, 9]
    layer.rollBack()
    assert ids(layer.getFeatures(VlmFeatureRequest().setFilterExpression('"a" = 4'))) == [4, 9]


@pytest.mark.parametrize('flags', [VlmFeatureRequest.NoFlags, VlmFeatureRequest.NoGeometry])
def test_provider_request_with_filter(layer, flags):
    request = VlmFeatureRequest(VlmExpression('"a" = 3 AND $y > 2')).setFlags(flags)
    got = list(layer.dataProvider().getFeatures(request))
    assert ids(got) == expected(lambda a, n, b, x: a == 3 and 0.5 * x > 2)
    assert all(f.hasGeometry() == (flags != VlmFeatureRequest.NoGeometry) for f in got)


@pytest.mark.parametrize('aggregate, field, filter_, value', [
    (VlmAggregateCalculator.Count, 'a', '"b" IS NOT NULL', 8),
    (VlmAggregateCalculator.Count, 'b', '"a" > 2', 2),  # the NULLs of "b" are not counted
    (VlmAggregateCalculator.Sum, 'b', '"a" < 2', 1 + 5 + 10 + 11),
    (VlmAggregateCalculator.Max, '"name"', '$x < 4', 'n3'),
    (VlmAggregateCalculator.Sum, '"a" + "b"', '"name" LIKE \'n1%\'', 1 + 1 + 0 + 10 + 1 + 11),
])
def test_aggregate_with_filter(layer, aggregate, field, filter_, value):
    calculator = VlmAggregateCalculator(layer)
    calculator.setFilter(filter_)
    assert calculator.calculate(aggregate, field) == (value, True)


def test_aggregate_filter_failing_to_evaluate(layer):
    calculator = VlmAggregateCalculator(layer)
    calculator.setFilter('to_int("name") > 1')
    assert calculator.calculate(VlmAggregateCalculator.Count, 'a')[1] is False


def test_context_keeps_a_temporary_feature(layer):
    context = VlmExpressionContext()
    context.appendScope(VlmExpressionContextScope())
    context.setFields(layer.fields())
    expression = VlmExpression('"name" || \'/\' || "a"')
    expression.prepare(context)
    for f in layer.getFeatures(VlmFeatureRequest().setFilterExpression('"a" = 2')):
        context.setFeature(f)
    del f
    context.setFeature(VlmFeature(layer.fields(), 99))  # a temporary, gone after the call
    assert context.feature().id() == 99
    assert expression.evaluate(context) is None or expression.evaluate(context).isNull()
    feature = VlmFeature(layer.fields(), 5)
    feature.setAttributes([3, 'x', None])
    context.setFeature(feature)
    feature.setAttributes([4, 'y', None])  # the context holds its own copy
    assert expression.evaluate(context) == 'x/3'


CHILD = r'''
from velm._core import VlmFeatureRequest
import test_request_filter_path as t
layer = t.make_layer()
it = layer.getFeatures(VlmFeatureRequest().setFilterExpression('"a" > 0'))
kept = [next(it), next(it)]
del layer, it
import gc; gc.collect()
print(sorted(f.id() for f in kept), kept[0].attributes()[1])
'''


def test_features_outlive_layer_and_iterator():
    env = dict(os.environ)
    env['PYTHONPATH'] = os.pathsep.join([os.path.dirname(__file__), env.get('PYTHONPATH', '')])
    done = hangwatch.run([sys.executable, '-c', CHILD], env=env, capture_output=True, text=True, cpu=120)
    assert done.returncode == 0, done.stderr
    assert done.stdout.split() == ['[1,', '2]', 'n1']


@pytest.mark.parametrize('change', [
    lambda f: f.setId(7),
    lambda f: f.setAttributes([1, 'x']),
    lambda f: f.initAttributes(2),
    lambda f: f.setValid(True),
    lambda f: f.setGeometry(VlmGeometry.fromPointXY(VlmPointXY(1, 2))),
    lambda f: make_layer().getFeatures().nextFeature(f),
])
def test_new_empty_features_change_alone(change):
    # new features start out alike; changing one leaves every other one empty
    changed, other = VlmFeature(), VlmFeature()
    change(changed)
    assert (changed.id(), changed.attributes(), changed.isValid(), changed.hasGeometry()) != (0, [], False, False)
    assert (other.id(), other.attributes(), other.isValid(), other.hasGeometry()) == (0, [], False, False)
    assert other.fields().count() == 0 and VlmFeature().attributes() == []


def scan(source, request=None):
    return [(f.id(), f.attributes(), f.geometry().asWkt(0)) for f in source.getFeatures(request or VlmFeatureRequest())]


@pytest.mark.parametrize('change, check', [
    (lambda p: p.addFeatures([VlmFeature(p.fields(), 50)]), lambda rows: len(rows) == 13 and rows[-1][0] == 13),
    (lambda p: p.deleteFeatures([2, 5]), lambda rows: [r[0] for r in rows] == [1, 3, 4] + list(range(6, 13))),
    (lambda p: p.changeAttributeValues({3: {0: 40, 1: 'changed'}}), lambda rows: rows[2][1][:2] == [40, 'changed']),
    (lambda p: p.changeGeometryValues({4: VlmGeometry.fromPointXY(VlmPointXY(-1, -1))}), lambda rows: rows[3][2] == 'Point (-1 -1)'),
    (lambda p: p.addAttributes([VlmField('c', QVariant.Int)]), lambda rows: all(len(r[1]) == 4 for r in rows)),
    (lambda p: p.deleteAttributes([0]), lambda rows: rows[0][1][0] == 'n1' and all(len(r[1]) == 2 for r in rows)),
    (lambda p: p.truncate(), lambda rows: rows == []),
])
def test_scans_follow_provider_changes(layer, change, check):
    provider = layer.dataProvider()
    before = scan(provider)
    iterator = provider.getFeatures()  # taken before the change: sees the features as they were
    assert change(provider) is not False
    after = scan(provider)
    assert check(after), after
    # a scan agrees with the features read one by one through their ids
    assert after == [row for fid in [r[0] for r in after] for row in scan(provider, VlmFeatureRequest(fid))]
    assert after == scan(layer)
    assert [(f.id(), f.attributes(), f.geometry().asWkt(0)) for f in iterator] == before
