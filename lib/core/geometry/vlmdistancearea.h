#ifndef VLMDISTANCEAREA_H
#define VLMDISTANCEAREA_H

#include "velm_core.h"
#include "vlmcoordinatetransform.h"
#include "vlmpointxy.h"
#include "vlmunittypes.h"

#include <QString>
#include <QVector>

#include <cmath>

class VlmAbstractGeometry;
class VlmGeometry;

/**
 * Measures lengths, areas and bearings, on an ellipsoid (with PROJ's geodesics) or, when no
 * ellipsoid is set ("NONE"), in the plane of the source reference system.
 */
class VELM_CORE_EXPORT VlmDistanceArea
{
  public:
    VlmDistanceArea();

    //! True when measurements are made on an ellipsoid.
    bool willUseEllipsoid() const;

    void setSourceCrs( const VlmCoordinateReferenceSystem &crs, const VlmCoordinateTransformContext &context );
    VlmCoordinateReferenceSystem sourceCrs() const { return mCoordTransform.sourceCrs(); }

    //! Sets the ellipsoid by acronym (see VlmEllipsoidUtils), or "NONE" for planar measurement.
    bool setEllipsoid( const QString &ellipsoid );

    //! Sets a custom ellipsoid by its axes.
    bool setEllipsoid( double semiMajor, double semiMinor );

    QString ellipsoid() const { return mEllipsoid; }
    double ellipsoidSemiMajor() const { return mSemiMajor; }
    double ellipsoidSemiMinor() const { return mSemiMinor; }
    double ellipsoidInverseFlattening() const { return mInvFlattening; }

    double measureArea( const VlmGeometry &geometry ) const;
    double measureLength( const VlmGeometry &geometry ) const;
    double measurePerimeter( const VlmGeometry &geometry ) const;

    //! Length of a line through \a points, in lengthUnits().
    double measureLine( const QVector<VlmPointXY> &points ) const;
    double measureLine( const VlmPointXY &p1, const VlmPointXY &p2 ) const;

    /**
     * Projects \a p1 by \a distance (metres on the ellipsoid, map units otherwise) along
     * \a azimuth (radians clockwise from north) into \a projectedPoint; returns the length
     * of the line from \a p1 to it.
     */
    double measureLineProjected( const VlmPointXY &p1, double distance, double azimuth, VlmPointXY *projectedPoint ) const;

    VlmUnitTypes::DistanceUnit lengthUnits() const;
    VlmUnitTypes::AreaUnit areaUnits() const;

    //! Area of the polygon ring \a points, in areaUnits().
    double measurePolygon( const QVector<VlmPointXY> &points ) const;

    //! Bearing from \a p1 to \a p2 in radians clockwise from north.
    double bearing( const VlmPointXY &p1, const VlmPointXY &p2 ) const;

    static QString formatDistance( double distance, int decimals, VlmUnitTypes::DistanceUnit unit, bool keepBaseUnit = false );
    static QString formatArea( double area, int decimals, VlmUnitTypes::AreaUnit unit, bool keepBaseUnit = false );

    double convertLengthMeasurement( double length, VlmUnitTypes::DistanceUnit toUnits ) const;
    double convertAreaMeasurement( double area, VlmUnitTypes::AreaUnit toUnits ) const;

    //! The point (longitude, latitude in degrees) at \a distance metres from \a p1 along \a azimuth (radians).
    VlmPointXY computeSpheroidProject( const VlmPointXY &p1, double distance = 1, double azimuth = M_PI_2 ) const;

  private:
    void geod( double &a, double &f ) const;
    VlmPointXY toGeographic( const VlmPointXY &p ) const;

    /**
     * Signed area of the ring \a points: on the ellipsoid the geodesic polygon's area,
     * counter-clockwise positive, within half the ellipsoid's area either way round; in the
     * plane the shoelace area, counter-clockwise positive.
     */
    double signedRingArea( const QVector<VlmPointXY> &points ) const;

    //! Sums a measure (0 area, 1 length, 2 perimeter) over the parts of \a geometry.
    double measureParts( const VlmAbstractGeometry *geometry, int what ) const;

    VlmCoordinateTransform mCoordTransform;
    QString mEllipsoid;
    double mSemiMajor;
    double mSemiMinor;
    double mInvFlattening;
};

#endif // VLMDISTANCEAREA_H
