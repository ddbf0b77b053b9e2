#ifndef VLMVECTORLAYERFEATUREITERATOR_H
#define VLMVECTORLAYERFEATUREITERATOR_H

#include "velm_core.h"
#include "vlmabstractfeatureiterator.h"
#include "vlmexpression.h"
#include "vlmexpressioncontext.h"
#include "vlmfeatureiterator.h"
#include "vlmvectorlayerfeaturesource.h"

#include <QHash>
#include <QList>
#include <QVector>

#include <memory>

class VlmVectorLayer;
class VlmVectorLayerJoinInfo;

/**
 * Helper template that cares of two things: 1. automatic deletion of source if owned by
 * iterator, 2. notification of open/closed iterator.
 */
template<typename T>
class VlmAbstractFeatureIteratorFromSource : public VlmAbstractFeatureIterator
{
  public:
    VlmAbstractFeatureIteratorFromSource( T *source, bool ownSource, const VlmFeatureRequest &request )
      : VlmAbstractFeatureIterator( request )
      , mSource( source )
      , mOwnSource( ownSource )
    {
      if ( mSource )
        mSource->iteratorOpened( this );
    }

    ~VlmAbstractFeatureIteratorFromSource() override
    {
      if ( mOwnSource && mSource )
        delete mSource;
    }

  protected:
    //! To be called by from subclass in close()
    void iteratorClosed()
    {
      if ( mSource )
        mSource->iteratorClosed( this );
    }

    T *mSource = nullptr;
    bool mOwnSource = false;
};

//! The name under which the iterator's base is bound.
typedef VlmAbstractFeatureIteratorFromSource<VlmVectorLayerFeatureSource> VlmAbstractFeatureIteratorFromSourceVlmVectorLayerFeatureSourceBase;

/**
 * The iterator of a vector layer feature source: the features of the layer's provider (or
 * of its pending edits) with the joined attributes and the values of the expression fields,
 * filtered by the request's expression after those are added.
 */
class VELM_CORE_EXPORT VlmVectorLayerFeatureIterator : public VlmAbstractFeatureIteratorFromSource<VlmVectorLayerFeatureSource>
{
  public:
    VlmVectorLayerFeatureIterator( VlmVectorLayerFeatureSource *source, bool ownSource, const VlmFeatureRequest &request );
    ~VlmVectorLayerFeatureIterator() override;

    bool rewind() override;
    bool close() override;
    bool isValid() const override;

    //! One join resolved while fetching.
    struct VELM_CORE_EXPORT FetchJoinInfo
    {
      const VlmVectorLayerJoinInfo *joinInfo = nullptr;
      //! Attributes of the joined layer to fetch.
      VlmAttributeList attributes;
      //! Position of the first joined attribute in the feature.
      int indexOffset = 0;
      VlmVectorLayer *joinLayer = nullptr;
      //! Index of the target field of this layer.
      int targetField = 0;
      //! Index of the join field of the joined layer.
      int joinField = 0;

      //! Adds to \a f the joined attributes for \a joinValue from the join's cached values.
      void addJoinedAttributesCached( VlmFeature &f, const QVariant &joinValue ) const;
      //! Adds to \a f the joined attributes for \a joinValue, read from the joined layer.
      void addJoinedAttributesDirect( VlmFeature &f, const QVariant &joinValue ) const;

      //! The snapshot of the joined layer that the iterator reads (not part of the record's public state).
      std::shared_ptr<VlmVectorLayerFeatureSource> joinSource;
      //! Joined attributes by the text of the join value, read once per iterator.
      std::shared_ptr<QHash<QString, VlmAttributes>> lookup;
    };

  public: // protected in use; callable on any iterator
    bool fetchFeature( VlmFeature &feature ) override;
    //! Filters what the edit buffer holds and leaves the rest to the provider: here it fetches through fetchFeature().
    bool nextFeatureFilterExpression( VlmFeature &f ) override { return fetchFeature( f ); }
    bool prepareSimplification( const VlmSimplifyMethod &simplifyMethod ) override;

  private:
    void prepare();
    void addJoinedAttributes( VlmFeature &f );
    void addExpressionAttributes( VlmFeature &f );

    VlmFeatureIterator mProviderIterator;
    VlmFeatureRequest mProviderRequest;
    //! The provider's fields of the last feature, and whether they equal the layer's.
    VlmFields mFieldsSeen;
    bool mFieldsSeenSet = false;
    bool mFieldsSeenEqual = false;
    QList<FetchJoinInfo> mFetchJoinInfo;
    QVector<VlmExpression> mExpressions;
    QVector<int> mExpressionIndexes;
    std::unique_ptr<VlmExpressionContext> mExpressionContext;
    std::unique_ptr<VlmExpression> mFilter;
    bool mPrepared = false;
    bool mFilterReady = false;
    //! Set when the provider's iterator evaluates the filter expression itself.
    bool mFilterInProvider = false;
};

#endif // VLMVECTORLAYERFEATUREITERATOR_H
