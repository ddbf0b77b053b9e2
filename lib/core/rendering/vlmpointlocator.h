#ifndef VLMPOINTLOCATOR_H
#define VLMPOINTLOCATOR_H

#include "velm_core.h"
#include "vlmfeatureid.h"
#include "vlmpointxy.h"

/**
 * Finds the vertices and edges of a layer's features near a point.
 */
class VELM_CORE_EXPORT VlmPointLocator
{
  public:

    /**
     * One result of a point-locator search: what was found (a vertex, an edge, an area ...),
     * the feature, the distance to the searched point and the point found.
     */
    class VELM_CORE_EXPORT Match
    {
      public:
        //! An invalid match.
        Match() = default;

        //! Whether the match holds a result.
        bool isValid() const { return mType != 0; }
        //! The kind of result (0: none).
        int type() const { return mType; }
        //! The distance of the point found from the searched point.
        double distance() const { return mDist; }
        //! The point found.
        VlmPointXY point() const { return mPoint; }
        //! The id of the feature found.
        VlmFeatureId featureId() const { return mFid; }
        //! The index of the vertex found (for edges the index of the first vertex).
        int vertexIndex() const { return mVertexIndex; }

      private:
        int mType = 0;
        double mDist = 0;
        VlmPointXY mPoint;
        VlmFeatureId mFid = 0;
        int mVertexIndex = 0;
    };
};

#endif // VLMPOINTLOCATOR_H
