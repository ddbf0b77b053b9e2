/*
 * Fits a geometry to the type an output layer accepts, or refuses it with a message naming both
 * types. The handle-based conversion does the work: it checks that the kinds agree, unwraps or
 * joins parts, lets OGR force the type, sets Z and M, and tests the result for an exact match. The
 * VlmGeometry overload settles the simple cases itself and otherwise goes through WKB into that
 * same path. Target types are expected in the coding that ogrType and rowType produce, because
 * types are compared as whole values, dimensions included.
 */
#include "vlmoutputgeometryconverter.h"

#include "vlmgeometry.h"

#include <QByteArray>
#include <QCoreApplication>

namespace
{
  QString tr( const char *text ) { return QCoreApplication::translate( "VlmOutputGeometryConverter", text ); }

  // Conversion stays within one kind: curved or straight, single or multi does not matter, but a
  // line never becomes a polygon. Only a Collections target takes every kind.
  enum Kind
  {
    OtherKind,
    Points,
    Lines,
    Polygons,
    Collections,
  };

  Kind kindOf( OGRwkbGeometryType type )
  {
    switch ( wkbFlatten( type ) )
    {
      case wkbPoint:
      case wkbMultiPoint:
        return Points;
      case wkbLineString:
      case wkbMultiLineString:
      case wkbCircularString:
      case wkbCompoundCurve:
      case wkbMultiCurve:
      case wkbCurve:
        return Lines;
      case wkbPolygon:
      case wkbMultiPolygon:
      case wkbCurvePolygon:
      case wkbMultiSurface:
      case wkbTriangle:
      case wkbPolyhedralSurface:
      case wkbTIN:
      case wkbSurface:
        return Polygons;
      case wkbGeometryCollection:
        return Collections;
      default:
        return OtherKind;
    }
  }

  bool isCollection( OGRwkbGeometryType type )
  {
    // True for the multi types as well as the plain collection. A compound curve or polyhedral
    // surface is not one, so it counts as a single part although it has components.
    return OGR_GT_IsSubClassOf( wkbFlatten( type ), wkbGeometryCollection ) != FALSE;
  }

  //! Whether every part of the collection \a geometry is of \a kind (a nested collection is not).
  bool partsAreOf( OGRGeometryH geometry, Kind kind )
  {
    // An empty collection has no part to object to, so the answer is true and it can go to a layer
    // of any kind.
    const int n = OGR_G_GetGeometryCount( geometry );
    for ( int i = 0; i < n; ++i )
    {
      if ( kindOf( OGR_G_GetGeometryType( OGR_G_GetGeometryRef( geometry, i ) ) ) != kind )
        return false;
    }
    return true;
  }

  // Adds or drops Z and M so that they match the target. Added ordinates are 0, and dropped ones
  // are lost.
  void setDimensions( OGRGeometryH geometry, OGRwkbGeometryType target )
  {
    const bool z = OGR_GT_HasZ( target );
    const bool m = OGR_GT_HasM( target );
    if ( static_cast<bool>( OGR_G_Is3D( geometry ) ) != z )
      OGR_G_Set3D( geometry, z );
    if ( static_cast<bool>( OGR_G_IsMeasured( geometry ) ) != m )
      OGR_G_SetMeasured( geometry, m );
  }

  //! The geometry \a geometry refused for \a reason: destroyed, and null.
  OGRGeometryH refuse( OGRGeometryH geometry, const QString &why, QString *reason )
  {
    OGR_G_DestroyGeometry( geometry );
    if ( reason )
      *reason = why;
    return nullptr;
  }
}

OGRwkbGeometryType VlmOutputGeometryConverter::ogrType( VlmWkbTypes::Type type )
{
  if ( type == VlmWkbTypes::NoGeometry )
    return wkbNone;
  // The cast relies on both enumerations numbering the flat types alike, for example 3 for a
  // polygon.
  const OGRwkbGeometryType flat = static_cast<OGRwkbGeometryType>( static_cast<int>( VlmWkbTypes::flatType( type ) ) );
  // OGR's own codes: the classic types with Z carry the 2.5D bit (what the shapefile and
  // FlatGeobuf drivers compare with), the others the ISO thousands
  return OGR_GT_SetModifier( flat, VlmWkbTypes::hasZ( type ), VlmWkbTypes::hasM( type ) );
}

OGRwkbGeometryType VlmOutputGeometryConverter::rowType( OGRLayerH layer, const QString &driverName )
{
  const OGRwkbGeometryType declared = OGR_L_GetGeomType( layer );
  // The unknown type makes convert hand the row's geometry back untouched.
  if ( declared == wkbNone )
    return wkbUnknown;
  const OGRwkbGeometryType flat = wkbFlatten( declared );
  OGRwkbGeometryType row = OGR_GT_SetModifier( flat, OGR_GT_HasZ( declared ), OGR_GT_HasM( declared ) );
  // Rows of such a layer take the multi type, so a feature of three polygons is kept whole and not
  // refused for its part count.
  if ( driverName == QLatin1String( "ESRI Shapefile" ) && ( flat == wkbPolygon || flat == wkbLineString ) )
    row = OGR_GT_GetCollection( row );
  return row;
}

// Takes ownership of the geometry. The caller must go on with the returned handle only: it may be
// the same one or a new one, and after a null result the input is already destroyed.
OGRGeometryH VlmOutputGeometryConverter::convert( OGRGeometryH geometry, OGRwkbGeometryType target, QString *reason )
{
  if ( !geometry || target == wkbUnknown || target == wkbNone )
    return geometry;
  const OGRwkbGeometryType given = OGR_G_GetGeometryType( geometry );
  if ( given == target )
    return geometry;
  const OGRwkbGeometryType targetFlat = wkbFlatten( target );
  if ( targetFlat == wkbUnknown )
  {
    // a layer of any type that states its dimensions
    setDimensions( geometry, target );
    return geometry;
  }

  const Kind targetKind = kindOf( targetFlat );
  const Kind givenKind = kindOf( given );
  const bool toCollection = isCollection( targetFlat );
  const QString givenName = typeName( given );
  const QString targetName = typeName( target );
  if ( targetKind != Collections )
  {
    if ( givenKind == Collections )
    {
      if ( !partsAreOf( geometry, targetKind ) )
        return refuse( geometry, tr( "a %1 with parts of another kind cannot be written to a layer of type %2" ).arg( givenName, targetName ), reason );
    }
    else if ( givenKind != targetKind )
      return refuse( geometry, tr( "a %1 cannot be written to a layer of type %2" ).arg( givenName, targetName ), reason );
  }

  OGRGeometryH out = geometry;
  if ( !toCollection && isCollection( given ) )
  {
    const int parts = OGR_G_GetGeometryCount( geometry );
    if ( parts == 1 )
    {
      // a collection of one part is that part
      out = OGR_G_Clone( OGR_G_GetGeometryRef( geometry, 0 ) );
      // The part belongs to its collection, which can be freed only after the part has been
      // cloned.
      OGR_G_DestroyGeometry( geometry );
    }
    else if ( parts > 1 && targetKind != Lines )
    {
      return refuse( geometry, tr( "a %1 of %2 parts cannot be written to a layer of type %3, which holds one part a feature" )
                     .arg( givenName ).arg( parts ).arg( targetName ), reason );
    }
    // several lines become one line where they join end to start (OGR's conversion); an
    // empty collection becomes an empty geometry of the type
  }

  // Counted before the forced conversion consumes the geometry; the number later decides which
  // message a failure gets.
  const int parts = isCollection( OGR_G_GetGeometryType( out ) ) ? OGR_G_GetGeometryCount( out ) : 1;
  if ( wkbFlatten( OGR_G_GetGeometryType( out ) ) != targetFlat )
    out = OGR_G_ForceTo( out, targetFlat, nullptr );
  // OGR_G_ForceTo has already taken its input, so nothing is left to destroy and refuse() does not
  // apply.
  if ( !out )
  {
    if ( reason )
      *reason = tr( "a %1 cannot be converted to the layer type %2" ).arg( givenName, targetName );
    return nullptr;
  }
  setDimensions( out, target );
  // OGR may return a geometry it could not force, so the type is checked again. Lines (0 0, 1 1)
  // and (1 1, 2 2) join into one of three points; (0 0, 1 1) and (5 5, 6 6) stay a multi line and
  // are refused here with 2 parts.
  if ( OGR_G_GetGeometryType( out ) != target )
  {
    if ( !toCollection && parts > 1 )
      return refuse( out, tr( "a %1 of %2 parts that do not join cannot be written to a layer of type %3, which holds one part a feature" )
                     .arg( givenName ).arg( parts ).arg( targetName ), reason );
    return refuse( out, tr( "a %1 cannot be converted to the layer type %2" ).arg( givenName, targetName ), reason );
  }
  return out;
}

// Returns true when the geometry fits or needs no change. On false it is left as it was, since it
// is assigned only after a conversion has succeeded.
bool VlmOutputGeometryConverter::convert( VlmGeometry &geometry, VlmWkbTypes::Type target, QString *reason )
{
  if ( geometry.isNull() || target == VlmWkbTypes::Unknown || target == VlmWkbTypes::NoGeometry )
    return true;
  const VlmWkbTypes::Type given = geometry.wkbType();
  const OGRwkbGeometryType targetOgr = ogrType( target );
  // Types with different numbers here can share one OGR code, and then nothing needs converting.
  if ( given == target || ogrType( given ) == targetOgr )
    return true;
  if ( VlmWkbTypes::isSingleType( given ) && ogrType( VlmWkbTypes::multiType( given ) ) == targetOgr )
  {
    // the common case of a single geometry into its multi layer, without a trip through OGR
    VlmGeometry multi = geometry;
    // Works on a copy, so if the result is not the target type the original still goes through WKB
    // below.
    if ( multi.convertToMultiType() && ogrType( multi.wkbType() ) == targetOgr )
    {
      geometry = multi;
      return true;
    }
  }
  const QByteArray wkb = geometry.asWkb();
  OGRGeometryH g = nullptr;
  if ( OGR_G_CreateFromWkb( reinterpret_cast<const unsigned char *>( wkb.constData() ), nullptr, &g, wkb.size() ) != OGRERR_NONE || !g )
  {
    if ( reason )
      *reason = tr( "a %1 that cannot be read cannot be written to a layer of type %2" )
                .arg( VlmWkbTypes::displayString( given ), VlmWkbTypes::displayString( target ) );
    return false;
  }
  // The old handle is given up here, so a null result needs no cleanup.
  g = convert( g, targetOgr, reason );
  if ( !g )
    return false;
  QByteArray out( static_cast<int>( OGR_G_WkbSize( g ) ), Qt::Uninitialized );
  // ISO WKB states Z and M in the type number, such as 1001 for a point with Z, where OGR's own
  // code uses the 2.5D bit.
  OGR_G_ExportToIsoWkb( g, wkbNDR, reinterpret_cast<unsigned char *>( out.data() ) );
  OGR_G_DestroyGeometry( g );
  VlmGeometry converted;
  converted.fromWkb( out );
  geometry = converted;
  return true;
}

QString VlmOutputGeometryConverter::typeName( OGRwkbGeometryType type )
{
  const int flat = static_cast<int>( wkbFlatten( type ) );
  // Rebuilds the ISO number from OGR's code so that messages use the library's own type names: a
  // polygon with Z and M gives 3 + 1000 + 2000 = 3003. OGR's name serves where the library has
  // none.
  const int iso = flat + ( OGR_GT_HasZ( type ) ? 1000 : 0 ) + ( OGR_GT_HasM( type ) ? 2000 : 0 );
  const QString name = VlmWkbTypes::displayString( static_cast<VlmWkbTypes::Type>( iso ) );
  return name.isEmpty() ? QString::fromUtf8( OGRGeometryTypeToName( type ) ) : name;
}
