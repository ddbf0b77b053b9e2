"""The expression context: a stack of scopes that it owns, lookups from the top, copies."""

import gc
import weakref

import pytest
from PyQt5 import sip
from PyQt5.QtCore import QVariant

from velm._core import (VlmExpression, VlmExpressionContext, VlmExpressionContextScope, VlmFeature,
                        VlmField, VlmFields)


def scope(name, **variables):
    s = VlmExpressionContextScope(name)
    for k, v in variables.items():
        s.setVariable(k, v)
    return s


def test_empty_context():
    ctx = VlmExpressionContext()
    assert ctx.scopeCount() == 0
    assert ctx.scopes() == []
    assert ctx.lastScope() is None
    assert ctx.popScope() is None
    assert ctx.scope(0) is None
    assert ctx.variable('x') is None
    assert not ctx.hasVariable('x')
    assert not ctx.hasFeature()


@pytest.mark.parametrize('first', ['feature', 'fields'])
def test_feature_and_fields_set_on_a_context_without_scopes_get_a_scope(first):
    fields = VlmFields()
    fields.append(VlmField('state', QVariant.String))
    feature = VlmFeature(fields, 3)
    feature.setAttribute('state', '06')
    ctx = VlmExpressionContext()
    setters = {'feature': lambda: ctx.setFeature(feature), 'fields': lambda: ctx.setFields(fields)}
    setters[first]()
    assert ctx.scopeCount() == 1
    setters['fields' if first == 'feature' else 'feature']()
    assert ctx.scopeCount() == 1
    assert ctx.hasFeature() and ctx.feature().id() == 3
    assert ctx.fields().names() == ['state']
    assert VlmExpression('"state" || \'!\'').evaluate(ctx) == '06!'


def test_appended_scope_is_handed_back_as_its_own_object():
    ctx = VlmExpressionContext()
    s = scope('a', x=1)
    s.tag = 'mine'
    ctx.appendScope(s)
    assert not sip.ispyowned(s)
    assert ctx.lastScope() is s
    assert ctx.scope(0) is s
    assert ctx.indexOfScope(s) == 0
    assert ctx.indexOfScope(scope=s) == 0
    assert ctx.indexOfScope('a') == 0
    assert ctx.indexOfScope(scopeName='b') == -1
    assert ctx.indexOfScope(None) == -1
    assert ctx.indexOfScope(VlmExpressionContextScope('a')) == -1
    del s
    gc.collect()
    back = ctx.lastScope()
    assert back.tag == 'mine'
    assert back.variable('x') == 1


def test_context_keeps_scopes_alive_and_releases_them_with_itself():
    ctx = VlmExpressionContext()
    s = scope('a')
    ref = weakref.ref(s)
    ctx.appendScope(s)
    del s
    gc.collect()
    assert ref() is not None
    del ctx
    gc.collect()
    assert ref() is None


def test_later_scopes_override_earlier_ones():
    ctx = VlmExpressionContext()
    low, high = scope('low', x=1, y='low'), scope('high', x=2)
    ctx.appendScopes([low, high])
    assert ctx.variable('x') == 2
    assert ctx.variable('y') == 'low'
    assert ctx.activeScopeForVariable('x') is high
    assert ctx.activeScopeForVariable('y') is low
    assert ctx.activeScopeForVariable('z') is None
    assert sorted(ctx.variableNames()) == ['x', 'y']
    assert ctx.variablesToMap() == {'x': 2, 'y': 'low'}
    assert ctx.lastScope() is high
    assert ctx.scopes() == [low, high]


def test_constructor_from_list_keeps_order():
    s1, s2 = scope('one'), scope('two')
    ctx = VlmExpressionContext(scopes=[s1, s2])
    assert [s.name() for s in ctx.scopes()] == ['one', 'two']
    assert ctx.lastScope() is s2
    assert not sip.ispyowned(s1) and not sip.ispyowned(s2)


@pytest.mark.parametrize('bad', ['ab', [VlmExpressionContextScope('a'), 3], 5])
def test_bad_scope_lists_raise_and_change_nothing(bad):
    ctx = VlmExpressionContext()
    with pytest.raises(TypeError):
        ctx.appendScopes(bad)
    with pytest.raises(TypeError):
        VlmExpressionContext(bad)
    assert ctx.scopeCount() == 0


def test_null_scopes_are_not_stored():
    ctx = VlmExpressionContext([None, scope('a'), None])
    ctx.appendScope(None)
    ctx.appendScopes([None])
    assert ctx.scopeCount() == 1
    assert ctx.variable('x') is None


def test_scope_of_another_context_is_appended_as_a_copy():
    first, second = VlmExpressionContext(), VlmExpressionContext()
    s = scope('shared', x=1)
    first.appendScope(s)
    second.appendScope(s)
    second.appendScope(first.lastScope())
    assert first.lastScope() is s
    assert second.lastScope() is not s
    assert second.scopeCount() == 2
    second.lastScope().setVariable('x', 2)
    assert first.variable('x') == 1
    # the same scope twice in one list is owned once
    third = VlmExpressionContext()
    t = scope('t')
    third.appendScopes([t, t])
    assert third.scopeCount() == 2 and third.scope(0) is t and third.scope(1) is not t
    del first, second, third
    gc.collect()


def test_pop_scope_hands_the_scope_to_python():
    ctx = VlmExpressionContext([scope('a'), scope('b', x=1)])
    popped = ctx.popScope()
    assert ctx.scopeCount() == 1
    assert popped.name() == 'b'
    assert sip.ispyowned(popped)
    del ctx
    gc.collect()
    assert popped.variable('x') == 1
    other = VlmExpressionContext()
    other.appendScope(popped)
    assert other.lastScope() is popped and not sip.ispyowned(popped)


def test_copy_is_independent():
    ctx = VlmExpressionContext([scope('a', x=1)])
    ctx.setHighlightedVariables(['x'])
    ctx.setCachedValue('k', 3)
    copy = VlmExpressionContext(other=ctx)
    assert copy.scopeCount() == 1 and copy.lastScope() is not ctx.lastScope()
    assert copy.isHighlightedVariable('x') and copy.cachedValue('k') == 3
    copy.lastScope().setVariable('x', 5)
    assert ctx.variable('x') == 1
    assert copy.variable('x') == 5
    with pytest.raises(TypeError):
        VlmExpressionContext(other=None)


def test_feature_and_fields_go_to_the_top_scope():
    bottom, top = scope('bottom'), scope('top')
    bottom.setFeature(VlmFeature(1))
    ctx = VlmExpressionContext([bottom, top])
    assert ctx.hasFeature() and ctx.feature().id() == 1
    f = VlmFeature(7)
    ctx.setFeature(f)
    assert top.hasFeature() and ctx.feature().id() == 7
    got = ctx.feature()
    got.setId(9)
    assert ctx.feature().id() == 7
    fields = VlmFields()
    fields.append(VlmField('a'))
    fields.append(VlmField('b'))
    ctx.setFields(fields)
    assert ctx.fields().names() == ['a', 'b']
    assert ctx.activeScopeForVariable(VlmExpressionContext.EXPR_FIELDS) is top
    # the hidden fields variable is not offered to users
    assert VlmExpressionContext.EXPR_FIELDS not in ctx.filteredVariableNames()
    with pytest.raises(TypeError):
        ctx.setFeature(None)
    with pytest.raises(TypeError):
        ctx.setFields(None)


def test_read_only_descriptions_and_original_value():
    s = VlmExpressionContextScope('s')
    s.addVariable(VlmExpressionContextScope.StaticVariable('ro', 1, readOnly=True, description='a value'))
    s.setVariable('rw', 2)
    ctx = VlmExpressionContext([s])
    assert ctx.isReadOnly('ro') and not ctx.isReadOnly('rw') and not ctx.isReadOnly('none')
    assert ctx.description('ro') == 'a value'
    # without a description of its own a variable is described by the engine's help text
    s.setVariable('feature', 1)
    assert ctx.description('feature') == VlmExpression.variableHelpText('feature') != ''
    ctx.setOriginalValueVariable(10)
    assert ctx.variable(VlmExpressionContext.EXPR_ORIGINAL_VALUE) == 10
    assert sorted(ctx.filteredVariableNames()) == sorted(['feature', 'ro', 'rw', VlmExpressionContext.EXPR_ORIGINAL_VALUE])


def test_highlighting_and_cache():
    ctx = VlmExpressionContext()
    ctx.setHighlightedVariables(variableNames=['a', 'b'])
    ctx.setHighlightedFunctions(names=('upper',))
    assert ctx.isHighlightedVariable('a') and not ctx.isHighlightedVariable('c')
    assert ctx.isHighlightedFunction('upper') and not ctx.isHighlightedFunction('a')
    ctx.setHighlightedVariables([])
    assert not ctx.isHighlightedVariable('a')
    assert ctx.cachedValue('k') is None and not ctx.hasCachedValue('k')
    ctx.setCachedValue('k', 42)
    assert ctx.hasCachedValue('k') and ctx.cachedValue(key='k') == 42
    ctx.clearCachedValues()
    assert not ctx.hasCachedValue('k')


CONSTANTS = ['EXPR_FIELDS', 'EXPR_ORIGINAL_VALUE', 'EXPR_SYMBOL_COLOR', 'EXPR_SYMBOL_ANGLE',
             'EXPR_GEOMETRY_PART_COUNT', 'EXPR_GEOMETRY_PART_NUM', 'EXPR_GEOMETRY_POINT_COUNT',
             'EXPR_GEOMETRY_POINT_NUM', 'EXPR_CLUSTER_SIZE', 'EXPR_CLUSTER_COLOR']


def test_class_constants():
    values = [getattr(VlmExpressionContext, c) for c in CONSTANTS]
    assert all(isinstance(v, str) and v for v in values)
    assert len(set(values)) == len(values)
    ctx = VlmExpressionContext()
    assert ctx.EXPR_FIELDS == VlmExpressionContext.EXPR_FIELDS
    with pytest.raises(AttributeError):
        ctx.EXPR_FIELDS = 'x'


def test_handed_out_scopes_and_functions_keep_their_context_alive():
    def make():
        s = scope('inner', x=3)
        return VlmExpressionContext(VlmExpressionContext([s]))  # a copy: library-made scopes

    names = [s.name() for s in make().scopes()]
    assert names == ['inner']
    held = make().lastScope()
    gc.collect()
    assert held.variable('x') == 3
    held = make().scope(0)
    gc.collect()
    assert held.name() == 'inner'
    held = make().activeScopeForVariable('x')
    gc.collect()
    assert held.variable('x') == 3
    # the context goes once the last of its handed-out scopes goes
    ctx = make()
    ref = weakref.ref(ctx)
    held = ctx.lastScope()
    del ctx
    gc.collect()
    assert ref() is not None
    del held
    gc.collect()
    assert ref() is None
