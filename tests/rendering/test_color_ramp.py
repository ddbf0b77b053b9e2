import pytest
from PyQt5.QtCore import Qt
from PyQt5.QtGui import QColor

from velm._core import VlmColorRamp, VlmGradientColorRamp, VlmGradientStop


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
    (lambda: VlmGradientColorRamp(Qt.GlobalColor(2147483647)), TypeError),
    (lambda: VlmGradientColorRamp().setColor2(Qt.GlobalColor(-1)), TypeError),
    (lambda: VlmGradientColorRamp(None), TypeError),
    (lambda: VlmGradientColorRamp().setColor1(7), TypeError),
    (lambda: VlmGradientStop(1.0, Qt.GlobalColor(-2147483648)), TypeError),
    (lambda: setattr(VlmGradientStop(1.0, Qt.red), 'color', Qt.GlobalColor(2147483647)), TypeError),
    (lambda: VlmGradientStop(1.0, None), TypeError),
    (lambda: VlmGradientColorRamp.create({'a': 1}), TypeError),
])
def test_bad_colours(call, error):
    with pytest.raises(error):
        call()


from PyQt5.QtGui import QLinearGradient  # noqa: E402

from velm._core import VlmGradientStop  # noqa: E402


RED, WHITE, BLACK = QColor(255, 0, 0), QColor(255, 255, 255), QColor(0, 0, 0)


def test_gradient_stop_fields_and_equality():
    s = VlmGradientStop(0.5, QColor(255, 0, 0))
    assert s == VlmGradientStop(0.5 + 2 ** -51, QColor(255, 0, 0))
    assert VlmGradientStop(0.0, RED) != VlmGradientStop(1e-15, RED)
    assert VlmGradientStop(0.5, QColor(255, 0, 0, 10)) != s
    # the tolerance band is closed at the top and open at the bottom
    assert VlmGradientStop(0.0, RED) == VlmGradientStop(2 ** -50, RED)
    assert VlmGradientStop(2 ** -50, RED) != VlmGradientStop(0.0, RED)
    assert not (VlmGradientStop(0.5, QColor()) == 5) and VlmGradientStop(0.5, QColor()) != 5
    s.offset = 1.5
    assert s.offset == 1.5
    with pytest.raises(TypeError):
        s.offset = 'x'
    with pytest.raises(TypeError):
        s.color = None
    assert s.color == RED and s.offset == 1.5
    s.color.setAlpha(10)
    assert s.color.alpha() == 10
    s.color = Qt.blue
    assert s.color == QColor(0, 0, 255)
    copy = VlmGradientStop(s)
    assert copy == s and copy is not s


def stops_ramp(discrete=False):
    return VlmGradientColorRamp(BLACK, WHITE, discrete,
                                [VlmGradientStop(0.75, QColor(0, 0, 255)), VlmGradientStop(0.25, RED)])


def test_gradient_stops_evaluate():
    r = stops_ramp()
    assert [s.offset for s in r.stops()] == [0.25, 0.75]  # reordered by offset
    assert r.count() == 4 and [r.value(i) for i in range(4)] == [0.0, 0.25, 0.75, 1.0]
    assert r.color(0.25) == RED and r.color(0.75) == QColor(0, 0, 255)
    assert r.color(0.125).getRgb() == (128, 0, 0, 255)
    assert r.color(0.5).getRgb() == (128, 0, 128, 255)
    assert r.color(0.875).getRgb() == (128, 128, 255, 255)
    assert r.color(-3) == BLACK and r.color(7) == WHITE
    d = stops_ramp(True)
    assert [d.color(v) for v in (0.0, 0.24, 0.25, 0.74, 0.75, 0.99, 1.0)] == \
        [BLACK, BLACK, RED, RED, QColor(0, 0, 255), QColor(0, 0, 255), WHITE]
    taken = r.stops()
    taken[0].color = WHITE
    assert r.stops()[0].color == RED
    r.setDiscrete(True)
    assert r.stops() == taken[:0] + [VlmGradientStop(0.25, RED), VlmGradientStop(0.75, QColor(0, 0, 255))]
    r.setStops([VlmGradientStop(0.1, RED)] * 3)
    assert r.count() == 5


def test_gradient_invert():
    r = stops_ramp()
    r.invert()
    assert (r.color1(), r.color2()) == (WHITE, BLACK)
    assert [(s.offset, s.color) for s in r.stops()] == [(0.25, QColor(0, 0, 255)), (0.75, RED)]
    d = stops_ramp(True)
    before = [d.color(v) for v in (0.1, 0.5, 0.9)]
    d.invert()
    assert [d.color(v) for v in (0.9, 0.5, 0.1)] == before
    assert d.color(0.0) == QColor(0, 0, 255) and d.color(1.0) == BLACK


def test_convert_to_discrete_and_back():
    r = stops_ramp()
    r.convertToDiscrete(True)
    assert r.isDiscrete()
    # four colours become four classes of equal width
    assert [(s.offset, s.color) for s in r.stops()] == [(0.25, RED), (0.5, QColor(0, 0, 255)), (0.75, WHITE)]
    assert [r.color(v) for v in (0.1, 0.3, 0.6, 0.8, 1.0)] == [BLACK, RED, QColor(0, 0, 255), WHITE, WHITE]
    r.convertToDiscrete(True)  # already discrete: unchanged
    assert r.count() == 5
    r.convertToDiscrete(False)
    assert not r.isDiscrete() and r.color2() == WHITE
    assert [(s.offset, s.color) for s in r.stops()] == [(1 / 3, RED), (2 / 3, QColor(0, 0, 255))]


def test_gradient_full_properties_round_trip():
    r = stops_ramp(True)
    r.setInfo({'source': 'made here', 'license': 'none'})
    assert r.info() == {'source': 'made here', 'license': 'none'}
    r.setStops(r.stops() + [VlmGradientStop(0.1 + 0.2, QColor(1, 2, 3, 4))])
    made = VlmGradientColorRamp.create(r.properties())
    assert type(made) is VlmGradientColorRamp
    assert made.stops() == r.stops() and made.stops()[1].offset == 0.1 + 0.2
    assert made.info() == r.info() and made.isDiscrete()
    assert made.properties() == r.properties()
    c = r.clone()
    assert c.stops() == r.stops() and c.info() == r.info()
    copied = VlmGradientColorRamp(r)
    assert copied.stops() == r.stops() and copied.info() == r.info()
    # malformed stop items are skipped, the rest kept
    odd = VlmGradientColorRamp.create({'stops': '0.5;255,0,0,255:x;1,2,3:0.7;300,0,0:0.6'})
    assert [(s.offset, s.color) for s in odd.stops()] == [(0.5, RED)]
    with pytest.raises(TypeError):
        r.setInfo(None)
    with pytest.raises(TypeError):
        VlmGradientColorRamp(stops=None)


def test_add_stops_to_gradient():
    g = QLinearGradient()
    stops_ramp().addStopsToGradient(g, 0.5)
    got = [(o, c.getRgb()) for o, c in g.stops()]
    assert got == [(0.0, (0, 0, 0, 128)), (0.25, (255, 0, 0, 128)), (0.75, (0, 0, 255, 128)), (1.0, (255, 255, 255, 128))]
    g = QLinearGradient()
    stops_ramp(True).addStopsToGradient(g)
    got = [(o, c.getRgb()[:3]) for o, c in g.stops()]
    assert [c for o, c in got] == [(0, 0, 0), (0, 0, 0), (255, 0, 0), (255, 0, 0), (0, 0, 255), (0, 0, 255)]
    assert got[1][0] == pytest.approx(0.25) and got[1][0] < 0.25 and got[2][0] == 0.25
    stops_ramp().addStopsToGradient(None)
