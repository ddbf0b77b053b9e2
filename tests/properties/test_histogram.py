import math
import statistics

import pytest

from velm._core import VlmHistogram

VALUES = [1.0, 2.5, 2.5, 3.0, 4.0, 4.5, 7.0, 9.0, 12.0, 13.5, 20.0]


def halves_iqr(values):
    v = sorted(values)
    half = len(v) // 2
    return statistics.median(v[len(v) - half:]) - statistics.median(v[:half])


def test_freedman_diaconis():
    h = VlmHistogram()
    h.setValues(VALUES)
    width = 2 * halves_iqr(VALUES) / len(VALUES) ** (1 / 3)
    assert h.optimalBinWidth() == pytest.approx(width)
    assert h.optimalNumberBins() == math.ceil((max(VALUES) - min(VALUES)) / width)


@pytest.mark.parametrize('bins', [1, 2, 3, 7])
def test_edges_and_counts(bins):
    h = VlmHistogram()
    h.setValues(VALUES)
    edges = h.binEdges(bins)
    assert len(edges) == bins + 1 and edges[0] == min(VALUES) and edges[-1] == max(VALUES)
    counts = h.counts(bins)
    expected = [0] * bins
    for v in VALUES:
        i = next(i for i in range(bins) if i == bins - 1 or v < edges[i + 1])
        expected[i] += 1
    assert counts == expected and sum(counts) == len(VALUES)


def test_copy_is_independent():
    h = VlmHistogram()
    h.setValues([1, 2, 3])
    c = VlmHistogram(h)
    assert c.counts(2) == h.counts(2) == [1, 2]
    h.setValues([5])
    assert c.counts(2) == [1, 2] and h.counts(2) == [0, 1]


def test_empty_constant_and_nan():
    h = VlmHistogram()
    assert h.optimalBinWidth() == 0 and h.optimalNumberBins() == 0 and h.counts(3) == [0, 0, 0]
    h.setValues([4, 4, 4])
    assert h.optimalNumberBins() == 1 and h.counts(2) == [0, 3]
    h.setValues([1, float('nan'), 3])
    assert h.counts(1) == [2]
    assert h.binEdges(0) == [] and h.counts(-1) == []


@pytest.mark.parametrize('args', [(['a'],), ('abc',), (5,)])
def test_wrong_types(args):
    with pytest.raises(TypeError):
        VlmHistogram().setValues(*args)
