#include "vlmvertexiterator.h"

VlmPoint VlmVertexIterator::next()
{
  VlmPoint p;
  if ( mGeometry )
    mGeometry->nextVertex( mId, p );
  return p;
}
