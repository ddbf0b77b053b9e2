/*
 * Implements a collection of surfaces, leaving parsing and output to the helpers of
 * VlmGeometryCollection and supplying the names they need. GML 2 and JSON use the MultiPolygon
 * name, while GML 3 uses MultiSurface. The boundary is built from copies of the polygon rings.
 */
#include "vlmmultisurface.h"
#include "vlmpoint.h"
#include "vlmcurvepolygon.h"
#include "vlmmultipoint.h"
#include "vlmmulticurve.h"
#include "vlmmultisurface.h"

VlmMultiSurface::VlmMultiSurface()
{
  mWkbType = VlmWkbTypes::MultiSurface;
}

VlmMultiSurface *VlmMultiSurface::clone() const
{
  return new VlmMultiSurface( *this );
}

void VlmMultiSurface::clear()
{
  VlmGeometryCollection::clear();
  // Flattening discards Z and M but not the kind, so the inheriting MultiPolygon class keeps its
  // own type.
  mWkbType = VlmWkbTypes::flatType( mWkbType );
}

bool VlmMultiSurface::fromWkt( const QString &wkt )
{
  return fromMultiWkt( wkt, QStringLiteral( "Polygon" ) );
}

QDomElement VlmMultiSurface::asGml2( QDomDocument &doc, int precision, const QString &ns, AxisOrder axisOrder ) const
{
  return partsAsGml( doc, precision, ns, axisOrder, QStringLiteral( "MultiPolygon" ), QStringLiteral( "polygonMember" ), false, true );
}

QDomElement VlmMultiSurface::asGml3( QDomDocument &doc, int precision, const QString &ns, AxisOrder axisOrder ) const
{
  return partsAsGml( doc, precision, ns, axisOrder, QStringLiteral( "MultiSurface" ), QStringLiteral( "surfaceMember" ), true, false );
}

QString VlmMultiSurface::asJson( int precision ) const
{
  return multiAsJson( precision, QStringLiteral( "MultiPolygon" ) );
}

VlmMultiSurface *VlmMultiSurface::createEmptyWithSameType() const
{
  VlmMultiSurface *c = new VlmMultiSurface();
  c->mWkbType = mWkbType;
  return c;
}

VlmAbstractGeometry *VlmMultiSurface::boundary() const
{
  VlmMultiCurve *rings = new VlmMultiCurve();
  for ( const VlmAbstractGeometry *g : mGeometries )
  {
    const VlmCurvePolygon *p = dynamic_cast< const VlmCurvePolygon * >( g );
    // Surfaces that are not curve polygons have no rings to offer and are skipped.
    if ( !p )
      continue;
    // Rings are cloned because the result must own its parts while the polygons keep theirs. A
    // polygon with two holes adds three curves.
    if ( p->exteriorRing() )
      rings->addGeometry( p->exteriorRing()->clone() );
    for ( int i = 0; i < p->numInteriorRings(); ++i )
      rings->addGeometry( p->interiorRing( i )->clone() );
  }
  // With no rings found, the unused collection is freed and null is returned.
  if ( rings->numGeometries() == 0 )
  {
    delete rings;
    return nullptr;
  }
  return rings;
}

VlmMultiSurface *VlmMultiSurface::toCurveType() const
{
  return clone();
}
