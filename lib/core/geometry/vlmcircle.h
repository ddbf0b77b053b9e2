#ifndef VLMCIRCLE_H
#define VLMCIRCLE_H

#include "velm_core.h"
#include "vlmellipse.h"
#include "vlmpointxy.h"

class VlmCircularString;

/**
 * Circle geometry type: an ellipse whose two axes are equal, described by a center, a radius
 * and an azimuth. For a circle the azimuth is the angle in degrees from north to the semi-major
 * axis; its default is 0 (north).
 */
class VELM_CORE_EXPORT VlmCircle : public VlmEllipse
{
  public:
    VlmCircle();
    //! Constructs a circle by defining all the members.
    VlmCircle( const VlmPoint &center, double radius, double azimuth = 0 );

    //! A circle through two points (the ends of a diameter).
    static VlmCircle from2Points( const VlmPoint &pt1, const VlmPoint &pt2 );
    //! The circle through three points; an empty circle for colinear points.
    static VlmCircle from3Points( const VlmPoint &pt1, const VlmPoint &pt2, const VlmPoint &pt3, double epsilon = 1e-8 );
    static VlmCircle fromCenterDiameter( const VlmPoint &center, double diameter, double azimuth = 0 );
    static VlmCircle fromCenterPoint( const VlmPoint &center, const VlmPoint &pt1 );
    //! The circle tangent to three lines, each given by two points (the inscribed circle of their triangle).
    static VlmCircle from3Tangents( const VlmPoint &pt1_tg1, const VlmPoint &pt2_tg1, const VlmPoint &pt1_tg2, const VlmPoint &pt2_tg2,
                                    const VlmPoint &pt1_tg3, const VlmPoint &pt2_tg3, double epsilon = 1e-8 );
    //! The circle of a square extent; an empty circle when the extent is not a square.
    static VlmCircle fromExtent( const VlmPoint &pt1, const VlmPoint &pt2 );
    //! The smallest circle containing the three points.
    static VlmCircle minimalCircleFrom3Points( const VlmPoint &pt1, const VlmPoint &pt2, const VlmPoint &pt3, double epsilon = 1e-8 );

    //! The number of intersection points with \a other (0, 1 or 2), stored in \a intersection1 and \a intersection2.
    int intersections( const VlmCircle &other, VlmPoint &intersection1, VlmPoint &intersection2, bool useZ = false ) const;
    //! The points where the tangents from \a p touch the circle (2D only).
    bool tangentToPoint( const VlmPointXY &p, VlmPointXY &pt1, VlmPointXY &pt2 ) const;
    //! The points where the two outer tangents touch the circles; returns 0 or 2.
    int outerTangents( const VlmCircle &other, VlmPointXY &line1P1, VlmPointXY &line1P2, VlmPointXY &line2P1, VlmPointXY &line2P2 ) const;

    double area() const override;
    double perimeter() const override;

    //! Use setRadius instead.
    void setSemiMajorAxis( double semiMajorAxis ) override;
    //! Use setRadius instead.
    void setSemiMinorAxis( double semiMinorAxis ) override;

    double radius() const { return mSemiMajorAxis; }
    void setRadius( double radius )
    {
      mSemiMajorAxis = std::fabs( radius );
      mSemiMinorAxis = mSemiMajorAxis;
    }

    //! The four quadrant points, starting from north, clockwise.
    QVector<VlmPoint> northQuadrant() const;
    //! The circle as a circular string; with \a oriented it starts from the azimuth instead of north.
    VlmCircularString *toCircularString( bool oriented = false ) const;
    //! True when the circle contains the point.
    bool contains( const VlmPoint &point, double epsilon = 1e-8 ) const;

    VlmRectangle boundingBox() const override;
    QString toString( int pointPrecision = 17, int radiusPrecision = 17, int azimuthPrecision = 2 ) const override;
};

#endif
