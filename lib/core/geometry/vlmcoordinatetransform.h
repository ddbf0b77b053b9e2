#ifndef VLMCOORDINATETRANSFORM_H
#define VLMCOORDINATETRANSFORM_H

#include "velm_core.h"
#include "vlmcoordinatereferencesystem.h"
#include "vlmcoordinatetransformcontext.h"
#include "vlmpointxy.h"
#include "vlmrectangle.h"

#include <QPolygonF>
#include <QSharedDataPointer>
#include <QVector>

class VlmProject;
class VlmCoordinateTransformPrivate;

/**
 * Transforms coordinates from a source to a destination reference system with PROJ.
 * The PROJ operation is created once per distinct transform and shared by its copies.
 * Failures throw VlmCsException. Coordinates that are infinite or NaN are carried through
 * untransformed. A transform between equivalent or invalid systems leaves coordinates as
 * they are (it is short-circuited).
 */
class VELM_CORE_EXPORT VlmCoordinateTransform
{
  public:
    enum TransformDirection
    {
      ForwardTransform = 0, //!< from the source to the destination system
      ReverseTransform = 1  //!< from the destination to the source system
    };

    //! An invalid transform.
    VlmCoordinateTransform();

    VlmCoordinateTransform( const VlmCoordinateReferenceSystem &source, const VlmCoordinateReferenceSystem &destination, const VlmCoordinateTransformContext &context );

    //! Transform with the transform context of \a project (none when null).
    VlmCoordinateTransform( const VlmCoordinateReferenceSystem &source, const VlmCoordinateReferenceSystem &destination, const VlmProject *project );

    VlmCoordinateTransform( const VlmCoordinateReferenceSystem &source, const VlmCoordinateReferenceSystem &destination, int sourceDatumTransformId, int destinationDatumTransformId );

    VlmCoordinateTransform( const VlmCoordinateTransform &o );
    VlmCoordinateTransform &operator=( const VlmCoordinateTransform &o );
    ~VlmCoordinateTransform();

    bool isValid() const;

    void setSourceCrs( const VlmCoordinateReferenceSystem &crs );
    void setDestinationCrs( const VlmCoordinateReferenceSystem &crs );
    void setContext( const VlmCoordinateTransformContext &context );
    VlmCoordinateTransformContext context() const;
    VlmCoordinateReferenceSystem sourceCrs() const;
    VlmCoordinateReferenceSystem destinationCrs() const;

    VlmPointXY transform( const VlmPointXY &point, TransformDirection direction = ForwardTransform ) const;
    VlmPointXY transform( double x, double y, TransformDirection direction = ForwardTransform ) const;

    //! Transforms the two corners of \a rectangle (use transformBoundingBox() for extents).
    VlmRectangle transform( const VlmRectangle &rectangle, TransformDirection direction = ForwardTransform ) const;

    //! The extent of the transformed rectangle, from points along its edges and inside it.
    VlmRectangle transformBoundingBox( const VlmRectangle &rectangle, TransformDirection direction = ForwardTransform, bool handle180Crossover = false ) const;

    //! Transforms one coordinate triple in place.
    void transformInPlace( double &x, double &y, double &z, TransformDirection direction = ForwardTransform ) const;

    //! Transforms the vertices of \a polygon in place.
    void transformPolygon( QPolygonF &polygon, TransformDirection direction = ForwardTransform ) const;

    //! Transforms \a numPoint coordinate triples given as arrays, in place.
    void transformCoords( int numPoint, double *x, double *y, double *z, TransformDirection direction = ForwardTransform ) const;

    //! True when source and destination are equivalent or one of them is invalid.
    bool isShortCircuited() const;

    /**
     * Whether the forward transform of arrays (transformPolygon(), transformCoords() with more
     * than one point) takes geographic WGS 84 to web Mercator in closed form, each point as
     * webMercatorPoint() projects it: a caller that needs only some points of an array may
     * project just those and get exactly what the whole array would give.
     */
    bool isWebMercatorForward() const;

    /**
     * Projects the geographic WGS 84 point (\a x, \a y), in degrees, to web Mercator in place, as
     * PROJ computes it (the sphere of the WGS 84 semi-major axis, longitudes wrapped into
     * -180..180). A non-finite point is left as it is; a latitude beyond a pole fails: false,
     * with both coordinates HUGE_VAL.
     */
    static bool webMercatorPoint( double &x, double &y );

    //! Ratio of destination to source lengths at the centre of \a referenceExtent (1 where it does not transform).
    double scaleFactor( const VlmRectangle &referenceExtent ) const;

    int sourceDatumTransformId() const;
    void setSourceDatumTransformId( int datumId );
    int destinationDatumTransformId() const;
    void setDestinationDatumTransformId( int datumId );

    //! Clears the shared cache of PROJ operations.
    static void invalidateCache();

  private:
    void invalidate();
    QSharedDataPointer<VlmCoordinateTransformPrivate> d;
};

#endif // VLMCOORDINATETRANSFORM_H
