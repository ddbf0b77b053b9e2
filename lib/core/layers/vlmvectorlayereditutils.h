#ifndef VLMVECTORLAYEREDITUTILS_H
#define VLMVECTORLAYEREDITUTILS_H

#include "velm_core.h"
#include "vlmfeatureid.h"
#include "vlmgeometry.h"
#include "vlmpoint.h"
#include "vlmpointxy.h"
#include "vlmvectorlayer.h"

#include <QVector>
#include <functional>

class VlmCurve;

/**
 * The geometry editing operations on the features of one vector layer in editing mode:
 * vertices, rings, parts, translation, splits and topological points. Every change goes into
 * the layer's edit buffer (and its undo stack) through VlmVectorLayer::changeGeometry() and
 * VlmVectorLayer::addFeature(); the layer's geometry options are applied to each changed
 * geometry. The object only points to its layer.
 */
class VELM_CORE_EXPORT VlmVectorLayerEditUtils
{
  public:
    explicit VlmVectorLayerEditUtils( VlmVectorLayer *layer );

    //! Inserts a vertex before the vertex \a beforeVertex of a feature (not for points).
    bool insertVertex( double x, double y, VlmFeatureId atFeatureId, int beforeVertex );
    bool insertVertex( const VlmPoint &point, VlmFeatureId atFeatureId, int beforeVertex );
    //! Moves the vertex \a atVertex of a feature to (x, y).
    bool moveVertex( double x, double y, VlmFeatureId atFeatureId, int atVertex );
    //! Moves the vertex \a atVertex of a feature to a point that may carry z and m.
    bool moveVertex( const VlmPoint &p, VlmFeatureId atFeatureId, int atVertex );
    //! Deletes a vertex of a feature.
    VlmVectorLayer::EditResult deleteVertex( VlmFeatureId featureId, int vertex );

    /**
     * Adds a ring to the first candidate polygon that contains it: the features of
     * \a targetFeatureIds, or every feature whose box meets the ring when the set is empty.
     * \a modifiedFeatureId receives the id of that feature (-1 when none took the ring).
     */
    VlmGeometry::OperationResult addRing( const QVector<VlmPointXY> &ring, const VlmFeatureIds &targetFeatureIds = VlmFeatureIds(), VlmFeatureId *modifiedFeatureId = nullptr );
    //! As addRing() with a curve; \a ring is only read.
    VlmGeometry::OperationResult addRing( const VlmCurve *ring, const VlmFeatureIds &targetFeatureIds = VlmFeatureIds(), VlmFeatureId *modifiedFeatureId = nullptr );

    //! Adds a part to a feature; a feature without geometry gets the part as its geometry.
    VlmGeometry::OperationResult addPart( const QList<VlmPointXY> &ring, VlmFeatureId featureId );
    VlmGeometry::OperationResult addPart( const VlmPointSequence &ring, VlmFeatureId featureId );
    //! Adds a curve as a part of a feature; \a ring is only read.
    VlmGeometry::OperationResult addPart( const VlmCurve *ring, VlmFeatureId featureId );

    //! Moves a feature by \a dx, \a dy: 0 on success, 1 otherwise.
    int translateFeature( VlmFeatureId featureId, double dx, double dy );

    /**
     * Splits the features cut by \a splitLine (the selected ones when the layer has a
     * selection): the first piece keeps the feature, each other piece becomes a new feature
     * with the same attributes. With \a topologicalEditing, vertices are added to the
     * neighbours where the line cut.
     */
    VlmGeometry::OperationResult splitFeatures( const QVector<VlmPointXY> &splitLine, bool topologicalEditing = false );
    //! Splits the parts cut by \a splitLine; the features keep their ids and become multipart.
    VlmGeometry::OperationResult splitParts( const QVector<VlmPointXY> &splitLine, bool topologicalEditing = false );

    /**
     * Adds a vertex to the segments of other features at each vertex of \a geom where none
     * is yet: 0 on success, 1 for an empty geometry, 2 when the layer is not editable.
     */
    int addTopologicalPoints( const VlmGeometry &geom );
    //! As addTopologicalPoints() for one point.
    int addTopologicalPoints( const VlmPointXY &p );

  private:
    bool editable() const;
    bool featureGeometry( VlmFeatureId fid, VlmGeometry &geometry ) const;
    bool storeGeometry( VlmFeatureId fid, VlmGeometry &geometry );
    VlmGeometry::OperationResult addRingGeometry( const VlmCurve &ring, const VlmFeatureIds &targetFeatureIds, VlmFeatureId *modifiedFeatureId );
    VlmGeometry::OperationResult addPartGeometry( VlmFeatureId featureId, const std::function<VlmGeometry::OperationResult( VlmGeometry & )> &add );
    VlmFeatureIds candidates( const VlmRectangle &box ) const;
    //! Runs \a operation as one edit command of the layer named \a text, unless one is open already.
    template <class Operation> VlmGeometry::OperationResult inOneEditCommand( const QString &text, Operation operation );
    VlmGeometry::OperationResult doSplitFeatures( const QVector<VlmPointXY> &splitLine, bool topologicalEditing );
    VlmGeometry::OperationResult doSplitParts( const QVector<VlmPointXY> &splitLine, bool topologicalEditing );

    //! Opens the edit command that inOneEditCommand() holds back until the first write.
    void openPendingEditCommand();

    VlmVectorLayer *mLayer = nullptr;
    //! The text of the edit command to open before the first write (empty: none is pending).
    QString mPendingCommand;
    bool mCommandOpened = false;
};

#endif // VLMVECTORLAYEREDITUTILS_H
