#include "vlmmultilinestring.h"
#include "vlmpoint.h"
#include "vlmcurvepolygon.h"
#include "vlmmultipoint.h"
#include "vlmmulticurve.h"
#include "vlmmultisurface.h"

VlmMultiLineString::VlmMultiLineString()
{
  mWkbType = VlmWkbTypes::MultiLineString;
}

VlmMultiLineString *VlmMultiLineString::clone() const
{
  return new VlmMultiLineString( *this );
}

void VlmMultiLineString::clear()
{
  VlmGeometryCollection::clear();
  mWkbType = VlmWkbTypes::flatType( mWkbType );
}

bool VlmMultiLineString::fromWkt( const QString &wkt )
{
  return fromMultiWkt( wkt, QStringLiteral( "LineString" ) );
}

QDomElement VlmMultiLineString::asGml2( QDomDocument &doc, int precision, const QString &ns, AxisOrder axisOrder ) const
{
  return partsAsGml( doc, precision, ns, axisOrder, QStringLiteral( "MultiLineString" ), QStringLiteral( "lineStringMember" ), false, true );
}

QDomElement VlmMultiLineString::asGml3( QDomDocument &doc, int precision, const QString &ns, AxisOrder axisOrder ) const
{
  return partsAsGml( doc, precision, ns, axisOrder, QStringLiteral( "MultiCurve" ), QStringLiteral( "curveMember" ), true, false );
}

QString VlmMultiLineString::asJson( int precision ) const
{
  return multiAsJson( precision, QStringLiteral( "MultiLineString" ) );
}

VlmMultiLineString *VlmMultiLineString::createEmptyWithSameType() const
{
  VlmMultiLineString *c = new VlmMultiLineString();
  c->mWkbType = mWkbType;
  return c;
}

VlmAbstractGeometry *VlmMultiLineString::boundary() const
{
  // the end points of the open curves
  VlmMultiPoint *points = new VlmMultiPoint();
  for ( const VlmAbstractGeometry *g : mGeometries )
  {
    const VlmCurve *c = dynamic_cast< const VlmCurve * >( g );
    if ( c && c->numPoints() > 0 && !c->isClosed() )
    {
      points->addGeometry( new VlmPoint( c->startPoint() ) );
      points->addGeometry( new VlmPoint( c->endPoint() ) );
    }
  }
  if ( points->numGeometries() == 0 )
  {
    delete points;
    return nullptr;
  }
  return points;
}

VlmMultiCurve *VlmMultiLineString::toCurveType() const
{
  VlmMultiCurve *c = new VlmMultiCurve();
  for ( const VlmAbstractGeometry *g : mGeometries )
    c->addGeometry( g->toCurveType() );
  return c;
}

VlmMultiLineString *VlmMultiLineString::reversed() const
{
  VlmMultiLineString *r = VlmMultiLineString::createEmptyWithSameType();
  for ( const VlmAbstractGeometry *g : mGeometries )
    if ( const VlmCurve *c = dynamic_cast< const VlmCurve * >( g ) )
      r->addGeometry( c->reversed() );
  return r;
}
