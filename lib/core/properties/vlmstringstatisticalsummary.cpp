/*
 * Summarises strings as they arrive: addString() updates the count, extremes, lengths and distinct
 * set, and addValue() turns variants into text for it. Only the mean length waits for finalize().
 * The flags control just the distinct set, which is filled while adding, so CountDistinct has to
 * be selected before the first string.
 */
#include "vlmstringstatisticalsummary.h"

#include <QObject>

#include <limits>

VlmStringStatisticalSummary::VlmStringStatisticalSummary( VlmStringStatisticalSummary::Statistics stats )
  : mStatistics( stats )
{
  reset();
}

void VlmStringStatisticalSummary::reset()
{
  mCount = 0;
  mValues.clear();
  mCountMissing = 0;
  mMin.clear();
  mMax.clear();
  mMinLength = 0;
  mMaxLength = 0;
  mSumLengths = 0;
  mMeanLength = std::numeric_limits<double>::quiet_NaN();
}

void VlmStringStatisticalSummary::calculate( const QStringList &values )
{
  reset();
  for ( const QString &string : values )
    addString( string );
  finalize();
}

void VlmStringStatisticalSummary::calculateFromVariants( const QVariantList &values )
{
  reset();
  for ( const QVariant &value : values )
    addValue( value );
  finalize();
}

void VlmStringStatisticalSummary::addString( const QString &string )
{
  if ( string.isEmpty() )
  {
    mCountMissing++;
    return;
  }
  const int length = string.length();
  // The first string seeds the extremes. Otherwise the empty minimum would sort before every
  // string and the shortest length would stay 0.
  if ( mCount == 0 )
  {
    mMin = mMax = string;
    mMinLength = mMaxLength = length;
  }
  else
  {
    // QString compares by character code, not by locale, so "Zebra" comes before "apple".
    if ( string < mMin )
      mMin = string;
    if ( string > mMax )
      mMax = string;
    mMinLength = std::min( mMinLength, length );
    mMaxLength = std::max( mMaxLength, length );
  }
  mCount++;
  mSumLengths += length;
  // The set keeps a copy of each different string, a cost that is skipped when the statistic is
  // not wanted.
  if ( mStatistics & CountDistinct )
    mValues.insert( string );
}

void VlmStringStatisticalSummary::addValue( const QVariant &value )
{
  if ( !value.isValid() || value.isNull() || !value.canConvert<QString>() )
  {
    mCountMissing++;
    return;
  }
  // Text that turns out empty is counted as missing by addString(), so each variant is counted
  // once.
  addString( value.toString() );
}

void VlmStringStatisticalSummary::finalize()
{
  // The cast avoids integer division: lengths 2 and 3 give 2.5, not 2. Without strings the mean is
  // NaN.
  mMeanLength = mCount > 0 ? static_cast<double>( mSumLengths ) / mCount : std::numeric_limits<double>::quiet_NaN();
}

QVariant VlmStringStatisticalSummary::statistic( VlmStringStatisticalSummary::Statistic stat ) const
{
  switch ( stat )
  {
    case Count:
      return mCount;
    case CountDistinct:
      return mValues.count();
    case CountMissing:
      return mCountMissing;
    // When no string was added, the extremes are null strings and the lengths 0, still inside
    // valid variants.
    case Min:
      return mMin;
    case Max:
      return mMax;
    case MinimumLength:
      return mMinLength;
    case MaximumLength:
      return mMaxLength;
    case MeanLength:
      return mMeanLength;
    case All:
      break;
  }
  return QVariant();
}

QString VlmStringStatisticalSummary::displayName( VlmStringStatisticalSummary::Statistic statistic )
{
  switch ( statistic )
  {
    case Count:
      return QObject::tr( "Count" );
    case CountDistinct:
      return QObject::tr( "Count (distinct)" );
    case CountMissing:
      return QObject::tr( "Count (missing)" );
    case Min:
      return QObject::tr( "Minimum" );
    case Max:
      return QObject::tr( "Maximum" );
    case MinimumLength:
      return QObject::tr( "Minimum length" );
    case MaximumLength:
      return QObject::tr( "Maximum length" );
    case MeanLength:
      return QObject::tr( "Mean length" );
    case All:
      break;
  }
  return QString();
}
