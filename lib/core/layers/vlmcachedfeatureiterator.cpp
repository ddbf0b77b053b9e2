/*
 * Serves features of a vector layer through its cache in two ways. One iterator reads only from
 * the cache: it settles its id list at construction, then looks each id up, tests it against the
 * filter rectangle and reprojects it. The other reads from the layer, stores each feature in the
 * cache on the way, and tells the cache the complete id set once the read has ended without error.
 * Both convert the filter rectangle to the cache's system first, and transform a geometry only
 * when handing it out.
 */
#include "vlmcachedfeatureiterator.h"

#include "vlmgeometryengine.h"
#include "vlmexception.h"
#include "vlmgeometry.h"
#include "vlmvectorlayer.h"
#include "vlmvectorlayercache.h"

namespace
{
  // The transform from the cache's reference system to the request's destination, or an
  // invalid one when the request keeps the source system.
  VlmCoordinateTransform destinationTransform( VlmVectorLayerCache *cache, const VlmFeatureRequest &request )
  {
    // A destination equal to the cache's own system also gives the invalid transform, so equal
    // systems cost no reprojection.
    if ( !cache || !request.destinationCrs().isValid() || request.destinationCrs() == cache->sourceCrs() )
      return VlmCoordinateTransform();
    return VlmCoordinateTransform( cache->sourceCrs(), request.destinationCrs(), request.transformContext() );
  }

  bool matchesRect( const VlmFeature &f, const VlmRectangle &rect, bool exact )
  {
    // A null rectangle means no spatial filter, so features without geometry pass too; with a
    // rectangle set they are dropped.
    if ( rect.isNull() )
      return true;
    if ( !f.hasGeometry() )
      return false;
    const VlmGeometry g = f.geometry();
    if ( !exact )
      return g.boundingBox().intersects( rect );
    // The cheap bounding box test rules out distant features before the exact one runs.
    if ( !g.boundingBox().intersects( rect ) )
      return false;
    bool decided = true;
    const bool hit = VlmAbstractFeatureIterator::geometryMeetsRectangles( g.constGet(), { rect }, decided );
    // The result counts only while decided stays true; otherwise the prepared engine settles the
    // question, and a missing engine means no match.
    if ( decided )
      return hit;
    const std::shared_ptr<VlmGeometryEngine> engine = VlmAbstractFeatureIterator::preparedEngine( VlmAbstractFeatureIterator::rectanglesGeometry( { rect } ) );
    return engine && engine->intersects( g.constGet() );
  }
} // namespace

VlmCachedFeatureIterator::VlmCachedFeatureIterator( VlmVectorLayerCache *vlCache, const VlmFeatureRequest &featureRequest )
  : VlmAbstractFeatureIterator( featureRequest )
  , mVectorLayerCache( vlCache )
{
  if ( !vlCache )
  {
    mValid = false;
    close();
    return;
  }
  mTransform = destinationTransform( vlCache, mRequest );
  try
  {
    mFilterRect = filterRectToSourceCrs( mTransform );
  }
  catch ( VlmCsException & )
  {
    // the filter rectangle cannot be expressed in the cache's system: nothing can match
    close();
    // The id list is still empty here, so the iterator delivers nothing.
    return;
  }
  switch ( mRequest.filterType() )
  {
    case VlmFeatureRequest::FilterFid:
      if ( vlCache->isFidCached( mRequest.filterFid() ) )
        mFeatureIds.append( mRequest.filterFid() );
      break;
    case VlmFeatureRequest::FilterFids:
    {
      const VlmFeatureIds fids = mRequest.filterFids();
      for ( VlmFeatureId fid : fids )
      {
        // Ids that are not cached are left out silently; whoever needs the full set must check
        // beforehand, as VlmCacheIndexFeatureId does.
        if ( vlCache->isFidCached( fid ) )
          mFeatureIds.append( fid );
      }
      break;
    }
    default:
      mFeatureIds = vlCache->cachedFeatureIds().values();
      break;
  }
  // Sorting gives a fixed delivery order: for requested ids 7, 2 and 5 with 5 not cached, the
  // features come as 2, then 7.
  std::sort( mFeatureIds.begin(), mFeatureIds.end() );
}

bool VlmCachedFeatureIterator::fetchFeature( VlmFeature &f )
{
  f.setValid( false );
  if ( mClosed || !mVectorLayerCache )
    return false;
  const bool exact = mRequest.flags() & VlmFeatureRequest::ExactIntersect;
  while ( mPosition < mFeatureIds.size() )
  {
    // The position advances before the checks, so a skipped id is not tried again.
    const VlmFeatureId fid = mFeatureIds.at( mPosition++ );
    VlmFeature cached;
    // a feature may have left the cache since the iteration began
    if ( !mVectorLayerCache->cachedFeature( fid, cached ) )
      continue;
    if ( !matchesRect( cached, mFilterRect, exact ) )
      continue;
    f = cached;
    f.setValid( true );
    geometryToDestinationCrs( f, mTransform );
    return true;
  }
  close();
  return false;
}

bool VlmCachedFeatureIterator::rewind()
{
  // The id list stays as it was settled at construction; only the position returns to its start.
  mPosition = 0;
  return true;
}

bool VlmCachedFeatureIterator::close()
{
  mClosed = true;
  mFeatureIds.clear();
  mPosition = 0;
  return true;
}

VlmCachedFeatureWriterIterator::VlmCachedFeatureWriterIterator( VlmVectorLayerCache *vlCache, const VlmFeatureRequest &featureRequest )
  : VlmAbstractFeatureIterator( featureRequest )
  , mVectorLayerCache( vlCache )
{
  if ( !vlCache || !vlCache->layer() )
  {
    mValid = false;
    close();
    return;
  }
  mTransform = destinationTransform( vlCache, mRequest );
  try
  {
    mFilterRect = filterRectToSourceCrs( mTransform );
  }
  catch ( VlmCsException & )
  {
    close();
    return;
  }
  // the cache keeps the features in the layer's system: the backend delivers them untransformed
  VlmFeatureRequest backendRequest( mRequest );
  backendRequest.setDestinationCrs( VlmCoordinateReferenceSystem(), mRequest.transformContext() );
  // The rectangle is already in the layer's system, so it belongs with the cleared destination
  // above; with the old destination left in place it would be taken for destination coordinates.
  backendRequest.setFilterRect( mFilterRect );
  mFeatIt = vlCache->layer()->getFeatures( backendRequest );
}

bool VlmCachedFeatureWriterIterator::fetchFeature( VlmFeature &f )
{
  if ( mClosed || !mVectorLayerCache )
  {
    f.setValid( false );
    return false;
  }
  if ( mFeatIt.nextFeature( f ) )
  {
    mFids.insert( f.id() );
    // Caching must come before the reprojection below, because the cache holds geometries in the
    // layer's system.
    mVectorLayerCache->cacheFeature( f );
    geometryToDestinationCrs( f, mTransform );
    return true;
  }
  // a read that failed partway is no complete id list for the indexes
  mExhausted = !takeError( mFeatIt );
  close();
  return false;
}

bool VlmCachedFeatureWriterIterator::rewind()
{
  // The ids are collected afresh, so the set reported at the end comes from one complete pass.
  mFids.clear();
  mExhausted = false;
  return mFeatIt.rewind();
}

bool VlmCachedFeatureWriterIterator::close()
{
  // An iteration closed early has mExhausted false and reports nothing, and mClosed keeps a second
  // close() from reporting again. The request passed on is the original one, not the adapted
  // backend request.
  if ( !mClosed && mExhausted && mVectorLayerCache )
  {
    // only a request read to its end tells the indexes the complete id list
    mVectorLayerCache->requestCompleted( mRequest, mFids );
  }
  mFeatIt.close();
  mClosed = true;
  return true;
}
