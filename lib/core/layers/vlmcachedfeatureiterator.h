#ifndef VLMCACHEDFEATUREITERATOR_H
#define VLMCACHEDFEATUREITERATOR_H

#include "velm_core.h"
#include "vlmabstractfeatureiterator.h"
#include "vlmcoordinatetransform.h"
#include "vlmfeatureiterator.h"
#include "vlmrectangle.h"

#include <QList>

class VlmVectorLayerCache;

/**
 * Delivers features from the cache of a VlmVectorLayerCache only: no request is made to the
 * backend. The cache must outlive the iterator.
 */
class VELM_CORE_EXPORT VlmCachedFeatureIterator : public VlmAbstractFeatureIterator
{
  public:
    /**
     * Creates a feature iterator, that delivers all cached features. No request is made to the
     * backend. \a featureRequest is read during construction.
     */
    VlmCachedFeatureIterator( VlmVectorLayerCache *vlCache, const VlmFeatureRequest &featureRequest );
    VlmCachedFeatureIterator( const VlmCachedFeatureIterator &other )
      : VlmAbstractFeatureIterator( other )
      , mFeatureIds( other.mFeatureIds )
      , mPosition( other.mPosition )
      , mVectorLayerCache( other.mVectorLayerCache )
      , mTransform( other.mTransform )
      , mFilterRect( other.mFilterRect )
    {}
    ~VlmCachedFeatureIterator() override = default;

    //! Back to the first feature.
    bool rewind() override;
    //! Ends the iteration; no further features.
    bool close() override;

  protected:
    bool fetchFeature( VlmFeature &f ) override;
    //! The iterator holds only the requested ids already: the next one is the next feature.
    bool nextFeatureFilterFids( VlmFeature &f ) override { return fetchFeature( f ); }

  private:
    QList<VlmFeatureId> mFeatureIds;
    int mPosition = 0;
    VlmVectorLayerCache *mVectorLayerCache = nullptr;
    VlmCoordinateTransform mTransform;
    VlmRectangle mFilterRect;
};

/**
 * Queries the backend (the cached layer) with the request and caches the features it
 * retrieves. When the iteration has reached the end, the cache learns the complete id list
 * of the request. The cache must outlive the iterator.
 */
class VELM_CORE_EXPORT VlmCachedFeatureWriterIterator : public VlmAbstractFeatureIterator
{
  public:
    //! Queries the backend of \a vlCache with \a featureRequest and caches what it fetches.
    VlmCachedFeatureWriterIterator( VlmVectorLayerCache *vlCache, const VlmFeatureRequest &featureRequest );
    //! A copy reading from the same backend iterator.
    VlmCachedFeatureWriterIterator( const VlmCachedFeatureWriterIterator &other )
      : VlmAbstractFeatureIterator( other )
      , mFeatIt( other.mFeatIt )
      , mFids( other.mFids )
      , mVectorLayerCache( other.mVectorLayerCache )
      , mTransform( other.mTransform )
      , mFilterRect( other.mFilterRect )
      , mExhausted( other.mExhausted )
    {}
    ~VlmCachedFeatureWriterIterator() override = default;

    bool rewind() override;
    bool close() override;

  protected:
    bool fetchFeature( VlmFeature &f ) override;

  private:
    VlmFeatureIterator mFeatIt;
    VlmFeatureIds mFids;
    VlmVectorLayerCache *mVectorLayerCache = nullptr;
    VlmCoordinateTransform mTransform;
    VlmRectangle mFilterRect;
    bool mExhausted = false;
};

#endif // VLMCACHEDFEATUREITERATOR_H
