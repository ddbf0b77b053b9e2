#include "vlmexpressionvalue_p.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace
{
  // ISO 8601 text, read strictly: the whole text must be a date, a time or a date and time,
  // every field in its range (hours 0-23, minutes and seconds 0-59, offsets under 24 hours),
  // as Python's fromisoformat reads the same forms. Qt's own ISO parser takes a valid prefix
  // and ignores what follows, and turns a time it cannot read into midnight.

  bool parseIsoDate( const QString &text, QDate &date )
  {
    // Nine digits is the longest year that surely fits an int. The pattern only fixes the shape:
    // 2023-02-30 matches it and is refused by QDate::isValid() below.
    static const QRegularExpression re( QStringLiteral( "^([+-]?\\d{4,9})-(\\d{2})-(\\d{2})$" ) );
    const QRegularExpressionMatch m = re.match( text );
    if ( !m.hasMatch() )
      return false;
    date = QDate( m.captured( 1 ).toInt(), m.captured( 2 ).toInt(), m.captured( 3 ).toInt() );
    return date.isValid();
  }

  // HH, HH:MM, HH:MM:SS or HH:MM:SS.fff (any number of digits, cut to milliseconds)
  bool parseIsoTime( const QString &text, QTime &time )
  {
    // The optional groups are nested, so seconds can't appear without minutes, nor a fraction
    // without seconds. A group that took no part in the match is captured as empty and counts as 0
    // below.
    static const QRegularExpression re( QStringLiteral( "^(\\d{2})(?::(\\d{2})(?::(\\d{2})(?:[.,](\\d+))?)?)?$" ) );
    const QRegularExpressionMatch m = re.match( text );
    if ( !m.hasMatch() )
      return false;
    const int h = m.captured( 1 ).toInt(), mi = m.captured( 2 ).isEmpty() ? 0 : m.captured( 2 ).toInt(),
              sec = m.captured( 3 ).isEmpty() ? 0 : m.captured( 3 ).toInt();
    // Padding with zeros before cutting makes the digits a decimal fraction: "5" becomes "500",
    // 500 ms, not 5 ms. "1239" is cut to 123, never rounded, so the value can't spill into the
    // next second.
    const int ms = m.captured( 4 ).isEmpty() ? 0 : ( m.captured( 4 ) + QStringLiteral( "00" ) ).left( 3 ).toInt();
    if ( h > 23 || mi > 59 || sec > 59 )
      return false;
    time = QTime( h, mi, sec, ms );
    return time.isValid();
  }

  // Z, +HH, +HH:MM or +HHMM (and the same with -), strictly under 24 hours
  bool parseIsoOffset( const QString &text, int &seconds )
  {
    if ( text == QLatin1String( "Z" ) || text == QLatin1String( "z" ) )
    {
      seconds = 0;
      return true;
    }
    static const QRegularExpression re( QStringLiteral( "^([+-])(\\d{2})(?::?(\\d{2}))?$" ) );
    const QRegularExpressionMatch m = re.match( text );
    if ( !m.hasMatch() )
      return false;
    const int h = m.captured( 2 ).toInt(), mi = m.captured( 3 ).isEmpty() ? 0 : m.captured( 3 ).toInt();
    if ( h > 23 || mi > 59 )
      return false;
    // For "-0530" this gives -(5 * 3600 + 30 * 60) = -19800.
    seconds = ( h * 3600 + mi * 60 ) * ( m.captured( 1 ) == QLatin1String( "-" ) ? -1 : 1 );
    return true;
  }

  // Splits a trailing offset off a time text; false when the offset is malformed.
  bool splitOffset( const QString &text, QString &time, bool &hasOffset, int &offset )
  {
    hasOffset = false;
    int at = -1;
    // The scan runs from the end and stops before index 0, so a text that starts with a sign is
    // not split there; it goes whole to the time reader, which refuses it.
    for ( int i = text.length() - 1; i > 0; --i )
    {
      const QChar c = text.at( i );
      if ( c == QLatin1Char( '+' ) || c == QLatin1Char( '-' ) || c == QLatin1Char( 'Z' ) || c == QLatin1Char( 'z' ) )
      {
        at = i;
        break;
      }
    }
    time = text;
    // With no offset found, offset keeps the value the caller gave it; hasOffset tells the two
    // cases apart.
    if ( at < 0 )
      return true;
    hasOffset = true;
    time = text.left( at );
    return parseIsoOffset( text.mid( at ), offset );
  }

  // A date, or a date and a time separated by 'T' or a space, with an optional offset.
  // dateOnly is set when the text holds no time. error explains a text that is close to a
  // date and time but does not exist (a local time skipped by a daylight-saving change).
  bool parseIsoDateTime( const QString &text, QDateTime &result, bool *dateOnly, QString *error )
  {
    if ( dateOnly )
      *dateOnly = false;
    QDate date;
    // The first separator found splits the text. The date has to be cut off before the offset is
    // looked for, because splitOffset would take the hyphens of a date for the sign of an offset.
    int sep = text.indexOf( QLatin1Char( 'T' ) );
    if ( sep < 0 )
      sep = text.indexOf( QLatin1Char( 't' ) );
    if ( sep < 0 )
      sep = text.indexOf( QLatin1Char( ' ' ) );
    if ( sep < 0 )
    {
      if ( !parseIsoDate( text, date ) )
        return false;
      if ( dateOnly )
        *dateOnly = true;
      // A date alone stands for local midnight.
      result = QDateTime( date, QTime( 0, 0 ) );
      return result.isValid();
    }
    if ( !parseIsoDate( text.left( sep ), date ) )
      return false;
    QString timeText;
    bool hasOffset = false;
    int offset = 0;
    QTime time;
    if ( !splitOffset( text.mid( sep + 1 ), timeText, hasOffset, offset ) || !parseIsoTime( timeText, time ) )
      return false;
    if ( !hasOffset )
    {
      // Without an offset the text is a local time. This is the one case that fills error, since
      // the fields are all in range and a plain refusal would not tell the user why.
      result = QDateTime( date, time, Qt::LocalTime );
      if ( !result.isValid() && error )
        *error = QStringLiteral( "'%1' does not exist in the local time zone" ).arg( text );
    }
    else if ( offset == 0 && text.right( 1 ).compare( QLatin1String( "Z" ), Qt::CaseInsensitive ) == 0 )
      result = QDateTime( date, time, Qt::UTC );
    else
      result = QDateTime( date, time, Qt::OffsetFromUTC, offset );
    return result.isValid();
  }

  // Keeps to the form parseIsoDate reads: four digits at least, and a sign outside 0 to 9999. Year
  // 12024 starts "+12024-", year -44 starts "-0044-".
  QString isoDateText( const QDate &d )
  {
    const int y = d.year();
    if ( y >= 0 && y <= 9999 )
      return QStringLiteral( "%1-%2-%3" ).arg( y, 4, 10, QLatin1Char( '0' ) ).arg( d.month(), 2, 10, QLatin1Char( '0' ) ).arg( d.day(), 2, 10, QLatin1Char( '0' ) );
    // years beyond four digits carry their sign, as ISO 8601's expanded years do
    return QStringLiteral( "%1%2-%3-%4" ).arg( y < 0 ? QLatin1Char( '-' ) : QLatin1Char( '+' ) ).arg( std::abs( y ), 4, 10, QLatin1Char( '0' ) )
           .arg( d.month(), 2, 10, QLatin1Char( '0' ) ).arg( d.day(), 2, 10, QLatin1Char( '0' ) );
  }

  // HH:MM:SS, and .zzz when the time has milliseconds
  QString isoTimeText( const QTime &t )
  {
    return t.msec() ? t.toString( QStringLiteral( "HH:mm:ss.zzz" ) ) : t.toString( QStringLiteral( "HH:mm:ss" ) );
  }

  // The suffix carries the time spec: Z for UTC, a signed offset for a fixed offset or a time
  // zone, nothing for local time. A zone's name is not kept, only its offset at that moment.
  QString isoDateTimeText( const QDateTime &dt )
  {
    QString text = isoDateText( dt.date() ) + QLatin1Char( 'T' ) + isoTimeText( dt.time() );
    switch ( dt.timeSpec() )
    {
      case Qt::UTC:
        text += QLatin1Char( 'Z' );
        break;
      case Qt::OffsetFromUTC:
      case Qt::TimeZone:
      {
        const int off = dt.offsetFromUtc();
        // The sign is written separately, so hours and minutes are taken from the absolute value:
        // -19800 gives 5 and 30, written "-05:30".
        const int a = std::abs( off );
        text += QStringLiteral( "%1%2:%3" ).arg( off < 0 ? QLatin1Char( '-' ) : QLatin1Char( '+' ) )
                .arg( a / 3600, 2, 10, QLatin1Char( '0' ) ).arg( ( a % 3600 ) / 60, 2, 10, QLatin1Char( '0' ) );
        break;
      }
      default:
        break;
    }
    return text;
  }
}

namespace VlmExpressionValue
{
  // The form a value takes in error messages. Null is named here because toString() turns it into
  // an empty string, and a geometry is not spelled out as its WKT.
  QString describe( const QVariant &v )
  {
    if ( isNull( v ) )
      return QStringLiteral( "NULL" );
    if ( isGeometry( v ) )
      return QStringLiteral( "<geometry>" );
    return toString( v );
  }

  // Spaces around the number are allowed. When the text is no number, value is left untouched.
  bool stringIsNumber( const QString &s, double *value )
  {
    bool ok = false;
    // The C locale keeps the decimal point a dot whatever the user's locale is.
    const double d = QLocale::c().toDouble( s.trimmed(), &ok );
    if ( ok && value )
      *value = d;
    return ok;
  }

  // Gives NaN and an error when there is no number to be had. An interval counts as its seconds.
  // Integers beyond 2^53 may lose their last digits.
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
      // Read as an integer first, since going through a double would change large values:
      // "9007199254740993" would end in 2. Text such as "2.5" or "1e3" falls through to the
      // double.
      const qlonglong i = v.toString().trimmed().toLongLong( &intOk );
      if ( intOk )
        return i;
      good = stringIsNumber( v.toString(), &d );
    }
    // Casting a double outside the 64-bit range is undefined behaviour. The bound lies a little
    // under 2^63 (about 9.223e18), and NaN and the infinities are refused as well.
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
        // Whole numbers are written as integers, so 3.0 gives "3". Below 1e15 a double holds every
        // integer exactly and the cast can't overflow.
        if ( std::isfinite( d ) && d == std::floor( d ) && std::fabs( d ) < 1e15 )
          return QString::number( static_cast<qlonglong>( d ) );
        return QString::number( d, 'g', QLocale::FloatingPointShortest );
      }
      case QMetaType::Bool:
        return v.toBool() ? QStringLiteral( "true" ) : QStringLiteral( "false" );
      case QMetaType::QDateTime:
        return v.toDateTime().isValid() ? isoDateTimeText( v.toDateTime() ) : QString();
      case QMetaType::QDate:
        return v.toDate().isValid() ? isoDateText( v.toDate() ) : QString();
      case QMetaType::QTime:
        return v.toTime().isValid() ? isoTimeText( v.toTime() ) : QString();
      default:
        break;
    }
    if ( isGeometry( v ) )
      return v.value<VlmGeometry>().asWkt();
    if ( isInterval( v ) )
      return QString::number( v.value<VlmInterval>().seconds(), 'g', QLocale::FloatingPointShortest );
    return v.toString();
  }

  // Null gives Unknown without an error, while a value that has no truth value gives Unknown with
  // one.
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
      // Numbers are tried before the words, so "0" and "0.0" are False and "2.5" is True. Blank
      // text is False; other text, such as "abc", drops out of this branch to the error below.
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
    QString error;
    switch ( static_cast<int>( v.type() ) )
    {
      case QMetaType::QDateTime:
        dt = v.toDateTime();
        break;
      case QMetaType::QDate:
        dt = QDateTime( v.toDate(), QTime( 0, 0 ) );
        break;
      case QMetaType::QString:
        parseIsoDateTime( v.toString().trimmed(), dt, nullptr, &error );
        break;
      default:
        break;
    }
    // The reason given by the ISO reader, a skipped local time, wins over the general message.
    if ( !dt.isValid() )
      setError( parent, error.isEmpty() ? QStringLiteral( "Cannot convert '%1' to DateTime" ).arg( describe( v ) ) : error );
    return dt;
  }

  // Two local times are measured by the clock on the wall: both are relabelled as UTC, so noon to
  // noon across a daylight-saving change is 86400000 ms, not an hour more or less. If either side
  // has another time spec, the real time elapsed counts.
  qint64 msecsBetween( const QDateTime &from, const QDateTime &to )
  {
    if ( from.timeSpec() == Qt::LocalTime && to.timeSpec() == Qt::LocalTime )
      return QDateTime( from.date(), from.time(), Qt::UTC ).msecsTo( QDateTime( to.date(), to.time(), Qt::UTC ) );
    return from.msecsTo( to );
  }

  // The date is taken as written, in the value's own offset: "2024-01-01T23:00+05:00" gives
  // 2024-01-01 whatever the local zone.
  QDate toDate( const QVariant &v, VlmExpression *parent )
  {
    if ( v.type() == QVariant::Date )
      return v.toDate();
    if ( v.type() == QVariant::DateTime && v.toDateTime().isValid() )
      return v.toDateTime().date();
    if ( v.type() == QVariant::String )
    {
      // a date, or the date of a date and time
      QDateTime dt;
      QString error;
      if ( parseIsoDateTime( v.toString().trimmed(), dt, nullptr, &error ) )
        return dt.date();
      if ( !error.isEmpty() )
      {
        setError( parent, error );
        return QDate();
      }
    }
    setError( parent, QStringLiteral( "Cannot convert '%1' to Date" ).arg( describe( v ) ) );
    return QDate();
  }

  QTime toTime( const QVariant &v, VlmExpression *parent )
  {
    if ( v.type() == QVariant::Time )
      return v.toTime();
    if ( v.type() == QVariant::DateTime && v.toDateTime().isValid() )
      return v.toDateTime().time();
    if ( v.type() == QVariant::String )
    {
      // a time (an offset after it is read and left aside: a time value holds none), or the
      // time of a date and time
      const QString text = v.toString().trimmed();
      QString timeText;
      bool hasOffset = false;
      int offset = 0;
      QTime t;
      // A bare time is tried first. For "2024-01-01" the split takes "-01" as an offset and leaves
      // "2024-01", which is no time, so the text goes on to the date and time reader.
      if ( splitOffset( text, timeText, hasOffset, offset ) && parseIsoTime( timeText, t ) )
        return t;
      QDateTime dt;
      bool dateOnly = false;
      // A bare date is refused here; otherwise it would pass as midnight.
      if ( parseIsoDateTime( text, dt, &dateOnly, nullptr ) && !dateOnly )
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
    // an interval that is not finite ('inf', 'nan') is no interval
    if ( i.isValid() && !std::isfinite( i.seconds() ) )
      i = VlmInterval();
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

  // Turns a LIKE pattern into a regular expression that must match the whole text: a%%b_ becomes
  // \A(?:a.*b.)\z. The expression sets no options, so case sensitivity and whether a dot matches a
  // line break are up to whoever compiles it.
  QString likePatternToRegexp( const QString &pattern )
  {
    QString re;
    re.reserve( pattern.size() * 2 + 4 );
    re += QLatin1String( "\\A(?:" );
    // a character is a code point: the two halves of a surrogate pair are escaped together
    auto character = [&pattern]( int i ) {
      // Escaped one by one, the halves would get a backslash between them and no longer form a
      // character.
      const bool pair = pattern.at( i ).isHighSurrogate() && i + 1 < pattern.size() && pattern.at( i + 1 ).isLowSurrogate();
      return pattern.mid( i, pair ? 2 : 1 );
    };
    for ( int i = 0; i < pattern.size(); ++i )
    {
      const QChar c = pattern.at( i );
      // A backslash makes the next character literal, so \% matches a percent sign. One at the
      // very end has nothing to escape and is matched as itself.
      if ( c == '\\' && i + 1 < pattern.size() )
      {
        const QString escaped = character( i + 1 );
        re += QRegularExpression::escape( escaped );
        // Moves onto the last unit of the escaped character, and the loop's own step goes past it.
        // The literal branch subtracts 1 because it has no backslash to skip.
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

  // Returns -1, 0 or 1. ok must not be null, and when it comes back false the 0 returned does not
  // mean equal. The order of the tests matters: numbers, then dates and times, intervals,
  // geometries, and text for whatever remains.
  int compare( const QVariant &a, const QVariant &b, VlmExpression *parent, bool *ok )
  {
    *ok = true;
    // numbers: both numeric, or one numeric and the other a string that reads as a number
    const bool an = isNumeric( a ), bn = isNumeric( b );
    const bool ai = isIntType( a ), bi = isIntType( b );
    if ( an && bn )
    {
      // Integers are passed on as 64-bit integers rather than turned into doubles here, as
      // neighbours above 2^53 could become equal.
      if ( ai && bi )
        return compareNumbers( a.toLongLong(), b.toLongLong() );
      if ( ai )
        return compareNumbers( a.toLongLong(), b.toDouble() );
      if ( bi )
        return compareNumbers( a.toDouble(), b.toLongLong() );
      return compareNumbers( a.toDouble(), b.toDouble() );
    }
    double x = 0, y = 0;
    // So 10 against "9" is compared by value and comes out greater. Two strings never get here:
    // "10" against "9" is compared as text and comes out less.
    if ( an && isString( b ) && stringIsNumber( b.toString(), &y ) )
      return ai ? compareNumbers( a.toLongLong(), y ) : compareNumbers( a.toDouble(), y );
    if ( bn && isString( a ) && stringIsNumber( a.toString(), &x ) )
      return bi ? compareNumbers( x, b.toLongLong() ) : compareNumbers( x, b.toDouble() );
    if ( isDateTimeType( a ) || isDateTimeType( b ) )
    {
      // A time on either side reduces both to their time of day, so a date and time compared with
      // a time loses its date.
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
      // These operators compare moments, so 10:00Z equals 12:00+02:00 on the same day.
      return da < db ? -1 : da > db ? 1 : 0;
    }
    if ( isInterval( a ) && isInterval( b ) )
    {
      const double sa = a.value<VlmInterval>().seconds(), sb = b.value<VlmInterval>().seconds();
      return sa < sb ? -1 : sa > sb ? 1 : 0;
    }
    if ( isGeometry( a ) || isGeometry( b ) )
    {
      // Geometries have no order: 1 only means different, whichever way round the two are passed.
      if ( isGeometry( a ) && isGeometry( b ) )
        return a.value<VlmGeometry>().equals( b.value<VlmGeometry>() ) ? 0 : 1;
      *ok = false;
      setError( parent, QStringLiteral( "Cannot compare a geometry with '%1'" ).arg( describe( isGeometry( a ) ? b : a ) ) );
      return 0;
    }
    const int c = QString::compare( toString( a ), toString( b ) );
    // QString::compare() promises only the sign of its result, so it is brought to -1, 0 or 1
    // here.
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }
}
