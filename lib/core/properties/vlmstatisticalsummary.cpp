/*
 * Collects numbers and derives summary statistics from them. addValue() keeps the count, sum,
 * minimum and maximum up to date and stores the number; addVariant() converts its input and hands
 * it on. finalize() must follow the last value, since it works out the mean and, depending on the
 * selected flags, the deviations, median, quartiles and value frequencies from the stored numbers.
 * calculate() runs the whole sequence from reset() on. NaN stands for a result that does not exist
 * or has not been worked out.
 */
#include "vlmstatisticalsummary.h"

#include <QObject>

#include <algorithm>

namespace
{
  const double NaN = std::numeric_limits<double>::quiet_NaN();

  // Median of the sorted values in [begin, end); NaN for an empty range.
  double sortedMedian( QList<double>::const_iterator begin, QList<double>::const_iterator end )
  {
    const auto n = std::distance( begin, end );
    if ( n == 0 )
      return NaN;
    // For 1, 2, 3, 4 this points at 3, and averaging it with the 2 before it gives 2.5. For three
    // values, 3 / 2 = 1 is already the middle index.
    const auto mid = begin + n / 2;
    if ( n % 2 == 1 )
      return *mid;
    return ( *( mid - 1 ) + *mid ) / 2.0;
  }
}

VlmStatisticalSummary::VlmStatisticalSummary( VlmStatisticalSummary::Statistics stats )
  : mStatistics( stats )
{
  // The members are initialised to 0 in the class, but addValue() relies on NaN to recognise an
  // empty minimum and maximum. Starting from 0, the values 3 and 5 would give a minimum of 0.
  reset();
}

void VlmStatisticalSummary::reset()
{
  mCount = 0;
  mMissing = 0;
  mSum = 0;
  mMean = NaN;
  mMedian = NaN;
  mMin = NaN;
  mMax = NaN;
  mStdev = NaN;
  mSampleStdev = NaN;
  mMinority = NaN;
  mMajority = NaN;
  mFirstQuartile = NaN;
  mThirdQuartile = NaN;
  mValueCount.clear();
  mValues.clear();
}

void VlmStatisticalSummary::calculate( const QList<double> &values )
{
  reset();
  for ( double value : values )
    addValue( value );
  finalize();
}

void VlmStatisticalSummary::addValue( double value )
{
  // A NaN let through would turn the sum into NaN and break the ordering that std::sort and the
  // QMap keys in finalize() depend on.
  if ( std::isnan( value ) )
  {
    mMissing++;
    return;
  }
  mCount++;
  mSum += value;
  // The NaN test admits the first value; a comparison with NaN alone is false and would never
  // replace it.
  if ( std::isnan( mMin ) || value < mMin )
    mMin = value;
  if ( std::isnan( mMax ) || value > mMax )
    mMax = value;
  // Kept because the deviations, medians and frequencies need another pass, so memory grows with
  // the number of values.
  mValues.append( value );
}

void VlmStatisticalSummary::addVariant( const QVariant &value )
{
  if ( !value.isValid() || value.isNull() )
  {
    mMissing++;
    return;
  }
  bool ok = false;
  const double number = value.toDouble( &ok );
  if ( !ok )
  {
    mMissing++;
    return;
  }
  // A variant holding NaN converts successfully and is counted as missing by addValue(), so it
  // must not be counted here as well.
  addValue( number );
}

void VlmStatisticalSummary::finalize()
{
  // Only derived results are cleared; the running totals and stored values stay. More values can
  // thus be added after finalize() and a second call brings the results up to date.
  mMedian = mStdev = mSampleStdev = mMinority = mMajority = mFirstQuartile = mThirdQuartile = NaN;
  mValueCount.clear();

  if ( mCount == 0 )
  {
    mMean = NaN;
    return;
  }

  mMean = mSum / mCount;

  if ( mStatistics & ( StDev | StDevSample ) )
  {
    double squares = 0;
    for ( double value : qAsConst( mValues ) )
      squares += ( value - mMean ) * ( value - mMean );
    mStdev = std::sqrt( squares / mCount );
    // One value would mean dividing by zero, so its sample deviation stays NaN while the
    // population deviation is 0. For 2, 4, 6 the squares add up to 8, giving sqrt(8 / 2) = 2 here.
    if ( mCount > 1 )
      mSampleStdev = std::sqrt( squares / ( mCount - 1 ) );
  }

  if ( mStatistics & ( Median | FirstQuartile | ThirdQuartile | InterQuartileRange ) )
  {
    // Sorts a copy, so the stored values keep the order in which they were added.
    QList<double> sorted = mValues;
    std::sort( sorted.begin(), sorted.end() );
    mMedian = sortedMedian( sorted.constBegin(), sorted.constEnd() );
    // With one value, half would be 0 and both empty halves would give NaN.
    if ( sorted.count() == 1 )
    {
      mFirstQuartile = mThirdQuartile = sorted.at( 0 );
    }
    else
    {
      // For 1, 2, 3, 4, 5 half is 2: the quartiles are the medians of 1, 2 and of 4, 5, so 1.5 and
      // 4.5.
      const int half = sorted.count() / 2;
      mFirstQuartile = sortedMedian( sorted.constBegin(), sorted.constBegin() + half );
      mThirdQuartile = sortedMedian( sorted.constEnd() - half, sorted.constEnd() );
    }
    if ( !( mStatistics & Median ) )
      mMedian = NaN;
    // interQuartileRange() subtracts the stored quartiles, so selecting it alone must keep both.
    if ( !( mStatistics & ( FirstQuartile | ThirdQuartile | InterQuartileRange ) ) )
      mFirstQuartile = mThirdQuartile = NaN;
  }

  if ( mStatistics & ( Minority | Majority | Variety ) )
  {
    // Values are grouped by exact equality, so doubles that differ only by rounding count
    // separately. variety() is the size of this map.
    for ( double value : qAsConst( mValues ) )
      mValueCount[value]++;
    // Ties go to the smallest value: the map iterates in ascending order and only a strictly
    // better count replaces the current choice.
    int fewest = std::numeric_limits<int>::max();
    int most = 0;
    // For 7, 3, 5, 5 the map holds 3 once, 5 twice and 7 once: the minority is 3, which comes
    // before 7, and the majority is 5.
    for ( auto it = mValueCount.constBegin(); it != mValueCount.constEnd(); ++it )
    {
      if ( it.value() < fewest )
      {
        fewest = it.value();
        mMinority = it.key();
      }
      if ( it.value() > most )
      {
        most = it.value();
        mMajority = it.key();
      }
    }
    if ( !( mStatistics & Minority ) )
      mMinority = NaN;
    if ( !( mStatistics & Majority ) )
      mMajority = NaN;
  }
}

double VlmStatisticalSummary::statistic( VlmStatisticalSummary::Statistic stat ) const
{
  switch ( stat )
  {
    case Count:
      return mCount;
    case CountMissing:
      return mMissing;
    case Sum:
      return mSum;
    case Mean:
      return mMean;
    case Median:
      return mMedian;
    case StDev:
      return mStdev;
    case StDevSample:
      return mSampleStdev;
    case Min:
      return mMin;
    case Max:
      return mMax;
    case Range:
      return range();
    case Minority:
      return mMinority;
    case Majority:
      return mMajority;
    case Variety:
      return variety();
    case FirstQuartile:
      return mFirstQuartile;
    case ThirdQuartile:
      return mThirdQuartile;
    case InterQuartileRange:
      return interQuartileRange();
    case All:
      break;
  }
  return NaN;
}

QString VlmStatisticalSummary::displayName( VlmStatisticalSummary::Statistic statistic )
{
  // The names are translated at each call, in the QObject context.
  switch ( statistic )
  {
    case Count:
      return QObject::tr( "Count" );
    case CountMissing:
      return QObject::tr( "Count (missing)" );
    case Sum:
      return QObject::tr( "Sum" );
    case Mean:
      return QObject::tr( "Mean" );
    case Median:
      return QObject::tr( "Median" );
    case StDev:
      return QObject::tr( "St dev (pop)" );
    case StDevSample:
      return QObject::tr( "St dev (sample)" );
    case Min:
      return QObject::tr( "Minimum" );
    case Max:
      return QObject::tr( "Maximum" );
    case Range:
      return QObject::tr( "Range" );
    case Minority:
      return QObject::tr( "Minority" );
    case Majority:
      return QObject::tr( "Majority" );
    case Variety:
      return QObject::tr( "Variety" );
    case FirstQuartile:
      return QObject::tr( "Q1" );
    case ThirdQuartile:
      return QObject::tr( "Q3" );
    case InterQuartileRange:
      return QObject::tr( "IQR" );
    case All:
      break;
  }
  return QString();
}
