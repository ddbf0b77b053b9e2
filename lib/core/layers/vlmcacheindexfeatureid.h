#ifndef VLMCACHEINDEXFEATUREID_H
#define VLMCACHEINDEXFEATUREID_H

#include "velm_core.h"
#include "vlmabstractcacheindex.h"

class VlmVectorLayerCache;

/**
 * The cache index that answers requests by feature id: a request for one id or a list of ids
 * is served from the cache when every requested feature is cached.
 */
class VELM_CORE_EXPORT VlmCacheIndexFeatureId : public VlmAbstractCacheIndex
{
  public:
    //! An index of the cache \a cachedVectorLayer, which must outlive it.
    explicit VlmCacheIndexFeatureId( VlmVectorLayerCache *cachedVectorLayer );

    void flushFeature( VlmFeatureId fid ) override;
    void flush() override;
    void requestCompleted( const VlmFeatureRequest &featureRequest, const VlmFeatureIds &fids ) override;
    bool getCacheIterator( VlmFeatureIterator &featureIterator, const VlmFeatureRequest &featureRequest ) override;

  private:
    VlmVectorLayerCache *C = nullptr;
};

#endif // VLMCACHEINDEXFEATUREID_H
