"""Intervals: units, validity, parsing, comparison, and intervals as expression values."""

import pytest

from velm._core import VlmExpression, VlmInterval


def test_default_and_seconds_constructor():
    i = VlmInterval()
    assert not i.isValid() and i.seconds() == 0.0
    j = VlmInterval(90)
    assert j.isValid() and j.seconds() == 90.0 and j.minutes() == 1.5
    assert VlmInterval(seconds=60).minutes() == 1.0
    assert VlmInterval(j).seconds() == 90.0


@pytest.mark.parametrize('setter, amount, seconds, getter, expected', [
    ('setHours', 2, 7200.0, 'minutes', 120.0),
    ('setYears', 1, 31557600.0, 'days', 365.25),
    ('setMonths', 1, 2592000.0, 'days', 30.0),
    ('setWeeks', 1, 604800.0, 'days', 7.0),
    ('setDays', 1.5, 129600.0, 'hours', 36.0),
    ('setMinutes', 3, 180.0, 'seconds', 180.0),
    ('setSeconds', 86400, 86400.0, 'weeks', 1 / 7),
])
def test_units(setter, amount, seconds, getter, expected):
    i = VlmInterval()
    getattr(i, setter)(amount)
    assert i.isValid()
    assert i.seconds() == seconds
    assert getattr(i, getter)() == pytest.approx(expected)


def test_validity_flag_only():
    i = VlmInterval()
    i.setDays(1)
    i.setValid(False)
    assert not i.isValid() and i.seconds() == 86400.0


def test_constants():
    assert (VlmInterval.MINUTE, VlmInterval.HOUR, VlmInterval.DAY) == (60, 3600, 86400)
    assert (VlmInterval.WEEKS, VlmInterval.MONTHS, VlmInterval.YEARS) == (604800, 2592000, 31557600)
    assert type(VlmInterval.DAY) is int
    with pytest.raises((AttributeError, TypeError, ValueError)):
        VlmInterval().DAY = 1
    assert VlmInterval.DAY == 86400


def test_comparison():
    assert VlmInterval(60) == VlmInterval(60)
    assert VlmInterval(60) != VlmInterval(61)
    assert VlmInterval() == VlmInterval()
    assert (VlmInterval(60) == 60) is False
    assert (VlmInterval(60) != 60) is True


@pytest.mark.parametrize('text, seconds', [
    ('1 day', 86400.0), ('2 hours', 7200.0), ('1 day 2 hours', 93600.0), ('1 week, 1 day', 691200.0),
    ('3.5 minutes', 210.0), ('90', 90.0), ('1 year', 31557600.0), ('2 months', 5184000.0), ('-1 hour', -3600.0),
])
def test_from_string(text, seconds):
    i = VlmInterval.fromString(text)
    assert i.isValid() and i.seconds() == seconds


@pytest.mark.parametrize('text', ['', 'soon', '1 fortnight', 'day 1', '1 day and more'])
def test_from_string_invalid(text):
    assert not VlmInterval.fromString(text).isValid()


def test_intervals_in_expressions():
    v = VlmExpression("to_interval('1 day 12 hours')").evaluate()
    assert isinstance(v, VlmInterval) and v.days() == 1.5
    assert VlmExpression("day(to_interval('2 days') * 2)").evaluate() == 4.0
    assert VlmExpression("hour(to_interval('1 day') + to_interval('1 hour'))").evaluate() == 25.0
