#ifndef VLMMAPTOPIXELSIMPLIFIER_H
#define VLMMAPTOPIXELSIMPLIFIER_H

#include "velm_core.h"
#include "vlmabstractgeometrysimplifier.h"

#include <QPolygonF>
#include <cmath>

class VlmAbstractGeometry;

/**
 * Implementation of GeometrySimplifier using the "MapToPixel" algorithm
 *
 * Simplifies a geometry removing points within of the maximum distance difference that defines
 * the MapToPixel info of a RenderContext request. This class enables simplify the geometries to
 * be rendered in a MapCanvas target to speed up the vector drawing.
 */
class VELM_CORE_EXPORT VlmMapToPixelSimplifier : public VlmAbstractGeometrySimplifier
{
  public:
    //! Types of simplification which can be performed.
    enum SimplifyFlag
    {
      NoFlags = 0,
      SimplifyGeometry = 1, //!< The geometries can be simplified using the current map2pixel context state
      SimplifyEnvelope = 2, //!< The geometries can be fully simplified by its bounding box
    };

    //! Types of simplification algorithms that can be used.
    enum SimplifyAlgorithm
    {
      Distance = 0, //!< The simplification uses the distance between points to remove duplicate points
      SnapToGrid = 1, //!< The simplification uses a grid (similar to ST_SnapToGrid) to remove duplicate points
      Visvalingam = 2, //!< The simplification gives each point in a line an importance weighting, so that least important points are removed first
    };

    //! Constructor for VlmMapToPixelSimplifier.
    VlmMapToPixelSimplifier( int simplifyFlags, double tolerance, SimplifyAlgorithm simplifyAlgorithm = Distance );

    VlmGeometry simplify( const VlmGeometry &geometry ) const override;

    //! Gets the simplification hints of the vector layer managed.
    int simplifyFlags() const { return mSimplifyFlags; }
    //! Sets the simplification hints of the vector layer managed.
    void setSimplifyFlags( int simplifyFlags ) { mSimplifyFlags = simplifyFlags; }
    //! Gets the local simplification algorithm of the vector layer managed.
    SimplifyAlgorithm simplifyAlgorithm() const { return mSimplifyAlgorithm; }
    //! Sets the local simplification algorithm of the vector layer managed.
    void setSimplifyAlgorithm( SimplifyAlgorithm simplifyAlgorithm ) { mSimplifyAlgorithm = simplifyAlgorithm; }
    //! Sets the tolerance of the vector layer managed.
    void setTolerance( double value ) { mTolerance = value; }

    //! Returns whether the envelope can be replaced by its bounding box at the given map-to-pixel tolerance.
    static bool isGeneralizableByMapBoundingBox( const VlmRectangle &envelope, double map2pixelTol );
    //! Returns whether the envelope can be replaced by its bounding box at the simplifier's tolerance.
    bool isGeneralizableByMapBoundingBox( const VlmRectangle &envelope ) const
    {
      return isGeneralizableByMapBoundingBox( envelope, mTolerance );
    }

    /**
     * Simplifies the points of a line or ring, already in device coordinates, in place: a point
     * within \a tolerance of the last point kept is dropped (the grid algorithm drops a point
     * in the same cell of a grid of \a tolerance as the last point kept). The end points stay.
     * A ring that would keep fewer than four points (one that fits within the tolerance) is
     * replaced by the quadrilateral of its extreme points.
     * This is the drawing path's form of simplify(): no geometry is built, nothing allocated
     * for the distance and grid algorithms.
     */
    static void simplifyPoints( QPolygonF &points, double tolerance, SimplifyAlgorithm algorithm, bool isRing );

  protected:
    //! Returns the squared 2D length of the vector between the two points.
    static float calculateLengthSquared2D( double x1, double y1, double x2, double y2 );
    //! Returns whether the two points fall in the same cell of the grid.
    static bool equalSnapToGrid( double x1, double y1, double x2, double y2, double gridOriginX, double gridOriginY, float gridInverseSizeXY );

    int mSimplifyFlags;
    SimplifyAlgorithm mSimplifyAlgorithm;
    double mTolerance;

  private:
    VlmAbstractGeometry *simplifyGeometry( const VlmAbstractGeometry &geometry, const VlmRectangle &envelope ) const;
};

#endif
