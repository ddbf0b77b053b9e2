import datetime
import math

import pytest
from PyQt5.QtCore import QDate, QDateTime

from velm._core import VlmDateRange, VlmDateTimeRange, VlmDoubleRange, VlmIntRange


@pytest.mark.parametrize('args, empty, singleton, contains1', [
    ((1, 1), False, True, True),
    ((1, 1, False, False), True, False, False),
    ((1, 1, True, False), False, True, False),
    ((5, 1), True, False, False),
])
def test_int_range_empty_singleton_contains(args, empty, singleton, contains1):
    r = VlmIntRange(*args)
    assert r.isEmpty() is empty
    assert r.isSingleton() is singleton
    assert r.contains(1) is contains1


def test_int_range_keeps_bounds_unordered():
    r = VlmIntRange(5, 1)
    assert (r.lower(), r.upper(), r.includeLower(), r.includeUpper()) == (5, 1, True, True)
    assert not r.contains(3)


@pytest.mark.parametrize('a, b, expected', [
    (VlmIntRange(1, 5), VlmIntRange(1, 5, False, True), True),
    (VlmIntRange(1, 5, False, True), VlmIntRange(1, 5), False),
    (VlmIntRange(1, 5, False, False), VlmIntRange(1, 5, False, False), True),
    (VlmIntRange(1, 5), VlmIntRange(0, 5), False),
    (VlmIntRange(1, 5, True, False), VlmIntRange(2, 5), False),
])
def test_int_range_contains_range(a, b, expected):
    assert a.contains(b) is expected
    assert a.contains(other=b) is expected


@pytest.mark.parametrize('a, b, expected', [
    (VlmIntRange(1, 5, True, False), VlmIntRange(5, 9), False),
    (VlmIntRange(5, 9), VlmIntRange(1, 5, True, False), True),   # condition c
    (VlmIntRange(1, 5), VlmIntRange(5, 9), True),                # condition b
    (VlmIntRange(1, 9), VlmIntRange(3, 4), True),                # condition a
    (VlmIntRange(3, 4), VlmIntRange(1, 9), True),                # condition d
    (VlmIntRange(1, 2), VlmIntRange(3, 4), False),
    (VlmIntRange(1, 1, False, False), VlmIntRange(1, 1, False, False), True),  # condition e
])
def test_int_range_overlaps(a, b, expected):
    assert a.overlaps(b) is expected


def test_double_range_nan_and_int_element():
    r = VlmDoubleRange(float('nan'), 1.0)
    assert not r.contains(0.5)
    assert not r.isEmpty()
    assert not r.isSingleton()
    assert math.isnan(r.lower())
    assert VlmDoubleRange(0, 1).contains(1)
    assert VlmDoubleRange(0, 1).contains(element=0.5)


def test_wrong_range_types_and_arguments():
    with pytest.raises(TypeError):
        VlmIntRange(1, 5).contains(VlmDoubleRange(1, 5))
    with pytest.raises(TypeError):
        VlmIntRange(1, 5).overlaps(None)
    with pytest.raises(TypeError):
        VlmDateRange(None, QDate(2017, 1, 1))
    with pytest.raises(TypeError):
        VlmDateRange(QDate(2017, 1, 1))
    with pytest.raises(TypeError):
        VlmIntRange(VlmDoubleRange(1, 2))


def test_copies():
    r = VlmIntRange(VlmIntRange(2, 3, False, True))
    assert (r.lower(), r.upper(), r.includeLower(), r.includeUpper()) == (2, 3, False, True)
    d = VlmDateRange(VlmDateRange(QDate(2017, 1, 1), QDate(2018, 1, 1), True, False))
    assert d == VlmDateRange(QDate(2017, 1, 1), QDate(2018, 1, 1), True, False)


def test_date_range_infinite():
    r = VlmDateRange(QDate(), QDate())
    assert r.isInfinite()
    assert not r.isEmpty()
    assert not r.isInstant()
    assert r.contains(QDate(2017, 1, 1))
    assert not r.contains(QDate())


def test_date_range_contains_with_open_ends():
    open_end = VlmDateRange(QDate(2017, 1, 1), QDate())
    assert open_end.contains(VlmDateRange(QDate(2018, 1, 1), QDate(2019, 1, 1)))
    assert not VlmDateRange(QDate(2017, 1, 1), QDate(2019, 1, 1)).contains(open_end)
    assert not VlmDateRange(QDate(2017, 1, 1), QDate(2019, 1, 1)).contains(
        VlmDateRange(QDate(), QDate(2018, 1, 1)))
    assert open_end.contains(datetime.date(2030, 5, 1))
    assert not open_end.contains(datetime.date(2016, 5, 1))
    assert not VlmDateRange(QDate(2017, 1, 1), QDate(2018, 1, 1), False, True).contains(QDate(2017, 1, 1))


def test_date_range_overlaps_condition_zero():
    r = VlmDateRange(QDate(2017, 1, 1), QDate())
    assert r.overlaps(VlmDateRange(QDate(2016, 1, 1), QDate(2017, 1, 1)))
    assert not VlmDateRange(QDate(2017, 1, 1), QDate(), False, True).overlaps(
        VlmDateRange(QDate(2016, 1, 1), QDate(2017, 1, 1)))


def test_date_range_instant_and_empty():
    d = QDate(2020, 2, 29)
    assert VlmDateRange(d, d).isInstant()
    assert not VlmDateRange(d, d).isEmpty()
    assert VlmDateRange(d, d, False, False).isEmpty()
    assert not VlmDateRange(d, d, False, False).isInstant()
    assert VlmDateRange(QDate(2021, 1, 1), QDate(2020, 1, 1)).isEmpty()
    assert not VlmDateRange(QDate(2021, 1, 1), QDate()).isEmpty()


def test_date_range_equality():
    a, b = QDate(2017, 1, 1), QDate(2018, 1, 1)
    assert VlmDateRange(a, b) == VlmDateRange(a, b, True, True)
    assert not VlmDateRange(a, b) != VlmDateRange(a, b, True, True)
    assert not VlmDateRange(a, b) == VlmDateRange(a, b, False, True)
    assert VlmDateRange(a, b) != VlmDateRange(a, b, True, False)
    assert not VlmDateRange(a, b) == 5
    assert VlmDateRange(a, b) != 5


def test_begin_returns_new_object():
    r = VlmDateRange(QDate(2017, 1, 1), QDate(2018, 1, 1))
    begin = r.begin()
    begin.setDate(2000, 1, 1)
    assert r.begin() == QDate(2017, 1, 1)
    assert r.begin() is not r.begin()


def test_datetime_range():
    t0 = QDateTime(QDate(2020, 1, 1), QDateTime.currentDateTime().time())
    t1 = t0.addSecs(3600)
    r = VlmDateTimeRange(t0, t1)
    assert r.contains(t0.addSecs(60))
    assert not r.contains(t1.addSecs(1))
    assert VlmDateTimeRange(t0, t1, False, True).contains(t1)
    assert not VlmDateTimeRange(t0, t1, False, True).contains(t0)
    assert VlmDateTimeRange(t0, t0).isInstant()
    assert VlmDateTimeRange(QDateTime(), QDateTime()).isInfinite()
    assert r == VlmDateTimeRange(t0, t1)
    assert r.overlaps(VlmDateTimeRange(t1, t1.addSecs(10)))
    py = VlmDateTimeRange(datetime.datetime(2020, 1, 1), datetime.datetime(2021, 1, 1))
    assert py.contains(datetime.datetime(2020, 6, 1, 12, 0))
    assert py.begin() == QDateTime(QDate(2020, 1, 1), QDateTime().time().fromMSecsSinceStartOfDay(0))
