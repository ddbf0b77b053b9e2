/*
 * Implements a collection of points by passing point-specific names to the WKT, GML and JSON
 * helpers of VlmGeometryCollection. Copying methods return new objects owned by the caller.
 */
#include "vlmmultipoint.h"
#include "vlmpoint.h"
#include "vlmcurvepolygon.h"
#include "vlmmultipoint.h"
#include "vlmmulticurve.h"
#include "vlmmultisurface.h"

VlmMultiPoint::VlmMultiPoint()
{
  mWkbType = VlmWkbTypes::MultiPoint;
}

VlmMultiPoint *VlmMultiPoint::clone() const
{
  return new VlmMultiPoint( *this );
}

void VlmMultiPoint::clear()
{
  VlmGeometryCollection::clear();
  // Removes the Z and M flags left from the old contents, so a cleared MultiPointZ is a
  // MultiPoint.
  mWkbType = VlmWkbTypes::flatType( mWkbType );
}

bool VlmMultiPoint::fromWkt( const QString &wkt )
{
  return fromMultiWkt( wkt, QStringLiteral( "Point" ) );
}

QDomElement VlmMultiPoint::asGml2( QDomDocument &doc, int precision, const QString &ns, AxisOrder axisOrder ) const
{
  return partsAsGml( doc, precision, ns, axisOrder, QStringLiteral( "MultiPoint" ), QStringLiteral( "pointMember" ), false, true );
}

QDomElement VlmMultiPoint::asGml3( QDomDocument &doc, int precision, const QString &ns, AxisOrder axisOrder ) const
{
  return partsAsGml( doc, precision, ns, axisOrder, QStringLiteral( "MultiPoint" ), QStringLiteral( "pointMember" ), true, false );
}

QString VlmMultiPoint::asJson( int precision ) const
{
  return multiAsJson( precision, QStringLiteral( "MultiPoint" ) );
}

VlmMultiPoint *VlmMultiPoint::createEmptyWithSameType() const
{
  VlmMultiPoint *c = new VlmMultiPoint();
  // Carries over the Z and M flags, which the constructor alone would leave out.
  c->mWkbType = mWkbType;
  return c;
}

VlmAbstractGeometry *VlmMultiPoint::boundary() const
{
  // Points have no boundary, so callers must expect null here whatever the contents.
  return nullptr;
}

VlmMultiPoint *VlmMultiPoint::toCurveType() const
{
  return clone();
}
