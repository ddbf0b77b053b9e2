import math
import statistics

import pytest
from PyQt5.QtCore import QVariant

from velm._core import VlmStatisticalSummary as S

DATA = [
    [4, 1, 3, 2, 2, 8, 5],
    [2.5, -1.0, 7.25, 7.25, 0.0, 3.0],
    [10.0, 20.0],
    [1e6, 1e6 + 1, 1e6 + 2, 1e6 + 5, 1e6 + 11, 1e6 + 11, 1e6 + 13, 1e6 + 20, 1e6 + 21],
]


def quartiles(values):
    """Median of the lower and of the upper half; the middle value of an odd count is in neither."""
    v = sorted(values)
    half = len(v) // 2
    return statistics.median(v[:half]), statistics.median(v[len(v) - half:])


def minority_majority(values):
    counts = {x: values.count(x) for x in sorted(set(values))}
    return (min(counts, key=lambda k: (counts[k], k)), min(counts, key=lambda k: (-counts[k], k)))


def test_enumeration_values():
    expected = dict(Count=1, Sum=2, Mean=4, Median=8, StDev=16, StDevSample=32, Min=64, Max=128,
                    Range=256, Minority=512, Majority=1024, Variety=2048, FirstQuartile=4096,
                    ThirdQuartile=8192, InterQuartileRange=16384, CountMissing=32770, All=65503)
    assert {k: int(getattr(S, k)) for k in expected} == expected
    assert int(S().statistics()) == 65503 and S().statistics() == S.All
    assert S.Statistics(S.CountMissing) & 2
    assert not (S.All & S.StDevSample)
    combined = S.Count | S.Sum
    assert isinstance(combined, S.Statistics) and int(combined) == 3


@pytest.mark.parametrize('values', DATA)
def test_against_statistics_module(values):
    s = S(S.All | S.StDevSample)
    s.calculate(values)
    q1, q3 = quartiles(values)
    minority, majority = minority_majority(values)
    assert s.count() == len(values) and s.countMissing() == 0
    assert s.sum() == pytest.approx(math.fsum(values))
    assert s.mean() == pytest.approx(statistics.fmean(values))
    assert s.median() == pytest.approx(statistics.median(values))
    assert s.stDev() == pytest.approx(statistics.pstdev(values))
    assert s.sampleStDev() == pytest.approx(statistics.stdev(values))
    assert (s.min(), s.max()) == (min(values), max(values))
    assert s.range() == pytest.approx(max(values) - min(values))
    assert (s.firstQuartile(), s.thirdQuartile()) == pytest.approx((q1, q3))
    assert s.interQuartileRange() == pytest.approx(q3 - q1)
    assert (s.minority(), s.majority()) == (minority, majority)
    assert s.variety() == len(set(values))
    assert s.statistic(S.Median) == s.median() and s.statistic(S.Variety) == s.variety()
    assert s.statistic(S.InterQuartileRange) == s.interQuartileRange()
    assert math.isnan(s.statistic(S.All))


def test_one_at_a_time_matches_calculate():
    values = DATA[1]
    a = S()
    a.calculate(values)
    b = S()
    for v in values:
        b.addValue(v)
    b.finalize()
    assert [b.statistic(st) for st in (S.Mean, S.Median, S.StDev, S.FirstQuartile, S.Majority)] == \
        [a.statistic(st) for st in (S.Mean, S.Median, S.StDev, S.FirstQuartile, S.Majority)]


def test_default_selection_still_gives_sample_stdev():
    s = S()
    s.calculate([1, 2, 3, 4])
    assert s.sampleStDev() == pytest.approx(statistics.stdev([1, 2, 3, 4]))


def test_empty_and_single_value():
    s = S()
    s.calculate([])
    assert s.count() == 0 and s.sum() == 0 and s.variety() == 0
    for v in (s.mean(), s.median(), s.min(), s.max(), s.range(), s.stDev(), s.sampleStDev(),
              s.firstQuartile(), s.thirdQuartile(), s.interQuartileRange(), s.minority(), s.majority()):
        assert math.isnan(v)
    s.calculate([7.5])
    assert (s.mean(), s.median(), s.firstQuartile(), s.thirdQuartile(), s.stDev()) == (7.5, 7.5, 7.5, 7.5, 0.0)
    assert math.isnan(s.sampleStDev()) and s.range() == 0.0


def test_missing_values():
    s = S()
    for v in (1, None, QVariant(), 'abc', '2.5', float('nan'), True, 3):
        s.addVariant(v)
    s.addValue(float('nan'))
    s.finalize()
    assert s.countMissing() == 5 and s.count() == 4
    assert s.sum() == pytest.approx(7.5)
    assert s.statistic(S.CountMissing) == 5


def test_unselected_statistics_are_nan():
    s = S(S.Count)
    s.calculate([1, 2, 3, 4])
    assert math.isnan(s.median()) and math.isnan(s.firstQuartile()) and math.isnan(s.interQuartileRange())
    assert math.isnan(s.stDev()) and math.isnan(s.majority()) and s.variety() == 0
    assert s.count() == 4 and s.sum() == 10 and s.range() == 3.0


def test_set_statistics_recalculates_nothing():
    s = S(S.Count)
    s.calculate([1, 2, 3])
    s.setStatistics(S.Median)
    assert s.statistics() == S.Median and math.isnan(s.median())
    s.calculate([1, 2, 3])
    assert s.median() == 2


def test_copy_is_independent():
    s = S(S.Median | S.Variety)
    s.calculate([1, 2, 3, 3])
    c = S(s)
    assert (c.median(), c.variety(), c.statistics()) == (2.5, 3, S.Median | S.Variety)
    c.calculate([10])
    assert (s.median(), s.count()) == (2.5, 4) and c.median() == 10


def test_reset():
    s = S()
    s.calculate([1, 2])
    s.reset()
    assert s.count() == 0 and math.isnan(s.mean())


def test_display_names():
    assert S.displayName(S.Mean) == 'Mean' and S.displayName(S.All) == ''
    names = [S.displayName(getattr(S, n)) for n in ('Count', 'Sum', 'Median', 'StDev', 'StDevSample', 'FirstQuartile')]
    assert all(names) and len(set(names)) == len(names)


@pytest.mark.parametrize('call', [
    lambda s: s.calculate(['a']),
    lambda s: s.calculate(1),
    lambda s: s.addValue('x'),
    lambda s: s.setStatistics(3),
    lambda s: s.statistic(S.Statistics(3)),
    lambda s: S('x'),
])
def test_wrong_types(call):
    with pytest.raises(TypeError):
        call(S())


def test_python_subclass():
    class Named(S):
        def __init__(self, name, stats=S.All):
            super().__init__(stats)
            self.name = name

    s = Named('speeds', S.Mean)
    s.calculate([1, 2, 6])
    assert s.name == 'speeds' and s.mean() == 3 and s.statistics() == S.Mean
