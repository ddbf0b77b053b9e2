#ifndef VLMELLIPSE_H
#define VLMELLIPSE_H

#include "velm_core.h"
#include "vlmpoint.h"
#include "vlmrectangle.h"

#include <QString>
#include <QVector>

class VlmLineString;
class VlmPolygon;

/**
 * Ellipse geometry type: a center point, a semi-major axis, a semi-minor axis and an azimuth.
 * The azimuth is the angle in degrees from north to the first quadrant, which always lies on the
 * semi-major axis (90, the default, puts the semi-major axis to the east). The semi-minor axis is
 * never larger than the semi-major axis: setting it larger swaps the two axes and adds 90 degrees
 * to the azimuth.
 */
class VELM_CORE_EXPORT VlmEllipse
{
  public:
    VlmEllipse() = default;
    virtual ~VlmEllipse() = default;

    //! Constructs an ellipse by defining all the members.
    VlmEllipse( const VlmPoint &center, double semiMajorAxis, double semiMinorAxis, double azimuth = 90 );

    //! Constructs an ellipse by foci (\a pt1 and \a pt2) and a point \a pt3 on it.
    static VlmEllipse fromFoci( const VlmPoint &pt1, const VlmPoint &pt2, const VlmPoint &pt3 );
    //! Constructs an ellipse by an extent (the bounding box with corners \a pt1 and \a pt2).
    static VlmEllipse fromExtent( const VlmPoint &pt1, const VlmPoint &pt2 );
    //! Constructs an ellipse by a center point and a corner point of its bounding box.
    static VlmEllipse fromCenterPoint( const VlmPoint &ptc, const VlmPoint &pt1 );
    //! Constructs an ellipse by a center point, the end of the semi-major axis and a point for the semi-minor axis.
    static VlmEllipse fromCenter2Points( const VlmPoint &ptc, const VlmPoint &pt1, const VlmPoint &pt2 );

    virtual bool operator==( const VlmEllipse &elp ) const;
    virtual bool operator!=( const VlmEllipse &elp ) const;

    //! An ellipse is empty if one of its axes equals 0.
    virtual bool isEmpty() const;

    VlmPoint center() const { return mCenter; }
    double semiMajorAxis() const { return mSemiMajorAxis; }
    double semiMinorAxis() const { return mSemiMinorAxis; }
    double azimuth() const { return mAzimuth; }

    void setCenter( const VlmPoint &center ) { mCenter = center; }
    virtual void setSemiMajorAxis( double semiMajorAxis );
    virtual void setSemiMinorAxis( double semiMinorAxis );
    //! Sets the orientation of the ellipse (degrees, normalised to 0..360).
    void setAzimuth( double azimuth );

    //! The distance between the center and each focus.
    virtual double focusDistance() const;
    //! The two foci, on the semi-major axis.
    virtual QVector<VlmPoint> foci() const;
    //! The eccentricity, NaN for an empty ellipse.
    virtual double eccentricity() const;
    virtual double area() const;
    //! The perimeter (first approximation of Ramanujan).
    virtual double perimeter() const;
    //! The four quadrant points, oriented and starting on the semi-major axis.
    virtual QVector<VlmPoint> quadrant() const;
    //! The segmented geometries are made for at most this many segments; more give empty ones.
    static const unsigned int MAX_SEGMENTS = 100000;

    //! The ellipse segmented into \a segments points, clockwise from the first quadrant.
    virtual QVector<VlmPoint> points( unsigned int segments = 36 ) const;
    virtual VlmPolygon *toPolygon( unsigned int segments = 36 ) const;
    virtual VlmLineString *toLineString( unsigned int segments = 36 ) const;
    //! The minimal box oriented with the ellipse.
    virtual VlmPolygon *orientedBoundingBox() const;
    //! The minimal axis-parallel box.
    virtual VlmRectangle boundingBox() const;
    virtual QString toString( int pointPrecision = 17, int axisPrecision = 17, int azimuthPrecision = 2 ) const;

  protected:
    VlmPoint mCenter;
    double mSemiMajorAxis = 0.0;
    double mSemiMinorAxis = 0.0;
    double mAzimuth = 90.0;

  private:
    void normalizeAxis();
};

#endif
