"""Calls that take a count (classes, bins, colours, segments, densification) answer at once,
with a sensible result or a reported failure, for counts that no list can hold: the answer
never depends on how much memory the machine has.

The fuzz passes 2**31 - 1 wherever an int is asked for; before these calls were bounded it
found equal-interval breaks of a single value appending two billion breaks (16 GB).
"""

import math
import os

import pytest

from PyQt5.QtCore import QPointF
from PyQt5.QtGui import QColor, QImage, QPainter, QPolygonF
from PyQt5.QtWidgets import QApplication

from velm._core import (VlmColorRampShader, VlmDoubleBoxScaleBarRenderer, VlmFillSymbol,
                        VlmGeometry, VlmGradientColorRamp, VlmGradientFillSymbolLayer,
                        VlmGraduatedSymbolRenderer, VlmHistogram, VlmLimitedRandomColorRamp,
                        VlmRandomColorRamp, VlmRasterLayer, VlmRectangle, VlmRenderContext,
                        VlmScaleBarRenderer, VlmScaleBarSettings, VlmSingleBoxScaleBarRenderer,
                        VlmSymbolLayerUtils, VlmTicksScaleBarRenderer, VlmVectorLayer,
                        VlmFeature)

BIG = 2 ** 31 - 1
UBIG = 2 ** 32 - 1
G = VlmGraduatedSymbolRenderer
UNDER_ASAN = "libasan" in os.environ.get("LD_PRELOAD", "")


@pytest.fixture(scope="module", autouse=True)
def memory_guard():
    """A call that is no longer bounded fails its allocation here instead of taking the
    machine's memory (the address-space limit cannot be used under AddressSanitizer)."""
    if UNDER_ASAN:
        yield
        return
    import resource
    old = resource.getrlimit(resource.RLIMIT_AS)
    limit = 4 << 30
    resource.setrlimit(resource.RLIMIT_AS, (limit, old[1]))
    yield
    resource.setrlimit(resource.RLIMIT_AS, old)


@pytest.fixture(scope="module")
def app():
    return QApplication.instance() or QApplication([])


def increasing(values):
    return all(a < b for a, b in zip(values, values[1:]))


# ---------------------------------------------------------------- classification breaks

@pytest.mark.parametrize("args, expected", [
    # a single value is one class, whatever the count (was two billion equal breaks)
    ((1.0, 1.0, BIG, True, 1.0, True), [1.0]),
    ((1.0, 1.0, BIG, False, 0.0, False), [1.0]),
    ((-3.5, -3.5, 4, True, 0.0, False), [-3.5]),
    # more classes than a list holds: no breaks, as for a count below one
    ((0.0, 1.0, BIG, False, 0.0, False), []),
    ((0.0, 1.0, BIG, True, 0.5, True), []),
    ((0.0, 1.0, 0, False, 0.0, False), []),
    # a step below the spacing of the doubles gives no empty classes
    ((0.0, 5e-324, 4, False, 0.0, False), [5e-324]),
    ((0.0, 1.0, 4, False, 0.0, False), [0.25, 0.5, 0.75, 1.0]),
    ((0.0, 1.0, 4, True, 0.5, False), [0.25, 0.5, 0.75, 1.0]),
])
def test_equal_interval_breaks(args, expected):
    assert G.calcEqualIntervalBreaks(*args) == expected


@pytest.mark.parametrize("args", [
    # a step far below the spacing of the doubles near the pivot: the walk must not stall
    (1e16, 1e16 + 64, 64, True, 1e16 + 32, False),
    (1e16, 1e16 + 64, 64, True, 1e16 + 32, True),
    (1e300, 1.0000000000000002e300, 1000, True, 1.0000000000000001e300, False),
    # the width of the widest range overflows
    (-1.7e308, 1.7e308, 8, True, 0.0, True),
    (-1.7e308, 1.7e308, 8, False, 0.0, False),
])
def test_equal_interval_breaks_near_the_limits_of_doubles(args):
    minimum, maximum = args[:2]
    breaks = G.calcEqualIntervalBreaks(*args)
    assert breaks and breaks[-1] == maximum
    assert increasing(breaks) and all(minimum < b <= maximum for b in breaks)
    assert len(breaks) <= args[2] + 1


def test_equal_interval_breaks_of_many_classes_are_all_there():
    breaks = G.calcEqualIntervalBreaks(0.0, 1.0, 100000, False, 0.0, False)
    assert len(breaks) == 100000 and increasing(breaks) and breaks[-1] == 1.0
    assert breaks[49999] == pytest.approx(0.5)


def values_layer(values):
    layer = VlmVectorLayer("Point?field=v:double", "v", "memory")
    feats = []
    for i, v in enumerate(values):
        f = VlmFeature(layer.fields())
        f.setGeometry(VlmGeometry.fromWkt("Point(%d 1)" % i))
        f.setAttributes([v])
        feats.append(f)
    assert layer.dataProvider().addFeatures(feats)[0]
    return layer


@pytest.mark.parametrize("mode", [G.EqualInterval, G.Quantile, G.Jenks, G.StdDev, G.Pretty,
                                  G.Custom])
def test_classifying_a_layer_into_too_many_classes(mode):
    r = G("v")
    layer = values_layer([float(i * i) for i in range(40)])
    r.updateClasses(layer, mode, 4)
    assert len(r.ranges()) >= 2
    # more classes than a list holds: none, as for a count below one
    r.updateClasses(layer, mode, BIG)
    assert r.ranges() == []
    # values that are all equal still make their one class
    r.updateClasses(values_layer([4.0] * 5), mode, BIG)
    assert [(x.lowerValue(), x.upperValue()) for x in r.ranges()] == [(4.0, 4.0)]


@pytest.mark.parametrize("minimum, maximum", [(0.0, 1.0), (-7.0, 1234.5), (3.0, 3.0000001)])
def test_pretty_breaks_of_a_huge_count_cover_the_range(minimum, maximum):
    breaks = VlmSymbolLayerUtils.prettyBreaks(minimum, maximum, BIG)
    # a coarser round step, never a list cut short before the maximum
    assert 2 <= len(breaks) <= 10001
    assert breaks[0] <= minimum and breaks[-1] >= maximum and increasing(breaks)
    step = breaks[1] - breaks[0]
    mantissa = step / 10 ** math.floor(math.log10(step))
    assert round(mantissa, 6) in (1, 2, 5, 10)
    assert VlmSymbolLayerUtils.prettyBreaks(1.0, 1.0, BIG) == [1.0]


# ---------------------------------------------------------------- colours

def test_random_ramp_of_a_huge_count():
    ramp = VlmLimitedRandomColorRamp(BIG, 0, 359, 100, 240, 200, 240)
    assert ramp.count() == BIG
    assert ramp.value(0) == 0.0 and ramp.value(BIG - 1) == 1.0 and ramp.value(BIG // 2) == pytest.approx(0.5)
    for v in (0.0, 0.5, 1.0):
        c = ramp.color(v)
        assert c.isValid() and 200 <= c.value() <= 240
    created = VlmLimitedRandomColorRamp.create({"count": str(BIG)})
    assert created.count() == BIG and created.color(0.25).isValid()
    assert created.clone().color(0.75).isValid()
    unlimited = VlmRandomColorRamp()
    unlimited.setTotalColorCount(BIG)
    assert unlimited.color(0.3).isValid()


@pytest.mark.parametrize("count, expected", [(BIG, 0), (-1, 0), (0, 0), (1000, 1000)])
def test_random_colors_of_a_count(count, expected):
    colors = VlmLimitedRandomColorRamp.randomColors(count)
    assert len(colors) == expected and all(c.isValid() for c in colors)


def test_gradient_fill_from_a_ramp_of_a_huge_count(app):
    layer = VlmGradientFillSymbolLayer()
    layer.setGradientColorType(VlmGradientFillSymbolLayer.ColorRamp)
    layer.setColorRamp(VlmLimitedRandomColorRamp(BIG, 0, 359, 255, 255, 255, 255))
    symbol = VlmFillSymbol([layer])
    image = QImage(100, 100, QImage.Format_ARGB32)
    image.fill(QColor(0, 0, 0, 0))
    painter = QPainter(image)
    context = VlmRenderContext.fromQPainter(painter)
    symbol.startRender(context)
    symbol.renderPolygon(QPolygonF([QPointF(0, 0), QPointF(90, 0), QPointF(90, 90), QPointF(0, 90)]),
                         None, None, context)
    symbol.stopRender(context)
    painter.end()
    assert QColor.fromRgba(image.pixel(45, 45)).alpha() == 255
    assert QColor.fromRgba(image.pixel(97, 97)).alpha() == 0


# ---------------------------------------------------------------- histograms

def test_histogram_of_a_huge_bin_count():
    h = VlmHistogram()
    values = [i * 1e-12 for i in range(100)] + [1e6]
    h.setValues(values)
    assert h.binEdges(BIG) == [] and h.counts(BIG) == [] and h.counts(BIG - 1) == []
    # a tiny optimal width (many values close together, one far away) asks for a count
    # that the histogram can still cut
    bins = h.optimalNumberBins()
    assert 1 <= bins <= 1 << 24
    counts = h.counts(bins)
    assert len(counts) == bins and sum(counts) == len(values)
    edges = h.binEdges(bins)
    assert len(edges) == bins + 1 and edges[0] == 0 and edges[-1] == 1e6


@pytest.fixture
def raster(tmp_path):
    import numpy
    from osgeo import gdal
    path = str(tmp_path / "r.tif")
    ds = gdal.GetDriverByName("GTiff").Create(path, 4, 4, 1, gdal.GDT_Float32)
    ds.SetGeoTransform((0, 1, 0, 4, 0, -1))
    ds.GetRasterBand(1).WriteArray(numpy.arange(16, dtype="float32").reshape(4, 4))
    ds = None
    layer = VlmRasterLayer(path, "r", "gdal")
    assert layer.isValid()
    return layer


def test_raster_histogram_of_a_huge_bin_count(raster):
    provider = raster.dataProvider()
    refused = provider.histogram(1, BIG)
    assert not refused.valid and list(refused.histogramVector) == []
    h = provider.histogram(1, 16, 0.0, 16.0)
    assert h.valid and list(h.histogramVector) == [1] * 16


@pytest.mark.parametrize("mode", [VlmColorRampShader.EqualInterval, VlmColorRampShader.Quantile])
def test_raster_classes_of_a_huge_count(raster, mode):
    shader = VlmColorRampShader(0, 15, VlmGradientColorRamp())
    shader.setClassificationMode(mode)
    shader.classifyColorRamp(3, 1, VlmRectangle(), raster.dataProvider())
    before = [(i.value, i.label) for i in shader.colorRampItemList()]
    assert len(before) == 3
    # too many classes leave the items as they were
    shader.classifyColorRamp(BIG, 1, VlmRectangle(), raster.dataProvider())
    assert [(i.value, i.label) for i in shader.colorRampItemList()] == before


def test_continuous_raster_shader_from_a_ramp_of_a_huge_count(raster):
    shader = VlmColorRampShader(0, 15, VlmLimitedRandomColorRamp(BIG))
    shader.classifyColorRamp(0, 1, VlmRectangle(), raster.dataProvider())
    items = shader.colorRampItemList()
    values = [i.value for i in items]
    assert 2 <= len(items) <= 1 << 16
    assert values[0] == 0 and values[-1] == 15 and increasing(values)


# ---------------------------------------------------------------- geometry

ROUND = math.pi * (1 - 1e-5)


@pytest.mark.parametrize("make", [
    lambda g, n: g.buffer(1.0, n),
    lambda g, n: g.buffer(1.0, n, VlmGeometry.CapRound, VlmGeometry.JoinStyleRound, 2.0),
])
def test_buffer_of_a_huge_segment_count_is_round(make):
    point = VlmGeometry.fromWkt("POINT (0 0)")
    fine = make(point, BIG)
    # GEOS overflowed its fillet's point count and gave a square
    assert ROUND < fine.area() <= math.pi
    assert fine.asWkt() == make(point, 1000).asWkt()
    line = VlmGeometry.fromWkt("LINESTRING (0 0, 10 0)")
    assert make(line, BIG).area() == pytest.approx(20 + math.pi, rel=1e-6)


def test_offset_curve_and_single_sided_buffer_of_a_huge_segment_count():
    line = VlmGeometry.fromWkt("LINESTRING (0 0, 10 0, 10 10)")
    # was a hang inside GEOS
    offset = line.offsetCurve(-1.0, BIG, VlmGeometry.JoinStyleRound, 2.0)
    assert not offset.isNull() and offset.asWkt() == line.offsetCurve(-1.0, 1000, VlmGeometry.JoinStyleRound, 2.0).asWkt()
    assert offset.length() == pytest.approx(20 + math.pi / 2, rel=1e-5)
    side = VlmGeometry.fromWkt("LINESTRING (0 0, 10 0, 10 10)").singleSidedBuffer(1.0, BIG, VlmGeometry.SideRight)
    assert side.area() == pytest.approx(20 + math.pi / 4, rel=1e-5)
    point = VlmGeometry.fromWkt("POINT (0 0)")
    engine = VlmGeometry.createGeometryEngine(point.constGet())
    assert ROUND < VlmGeometry(engine.buffer(1.0, BIG)).area() <= math.pi


def test_minimal_enclosing_circle_of_a_huge_segment_count():
    square = VlmGeometry.fromWkt("POLYGON ((0 0, 2 0, 2 2, 0 2, 0 0))")
    circle, center, radius = square.minimalEnclosingCircle(UBIG)
    assert circle.isNull() and "segments" in circle.lastError()
    circle, center, radius = square.minimalEnclosingCircle(100000)
    assert circle.constGet().nCoordinates() == 100001
    assert (center.x(), center.y(), radius) == pytest.approx((1, 1, math.sqrt(2)))


def test_hausdorff_densified_into_too_many_points():
    a = VlmGeometry.fromWkt("LINESTRING (0 0, 10 0)")
    b = VlmGeometry.fromWkt("LINESTRING (0 1, 5 3, 10 1)")
    assert a.hausdorffDistanceDensify(b, 1e-9) == -1
    assert "densify fraction" in a.lastError()
    # a fine but bounded fraction still measures
    assert a.hausdorffDistanceDensify(b, 1e-4) == pytest.approx(3)


# ---------------------------------------------------------------- scale bars

def bar_settings(segments, left):
    s = VlmScaleBarSettings()
    s.setNumberOfSegments(segments)
    s.setNumberOfSegmentsLeft(left)
    s.setUnitsPerSegment(1.0)
    return s


def bar_context():
    c = VlmScaleBarRenderer.ScaleBarContext()
    c.segmentWidth = 0.01
    c.scale = 25000.0
    return c


@pytest.mark.parametrize("renderer", [VlmSingleBoxScaleBarRenderer, VlmDoubleBoxScaleBarRenderer,
                                      VlmTicksScaleBarRenderer])
def test_scale_bar_of_a_huge_segment_count(app, renderer):
    r = renderer()
    settings, context = bar_settings(BIG, BIG), bar_context()
    positions = r.segmentPositions(context, settings)
    widths = r.segmentWidths(context, settings)
    assert 2 <= len(positions) == len(widths) < 10000 and increasing(positions)
    size = r.calculateBoxSize(settings, context)
    assert math.isfinite(size.width()) and size.width() > 0
    image = QImage(200, 60, QImage.Format_ARGB32)
    image.fill(QColor(0, 255, 0))
    painter = QPainter(image)
    rc = VlmRenderContext.fromQPainter(painter)
    rc.setScaleFactor(4.0)
    r.draw(rc, settings, context)
    painter.end()
    assert any(QColor(image.pixel(x, y)) != QColor(0, 255, 0) for x in range(0, 200, 2)
               for y in range(60))
