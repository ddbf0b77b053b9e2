/*
 * Steps through the parts of a geometry by index: a collection yields its members, any other
 * geometry yields itself once, and a null one yields nothing.
 */
#include "vlmgeometrypartiterator.h"
#include "vlmgeometrycollection.h"

int VlmGeometryPartIterator::partsEnd() const
{
  if ( const VlmGeometryCollection *c = dynamic_cast<const VlmGeometryCollection *>( mGeometry ) )
    return c->numGeometries();
  return mGeometry && !mGeometry->isEmpty() ? 1 : 0;
}

VlmAbstractGeometry *VlmGeometryPartIterator::next()
{
  if ( !mGeometry )
    return nullptr;
  const int i = mIndex++;
  if ( VlmGeometryCollection *c = dynamic_cast<VlmGeometryCollection *>( mGeometry ) )
    return c->geometryN( i );
  return i == 0 ? mGeometry : nullptr;
}
