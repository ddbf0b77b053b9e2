"""Histograms and cumulative cuts written in Python: the library's statistics paths (the
cumulative cut, contrast enhancement limits, quantile colour ramps) call a Python stage's own
histogram and cumulativeCut, and stages that do not reimplement them keep the library's."""

import math

import numpy as np
import pytest

from velm._core import (VlmColorRampShader, VlmContrastEnhancement, VlmRasterHistogram, VlmRasterInterface,
                        VlmRasterLayer, VlmRasterMinMaxOrigin, VlmRectangle)

from test_raster_python_stages import GridProvider, Stage


def flat_histogram(bandNo, binCount, minimum, maximum):
    """A histogram with every value in the last bin."""
    h = VlmRasterHistogram()
    h.bandNumber = bandNo
    h.binCount = binCount
    h.minimum = minimum
    h.maximum = maximum
    h.histogramVector = [0] * (binCount - 1) + [50]
    h.nonNullCount = 50
    h.valid = True
    return h


class PeakProvider(GridProvider):
    """A grid whose histogram, as it tells it, has all values in its top bin."""

    def __init__(self):
        super().__init__()
        self.asked = []

    def histogram(self, bandNo, binCount=0, minimum=None, maximum=None, extent=VlmRectangle(), sampleSize=0,
                  includeOutOfRange=False, feedback=None):
        self.asked.append((bandNo, binCount, minimum, maximum, type(extent), sampleSize, includeOutOfRange))
        return flat_histogram(bandNo, binCount, minimum, maximum)


class CutProvider(GridProvider):
    """A grid that answers cumulative cuts itself."""

    def __init__(self, lower=12.0, upper=34.0):
        super().__init__()
        self.cuts = []
        self.answer = (lower, upper)

    def cumulativeCut(self, bandNo, lowerCount, upperCount, extent=VlmRectangle(), sampleSize=0):
        self.cuts.append((bandNo, lowerCount, upperCount, sampleSize))
        return self.answer


def test_library_cumulative_cut_reads_the_python_histogram():
    p = PeakProvider()
    # the grid holds 0 .. 99: the library's own cut of 2 % .. 98 % lies inside that range
    assert GridProvider().cumulativeCut(1, 0.02, 0.98) == pytest.approx((1.0, 98.0), abs=0.05)
    lower, upper = p.cumulativeCut(1, 0.02, 0.98)
    # all counts sit in the top bin of 0 .. 99: both cut values are found there
    assert p.asked and p.asked[0][0] == 1 and p.asked[0][2] == 0.0 and p.asked[0][3] == 99.0
    bins = p.asked[0][1]
    assert lower == pytest.approx(99.0 * (bins - 1) / bins)
    assert upper == pytest.approx(99.0)
    # the extent reaches Python as a rectangle of its own
    assert p.asked[0][4] is VlmRectangle


def test_contrast_enhancement_limits_come_from_the_python_cut():
    from velm._core import VlmProviderMetadata, VlmProviderRegistry
    made = []

    def factory(uri, options):
        made.append(CutProvider())
        return made[-1]

    assert VlmProviderRegistry.instance().registerProvider(VlmProviderMetadata('pycut', 'cuts in Python', factory))
    layer = VlmRasterLayer('cut:', 'cut', 'pycut')
    assert layer.isValid()
    layer.setContrastEnhancement(VlmContrastEnhancement.StretchToMinimumMaximum, VlmRasterMinMaxOrigin.CumulativeCut,
                                 VlmRectangle(), 0)
    p = made[0]
    assert p.cuts and p.cuts[-1][:3] == (1, 0.02, 0.98)
    ce = layer.renderer().contrastEnhancement()
    assert (ce.minimumValue(), ce.maximumValue()) == (12.0, 34.0)


def test_quantile_colour_ramp_classes_from_the_python_cut():
    stage = CutProvider(lower=0.0)
    shader = VlmColorRampShader(0, 100, None, VlmColorRampShader.Interpolated, VlmColorRampShader.Quantile)
    stage.answer = (0.0, 7.0)
    shader.classifyColorRamp(3, 1, VlmRectangle(), stage)
    # one cut per class, each up to the class's fraction of the values
    assert [c[2] for c in stage.cuts] == pytest.approx([0.0, 0.5, 1.0])
    assert [item.value for item in shader.colorRampItemList()] == [7.0, 7.0, 7.0]


def test_failing_python_histogram_gives_the_library_an_empty_one(excepthook):
    class Broken(GridProvider):
        def histogram(self, *args):
            raise ValueError('no histogram')

    lower, upper = Broken().cumulativeCut(1, 0.02, 0.98)
    assert math.isnan(lower) and math.isnan(upper)
    assert excepthook and excepthook[0][0] is ValueError


def test_python_cut_of_the_wrong_shape_leaves_the_library_values(excepthook):
    shader = VlmColorRampShader(0, 100, None, VlmColorRampShader.Interpolated, VlmColorRampShader.Quantile)
    stage = CutProvider()
    stage.answer = 'not a pair'
    shader.classifyColorRamp(2, 1, VlmRectangle(), stage)
    # the library started from NaN and nothing was filled in
    assert all(math.isnan(item.value) for item in shader.colorRampItemList())
    assert excepthook


def test_reimplementations_reach_the_library_bodies_through_the_base():
    class Counting(GridProvider):
        def __init__(self):
            super().__init__()
            self.seen = []

        def histogram(self, bandNo, binCount=0, minimum=None, maximum=None, *rest):
            self.seen.append('histogram')
            return super().histogram(bandNo, binCount, minimum, maximum, *rest)

        def hasHistogram(self, bandNo, binCount, minimum=None, maximum=None, *rest):
            self.seen.append('hasHistogram')
            return VlmRasterInterface.hasHistogram(self, bandNo, binCount, minimum, maximum, *rest)

        def cumulativeCut(self, *args):
            self.seen.append('cut')
            return super().cumulativeCut(*args)

    p = Counting()
    h = p.histogram(1, 10, 0, 100)
    assert h.valid and h.histogramVector == [9] + [10] * 9
    assert p.hasHistogram(1, 10, 0, 100) and not p.hasHistogram(1, 20, 0, 100)
    # the base cut calls the Python histogram once more, and the base histogram no Python method
    assert p.cumulativeCut(1, 0.0, 0.5) == pytest.approx((0.0, 50.1), abs=0.1)
    assert p.seen == ['histogram', 'hasHistogram', 'hasHistogram', 'cut', 'histogram']


def test_library_stages_keep_their_own_bodies(float_tif):
    from velm._core import VlmProviderRegistry
    path, a = float_tif
    p = VlmProviderRegistry.instance().createProvider('gdal', path)
    h = p.histogram(1, 4, 1, 4999)
    values = a[a != 0]
    assert h.histogramVector == list(np.histogram(values, bins=4, range=(1, 4999))[0])
    assert p.hasHistogram(1, 4, 1, 4999)
    lower, upper = p.cumulativeCut(1, 0.0, 1.0)
    assert lower == pytest.approx(1.0, abs=5) and upper == pytest.approx(4999, abs=5)


@pytest.mark.parametrize('call', [
    lambda s: s.histogram(1, 10, 'low'),
    lambda s: s.hasHistogram(1, 10, None, object()),
])
def test_bounds_that_are_no_numbers_are_refused(call):
    with pytest.raises(TypeError):
        call(Stage())
