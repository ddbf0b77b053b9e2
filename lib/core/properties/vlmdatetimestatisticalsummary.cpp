/*
 * Gathers count, extremes and distinct values of date-times in a single pass. addValue() sorts
 * each variant into a date-time or a missing value, and addDateTime() updates the running results,
 * so they can be read after any value. Distinct values are collected under a flag, which therefore
 * has to be set before values are added.
 */
#include "vlmdatetimestatisticalsummary.h"

#include <QObject>

VlmDateTimeStatisticalSummary::VlmDateTimeStatisticalSummary( VlmDateTimeStatisticalSummary::Statistics stats )
  : mStatistics( stats )
{
  reset();
}

void VlmDateTimeStatisticalSummary::reset()
{
  mCount = 0;
  mValues.clear();
  mCountMissing = 0;
  mMin = QDateTime();
  mMax = QDateTime();
}

void VlmDateTimeStatisticalSummary::calculate( const QVariantList &values )
{
  reset();
  for ( const QVariant &value : values )
    addValue( value );
  finalize();
}

void VlmDateTimeStatisticalSummary::addValue( const QVariant &value )
{
  if ( !value.isValid() || value.isNull() )
  {
    mCountMissing++;
    return;
  }
  switch ( value.type() )
  {
    case QVariant::DateTime:
      addDateTime( value.toDateTime() );
      return;
    case QVariant::Date:
      addDateTime( QDateTime( value.toDate(), QTime( 0, 0 ) ) );
      return;
    case QVariant::String:
      // Text that does not parse yields an invalid date-time, which addDateTime() counts as
      // missing.
      addDateTime( QDateTime::fromString( value.toString(), Qt::ISODate ) );
      return;
    default:
      mCountMissing++;
      return;
  }
}

void VlmDateTimeStatisticalSummary::addDateTime( const QDateTime &dateTime )
{
  if ( !dateTime.isValid() )
  {
    mCountMissing++;
    return;
  }
  // Storing the values costs memory for each distinct one, so it depends on the flag; without it
  // the distinct count stays 0. The other results are kept whatever the flags say.
  if ( mStatistics & CountDistinct )
    mValues.insert( dateTime );
  // An invalid minimum means that no value has come yet, so the first one becomes both minimum and
  // maximum.
  if ( !mMin.isValid() || dateTime < mMin )
    mMin = dateTime;
  if ( !mMax.isValid() || dateTime > mMax )
    mMax = dateTime;
  mCount++;
}

void VlmDateTimeStatisticalSummary::finalize()
{
  // Every result is kept up to date as the values are added.
}

QVariant VlmDateTimeStatisticalSummary::statistic( VlmDateTimeStatisticalSummary::Statistic stat ) const
{
  switch ( stat )
  {
    case Count:
      return mCount;
    case CountDistinct:
      return mValues.count();
    case CountMissing:
      return mCountMissing;
    case Min:
      return mMin;
    case Max:
      return mMax;
    case Range:
      // Derived on request from the minimum and maximum; fromValue() wraps the interval because
      // QVariant has no constructor for this type.
      return QVariant::fromValue( range() );
    case All:
      break;
  }
  return QVariant();
}

QString VlmDateTimeStatisticalSummary::displayName( VlmDateTimeStatisticalSummary::Statistic statistic )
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
      return QObject::tr( "Minimum (earliest)" );
    case Max:
      return QObject::tr( "Maximum (latest)" );
    case Range:
      return QObject::tr( "Range (interval)" );
    case All:
      break;
  }
  return QString();
}
