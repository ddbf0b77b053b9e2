/*
 * Decides whether a request by feature id can be answered from the cache alone, and if so hands
 * out a VlmCachedFeatureIterator; it keeps no state beyond the cache pointer.
 */
#include "vlmcacheindexfeatureid.h"

#include "vlmcachedfeatureiterator.h"
#include "vlmvectorlayercache.h"

VlmCacheIndexFeatureId::VlmCacheIndexFeatureId( VlmVectorLayerCache *cachedVectorLayer )
  : C( cachedVectorLayer )
{
}

void VlmCacheIndexFeatureId::flushFeature( VlmFeatureId fid )
{
  // the cache itself knows which ids it holds: nothing is kept here
  Q_UNUSED( fid )
}

void VlmCacheIndexFeatureId::flush()
{
}

void VlmCacheIndexFeatureId::requestCompleted( const VlmFeatureRequest &featureRequest, const VlmFeatureIds &fids )
{
  Q_UNUSED( featureRequest )
  Q_UNUSED( fids )
}

bool VlmCacheIndexFeatureId::getCacheIterator( VlmFeatureIterator &featureIterator, const VlmFeatureRequest &featureRequest )
{
  if ( !C )
    return false;
  switch ( featureRequest.filterType() )
  {
    case VlmFeatureRequest::FilterFid:
      if ( !C->isFidCached( featureRequest.filterFid() ) )
        return false;
      break;
    case VlmFeatureRequest::FilterFids:
    {
      const VlmFeatureIds fids = featureRequest.filterFids();
      for ( VlmFeatureId fid : fids )
      {
        // One missing id rejects the whole request, since the cached iterator would silently skip
        // it. An empty id list passes and gives an iterator without features.
        if ( !C->isFidCached( fid ) )
          return false;
      }
      break;
    }
    default:
      // Other filters cannot be judged by ids alone. On false, featureIterator is left untouched.
      return false;
  }
  featureIterator = VlmFeatureIterator( new VlmCachedFeatureIterator( C, featureRequest ) );
  return true;
}
