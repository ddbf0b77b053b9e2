import pytest

from velm._core import (VlmExpression, VlmExpressionContext, VlmGenericNumericTransformer,
                        VlmPropertyTransformer, VlmSizeScaleTransformer)

G = VlmGenericNumericTransformer
S = VlmSizeScaleTransformer

TRANSFORMERS = [
    lambda: G(0, 10, 1, 5, 0.5),
    lambda: G(-3, 3, 10, 0, 2, 2.5),
    lambda: S(S.Linear, 0, 100, 2, 12, 1),
    lambda: S(S.Area, 0, 100, 2, 12, 1),
    lambda: S(S.Flannery, 5, 50, 1, 3, 0),
    lambda: S(S.Exponential, 5, 50, 1, 3, 0, 1.7),
]


@pytest.mark.parametrize('make', TRANSFORMERS)
@pytest.mark.parametrize('value', ['-20', '0', '3.5', '27', '1000', 'NULL'])
def test_expression_evaluates_like_transform(make, value):
    t = make()
    expression = VlmExpression(t.toExpression(value))
    assert not expression.hasParserError()
    expected = t.transform(VlmExpressionContext(), None if value == 'NULL' else float(value))
    assert expression.evaluate() == pytest.approx(expected)


@pytest.mark.parametrize('make', TRANSFORMERS)
def test_round_trip_through_expression(make):
    t = make()
    cls = type(t)
    parsed, base, field = cls.fromExpression(t.toExpression('"speed"'))
    assert type(parsed) is cls and field == 'speed' and VlmExpression(base).referencedColumns() == {'speed'}
    assert parsed.toVariant() == t.toVariant()
    if cls is S:
        assert parsed.type() == t.type()


def test_base_factory_prefers_size_scale():
    t, base, field = VlmPropertyTransformer.fromExpression('coalesce(scale_exp($area * 2, 0, 4, 1, 9, 0.5), 3)')
    assert type(t) is S and t.type() == S.Area and field == ''
    assert (t.minValue(), t.maxValue(), t.minSize(), t.maxSize(), t.nullSize()) == (0, 4, 1, 9, 3)
    assert base.replace(' ', '') == '$area*2'
    g, _, _ = G.fromExpression('scale_linear("v", -1, 1, 0, 10)')
    assert type(g) is G and (g.minValue(), g.nullOutputValue(), g.exponent()) == (-1, 0, 1)


@pytest.mark.parametrize('text', ['', 'nonsense((', '1 + 2', 'scale_linear("x", "a", 1, 2, 3)',
                                  'scale_linear("x", 1, 2, 3)', 'coalesce(scale_linear("x", 0, 1, 0, 1), "y")',
                                  'upper(scale_linear("x", 0, 1, 0, 1))'])
@pytest.mark.parametrize('cls', [VlmPropertyTransformer, G, S])
def test_unparsable_gives_none_and_strings(cls, text):
    assert cls.fromExpression(text) == (None, '', '')


def test_wrong_type():
    with pytest.raises(TypeError):
        G.fromExpression(5)
