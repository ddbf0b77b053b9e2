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
  const QByteArray text = wktStr.toLatin1();
  VlmGeometryFormat::WktCursor c{ text.constData(), text.constData() + text.size() };
  QByteArray name;
  bool z = false, m = false, empty = false;
  if ( !VlmGeometryFormat::readHeader( c, name, z, m, empty ) )
  {
    // a bare type name without coordinates
    c.p = text.constData();
    name = c.word().toLower();
    if ( VlmGeometryFormat::typeForName( name ) == Unknown )
      return Unknown;
    return zmType( VlmGeometryFormat::typeForName( name ), false, false );
  }
  return zmType( VlmGeometryFormat::typeForName( name ), z, m );
}
