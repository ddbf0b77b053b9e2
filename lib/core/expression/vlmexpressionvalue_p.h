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
  QDate toDate( const QVariant &v, VlmExpression *parent );
  QTime toTime( const QVariant &v, VlmExpression *parent );
  VlmInterval toInterval( const QVariant &v, VlmExpression *parent );
  VlmGeometry toGeometry( const QVariant &v, VlmExpression *parent );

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

  //! Compares two non-null values: -1, 0 or 1; \a ok false when they cannot be ordered.
  int compare( const QVariant &a, const QVariant &b, VlmExpression *parent, bool *ok );
}

#endif // VLMEXPRESSIONVALUE_P_H
