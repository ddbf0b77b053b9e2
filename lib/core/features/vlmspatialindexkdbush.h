#ifndef VLMSPATIALINDEXKDBUSH_H
#define VLMSPATIALINDEXKDBUSH_H

#include "velm_core.h"
#include "vlmfeatureiterator.h"
#include "vlmfeaturesource.h"
#include "vlmpointxy.h"
#include "vlmrectangle.h"
#include "vlmspatialindexkdbushdata.h"

#include <QList>

#include <memory>

class VlmSpatialIndexKDBushPrivate;

/**
 * A static KD-tree of single-point features, built once from an iterator or a source and
 * searched by rectangle or by distance from a point. Features whose geometries are not
 * single points are left out. Copies share the index.
 */
class VlmFeedback;

class VELM_CORE_EXPORT VlmSpatialIndexKDBush
{
  public:
    //! Indexes the single-point features of \a fi, which is read to its end.
    explicit VlmSpatialIndexKDBush( VlmFeatureIterator &fi, VlmFeedback *feedback = nullptr );
    //! Indexes the single-point features of \a source.
    explicit VlmSpatialIndexKDBush( const VlmFeatureSource &source, VlmFeedback *feedback = nullptr );
    VlmSpatialIndexKDBush( const VlmSpatialIndexKDBush &other ) = default;
    ~VlmSpatialIndexKDBush();

    //! The indexed points inside \a rectangle (its boundary included).
    QList<VlmSpatialIndexKDBushData> intersects( const VlmRectangle &rectangle ) const;
    //! The indexed points within distance \a radius of \a point.
    QList<VlmSpatialIndexKDBushData> within( const VlmPointXY &point, double radius ) const;
    //! The number of points in the index.
    quint64 size() const;

  private:
    std::shared_ptr<const VlmSpatialIndexKDBushPrivate> d;
};

#endif // VLMSPATIALINDEXKDBUSH_H
