#ifndef VLMSPATIALINDEX_H
#define VLMSPATIALINDEX_H

#include "velm_core.h"
#include "vlmfeature.h"
#include "vlmfeatureid.h"
#include "vlmfeatureiterator.h"
#include "vlmfeaturesink.h"
#include "vlmfeaturesource.h"
#include "vlmpointxy.h"
#include "vlmrectangle.h"

#include <QExplicitlySharedDataPointer>
#include <QList>

class VlmSpatialIndexData;

/**
 * An R-tree over the bounding boxes of features, searched by rectangle or by nearness.
 *
 * The tree is packed with the sort-tile-recursive method; entries added or removed after a
 * search are gathered and the tree is packed again before the next search. Copies share
 * the index data; the index takes its own lock, so one index may be used from several
 * threads at once.
 */
class VlmFeedback;

class VELM_CORE_EXPORT VlmSpatialIndex : public VlmFeatureSink
{
  public:
    //! An empty index.
    VlmSpatialIndex();
    //! An index bulk-loaded with the features of \a fi, which is read to its end.
    explicit VlmSpatialIndex( VlmFeatureIterator &fi, VlmFeedback *feedback = nullptr );
    //! An index bulk-loaded with all features of \a source.
    explicit VlmSpatialIndex( const VlmFeatureSource &source, VlmFeedback *feedback = nullptr );
    //! A copy sharing the index data.
    VlmSpatialIndex( const VlmSpatialIndex &other );
    VlmSpatialIndex &operator=( const VlmSpatialIndex &other );
    ~VlmSpatialIndex() override;

    /**
     * Indexes the bounding box of the feature's geometry under its id; false for a feature
     * without geometry. \a flags are ignored.
     */
    bool addFeature( VlmFeature &feature, VlmFeatureSink::Flags flags = VlmFeatureSink::Flags() ) override;
    //! Indexes every feature of the list; false when one could not be indexed.
    bool addFeatures( QList<VlmFeature> &features, VlmFeatureSink::Flags flags = VlmFeatureSink::Flags() ) override;
    using VlmFeatureSink::addFeatures;
    //! Indexes \a bounds under the feature id \a id; false for a null rectangle.
    bool addFeature( VlmFeatureId id, const VlmRectangle &bounds );

    //! As the feature form of addFeature(); deprecated.
    bool insertFeature( const VlmFeature &feature )
    {
      VlmFeature f( feature );
      return addFeature( f );
    }
    //! As the id form of addFeature(); deprecated.
    bool insertFeature( VlmFeatureId id, const VlmRectangle &bounds ) { return addFeature( id, bounds ); }

    //! Removes the entries of the feature's id; false when the index has none.
    bool deleteFeature( const VlmFeature &feature );

    //! Ids of the entries whose boxes intersect \a rectangle (touching counts).
    QList<VlmFeatureId> intersects( const VlmRectangle &rectangle ) const;

    //! Ids of the \a neighbors entries whose boxes are nearest to \a point, nearest first.
    QList<VlmFeatureId> nearestNeighbor( const VlmPointXY &point, int neighbors = 1 ) const;

    //! Share count of the index data, for debugging.
    int refs() const;

  private:
    QExplicitlySharedDataPointer<VlmSpatialIndexData> d;
};

#endif // VLMSPATIALINDEX_H
