#ifndef VLMNUMBERFORMAT_P_H
#define VLMNUMBERFORMAT_P_H

// Internal helpers of the geometry area: number texts of coordinates.

#include <QString>

#include <charconv>
#include <cmath>

namespace VlmNumberFormat
{
  //! Decimals beyond what a double holds add nothing; very large counts break Qt's formatting.
  inline int clampDecimals( int decimals )
  {
    return decimals < 0 ? 0 : ( decimals > 20 ? 20 : decimals );
  }

  /**
   * Text of \a value: with \a precision < 0 the shortest text that reads back as the same
   * double; otherwise fixed notation with \a precision decimals, trailing zeros removed.
   * Infinities read "inf"/"-inf", NaN "nan".
   */
  inline QString toString( double value, int precision = -1 )
  {
    if ( std::isnan( value ) )
      return QStringLiteral( "nan" );
    if ( std::isinf( value ) )
      return value > 0 ? QStringLiteral( "inf" ) : QStringLiteral( "-inf" );
    if ( precision < 0 )
    {
      char buf[64];
      auto res = std::to_chars( buf, buf + sizeof( buf ), value );
      QString s = QString::fromLatin1( buf, static_cast<int>( res.ptr - buf ) );
      // prefer plain notation for the usual coordinate magnitudes
      if ( s.contains( QLatin1Char( 'e' ) ) && std::fabs( value ) >= 1e-5 && std::fabs( value ) < 1e17 )
      {
        res = std::to_chars( buf, buf + sizeof( buf ), value, std::chars_format::fixed );
        s = QString::fromLatin1( buf, static_cast<int>( res.ptr - buf ) );
      }
      return s;
    }
    QString s = QString::number( value, 'f', clampDecimals( precision ) );
    if ( s.contains( QLatin1Char( '.' ) ) )
    {
      int end = s.size();
      while ( end > 0 && s.at( end - 1 ) == QLatin1Char( '0' ) )
        --end;
      if ( end > 0 && s.at( end - 1 ) == QLatin1Char( '.' ) )
        --end;
      s.truncate( end );
    }
    if ( s == QLatin1String( "-0" ) )
      s = QStringLiteral( "0" );
    return s;
  }
}

#endif // VLMNUMBERFORMAT_P_H
