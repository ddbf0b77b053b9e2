/*
 * Joins a point and its reference system in one value, which converts to a QVariant holding a copy
 * of both.
 */
#include "vlmreferencedpointxy.h"

VlmReferencedPointXY::VlmReferencedPointXY( const VlmPointXY &point, const VlmCoordinateReferenceSystem &crs )
  : VlmPointXY( point )
  , VlmReferencedGeometryBase( crs )
{
}

VlmReferencedPointXY::operator QVariant() const
{
  static int sTypeId = 0;
  if ( sTypeId == 0 )
    sTypeId = qRegisterMetaType<VlmReferencedPointXY>( "VlmReferencedPointXY" );
  return QVariant( sTypeId, this, 0 );
}
