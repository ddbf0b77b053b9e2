#include "vlmexpressionvalue_p.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace VlmExpressionValue
{
  QString describe( const QVariant &v )
  {
    if ( isNull( v ) )
      return QStringLiteral( "NULL" );
    if ( isGeometry( v ) )
      return QStringLiteral( "<geometry>" );
    return toString( v );
  }

  bool stringIsNumber( const QString &s, double *value )
  {
    bool ok = false;
    const double d = QLocale::c().toDouble( s.trimmed(), &ok );
    if ( ok && value )
      *value = d;
    return ok;
  }

  double toDouble( const QVariant &v, VlmExpression *parent, bool *ok )
  {
    if ( ok )
      *ok = true;
    if ( isDoubleType( v ) )
      return v.toDouble();
    if ( isIntType( v ) )
      return static_cast<double>( v.toLongLong() );
    if ( isString( v ) )
    {
      double d = 0;
      if ( stringIsNumber( v.toString(), &d ) )
        return d;
    }
    else if ( isInterval( v ) )
    {
      const VlmInterval i = v.value<VlmInterval>();
      if ( i.isValid() )
        return i.seconds();
    }
    if ( ok )
      *ok = false;
    setError( parent, QStringLiteral( "Cannot convert '%1' to double" ).arg( describe( v ) ) );
    return std::numeric_limits<double>::quiet_NaN();
  }

  qlonglong toInt( const QVariant &v, VlmExpression *parent, bool *ok )
  {
    if ( ok )
      *ok = true;
    if ( isIntType( v ) )
      return v.toLongLong();
    bool good = false;
    double d = 0;
    if ( isDoubleType( v ) )
    {
      d = v.toDouble();
      good = true;
    }
    else if ( isString( v ) )
    {
      bool intOk = false;
      const qlonglong i = v.toString().trimmed().toLongLong( &intOk );
      if ( intOk )
        return i;
      good = stringIsNumber( v.toString(), &d );
    }
    if ( good && std::isfinite( d ) && std::fabs( d ) < 9.2e18 )
      return static_cast<qlonglong>( std::round( d ) );
    if ( ok )
      *ok = false;
    setError( parent, QStringLiteral( "Cannot convert '%1' to int" ).arg( describe( v ) ) );
    return 0;
  }

  QString toString( const QVariant &v )
  {
    if ( isNull( v ) )
      return QString();
    switch ( static_cast<int>( v.type() ) )
    {
      case QMetaType::Double:
      case QMetaType::Float:
      {
        const double d = v.toDouble();
        if ( std::isfinite( d ) && d == std::floor( d ) && std::fabs( d ) < 1e15 )
          return QString::number( static_cast<qlonglong>( d ) );
        return QString::number( d, 'g', QLocale::FloatingPointShortest );
      }
      case QMetaType::Bool:
        return v.toBool() ? QStringLiteral( "true" ) : QStringLiteral( "false" );
      case QMetaType::QDateTime:
        return v.toDateTime().toString( Qt::ISODate );
      case QMetaType::QDate:
        return v.toDate().toString( Qt::ISODate );
      case QMetaType::QTime:
        return v.toTime().toString( Qt::ISODate );
      default:
        break;
    }
    if ( isGeometry( v ) )
      return v.value<VlmGeometry>().asWkt();
    if ( isInterval( v ) )
      return QString::number( v.value<VlmInterval>().seconds(), 'g', QLocale::FloatingPointShortest );
    return v.toString();
  }

  Tvl toTvl( const QVariant &v, VlmExpression *parent )
  {
    if ( isNull( v ) )
      return Unknown;
    if ( v.type() == QVariant::Bool )
      return v.toBool() ? True : False;
    if ( isIntType( v ) )
      return v.toLongLong() != 0 ? True : False;
    if ( isDoubleType( v ) )
      return v.toDouble() != 0.0 ? True : False;
    if ( isString( v ) )
    {
      const QString s = v.toString().trimmed();
      double d = 0;
      if ( stringIsNumber( s, &d ) )
        return d != 0.0 ? True : False;
      if ( s.compare( QLatin1String( "true" ), Qt::CaseInsensitive ) == 0 )
        return True;
      if ( s.compare( QLatin1String( "false" ), Qt::CaseInsensitive ) == 0 || s.isEmpty() )
        return False;
    }
    else if ( isGeometry( v ) )
      return v.value<VlmGeometry>().isNull() ? False : True;
    else if ( isInterval( v ) )
      return v.value<VlmInterval>().isValid() && v.value<VlmInterval>().seconds() != 0 ? True : False;
    else if ( isDateTimeType( v ) )
      return True;
    setError( parent, QStringLiteral( "Cannot convert '%1' to boolean" ).arg( describe( v ) ) );
    return Unknown;
  }

  QDateTime toDateTime( const QVariant &v, VlmExpression *parent )
  {
    QDateTime dt;
    switch ( static_cast<int>( v.type() ) )
    {
      case QMetaType::QDateTime:
        dt = v.toDateTime();
        break;
      case QMetaType::QDate:
        dt = QDateTime( v.toDate(), QTime( 0, 0 ) );
        break;
      case QMetaType::QString:
      {
        const QString s = v.toString().trimmed();
        dt = QDateTime::fromString( s, Qt::ISODateWithMs );
        if ( !dt.isValid() )
          dt = QDateTime::fromString( s, Qt::ISODate );
        if ( !dt.isValid() )
        {
          const QDate d = QDate::fromString( s, Qt::ISODate );
          if ( d.isValid() )
            dt = QDateTime( d, QTime( 0, 0 ) );
        }
        break;
      }
      default:
        break;
    }
    if ( !dt.isValid() )
      setError( parent, QStringLiteral( "Cannot convert '%1' to DateTime" ).arg( describe( v ) ) );
    return dt;
  }

  QDate toDate( const QVariant &v, VlmExpression *parent )
  {
    if ( v.type() == QVariant::Date )
      return v.toDate();
    if ( v.type() == QVariant::String )
    {
      const QDate d = QDate::fromString( v.toString().trimmed(), Qt::ISODate );
      if ( d.isValid() )
        return d;
    }
    if ( v.type() == QVariant::DateTime || v.type() == QVariant::String )
    {
      const QDateTime dt = toDateTime( v, nullptr );
      if ( dt.isValid() )
        return dt.date();
    }
    setError( parent, QStringLiteral( "Cannot convert '%1' to Date" ).arg( describe( v ) ) );
    return QDate();
  }

  QTime toTime( const QVariant &v, VlmExpression *parent )
  {
    if ( v.type() == QVariant::Time )
      return v.toTime();
    if ( v.type() == QVariant::DateTime )
      return v.toDateTime().time();
    if ( v.type() == QVariant::String )
    {
      QTime t = QTime::fromString( v.toString().trimmed(), Qt::ISODateWithMs );
      if ( !t.isValid() )
        t = QTime::fromString( v.toString().trimmed(), Qt::ISODate );
      if ( t.isValid() )
        return t;
      const QDateTime dt = toDateTime( v, nullptr );
      if ( dt.isValid() )
        return dt.time();
    }
    setError( parent, QStringLiteral( "Cannot convert '%1' to Time" ).arg( describe( v ) ) );
    return QTime();
  }

  VlmInterval toInterval( const QVariant &v, VlmExpression *parent )
  {
    if ( isInterval( v ) )
      return v.value<VlmInterval>();
    VlmInterval i;
    if ( isString( v ) )
      i = VlmInterval::fromString( v.toString() );
    else if ( isNumeric( v ) )
      i = VlmInterval( v.toDouble() );
    if ( !i.isValid() )
      setError( parent, QStringLiteral( "Cannot convert '%1' to interval" ).arg( describe( v ) ) );
    return i;
  }

  VlmGeometry toGeometry( const QVariant &v, VlmExpression *parent )
  {
    if ( isGeometry( v ) )
      return v.value<VlmGeometry>();
    setError( parent, QStringLiteral( "Cannot convert to geometry" ) );
    return VlmGeometry();
  }

  QString likePatternToRegexp( const QString &pattern )
  {
    QString re;
    re.reserve( pattern.size() * 2 + 4 );
    re += QLatin1String( "\\A(?:" );
    // a character is a code point: the two halves of a surrogate pair are escaped together
    auto character = [&pattern]( int i ) {
      const bool pair = pattern.at( i ).isHighSurrogate() && i + 1 < pattern.size() && pattern.at( i + 1 ).isLowSurrogate();
      return pattern.mid( i, pair ? 2 : 1 );
    };
    for ( int i = 0; i < pattern.size(); ++i )
    {
      const QChar c = pattern.at( i );
      if ( c == '\\' && i + 1 < pattern.size() )
      {
        const QString escaped = character( i + 1 );
        re += QRegularExpression::escape( escaped );
        i += escaped.size();
      }
      else if ( c == '%' )
      {
        // a run of % matches what one matches; each more .* multiplies the backtracking of a
        // failed match (a few thousand of them never finished)
        re += QLatin1String( ".*" );
        while ( i + 1 < pattern.size() && pattern.at( i + 1 ) == '%' )
          ++i;
      }
      else if ( c == '_' )
        re += QLatin1Char( '.' );
      else
      {
        const QString literal = character( i );
        re += QRegularExpression::escape( literal );
        i += literal.size() - 1;
      }
    }
    re += QLatin1String( ")\\z" );
    return re;
  }

  int compare( const QVariant &a, const QVariant &b, VlmExpression *parent, bool *ok )
  {
    *ok = true;
    // numbers: both numeric, or one numeric and the other a string that reads as a number
    const bool an = isNumeric( a ), bn = isNumeric( b );
    const bool ai = isIntType( a ), bi = isIntType( b );
    if ( an && bn )
    {
      if ( ai && bi )
        return compareNumbers( a.toLongLong(), b.toLongLong() );
      if ( ai )
        return compareNumbers( a.toLongLong(), b.toDouble() );
      if ( bi )
        return compareNumbers( a.toDouble(), b.toLongLong() );
      return compareNumbers( a.toDouble(), b.toDouble() );
    }
    double x = 0, y = 0;
    if ( an && isString( b ) && stringIsNumber( b.toString(), &y ) )
      return ai ? compareNumbers( a.toLongLong(), y ) : compareNumbers( a.toDouble(), y );
    if ( bn && isString( a ) && stringIsNumber( a.toString(), &x ) )
      return bi ? compareNumbers( x, b.toLongLong() ) : compareNumbers( x, b.toDouble() );
    if ( isDateTimeType( a ) || isDateTimeType( b ) )
    {
      if ( a.type() == QVariant::Time || b.type() == QVariant::Time )
      {
        const QTime ta = toTime( a, parent ), tb = toTime( b, parent );
        if ( !ta.isValid() || !tb.isValid() )
        {
          *ok = false;
          return 0;
        }
        return ta < tb ? -1 : ta > tb ? 1 : 0;
      }
      const QDateTime da = toDateTime( a, parent ), db = toDateTime( b, parent );
      if ( !da.isValid() || !db.isValid() )
      {
        *ok = false;
        return 0;
      }
      return da < db ? -1 : da > db ? 1 : 0;
    }
    if ( isInterval( a ) && isInterval( b ) )
    {
      const double sa = a.value<VlmInterval>().seconds(), sb = b.value<VlmInterval>().seconds();
      return sa < sb ? -1 : sa > sb ? 1 : 0;
    }
    if ( isGeometry( a ) || isGeometry( b ) )
    {
      if ( isGeometry( a ) && isGeometry( b ) )
        return a.value<VlmGeometry>().equals( b.value<VlmGeometry>() ) ? 0 : 1;
      *ok = false;
      setError( parent, QStringLiteral( "Cannot compare a geometry with '%1'" ).arg( describe( isGeometry( a ) ? b : a ) ) );
      return 0;
    }
    const int c = QString::compare( toString( a ), toString( b ) );
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }
}
