"""Coordinates written as degrees or pairs: a value that rounds to zero at the precision asked
for is written as zero is, with no sign and no hemisphere; one that does not keeps them."""

import pytest

from velm._core import VlmCoordinateFormatter as F, VlmPointXY


@pytest.mark.parametrize("fmt", ["FormatDecimalDegrees", "FormatDegreesMinutes", "FormatDegreesMinutesSeconds", "FormatPair"])
@pytest.mark.parametrize("flags", [0, 1, 3])
@pytest.mark.parametrize("value", [-1e-9, -0.0, -0.004 / 3600, -1e-7])
def test_formatted_coordinate_that_rounds_to_zero_has_no_sign(fmt, flags, value):
    f = getattr(F, fmt)
    fl = F.FormatFlags(flags)
    for axis in (F.formatX, F.formatY):
        assert axis(value, f, 2, fl) == axis(0.0, f, 2, fl)
        assert axis(-value, f, 2, fl) == axis(0.0, f, 2, fl)
    assert F.format(VlmPointXY(value, value), f, 2, fl) == F.format(VlmPointXY(0.0, 0.0), f, 2, fl)


@pytest.mark.parametrize("value,fmt,expected", [
    (-0.006, "FormatDecimalDegrees", "0.01°W"),
    (-0.006 / 60, "FormatDegreesMinutes", "0°0.01′W"),
    (-0.006 / 3600, "FormatDegreesMinutesSeconds", "0°0′0.01″W"),
])
def test_a_value_that_does_not_round_to_zero_keeps_its_hemisphere(value, fmt, expected):
    assert F.formatX(value, getattr(F, fmt), 2, F.FormatFlags(F.FlagDegreesUseStringSuffix)) == expected
