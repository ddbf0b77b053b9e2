/*
 * Steps through a geometry's parts by index, asking on each call whether it is a collection.
 */
#include "vlmgeometryconstpartiterator.h"
#include "vlmgeometrycollection.h"

int VlmGeometryConstPartIterator::partsEnd() const
{
  if ( const VlmGeometryCollection *c = dynamic_cast<const VlmGeometryCollection *>( mGeometry ) )
    return c->numGeometries();
  return mGeometry && !mGeometry->isEmpty() ? 1 : 0;
}

const VlmAbstractGeometry *VlmGeometryConstPartIterator::next()
{
  if ( !mGeometry )
    return nullptr;
  // The index also moves on when no part is left, so a single geometry comes out once.
  const int i = mIndex++;
  if ( const VlmGeometryCollection *c = dynamic_cast<const VlmGeometryCollection *>( mGeometry ) )
    return c->geometryN( i );
  return i == 0 ? mGeometry : nullptr;
}
