#ifndef VLMSURFACE_H
#define VLMSURFACE_H

#include "velm_core.h"
#include "vlmabstractgeometry.h"

class VlmPolygon;

/**
 * Abstract base of the single area geometries (curve polygons, polygons, triangles).
 */
class VELM_CORE_EXPORT VlmSurface : public VlmAbstractGeometry
{
    Q_GADGET

  public:
    VlmSurface() = default;
    VlmSurface( const VlmSurface &other ) = default;
    VlmSurface &operator=( const VlmSurface &other ) = default;

    //! Returns the surface as a plain polygon, curves segmentized; ownership to the caller.
    virtual VlmPolygon *surfaceToPolygon() const = 0;

    VlmRectangle boundingBox() const override
    {
      if ( !mHasBBox )
      {
        const VlmRectangle r = calculateBoundingBox();
        mBBox[0] = r.xMinimum();
        mBBox[1] = r.yMinimum();
        mBBox[2] = r.xMaximum();
        mBBox[3] = r.yMaximum();
        // a null box counts as not computed: the next call computes again
        mHasBBox = !r.isNull();
      }
      return VlmRectangle( mBBox[0], mBBox[1], mBBox[2], mBBox[3] );
    }

  protected:
    void clearCache() const override
    {
      mHasBBox = false;
      mBBox[0] = mBBox[1] = mBBox[2] = mBBox[3] = 0.0;
    }

    //! Bounding box cache: xmin, ymin, xmax, ymax; valid when mHasBBox (never for a null box).
    mutable double mBBox[4] = { 0.0, 0.0, 0.0, 0.0 };
    mutable bool mHasBBox = false;
};

#endif // VLMSURFACE_H
