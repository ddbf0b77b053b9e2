/*
 * Takes a deleted index out of the cache that holds it, so the cache keeps no dangling pointer.
 */
#include "vlmabstractcacheindex.h"

#include "vlmvectorlayercache.h"

VlmAbstractCacheIndex::~VlmAbstractCacheIndex()
{
  if ( mOwnerCache )
    mOwnerCache->mCacheIndices.removeAll( this );
}

void VlmAbstractCacheIndex::requestCompleted( const VlmFeatureRequest &featureRequest, const VlmFeatureIds &fids )
{
  Q_UNUSED( featureRequest )
  Q_UNUSED( fids )
}
