"""Histograms of a vector layer's field or expression, with cancellation."""

import pytest

from velm._core import VlmFeature, VlmFeedback, VlmHistogram, VlmVectorLayer


@pytest.fixture
def lyr():
    layer = VlmVectorLayer('none?field=v:double&field=s:string&field=n:integer', 'values', 'memory')
    for v, s, n in [(1.0, 'a', 1), (2.0, '3.5', None), (None, 'b', 3), (4.0, 'x', 4), (10.0, '7', 5)]:
        f = VlmFeature(layer.fields())
        f.setAttributes([v, s, n])
        assert layer.dataProvider().addFeature(f)
    return layer


def from_values(values, bins=3):
    h = VlmHistogram()
    h.setValues(values)
    return h.binEdges(bins), h.counts(bins)


@pytest.mark.parametrize('source, values', [
    ('v', [1, 2, 4, 10]),           # a field; the null value is left out
    ('n', [1, 3, 4, 5]),
    ('s', [3.5, 7]),                # texts that are not numbers are left out
    ('"v" * 2', [2, 4, 8, 20]),     # an expression over the fields
    ('"n" + 1', [2, 4, 5, 6]),
])
def test_field_or_expression(lyr, source, values):
    h = VlmHistogram()
    assert h.setValues(layer=lyr, fieldOrExpression=source) is True
    assert (h.binEdges(3), h.counts(3)) == from_values(values)
    assert h.optimalNumberBins() >= 1


def test_failures_leave_no_values(lyr):
    h = VlmHistogram()
    h.setValues([1, 2, 3])
    assert h.setValues(None, 'v') is False
    assert h.counts(2) == [0, 0] and h.optimalBinWidth() == 0
    h.setValues([1, 2, 3])
    assert h.setValues(lyr, '"v" +* (') is False
    assert h.optimalNumberBins() == 0


def test_cancel(lyr):
    feedback = VlmFeedback()
    h = VlmHistogram()
    assert h.setValues(lyr, 'v', feedback) is True
    feedback.cancel()
    assert h.setValues(lyr, 'v', feedback=feedback) is False
    assert h.optimalNumberBins() == 0


def test_wrong_arguments(lyr):
    h = VlmHistogram()
    with pytest.raises(TypeError):
        h.setValues(lyr)
    with pytest.raises(TypeError):
        h.setValues(lyr, 'v', 'not feedback')
