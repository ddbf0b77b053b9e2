#ifndef VLMDATETIMESTATISTICALSUMMARY_H
#define VLMDATETIMESTATISTICALSUMMARY_H

#include "velm_core.h"
#include "vlminterval.h"

#include <QDateTime>
#include <QFlags>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantList>

/**
 * Calculator of summary statistics over a list of date-times: count, distinct values,
 * missing values, the earliest and the latest date-time and the interval between them.
 *
 * Date-time values, dates (taken at midnight) and texts in ISO 8601 form are date-times;
 * null values, invalid date-times and anything else are missing.
 */
class VELM_CORE_EXPORT VlmDateTimeStatisticalSummary
{
  public:
    //! Statistics that the calculator can produce.
    enum Statistic
    {
      Count = 1,
      CountDistinct = 2,
      CountMissing = 4,
      Min = 8,
      Max = 16,
      Range = 32,
      All = Count | CountDistinct | CountMissing | Min | Max | Range
    };
    Q_DECLARE_FLAGS( Statistics, Statistic )

    VlmDateTimeStatisticalSummary( VlmDateTimeStatisticalSummary::Statistics stats = VlmDateTimeStatisticalSummary::All );

    Statistics statistics() const { return mStatistics; }
    void setStatistics( VlmDateTimeStatisticalSummary::Statistics stats ) { mStatistics = stats; }

    //! Clears the values and every result.
    void reset();

    //! Resets the calculator and calculates the statistics of \a values.
    void calculate( const QVariantList &values );

    //! Adds one variant; call finalize() after the last one.
    void addValue( const QVariant &value );

    //! Completes the calculation of the values added since the last reset.
    void finalize();

    //! The result of one statistic; an invalid variant for a combination.
    QVariant statistic( VlmDateTimeStatisticalSummary::Statistic stat ) const;

    int count() const { return mCount; }
    int countDistinct() const { return mValues.count(); }
    QSet<QDateTime> distinctValues() const { return mValues; }
    int countMissing() const { return mCountMissing; }
    QDateTime min() const { return mMin; }
    QDateTime max() const { return mMax; }

    //! The interval from the earliest to the latest date-time; invalid without values.
    VlmInterval range() const
    {
      if ( !mMin.isValid() || !mMax.isValid() )
        return VlmInterval();
      return VlmInterval( mMin.msecsTo( mMax ) / 1000.0 );
    }

    //! The display name of \a statistic (empty for a combination).
    static QString displayName( VlmDateTimeStatisticalSummary::Statistic statistic );

  private:
    void addDateTime( const QDateTime &dateTime );

    Statistics mStatistics;
    int mCount = 0;
    QSet<QDateTime> mValues;
    int mCountMissing = 0;
    QDateTime mMin;
    QDateTime mMax;
};

Q_DECLARE_OPERATORS_FOR_FLAGS( VlmDateTimeStatisticalSummary::Statistics )

#endif // VLMDATETIMESTATISTICALSUMMARY_H
