/*
 * Defines the library-wide constants and the free functions that order, compare, parse and hash
 * loosely typed values. Both ordering functions take the sign of compareVariants(), which settles
 * missing values first, then numbers, then values of one type, and falls back to text.
 * vlmVariantEqual() uses it for numbers only. The parsing functions read the default QLocale at
 * each call, so their results follow the application's locale.
 */
#include "velm.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QStringList>
#include <QTime>

#include <limits>

const QString Velm::VELM_VERSION = QStringLiteral( "0.1.0-Aurora" );
// Must be changed together with VELM_VERSION: 0.1.0 gives 0 * 10000 + 1 * 100 + 0 = 100.
const int Velm::VELM_VERSION_INT = 100;
const QString Velm::VELM_RELEASE_NAME = QStringLiteral( "Aurora" );
const char *Velm::VELM_DEV_VERSION = "0";
const double Velm::DEFAULT_SEARCH_RADIUS_MM = 2.;
const float Velm::DEFAULT_MAPTOPIXEL_THRESHOLD = 1.0f;
const QColor Velm::DEFAULT_HIGHLIGHT_COLOR = QColor( 255, 0, 0, 128 );
const double Velm::DEFAULT_HIGHLIGHT_BUFFER_MM = 0.5;
const double Velm::DEFAULT_HIGHLIGHT_MIN_WIDTH_MM = 1.0;
const double Velm::SCALE_PRECISION = 0.9999999999;
const double Velm::DEFAULT_Z_COORDINATE = 0.0;
const double Velm::UI_SCALE_FACTOR = 1;
const double Velm::DEFAULT_SNAP_TOLERANCE = 12.0;
const VlmTolerance::UnitType Velm::DEFAULT_SNAP_UNITS = VlmTolerance::Pixels;

const QString GEOPROJ4 = QStringLiteral( "+proj=longlat +datum=WGS84 +no_defs" );
// The axes are latitude first, then longitude, whereas the longlat definition in GEOPROJ4 has
// longitude first.
const QString GEOWKT = QStringLiteral(
  "GEOGCRS[\"WGS 84\",DATUM[\"World Geodetic System 1984\",ELLIPSOID[\"WGS 84\",6378137,298.257223563,"
  "LENGTHUNIT[\"metre\",1]]],PRIMEM[\"Greenwich\",0,ANGLEUNIT[\"degree\",0.0174532925199433]],"
  "CS[ellipsoidal,2],AXIS[\"geodetic latitude (Lat)\",north,ORDER[1],ANGLEUNIT[\"degree\",0.0174532925199433]],"
  "AXIS[\"geodetic longitude (Lon)\",east,ORDER[2],ANGLEUNIT[\"degree\",0.0174532925199433]],"
  "ID[\"EPSG\",4326]]" );
const QString GEO_EPSG_CRS_AUTHID = QStringLiteral( "EPSG:4326" );
const QString GEO_NONE = QStringLiteral( "NONE" );
const QString PROJECT_SCALES = QStringLiteral(
  "1:1000000,1:500000,1:250000,1:100000,1:50000,1:25000,1:10000,1:5000,1:2500,1:1000" );

// Decides by the ending of the path alone, ignoring case, and does not open the file. A path that
// already starts with "/vsi" gets no second prefix.
QString vlmVsiPrefix( const QString &path )
{
  if ( path.startsWith( QLatin1String( "/vsi" ), Qt::CaseInsensitive ) )
    return QString();
  const QString lower = path.toLower();
  if ( lower.endsWith( QLatin1String( ".zip" ) ) )
    return QStringLiteral( "/vsizip/" );
  if ( lower.endsWith( QLatin1String( ".tar" ) ) || lower.endsWith( QLatin1String( ".tar.gz" ) )
       || lower.endsWith( QLatin1String( ".tgz" ) ) )
    return QStringLiteral( "/vsitar/" );
  // Must come after the tar test, since "a.tar.gz" also ends in ".gz": it gives "/vsitar/", while
  // "a.csv.gz" gives "/vsigzip/".
  if ( lower.endsWith( QLatin1String( ".gz" ) ) )
    return QStringLiteral( "/vsigzip/" );
  return QString();
}

namespace
{
  // Bool counts as an integer, so true compares equal to 1. The types in the default branch have
  // no QVariant::Type name and are recognised by their QMetaType id.
  bool isIntegral( const QVariant &v )
  {
    switch ( v.type() )
    {
      case QVariant::Bool:
      case QVariant::Int:
      case QVariant::UInt:
      case QVariant::LongLong:
      case QVariant::ULongLong:
        return true;
      default:
        return v.userType() == QMetaType::Long || v.userType() == QMetaType::Short
               || v.userType() == QMetaType::ULong || v.userType() == QMetaType::UShort
               || v.userType() == QMetaType::Char || v.userType() == QMetaType::UChar;
    }
  }

  bool isNumeric( const QVariant &v )
  {
    return isIntegral( v ) || v.type() == QVariant::Double || v.userType() == QMetaType::Float;
  }

  // Invalid < NULL < values.
  int nullRank( const QVariant &v )
  {
    if ( !v.isValid() )
      return 0;
    if ( v.isNull() )
      return 1;
    return 2;
  }

  template <typename T> int cmp( const T &a, const T &b )
  {
    return a < b ? -1 : ( b < a ? 1 : 0 );
  }

  // Returns -1, 0 or 1. Strings never count as numbers, even when they hold digits, so the string
  // "10" and the integer 9 are compared as text.
  int compareVariants( const QVariant &lhs, const QVariant &rhs )
  {
    const int lr = nullRank( lhs );
    const int rr = nullRank( rhs );
    // Past this point both sides hold values. Otherwise the ranks decide: invalid against 5 is
    // cmp( 0, 2 ) = -1, and two NULLs give 0 whatever their types.
    if ( lr != rr || lr < 2 )
      return cmp( lr, rr );

    if ( isNumeric( lhs ) && isNumeric( rhs ) )
    {
      // Integers are not compared as doubles, which cannot tell 9007199254740993 from
      // 9007199254740992.
      if ( isIntegral( lhs ) && isIntegral( rhs ) )
      {
        if ( lhs.type() == QVariant::ULongLong || rhs.type() == QVariant::ULongLong )
        {
          // Compare unsigned values without wrapping negative ones.
          if ( lhs.type() != QVariant::ULongLong && lhs.toLongLong() < 0 )
            return -1;
          if ( rhs.type() != QVariant::ULongLong && rhs.toLongLong() < 0 )
            return 1;
          // Neither side is negative here; converted to unsigned, -1 would have become
          // 18446744073709551615 and sorted last.
          return cmp( lhs.toULongLong(), rhs.toULongLong() );
        }
        return cmp( lhs.toLongLong(), rhs.toLongLong() );
      }
      return cmp( lhs.toDouble(), rhs.toDouble() );
    }

    if ( lhs.type() == rhs.type() )
    {
      switch ( lhs.type() )
      {
        case QVariant::Date:
          return cmp( lhs.toDate(), rhs.toDate() );
        case QVariant::Time:
          return cmp( lhs.toTime(), rhs.toTime() );
        case QVariant::DateTime:
          return cmp( lhs.toDateTime(), rhs.toDateTime() );
        case QVariant::List:
        case QVariant::StringList:
        {
          // The first differing element decides, by the same rules as single values. If one list
          // is the start of the other, the shorter is less: [1, 2] comes before [1, 2, 0].
          const QList<QVariant> l = lhs.toList();
          const QList<QVariant> r = rhs.toList();
          for ( int i = 0; i < std::min( l.size(), r.size() ); ++i )
          {
            const int c = compareVariants( l.at( i ), r.at( i ) );
            if ( c != 0 )
              return c;
          }
          return cmp( l.size(), r.size() );
        }
        default:
          break;
      }
    }
    // Reached by strings, by types without a case above and by mixed types such as a date and a
    // string. The result is reduced to its sign because localeAwareCompare() promises no
    // particular magnitude.
    const int c = QString::localeAwareCompare( lhs.toString(), rhs.toString() );
    return c < 0 ? -1 : ( c > 0 ? 1 : 0 );
  }
}

bool vlmVariantLessThan( const QVariant &lhs, const QVariant &rhs )
{
  return compareVariants( lhs, rhs ) < 0;
}

bool vlmVariantGreaterThan( const QVariant &lhs, const QVariant &rhs )
{
  return compareVariants( lhs, rhs ) > 0;
}

bool vlmVariantEqual( const QVariant &lhs, const QVariant &rhs )
{
  // An invalid variant is also null to isNull(), so it equals a NULL here, although the ordering
  // functions put it before NULL.
  if ( lhs.isNull() || rhs.isNull() )
    return lhs.isNull() && rhs.isNull();
  // Numbers are equal by value across types: the integer 1 equals the double 1.0.
  if ( isNumeric( lhs ) && isNumeric( rhs ) )
    return compareVariants( lhs, rhs ) == 0;
  return lhs == rhs;
}

namespace
{
  // Removes the group separators of the locale (and of the C locale) from a number.
  QString withoutGroupSeparators( QString string, const QLocale &locale )
  {
    string = string.trimmed();
    // Separators go wherever they stand, so "1,23,4" reads as 1234 in a locale that groups with
    // commas.
    string.remove( locale.groupSeparator() );
    return string;
  }
}

qlonglong vlmPermissiveToLongLong( QString string, bool &ok )
{
  const QLocale locale;
  return locale.toLongLong( withoutGroupSeparators( string, locale ), &ok );
}

// A number outside the range of int sets ok to false and returns 0, as does text that is no
// number.
int vlmPermissiveToInt( QString string, bool &ok )
{
  const QLocale locale;
  return locale.toInt( withoutGroupSeparators( string, locale ), &ok );
}

double vlmPermissiveToDouble( QString string, bool &ok )
{
  const QLocale locale;
  return locale.toDouble( withoutGroupSeparators( string, locale ), &ok );
}

uint qHash( const QVariant &variant )
{
  // Invalid and NULL share one hash because vlmVariantEqual() treats them as equal.
  if ( !variant.isValid() || variant.isNull() )
    return std::numeric_limits<uint>::max();

  switch ( variant.type() )
  {
    case QVariant::Int:
      return ::qHash( variant.toInt() );
    case QVariant::UInt:
      return ::qHash( variant.toUInt() );
    case QVariant::Bool:
      return ::qHash( variant.toBool() );
    case QVariant::Double:
      return ::qHash( variant.toDouble() );
    case QVariant::LongLong:
      return ::qHash( variant.toLongLong() );
    case QVariant::ULongLong:
      return ::qHash( variant.toULongLong() );
    case QVariant::String:
      return ::qHash( variant.toString() );
    case QVariant::Char:
      return ::qHash( variant.toChar() );
    case QVariant::ByteArray:
      return ::qHash( variant.toByteArray() );
    case QVariant::Date:
      return ::qHash( variant.toDate() );
    case QVariant::Time:
      return ::qHash( variant.toTime() );
    case QVariant::DateTime:
      return ::qHash( variant.toDateTime() );
    case QVariant::StringList:
      return ::qHash( variant.toStringList() );
    case QVariant::List:
    {
      // The order of the elements counts, and unsigned overflow simply wraps. Element hashes 2 and
      // 3 give 31 * 2 + 3 = 65; an empty list gives 0.
      uint h = 0;
      for ( const QVariant &v : variant.toList() )
        h = 31 * h + qHash( v );
      return h;
    }
    default:
      // Other types hash by their text, so values without a text form all collide, which costs
      // speed but not correctness.
      return ::qHash( variant.toString() );
  }
}
