/*
 * Converts numbers, WKB fields and WKT type words between values and text or bytes. Writers append
 * to a caller's buffer, and decimal output goes through formatNumber, so text and JSON share one
 * number form. Parsing moves a WktCursor over the text: readHeader takes the type word, its
 * dimension and EMPTY, or else leaves the cursor at the opening bracket, from where accept,
 * numbers and itemEnd can go on.
 */
#include "vlmgeometryformat_p.h"

#include <charconv>
#include <QtEndian>
#include <cmath>
#include <cstring>

namespace VlmGeometryFormat
{

int formatNumber( char *buf, int size, double v, int precision )
{
  if ( std::isnan( v ) )
  {
    std::memcpy( buf, "nan", 3 );
    return 3;
  }
  if ( std::isinf( v ) )
  {
    if ( v > 0 )
    {
      std::memcpy( buf, "inf", 3 );
      return 3;
    }
    std::memcpy( buf, "-inf", 4 );
    return 4;
  }
  std::to_chars_result r;
  // Without a precision argument to_chars gives the shortest digits that read back to the same
  // double, such as 0.1; the fixed format keeps large values free of exponents.
  if ( precision >= 17 || precision < 0 )
    r = std::to_chars( buf, buf + size, v, std::chars_format::fixed );
  else
  {
    r = std::to_chars( buf, buf + size, v, std::chars_format::fixed, precision );
    if ( r.ec == std::errc() )
    {
      char *dot = static_cast<char *>( std::memchr( buf, '.', static_cast<size_t>( r.ptr - buf ) ) );
      if ( dot )
      {
        // Cuts zeros back as far as the point, then the point itself if nothing follows: 2.500
        // becomes 2.5 and 3.000 becomes 3. With precision 0 there is no point, so 100 keeps its
        // zeros.
        char *e = r.ptr;
        while ( e > dot && e[-1] == '0' )
          --e;
        if ( e == dot + 1 )
          e = dot;
        r.ptr = e;
      }
    }
  }
  if ( r.ec != std::errc() )
  {
    const QByteArray fallback = QByteArray::number( v, 'g', 17 );
    const int n = std::min( size, fallback.size() );
    std::memcpy( buf, fallback.constData(), static_cast<size_t>( n ) );
    return n;
  }
  int n = static_cast<int>( r.ptr - buf );
  // A small negative value can round to zero: -0.001 with two decimals is -0.00, trimmed to -0,
  // and is written as 0.
  if ( n == 2 && buf[0] == '-' && buf[1] == '0' )
  {
    buf[0] = '0';
    n = 1;
  }
  return n;
}

void appendNumber( QString &out, double v, int precision )
{
  // The largest double has 309 digits before the point; with sign, point and 16 decimals that
  // makes 327 bytes, so the fallback for a full buffer is not reached from here.
  char buf[400];
  const int n = formatNumber( buf, sizeof( buf ), v, precision );
  out += QLatin1String( buf, n );
}

void appendNumber( QByteArray &out, double v, int precision )
{
  char buf[400];
  const int n = formatNumber( buf, sizeof( buf ), v, precision );
  out.append( buf, n );
}

void appendJsonNumber( QString &out, double v, int precision )
{
  if ( !std::isfinite( v ) )
    out += QLatin1String( "null" );
  else
    appendNumber( out, v, precision );
}

QString number( double v, int precision )
{
  QString s;
  appendNumber( s, v, precision );
  return s;
}

void appendUInt32( QByteArray &out, quint32 v )
{
  const quint32 le = qToLittleEndian( v );
  out.append( reinterpret_cast<const char *>( &le ), 4 );
}

void appendDouble( QByteArray &out, double v )
{
  quint64 u;
  std::memcpy( &u, &v, 8 );
  u = qToLittleEndian( u );
  out.append( reinterpret_cast<const char *>( &u ), 8 );
}

void appendWkbHeader( QByteArray &out, VlmWkbTypes::Type type )
{
  // The mark 1 promises little-endian, which binds appendUInt32 and appendDouble to that order
  // whatever the host uses.
  out.append( char( 1 ) );
  appendUInt32( out, static_cast<quint32>( static_cast<int>( type ) ) );
}

void WktCursor::skipWs()
{
  while ( p < end && ( *p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' ) )
    ++p;
}

bool WktCursor::accept( char c )
{
  skipWs();
  if ( p < end && *p == c )
  {
    ++p;
    return true;
  }
  return false;
}

QByteArray WktCursor::word()
{
  skipWs();
  const char *s = p;
  while ( p < end && ( ( *p >= 'a' && *p <= 'z' ) || ( *p >= 'A' && *p <= 'Z' ) || ( *p >= '0' && *p <= '9' ) || *p == '_' ) )
    ++p;
  return QByteArray( s, static_cast<int>( p - s ) );
}

bool WktCursor::number( double &v )
{
  skipWs();
  if ( p >= end )
    return false;
  const char *s = p;
  // from_chars rejects a leading plus sign, so it is passed over here.
  if ( *s == '+' )
    ++s;
  const std::from_chars_result r = std::from_chars( s, end, v );
  if ( r.ec != std::errc() )
  {
    // "nan" and "inf" are written for such values; accept them back
    if ( end - s >= 3 && ( strncasecmp( s, "nan", 3 ) == 0 ) )
    {
      v = std::nan( "" );
      p = s + 3;
      return true;
    }
    return false;
  }
  p = r.ptr;
  return true;
}

// Reads until a comma, a closing bracket, the end or maxCount and leaves the delimiter unread.
// Text that is no number gives -1, and so does a surplus number: "1 2 3 4 5" with room for four
// fails, while "1 2, 3 4" gives 2.
int WktCursor::numbers( double *v, int maxCount )
{
  int n = 0;
  while ( n < maxCount )
  {
    skipWs();
    if ( p >= end || *p == ',' || *p == ')' )
      break;
    if ( !number( v[n] ) )
      return -1;
    ++n;
  }
  skipWs();
  if ( p < end && *p != ',' && *p != ')' )
    return -1;
  return n;
}

const char *WktCursor::itemEnd() const
{
  // Commas inside brackets are skipped by counting depth: from the start of "(1 2, 3 4), (5 6)"
  // the result is the second comma. The cursor itself does not move.
  int depth = 0;
  const char *q = p;
  while ( q < end )
  {
    if ( *q == '(' )
      ++depth;
    else if ( *q == ')' )
    {
      if ( depth == 0 )
        return q;
      --depth;
    }
    else if ( *q == ',' && depth == 0 )
      return q;
    ++q;
  }
  return q;
}

bool readHeader( WktCursor &c, QByteArray &flatName, bool &hasZ, bool &hasM, bool &empty )
{
  QByteArray w = c.word().toLower();
  if ( w.isEmpty() )
    return false;
  hasZ = false;
  hasM = false;
  // the dimension suffix may be glued to the name ("LineStringZM") or a word of its own
  auto stripSuffix = [&]( QByteArray & name )
  {
    if ( typeForName( name ) != VlmWkbTypes::Unknown )
      return true;
    // A suffix counts only if the rest is a known name: linestringzm less two letters is
    // linestring.
    if ( name.endsWith( "zm" ) && typeForName( name.left( name.size() - 2 ) ) != VlmWkbTypes::Unknown )
    {
      hasZ = hasM = true;
      name.chop( 2 );
      return true;
    }
    if ( name.endsWith( 'z' ) && typeForName( name.left( name.size() - 1 ) ) != VlmWkbTypes::Unknown )
    {
      hasZ = true;
      name.chop( 1 );
      return true;
    }
    if ( name.endsWith( 'm' ) && typeForName( name.left( name.size() - 1 ) ) != VlmWkbTypes::Unknown )
    {
      hasM = true;
      name.chop( 1 );
      return true;
    }
    return false;
  };
  if ( !stripSuffix( w ) )
    return false;
  flatName = w;
  // Marks the place after the last word taken, so that a lookahead word that is neither a
  // dimension nor EMPTY can be given back. A separate suffix adds to a glued one: "PointZ M" sets
  // both flags.
  const char *save = c.p;
  QByteArray next = c.word().toLower();
  if ( next == "zm" )
  {
    hasZ = hasM = true;
    save = c.p;
    next = c.word().toLower();
  }
  else if ( next == "z" )
  {
    hasZ = true;
    save = c.p;
    next = c.word().toLower();
  }
  else if ( next == "m" )
  {
    hasM = true;
    save = c.p;
    next = c.word().toLower();
  }
  if ( next == "empty" )
  {
    empty = true;
    return true;
  }
  c.p = save;
  empty = false;
  c.skipWs();
  return c.p < c.end && *c.p == '(';
}

QString wktTypeName( VlmWkbTypes::Type type )
{
  QString name;
  switch ( VlmWkbTypes::flatType( type ) )
  {
    case VlmWkbTypes::Point: name = QStringLiteral( "Point" ); break;
    case VlmWkbTypes::LineString: name = QStringLiteral( "LineString" ); break;
    case VlmWkbTypes::Polygon: name = QStringLiteral( "Polygon" ); break;
    case VlmWkbTypes::Triangle: name = QStringLiteral( "Triangle" ); break;
    case VlmWkbTypes::MultiPoint: name = QStringLiteral( "MultiPoint" ); break;
    case VlmWkbTypes::MultiLineString: name = QStringLiteral( "MultiLineString" ); break;
    case VlmWkbTypes::MultiPolygon: name = QStringLiteral( "MultiPolygon" ); break;
    case VlmWkbTypes::GeometryCollection: name = QStringLiteral( "GeometryCollection" ); break;
    case VlmWkbTypes::CircularString: name = QStringLiteral( "CircularString" ); break;
    case VlmWkbTypes::CompoundCurve: name = QStringLiteral( "CompoundCurve" ); break;
    case VlmWkbTypes::CurvePolygon: name = QStringLiteral( "CurvePolygon" ); break;
    case VlmWkbTypes::MultiCurve: name = QStringLiteral( "MultiCurve" ); break;
    case VlmWkbTypes::MultiSurface: name = QStringLiteral( "MultiSurface" ); break;
    case VlmWkbTypes::NoGeometry: return QStringLiteral( "NoGeometry" );
    default: return QStringLiteral( "Unknown" );
  }
  if ( VlmWkbTypes::hasZ( type ) )
    name += 'Z';
  if ( VlmWkbTypes::hasM( type ) )
    name += 'M';
  return name;
}

// Matches lower case exactly; readHeader relies on Unknown to tell a bare name from one with a
// suffix. A new type needs an entry here, in wktTypeName and in VlmGeometryFactory::create.
VlmWkbTypes::Type typeForName( const QByteArray &n )
{
  if ( n == "point" ) return VlmWkbTypes::Point;
  if ( n == "linestring" ) return VlmWkbTypes::LineString;
  if ( n == "polygon" ) return VlmWkbTypes::Polygon;
  if ( n == "triangle" ) return VlmWkbTypes::Triangle;
  if ( n == "multipoint" ) return VlmWkbTypes::MultiPoint;
  if ( n == "multilinestring" ) return VlmWkbTypes::MultiLineString;
  if ( n == "multipolygon" ) return VlmWkbTypes::MultiPolygon;
  if ( n == "geometrycollection" ) return VlmWkbTypes::GeometryCollection;
  if ( n == "circularstring" ) return VlmWkbTypes::CircularString;
  if ( n == "compoundcurve" ) return VlmWkbTypes::CompoundCurve;
  if ( n == "curvepolygon" ) return VlmWkbTypes::CurvePolygon;
  if ( n == "multicurve" ) return VlmWkbTypes::MultiCurve;
  if ( n == "multisurface" ) return VlmWkbTypes::MultiSurface;
  return VlmWkbTypes::Unknown;
}

}
