import gc
import math

import pytest
from PyQt5.QtCore import Qt
from PyQt5.QtGui import QColor

from velm._core import (VlmColorRamp, VlmColorRampTransformer, VlmCurveTransform,
                        VlmExpressionContext, VlmGenericNumericTransformer, VlmGradientColorRamp,
                        VlmPointXY, VlmPropertyTransformer, VlmSizeScaleTransformer)

G = VlmGenericNumericTransformer
S = VlmSizeScaleTransformer
CTX = VlmExpressionContext()


def clamp(v, lo, hi):
    return max(min(lo, hi), min(max(lo, hi), v))


def generic_expected(v, lo, hi, out0, out1, exp):
    f = (clamp(v, lo, hi) - lo) / (hi - lo)
    return out0 + (f if exp == 1 else f ** exp) * (out1 - out0)


class Minimal(VlmPropertyTransformer):
    def transformerType(self):
        return 3

    def clone(self):
        return Minimal(self.minValue(), self.maxValue())

    def transform(self, context, value):
        return self.transformNumeric(value) * 2

    def toExpression(self, baseExpression):
        return '2 * (%s)' % baseExpression


def test_types_and_create():
    assert (int(VlmPropertyTransformer.GenericNumericTransformer), int(VlmPropertyTransformer.SizeScaleTransformer),
            int(VlmPropertyTransformer.ColorRampTransformer)) == (0, 1, 2)
    assert [int(getattr(S, n)) for n in ('Linear', 'Area', 'Flannery', 'Exponential')] == [0, 1, 2, 3]
    for kind, cls in ((0, G), (1, S), (2, VlmColorRampTransformer)):
        made = VlmPropertyTransformer.create(VlmPropertyTransformer.Type(kind))
        assert type(made) is cls and made.transformerType() == kind
        assert type(made.clone()) is cls
    assert VlmPropertyTransformer.create(VlmPropertyTransformer.Type(7)) is None


def test_abstract_base_and_python_subclass():
    with pytest.raises(TypeError):
        VlmPropertyTransformer()
    m = Minimal()
    assert (m.minValue(), m.maxValue()) == (0.0, 1.0)
    m.setMinValue(-2)
    m.setMaxValue(4)
    assert (m.minValue(), m.maxValue()) == (-2.0, 4.0)
    assert m.transform(CTX, 1.5) == 3.0 and m.transformerType() == 3
    assert type(m.clone()) is Minimal
    with pytest.raises(TypeError):
        VlmPropertyTransformer.clone(m)
    copy = Minimal(m)
    assert (copy.minValue(), copy.maxValue()) == (-2.0, 4.0)


def test_base_variant_round_trip():
    m = Minimal(3, 9)
    m.setCurveTransform(VlmCurveTransform([VlmPointXY(0, 1), VlmPointXY(1, 0)]))
    other = Minimal()
    assert other.loadVariant(m.toVariant())
    assert (other.minValue(), other.maxValue()) == (3.0, 9.0)
    assert other.curveTransform().controlPoints() == [VlmPointXY(0, 1), VlmPointXY(1, 0)]
    assert not other.loadVariant(5)


@pytest.mark.parametrize('lo,hi,out0,out1,exp', [(0, 1, 0, 1, 1), (10, 20, 5, -5, 1), (0, 100, 2, 40, 0.5),
                                                  (-5, 5, 0, 1, 2.5)])
@pytest.mark.parametrize('v', [-100, 0, 0.3, 3, 12.5, 17, 99, 1000])
def test_generic_formula(lo, hi, out0, out1, exp, v):
    t = G(lo, hi, out0, out1, -1, exp)
    assert t.value(v) == pytest.approx(generic_expected(v, lo, hi, out0, out1, exp))
    assert t.transform(CTX, v) == pytest.approx(t.value(v))


def test_generic_defaults_nulls_and_accessors():
    t = G(maxOutput=10)
    assert (t.minValue(), t.maxValue(), t.minOutputValue(), t.maxOutputValue(), t.nullOutputValue(), t.exponent()) == \
        (0, 1, 0, 10.0, 0, 1)
    t.setNullOutputValue(-7)
    for v in (None, 'abc', float('nan')):
        assert t.transform(CTX, v) == -7
    assert t.transform(CTX, '0.5') == 5.0
    t.setMinOutputValue(1)
    t.setMaxOutputValue(2)
    t.setExponent(3)
    assert (t.minOutputValue(), t.maxOutputValue(), t.exponent()) == (1, 2, 3)
    flat = G(5, 5, 1, 9)
    assert flat.value(5) == 1 and not math.isnan(flat.transform(CTX, 7))


@pytest.mark.parametrize('kind,exp', [(S.Linear, 1), (S.Area, 0.5), (S.Flannery, 0.57), (S.Exponential, 1.8)])
@pytest.mark.parametrize('v', [-1, 0, 2.5, 7, 10, 15])
def test_size_formula(kind, exp, v):
    t = S(kind, 0, 10, 2, 20, 0, 1.8)
    f = clamp(v, 0, 10) / 10
    expected = 2 + (f if kind == S.Linear else f ** exp) * 18
    assert t.exponent() == pytest.approx(exp)
    assert t.size(v) == pytest.approx(expected)
    assert t.transform(CTX, v) == pytest.approx(expected)


def test_size_defaults_and_type():
    t = S()
    assert (t.type(), t.minValue(), t.maxValue(), t.minSize(), t.maxSize(), t.nullSize(), t.exponent()) == \
        (S.Linear, 0, 1, 0, 1, 0, 1)
    assert t.transformerType() == VlmPropertyTransformer.SizeScaleTransformer
    t.setType(S.Area)
    assert t.type() == S.Area and t.exponent() == 0.5
    t.setNullSize(3)
    assert t.transform(CTX, None) == 3


@pytest.mark.parametrize('make', [lambda: G(1, 2, 3, 4, 5, 6), lambda: S(S.Exponential, 1, 2, 3, 4, 5, 6)])
def test_copies_are_independent(make):
    t = make()
    t.setCurveTransform(VlmCurveTransform())
    c = type(t)(t)
    c.setExponent(9)
    c.curveTransform().addControlPoint(0.5, 0.9)
    assert t.exponent() == 6 and len(t.curveTransform().controlPoints()) == 2
    assert len(c.curveTransform().controlPoints()) == 3
    back = type(t)()
    assert back.loadVariant(c.toVariant())
    assert back.toVariant() == c.toVariant()
    assert back.toExpression('"f"') == c.toExpression('"f"')


def test_to_expression_text():
    assert G(0, 10, 1, 5, 0.5).toExpression('"x"') == 'coalesce(scale_linear("x", 0, 10, 1, 5), 0.5)'
    assert G(0, 10, 1, 5, 0, 2).toExpression('$area') == 'coalesce(scale_exp($area, 0, 10, 1, 5, 2), 0)'
    assert S(S.Linear, 0, 1, 2, 8, 1).toExpression('"v"') == 'coalesce(scale_linear("v", 0, 1, 2, 8), 1)'
    assert S(S.Area, 0, 1, 2, 8).toExpression('"v"') == 'coalesce(scale_exp("v", 0, 1, 2, 8, 0.5), 0)'
    c = VlmColorRampTransformer(0, 4, VlmGradientColorRamp(), QColor(1, 2, 3, 4))
    c.setRampName("Bob's ramp")
    assert c.toExpression('"v"') == "coalesce(ramp_color('Bob''s ramp', scale_linear(\"v\", 0, 4, 0, 1)), '1,2,3,4')"


def test_curve_transform_applied_and_owned():
    t = G(0, 10, 0, 100)
    curve = VlmCurveTransform([VlmPointXY(0, 0), VlmPointXY(1, 0.5)])
    t.setCurveTransform(curve)
    assert t.curveTransform() is curve
    assert t.transformNumeric(10) == pytest.approx(5.0)
    assert t.transform(CTX, 10) == pytest.approx(50.0)
    del curve
    gc.collect()
    assert t.curveTransform().y(1.0) == 0.5
    t.setCurveTransform(None)
    assert t.curveTransform() is None and t.transformNumeric(10) == 10


def test_resetting_held_curve_keeps_it_alive():
    t = G()
    curve = VlmCurveTransform([VlmPointXY(0, 0), VlmPointXY(1, 0.25)])
    t.setCurveTransform(curve)
    t.setCurveTransform(curve)
    assert t.curveTransform() is curve and curve.y(1.0) == 0.25
    lent = t.curveTransform()
    t.setCurveTransform(VlmCurveTransform())
    del t
    gc.collect()
    # The replaced transform still referenced by the script now belongs to it.
    assert lent.y(1.0) == 0.25 and len(lent.controlPoints()) == 2


def test_curve_held_by_another_transformer_is_copied():
    a = G()
    a.setCurveTransform(VlmCurveTransform([VlmPointXY(0, 0), VlmPointXY(1, 0.75)]))
    b = S()
    b.setCurveTransform(a.curveTransform())
    assert b.curveTransform() is not a.curveTransform()
    del a
    gc.collect()
    assert b.curveTransform().y(1.0) == 0.75


def test_color_ramp_transformer():
    t = VlmColorRampTransformer()
    assert t.nullColor().isValid() and t.nullColor().getRgb() == (0, 0, 0, 0)
    assert t.colorRamp() is None and t.rampName() == '' and t.transformerType() == 2
    assert t.color(0.5) == t.nullColor()
    t.setNullColor(Qt.red)
    assert t.nullColor() == QColor(Qt.red)
    ramp = VlmGradientColorRamp(QColor(0, 0, 0), QColor(200, 100, 50))
    t.setColorRamp(ramp)
    t.setMinValue(10)
    t.setMaxValue(20)
    del ramp
    gc.collect()
    held = t.colorRamp()
    assert type(held) is VlmGradientColorRamp and held.color2() == QColor(200, 100, 50)
    assert t.color(15).getRgb() == (100, 50, 25, 255) and t.color(99) == QColor(200, 100, 50)
    assert t.transform(CTX, 20) == QColor(200, 100, 50)
    assert t.transform(CTX, None) == QColor(Qt.red)
    t.setRampName('Reds')
    assert t.rampName() == 'Reds'
    copy = VlmColorRampTransformer(t)
    assert copy.colorRamp() is not t.colorRamp() and copy.color(15) == t.color(15)
    back = VlmColorRampTransformer()
    assert back.loadVariant(t.toVariant())
    assert back.color(12) == t.color(12) and back.rampName() == 'Reds' and back.nullColor() == t.nullColor()
    lent = t.colorRamp()
    t.setColorRamp(None)
    assert t.colorRamp() is None and lent.color2() == QColor(200, 100, 50)


def test_color_ramp_constructor_with_held_ramp_is_copied():
    a = VlmColorRampTransformer(0, 1, VlmGradientColorRamp())
    b = VlmColorRampTransformer(ramp=a.colorRamp(), nullColor=Qt.blue)
    assert b.colorRamp() is not a.colorRamp() and b.nullColor() == QColor(Qt.blue)
    del a
    gc.collect()
    assert b.colorRamp().type() == 'gradient'


class HalfRamp(VlmColorRamp):
    def count(self):
        return 2

    def value(self, index):
        return float(index)

    def color(self, value):
        return QColor(int(255 * value / 2), 0, 0)

    def type(self):
        return 'half'

    def clone(self):
        return HalfRamp()

    def properties(self):
        return {}


def test_python_ramp_reached_from_library():
    t = VlmColorRampTransformer(0, 10, HalfRamp())
    assert t.color(10) == QColor(127, 0, 0)
    copy = t.clone()
    assert isinstance(copy.colorRamp(), HalfRamp) and copy.color(0) == QColor(0, 0, 0)
    gc.collect()
    assert copy.color(10) == QColor(127, 0, 0)


@pytest.mark.parametrize('call', [
    lambda: G('a'),
    lambda: G(1, 2, 3, 4, 5, 6, 7),
    lambda: S(0.5),
    lambda: S().setType('Area'),
    lambda: G().setCurveTransform('curve'),
    lambda: G().transform({}, 1),
    lambda: G().transform(None, 1),
    lambda: VlmColorRampTransformer(ramp=QColor()),
    lambda: VlmColorRampTransformer().setNullColor(None),
    lambda: VlmColorRampTransformer(nullColor=5),
    lambda: VlmPropertyTransformer.create(0.5),
    lambda: G(S()),
])
def test_wrong_types(call):
    with pytest.raises(TypeError):
        call()


def test_out_of_range_global_colour_refused():
    t = VlmColorRampTransformer(nullColor=Qt.green)
    with pytest.raises(TypeError):
        t.setNullColor(Qt.GlobalColor(99999))
    with pytest.raises(TypeError):
        VlmColorRampTransformer(0, 1, VlmGradientColorRamp(), Qt.GlobalColor(-3))
    assert t.nullColor() == QColor(Qt.green)


class FailingRamp(VlmGradientColorRamp):
    def color(self, value):
        raise RuntimeError('no colour')

    def clone(self):
        return 'not a ramp'


def test_failing_ramp_overrides_give_failure_values(excepthook):
    t = VlmColorRampTransformer(0, 1, FailingRamp())
    assert not t.color(0.5).isValid()
    copy = VlmColorRampTransformer(t)
    assert copy.colorRamp() is None and copy.color(0.5) == copy.nullColor()
    assert [e[0] for e in excepthook] == [RuntimeError, TypeError]


class GradientSubclass(VlmGradientColorRamp):
    def color(self, value):
        return QColor(1, 2, 3) if value > 0.5 else VlmGradientColorRamp.color(self, value)


def test_ramp_subclass_calls_base():
    t = VlmColorRampTransformer(0, 10, GradientSubclass(QColor(0, 0, 0), QColor(100, 100, 100)))
    assert t.color(10) == QColor(1, 2, 3) and t.color(5) == QColor(50, 50, 50)


class Doubling(VlmGenericNumericTransformer):
    def transform(self, context, value):
        return 2 * VlmGenericNumericTransformer.transform(self, context, value)

    def toExpression(self, baseExpression):
        return '2 * ' + VlmGenericNumericTransformer.toExpression(self, baseExpression)


def test_subclass_of_library_transformer_reaches_base():
    t = Doubling(0, 10, 0, 1)
    assert t.transform(CTX, 5) == 1.0 and t.transformerType() == 0
    assert t.toExpression('"a"') == '2 * coalesce(scale_linear("a", 0, 10, 0, 1), 0)'
    assert type(VlmGenericNumericTransformer.clone(t)) is G


def test_lent_views_keep_their_transformer_alive():
    t = G()
    t.setCurveTransform(VlmCurveTransform([VlmPointXY(0, 0), VlmPointXY(1, 0.3)]))
    curve = t.curveTransform()
    c = VlmColorRampTransformer(0, 1, VlmGradientColorRamp(QColor(9, 9, 9), QColor(9, 9, 9)))
    ramp = c.colorRamp()
    del t, c
    gc.collect()
    assert curve.y(1.0) == 0.3
    # A ramp created from Python belongs to the transformer, which is told of its deletion:
    # its wrapper reports that instead of reading freed memory.
    with pytest.raises(RuntimeError):
        ramp.color(0.5)
    assert G().curveTransform() is None and VlmColorRampTransformer().colorRamp() is None


def test_handed_over_objects_kept_by_the_script_stay_valid():
    curve = VlmCurveTransform([VlmPointXY(0, 0), VlmPointXY(1, 0.6)])
    ramp = VlmGradientColorRamp().clone()  # made by the library, not from Python
    t = G()
    t.setCurveTransform(curve)
    c = VlmColorRampTransformer()
    c.setColorRamp(ramp)
    assert c.colorRamp() is ramp
    del t, c
    gc.collect()
    assert curve.y(1.0) == 0.6 and ramp.type() == 'gradient'
