"""VlmUnitTypes, VlmCoordinateFormatter with its flag set, VlmScaleCalculator and VlmScaleUtils."""

import math

import pytest

from velm._core import (VlmCoordinateFormatter as F, VlmPointXY, VlmRectangle, VlmScaleCalculator, VlmScaleUtils,
                        VlmUnitTypes as U)


def test_enumeration_values():
    assert (U.DistanceMeters, U.DistanceDegrees, U.DistanceUnknownUnit) == (0, 6, 9)
    assert (U.AreaHectares, U.AreaUnknownUnit) == (5, 11)
    assert (U.RenderUnknownUnit, U.RenderMetersInMapUnits) == (6, 7)
    assert (U.LayoutPixels, U.AngleTurn, U.USCSSystem, U.UnknownType, U.LayoutScreenUnits) == (7, 5, 3, 2, 1)
    assert isinstance(U.DistanceFeet, U.DistanceUnit)


@pytest.mark.parametrize('unit, decode', [
    *[(u, U.decodeDistanceUnit) for u in range(10)],
    *[(U.AreaUnit(u), U.decodeAreaUnit) for u in range(12)],
    *[(U.AngleUnit(u), U.decodeAngleUnit) for u in range(7)],
    *[(U.RenderUnit(u), U.decodeRenderUnit) for u in range(8)],
    *[(U.LayoutUnit(u), U.decodeLayoutUnit) for u in range(8)],
])
def test_encode_decode_round_trip(unit, decode):
    value, ok = decode(U.encodeUnit(unit))
    assert ok is True and value == unit


def test_decoding_failure_is_a_flag():
    unit, ok = U.decodeDistanceUnit('furlongs')
    assert ok is False and isinstance(unit, U.DistanceUnit)
    assert U.decodeAreaUnit(string='xx')[1] is False
    assert U.stringToDistanceUnit(U.toString(U.DistanceMiles)) == (U.DistanceMiles, True)
    assert U.stringToAreaUnit(U.toString(U.AreaAcres)) == (U.AreaAcres, True)
    assert U.stringToAreaUnit('??')[1] is False


def test_overloads_pick_the_enumeration():
    assert U.encodeUnit(U.AreaHectares) != U.encodeUnit(U.DistanceNauticalMiles)
    assert U.encodeUnit(2) == U.encodeUnit(U.DistanceFeet)
    with pytest.raises(TypeError):
        U.fromUnitToUnitFactor(U.DistanceMeters, U.AreaHectares)
    assert U.unitType(units=U.LayoutPixels) == U.LayoutScreenUnits
    with pytest.raises(TypeError):
        U.unitType(unit=U.LayoutPixels)
    assert U.unitType(U.DistanceDegrees) == U.Geographic
    assert U.unitType(U.AreaSquareMeters) == U.Standard
    assert U.distanceToAreaUnit(U.DistanceFeet) == U.AreaSquareFeet


@pytest.mark.parametrize('from_unit, to_unit, factor', [
    (U.DistanceKilometers, U.DistanceMeters, 1000),
    (U.DistanceMiles, U.DistanceFeet, 5280),
    (U.DistanceNauticalMiles, U.DistanceMeters, 1852),
    (U.DistanceYards, U.DistanceFeet, 3),
    (U.AreaHectares, U.AreaSquareMeters, 10000),
    (U.AreaSquareMiles, U.AreaAcres, 640),
    (U.AngleRadians, U.AngleDegrees, 180 / math.pi),
    (U.AngleTurn, U.AngleGon, 400),
    (U.AngleDegrees, U.AngleSecondsOfArc, 3600),
])
def test_conversion_factors(from_unit, to_unit, factor):
    assert U.fromUnitToUnitFactor(from_unit, to_unit) == pytest.approx(factor)


def test_formatting_and_scaling():
    assert U.formatDistance(1.5, 2, U.DistanceMeters) == '1.50 m'
    assert U.formatDistance(0.25, 0, U.DistanceMeters) == '25 cm'
    assert U.formatDistance(7920, 1, U.DistanceFeet) == '1.5 mi'
    assert U.formatDistance(1500, 1, U.DistanceMeters) == '1.5 km'
    assert U.formatDistance(1500, 1, U.DistanceMeters, keepBaseUnit=True) == '1,500.0 m'
    v = U.scaledDistance(1500, U.DistanceMeters, 2)
    assert isinstance(v, U.DistanceValue) and (v.value, v.unit) == (1.5, U.DistanceKilometers)
    a = U.scaledArea(area=2e6, unit=U.AreaSquareMeters, decimals=1)
    assert isinstance(a, U.AreaValue) and (a.value, a.unit) == (2.0, U.AreaSquareKilometers)
    assert U.formatArea(2e6, 1, U.AreaSquareMeters, True).endswith('m²')
    assert U.formatAngle(12.345, 1, U.AngleDegrees) == '12.3°'


def test_value_classes():
    d = U.DistanceValue()
    assert (d.value, d.unit) == (0.0, U.DistanceMeters)
    assert U.AreaValue().unit == U.AreaSquareMeters
    d.value = 2.5
    d.unit = U.DistanceFeet
    with pytest.raises(TypeError):
        d.value = 'x'
    assert (d.value, d.unit) == (2.5, U.DistanceFeet)
    assert U.DistanceValue(d).value == 2.5
    assert U.staticMetaObject.className() == 'VlmUnitTypes'
    with pytest.raises(AttributeError):
        U().staticMetaObject = None


def test_format_flags():
    Flags = F.FormatFlags
    assert not Flags()
    assert int(Flags(6)) == 6 and hash(Flags(6)) == 6
    both = F.FlagDegreesUseStringSuffix | F.FlagDegreesPadMinutesSeconds
    assert isinstance(both, Flags) and int(both) == 6
    assert int(Flags(2) | 4) == 6 and int(Flags(6) & 2) == 2 and int(Flags(6) ^ 2) == 4
    f = Flags(2)
    g = f
    f |= 4
    assert int(g) == 6
    assert Flags(2) == F.FlagDegreesUseStringSuffix
    assert not (Flags(2) == 2)
    assert int(4 | F.FlagDegreesUseStringSuffix) == 6 and isinstance(4 | F.FlagDegreesUseStringSuffix, Flags)
    plain = F.FlagDegreesUseStringSuffix | 4
    assert plain == 6 and not isinstance(plain, Flags)
    inv = ~Flags(0)
    assert int(inv) == -1 and hash(inv) == 4294967295


def test_formatter():
    assert F.asPair(1.5, -2, 2) == '1.50,-2.00'
    assert F.asPair(x=1, y=2) == '1.000000000000,2.000000000000'
    assert F.formatX(1.5, F.FormatDecimalDegrees) == '1.500000000000°E'
    assert F.formatY(-1.5, F.FormatDecimalDegrees, 1) == '1.5°S'
    assert F.formatY(-1.5, F.FormatDecimalDegrees, 1, F.FormatFlags(0)) == '-1.5°'
    with pytest.raises(TypeError):
        F.formatX(1.5, F.FormatDecimalDegrees, flags=0)
    assert F.formatX(-0.5, F.FormatDegreesMinutesSeconds, 1) == '0°30′0.0″W'
    padded = F.FlagDegreesUseStringSuffix | F.FlagDegreesPadMinutesSeconds
    assert F.formatY(10.0 + 5 / 60 + 3 / 3600, F.FormatDegreesMinutesSeconds, 0, padded) == '10°05′03″N'
    assert F.formatY(45.5, F.FormatDegreesMinutes, 2) == '45°30.00′N'
    assert F.format(VlmPointXY(1, 2), F.FormatPair, 1) == '1.0,2.0'
    assert F.format(point=VlmPointXY(10, 20), format=F.FormatDecimalDegrees, precision=0) == '10°E,20°N'
    with pytest.raises(TypeError):
        F.format(None, F.FormatPair)


def test_scale_calculator():
    c = VlmScaleCalculator()
    assert c.dpi() == 0.0 and c.mapUnits() == U.DistanceMeters
    assert VlmScaleCalculator(96).mapUnits() == U.DistanceMeters
    c = VlmScaleCalculator(96, U.DistanceMeters)
    # 1000 m shown 1000 px wide at 96 dpi: 1000 m over 1000/96 inches
    assert c.calculate(VlmRectangle(0, 0, 1000, 1000), 1000) == pytest.approx(1000 / (1000 / 96 * 0.0254))
    copy = VlmScaleCalculator(c)
    copy.setDpi(300)
    copy.setMapUnits(U.DistanceFeet)
    assert c.dpi() == 96 and copy.mapUnits() == U.DistanceFeet
    geo = VlmScaleCalculator(96, U.DistanceDegrees)
    d = geo.calculateGeographicDistance(VlmRectangle(0, -1, 1, 1))
    assert d == pytest.approx(111319.49, rel=1e-5)
    assert geo.calculate(VlmRectangle(0, -1, 1, 1), 96) == pytest.approx(d / 0.0254, rel=1e-9)
    assert c.calculate(mapExtent=VlmRectangle(0, 0, 1, 1), canvasWidth=0) == 0.0


def test_scale_lists(tmp_path):
    path = str(tmp_path / 'scales.xml')
    message = ''
    assert VlmScaleUtils.saveScaleList(path, ['1:1000', '1:5000'], message) is True
    assert message == ''
    scales = []
    assert VlmScaleUtils.loadScaleList(path, scales, '') is True
    assert scales == []
    assert 'value="1:5000"' in open(path).read()
    assert VlmScaleUtils.loadScaleList(str(tmp_path / 'missing.xml'), [], '') is False
    assert VlmScaleUtils.saveScaleList(str(tmp_path / 'no' / 'dir.xml'), [], '') is False
    with pytest.raises(TypeError):
        VlmScaleUtils.loadScaleList(path, None, '')
    with pytest.raises(TypeError):
        VlmScaleUtils.loadScaleList(path)


@pytest.mark.parametrize('call', [
    lambda big: VlmRectangle(0, 0, 1, 1).toString(big),
    lambda big: VlmPointXY(1, 2).toString(big),
    lambda big: U.formatDistance(1.0, big, U.DistanceMeters),
    lambda big: U.formatArea(1.0, big, U.AreaSquareMeters),
    lambda big: U.formatAngle(1.0, big, U.AngleDegrees),
    lambda big: F.asPair(1, 2, big),
    lambda big: F.formatX(1, F.FormatDegreesMinutesSeconds, big),
])
def test_huge_precisions_are_limited(call):
    text = call(2 ** 31 - 1)
    assert isinstance(text, str) and 0 < len(text) < 200
