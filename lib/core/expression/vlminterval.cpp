/*
 * Compares durations and reads them from text, keeping each as a number of seconds beside a
 * validity flag. Parsing tries a plain number first, then a run of number and unit pairs whose
 * seconds are added up. Text that fits neither form gives the default, invalid interval, so the
 * flag tells a failure from a real zero.
 */
#include "vlminterval.h"

#include <QRegularExpression>

#include <cmath>

VlmInterval::VlmInterval( double seconds )
  : mSeconds( seconds )
  , mValid( true )
{
}

bool VlmInterval::operator==( const VlmInterval &other ) const
{
  if ( !mValid && !other.mValid )
    return true;
  if ( mValid != other.mValid )
    return false;
  // The tolerance makes equality non-transitive: 0 and 0.0016 both equal 0.0008 but not each
  // other.
  return std::fabs( mSeconds - other.mSeconds ) < 0.001;
}

VlmInterval VlmInterval::fromString( const QString &string )
{
  const QString text = string.trimmed();
  if ( text.isEmpty() )
    return VlmInterval();

  bool isNumber = false;
  const double plain = text.toDouble( &isNumber );
  if ( isNumber )
    return VlmInterval( plain );

  struct Unit
  {
    const char *names;
    double factor;
  };
  // Each unit: its names separated by '|', singular and plural forms.
  static const Unit units[] =
  {
    { "second|seconds|sec|secs|s", 1 },
    { "minute|minutes|min|mins", MINUTE },
    { "hour|hours|h|hr|hrs", HOUR },
    { "day|days|d", DAY },
    { "week|weeks|wk|wks", WEEKS },
    { "month|months|mon|mons", MONTHS },
    { "year|years|yr|yrs|y", YEARS },
  };

  static const QRegularExpression part( QStringLiteral( "\\s*([-+]?(?:\\d+(?:\\.\\d*)?|\\.\\d+))\\s*([a-zA-Z]+)\\s*,?" ) );
  double seconds = 0;
  int pos = 0;
  bool any = false;
  while ( pos < text.length() )
  {
    // Anchoring at pos makes each pair start where the last one ended, so stray text fails the
    // parse instead of being skipped. "1 day 2 hours" adds 86400 and 7200 to give 93600.
    const QRegularExpressionMatch m = part.match( text, pos, QRegularExpression::NormalMatch, QRegularExpression::AnchoredMatchOption );
    if ( !m.hasMatch() )
      return VlmInterval();
    const double value = m.captured( 1 ).toDouble();
    const QString unitName = m.captured( 2 ).toLower();
    bool found = false;
    for ( const Unit &u : units )
    {
      const QStringList names = QString::fromLatin1( u.names ).split( '|' );
      if ( names.contains( unitName ) )
      {
        seconds += value * u.factor;
        found = true;
        break;
      }
    }
    if ( !found )
      return VlmInterval();
    any = true;
    pos = m.capturedEnd( 0 );
  }
  if ( !any )
    return VlmInterval();
  return VlmInterval( seconds );
}
