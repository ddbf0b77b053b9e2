#include "vlmmultipolygon.h"
#include "vlmpoint.h"
#include "vlmcurvepolygon.h"
#include "vlmmultipoint.h"
#include "vlmmulticurve.h"
#include "vlmmultisurface.h"

VlmMultiPolygon::VlmMultiPolygon()
{
  mWkbType = VlmWkbTypes::MultiPolygon;
}

VlmMultiPolygon *VlmMultiPolygon::clone() const
{
  return new VlmMultiPolygon( *this );
}

void VlmMultiPolygon::clear()
{
  VlmGeometryCollection::clear();
  mWkbType = VlmWkbTypes::flatType( mWkbType );
}

bool VlmMultiPolygon::fromWkt( const QString &wkt )
{
  return fromMultiWkt( wkt, QStringLiteral( "Polygon" ) );
}

QDomElement VlmMultiPolygon::asGml2( QDomDocument &doc, int precision, const QString &ns, AxisOrder axisOrder ) const
{
  return partsAsGml( doc, precision, ns, axisOrder, QStringLiteral( "MultiPolygon" ), QStringLiteral( "polygonMember" ), false, true );
}

QDomElement VlmMultiPolygon::asGml3( QDomDocument &doc, int precision, const QString &ns, AxisOrder axisOrder ) const
{
  return partsAsGml( doc, precision, ns, axisOrder, QStringLiteral( "MultiSurface" ), QStringLiteral( "surfaceMember" ), true, false );
}

QString VlmMultiPolygon::asJson( int precision ) const
{
  return multiAsJson( precision, QStringLiteral( "MultiPolygon" ) );
}

VlmMultiPolygon *VlmMultiPolygon::createEmptyWithSameType() const
{
  VlmMultiPolygon *c = new VlmMultiPolygon();
  c->mWkbType = mWkbType;
  return c;
}

VlmAbstractGeometry *VlmMultiPolygon::boundary() const
{
  VlmMultiCurve *rings = new VlmMultiCurve();
  for ( const VlmAbstractGeometry *g : mGeometries )
  {
    const VlmCurvePolygon *p = dynamic_cast< const VlmCurvePolygon * >( g );
    if ( !p )
      continue;
    if ( p->exteriorRing() )
      rings->addGeometry( p->exteriorRing()->clone() );
    for ( int i = 0; i < p->numInteriorRings(); ++i )
      rings->addGeometry( p->interiorRing( i )->clone() );
  }
  if ( rings->numGeometries() == 0 )
  {
    delete rings;
    return nullptr;
  }
  return rings;
}

VlmMultiSurface *VlmMultiPolygon::toCurveType() const
{
  VlmMultiSurface *c = new VlmMultiSurface();
  for ( const VlmAbstractGeometry *g : mGeometries )
    c->addGeometry( g->toCurveType() );
  return c;
}
