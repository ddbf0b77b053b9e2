"""Band statistics, histograms, value ranges, pyramids, identify results and the raster
enumerations as values."""

import math

import pytest

from velm._core import (Velm, VlmRaster, VlmRasterBandStats, VlmRasterHistogram, VlmRasterIdentifyResult,
                        VlmRasterPyramid, VlmRasterRange, VlmRectangle, VlmError)


def test_band_stats_defaults_and_wide_count():
    s = VlmRasterBandStats()
    assert s.bandNumber == 1 and s.statsGathered == 0
    assert s.maximumValue == -1.7976931348623157e308 and s.minimumValue == 1.7976931348623157e308
    s.elementCount = 2 ** 63 + 5
    assert s.elementCount == 2 ** 63 + 5
    assert getattr(VlmRasterBandStats, 'None') == 0 and VlmRasterBandStats.All == 127


def test_band_stats_contains():
    s = VlmRasterBandStats()
    s.statsGathered = VlmRasterBandStats.Min | VlmRasterBandStats.Max
    s.width, s.height = 10, 20
    req = VlmRasterBandStats()
    req.width, req.height = 10, 20
    req.statsGathered = VlmRasterBandStats.Min
    assert s.contains(req)
    req.statsGathered = VlmRasterBandStats.Mean
    assert not s.contains(req)
    req.statsGathered = VlmRasterBandStats.Min
    req.bandNumber = 2
    assert not s.contains(req)


def test_extent_attribute_is_the_field_itself():
    s = VlmRasterBandStats()
    s.extent.setXMaximum(5)
    assert s.extent.xMaximum() == 5
    s.extent = VlmRectangle(1, 2, 3, 4)
    assert s.extent.yMaximum() == 4
    with pytest.raises(TypeError):
        s.extent = None


def test_histogram_vector_and_equality():
    h = VlmRasterHistogram()
    h.histogramVector = [1, 2, 3]
    v = h.histogramVector
    v.append(4)
    assert h.histogramVector == [1, 2, 3]
    g = VlmRasterHistogram(h)
    g.histogramVector = [9]
    assert g == h and not (g != h)
    g.binCount = 5
    assert g != h
    assert (h == None) is False


@pytest.mark.parametrize('rng,value,expected', [
    (VlmRasterRange(0, 10), 10, True),
    (VlmRasterRange(0, 10, VlmRasterRange.IncludeMin), 10, False),
    (VlmRasterRange(0, 10, VlmRasterRange.Exclusive), 0, False),
    (VlmRasterRange(0, 10, VlmRasterRange.Exclusive), 10, False),
    (VlmRasterRange(0, 10, VlmRasterRange.Exclusive), 5, True),
    (VlmRasterRange(0, 1), 1 + 4e-16, True),
    (VlmRasterRange(0, 1), 1 + 2e-15, False),
    (VlmRasterRange(), 1e300, True),
    (VlmRasterRange(float('nan'), 5), -1e300, True),
])
def test_range_contains(rng, value, expected):
    assert rng.contains(value) is expected


def test_range_list_and_equality():
    assert VlmRasterRange.contains(3.0, [VlmRasterRange(5, 6), VlmRasterRange(0, 4)])
    assert not VlmRasterRange.contains(4.5, [VlmRasterRange(5, 6), VlmRasterRange(0, 4)])
    assert VlmRasterRange() == VlmRasterRange()
    assert VlmRasterRange(1, 2) != VlmRasterRange(1, 2, VlmRasterRange.Exclusive)
    assert (VlmRasterRange(1, 2) == 3) is False
    with pytest.raises(TypeError):
        VlmRasterRange.contains(1.0, [VlmRasterRange(), 'x'])
    r = VlmRasterRange()
    assert r.setMin(2) == 2 and r.setMax(3) == 3 and r.min() == 2 and r.max() == 3
    assert math.isnan(VlmRasterRange().min())


def test_range_overlaps():
    assert VlmRasterRange(0, 5).overlaps(VlmRasterRange(5, 9))
    assert not VlmRasterRange(0, 5, VlmRasterRange.IncludeMin).overlaps(VlmRasterRange(5, 9))
    assert not VlmRasterRange(0, 1).overlaps(VlmRasterRange(2, 3))
    assert VlmRasterRange().overlaps(VlmRasterRange(2, 3))


def test_pyramid_fields():
    p = VlmRasterPyramid()
    assert (p.level, p.xDim, p.yDim, p.exists, p.build) == (0, 0, 0, False, False)
    p.level = -3
    p.build = 1
    q = VlmRasterPyramid(p)
    assert q.level == -3 and q.build is True


def test_identify_result():
    r = VlmRasterIdentifyResult()
    assert not r.isValid() and r.format() == VlmRaster.IdentifyFormatUndefined
    assert r.results() == {} and r.params() == {}
    r = VlmRasterIdentifyResult(VlmRaster.IdentifyFormatValue, {1: 3.5})
    assert r.isValid() and r.results() == {1: 3.5}
    r.setParams({'a': 1})
    p = r.params()
    p['b'] = 2
    assert r.params() == {'a': 1}
    e = VlmRasterIdentifyResult(VlmError('no', 'x'))
    assert not e.isValid() and e.error().summary() == 'no'


def test_enumeration_values():
    assert VlmRaster.IdentifyFormatHtml == 4 and VlmRaster.ContinuousPalette == 17
    assert VlmRaster.PyramidsCopyExisting == 2 and VlmRaster.PyramidsErdas == 2
    assert VlmRaster.SingleBandColorDataStyle == 10 and VlmRaster.ProgressStatistics == 2


DT = Velm.DataType


@pytest.mark.parametrize('value, data_type, expected', [
    (3.6, DT.Byte, 4.0),
    (-5.0, DT.Byte, 0.0),
    (300.0, DT.Byte, 255.0),
    (70000.0, DT.UInt16, 65535.0),
    (-40000.0, DT.Int16, -32768.0),
    (-2.4, DT.Int16, -2.0),
    (-1.0, DT.UInt32, 0.0),
    (5e9, DT.UInt32, 4294967295.0),
    (-3e9, DT.Int32, -2147483648.0),
    (0.1, DT.Float32, 0.10000000149011612),
    (1e300, DT.Float32, 3.4028234663852886e38),
    (float('inf'), DT.Float32, float('inf')),
    (0.1, DT.Float64, 0.1),
    (1e300, DT.Float64, 1e300),
])
def test_representable_value(value, data_type, expected):
    assert VlmRaster.representableValue(value, data_type) == expected
    assert VlmRaster.representableValue(value=value, dataType=data_type) == expected


def test_representable_value_keeps_nan_and_refuses_bad_types():
    assert math.isnan(VlmRaster.representableValue(float('nan'), DT.Byte))
    with pytest.raises(TypeError):
        VlmRaster.representableValue('1', DT.Byte)
