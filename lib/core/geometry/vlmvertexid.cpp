/*
 * Checks a vertex id against a geometry's part, ring and vertex counts.
 */
#include "vlmvertexid.h"
#include "vlmabstractgeometry.h"

bool VlmVertexId::isValid( const VlmAbstractGeometry *geom ) const
{
  if ( !geom )
    return false;
  if ( part < 0 || part >= geom->partCount() )
    return false;
  if ( ring >= geom->ringCount( part ) )
    return false;
  // A negative vertex addresses the whole ring.
  return vertex < 0 || vertex < geom->vertexCount( part, ring );
}
