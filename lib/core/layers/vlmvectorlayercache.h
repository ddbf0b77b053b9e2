#ifndef VLMVECTORLAYERCACHE_H
#define VLMVECTORLAYERCACHE_H

#include "velm_core.h"
#include "vlmcoordinatereferencesystem.h"
#include "vlmexpression.h"
#include "vlmexpressioncontext.h"
#include "vlmfeature.h"
#include "vlmfeatureid.h"
#include "vlmfeatureiterator.h"
#include "vlmfeaturerequest.h"
#include "vlmfields.h"
#include "vlmrectangle.h"
#include "vlmwkbtypes.h"

#include <QCache>
#include <QList>
#include <QObject>
#include <QVariant>

class VlmVectorLayer;
class VlmAbstractCacheIndex;

/**
 * This class caches features of a given VlmVectorLayer.
 *
 * The cache keeps up to cacheSize() features, with their geometries when cacheGeometry() is
 * on and with the chosen subset of attributes, and answers feature requests from memory when
 * its indexes (or a full cache) can, from the layer otherwise; what the layer delivers on the
 * way is cached. The cache follows the layer's edits: added features join it, changed
 * attributes and geometries are updated, deleted features leave it.
 */
class VELM_CORE_EXPORT VlmVectorLayerCache : public QObject
{
    Q_OBJECT

  public:
    //! A cache of at most \a cacheSize features of \a layer, which it does not own.
    VlmVectorLayerCache( VlmVectorLayer *layer, int cacheSize, QObject *parent = nullptr );
    ~VlmVectorLayerCache() override;

    //! Sets the maximum number of cached features; a smaller size drops features.
    void setCacheSize( int cacheSize );
    //! The maximum number of cached features (grows with full caching).
    int cacheSize();

    //! Whether geometries are fetched and cached.
    void setCacheGeometry( bool cacheGeometry );
    bool cacheGeometry() const { return mCacheGeometry; }

    //! The attribute indexes to cache; the cache is invalidated.
    void setCacheSubsetOfAttributes( const QList<int> &attributes );
    //! Whether attributes added to the layer join the cached subset.
    void setCacheAddedAttributes( bool cacheAddedAttributes );

    /**
     * With true, reads every feature of the layer into the cache (may take long); the setting is
     * cleared when the cache is invalidated.
     */
    void setFullCache( bool fullCache );
    bool hasFullCache() const { return mFullCache; }

    //! Registers a cache index, which belongs to the cache from now on.
    void addCacheIndex( VlmAbstractCacheIndex *cacheIndex );

    //! The requested features, from the cache where it can answer the request, from the layer otherwise.
    VlmFeatureIterator getFeatures( const VlmFeatureRequest &featureRequest = VlmFeatureRequest() );
    //! The features that match \a expression.
    VlmFeatureIterator getFeatures( const QString &expression )
    {
      return getFeatures( VlmFeatureRequest( VlmExpression( expression ), VlmExpressionContext() ) );
    }
    //! The features with the ids \a fids.
    VlmFeatureIterator getFeatures( const VlmFeatureIds &fids ) { return getFeatures( VlmFeatureRequest( fids ) ); }
    //! The features whose bounding boxes intersect \a rectangle.
    VlmFeatureIterator getFeatures( const VlmRectangle &rectangle ) { return getFeatures( VlmFeatureRequest( rectangle ) ); }
    //! The feature with the id \a fid; an invalid feature (id 0) when there is none.
    VlmFeature getFeature( VlmFeatureId fid );

    /**
     * Fills \a feature with the feature \a featureId as the layer has it (edits included); with
     * \a skipCache the layer is queried even when the feature is cached. True on success.
     */
    bool featureAtId( VlmFeatureId featureId, VlmFeature &feature, bool skipCache = false );
    //! Whether the feature is in the cache.
    bool isFidCached( VlmFeatureId fid ) const;
    //! The ids of the cached features.
    VlmFeatureIds cachedFeatureIds() const
    {
      const QList<VlmFeatureId> keys = mCache.keys();
      return VlmFeatureIds( keys.begin(), keys.end() );
    }
    //! Drops a feature from the cache; false when it was not cached.
    bool removeCachedFeature( VlmFeatureId fid );

    //! The number of features of the layer; -1 when the layer reports no count.
    long long featureCount() const;
    //! The cached layer, or null once it was deleted.
    VlmVectorLayer *layer();
    //! The fields of the cached features.
    VlmFields fields() const;
    //! The reference system of the cached features.
    VlmCoordinateReferenceSystem sourceCrs() const;
    //! The geometry type of the cached features.
    VlmWkbTypes::Type wkbType() const;

  protected:
    //! The complete id list of \a featureRequest is known: the indexes learn it.
    void requestCompleted( const VlmFeatureRequest &featureRequest, const VlmFeatureIds &fids );
    //! A feature left the cache: the indexes learn it.
    void featureRemoved( VlmFeatureId fid );
    //! Whether the cache holds every attribute and the geometry that \a featureRequest needs.
    bool checkInformationCovered( const VlmFeatureRequest &featureRequest );

  signals:
    //! The cache was invalidated and cleared; the full-cache setting is cleared with it.
    void invalidated();
    //! A feature was added to the layer and to this cache.
    void featureAdded( VlmFeatureId fid );
    //! An attribute changed (after the layer's own signal).
    void attributeValueChanged( VlmFeatureId fid, int field, const QVariant &value );
    //! The cached layer is being deleted; layer() still returns it during the emission.
    void cachedLayerDeleted();
    //! Filling the cache is complete.
    void finished();

  private:
    // The cache store's entry: a copy of a feature that tells the cache when it is dropped,
    // whether by eviction, removal or a clear.
    class CachedFeature
    {
      public:
        CachedFeature( const VlmFeature &feature, VlmVectorLayerCache *cache ) : mFeature( feature ), mCache( cache ) {}
        ~CachedFeature() { mCache->featureRemoved( mFeature.id() ); }
        VlmFeature mFeature;
      private:
        VlmVectorLayerCache *mCache;
    };

    void cacheFeature( const VlmFeature &feature );
    bool cachedFeature( VlmFeatureId fid, VlmFeature &feature );
    void invalidate();
    VlmFeatureRequest cachingRequest() const;
    VlmFeatureIterator cachedIterator( const VlmFeatureRequest &featureRequest );

    void onFeatureAdded( VlmFeatureId fid );
    void onAttributeValueChanged( VlmFeatureId fid, int field, const QVariant &value );
    void onGeometryChanged( VlmFeatureId fid, const VlmGeometry &geometry );
    void onFeatureDeleted( VlmFeatureId fid );
    void onAttributeAdded( int field );
    void onAttributeDeleted( int field );
    void onLayerDeleted();

    VlmVectorLayer *mLayer = nullptr;
    QCache<VlmFeatureId, CachedFeature> mCache;
    bool mCacheGeometry = true;
    bool mFullCache = false;
    bool mCacheAddedAttributes = false;
    bool mCacheAllAttributes = true;
    QList<int> mCachedAttributes;
    QList<VlmAbstractCacheIndex *> mCacheIndices;

    friend class VlmCachedFeatureIterator;
    friend class VlmCachedFeatureWriterIterator;
    friend class VlmAbstractCacheIndex;
};

#endif // VLMVECTORLAYERCACHE_H
