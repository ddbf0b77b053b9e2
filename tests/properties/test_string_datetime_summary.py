import statistics

import pytest
from PyQt5.QtCore import QDate, QDateTime, QTime, QVariant

from velm._core import VlmDateTimeStatisticalSummary as D
from velm._core import VlmStringStatisticalSummary as T

WORDS = ['pear', 'apple', 'fig', 'apple', 'banana', '', 'kiwi']


def test_string_enumeration_values():
    names = ['Count', 'CountDistinct', 'CountMissing', 'Min', 'Max', 'MinimumLength', 'MaximumLength',
             'MeanLength', 'All']
    assert [int(getattr(T, n)) for n in names] == [1, 2, 4, 8, 16, 32, 64, 128, 255]
    assert T().statistics() == T.All and int(T().statistics()) == 255
    combined = T.Min | T.Max
    assert isinstance(combined, T.Statistics) and int(combined) == 24


def test_string_statistics():
    t = T()
    t.calculate(WORDS)
    present = [w for w in WORDS if w]
    assert t.count() == len(present) and t.countMissing() == 1
    assert t.distinctValues() == set(present) and t.countDistinct() == len(set(present))
    assert (t.min(), t.max()) == (min(present), max(present))
    assert (t.minLength(), t.maxLength()) == (3, 6)
    assert t.meanLength() == pytest.approx(statistics.fmean(len(w) for w in present))
    assert t.statistic(T.Max) == 'pear' and t.statistic(T.CountDistinct) == 5
    assert t.statistic(T.All) is None


def test_string_values_and_variants():
    t = T()
    for v in ('b', None, QVariant(), 12, 'a'):
        t.addValue(v)
    t.addString('c')
    t.finalize()
    assert t.count() == 4 and t.countMissing() == 2 and t.min() == '12'
    t.calculateFromVariants(['x', None, 3.5])
    assert t.count() == 2 and t.distinctValues() == {'x', '3.5'}


def test_string_empty_distinct_copy():
    t = T()
    t.calculate([])
    assert t.count() == 0 and t.min() == '' and t.countDistinct() == 0
    t.calculate(['a', 'b'])
    values = t.distinctValues()
    values.add('z')
    assert t.distinctValues() == {'a', 'b'}
    c = T(t)
    c.calculate(['q'])
    assert t.max() == 'b' and c.max() == 'q'


def dt(*args):
    return QDateTime(QDate(*args[:3]), QTime(*args[3:]))


def test_datetime_enumeration_values():
    names = ['Count', 'CountDistinct', 'CountMissing', 'Min', 'Max', 'Range', 'All']
    assert [int(getattr(D, n)) for n in names] == [1, 2, 4, 8, 16, 32, 63]
    assert D().statistics() == D.All and int(D().statistics()) == 63
    assert isinstance(D.Min | D.Range, D.Statistics)


def test_datetime_statistics():
    values = [dt(2020, 5, 1, 12, 0), QDate(2019, 1, 1), None, 'not a date', dt(2020, 5, 1, 12, 0),
              '2021-03-04T05:06:07', QDateTime()]
    d = D()
    d.calculate(values)
    assert d.count() == 4 and d.countMissing() == 3
    assert d.min() == dt(2019, 1, 1, 0, 0) and d.max() == dt(2021, 3, 4, 5, 6, 7)
    assert d.countDistinct() == len(d.distinctValues()) == 3
    assert d.statistic(D.Count) == 4 and d.statistic(D.Max) == d.max()
    m = d.min()
    m.setDate(QDate(1900, 1, 1))
    assert d.min() == dt(2019, 1, 1, 0, 0)


def test_datetime_range():
    d = D()
    d.calculate([dt(2020, 1, 1, 0, 0), dt(2020, 1, 2, 1, 0), dt(2020, 1, 1, 12, 0)])
    r = d.range()
    assert r.isValid() and r.seconds() == (d.max().toMSecsSinceEpoch() - d.min().toMSecsSinceEpoch()) / 1000 == 90000
    assert d.statistic(D.Range).seconds() == 90000
    d.reset()
    assert not d.range().isValid()


def test_datetime_one_at_a_time_and_empty():
    d = D()
    d.addValue(dt(2000, 1, 1, 0, 0))
    d.addValue(dt(1999, 1, 1, 0, 0))
    d.finalize()
    assert d.count() == 2 and d.min().date().year() == 1999
    d.reset()
    assert d.count() == 0 and not d.min().isValid() and d.distinctValues() == set()


@pytest.mark.parametrize('call', [
    lambda: T().calculate([1, 2]),
    lambda: T().addString(3),
    lambda: T().setStatistics(1),
    lambda: D().calculate(5),
    lambda: D(D.Statistics(1)).setStatistics(T.Count),
])
def test_wrong_types(call):
    with pytest.raises(TypeError):
        call()
