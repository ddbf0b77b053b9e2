"""Context scopes and their static variable records."""

import pytest

from velm._core import VlmExpressionContextScope, VlmFeature, VlmField, VlmFields

StaticVariable = VlmExpressionContextScope.StaticVariable


def test_names():
    assert VlmExpressionContextScope().name() == ''
    assert VlmExpressionContextScope('layer').name() == 'layer'
    assert VlmExpressionContextScope(name='layer').name() == 'layer'
    assert VlmExpressionContextScope(other=VlmExpressionContextScope('x')).name() == 'x'
    with pytest.raises(TypeError):
        VlmExpressionContextScope(other=None)


def test_variables():
    s = VlmExpressionContextScope()
    s.setVariable('a', 1)
    s.setVariable('a', 2)
    assert s.variable('a') == 2
    assert s.variableCount() == 1
    s.setVariable(name='b', value='text', isStatic=True)
    assert s.isStatic('b') and not s.isStatic('a')
    assert sorted(s.variableNames()) == ['a', 'b']
    assert s.variable('missing') is None
    assert not s.hasVariable('missing')
    assert not s.removeVariable('missing')
    assert s.removeVariable('a') and not s.hasVariable('a')
    assert s.variableCount() == 1


def test_add_variable_copies_the_record():
    s = VlmExpressionContextScope()
    v = StaticVariable('x', 5, True, description='five')
    s.addVariable(v)
    v.value = 6
    assert s.variable('x') == 5
    assert s.isReadOnly('x') and s.description('x') == 'five'
    s.addVariable(variable=StaticVariable('x', 7))
    assert s.variable('x') == 7 and not s.isReadOnly('x')
    with pytest.raises(TypeError):
        s.addVariable(None)


def test_filtered_names_hide_underscore_names_and_put_read_only_first():
    s = VlmExpressionContextScope()
    s.setVariable('zeta', 1)
    s.setVariable('_hidden', 1)
    s.addVariable(StaticVariable('omega', 1, readOnly=True))
    s.addVariable(StaticVariable('alpha', 1, readOnly=True))
    assert s.filteredVariableNames() == ['alpha', 'omega', 'zeta']


def test_feature_slot():
    s = VlmExpressionContextScope()
    assert not s.hasFeature()
    f = VlmFeature(5)
    s.setFeature(f)
    assert s.hasFeature()
    copy = s.feature()
    copy.setId(8)
    assert s.feature().id() == 5
    s.removeFeature()
    assert not s.hasFeature()
    assert s.feature().id() == 0
    with pytest.raises(TypeError):
        s.setFeature(None)
    with pytest.raises(TypeError):
        s.setFields(None)


def test_copy_is_independent():
    s = VlmExpressionContextScope('s')
    s.setVariable('a', 1)
    s.setFeature(VlmFeature(3))
    fields = VlmFields()
    fields.append(VlmField('f'))
    s.setFields(fields)
    c = VlmExpressionContextScope(s)
    c.setVariable('a', 2)
    assert s.variable('a') == 1 and c.variable('a') == 2
    assert c.feature().id() == 3 and c.name() == 's'


def test_static_variable_defaults_and_attributes():
    v = StaticVariable()
    assert (v.name, v.value, v.readOnly, v.isStatic, v.description) == ('', None, False, False, '')
    v = StaticVariable('x', 5, True)
    assert v.readOnly and not v.isStatic
    v = StaticVariable(name='y', value=[1, 2], readOnly=False, isStatic=True, description='d')
    assert (v.name, v.value, v.isStatic, v.description) == ('y', [1, 2], True, 'd')
    v.readOnly = 1
    assert v.readOnly is True
    v.value = None
    assert v.value is None
    v.value = 'text'
    # every read gives the current value
    assert v.value == 'text'
    c = StaticVariable(v)
    c.name = 'z'
    assert v.name == 'y' and c.value == 'text'
    with pytest.raises(TypeError):
        v.name = 5
    assert v.name == 'y'
