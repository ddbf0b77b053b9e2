#ifndef VLMEXPRESSIONVALUE_P_H
#define VLMEXPRESSIONVALUE_P_H

// Value conversions shared by the evaluator and the built-in functions. Not part of the
// library's interface.

#include "vlmexpression.h"
#include "vlmgeometry.h"
#include "vlminterval.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QVariant>

#include <cmath>

namespace VlmExpressionValue
{
  //! Three-valued truth.
  enum Tvl
  {
    False,
    True,
    Unknown
  };

  inline bool isNull( const QVariant &v )
  {
    // plain numbers carry their null flag in the variant itself: read it without a call
    const QVariant::Private &d = v.data_ptr();
    switch ( d.type )
    {
      case QMetaType::UnknownType:
        return true;
      case QMetaType::Int:
      case QMetaType::LongLong:
      case QMetaType::Double:
      case QMetaType::Bool:
        return d.is_null;
      default:
        return v.isNull();
    }
  }

  inline bool isIntType( const QVariant &v )
  {
    switch ( static_cast<int>( v.type() ) )
    {
      case QMetaType::Int:
      case QMetaType::UInt:
      case QMetaType::LongLong:
      case QMetaType::ULongLong:
      case QMetaType::Bool:
      case QMetaType::Short:
      case QMetaType::UShort:
      case QMetaType::Char:
      case QMetaType::SChar:
      case QMetaType::UChar:
      case QMetaType::Long:
      case QMetaType::ULong:
        return true;
      default:
        return false;
    }
  }

  inline bool isDoubleType( const QVariant &v )
  {
    const int t = static_cast<int>( v.type() );
    return t == QMetaType::Double || t == QMetaType::Float;
  }

  inline bool isNumeric( const QVariant &v ) { return isIntType( v ) || isDoubleType( v ); }

  inline bool isString( const QVariant &v ) { return v.type() == QVariant::String; }

  inline bool isDateTimeType( const QVariant &v )
  {
    const int t = static_cast<int>( v.type() );
    return t == QMetaType::QDateTime || t == QMetaType::QDate || t == QMetaType::QTime;
  }

  inline bool isInterval( const QVariant &v ) { return v.userType() == qMetaTypeId<VlmInterval>(); }
  inline bool isGeometry( const QVariant &v ) { return v.userType() == qMetaTypeId<VlmGeometry>(); }

  inline void setError( VlmExpression *parent, const QString &message )
  {
    if ( parent )
      parent->setEvalErrorString( message );
  }

  inline bool hasError( const VlmExpression *parent ) { return parent && parent->hasEvalError(); }

  //! A value shown in an error message.
  QString describe( const QVariant &v );

  double toDouble( const QVariant &v, VlmExpression *parent, bool *ok = nullptr );
  qlonglong toInt( const QVariant &v, VlmExpression *parent, bool *ok = nullptr );
  QString toString( const QVariant &v );
  Tvl toTvl( const QVariant &v, VlmExpression *parent );
  QDateTime toDateTime( const QVariant &v, VlmExpression *parent );
  // Milliseconds from one date-time to another. Local date-times are subtracted on the wall
  // clock, as Python's naive datetime and SQLite's date functions do: from a day before a
  // daylight-saving change to the same hour a day later is one day, not 23 or 25 hours.
  // Date-times with an offset or in UTC are compared on the UTC time line.
  qint64 msecsBetween( const QDateTime &from, const QDateTime &to );
  QDate toDate( const QVariant &v, VlmExpression *parent );
  QTime toTime( const QVariant &v, VlmExpression *parent );
  VlmInterval toInterval( const QVariant &v, VlmExpression *parent );
  VlmGeometry toGeometry( const QVariant &v, VlmExpression *parent );

  /*
   * Texts measured in characters (code points): a surrogate pair counts once, and positions
   * never fall between its two halves.
   */
  inline int characterCount( const QString &s )
  {
    int n = s.size();
    const QChar *c = s.constData();
    for ( int i = 0; i + 1 < s.size(); ++i )
      if ( c[i].isHighSurrogate() && c[i + 1].isLowSurrogate() )
      {
        --n;
        ++i;
      }
    return n;
  }

  //! The UTF-16 index at which character \a n (from 0) starts; the text's size beyond its end, 0 before it.
  inline int unitOffset( const QString &s, qlonglong n )
  {
    if ( n <= 0 )
      return 0;
    const QChar *c = s.constData();
    int i = 0;
    for ( qlonglong k = 0; k < n && i < s.size(); ++k )
      i += ( c[i].isHighSurrogate() && i + 1 < s.size() && c[i + 1].isLowSurrogate() ) ? 2 : 1;
    return i;
  }

  //! The character position (from 0) of UTF-16 index \a offset.
  inline int characterIndex( const QString &s, int offset ) { return characterCount( s.left( offset ) ); }

  //! Whether a string value reads as a number.
  bool stringIsNumber( const QString &s, double *value = nullptr );

  /*
   * Values of the evaluator's hot paths. Plain numbers live inside the variant (no shared
   * data, no handler): they are made and copied by writing the variant's own fields, which
   * saves a call into the variant's type handlers per value.
   */
  inline QVariant intValue( int i )
  {
    QVariant v;
    QVariant::Private &d = v.data_ptr();
    d.data.i = i;
    d.type = QMetaType::Int;
    d.is_null = false;
    return v;
  }

  inline QVariant copyValue( const QVariant &v )
  {
    const QVariant::Private &s = v.data_ptr();
    if ( !s.is_shared && ( s.type == QMetaType::Int || s.type == QMetaType::Double || s.type == QMetaType::LongLong
                           || s.type == QMetaType::Bool || s.type == QMetaType::UnknownType ) )
    {
      QVariant copy;
      copy.data_ptr() = s;
      return copy;
    }
    return v;
  }

  inline QVariant tvlValue( Tvl t )
  {
    if ( t == Unknown )
      return QVariant();
    return intValue( t == True ? 1 : 0 );
  }
  inline QVariant boolValue( bool b ) { return intValue( b ? 1 : 0 ); }

  //! The SQL LIKE pattern as an anchored regular expression text (% any run, _ one character, \ escapes).
  QString likePatternToRegexp( const QString &pattern );

  /*
   * The order of two numbers: -1, 0, 1, or Unordered when one is NaN (which equals nothing,
   * and is neither smaller nor larger than anything). Integers compare exactly, and an integer
   * against a double compares by value, without rounding the integer to a double first.
   */
  constexpr int Unordered = 2;

  inline int compareNumbers( qlonglong a, qlonglong b ) { return a < b ? -1 : a > b ? 1 : 0; }

  inline int compareNumbers( double a, double b )
  {
    if ( a < b )
      return -1;
    if ( a > b )
      return 1;
    return a == b ? 0 : Unordered;
  }

  inline int compareNumbers( qlonglong a, double b )
  {
    if ( std::isnan( b ) )
      return Unordered;
    // 2^63 and beyond, -2^63 and below: outside every 64-bit integer's reach
    if ( b >= 9223372036854775808.0 )
      return -1;
    if ( b < -9223372036854775808.0 )
      return 1;
    const double whole = std::trunc( b );
    const qlonglong w = static_cast<qlonglong>( whole ); // exact: |whole| < 2^63
    if ( a != w )
      return a < w ? -1 : 1;
    return b > whole ? -1 : b < whole ? 1 : 0;
  }

  inline int compareNumbers( double a, qlonglong b )
  {
    const int c = compareNumbers( b, a );
    return c == Unordered ? c : -c;
  }

  //! Compares two non-null values: -1, 0, 1 or Unordered; \a ok false when they cannot be ordered.
  int compare( const QVariant &a, const QVariant &b, VlmExpression *parent, bool *ok );
}

#endif // VLMEXPRESSIONVALUE_P_H
