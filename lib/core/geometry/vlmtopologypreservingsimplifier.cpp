/*
 * Passes a geometry to the GEOS engine with the stored tolerance and builds the returned geometry
 * from the result; null input gives a null geometry.
 */
#include "vlmtopologypreservingsimplifier.h"

#include "vlmgeos.h"

VlmTopologyPreservingSimplifier::VlmTopologyPreservingSimplifier( double tolerance )
  : mTolerance( tolerance )
{
}

VlmGeometry VlmTopologyPreservingSimplifier::simplify( const VlmGeometry &geometry ) const
{
  if ( geometry.isNull() )
    return VlmGeometry();
  // GEOS's topology-preserving simplification (VlmGeometry::simplify is Douglas-Peucker's)
  VlmGeos engine( geometry.constGetInternal() );
  return VlmGeometry( engine.simplify( mTolerance ) );
}
