#ifndef VLMPOINTLOCATOR_H
#define VLMPOINTLOCATOR_H

#include "velm_core.h"
#include "vlmcoordinatereferencesystem.h"
#include "vlmcoordinatetransformcontext.h"
#include "vlmfeatureid.h"
#include "vlmpointxy.h"
#include "vlmrectangle.h"

#include <QFlags>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <cfloat>
#include <memory>

class VlmGeometry;
class VlmRenderContext;
class VlmSpatialIndex;
class VlmVectorLayer;

/**
 * A spatial index of the geometries of one vector layer, for snapping: finds the nearest
 * vertex, edge or area to a point within a tolerance, the edges in a rectangle and the areas
 * that contain a point. The geometries may be reprojected to a destination reference system
 * and limited to an extent. The index is built on the first query (or by init()) and dropped
 * when the layer's features change.
 */
class VELM_CORE_EXPORT VlmPointLocator : public QObject
{
    Q_OBJECT

  public:

    //! The kinds of match a search can find.
    enum Type
    {
      Invalid = 0, //!< No match
      Vertex = 1,  //!< A vertex of a geometry
      Edge = 2,    //!< An edge (segment) of a geometry
      Area = 4,    //!< The inside of a polygon
      All = Vertex | Edge | Area, //!< The three kinds together
    };

    Q_DECLARE_FLAGS( Types, Type )

    /**
     * One result of a point-locator search: what was found (a vertex, an edge, an area ...),
     * the layer and feature, the distance to the searched point and the point found.
     * A match is an independent value; it does not own its layer.
     */
    class VELM_CORE_EXPORT Match
    {
      public:
        //! An invalid match: every field zero.
        Match() = default;

        /**
         * A match of type \a t on feature \a fid of layer \a vl (may be null, e.g. for a snap
         * on an intersection), at distance \a dist from the searched point, found at \a pt.
         * \a edgePoints, when not null, points to the two end points of the matched edge,
         * stored one after the other.
         */
        Match( VlmPointLocator::Type t, VlmVectorLayer *vl, VlmFeatureId fid, double dist, const VlmPointXY &pt, int vertexIndex = 0, const VlmPointXY *edgePoints = nullptr );

        //! The kind of match.
        VlmPointLocator::Type type() const { return mType; }

        //! Whether the match holds a result.
        bool isValid() const { return mType != Invalid; }
        //! Whether the match is a vertex match.
        bool hasVertex() const { return mType == Vertex; }
        //! Whether the match is an edge match.
        bool hasEdge() const { return mType == Edge; }
        //! Whether the match is an area match.
        bool hasArea() const { return mType == Area; }

        /**
         * The distance of the point found from the searched point (vertex and edge matches);
         * its unit depends on what produced the match.
         */
        double distance() const { return mDist; }

        //! The point found, in the same coordinates as the distance.
        VlmPointXY point() const { return mPoint; }

        //! The layer of the match (not owned); null when the snap happened on an intersection or the layer is gone.
        VlmVectorLayer *layer() const { return mLayerGuard.isNull() ? nullptr : mLayer; }

        //! The id of the feature found.
        VlmFeatureId featureId() const { return mFid; }

        //! The index of the vertex found (for an edge match the index of the edge's first vertex).
        int vertexIndex() const { return mVertexIndex; }

        //! The two end points of the edge of an edge match.
        void edgePoints( VlmPointXY &pt1, VlmPointXY &pt2 ) const
        {
          pt1 = mEdgePoints[0];
          pt2 = mEdgePoints[1];
        }

        bool operator==( const VlmPointLocator::Match &other ) const
        {
          return mType == other.mType
                 && mDist == other.mDist
                 && nearPoint( mPoint, other.mPoint )
                 && mLayer == other.mLayer
                 && mFid == other.mFid
                 && mVertexIndex == other.mVertexIndex
                 && nearPoint( mEdgePoints[0], other.mEdgePoints[0] )
                 && nearPoint( mEdgePoints[1], other.mEdgePoints[1] );
        }
        bool operator!=( const VlmPointLocator::Match &other ) const { return !( *this == other ); }

      private:
        // coordinates equal within 4 * DBL_EPSILON (one-sided: -eps < d <= eps); NaN is never equal
        static bool nearCoordinate( double a, double b )
        {
          const double eps = 4 * DBL_EPSILON;
          const double d = a - b;
          return d > -eps && d <= eps;
        }
        static bool nearPoint( const VlmPointXY &a, const VlmPointXY &b )
        {
          return nearCoordinate( a.x(), b.x() ) && nearCoordinate( a.y(), b.y() );
        }

        VlmPointLocator::Type mType = Invalid;
        double mDist = 0;
        VlmPointXY mPoint;
        VlmVectorLayer *mLayer = nullptr;
        //! Watches the layer, so that a deleted layer is never handed out.
        QPointer<QObject> mLayerGuard;
        VlmFeatureId mFid = 0;
        int mVertexIndex = 0;
        VlmPointXY mEdgePoints[2];
    };

    typedef QList<VlmPointLocator::Match> MatchList;

    //! Decides which candidates a query may return.
    struct MatchFilter
    {
      virtual ~MatchFilter() = default;
      //! Whether the candidate \a match is acceptable.
      virtual bool acceptMatch( const VlmPointLocator::Match &match ) = 0;
    };

    /**
     * A locator of the geometries of \a layer. With a valid \a destinationCrs the geometries
     * are reprojected to it (with \a transformContext); with an \a extent only what falls
     * within it is indexed.
     */
    explicit VlmPointLocator( VlmVectorLayer *layer, const VlmCoordinateReferenceSystem &destinationCrs = VlmCoordinateReferenceSystem(),
                              const VlmCoordinateTransformContext &transformContext = VlmCoordinateTransformContext(),
                              const VlmRectangle *extent = nullptr );
    ~VlmPointLocator() override;

    //! The indexed layer.
    VlmVectorLayer *layer() const;
    //! The destination reference system; invalid when the locator does not reproject.
    VlmCoordinateReferenceSystem destinationCrs() const;
    //! The extent that limits the index, or null for the whole layer.
    const VlmRectangle *extent() const { return mExtent.get(); }
    //! Limits the index to \a extent (copied); null removes the limit. The index is rebuilt.
    void setExtent( const VlmRectangle *extent );
    //! With a render context only the features visible in it are indexed; null removes it.
    void setRenderContext( const VlmRenderContext *context );

    /**
     * Prepares the index; does nothing when it exists. When the layer has more features than
     * \a maxFeaturesToIndex (-1: no limit) no index is built and the result is false.
     */
    bool init( int maxFeaturesToIndex = -1 );
    bool hasIndex() const;

    Match nearestVertex( const VlmPointXY &point, double tolerance, VlmPointLocator::MatchFilter *filter = nullptr );
    Match nearestEdge( const VlmPointXY &point, double tolerance, VlmPointLocator::MatchFilter *filter = nullptr );
    /**
     * The area that contains \a point; when there is none and \a tolerance is not 0, the
     * nearest polygon edge within the tolerance, as an area match.
     */
    Match nearestArea( const VlmPointXY &point, double tolerance, VlmPointLocator::MatchFilter *filter = nullptr );
    //! The edges that intersect \a rect.
    MatchList edgesInRect( const VlmRectangle &rect, VlmPointLocator::MatchFilter *filter = nullptr );
    //! The edges that intersect the square of half-side \a tolerance around \a point.
    MatchList edgesInRect( const VlmPointXY &point, double tolerance, VlmPointLocator::MatchFilter *filter = nullptr );
    //! The areas that contain \a point.
    MatchList pointInPolygon( const VlmPointXY &point );

    //! How many geometries the index holds.
    int cachedGeometryCount() const { return mGeoms.count(); }

    //! Builds the index again; false when the layer has more than \a maxFeaturesToIndex features.
    bool rebuildIndex( int maxFeaturesToIndex = -1 );
    //! Drops the index.
    void destroyIndex();

  private slots:
    void onFeatureAdded( VlmFeatureId fid );
    void onFeatureDeleted( VlmFeatureId fid );
    void onGeometryChanged( VlmFeatureId fid );
    void onDataChanged();

  private:
    bool prepare();
    QList<VlmFeatureId> candidates( const VlmRectangle &rect ) const;

    QPointer<VlmVectorLayer> mLayer;
    VlmCoordinateReferenceSystem mDestinationCrs;
    VlmCoordinateTransformContext mTransformContext;
    std::unique_ptr<VlmRectangle> mExtent;
    std::unique_ptr<VlmRenderContext> mContext;
    std::unique_ptr<VlmSpatialIndex> mIndex;
    QHash<VlmFeatureId, VlmGeometry *> mGeoms;
    bool mIsIndexing = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS( VlmPointLocator::Types )

#endif // VLMPOINTLOCATOR_H
