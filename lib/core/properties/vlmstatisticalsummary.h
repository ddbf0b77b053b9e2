#ifndef VLMSTATISTICALSUMMARY_H
#define VLMSTATISTICALSUMMARY_H

#include "velm_core.h"

#include <QFlags>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <cmath>
#include <limits>

/**
 * Calculator of summary statistics over a list of numbers.
 *
 * Values are given all at once with calculate(), or one at a time with addValue() or
 * addVariant() followed by finalize(). The results are then read by the accessors.
 * Statistics that were not selected are NaN (variety 0), except the count, the number of
 * missing values, the sum, the mean, the minimum and the maximum, which are always calculated.
 *
 * Missing values: NaN given to addValue(), and null or non-numeric variants given to
 * addVariant(), are counted as missing and left out of every other statistic.
 *
 * Quartiles: the first quartile is the median of the lower half of the sorted values and the
 * third quartile the median of the upper half; when the count is odd the middle value belongs
 * to neither half. A single value is its own first and third quartile.
 */
class VELM_CORE_EXPORT VlmStatisticalSummary
{
  public:
    //! Statistics that the calculator can produce.
    enum Statistic
    {
      Count = 1 << 0,
      Sum = 1 << 1,
      Mean = 1 << 2,
      Median = 1 << 3,
      StDev = 1 << 4,
      StDevSample = 1 << 5,
      Min = 1 << 6,
      Max = 1 << 7,
      Range = 1 << 8,
      Minority = 1 << 9,
      Majority = 1 << 10,
      Variety = 1 << 11,
      FirstQuartile = 1 << 12,
      ThirdQuartile = 1 << 13,
      InterQuartileRange = 1 << 14,
      CountMissing = ( 1 << 15 ) | Sum,
      All = Count | CountMissing | Sum | Mean | Median | StDev | Max | Min | Range | Minority | Majority | Variety | FirstQuartile | ThirdQuartile | InterQuartileRange
    };
    Q_DECLARE_FLAGS( Statistics, Statistic )

    //! A calculator of the statistics \a stats.
    VlmStatisticalSummary( VlmStatisticalSummary::Statistics stats = VlmStatisticalSummary::All );
    virtual ~VlmStatisticalSummary() = default;

    VlmStatisticalSummary( const VlmStatisticalSummary &other ) = default;
    VlmStatisticalSummary &operator=( const VlmStatisticalSummary &other ) = default;

    //! The statistics to calculate.
    Statistics statistics() const { return mStatistics; }

    //! Selects the statistics to calculate; the stored results are not recalculated.
    void setStatistics( VlmStatisticalSummary::Statistics stats ) { mStatistics = stats; }

    //! Clears the values and every result.
    void reset();

    //! Resets the calculator and calculates the statistics of \a values.
    void calculate( const QList<double> &values );

    //! Adds one value; call finalize() after the last one.
    void addValue( double value );

    //! Adds one variant: a number (or a text that reads as a number) is a value, anything else is missing.
    void addVariant( const QVariant &value );

    //! Calculates the statistics of the values added since the last reset.
    void finalize();

    //! The result of one statistic (NaN for a combination or for a statistic not selected).
    double statistic( VlmStatisticalSummary::Statistic stat ) const;

    int count() const { return mCount; }
    int countMissing() const { return mMissing; }
    double sum() const { return mSum; }
    double mean() const { return mMean; }
    double median() const { return mMedian; }
    double min() const { return mMin; }
    double max() const { return mMax; }

    double range() const
    {
      double result = std::numeric_limits<double>::quiet_NaN();
      if ( !std::isnan( mMax ) && !std::isnan( mMin ) )
        result = mMax - mMin;
      return result;
    }

    double stDev() const { return mStdev; }
    double sampleStDev() const { return mSampleStdev; }
    int variety() const { return mValueCount.count(); }
    double minority() const { return mMinority; }
    double majority() const { return mMajority; }
    double firstQuartile() const { return mFirstQuartile; }
    double thirdQuartile() const { return mThirdQuartile; }

    double interQuartileRange() const
    {
      double result = std::numeric_limits<double>::quiet_NaN();
      if ( !std::isnan( mThirdQuartile ) && !std::isnan( mFirstQuartile ) )
        result = mThirdQuartile - mFirstQuartile;
      return result;
    }

    //! The display name of \a statistic (empty for a combination).
    static QString displayName( VlmStatisticalSummary::Statistic statistic );

  private:
    Statistics mStatistics;
    int mCount = 0;
    int mMissing = 0;
    double mSum = 0;
    double mMean = 0;
    double mMedian = 0;
    double mMin = 0;
    double mMax = 0;
    double mStdev = 0;
    double mSampleStdev = 0;
    double mMinority = 0;
    double mMajority = 0;
    double mFirstQuartile = 0;
    double mThirdQuartile = 0;
    QMap<double, int> mValueCount;
    QList<double> mValues;
};

Q_DECLARE_OPERATORS_FOR_FLAGS( VlmStatisticalSummary::Statistics )

#endif // VLMSTATISTICALSUMMARY_H
