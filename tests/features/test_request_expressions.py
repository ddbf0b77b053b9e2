import threading

import pytest
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmExpressionContext, VlmExpressionContextScope, VlmFeature,
                        VlmFeatureFilterProvider, VlmFeatureFilterProviderProbe, VlmFeatureRequest,
                        VlmVectorLayer)

Clause = VlmFeatureRequest.OrderByClause
OrderBy = VlmFeatureRequest.OrderBy

ROWS = [('b', 3.0), ('a', None), ('c', 1.0), ('a', 2.0)]


@pytest.fixture
def layer():
    lyr = VlmVectorLayer('none?field=id:integer&field=name:string&field=v:double', 'rows', 'memory')
    for i, (name, v) in enumerate(ROWS):
        f = VlmFeature(lyr.fields())
        f.setAttributes([i, name, v])
        lyr.dataProvider().addFeature(f)
    return lyr


def ids(it):
    return [f['id'] for f in it]


@pytest.mark.parametrize('expression, expected', [
    ("v > 1.5", [0, 3]),
    ("name = 'a'", [1, 3]),
    ("v IS NULL", [1]),
    ("name", []),           # text that is not a truth value matches nothing
    ("nosuchfield = 1", []),
    ("1 +", []),            # a parse error matches nothing, without an exception
])
def test_expression_filter(layer, expression, expected):
    assert ids(layer.getFeatures(expression)) == expected
    r = VlmFeatureRequest().setFilterExpression(expression)
    assert r.filterType() == VlmFeatureRequest.FilterExpression
    assert ids(layer.getFeatures(r)) == expected


def test_combine_and_disable(layer):
    r = VlmFeatureRequest()
    assert r.combineFilterExpression('id >= 1') is r
    assert ids(layer.getFeatures(r)) == [1, 2, 3]
    assert r.combineFilterExpression('v IS NOT NULL').setLimit(5) is r
    assert ids(layer.getFeatures(r)) == [2, 3]
    r.disableFilter()
    assert r.filterType() == VlmFeatureRequest.FilterNone
    assert ids(layer.getFeatures(r)) == [0, 1, 2, 3]
    # the id filter and the expression filter replace one another
    r.setFilterExpression('id = 0').setFilterFid(2)  # feature ids start at 1
    assert ids(layer.getFeatures(r)) == [1]


def test_accept_feature_uses_the_expression(layer):
    r = VlmFeatureRequest().setFilterExpression("name = 'a'")
    got = {f['id']: r.acceptFeature(f) for f in layer.getFeatures()}
    assert got == {0: False, 1: True, 2: False, 3: True}


def test_expression_context_is_owned_and_copied(layer):
    r = VlmFeatureRequest()
    ctx = r.expressionContext()
    assert isinstance(ctx, VlmExpressionContext) and ctx.scopeCount() == 0
    scope = VlmExpressionContextScope('limits')
    scope.setVariable('lowest', 2)
    mine = VlmExpressionContext()
    mine.appendScope(scope)
    assert r.setExpressionContext(mine) is r
    assert r.expressionContext().scopeCount() == 1
    r.setFilterExpression('id >= @lowest')
    assert ids(layer.getFeatures(r)) == [2, 3]
    # the request holds a copy: changing the caller's context changes nothing
    mine.lastScope().setVariable('lowest', 0)
    assert ids(layer.getFeatures(r)) == [2, 3]
    # the context of a layer names the layer
    r.setExpressionContext(layer.createExpressionContext()).setFilterExpression("@layer_name = 'rows'")
    assert ids(layer.getFeatures(r)) == [0, 1, 2, 3]


@pytest.mark.parametrize('clauses, expected', [
    ([('v',)], [2, 3, 0, 1]),                       # ascending: nulls last
    ([('v', False)], [1, 0, 3, 2]),                 # descending: nulls first
    ([('v', True, True)], [1, 2, 3, 0]),
    ([('v', False, False)], [0, 3, 2, 1]),
    ([('name',), ('v', False, False)], [3, 1, 0, 2]),
    ([('id % 2',), ('id', False)], [2, 0, 3, 1]),
])
def test_order_by(layer, clauses, expected):
    r = VlmFeatureRequest()
    for c in clauses:
        assert r.addOrderBy(*c) is r
    assert ids(layer.getFeatures(r)) == expected
    assert ids(layer.getFeatures(VlmFeatureRequest(r).setLimit(2))) == expected[:2]
    assert ids(layer.getFeatures(VlmFeatureRequest().setOrderBy(OrderBy([Clause(*c) for c in clauses])))) == expected


def test_order_by_with_filter_rewind_and_materialize(layer):
    r = VlmFeatureRequest().setFilterExpression('v IS NOT NULL').addOrderBy('v', ascending=False, nullsfirst=True)
    it = layer.getFeatures(r)
    assert next(it)['id'] == 0
    assert it.rewind()
    assert ids(it) == [0, 3, 2]
    m = layer.materialize(r)
    assert [f['v'] for f in m.getFeatures()] == [3.0, 2.0, 1.0]


def test_clause_and_order_by_values():
    c = Clause('name', False)
    assert c.ascending() is False and c.nullsFirst() is True
    assert Clause('name').nullsFirst() is False
    assert Clause(expression='name', ascending=True, nullsfirst=True).dump() == 'name ASC NULLS FIRST'
    assert c.prepare(None) is True
    c.setAscending(True)
    c.setNullsFirst(False)
    assert c.dump() == 'name ASC NULLS LAST'
    copy = Clause(c)
    copy.setAscending(False)
    assert c.ascending() is True
    with pytest.raises(TypeError):
        Clause()

    ob = OrderBy([Clause('a'), Clause('"b" * 2', False)])
    assert [x.dump() for x in ob.list()] == ['a ASC NULLS LAST', '"b" * 2 DESC NULLS FIRST']
    assert ob.dump() == 'a ASC NULLS LAST, "b" * 2 DESC NULLS FIRST'
    assert ob.usedAttributes() == {'a', 'b'}
    assert OrderBy().list() == [] and OrderBy(ob).dump() == ob.dump()
    with pytest.raises(TypeError):
        len(OrderBy())
    with pytest.raises(TypeError):
        iter(OrderBy())
    with pytest.raises(TypeError):
        OrderBy(['a'])
    with pytest.raises(TypeError):
        VlmFeatureRequest().setOrderBy([Clause('a')])


def test_order_by_xml_round_trip():
    doc = QDomDocument()
    elem = doc.createElement('orderby')
    doc.appendChild(elem)
    ob = OrderBy([Clause('a'), Clause('b', False, False)])
    ob.save(elem)
    back = OrderBy([Clause('stale')])
    back.load(elem)
    assert back.dump() == ob.dump()


def test_order_by_of_request_is_a_copy():
    r = VlmFeatureRequest().addOrderBy('a')
    got = r.orderBy()
    assert got.dump() == 'a ASC NULLS LAST'
    r.addOrderBy('b')
    assert got.dump() == 'a ASC NULLS LAST'
    assert r.orderBy().dump() == 'a ASC NULLS LAST, b ASC NULLS LAST'


def test_subset_by_name_set(layer):
    fields = layer.fields()
    r = VlmFeatureRequest()
    assert r.setSubsetOfAttributes({'v', 'name', 'missing'}, fields) is r
    # a set is read in its own order: only the members are fixed
    assert sorted(r.subsetOfAttributes()) == [1, 2]
    assert r.flags() & VlmFeatureRequest.SubsetOfAttributes
    assert r.setSubsetOfAttributes(['v', 'id'], fields).subsetOfAttributes() == [2, 0]
    r.setSubsetOfAttributes({VlmFeatureRequest.ALL_ATTRIBUTES}, fields)
    assert not r.flags() & VlmFeatureRequest.SubsetOfAttributes
    with pytest.raises(TypeError):
        r.setSubsetOfAttributes({1, 2}, fields)


def test_filter_provider_sets_an_expression_in_effect_for_the_fetch(layer):
    class OnlyA(VlmFeatureFilterProvider):
        def filterFeatures(self, layer, featureRequest):
            featureRequest.combineFilterExpression("name = 'a'")

        def clone(self):
            return OnlyA()

    probe = VlmFeatureFilterProviderProbe()
    probe.setProvider(OnlyA())
    assert ids(probe.getFeatures(layer, VlmFeatureRequest().setFilterExpression('v > 0'))) == [3]
    got = []
    t = threading.Thread(target=lambda: got.extend(ids(probe.getFeatures(layer, VlmFeatureRequest()))))
    t.start()
    t.join()
    assert got == [1, 3]


def test_request_from_expression_object(layer):
    from velm._core import VlmExpression
    r = VlmFeatureRequest(VlmExpression("name = 'a'"))
    assert r.filterType() == VlmFeatureRequest.FilterExpression
    assert r.filterExpression().expression() == "name = 'a'"
    assert r.expressionContext().scopeCount() == 0
    assert ids(layer.getFeatures(r)) == [1, 3]
    scope = VlmExpressionContextScope('s')
    scope.setVariable('wanted', 'c')
    ctx = VlmExpressionContext()
    ctx.appendScope(scope)
    r = VlmFeatureRequest(expr=VlmExpression('name = @wanted'), context=ctx)
    assert ids(layer.getFeatures(r)) == [2]
    assert VlmFeatureRequest().filterExpression() is None


def test_filter_expression_is_the_requests_own(layer):
    import gc
    r = VlmFeatureRequest().setFilterExpression('v > 2.5')
    e = r.filterExpression()
    assert r.filterExpression() is e
    copy = VlmFeatureRequest(r)
    assert copy.filterExpression().expression() == 'v > 2.5' and copy.filterExpression() is not e
    # a wrapper of an expression that the request dropped raises instead of reading freed memory
    for drop in (lambda: r.setFilterExpression('id = 1'), lambda: r.combineFilterExpression('id = 2'),
                 lambda: r.disableFilter()):
        old = r.filterExpression()
        drop()
        with pytest.raises(RuntimeError):
            old.expression()
    # what the request hands out keeps the request alive
    ctx = copy.expressionContext()
    held = copy.filterExpression()
    del copy
    gc.collect()
    assert held.expression() == 'v > 2.5' and ctx.scopeCount() >= 0


def test_disable_filter_keeps_the_rectangle():
    from velm._core import VlmExpression, VlmRectangle
    r = VlmFeatureRequest(VlmExpression('a')).setFilterRect(VlmRectangle(0, 0, 1, 1))
    r.disableFilter()
    assert r.filterType() == VlmFeatureRequest.FilterNone and r.filterExpression() is None
    assert r.filterRect() == VlmRectangle(0, 0, 1, 1)


def test_clause_from_expression_object(layer):
    from velm._core import VlmExpression
    e = VlmExpression('"v" * -1')
    c = Clause(e, True, False)
    got = c.expression()
    assert isinstance(got, VlmExpression) and got.expression() == '"v" * -1' and got is not e
    assert Clause(expression=e).dump() == '"v" * -1 ASC NULLS LAST'
    r = VlmFeatureRequest().setOrderBy(OrderBy([c]))
    assert ids(layer.getFeatures(r)) == [0, 3, 2, 1]


def test_one_request_fetched_on_several_threads_at_once():
    lyr = VlmVectorLayer('none?field=k:integer', 'many', 'memory')
    feats = []
    for i in range(2000):
        f = VlmFeature(lyr.fields())
        f.setAttributes([i])
        feats.append(f)
    lyr.dataProvider().addFeatures(feats)
    r = VlmFeatureRequest().setFilterExpression('k % 3 = 0').addOrderBy('k', False)
    results = []

    def fetch():
        results.append([f['k'] for f in lyr.getFeatures(r)])

    threads = [threading.Thread(target=fetch) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    expected = list(range(1998, -1, -3))
    assert results == [expected] * 4
