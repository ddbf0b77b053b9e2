#ifndef VLMABSTRACTCACHEINDEX_H
#define VLMABSTRACTCACHEINDEX_H

#include "velm_core.h"
#include "vlmfeatureid.h"
#include "vlmfeatureiterator.h"
#include "vlmfeaturerequest.h"

class VlmVectorLayerCache;

/**
 * Abstract base class for cache indices. A layer cache asks each of its indexes whether a
 * request can be answered from the cached features alone, and tells them when features leave
 * the cache and when a request has completed.
 */
class VELM_CORE_EXPORT VlmAbstractCacheIndex
{
  public:
    //! Constructor for VlmAbstractCacheIndex.
    VlmAbstractCacheIndex() = default;
    //! A copy belongs to no cache.
    VlmAbstractCacheIndex( const VlmAbstractCacheIndex & ) {}
    VlmAbstractCacheIndex &operator=( const VlmAbstractCacheIndex & ) { return *this; }
    //! An index deleted while a cache holds it leaves that cache.
    virtual ~VlmAbstractCacheIndex();

    //! Called whenever a feature is removed from the cache: whatever relied on it is invalid.
    virtual void flushFeature( VlmFeatureId fid ) = 0;
    //! Called when the whole cache changes its state: all information is cleared.
    virtual void flush() = 0;
    /**
     * Called when the full list of feature ids of a request is known; an index that needs the
     * request's information (a spatial index, for example) updates itself here. Does nothing.
     */
    virtual void requestCompleted( const VlmFeatureRequest &featureRequest, const VlmFeatureIds &fids );
    /**
     * Called when a request is issued on the cache: true when this index can answer the request
     * completely from cached features, after setting \a featureIterator to an iterator over them.
     * An index that returns true and leaves \a featureIterator without a source iterator lets
     * the cache iterate over its cached features for the request.
     */
    virtual bool getCacheIterator( VlmFeatureIterator &featureIterator, const VlmFeatureRequest &featureRequest ) = 0;

  private:
    // the cache that holds the index, so that the index can leave it when deleted elsewhere
    VlmVectorLayerCache *mOwnerCache = nullptr;
    friend class VlmVectorLayerCache;
};

#endif // VLMABSTRACTCACHEINDEX_H
