/*
 * Writes coordinates as text, either as plain decimal numbers or as degrees with optional minutes,
 * seconds and hemisphere letter. The public functions send the pair format straight to number()
 * and the angle formats to degrees(), which settles wrapping, sign and suffix before it splits the
 * value. Rounding is done before the parts are put together, so that minutes or seconds never show
 * as 60.
 */
#include "vlmcoordinateformatter.h"
#include "vlmpointxy.h"

#include <algorithm>
#include <cmath>

namespace
{
  QString number( double v, int precision )
  {
    // At precision 2, -0.004 comes out as "-0.00" and loses its minus sign here.
    QString text = QString::number( v, 'f', std::max( 0, std::min( precision, 20 ) ) );
    // a negative value that rounds to zero is written as zero
    if ( text.startsWith( QLatin1Char( '-' ) ) && std::all_of( text.cbegin() + 1, text.cend(), []( QChar c ) { return !c.isDigit() || c == QLatin1Char( '0' ); } ) )
      text.remove( 0, 1 );
    return text;
  }

  //! True when the text holds no digit but zeros.
  bool allZeros( const QString &text )
  {
    for ( const QChar c : text )
    {
      if ( c.isDigit() && c != QLatin1Char( '0' ) )
        return false;
    }
    return true;
  }

  //! True when the magnitude \a a of an angle is written as zero in the format at the precision.
  bool showsAsZero( double a, VlmCoordinateFormatter::Format format, int precision )
  {
    switch ( format )
    {
      case VlmCoordinateFormatter::FormatDegreesMinutes:
        return a < 1.0 && allZeros( number( a * 60.0, precision ) ) ;
      case VlmCoordinateFormatter::FormatDegreesMinutesSeconds:
        return a < 1.0 / 60.0 && allZeros( number( a * 3600.0, precision ) );
      default:
        return allZeros( number( a, precision ) );
    }
  }

  QString degrees( double value, bool isX, VlmCoordinateFormatter::Format format, int precision, VlmCoordinateFormatter::FormatFlags flags )
  {
    // Infinity and NaN have no whole degrees to split off, and converting them to int is
    // undefined.
    if ( !std::isfinite( value ) )
      return QString::number( value );
    precision = std::max( 0, std::min( precision, 20 ) );
    const bool useSuffix = flags.testFlag( VlmCoordinateFormatter::FlagDegreesUseStringSuffix );
    const bool pad = flags.testFlag( VlmCoordinateFormatter::FlagDegreesPadMinutesSeconds );

    double v = value;
    if ( isX )
    {
      // wrap longitudes to [-180, 180]
      if ( v > 180.0 || v < -180.0 )
        v = std::fmod( std::fmod( v + 180.0, 360.0 ) + 360.0, 360.0 ) - 180.0;
    }
    const double a = std::fabs( v );
    // a value that shows as zero at this precision has no sign and no hemisphere
    const bool negative = v < 0 && !showsAsZero( a, format, precision );
    QString suffix;
    if ( useSuffix && a > 0 && ( negative || !showsAsZero( a, format, precision ) ) )
      suffix = isX ? ( negative ? QStringLiteral( "W" ) : QStringLiteral( "E" ) ) : ( negative ? QStringLiteral( "S" ) : QStringLiteral( "N" ) );
    // The letter W or S already tells the direction, so the minus sign is written only without a
    // suffix.
    const QString sign = ( negative && !suffix.isEmpty() ) ? QString() : ( negative ? QStringLiteral( "-" ) : QString() );

    switch ( format )
    {
      case VlmCoordinateFormatter::FormatDecimalDegrees:
        return sign + number( a, precision ) + QStringLiteral( "°" ) + suffix;

      case VlmCoordinateFormatter::FormatDegreesMinutes:
      {
        int deg = static_cast<int>( a );
        double minutes = ( a - deg ) * 60.0;
        const double rounded = std::round( minutes * std::pow( 10.0, precision ) ) / std::pow( 10.0, precision );
        // Rounding can fill up the minute. At precision 2, 12.99999 has 59.9994 minutes, which
        // round to 60, so 13°0.00′ is written.
        if ( rounded >= 60.0 )
        {
          deg += 1;
          minutes = 0.0;
        }
        else
          minutes = rounded;
        QString m = number( minutes, precision );
        // The padding test sees the rounded value: 9.996 has become 10 by now and gets no extra
        // zero.
        if ( pad && minutes < 10 )
          m.prepend( QLatin1Char( '0' ) );
        return sign + QString::number( deg ) + QStringLiteral( "°" ) + m + QStringLiteral( "′" ) + suffix;
      }

      case VlmCoordinateFormatter::FormatDegreesMinutesSeconds:
      {
        int deg = static_cast<int>( a );
        int minutes = static_cast<int>( ( a - deg ) * 60.0 );
        double seconds = ( a - deg ) * 3600.0 - minutes * 60.0;
        seconds = std::round( seconds * std::pow( 10.0, precision ) ) / std::pow( 10.0, precision );
        // Seconds must carry before minutes, since that carry may itself fill the minutes. At
        // precision 2, 12.9999999 has 59 minutes and 59.99964 seconds; these become 60 minutes,
        // then 13°0′0.00″.
        if ( seconds >= 60.0 )
        {
          seconds = 0.0;
          minutes += 1;
        }
        if ( minutes >= 60 )
        {
          minutes = 0;
          deg += 1;
        }
        QString m = QString::number( minutes );
        QString s = number( seconds, precision );
        if ( pad && minutes < 10 )
          m.prepend( QLatin1Char( '0' ) );
        if ( pad && seconds < 10 )
          s.prepend( QLatin1Char( '0' ) );
        return sign + QString::number( deg ) + QStringLiteral( "°" ) + m + QStringLiteral( "′" ) + s + QStringLiteral( "″" ) + suffix;
      }

      case VlmCoordinateFormatter::FormatPair:
        break;
    }
    return number( value, precision );
  }
}

QString VlmCoordinateFormatter::formatX( double x, Format format, int precision, FormatFlags flags )
{
  if ( format == FormatPair )
    return number( x, precision );
  return degrees( x, true, format, precision, flags );
}

QString VlmCoordinateFormatter::formatY( double y, Format format, int precision, FormatFlags flags )
{
  if ( format == FormatPair )
    return number( y, precision );
  return degrees( y, false, format, precision, flags );
}

QString VlmCoordinateFormatter::format( const VlmPointXY &point, Format format, int precision, FormatFlags flags )
{
  if ( format == FormatPair )
    return asPair( point.x(), point.y(), precision );
  return formatX( point.x(), format, precision, flags ) + QLatin1Char( ',' ) + formatY( point.y(), format, precision, flags );
}

QString VlmCoordinateFormatter::asPair( double x, double y, int precision )
{
  return number( x, precision ) + QLatin1Char( ',' ) + number( y, precision );
}
