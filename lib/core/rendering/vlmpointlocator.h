#ifndef VLMPOINTLOCATOR_H
#define VLMPOINTLOCATOR_H

#include "velm_core.h"
#include "vlmfeatureid.h"
#include "vlmpointxy.h"

#include <QFlags>

class VlmVectorLayer;

/**
 * Finds the vertices and edges of a layer's features near a point.
 */
class VELM_CORE_EXPORT VlmPointLocator
{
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
        Match( VlmPointLocator::Type t, VlmVectorLayer *vl, VlmFeatureId fid, double dist, const VlmPointXY &pt, int vertexIndex = 0, const VlmPointXY *edgePoints = nullptr )
          : mType( t )
          , mDist( dist )
          , mPoint( pt )
          , mLayer( vl )
          , mFid( fid )
          , mVertexIndex( vertexIndex )
        {
          if ( edgePoints )
          {
            mEdgePoints[0] = edgePoints[0];
            mEdgePoints[1] = edgePoints[1];
          }
        }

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

        //! The layer of the match (not owned); null when the snap happened on an intersection.
        VlmVectorLayer *layer() const { return mLayer; }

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
                 && mPoint == other.mPoint
                 && mLayer == other.mLayer
                 && mFid == other.mFid
                 && mVertexIndex == other.mVertexIndex
                 && mEdgePoints[0] == other.mEdgePoints[0]
                 && mEdgePoints[1] == other.mEdgePoints[1];
        }
        bool operator!=( const VlmPointLocator::Match &other ) const { return !( *this == other ); }

      private:
        VlmPointLocator::Type mType = Invalid;
        double mDist = 0;
        VlmPointXY mPoint;
        VlmVectorLayer *mLayer = nullptr;
        VlmFeatureId mFid = 0;
        int mVertexIndex = 0;
        VlmPointXY mEdgePoints[2];
    };
};

Q_DECLARE_OPERATORS_FOR_FLAGS( VlmPointLocator::Types )

#endif // VLMPOINTLOCATOR_H
