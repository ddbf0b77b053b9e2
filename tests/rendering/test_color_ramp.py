import pytest
from PyQt5.QtCore import Qt
from PyQt5.QtGui import QColor

from velm._core import VlmColorRamp, VlmGradientColorRamp


def test_gradient_defaults_and_colours():
    r = VlmGradientColorRamp()
    assert r.color1() == QColor(0, 0, 255, 255) and r.color2() == QColor(0, 255, 0, 255)
    assert (r.count(), r.type(), r.isDiscrete()) == (2, 'gradient', False)
    assert (r.value(0), r.value(1)) == (0.0, 1.0)
    assert r.color(0) == r.color1() and r.color(1) == r.color2()
    assert r.color(0.5).getRgb() == (0, 128, 128, 255)
    assert not r.color(float('nan')).isValid()
    r.setDiscrete(True)
    assert r.color(0.99) == r.color1()
    r.invert()
    assert r.color1() == QColor(0, 255, 0)


def test_properties_round_trip_and_clone():
    r = VlmGradientColorRamp(Qt.red, QColor(1, 2, 3, 4), True)
    made = VlmGradientColorRamp.create(r.properties())
    assert type(made) is VlmGradientColorRamp
    assert (made.color1(), made.color2(), made.isDiscrete()) == (QColor(Qt.red), QColor(1, 2, 3, 4), True)
    assert type(VlmGradientColorRamp.create()) is VlmGradientColorRamp
    c = r.clone()
    c.setColor1(Qt.blue)
    assert type(c) is VlmGradientColorRamp and r.color1() == QColor(Qt.red)


def test_abstract_base():
    with pytest.raises(TypeError):
        VlmColorRamp()

    class Only(VlmColorRamp):
        def type(self):
            return 'only'

    with pytest.raises(TypeError):
        VlmColorRamp.count(VlmGradientColorRamp())
    assert Only().type() == 'only'


@pytest.mark.parametrize('call,error', [
    (lambda: VlmGradientColorRamp(Qt.GlobalColor(2147483647)), ValueError),
    (lambda: VlmGradientColorRamp().setColor2(Qt.GlobalColor(-1)), ValueError),
    (lambda: VlmGradientColorRamp(None), TypeError),
    (lambda: VlmGradientColorRamp().setColor1(7), TypeError),
    (lambda: VlmGradientColorRamp.create({'a': 1}), TypeError),
])
def test_bad_colours(call, error):
    with pytest.raises(error):
        call()
