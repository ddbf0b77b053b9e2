/*
 * Declares geometry calculations that work purely on their arguments: there is no object to
 * create, no state kept between calls and no order of calls to respect. Inputs are points, vectors
 * or bare coordinates, and a function with more than one result writes the extra ones through
 * non-const reference parameters beside its return value. Callers therefore pass variables of
 * their own for these and look at the return value as well. The projection onto a segment is
 * computed inline here; the other functions are only declared.
 */
#ifndef VLMGEOMETRYUTILS_H
#define VLMGEOMETRYUTILS_H

#include "velm_core.h"
#include "vlmabstractgeometry.h"
#include "vlmpoint.h"
#include "vlmpointxy.h"
#include "vlmvector.h"
#include "vlmvector3d.h"
#include "vlmvertexid.h"

#include <QVector>
#include <cmath>

// A forward declaration is enough here because the class is used only as a pointer element and as
// the return type of a declaration. Code that calls perpendicularSegment() needs the complete
// type, so it has to include the line string header itself.
class VlmLineString;

/**
 * Contains various geometry utility functions: angles, circles and arcs, straight lines,
 * skew lines in 3D and a few functions on whole geometries. All members are static.
 */
class VELM_CORE_EXPORT VlmGeometryUtils
{
  public:
    //! Returns the line strings contained in \a geom (its curves segmentized); the caller owns them.
    static QVector<VlmLineString *> extractLineStrings( const VlmAbstractGeometry *geom );

    //! Returns the point on \a geometry closest to \a point, z and m interpolated.
    static VlmPoint closestPoint( const VlmAbstractGeometry &geometry, const VlmPoint &point );
    //! Returns the vertex of \a geom closest to \a pt and stores its id in \a id.
    static VlmPoint closestVertex( const VlmAbstractGeometry &geom, const VlmPoint &pt, VlmVertexId &id );
    //! Returns the distance along \a geom from its start to the vertex \a id, -1 when not found.
    static double distanceToVertex( const VlmAbstractGeometry &geom, VlmVertexId id );
    //! Finds the vertices before and after \a distance along \a geometry.
    static bool verticesAtDistance( const VlmAbstractGeometry &geometry, double distance, VlmVertexId &previousVertex, VlmVertexId &nextVertex );

    static double sqrDistance2D( const VlmPoint &pt1, const VlmPoint &pt2 );
    static double sqrDistToLine( double ptX, double ptY, double x1, double y1, double x2, double y2, double &minDistX, double &minDistY, double epsilon );
    static bool lineIntersection( const VlmPoint &p1, VlmVector v1, const VlmPoint &p2, VlmVector v2, VlmPoint &intersection );
    // There are two separate yes/no answers, the return value and isIntersection, besides the
    // point itself. The last two parameters have defaults, so a caller who wants improper
    // intersections accepted must also spell out the tolerance.
    static bool segmentIntersection( const VlmPoint &p1, const VlmPoint &p2, const VlmPoint &q1, const VlmPoint &q2, VlmPoint &intersectionPoint, bool &isIntersection, double tolerance = 1e-8, bool acceptImproperIntersection = false );
    static bool lineCircleIntersection( const VlmPointXY &center, double radius, const VlmPointXY &linePoint1, const VlmPointXY &linePoint2, VlmPointXY &intersection );
    static int circleCircleIntersections( VlmPointXY center1, double radius1, VlmPointXY center2, double radius2, VlmPointXY &intersection1, VlmPointXY &intersection2 );
    static bool tangentPointAndCircle( const VlmPointXY &center, double radius, const VlmPointXY &p, VlmPointXY &pt1, VlmPointXY &pt2 );
    static int circleCircleOuterTangents( const VlmPointXY &center1, double radius1, const VlmPointXY &center2, double radius2, VlmPointXY &line1P1, VlmPointXY &line1P2, VlmPointXY &line2P1, VlmPointXY &line2P2 );

    //! Projects \a p onto the segment from \a s1 to \a s2 (2D; an end point is returned whole).
    static VlmPoint projectPointOnSegment( const VlmPoint &p, const VlmPoint &s1, const VlmPoint &s2 )
    {
      const double dx = s2.x() - s1.x();
      const double dy = s2.y() - s1.y();
      // This is the dot product of (p - s1) and (s2 - s1) divided by the squared segment length,
      // with both numerator and denominator negated. For s1 (0,0), s2 (10,0) and p (3,4) it gives
      // -30 / -100 = 0.3, that is 30 percent of the way along.
      const double t = ( s1.y() * dy + ( s1.x() * dx + ( p.x() * ( -dx ) - p.y() * dy ) ) ) / ( ( -dx ) * dx - dy * dy );
      // A negative t means the foot of the perpendicular lies before s1, so the nearest point of
      // the segment is s1 itself.
      if ( t < 0.0 )
        return s1;
      // Past the far end the result is clamped to s2: p (12,4) on the segment from (0,0) to (10,0)
      // gives t = 1.2.
      if ( t > 1.0 )
        return s2;
      // Only x and y are computed, so an inner point carries no z or m from the end points. With t
      // = 0.3 in the example above this is (3,0).
      return VlmPoint( s1.x() + dx * t, s1.y() + dy * t );
    }

    static int leftOfLine( double x, double y, double x1, double y1, double x2, double y2 );
    static VlmPoint pointOnLineWithDistance( const VlmPoint &startPoint, const VlmPoint &directionPoint, double distance );
    static VlmPoint interpolatePointOnArc( const VlmPoint &pt1, const VlmPoint &pt2, const VlmPoint &pt3, double distance );
    // The y difference comes first, the same argument order as std::atan2.
    static double ccwAngle( double dy, double dx );
    static void circleCenterRadius( const VlmPoint &pt1, const VlmPoint &pt2, const VlmPoint &pt3, double &radius, double &centerX, double &centerY );
    static bool circleClockwise( double angle1, double angle2, double angle3 );
    static bool circleAngleBetween( double angle, double angle1, double angle2, bool clockwise );
    static bool angleOnCircle( double angle, double angle1, double angle2, double angle3 );
    static double circleLength( double x1, double y1, double x2, double y2, double x3, double y3 );
    static double sweepAngle( double centerX, double centerY, double x1, double y1, double x2, double y2, double x3, double y3 );
    static bool segmentMidPoint( const VlmPoint &p1, const VlmPoint &p2, VlmPoint &result, double radius, const VlmPoint &mousePos );
    static VlmPoint segmentMidPointFromCenter( const VlmPoint &p1, const VlmPoint &p2, const VlmPoint &center, bool useShortestArc = true );
    static double circleTangentDirection( const VlmPoint &tangentPoint, const VlmPoint &cp1, const VlmPoint &cp2, const VlmPoint &cp3 );
    // The default tolerance is a quarter turn divided by 90, about 0.01745 radians or one degree,
    // and it fits the default type, which is an angle. A caller who picks another tolerance type
    // should pass a tolerance to match.
    static void segmentizeArc( const VlmPoint &p1, const VlmPoint &p2, const VlmPoint &p3, QVector<VlmPoint> &points,
                               double tolerance = M_PI_2 / 90, VlmAbstractGeometry::SegmentationToleranceType toleranceType = VlmAbstractGeometry::MaximumAngle,
                               bool hasZ = false, bool hasM = false );
    // The middle parameter is named pt3 and the last one pt2, unlike the 1, 2, 3 order of the arc
    // functions around it. Swapping them compiles without a warning.
    static int segmentSide( const VlmPoint &pt1, const VlmPoint &pt3, const VlmPoint &pt2 );
    static double interpolateArcValue( double angle, double a1, double a2, double a3, double zm1, double zm2, double zm3 );
    static double normalizedAngle( double angle );
    static double lineAngle( double x1, double y1, double x2, double y2 );
    static double angleBetweenThreePoints( double x1, double y1, double x2, double y2, double x3, double y3 );
    static double linePerpendicularAngle( double x1, double y1, double x2, double y2 );
    static double averageAngle( double x1, double y1, double x2, double y2, double x3, double y3 );
    // This overload takes two angles, the one before it the coordinates of three points; only the
    // number of arguments tells them apart.
    static double averageAngle( double a1, double a2 );
    static double skewLinesDistance( const VlmVector3D &P1, const VlmVector3D &P12, const VlmVector3D &P2, const VlmVector3D &P22 );
    static bool skewLinesProjection( const VlmVector3D &P1, const VlmVector3D &P12, const VlmVector3D &P2, const VlmVector3D &P22, VlmVector3D &X1, double epsilon = 0.0001 );
    static bool linesIntersection3D( const VlmVector3D &La1, const VlmVector3D &La2, const VlmVector3D &Lb1, const VlmVector3D &Lb2, VlmVector3D &intersection );
    static VlmPointXY interpolatePointOnLine( double x1, double y1, double x2, double y2, double fraction );
    // Unlike the overload on bare coordinates, which returns a VlmPointXY, this one takes and
    // returns full points.
    static VlmPoint interpolatePointOnLine( const VlmPoint &p1, const VlmPoint &p2, double fraction );
    static VlmPointXY interpolatePointOnLineByValue( double x1, double y1, double v1, double x2, double y2, double v2, double value );
    static double gradient( const VlmPoint &pt1, const VlmPoint &pt2 );
    static void coefficients( const VlmPoint &pt1, const VlmPoint &pt2, double &a, double &b, double &c );
    static VlmLineString perpendicularSegment( const VlmPoint &p, const VlmPoint &s1, const VlmPoint &s2 );
    static VlmPoint midpoint( const VlmPoint &pt1, const VlmPoint &pt2 );
    static bool setZValueFromPoints( const QVector<VlmPoint> &points, VlmPoint &point );
};

#endif
