/*
 * Joins a rectangle and its reference system in one value; its own QVariant conversion hides the
 * inherited one, which would drop the reference system.
 */
#include "vlmreferencedrectangle.h"

VlmReferencedRectangle::VlmReferencedRectangle( const VlmRectangle &rectangle, const VlmCoordinateReferenceSystem &crs )
  : VlmRectangle( rectangle )
  , VlmReferencedGeometryBase( crs )
{
}

VlmReferencedRectangle::operator QVariant() const
{
  static int sTypeId = 0;
  if ( sTypeId == 0 )
    sTypeId = qRegisterMetaType<VlmReferencedRectangle>( "VlmReferencedRectangle" );
  return QVariant( sTypeId, this, 0 );
}
