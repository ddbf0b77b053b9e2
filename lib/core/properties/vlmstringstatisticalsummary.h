#ifndef VLMSTRINGSTATISTICALSUMMARY_H
#define VLMSTRINGSTATISTICALSUMMARY_H

#include "velm_core.h"

#include <QFlags>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

/**
 * Calculator of summary statistics over a list of strings: count, distinct values, missing
 * values, the alphabetically first and last strings and the string lengths.
 *
 * Null and empty strings are missing. Variants that are not strings are added as their text;
 * null variants and variants without a text form are missing.
 */
class VELM_CORE_EXPORT VlmStringStatisticalSummary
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
      MinimumLength = 32,
      MaximumLength = 64,
      MeanLength = 128,
      All = Count | CountDistinct | CountMissing | Min | Max | MinimumLength | MaximumLength | MeanLength
    };
    Q_DECLARE_FLAGS( Statistics, Statistic )

    VlmStringStatisticalSummary( VlmStringStatisticalSummary::Statistics stats = VlmStringStatisticalSummary::All );

    Statistics statistics() const { return mStatistics; }
    void setStatistics( VlmStringStatisticalSummary::Statistics stats ) { mStatistics = stats; }

    //! Clears the values and every result.
    void reset();

    //! Resets the calculator and calculates the statistics of \a values.
    void calculate( const QStringList &values );

    //! Resets the calculator and calculates the statistics of the variants \a values.
    void calculateFromVariants( const QVariantList &values );

    //! Adds one string; call finalize() after the last one.
    void addString( const QString &string );

    //! Adds one variant; call finalize() after the last one.
    void addValue( const QVariant &value );

    //! Calculates the statistics of the values added since the last reset.
    void finalize();

    //! The result of one statistic; an invalid variant for a combination.
    QVariant statistic( VlmStringStatisticalSummary::Statistic stat ) const;

    int count() const { return mCount; }
    int countDistinct() const { return mValues.count(); }
    QSet<QString> distinctValues() const { return mValues; }
    int countMissing() const { return mCountMissing; }
    QString min() const { return mMin; }
    QString max() const { return mMax; }
    int minLength() const { return mMinLength; }
    int maxLength() const { return mMaxLength; }
    double meanLength() const { return mMeanLength; }

    //! The display name of \a statistic (empty for a combination).
    static QString displayName( VlmStringStatisticalSummary::Statistic statistic );

  private:
    Statistics mStatistics;
    int mCount = 0;
    QSet<QString> mValues;
    int mCountMissing = 0;
    QString mMin;
    QString mMax;
    int mMinLength = 0;
    int mMaxLength = 0;
    qint64 mSumLengths = 0;
    double mMeanLength = 0;
};

Q_DECLARE_OPERATORS_FOR_FLAGS( VlmStringStatisticalSummary::Statistics )

#endif // VLMSTRINGSTATISTICALSUMMARY_H
