/*
 * Translates geometry type codes to names and back, relying on VlmGeometryFormat for the base
 * names. Parsing splits a text into a base name and a dimension mark, then has zmType() or to25D()
 * combine them into one code.
 */
#include "vlmwkbtypes.h"
#include "vlmgeometryformat_p.h"

QString VlmWkbTypes::displayString( Type type )
{
  if ( !isKnownCode( type ) )
    return QString();
  if ( is25DCode( static_cast<int>( type ) ) )
    return VlmGeometryFormat::wktTypeName( flatType( type ) ) + QStringLiteral( "25D" );
  return VlmGeometryFormat::wktTypeName( type );
}

QString VlmWkbTypes::geometryDisplayString( GeometryType type )
{
  switch ( type )
  {
    case PointGeometry: return QStringLiteral( "Point" );
    case LineGeometry: return QStringLiteral( "Line" );
    case PolygonGeometry: return QStringLiteral( "Polygon" );
    case UnknownGeometry: return QStringLiteral( "Unknown geometry" );
    case NullGeometry: return QStringLiteral( "No geometry" );
  }
  return QString();
}

VlmWkbTypes::Type VlmWkbTypes::parseType( const QString &wktStr )
{
  // "PointZ", "MultiLineStringM", "Point25D" (the names displayString writes), "Point Z",
  // "LINESTRING ZM (...)", "MultiPolygon Z EMPTY" (WKT), in any case
  const QByteArray text = wktStr.toLatin1();
  VlmGeometryFormat::WktCursor c{ text.constData(), text.constData() + text.size() };
  QByteArray name = c.word().toLower();
  if ( name == "nogeometry" )
    return NoGeometry;
  bool z = false, m = false, form25D = false;
  auto glued = [&name]( const char *suffix )
  {
    const int n = static_cast<int>( qstrlen( suffix ) );
    // The suffix is cut only when a known base name remains, so a failed try leaves name intact
    // for the next suffix.
    if ( name.size() <= n || !name.endsWith( suffix ) || VlmGeometryFormat::typeForName( name.left( name.size() - n ) ) == Unknown )
      return false;
    name.chop( n );
    return true;
  };
  if ( VlmGeometryFormat::typeForName( name ) == Unknown )
  {
    // "MultiLineStringM" loses its "m" here, which leaves base code 5 and ends as 5 + 2000 = 2005.
    if ( glued( "25d" ) )
      form25D = true;
    else if ( glued( "zm" ) )
      z = m = true;
    else if ( glued( "z" ) )
      z = true;
    else if ( glued( "m" ) )
      m = true;
    else
      return Unknown;
  }
  else
  {
    // the dimension as a word of its own ("Point Z", "POINT ZM (1 2 3 4)")
    const QByteArray next = c.word().toLower();
    // Any other word, such as EMPTY, leaves the type flat.
    if ( next == "zm" )
      z = m = true;
    else if ( next == "z" )
      z = true;
    else if ( next == "m" )
      m = true;
    else if ( next == "25d" )
      form25D = true;
  }
  const Type flat = VlmGeometryFormat::typeForName( name );
  // to25D() covers only base codes 1 to 6, so "CircularString25D" yields Unknown.
  if ( form25D )
    return to25D( flat );
  return zmType( flat, z, m );
}
