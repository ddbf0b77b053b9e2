"""Statistics and property transformers: summaries of numbers, strings and date-times, a
histogram with Freedman-Diaconis bins, and transformers that scale values into sizes and
colours (with a curve transform and their expression form).

Run with the build tree on the path: scripts/run examples/statistics.py
"""

from PyQt5.QtCore import QDate, QDateTime, QTime

from velm._core import (VlmColorRampTransformer, VlmCurveTransform, VlmDateTimeStatisticalSummary,
                        VlmExpression, VlmExpressionContext, VlmGradientColorRamp, VlmHistogram,
                        VlmPointXY, VlmPropertyTransformer, VlmSizeScaleTransformer,
                        VlmStatisticalSummary, VlmStringStatisticalSummary)

POPULATIONS = [2148000, 8982000, 3645000, 3223000, None, 1350000, 1800000, 505000, 1211000]
NAMES = ["Paris", "London", "Berlin", "Madrid", "", "Prague", "Vienna", "Lisbon", "Milan"]
FOUNDED = [QDate(1200, 1, 1), QDate(1237, 10, 28), None, QDate(1083, 5, 1)]


def main():
    numbers = VlmStatisticalSummary(VlmStatisticalSummary.All | VlmStatisticalSummary.StDevSample)
    for value in POPULATIONS:
        numbers.addVariant(value)  # None counts as missing
    numbers.finalize()
    print("count %d (missing %d), mean %.0f, median %.0f" % (
        numbers.count(), numbers.countMissing(), numbers.mean(), numbers.median()))
    print("quartiles %.0f / %.0f, sample st dev %.0f" % (
        numbers.firstQuartile(), numbers.thirdQuartile(), numbers.sampleStDev()))

    strings = VlmStringStatisticalSummary()
    strings.calculate(NAMES)
    print("names: %d distinct, first %s, last %s, mean length %.2f" % (
        strings.countDistinct(), strings.min(), strings.max(), strings.meanLength()))

    dates = VlmDateTimeStatisticalSummary()
    dates.calculate([QDateTime(d, QTime(0, 0)) if d else None for d in FOUNDED])
    print("founded %s to %s, %.0f days apart" % (
        dates.min().toString("yyyy-MM-dd"), dates.max().toString("yyyy-MM-dd"), dates.range().days()))

    histogram = VlmHistogram()
    histogram.setValues([p for p in POPULATIONS if p is not None])
    bins = histogram.optimalNumberBins()
    print("histogram: %d bins of %.0f, counts %s" % (bins, histogram.optimalBinWidth(), histogram.counts(bins)))

    size = VlmSizeScaleTransformer(VlmSizeScaleTransformer.Area, numbers.min(), numbers.max(), 2, 10, 1)
    context = VlmExpressionContext()
    print("symbol sizes:", [round(size.transform(context, p), 2) for p in POPULATIONS])
    expression = size.toExpression('"population"')
    print("as expression:", expression)
    parsed, base, field = VlmPropertyTransformer.fromExpression(expression)
    print("read back: %s of field %s, exponent %.2f" % (type(parsed).__name__, field, parsed.exponent()))

    colors = VlmColorRampTransformer(numbers.min(), numbers.max(), VlmGradientColorRamp())
    colors.setCurveTransform(VlmCurveTransform([VlmPointXY(0, 0), VlmPointXY(0.3, 0.7), VlmPointXY(1, 1)]))
    print("colours:", [colors.transform(context, p).name() for p in POPULATIONS[:4]])
    print("size expression evaluates to %.2f" % VlmExpression(size.toExpression("3645000")).evaluate())


if __name__ == "__main__":
    main()
