/*
 * Steps through a geometry's vertices, with mId as the position that nextVertex() advances.
 */
#include "vlmvertexiterator.h"

VlmPoint VlmVertexIterator::next()
{
  VlmPoint p;
  if ( mGeometry )
    mGeometry->nextVertex( mId, p );
  return p;
}

bool VlmVertexIterator::next( VlmPoint &point )
{
  if ( !mGeometry )
    return false;
  // Stepping a copy keeps mId unchanged when nextVertex() fails.
  VlmVertexId id = mId;
  if ( !mGeometry->nextVertex( id, point ) )
    return false;
  mId = id;
  return true;
}
