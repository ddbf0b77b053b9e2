"""Data-defined properties: static, field and expression values with (value, ok) results."""

import pytest
from PyQt5.QtCore import QVariant
from PyQt5.QtGui import QColor

from velm._core import (VlmExpressionContext, VlmExpressionContextScope, VlmFeature,
                        VlmField, VlmFields, VlmProperty)


@pytest.fixture
def ctx():
    fields = VlmFields()
    fields.append(VlmField('n', QVariant.Int, 'integer'))
    fields.append(VlmField('name', QVariant.String, 'text'))
    fields.append(VlmField('colour', QVariant.String, 'text'))
    fields.append(VlmField('empty', QVariant.Double, 'real'))
    f = VlmFeature(fields, 1)
    f.setAttributes([7, 'abc', '255,0,0', None])
    c = VlmExpressionContext()
    c.appendScope(VlmExpressionContextScope('feature'))
    c.setFeature(f)
    return c


def test_invalid_property():
    p = VlmProperty()
    assert p.propertyType() == VlmProperty.InvalidProperty
    assert not p.isActive()
    ctx = VlmExpressionContext()
    assert p.value(ctx) == (None, False)
    assert p.value(ctx, 'd') == ('d', False)
    assert p.valueAsInt(ctx) == (0, False)
    assert p.valueAsString(ctx) == ('', False)
    assert p.valueAsDouble(ctx, 2.5) == (2.5, False)
    assert p.valueAsBool(ctx, True) == (True, False)
    colour, ok = p.valueAsColor(ctx)
    assert not colour.isValid() and not ok
    assert int(p) == 0 and bool(p)


def test_static_property():
    p = VlmProperty.fromValue(5)
    assert p.propertyType() == VlmProperty.StaticProperty and p.isActive()
    assert not VlmProperty.fromValue(5, False).isActive()
    ctx = VlmExpressionContext()
    assert p.value(ctx) == (5, True)
    assert p.valueAsInt(ctx) == (5, True)
    assert p.valueAsDouble(ctx) == (5.0, True)
    assert p.valueAsString(ctx) == ('5', True)
    assert p.staticValue() == 5
    assert int(p) == 1
    p.setActive(False)
    assert p.value(ctx, 3) == (3, False)
    assert p.referencedFields() == set()


@pytest.mark.parametrize('value, method, expected', [
    ('12', 'valueAsInt', (12, True)),
    ('12.6', 'valueAsInt', (13, True)),
    ('x', 'valueAsInt', (0, False)),
    ('1.5', 'valueAsDouble', (1.5, True)),
    ('nope', 'valueAsDouble', (0.0, False)),
    (1, 'valueAsBool', (True, True)),
])
def test_typed_conversions(value, method, expected):
    assert getattr(VlmProperty.fromValue(value), method)(VlmExpressionContext()) == expected


@pytest.mark.parametrize('text, rgba', [
    ('255,0,0', (255, 0, 0, 255)),
    ('0,0,255,128', (0, 0, 255, 128)),
    ('#00ff00', (0, 255, 0, 255)),
    ('white', (255, 255, 255, 255)),
])
def test_colour_values(text, rgba):
    colour, ok = VlmProperty.fromValue(text).valueAsColor(VlmExpressionContext())
    assert ok and colour.getRgb() == rgba


def test_colour_failure_gives_default():
    colour, ok = VlmProperty.fromValue('not a colour').valueAsColor(VlmExpressionContext(), QColor(1, 2, 3))
    assert not ok and colour.getRgb() == (1, 2, 3, 255)


def test_field_property(ctx):
    p = VlmProperty.fromField('n')
    assert p.propertyType() == VlmProperty.FieldBasedProperty and p.field() == 'n'
    assert p.value(ctx) == (7, True)
    assert p.valueAsString(ctx) == ('7', True)
    assert VlmProperty.fromField('colour').valueAsColor(ctx)[0].getRgb() == (255, 0, 0, 255)
    assert p.referencedFields() == {'n'}
    # a missing field or a context without a feature gives the default
    assert VlmProperty.fromField('missing').value(ctx, 'd') == ('d', False)
    assert p.value(VlmExpressionContext(), 'd') == ('d', False)


def test_null_field_value(ctx):
    p = VlmProperty.fromField('empty')
    value, ok = p.value(ctx)
    assert ok and isinstance(value, QVariant) and value.isNull()
    assert p.valueAsDouble(ctx, 4.0) == (4.0, False)
    assert p.valueAsString(ctx, 'x') == ('x', False)


def test_copies_detach():
    p = VlmProperty.fromValue(1)
    q = VlmProperty(p)
    assert p == q and not (p != q)
    q.setStaticValue(2)
    assert p.staticValue() == 1 and q.staticValue() == 2
    assert p != q
    r = VlmProperty(other=p)
    assert r == p


def test_comparison_with_other_types():
    p = VlmProperty.fromValue(5)
    assert not (p == 5)
    assert p != 5


def test_setters_switch_type():
    p = VlmProperty()
    p.setField('a')
    assert (p.propertyType(), p.field(), p.expressionString()) == (VlmProperty.FieldBasedProperty, 'a', '')
    p.setExpressionString('1 + 2')
    assert (p.propertyType(), p.expressionString(), p.field()) == (VlmProperty.ExpressionBasedProperty, '1 + 2', '')
    p.setStaticValue('s')
    assert p.propertyType() == VlmProperty.StaticProperty and p.staticValue() == 's'


@pytest.mark.parametrize('prop, expression', [
    (VlmProperty.fromValue(5), '5'),
    (VlmProperty.fromValue("it's"), "'it''s'"),
    (VlmProperty.fromValue(True), 'TRUE'),
    (VlmProperty.fromField('my "f"'), '"my ""f"""'),
    (VlmProperty.fromExpression('"a" * 2'), '"a" * 2'),
    (VlmProperty(), ''),
])
def test_as_expression(prop, expression):
    assert prop.asExpression() == expression


@pytest.mark.parametrize('prop', [
    VlmProperty.fromValue(2.5),
    VlmProperty.fromValue('x', False),
    VlmProperty.fromField('f'),
    VlmProperty.fromExpression('1 + 1', False),
])
def test_variant_round_trip(prop):
    stored = prop.toVariant()
    assert isinstance(stored, dict)
    loaded = VlmProperty()
    assert loaded.loadVariant(stored)
    assert loaded == prop
    assert loaded.isActive() == prop.isActive()


@pytest.mark.parametrize('bad', [None, 5, 'x', {'type': 'zz'}, {'type': 99}])
def test_load_variant_rejects_bad_input(bad):
    p = VlmProperty.fromValue(1)
    assert not p.loadVariant(bad)
    assert p.staticValue() == 1


def test_qvariant_of_property():
    v = QVariant(VlmProperty.fromValue(3))
    assert v.typeName() == 'VlmProperty'
    assert v.value().staticValue() == 3


@pytest.mark.parametrize('call', [
    lambda p: p.value(None),
    lambda p: p.value('ctx'),
    lambda p: p.valueAsInt(VlmExpressionContext(), 'x'),
    lambda p: p.setActive('x', 1),
    lambda p: VlmProperty(5),
])
def test_wrong_types(call):
    with pytest.raises(TypeError):
        call(VlmProperty.fromValue(1))


def test_expression_property(ctx):
    p = VlmProperty.fromExpression('"n" * 2 + 1')
    assert p.propertyType() == VlmProperty.ExpressionBasedProperty
    assert p.value(ctx) == (15, True)
    assert p.valueAsDouble(ctx) == (15.0, True)
    assert p.prepare(ctx)
    assert p.value(ctx) == (15, True)
    assert p.referencedFields(ctx) == {'n'}
    assert VlmProperty.fromExpression('upper("name")').valueAsString(ctx) == ('ABC', True)


@pytest.mark.parametrize('expression', ['1 +', 'no_such_function(1)', ''])
def test_broken_expression_gives_default(ctx, expression):
    p = VlmProperty.fromExpression(expression)
    assert p.value(ctx, 'd') == ('d', False)
    assert p.valueAsInt(ctx, 4) == (4, False)


def test_expression_changed_after_prepare(ctx):
    p = VlmProperty.fromExpression('1')
    assert p.prepare(ctx)
    p.setExpressionString('2')
    assert p.value(ctx) == (2, True)
    # a copy prepared on its own does not change the original
    q = VlmProperty(p)
    q.setExpressionString('3')
    assert q.prepare(ctx) and q.value(ctx) == (3, True) and p.value(ctx) == (2, True)


from velm._core import VlmGenericNumericTransformer, VlmPropertyTransformer  # noqa: E402


def test_transformer_is_applied(ctx):
    p = VlmProperty.fromField('n')
    assert p.transformer() is None
    t = VlmGenericNumericTransformer(0, 10, 0, 100)
    p.setTransformer(t)
    assert p.transformer() is t
    assert p.valueAsDouble(ctx) == (70.0, True)
    assert p.asExpression() == t.toExpression('"n"')
    p.setTransformer(None)
    assert p.transformer() is None
    # the removed transformer was handed back to the script and still works
    assert t.minValue() == 0 and t.maxValue() == 10
    assert p.valueAsDouble(ctx) == (7.0, True)


def test_transformer_handles_missing_values():
    p = VlmProperty.fromField('missing')
    p.setTransformer(VlmGenericNumericTransformer(0, 10, 0, 100, nullOutput=42))
    assert p.valueAsDouble(VlmExpressionContext()) == (42.0, True)


def test_replaced_transformer_goes_back_to_the_script():
    p = VlmProperty.fromValue(5)
    a = VlmGenericNumericTransformer(0, 10, 0, 1)
    p.setTransformer(a)
    p.setTransformer(VlmGenericNumericTransformer(0, 5, 0, 1))
    assert a.maxValue() == 10
    assert p.transformer().maxValue() == 5


def test_library_made_transformer_is_copied():
    made = VlmPropertyTransformer.create(VlmPropertyTransformer.GenericNumericTransformer)
    made.setMaxValue(8)
    p = VlmProperty.fromValue(1)
    p.setTransformer(made)
    assert p.transformer() is not made and p.transformer().maxValue() == 8
    del p
    assert made.maxValue() == 8


def test_transformer_survives_copies_and_deletion(ctx):
    p = VlmProperty.fromField('n')
    p.setTransformer(VlmGenericNumericTransformer(0, 10, 0, 100))
    q = VlmProperty(p)
    del p
    import gc
    gc.collect()
    assert q.valueAsDouble(ctx) == (70.0, True)
    view = q.transformer()
    q.setActive(False)  # detaches: q gets its own copy of the transformer
    assert q.transformer().maxValue() == 10


class Doubler(VlmPropertyTransformer):
    def transformerType(self):
        return 3

    def clone(self):
        return Doubler()

    def transform(self, context, value):
        return None if value is None else value * 2

    def toExpression(self, baseExpression):
        return '(%s) * 2' % baseExpression


def test_python_transformer(ctx):
    p = VlmProperty.fromField('n')
    p.setTransformer(Doubler())
    assert p.value(ctx) == (14, True)
    assert p.asExpression() == '("n") * 2'
    q = VlmProperty(p)
    q.setActive(True)  # detaching clones the Python transformer
    assert q.value(ctx) == (14, True)
    assert isinstance(q.transformer(), Doubler)


def test_transformer_variant_round_trip(ctx):
    p = VlmProperty.fromField('n')
    p.setTransformer(VlmGenericNumericTransformer(0, 10, 0, 100, 5, 2))
    loaded = VlmProperty()
    assert loaded.loadVariant(p.toVariant())
    assert loaded == p
    assert loaded.valueAsDouble(ctx) == p.valueAsDouble(ctx)


@pytest.mark.parametrize('expression, kind, base', [
    ('coalesce(scale_linear("n", 0, 10, 0, 100), 0)', VlmProperty.FieldBasedProperty, 'n'),
    ('coalesce(scale_exp("n" + 1, 0, 10, 0, 100, 2), 3)', VlmProperty.ExpressionBasedProperty, '"n" + 1'),
])
def test_convert_to_transformer(ctx, expression, kind, base):
    p = VlmProperty.fromExpression(expression)
    before = p.value(ctx)
    assert p.convertToTransformer()
    assert p.propertyType() == kind
    assert (p.field() or p.expressionString()) == base
    assert isinstance(p.transformer(), VlmGenericNumericTransformer)
    assert p.value(ctx)[0] == pytest.approx(before[0])


@pytest.mark.parametrize('prop', [VlmProperty.fromExpression('"n" * 2'), VlmProperty.fromValue(1),
                                  VlmProperty.fromExpression('coalesce(scale_linear(, 0, 1, 0, 1), 0)')])
def test_convert_to_transformer_refuses_other_forms(prop):
    assert not prop.convertToTransformer()
    assert prop.transformer() is None
