/*
 * Stores the reference system that a referenced value carries beside its coordinates.
 */
#include "vlmreferencedgeometrybase.h"

VlmReferencedGeometryBase::VlmReferencedGeometryBase( const VlmCoordinateReferenceSystem &crs )
  : mCrs( crs )
{
}
