/*
 * Specialises the surface collection for polygons, overriding creation and conversion so that new
 * objects have the right class; toCurveType() returns the wider VlmMultiSurface, filled with
 * converted parts.
 */
#include "vlmmultipolygon.h"
#include "vlmmultisurface.h"

VlmMultiPolygon::VlmMultiPolygon()
{
  mWkbType = VlmWkbTypes::MultiPolygon;
}

VlmMultiPolygon *VlmMultiPolygon::clone() const
{
  return new VlmMultiPolygon( *this );
}

VlmMultiPolygon *VlmMultiPolygon::createEmptyWithSameType() const
{
  VlmMultiPolygon *c = new VlmMultiPolygon();
  c->mWkbType = mWkbType;
  return c;
}

VlmMultiSurface *VlmMultiPolygon::toCurveType() const
{
  VlmMultiSurface *c = new VlmMultiSurface();
  for ( const VlmAbstractGeometry *g : mGeometries )
    c->addGeometry( g->toCurveType() );
  return c;
}
