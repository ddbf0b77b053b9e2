#ifndef VLMREGULARPOLYGON_H
#define VLMREGULARPOLYGON_H

#include "velm_core.h"
#include "vlmcircle.h"
#include "vlmpoint.h"
#include "vlmtriangle.h"

#include <QString>
#include <QVector>
#include <cmath>

class VlmLineString;
class VlmPolygon;

/**
 * Regular polygon geometry type: a polygon whose angles are all equal and whose sides all have
 * the same length, described by a center point, a number of sides, a radius (the distance from
 * the center to the vertices, also the radius of the circumscribed circle) and a first vertex.
 */
class VELM_CORE_EXPORT VlmRegularPolygon
{
  public:
    //! How a constructor reads its radius or its second point.
    enum ConstructionOption
    {
      InscribedCircle, //!< The polygon is inscribed in the circle: the distance runs to the vertices.
      CircumscribedCircle //!< The polygon is circumscribed about the circle: the distance runs to the midpoints of the sides.
    };

    VlmRegularPolygon() = default;
    //! Constructs a regular polygon by a center, a radius, an azimuth (degrees from north to the first vertex) and a number of sides.
    VlmRegularPolygon( const VlmPoint &center, double radius, double azimuth, unsigned int numberSides, ConstructionOption circle );
    //! Constructs a regular polygon by a center and another point (first vertex or midpoint of a side).
    VlmRegularPolygon( const VlmPoint &center, const VlmPoint &pt1, unsigned int numberSides, ConstructionOption circle );
    //! Constructs a regular polygon by the two ends of its first side.
    VlmRegularPolygon( const VlmPoint &pt1, const VlmPoint &pt2, unsigned int numberSides );

    bool operator==( const VlmRegularPolygon &rp ) const;
    bool operator!=( const VlmRegularPolygon &rp ) const;

    //! A regular polygon is empty when its radius equals 0 or it has fewer than 3 sides.
    bool isEmpty() const;

    VlmPoint center() const { return mCenter; }
    double radius() const { return mRadius; }
    VlmPoint firstVertex() const { return mFirstVertex; }
    //! The radius of the inscribed circle.
    double apothem() const { return mRadius * std::cos( M_PI / static_cast<double>( mNumberSides ) ); }
    unsigned int numberSides() const { return mNumberSides; }

    void setCenter( const VlmPoint &center );
    void setRadius( double radius );
    void setFirstVertex( const VlmPoint &firstVertex );
    //! Below 3 the number of sides is unchanged.
    void setNumberSides( unsigned int numberSides );

    /**
     * The generated geometries (points, line string, polygon, triangulation) are made for at
     * most this many sides; a polygon with more sides gives empty ones.
     */
    static const unsigned int MAX_GENERATED_SIDES = 100000;

    QVector<VlmPoint> points() const;
    VlmPolygon *toPolygon() const;
    VlmLineString *toLineString() const;
    //! An empty triangle when the polygon is empty or has other than 3 sides.
    VlmTriangle toTriangle() const;
    //! The triangles joining each side to the center.
    QVector<VlmTriangle> triangulate() const;
    VlmCircle inscribedCircle() const;
    VlmCircle circumscribedCircle() const;
    QString toString( int pointPrecision = 17, int radiusPrecision = 17, int anglePrecision = 2 ) const;

    //! Interior angle in degrees.
    double interiorAngle() const;
    //! Angle subtended at the center by one side, in degrees.
    double centralAngle() const;
    double area() const;
    double perimeter() const;
    //! Length of a side.
    double length() const;

  private:
    VlmPoint mCenter;
    VlmPoint mFirstVertex;
    unsigned int mNumberSides = 0;
    double mRadius = 0.0;

    static double apothemToRadius( double apothem, unsigned int numberSides );
    static double centralAngle( unsigned int numberSides );
};

#endif
