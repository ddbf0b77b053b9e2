"""Layout measurements, points and sizes, the measurement converter, margins and page sizes."""

import math

import pytest
from PyQt5.QtCore import QPoint, QPointF, QSize, QSizeF

from velm._core import (VlmApplication, VlmLayoutMeasurement, VlmLayoutMeasurementConverter,
                        VlmLayoutPoint, VlmLayoutSize, VlmMargins, VlmPageSize,
                        VlmPageSizeRegistry, VlmUnitTypes)

U = VlmUnitTypes


def test_defaults_and_constructors():
    p = VlmLayoutPoint()
    assert (p.x(), p.y(), p.units()) == (0, 0, U.LayoutMillimeters)
    s = VlmLayoutSize(units=U.LayoutInches)
    assert (s.width(), s.height(), s.units()) == (0, 0, U.LayoutInches)
    m = VlmLayoutMeasurement(5)
    assert (m.length(), m.units()) == (5.0, U.LayoutMillimeters)
    assert VlmLayoutPoint(QPoint(1, 2)).toQPointF() == QPointF(1, 2)
    assert VlmLayoutSize(QSizeF(3, 4)).toQSizeF() == QSizeF(3, 4)
    with pytest.raises(TypeError):
        VlmLayoutMeasurement()
    with pytest.raises(TypeError):
        VlmLayoutSize(QSize(3, 4))
    with pytest.raises(TypeError):
        VlmLayoutMeasurement(measurement=m)
    assert VlmLayoutMeasurement(m).length() == 5.0


def test_set_units_never_converts():
    m = VlmLayoutMeasurement(10)
    m.setUnits(U.LayoutInches)
    assert m.length() == 10.0 and m.units() == U.LayoutInches


@pytest.mark.parametrize('value, encode, decode', [
    (VlmLayoutMeasurement(2.5, U.LayoutCentimeters), 'encodeMeasurement', VlmLayoutMeasurement.decodeMeasurement),
    (VlmLayoutPoint(-1.25, 1e-7, U.LayoutPoints), 'encodePoint', VlmLayoutPoint.decodePoint),
    (VlmLayoutSize(210, 297.125, U.LayoutPixels), 'encodeSize', VlmLayoutSize.decodeSize),
])
def test_string_forms_round_trip(value, encode, decode):
    text = getattr(value, encode)()
    assert decode(text) == value
    assert decode('garbage') != value


def test_arithmetic():
    m = VlmLayoutMeasurement(4)
    alias = m
    assert (m * 2).length() == 8 and m.length() == 4
    assert (m + 1).length() == 5 and (m - 1).length() == 3 and (m / 2).length() == 2
    m += 2
    assert alias.length() == 6 and alias is m
    m *= 0.5
    assert alias.length() == 3
    with pytest.raises(TypeError):
        2 * m
    p = VlmLayoutPoint(1, 2)
    with pytest.raises(TypeError):
        p + 1
    assert (p * 3) == VlmLayoutPoint(3, 6)
    assert (VlmLayoutSize(2, 4) / 2) == VlmLayoutSize(1, 2)
    assert (VlmLayoutPoint(1, 2) == 'x') is False and (VlmLayoutPoint(1, 2) != 'x') is True
    # Units take part in equality.
    assert VlmLayoutPoint(1, 2) != VlmLayoutPoint(1, 2, U.LayoutInches)


@pytest.mark.parametrize('value, unit, expected', [
    (VlmLayoutMeasurement(1, U.LayoutInches), U.LayoutMillimeters, 25.4),
    (VlmLayoutMeasurement(1, U.LayoutFeet), U.LayoutInches, 12.0),
    (VlmLayoutMeasurement(72, U.LayoutPoints), U.LayoutInches, 1.0),
    (VlmLayoutMeasurement(1, U.LayoutPicas), U.LayoutPoints, 12.0),
    (VlmLayoutMeasurement(1, U.LayoutMeters), U.LayoutCentimeters, 100.0),
    (VlmLayoutMeasurement(300, U.LayoutPixels), U.LayoutInches, 1.0),
    (VlmLayoutMeasurement(25.4, U.LayoutMillimeters), U.LayoutPixels, 300.0),
])
def test_converter_factors(value, unit, expected):
    converted = VlmLayoutMeasurementConverter().convert(value, unit)
    assert converted.units() == unit
    assert converted.length() == pytest.approx(expected)


def test_converter_overloads_and_dpi():
    c = VlmLayoutMeasurementConverter()
    assert c.dpi() == 300.0 and VlmLayoutMeasurementConverter(c).dpi() == 300.0
    c.setDpi(96)
    px = c.convert(VlmLayoutMeasurement(1, U.LayoutInches), U.LayoutPixels)
    assert px.length() == pytest.approx(96)
    size = VlmLayoutSize(1, 2)
    result = c.convert(size, U.LayoutCentimeters)
    assert isinstance(result, VlmLayoutSize) and (result.width(), result.height()) == pytest.approx((0.1, 0.2))
    assert (size.width(), size.units()) == (1, U.LayoutMillimeters)
    point = c.convert(point=VlmLayoutPoint(10, 20), targetUnits=U.LayoutCentimeters)
    assert (point.x(), point.y()) == pytest.approx((1, 2))
    with pytest.raises(TypeError):
        c.convert(None, U.LayoutMillimeters)
    with pytest.raises(TypeError):
        c.convert(point=VlmLayoutMeasurement(1), targetUnits=U.LayoutMillimeters)
    c.setDpi(-5)
    assert c.dpi() == -5.0


EPS = 8.881784197001252e-16


@pytest.mark.parametrize('margins, null', [
    (VlmMargins(), True),
    (VlmMargins(0, 0, 0, 1e-16), True),
    (VlmMargins(0, 0, 0, EPS), True),
    (VlmMargins(0, 0, 0, -EPS), False),
    (VlmMargins(math.nan, 0, 0, 0), False),
])
def test_margins_is_null(margins, null):
    assert margins.isNull() is null


def test_margins_comparison_and_arithmetic():
    assert VlmMargins(EPS, 0, 0, 0) == VlmMargins()
    assert not (VlmMargins() == VlmMargins(EPS, 0, 0, 0))
    nan = VlmMargins(math.nan, 0, 0, 0)
    assert not (nan == nan) and nan != nan

    def sides(m):
        return (m.left(), m.top(), m.right(), m.bottom())

    m = VlmMargins(1, 2, 3, 4)
    assert sides(2 * m) == sides(m * 2) == (2, 4, 6, 8)
    assert sides(1 + m) == sides(m + 1) == (2, 3, 4, 5)
    assert sides(m - VlmMargins(4, 3, 2, 1)) == (-3, -1, 1, 3)
    assert sides(m / 0) == (math.inf,) * 4
    assert all(math.isnan(v) for v in sides(VlmMargins() / 0))
    negated = -VlmMargins()
    assert all(math.copysign(1, v) == -1 for v in sides(negated)) and negated == VlmMargins()
    with pytest.raises(TypeError):
        1 - m
    with pytest.raises(TypeError):
        VlmMargins(1, 2, 3)
    alias = m
    m += VlmMargins(1, 1, 1, 1)
    m += 1
    assert sides(alias) == (3, 4, 5, 6)
    with pytest.raises(TypeError):
        m *= m
    assert VlmMargins.fromString(VlmMargins(1.5, 2, 3, 4).toString()) == VlmMargins(1.5, 2, 3, 4)
    assert VlmMargins.fromString('not margins').isNull()


def test_page_size_registry(app):
    registry = VlmApplication.pageSizeRegistry()
    a4 = registry.find('a4')
    assert len(a4) == 1 and a4[0].size == VlmLayoutSize(210, 297)
    assert registry.find(VlmLayoutSize(297, 210)) == registry.find(VlmLayoutSize(210, 297)) == 'A4'
    assert registry.find(VlmLayoutSize(8.5, 11, U.LayoutInches)) in ('Letter', 'ANSI A')
    assert registry.find(VlmLayoutSize(1, 1)) == ''
    page = VlmPageSize()
    assert registry.decodePageSize('A3', page) and page.size == VlmLayoutSize(297, 420)
    assert not registry.decodePageSize('A99', page)
    with pytest.raises(TypeError):
        registry.decodePageSize('A4', None)

    copy = VlmPageSizeRegistry(registry)
    copy.add(VlmPageSize('Custom', VlmLayoutSize(100, 100)))
    assert copy.find('custom') and not registry.find('custom')
    registry.entries()[0].size.setWidth(1)
    assert registry.entries()[0].size.width() != 1


def test_page_size_attributes():
    page = VlmPageSize('A4', VlmLayoutSize(210, 297))
    page.size.setWidth(100)
    assert page.size.width() == 100.0
    for bad in (None, QSizeF(1, 2)):
        with pytest.raises(TypeError):
            page.size = bad
    with pytest.raises(TypeError):
        page.name = None
    assert page.name == 'A4' and page.size.width() == 100.0
    with pytest.raises(TypeError):
        VlmPageSize('A4')
