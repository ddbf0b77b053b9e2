#ifndef VLMMEMORYFEATUREITERATOR_H
#define VLMMEMORYFEATUREITERATOR_H

#include "velm_core.h"
#include "vlmabstractfeatureiterator.h"
#include "vlmdestinationrecttest_p.h"
#include "vlmabstractfeaturesource.h"
#include "vlmcoordinatereferencesystem.h"
#include "vlmcoordinatetransform.h"
#include "vlmexpression.h"
#include "vlmexpressioncontext.h"
#include "vlmfeature.h"
#include "vlmfields.h"
#include "vlmgeometry.h"

#include <QMap>
#include <QVector>

/**
 * A snapshot of a memory provider's features, taken when the source is made: a shared copy
 * of the provider's map, so that taking it copies nothing and the provider's own map detaches
 * when it changes. Iterators of the source see the features as they were.
 */
class VELM_CORE_EXPORT VlmMemoryFeatureSource : public VlmAbstractFeatureSource
{
  public:
    /**
     * A source of \a features; \a ordered, when given, holds the same features in id order,
     * which iterators walk instead of the map. With an empty map, iterators walk \a ordered in
     * its own order and find no feature by its id.
     */
    VlmMemoryFeatureSource( const QMap<VlmFeatureId, VlmFeature> &features, const VlmFields &fields,
                            const VlmCoordinateReferenceSystem &crs, const QString &subsetString,
                            const QVector<VlmFeature> &ordered = QVector<VlmFeature>() );

    VlmFeatureIterator getFeatures( const VlmFeatureRequest &request = VlmFeatureRequest() ) override;

  private:
    QMap<VlmFeatureId, VlmFeature> mFeatures;
    QVector<VlmFeature> mOrdered;
    VlmFields mFields;
    VlmCoordinateReferenceSystem mCrs;
    QString mSubsetString;

    friend class VlmMemoryFeatureIterator;
};

/**
 * Iterates over a memory feature source: ids are looked up directly, a filter rectangle and
 * the provider's subset expression are applied here, geometries are transformed and
 * simplified as the request asks.
 */
class VELM_CORE_EXPORT VlmMemoryFeatureIterator : public VlmAbstractFeatureIterator
{
  public:
    //! An iterator over \a source, which it copies (the copy shares the features).
    VlmMemoryFeatureIterator( const VlmMemoryFeatureSource &source, const VlmFeatureRequest &request );

    bool rewind() override;
    bool close() override;

  protected:
    bool fetchFeature( VlmFeature &f ) override;
    //! The request's filter expression is evaluated in fetchFeature.
    bool nextFeatureFilterExpression( VlmFeature &f ) override;
    bool prepareSimplification( const VlmSimplifyMethod &simplifyMethod ) override;

  private:
    //! Whether the filter expression accepts \a feature.
    bool filterAccepts( const VlmFeature &feature );

    VlmMemoryFeatureSource mSource;
    //! A request with ExactIntersect in a destination system: the candidates tested there.
    VlmDestinationRectTest mDestinationTest;
    QList<VlmFeatureId> mIds;
    bool mUseIds = false;
    QMap<VlmFeatureId, VlmFeature>::const_iterator mIt;
    //! Set when the source's ordered vector is walked instead of the map.
    bool mUseOrdered = false;
    int mNextIndex = 0;
    int mNextId = 0;
    VlmCoordinateTransform mTransform;
    VlmRectangle mFilterRect;
    //! The filter rectangle's pieces in the source's system (two across the antimeridian)
    QVector<VlmRectangle> mFilterPieces;
    VlmGeometry mFilterGeometry;
    //! Prepared for the exact test against mFilterGeometry
    std::shared_ptr<VlmGeometryEngine> mFilterEngine;
    VlmExpression *mSubset = nullptr;
    VlmExpressionContext mSubsetContext;
    //! The request's filter expression (the iterator's own copy), null without one.
    VlmExpression *mFilter = nullptr;
    //! The scope of the request's context that holds the feature being filtered.
    VlmExpressionContextScope *mFilterScope = nullptr;
    //! Set when the filter reads the geometry as it is handed out (reprojected or simplified).
    bool mFilterOnReturned = false;
    bool mSimplify = false;
    double mSimplifyTolerance = 0;
    bool mEmpty = false;

  public:
    ~VlmMemoryFeatureIterator() override;
};

#endif // VLMMEMORYFEATUREITERATOR_H
