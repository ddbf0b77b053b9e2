/*
 * Specialises the curve collection for plain line strings, overriding just the methods that must
 * create the right class and leaving text, GML and JSON output to VlmMultiCurve.
 */
#include "vlmmultilinestring.h"
#include "vlmmulticurve.h"

VlmMultiLineString::VlmMultiLineString()
{
  mWkbType = VlmWkbTypes::MultiLineString;
}

VlmMultiLineString *VlmMultiLineString::clone() const
{
  return new VlmMultiLineString( *this );
}

VlmMultiLineString *VlmMultiLineString::createEmptyWithSameType() const
{
  VlmMultiLineString *c = new VlmMultiLineString();
  c->mWkbType = mWkbType;
  return c;
}

VlmMultiCurve *VlmMultiLineString::toCurveType() const
{
  // The result is a plain VlmMultiCurve because this class accepts only LineString parts, which
  // converted parts need not be.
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
