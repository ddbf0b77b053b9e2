/*
 * Implements a collection of curves on top of VlmGeometryCollection, which holds the parts in
 * mGeometries and does the actual WKT, GML and JSON work. The methods here mostly supply the
 * element and type names to those shared helpers. Copies, reversed versions and boundaries are
 * returned as new objects that the caller owns.
 */
#include "vlmmulticurve.h"
#include "vlmpoint.h"
#include "vlmcurvepolygon.h"
#include "vlmmultipoint.h"
#include "vlmmulticurve.h"
#include "vlmmultisurface.h"

VlmMultiCurve::VlmMultiCurve()
{
  mWkbType = VlmWkbTypes::MultiCurve;
}

VlmMultiCurve *VlmMultiCurve::clone() const
{
  return new VlmMultiCurve( *this );
}

void VlmMultiCurve::clear()
{
  VlmGeometryCollection::clear();
  // Drops the Z and M flags but keeps the collection kind, so a MultiCurveZ becomes a MultiCurve
  // and an inheriting MultiLineString stays a MultiLineString.
  mWkbType = VlmWkbTypes::flatType( mWkbType );
}

bool VlmMultiCurve::fromWkt( const QString &wkt )
{
  return fromMultiWkt( wkt, QStringLiteral( "LineString" ) );
}

QDomElement VlmMultiCurve::asGml2( QDomDocument &doc, int precision, const QString &ns, AxisOrder axisOrder ) const
{
  return partsAsGml( doc, precision, ns, axisOrder, QStringLiteral( "MultiLineString" ), QStringLiteral( "lineStringMember" ), false, true );
}

QDomElement VlmMultiCurve::asGml3( QDomDocument &doc, int precision, const QString &ns, AxisOrder axisOrder ) const
{
  return partsAsGml( doc, precision, ns, axisOrder, QStringLiteral( "MultiCurve" ), QStringLiteral( "curveMember" ), true, false );
}

QString VlmMultiCurve::asJson( int precision ) const
{
  return multiAsJson( precision, QStringLiteral( "MultiLineString" ) );
}

VlmMultiCurve *VlmMultiCurve::createEmptyWithSameType() const
{
  VlmMultiCurve *c = new VlmMultiCurve();
  c->mWkbType = mWkbType;
  return c;
}

VlmAbstractGeometry *VlmMultiCurve::boundary() const
{
  // the end points of the open curves
  VlmMultiPoint *points = new VlmMultiPoint();
  for ( const VlmAbstractGeometry *g : mGeometries )
  {
    const VlmCurve *c = dynamic_cast< const VlmCurve * >( g );
    // Empty curves have no end points to read, and closed ones have no boundary. Two open lines
    // and one ring therefore yield four points.
    if ( c && c->numPoints() > 0 && !c->isClosed() )
    {
      points->addGeometry( new VlmPoint( c->startPoint() ) );
      points->addGeometry( new VlmPoint( c->endPoint() ) );
    }
  }
  // Callers must handle null, which stands for "no boundary" instead of an empty collection.
  if ( points->numGeometries() == 0 )
  {
    delete points;
    return nullptr;
  }
  return points;
}

VlmMultiCurve *VlmMultiCurve::toCurveType() const
{
  return clone();
}

VlmMultiCurve *VlmMultiCurve::reversed() const
{
  VlmMultiCurve *r = VlmMultiCurve::createEmptyWithSameType();
  for ( const VlmAbstractGeometry *g : mGeometries )
    if ( const VlmCurve *c = dynamic_cast< const VlmCurve * >( g ) )
      r->addGeometry( c->reversed() );
  return r;
}
