"""Property definitions: defaults, the three constructors, copies and setters."""

import pytest

from velm._core import VlmPropertyDefinition as D


def test_defaults():
    d = D()
    assert d.standardTemplate() == D.Custom == 3000
    assert d.dataType() == D.DataTypeString
    assert [d.name(), d.description(), d.helpText(), d.origin(), d.comment()] == [''] * 5


def test_enumeration_values():
    assert (D.Boolean, D.Double, D.SvgPath, D.Offset, D.Custom) == (0, 4, 24, 25, 3000)
    assert (D.DataTypeString, D.DataTypeNumeric, D.DataTypeBoolean) == (0, 1, 2)


@pytest.mark.parametrize('template, data_type', [
    (D.Boolean, D.DataTypeBoolean),
    (D.Size, D.DataTypeNumeric),
    (D.Opacity, D.DataTypeNumeric),
    (D.ColorWithAlpha, D.DataTypeString),
    (D.String, D.DataTypeString),
])
def test_template_constructor(template, data_type):
    d = D('size', 'Marker size', template, origin='symbol', comment='c')
    assert (d.name(), d.description(), d.origin(), d.comment()) == ('size', 'Marker size', 'symbol', 'c')
    assert d.standardTemplate() == template
    assert d.dataType() == data_type
    assert d.helpText() != ''


def test_custom_constructor_is_chosen_for_a_data_type():
    d = D('n', D.DataTypeNumeric, 'desc', 'help')
    assert d.standardTemplate() == D.Custom
    assert (d.dataType(), d.description(), d.helpText()) == (D.DataTypeNumeric, 'desc', 'help')
    assert d.origin() == '' and d.comment() == ''
    d = D(name='k', dataType=D.DataTypeBoolean, description='x', helpText='y', origin='o')
    assert d.origin() == 'o'


def test_copy_is_independent():
    d = D('a', 'b', D.Rotation, 'o', 'c')
    e = D(d)
    assert [e.name(), e.description(), e.helpText(), e.origin(), e.comment(), e.dataType(), e.standardTemplate()] == \
        [d.name(), d.description(), d.helpText(), d.origin(), d.comment(), d.dataType(), d.standardTemplate()]
    e.setName('z')
    e.setOrigin('p')
    e.setComment('q')
    assert (d.name(), d.origin(), d.comment()) == ('a', 'o', 'c')
    assert (e.name(), e.origin(), e.comment()) == ('z', 'p', 'q')
    with pytest.raises(TypeError):
        D(other=d)


def test_set_data_type_overrides_template():
    d = D('a', 'b', D.Size)
    d.setDataType(D.DataTypeBoolean)
    assert d.dataType() == D.DataTypeBoolean and d.standardTemplate() == D.Size


def test_supports_assistant():
    assert D('a', 'b', D.Size).supportsAssistant()
    assert D('a', D.DataTypeNumeric, 'b', 'c').supportsAssistant()
    assert not D('a', 'b', D.String).supportsAssistant()


@pytest.mark.parametrize('args', [(1, 'b', D.Size), ('a', 'b', 'c')])
def test_bad_arguments(args):
    with pytest.raises(TypeError):
        D(*args)
