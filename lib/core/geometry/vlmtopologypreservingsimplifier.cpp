#include "vlmtopologypreservingsimplifier.h"

VlmTopologyPreservingSimplifier::VlmTopologyPreservingSimplifier( double tolerance )
  : mTolerance( tolerance )
{
}

VlmGeometry VlmTopologyPreservingSimplifier::simplify( const VlmGeometry &geometry ) const
{
  return geometry.simplify( mTolerance );
}
