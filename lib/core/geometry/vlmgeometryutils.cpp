/*
 * Planar and 3D geometry helpers: nearest points, intersections, circular arcs, angles and
 * interpolation. An arc is given by three points: circleCenterRadius finds its circle, ccwAngle
 * turns the points into directions, circleClockwise and sweepAngle settle which way it runs, and
 * interpolateArcValue carries Z and M along it. Two angle conventions coexist and must not be
 * mixed: the arc helpers use degrees counter-clockwise from the x axis, while lineAngle and
 * averageAngle use radians clockwise from the y axis. No state is kept between calls, and many
 * results come back through reference parameters beside a status value.
 */
#include "vlmgeometryutils.h"
#include "vlmcurve.h"
#include "vlmcurvepolygon.h"
#include "vlmgeometrycollection.h"
#include "vlmlinestring.h"

#include <cfloat>
#include <limits>
#include <memory>

namespace
{
  // The accepted range is half open, from just above -eps up to and including eps. An eps of 0
  // therefore matches nothing, not even two equal values.
  bool near( double a, double b, double eps = 4 * DBL_EPSILON )
  {
    const double d = a - b;
    return d > -eps && d <= eps;
  }

  double nan() { return std::numeric_limits<double>::quiet_NaN(); }

  // Recurses through polygons and collections down to their curves and appends a new line string
  // for each, in ring and part order. A geometry that passes none of the three casts adds nothing.
  void collectLines( const VlmAbstractGeometry *geom, QVector<VlmLineString *> &out )
  {
    // Also ends the recursion cleanly when a polygon hands over a null exterior ring.
    if ( !geom )
      return;
    if ( const VlmCurve *curve = dynamic_cast<const VlmCurve *>( geom ) )
    {
      // A line string is cloned as it is, so its vertices are kept; other curves have to be
      // converted to straight segments first.
      if ( const VlmLineString *line = dynamic_cast<const VlmLineString *>( curve ) )
        out << line->clone();
      else
        out << curve->curveToLine();
      return;
    }
    if ( const VlmCurvePolygon *poly = dynamic_cast<const VlmCurvePolygon *>( geom ) )
    {
      collectLines( poly->exteriorRing(), out );
      for ( int i = 0; i < poly->numInteriorRings(); ++i )
        collectLines( poly->interiorRing( i ), out );
      return;
    }
    if ( const VlmGeometryCollection *coll = dynamic_cast<const VlmGeometryCollection *>( geom ) )
    {
      for ( int i = 0; i < coll->numGeometries(); ++i )
        collectLines( coll->geometryN( i ), out );
    }
  }

  double deg( double rad ) { return rad * 180.0 / M_PI; }
  double rad( double deg ) { return deg * M_PI / 180.0; }
}

// The returned raw pointers are fresh objects and nothing here deletes them, so the caller has to
// take them over. A null geometry gives an empty list.
QVector<VlmLineString *> VlmGeometryUtils::extractLineStrings( const VlmAbstractGeometry *geom )
{
  QVector<VlmLineString *> out;
  collectLines( geom, out );
  return out;
}

// Finds the nearest position on the geometry's segments, then fills in Z and M from the two
// vertices of the segment that was hit, because the segment search works out the position only.
VlmPoint VlmGeometryUtils::closestPoint( const VlmAbstractGeometry &geometry, const VlmPoint &point )
{
  VlmPoint closest;
  VlmVertexId vertexAfter;
  geometry.closestSegment( point, closest, vertexAfter, nullptr, 1e-8 );
  // The vertex before the hit is found by decrementing the index, so index 0 has to be ruled out
  // first.
  if ( vertexAfter.isValid() && vertexAfter.vertex > 0 )
  {
    const VlmPoint pointAfter = geometry.vertexAt( vertexAfter );
    VlmVertexId vertexBefore = vertexAfter;
    vertexBefore.vertex--;
    const VlmPoint pointBefore = geometry.vertexAt( vertexBefore );
    const double length = pointBefore.distance( pointAfter );
    const double distance = pointBefore.distance( closest );
    // Within 1e-8 of an end the vertex itself is returned, with its own coordinates, Z and M,
    // instead of an interpolated copy. What remains is interpolated by planar distance: 2 units
    // along a segment of length 8, Z going from 10 to 14 gives 11.
    if ( near( distance, 0.0, 1e-8 ) )
      closest = pointBefore;
    else if ( near( distance, length, 1e-8 ) )
      closest = pointAfter;
    else if ( length > 0 )
    {
      if ( VlmWkbTypes::hasZ( geometry.wkbType() ) )
        closest.addZValue( pointBefore.z() + ( pointAfter.z() - pointBefore.z() ) * distance / length );
      if ( VlmWkbTypes::hasM( geometry.wkbType() ) )
        closest.addMValue( pointBefore.m() + ( pointAfter.m() - pointBefore.m() ) * distance / length );
    }
  }
  return closest;
}

// Scans the vertices by squared planar distance, which orders them as the true distance would and
// saves the square roots. With no vertices, id and the returned point stay default constructed.
VlmPoint VlmGeometryUtils::closestVertex( const VlmAbstractGeometry &geom, const VlmPoint &pt, VlmVertexId &id )
{
  double minDist = std::numeric_limits<double>::max();
  VlmPoint minDistPoint;
  id = VlmVertexId();
  VlmVertexId vertexId;
  VlmPoint vertex;
  while ( geom.nextVertex( vertexId, vertex ) )
  {
    const double d = sqrDistance2D( pt, vertex );
    // The strict comparison keeps the first of several equally near vertices, for instance the
    // start of a closed ring rather than its identical end.
    if ( d < minDist )
    {
      minDist = d;
      minDistPoint = vertex;
      id = vertexId;
    }
  }
  return minDistPoint;
}

// Adds up the planar steps between vertices in iteration order until id is reached. The first
// vertex gives 0, and -1 means that id was never met, so test for a negative result before using
// it.
double VlmGeometryUtils::distanceToVertex( const VlmAbstractGeometry &geom, VlmVertexId id )
{
  double currentDist = 0;
  VlmVertexId vertexId;
  VlmPoint vertex;
  VlmPoint previousVertex;
  bool first = true;
  while ( geom.nextVertex( vertexId, vertex ) )
  {
    if ( !first )
      currentDist += std::sqrt( sqrDistance2D( previousVertex, vertex ) );
    previousVertex = vertex;
    first = false;
    if ( vertexId == id )
      return currentDist;
  }
  return -1;
}

// Walks the vertices until the running length reaches distance and returns the pair around that
// position. With vertices at 0, 10 and 30 along a line, a distance of 15 gives the second and
// third vertex. False means the geometry is shorter than distance; the ids then hold wherever the
// walk ended and should not be used.
bool VlmGeometryUtils::verticesAtDistance( const VlmAbstractGeometry &geometry, double distance, VlmVertexId &previousVertex, VlmVertexId &nextVertex )
{
  double currentDist = 0;
  previousVertex = VlmVertexId();
  nextVertex = VlmVertexId();
  VlmPoint point;
  VlmPoint previousPoint;
  // Zero needs its own case because the loop below runs only while the length is less than
  // distance. Both ids are set to the first vertex, and the result is false if there is none.
  if ( near( distance, 0.0 ) )
  {
    const bool ok = geometry.nextVertex( previousVertex, point );
    nextVertex = previousVertex;
    return ok;
  }
  bool first = true;
  while ( currentDist < distance && geometry.nextVertex( nextVertex, point ) )
  {
    // The jump from one ring or part to the next is not a segment, so it adds no length.
    if ( !first && nextVertex.part == previousVertex.part && nextVertex.ring == previousVertex.ring )
      currentDist += std::sqrt( sqrDistance2D( previousPoint, point ) );
    // A hit on a vertex is reported by setting both ids to it, which callers can tell apart from a
    // position between two vertices.
    if ( near( currentDist, distance ) )
    {
      previousVertex = nextVertex;
      return true;
    }
    if ( currentDist > distance )
      return true;
    previousVertex = nextVertex;
    previousPoint = point;
    first = false;
  }
  return false;
}

double VlmGeometryUtils::sqrDistance2D( const VlmPoint &pt1, const VlmPoint &pt2 )
{
  return ( pt1.x() - pt2.x() ) * ( pt1.x() - pt2.x() ) + ( pt1.y() - pt2.y() ) * ( pt1.y() - pt2.y() );
}

// Projects the point on the segment and returns the squared distance, with the nearest position in
// minDistX and minDistY. For (3, 4) and the segment (0, 0) to (10, 0), t is 0.3, the nearest
// position is (3, 0) and the result is 16. epsilon is compared with the squared distance, so 1e-8
// stands for 1e-4 in coordinate units.
double VlmGeometryUtils::sqrDistToLine( double ptX, double ptY, double x1, double y1, double x2, double y2, double &minDistX, double &minDistY, double epsilon )
{
  minDistX = x1;
  minDistY = y1;
  const double dx = x2 - x1;
  const double dy = y2 - y1;
  // A segment of no length would divide by zero; its start, set above, then serves as the nearest
  // position.
  if ( !near( dx, 0.0 ) || !near( dy, 0.0 ) )
  {
    const double t = ( ( ptX - x1 ) * dx + ( ptY - y1 ) * dy ) / ( dx * dx + dy * dy );
    // t is the fraction along the segment. Above 1 the end is nearest, at 0 or below the start
    // stays, and between them the foot of the perpendicular is used.
    if ( t > 1 )
    {
      minDistX = x2;
      minDistY = y2;
    }
    else if ( t > 0 )
    {
      minDistX += dx * t;
      minDistY += dy * t;
    }
  }
  const double dist = ( minDistX - ptX ) * ( minDistX - ptX ) + ( minDistY - ptY ) * ( minDistY - ptY );
  // a point on the segment (within epsilon) is at distance 0
  if ( near( dist, 0.0, epsilon ) )
  {
    minDistX = ptX;
    minDistY = ptY;
    return 0.0;
  }
  return dist;
}

// Treats both inputs as endless lines and solves for k, the multiple of v1 that leads from p1 to
// the crossing. From (0, 0) along (1, 0) and (2, -1) along (0, 1), d is -1 and k is 2, which gives
// (2, 0). The determinant grows with the vector lengths, so unit vectors make the parallel test
// independent of size.
bool VlmGeometryUtils::lineIntersection( const VlmPoint &p1, VlmVector v1, const VlmPoint &p2, VlmVector v2, VlmPoint &intersection )
{
  const double d = v1.y() * v2.x() - v1.x() * v2.y();
  if ( near( d, 0.0 ) )
    return false;
  const double dx = p2.x() - p1.x();
  const double dy = p2.y() - p1.y();
  const double k = ( dy * v2.x() - dx * v2.y() ) / d;
  intersection = VlmPoint( p1.x() + v1.x() * k, p1.y() + v1.y() * k );
  return true;
}

// Intersects the endless lines first and then checks that the crossing lies inside both segments.
// isIntersection reports the first step and the return value the second, so a false return with
// isIntersection true means the lines cross outside the accepted stretch, and intersectionPoint
// still holds that crossing.
bool VlmGeometryUtils::segmentIntersection( const VlmPoint &p1, const VlmPoint &p2, const VlmPoint &q1, const VlmPoint &q2, VlmPoint &intersectionPoint, bool &isIntersection, double tolerance, bool acceptImproperIntersection )
{
  isIntersection = false;
  VlmVector v( p2.x() - p1.x(), p2.y() - p1.y() );
  VlmVector w( q2.x() - q1.x(), q2.y() - q1.y() );
  const double vl = v.length();
  const double wl = w.length();
  // Segments without length have no direction, and the divisions below need a length other than
  // zero.
  if ( near( vl, 0.0, tolerance ) || near( wl, 0.0, tolerance ) )
    return false;
  v = v / vl;
  w = w / wl;
  if ( !lineIntersection( p1, v, q1, w, intersectionPoint ) )
    return false;
  isIntersection = true;
  if ( acceptImproperIntersection )
  {
    // A shared end point is returned exactly as given, not as the computed crossing, which could
    // differ by rounding.
    if ( ( p1 == q1 ) || ( p1 == q2 ) )
    {
      intersectionPoint = p1;
      return true;
    }
    if ( ( p2 == q1 ) || ( p2 == q2 ) )
    {
      intersectionPoint = p2;
      return true;
    }
    double x, y;
    // An end of one segment that touches the other counts as a hit here. sqrDistToLine already
    // turns anything within tolerance into 0, and x and y are only scratch outputs.
    if ( near( sqrDistToLine( p1.x(), p1.y(), q1.x(), q1.y(), q2.x(), q2.y(), x, y, tolerance ), 0.0, tolerance )
         || near( sqrDistToLine( p2.x(), p2.y(), q1.x(), q1.y(), q2.x(), q2.y(), x, y, tolerance ), 0.0, tolerance )
         || near( sqrDistToLine( q1.x(), q1.y(), p1.x(), p1.y(), p2.x(), p2.y(), x, y, tolerance ), 0.0, tolerance )
         || near( sqrDistToLine( q2.x(), q2.y(), p1.x(), p1.y(), p2.x(), p2.y(), x, y, tolerance ), 0.0, tolerance ) )
      return true;
  }
  // v has length 1, so the dot product is the distance from p1 to the crossing, in coordinate
  // units. It must keep tolerance away from both ends, which is why touching ends are refused
  // unless improper intersections are accepted.
  const double lambdav = ( intersectionPoint.x() - p1.x() ) * v.x() + ( intersectionPoint.y() - p1.y() ) * v.y();
  if ( lambdav < 0. + tolerance || lambdav > vl - tolerance )
    return false;
  const double lambdaw = ( intersectionPoint.x() - q1.x() ) * w.x() + ( intersectionPoint.y() - q1.y() ) * w.y();
  return !( lambdaw < 0. + tolerance || lambdaw >= wl - tolerance );
}

// Shifts the circle to the origin and solves for the endless line through both points.
// intersection is read as well as written: the caller has to preset it near the wanted solution.
// With radius 5 around (0, 0) and the line y = 3, the candidates are (4, 3) and (-4, 3), and a
// preset of (10, 0) selects the first.
bool VlmGeometryUtils::lineCircleIntersection( const VlmPointXY &center, double radius, const VlmPointXY &linePoint1, const VlmPointXY &linePoint2, VlmPointXY &intersection )
{
  const double x1 = linePoint1.x() - center.x();
  const double y1 = linePoint1.y() - center.y();
  const double x2 = linePoint2.x() - center.x();
  const double y2 = linePoint2.y() - center.y();
  const double dx = x2 - x1;
  const double dy = y2 - y1;
  const double dr2 = dx * dx + dy * dy;
  const double d = x1 * y2 - x2 * y1;
  const double disc = radius * radius * dr2 - d * d;
  // A negative discriminant means the line misses the circle. Two equal line points give dr2 = 0,
  // which would otherwise be divided by below. intersection is left untouched in both cases.
  if ( disc < 0 || dr2 == 0 )
    return false;
  const double sgnDy = dy < 0 ? -1.0 : 1.0;
  const double sqrDisc = std::sqrt( disc );
  const VlmPointXY p1( ( d * dy + sgnDy * dx * sqrDisc ) / dr2 + center.x(), ( -d * dx + std::fabs( dy ) * sqrDisc ) / dr2 + center.y() );
  const VlmPointXY p2( ( d * dy - sgnDy * dx * sqrDisc ) / dr2 + center.x(), ( -d * dx - std::fabs( dy ) * sqrDisc ) / dr2 + center.y() );
  // of the two solutions take the one closest to the initial point
  intersection = intersection.sqrDist( p1 ) < intersection.sqrDist( p2 ) ? p1 : p2;
  return true;
}

// Returns the number of intersections, 0, 1 or 2. With 0 the output points are not written; with 1
// both are written and practically coincide.
int VlmGeometryUtils::circleCircleIntersections( VlmPointXY center1, double radius1, VlmPointXY center2, double radius2, VlmPointXY &intersection1, VlmPointXY &intersection2 )
{
  const double dx = center2.x() - center1.x();
  const double dy = center2.y() - center1.y();
  const double d = std::sqrt( dx * dx + dy * dy );
  if ( d > radius1 + radius2 )
    return 0; // separate
  if ( d < std::fabs( radius1 - radius2 ) )
    return 0; // one inside the other
  if ( d == 0 )
    return 0; // concentric: none or infinitely many
  // a is the distance from center1 to the line through both intersections, and h is half the
  // length between them. Centres (0, 0) and (6, 0) with both radii 5 give a = 3 and h = 4, hence
  // (3, 4) and (3, -4).
  const double a = ( radius1 * radius1 - radius2 * radius2 + d * d ) / ( 2.0 * d );
  const double h2 = radius1 * radius1 - a * a;
  // For touching circles rounding can push h2 slightly below zero, and the square root would then
  // give NaN.
  const double h = h2 > 0 ? std::sqrt( h2 ) : 0.0;
  const double x2 = center1.x() + dx * a / d;
  const double y2 = center1.y() + dy * a / d;
  const double rx = -dy * ( h / d );
  const double ry = dx * ( h / d );
  intersection1 = VlmPointXY( x2 + rx, y2 + ry );
  intersection2 = VlmPointXY( x2 - rx, y2 - ry );
  return near( h, 0.0, 1e-12 ) ? 1 : 2;
}

// The radius to a touching point is perpendicular to the tangent, so Pythagoras gives the distance
// from p to that point. Both touching points then lie on a circle of this radius around p, and the
// circle intersection finds them.
bool VlmGeometryUtils::tangentPointAndCircle( const VlmPointXY &center, double radius, const VlmPointXY &p, VlmPointXY &pt1, VlmPointXY &pt2 )
{
  const double dx = center.x() - p.x();
  const double dy = center.y() - p.y();
  const double distanceSquared = dx * dx + dy * dy;
  const double radiusSquared = radius * radius;
  if ( distanceSquared < radiusSquared )
    return false; // the point is inside the circle
  const double distanceToTangent = std::sqrt( distanceSquared - radiusSquared );
  circleCircleIntersections( center, radius, p, distanceToTangent, pt1, pt2 );
  return true;
}

// Each tangent touches both circles in the same direction from their centres, so one angle per
// tangent gives both of its points. The result is 2 when all four points are written and 0 when
// none is.
int VlmGeometryUtils::circleCircleOuterTangents( const VlmPointXY &center1, double radius1, const VlmPointXY &center2, double radius2, VlmPointXY &line1P1, VlmPointXY &line1P2, VlmPointXY &line2P1, VlmPointXY &line2P2 )
{
  const double dx = center2.x() - center1.x();
  const double dy = center2.y() - center1.y();
  const double d = std::sqrt( dx * dx + dy * dy );
  if ( radius1 < 0 || radius2 < 0 || d <= std::fabs( radius1 - radius2 ) )
    return 0; // one circle within the other (or concentric): no outer tangents
  const double base = std::atan2( dy, dx );
  // The check above keeps the quotient strictly between -1 and 1. Centres (0, 0) and (5, 0) with
  // radii 4 and 1 give a cosine of 0.6, and the first tangent runs from (2.4, 3.2) to (5.6, 0.8).
  const double delta = std::acos( ( radius1 - radius2 ) / d );
  const double a1 = base + delta;
  const double a2 = base - delta;
  line1P1 = VlmPointXY( center1.x() + radius1 * std::cos( a1 ), center1.y() + radius1 * std::sin( a1 ) );
  line1P2 = VlmPointXY( center2.x() + radius2 * std::cos( a1 ), center2.y() + radius2 * std::sin( a1 ) );
  line2P1 = VlmPointXY( center1.x() + radius1 * std::cos( a2 ), center1.y() + radius1 * std::sin( a2 ) );
  line2P2 = VlmPointXY( center2.x() + radius2 * std::cos( a2 ), center2.y() + radius2 * std::sin( a2 ) );
  return 2;
}

// Gives -1 to the left of the direction from the first to the second line point, 1 to the right
// and 0 on the line. For (0, 1) and the line (0, 0) to (1, 0) the test value is -1, so left.
int VlmGeometryUtils::leftOfLine( double x, double y, double x1, double y1, double x2, double y2 )
{
  const double f1 = x - x1;
  const double f2 = y2 - y1;
  const double f3 = y - y1;
  const double f4 = x2 - x1;
  const double test = f1 * f2 - f3 * f4;
  return near( test, 0.0 ) ? 0 : ( test < 0 ? -1 : 1 );
}

// Moves from startPoint towards directionPoint. distance is not limited to the length between
// them, so the result may lie beyond directionPoint, or behind startPoint for a negative value. Z
// and M follow the same slope, but only if both points have them; otherwise the value of
// startPoint is kept.
VlmPoint VlmGeometryUtils::pointOnLineWithDistance( const VlmPoint &startPoint, const VlmPoint &directionPoint, double distance )
{
  const double dx = directionPoint.x() - startPoint.x();
  const double dy = directionPoint.y() - startPoint.y();
  const double length = std::sqrt( dx * dx + dy * dy );
  if ( length == 0 )
    return startPoint; // no direction
  const double f = distance / length;
  VlmPoint result( startPoint );
  result.setX( startPoint.x() + dx * f );
  result.setY( startPoint.y() + dy * f );
  if ( startPoint.is3D() && directionPoint.is3D() )
    result.setZ( startPoint.z() + ( directionPoint.z() - startPoint.z() ) * f );
  if ( startPoint.isMeasure() && directionPoint.isMeasure() )
    result.setM( startPoint.m() + ( directionPoint.m() - startPoint.m() ) * f );
  return result;
}

// Turns the distance along the arc into an angle and steps that far from pt1 in the arc's own
// direction. For (1, 0), (0, 1), (-1, 0) the radius is 1, so a distance of half pi is 90 degrees
// and lands on (0, 1). Colinear or coincident points have no usable circle and give pt1.
VlmPoint VlmGeometryUtils::interpolatePointOnArc( const VlmPoint &pt1, const VlmPoint &pt2, const VlmPoint &pt3, double distance )
{
  double radius, cx, cy;
  circleCenterRadius( pt1, pt2, pt3, radius, cx, cy );
  if ( radius <= 0 )
    return pt1;
  const double a1 = ccwAngle( pt1.y() - cy, pt1.x() - cx );
  const double a2 = ccwAngle( pt2.y() - cy, pt2.x() - cx );
  const double a3 = ccwAngle( pt3.y() - cy, pt3.x() - cx );
  const bool clockwise = circleClockwise( a1, a2, a3 );
  const double sweep = std::fabs( sweepAngle( cx, cy, pt1.x(), pt1.y(), pt2.x(), pt2.y(), pt3.x(), pt3.y() ) );
  // Limiting the angle to the sweep makes a distance longer than the arc stop at pt3.
  const double theta = std::min( deg( distance / radius ), sweep );
  const double angle = std::fmod( clockwise ? a1 - theta + 360.0 : a1 + theta, 360.0 );
  VlmPoint result( pt1 );
  result.setX( cx + radius * std::cos( rad( angle ) ) );
  result.setY( cy + radius * std::sin( rad( angle ) ) );
  if ( pt1.is3D() )
    result.setZ( interpolateArcValue( angle, a1, a2, a3, pt1.z(), pt2.z(), pt3.z() ) );
  if ( pt1.isMeasure() )
    result.setM( interpolateArcValue( angle, a1, a2, a3, pt1.m(), pt2.m(), pt3.m() ) );
  return result;
}

// Note the argument order, dy before dx as in atan2. The result is in degrees from 0 up to but not
// including 360, the range that the comparisons in circleClockwise and sweepAngle depend on.
double VlmGeometryUtils::ccwAngle( double dy, double dx )
{
  double angle = deg( std::atan2( dy, dx ) );
  if ( angle < 0 )
    angle += 360.0;
  // A tiny negative angle plus 360 can round to exactly 360, which has to become 0 to stay in
  // range.
  return angle >= 360.0 ? 0.0 : angle;
}

// Computes the circle through three points. A radius of -1 marks colinear points, and callers must
// test for it before using the centre. If all three points coincide the radius is 0, not negative.
void VlmGeometryUtils::circleCenterRadius( const VlmPoint &pt1, const VlmPoint &pt2, const VlmPoint &pt3, double &radius, double &centerX, double &centerY )
{
  if ( near( pt1.x(), pt3.x() ) && near( pt1.y(), pt3.y() ) )
  {
    // a full circle: pt2 lies opposite pt1
    centerX = ( pt1.x() + pt2.x() ) / 2.0;
    centerY = ( pt1.y() + pt2.y() ) / 2.0;
    radius = std::sqrt( ( centerX - pt1.x() ) * ( centerX - pt1.x() ) + ( centerY - pt1.y() ) * ( centerY - pt1.y() ) );
    return;
  }
  const double ax = pt1.x(), ay = pt1.y();
  const double bx = pt2.x(), by = pt2.y();
  const double cx = pt3.x(), cy = pt3.y();
  const double d = 2.0 * ( ax * ( by - cy ) + bx * ( cy - ay ) + cx * ( ay - by ) );
  // d grows with the square of the point spacing, so it is compared with the squared extent of the
  // points. The colinear test then judges the shape and not the size, and tiny arcs are not
  // mistaken for lines.
  const double scale = std::max( { std::fabs( bx - ax ), std::fabs( by - ay ), std::fabs( cx - ax ), std::fabs( cy - ay ), 1e-300 } );
  if ( std::fabs( d ) <= 1e-12 * scale * scale )
  {
    // colinear points: no circle
    radius = -1.0;
    centerX = 0.0;
    centerY = 0.0;
    return;
  }
  const double a2 = ax * ax + ay * ay;
  const double b2 = bx * bx + by * by;
  const double c2 = cx * cx + cy * cy;
  centerX = ( a2 * ( by - cy ) + b2 * ( cy - ay ) + c2 * ( ay - by ) ) / d;
  centerY = ( a2 * ( cx - bx ) + b2 * ( ax - cx ) + c2 * ( bx - ax ) ) / d;
  // no negative zeros in the centre
  centerX += 0.0;
  centerY += 0.0;
  radius = std::sqrt( ( centerX - ax ) * ( centerX - ax ) + ( centerY - ay ) * ( centerY - ay ) );
}

// The arc runs counter-clockwise if angle2 is met when going up from angle1 to angle3. When angle3
// is smaller, that path passes 0: with 350, 5 and 20, the 5 is below 20, so the arc is
// counter-clockwise. Equal first and last angles, as in a full circle, count as clockwise.
bool VlmGeometryUtils::circleClockwise( double angle1, double angle2, double angle3 )
{
  if ( angle3 >= angle1 )
    return !( angle2 > angle1 && angle2 < angle3 );
  return !( angle2 > angle1 || angle2 < angle3 );
}

// Both ends are included. In each direction the first return handles a plain range and the second
// a range that passes 0 degrees. Equal angle1 and angle2 take the second form and accept the whole
// circle.
bool VlmGeometryUtils::circleAngleBetween( double angle, double angle1, double angle2, bool clockwise )
{
  if ( clockwise )
  {
    if ( angle2 < angle1 )
      return ( angle <= angle1 && angle >= angle2 );
    return ( angle <= angle1 || angle >= angle2 );
  }
  if ( angle2 > angle1 )
    return ( angle >= angle1 && angle <= angle2 );
  return ( angle >= angle1 || angle <= angle2 );
}

bool VlmGeometryUtils::angleOnCircle( double angle, double angle1, double angle2, double angle3 )
{
  return circleAngleBetween( angle, angle1, angle3, circleClockwise( angle1, angle2, angle3 ) );
}

// Multiplies the swept angle in radians by the radius. Colinear points have no circle and give the
// straight distance from first to last, while equal first and last points give the full
// circumference.
double VlmGeometryUtils::circleLength( double x1, double y1, double x2, double y2, double x3, double y3 )
{
  double centerX, centerY, radius;
  circleCenterRadius( VlmPoint( x1, y1 ), VlmPoint( x2, y2 ), VlmPoint( x3, y3 ), radius, centerX, centerY );
  if ( radius < 0 )
    return std::sqrt( ( x3 - x1 ) * ( x3 - x1 ) + ( y3 - y1 ) * ( y3 - y1 ) ); // a straight segment
  if ( near( x1, x3 ) && near( y1, y3 ) )
    return 2 * M_PI * radius;
  return rad( std::fabs( sweepAngle( centerX, centerY, x1, y1, x2, y2, x3, y3 ) ) ) * radius;
}

// The sign carries the direction: positive is counter-clockwise, negative clockwise. The middle
// point selects between the two ways round. From 350 to 20 by way of 5 gives 20 + 10 = 30, whereas
// from 10 to 20 by way of 200 gives -350.
double VlmGeometryUtils::sweepAngle( double centerX, double centerY, double x1, double y1, double x2, double y2, double x3, double y3 )
{
  const double p1Angle = ccwAngle( y1 - centerY, x1 - centerX );
  const double p2Angle = ccwAngle( y2 - centerY, x2 - centerX );
  const double p3Angle = ccwAngle( y3 - centerY, x3 - centerX );
  if ( p3Angle >= p1Angle )
  {
    if ( p2Angle > p1Angle && p2Angle < p3Angle )
      return p3Angle - p1Angle;
    return -( p1Angle + ( 360 - p3Angle ) );
  }
  if ( p2Angle < p1Angle && p2Angle > p3Angle )
    return -( p1Angle - p3Angle );
  return p3Angle + ( 360 - p1Angle );
}

// Finds the middle point of an arc from p1 to p2 with the given radius, on the side of the chord
// nearer to mousePos. It fails, leaving result unchanged, if the radius is less than half the
// chord or the points coincide.
bool VlmGeometryUtils::segmentMidPoint( const VlmPoint &p1, const VlmPoint &p2, VlmPoint &result, double radius, const VlmPoint &mousePos )
{
  const VlmPoint mid = midpoint( p1, p2 );
  const double halfDist = std::sqrt( sqrDistance2D( p1, p2 ) ) / 2.0;
  if ( radius < halfDist || halfDist == 0 )
    return false;
  const double h = std::sqrt( radius * radius - halfDist * halfDist );
  // unit normal of the chord
  const double nx = -( p2.y() - p1.y() ) / ( 2 * halfDist );
  const double ny = ( p2.x() - p1.x() ) / ( 2 * halfDist );
  // This is the height of the arc above its chord. With radius 5 and a chord of 8, h is 3 and the
  // candidates lie 2 to either side.
  const double off = radius - h;
  VlmPoint a( mid ), b( mid );
  a.setX( mid.x() + nx * off );
  a.setY( mid.y() + ny * off );
  b.setX( mid.x() - nx * off );
  b.setY( mid.y() - ny * off );
  result = sqrDistance2D( a, mousePos ) <= sqrDistance2D( b, mousePos ) ? a : b;
  return true;
}

// Pushes the chord's middle out from center to the radius taken from p1. The opposite direction
// gives the middle of the longer arc. Z and M stay as midpoint set them.
VlmPoint VlmGeometryUtils::segmentMidPointFromCenter( const VlmPoint &p1, const VlmPoint &p2, const VlmPoint &center, bool useShortestArc )
{
  VlmPoint mid = midpoint( p1, p2 );
  const double radius = std::sqrt( sqrDistance2D( p1, center ) );
  double dx = mid.x() - center.x();
  double dy = mid.y() - center.y();
  double len = std::sqrt( dx * dx + dy * dy );
  // With the centre on the chord's middle there is no direction to push along, so dividing by len
  // would fail.
  if ( near( len, 0.0, 1e-12 ) )
  {
    // p1 and p2 are opposite: take the perpendicular to the left of p1 -> p2
    dx = -( p2.y() - p1.y() );
    dy = p2.x() - p1.x();
    len = std::sqrt( dx * dx + dy * dy );
    if ( len == 0 )
      return mid;
  }
  const double sign = useShortestArc ? 1.0 : -1.0;
  mid.setX( center.x() + sign * dx / len * radius );
  mid.setY( center.y() + sign * dy / len * radius );
  return mid;
}

// Returns the direction of travel at tangentPoint, in radians clockwise from the y axis. Going
// clockwise, travel is a quarter turn ahead of the direction from the centre, otherwise a quarter
// turn behind. Colinear control points give the direction of the straight line.
double VlmGeometryUtils::circleTangentDirection( const VlmPoint &tangentPoint, const VlmPoint &cp1, const VlmPoint &cp2, const VlmPoint &cp3 )
{
  double radius, cx, cy;
  circleCenterRadius( cp1, cp2, cp3, radius, cx, cy );
  if ( radius < 0 )
    return lineAngle( cp1.x(), cp1.y(), cp3.x(), cp3.y() );
  const double a1 = ccwAngle( cp1.y() - cy, cp1.x() - cx );
  const double a2 = ccwAngle( cp2.y() - cy, cp2.x() - cx );
  const double a3 = ccwAngle( cp3.y() - cy, cp3.x() - cx );
  const double toPoint = lineAngle( cx, cy, tangentPoint.x(), tangentPoint.y() );
  return normalizedAngle( circleClockwise( a1, a2, a3 ) ? toPoint + M_PI_2 : toPoint - M_PI_2 );
}

// Appends the arc as straight segments without clearing points first. The first and last points
// reuse the input coordinates, so neighbouring segments join without a gap, but p2 need not be
// among the output vertices. tolerance is an angle in radians or, for MaximumDifference, a
// distance from the arc.
void VlmGeometryUtils::segmentizeArc( const VlmPoint &p1, const VlmPoint &p2, const VlmPoint &p3, QVector<VlmPoint> &points, double tolerance, VlmAbstractGeometry::SegmentationToleranceType toleranceType, bool hasZ, bool hasM )
{
  VlmWkbTypes::Type pointType = VlmWkbTypes::Point;
  if ( hasZ )
    pointType = VlmWkbTypes::addZ( pointType );
  if ( hasM )
    pointType = VlmWkbTypes::addM( pointType );
  auto makePoint = [&]( double x, double y, double z, double m ) {
    return VlmPoint( x, y, hasZ ? z : nan(), hasM ? m : nan(), pointType );
  };

  double radius, cx, cy;
  circleCenterRadius( p1, p2, p3, radius, cx, cy );
  if ( radius < 0 || ( near( p1.x(), p2.x() ) && near( p1.y(), p2.y() ) ) )
  {
    // degenerate arc: a straight line
    points.append( makePoint( p1.x(), p1.y(), p1.z(), p1.m() ) );
    if ( !( near( p1.x(), p3.x() ) && near( p1.y(), p3.y() ) ) )
      points.append( makePoint( p3.x(), p3.y(), p3.z(), p3.m() ) );
    return;
  }

  double increment = tolerance; // radians
  if ( toleranceType == VlmAbstractGeometry::MaximumDifference )
  {
    // the chord of an angle a is at most r (1 - cos(a / 2)) away from the arc
    increment = tolerance < radius ? 2 * std::acos( 1 - tolerance / radius ) : M_PI_2;
  }
  // Written as a negated comparison so that NaN, which acos yields for a negative tolerance, is
  // caught too.
  if ( !( increment > 1e-6 ) )
    increment = 1e-6; // keep the number of points finite

  const bool fullCircle = near( p1.x(), p3.x() ) && near( p1.y(), p3.y() );
  const double a1 = ccwAngle( p1.y() - cy, p1.x() - cx );
  const double a2 = ccwAngle( p2.y() - cy, p2.x() - cx );
  const double a3 = ccwAngle( p3.y() - cy, p3.x() - cx );
  const double sweep = fullCircle ? 360.0 : sweepAngle( cx, cy, p1.x(), p1.y(), p2.x(), p2.y(), p3.x(), p3.y() );
  // Rounding up keeps each step within the increment, and the small subtraction stops rounding
  // noise from adding a segment. A half circle of radius 1 with a maximum difference of 0.1 has an
  // increment of about 0.902, and 3.14 / 0.902 is rounded up to 4 segments.
  const int segments = std::max( 1, std::min( 100000, static_cast<int>( std::ceil( rad( std::fabs( sweep ) ) / increment - 1e-9 ) ) ) );

  points.append( makePoint( p1.x(), p1.y(), p1.z(), p1.m() ) );
  for ( int k = 1; k < segments; ++k )
  {
    // sweep can be as low as -360, so adding 720 keeps the argument of fmod positive.
    double angle = std::fmod( a1 + sweep * k / segments + 720.0, 360.0 );
    double z = nan(), m = nan();
    if ( fullCircle )
    {
      // Start and end share one angle here, so Z and M follow the fraction of the turn instead,
      // with p2 at one half: a quarter of the way round is midway between p1 and p2.
      const double f = static_cast<double>( k ) / segments;
      z = f <= 0.5 ? p1.z() + ( p2.z() - p1.z() ) * f * 2 : p2.z() + ( p3.z() - p2.z() ) * ( f - 0.5 ) * 2;
      m = f <= 0.5 ? p1.m() + ( p2.m() - p1.m() ) * f * 2 : p2.m() + ( p3.m() - p2.m() ) * ( f - 0.5 ) * 2;
    }
    else
    {
      z = interpolateArcValue( angle, a1, a2, a3, p1.z(), p2.z(), p3.z() );
      m = interpolateArcValue( angle, a1, a2, a3, p1.m(), p2.m(), p3.m() );
    }
    points.append( makePoint( cx + radius * std::cos( rad( angle ) ), cy + radius * std::sin( rad( angle ) ), z, m ) );
  }
  points.append( makePoint( p3.x(), p3.y(), p3.z(), p3.m() ) );
}

// The end point of the line comes second and the tested point last. The signs match leftOfLine: -1
// is left of pt1 to pt3, 1 is right.
int VlmGeometryUtils::segmentSide( const VlmPoint &pt1, const VlmPoint &pt3, const VlmPoint &pt2 )
{
  const double side = ( ( pt2.x() - pt1.x() ) * ( pt3.y() - pt1.y() ) - ( pt3.x() - pt1.x() ) * ( pt2.y() - pt1.y() ) );
  if ( near( side, 0.0 ) )
    return 0;
  return side < 0 ? -1 : 1;
}

// Interpolates in two stretches, from a1 to a2 and from a2 to a3, so zm2 is met exactly at a2.
// Angles are measured as degrees swept in the arc's direction, which removes the wrap at 0: for
// 350, 5 and 20 with angle 12.5 the swept values are 15, 30 and 22.5, halfway between zm2 and zm3.
double VlmGeometryUtils::interpolateArcValue( double angle, double a1, double a2, double a3, double zm1, double zm2, double zm3 )
{
  // angles in degrees; the value varies linearly with the angle swept from a1
  const double dir = circleClockwise( a1, a2, a3 ) ? -1.0 : 1.0;
  auto swept = [&]( double a ) {
    double s = std::fmod( ( a - a1 ) * dir, 360.0 );
    if ( s < 0 )
      s += 360.0;
    return s;
  };
  const double s = swept( angle );
  const double s2 = swept( a2 );
  double s3 = swept( a3 );
  // Equal first and last angles mean a full turn, not an empty one.
  if ( s3 == 0 )
    s3 = 360.0;
  if ( s <= s2 )
    return s2 == 0 ? zm1 : zm1 + ( zm2 - zm1 ) * s / s2;
  return s3 == s2 ? zm2 : zm2 + ( zm3 - zm2 ) * ( s - s2 ) / ( s3 - s2 );
}

// Maps an angle in radians to the range from 0 up to but not including two pi. fmod keeps the sign
// of its input, and adding a full turn to a tiny negative value can round to two pi, hence both
// corrections.
double VlmGeometryUtils::normalizedAngle( double angle )
{
  double clipped = std::fmod( angle, 2 * M_PI );
  if ( clipped < 0.0 )
    clipped += 2 * M_PI;
  return clipped >= 2 * M_PI ? 0.0 : clipped;
}

// Converts the mathematical angle of atan2 into a direction clockwise from the y axis: up is 0,
// right is half pi, left is one and a half pi.
double VlmGeometryUtils::lineAngle( double x1, double y1, double x2, double y2 )
{
  const double at = std::atan2( y2 - y1, x2 - x1 );
  return normalizedAngle( -at + M_PI_2 );
}

double VlmGeometryUtils::angleBetweenThreePoints( double x1, double y1, double x2, double y2, double x3, double y3 )
{
  const double at1 = std::atan2( y1 - y2, x1 - x2 );
  const double at2 = std::atan2( y3 - y2, x3 - x2 );
  return normalizedAngle( at2 - at1 );
}

double VlmGeometryUtils::linePerpendicularAngle( double x1, double y1, double x2, double y2 )
{
  return normalizedAngle( lineAngle( x1, y1, x2, y2 ) - M_PI_2 );
}

double VlmGeometryUtils::averageAngle( double x1, double y1, double x2, double y2, double x3, double y3 )
{
  return averageAngle( lineAngle( x1, y1, x2, y2 ), lineAngle( x2, y2, x3, y3 ) );
}

// Halves the shorter way between two directions, since a plain mean fails across 0. In degrees,
// 350 and 20 are 30 apart clockwise, which gives 5 and not 185. Opposite directions take the
// clockwise half.
double VlmGeometryUtils::averageAngle( double a1, double a2 )
{
  a1 = normalizedAngle( a1 );
  a2 = normalizedAngle( a2 );
  const double clockwiseDiff = a2 >= a1 ? a2 - a1 : a2 + ( 2 * M_PI - a1 );
  const double counterClockwiseDiff = 2 * M_PI - clockwiseDiff;
  const double result = clockwiseDiff <= counterClockwiseDiff ? a1 + clockwiseDiff / 2.0 : a1 - counterClockwiseDiff / 2.0;
  return normalizedAngle( result );
}

// The cross product of both directions is perpendicular to both lines, and projecting the vector
// between the lines on it gives their shortest distance. Parallel lines have no such product and
// use the distance from a point to a line, or between points if the first line has no length.
double VlmGeometryUtils::skewLinesDistance( const VlmVector3D &P1, const VlmVector3D &P12, const VlmVector3D &P2, const VlmVector3D &P22 )
{
  const VlmVector3D u1 = P12 - P1;
  const VlmVector3D u2 = P22 - P2;
  const VlmVector3D u3 = VlmVector3D::crossProduct( u1, u2 );
  if ( u3.length() == 0 )
  {
    // parallel lines: the distance of P2 to the first line
    const double l = u1.length();
    if ( l == 0 )
      return ( P2 - P1 ).length();
    return VlmVector3D::crossProduct( P2 - P1, u1 ).length() / l;
  }
  return std::fabs( VlmVector3D::dotProduct( P1 - P2, u3 ) ) / u3.length();
}

// Finds X1, the point of the first line nearest to the second; swap the pairs to get the point on
// the other line. The directions are normalized so that epsilon tests the angle between the lines
// and not their length.
bool VlmGeometryUtils::skewLinesProjection( const VlmVector3D &P1, const VlmVector3D &P12, const VlmVector3D &P2, const VlmVector3D &P22, VlmVector3D &X1, double epsilon )
{
  VlmVector3D u1 = P12 - P1;
  VlmVector3D u2 = P22 - P2;
  u1.normalize();
  u2.normalize();
  const VlmVector3D u3 = VlmVector3D::crossProduct( u1, u2 );
  if ( std::fabs( u3.x() ) <= epsilon && std::fabs( u3.y() ) <= epsilon && std::fabs( u3.z() ) <= epsilon )
    return false; // parallel lines
  // n2 is the normal of the plane that holds the second line and the common perpendicular. The
  // first line meets this plane at X1.
  const VlmVector3D n2 = VlmVector3D::crossProduct( u2, u3 );
  const double denom = VlmVector3D::dotProduct( u1, n2 );
  if ( denom == 0 )
    return false;
  const double t = VlmVector3D::dotProduct( P2 - P1, n2 ) / denom;
  X1 = P1 + u1 * t;
  return true;
}

// Also succeeds for lines that do not meet: the result is then the midpoint between their closest
// points. Use skewLinesDistance to find out whether they really touch. Parallel lines without a
// shared input point give false.
bool VlmGeometryUtils::linesIntersection3D( const VlmVector3D &La1, const VlmVector3D &La2, const VlmVector3D &Lb1, const VlmVector3D &Lb2, VlmVector3D &intersection )
{
  if ( La1 == La2 || Lb1 == Lb2 )
    return false; // a line needs two distinct points
  if ( La1 == Lb1 || La1 == Lb2 )
  {
    intersection = La1;
    return true;
  }
  if ( La2 == Lb1 || La2 == Lb2 )
  {
    intersection = La2;
    return true;
  }
  VlmVector3D X1, X2;
  if ( !skewLinesProjection( La1, La2, Lb1, Lb2, X1 ) || !skewLinesProjection( Lb1, Lb2, La1, La2, X2 ) )
    return false;
  intersection = ( X1 + X2 ) / 2.0;
  return true;
}

// fraction is not limited: 0 and 1 give the two ends, and values outside that range extend the
// line.
VlmPointXY VlmGeometryUtils::interpolatePointOnLine( double x1, double y1, double x2, double y2, double fraction )
{
  const double dx = x2 - x1;
  const double dy = y2 - y1;
  return VlmPointXY( x1 + dx * fraction, y1 + dy * fraction );
}

VlmPoint VlmGeometryUtils::interpolatePointOnLine( const VlmPoint &p1, const VlmPoint &p2, double fraction )
{
  const double x = p1.x() + ( p2.x() - p1.x() ) * fraction;
  const double y = p1.y() + ( p2.y() - p1.y() ) * fraction;
  VlmPoint result( p1 );
  result.setX( x );
  result.setY( y );
  if ( p1.is3D() )
    result.setZ( p1.z() + ( p2.z() - p1.z() ) * fraction );
  if ( p1.isMeasure() )
    result.setM( p1.m() + ( p2.m() - p1.m() ) * fraction );
  return result;
}

// Locates value between v1 and v2 and places the point in the same proportion: 15 between 10 and
// 20 gives the middle. Equal values would divide by zero and return the first point.
VlmPointXY VlmGeometryUtils::interpolatePointOnLineByValue( double x1, double y1, double v1, double x2, double y2, double v2, double value )
{
  if ( v1 == v2 )
    return VlmPointXY( x1, y1 );
  const double fraction = ( value - v1 ) / ( v2 - v1 );
  return interpolatePointOnLine( x1, y1, x2, y2, fraction );
}

// A vertical line gives positive infinity whichever way it runs, and so do two coincident points.
double VlmGeometryUtils::gradient( const VlmPoint &pt1, const VlmPoint &pt2 )
{
  const double dx = pt2.x() - pt1.x();
  const double dy = pt2.y() - pt1.y();
  if ( near( dx, 0.0 ) )
    return std::numeric_limits<double>::infinity();
  return dy / dx;
}

// Fills in the line equation a*x + b*y + c = 0. For (0, 1) and (1, 3) this is -2x + y - 1 = 0. The
// axis-parallel cases are scaled to a coefficient of exactly 1.
void VlmGeometryUtils::coefficients( const VlmPoint &pt1, const VlmPoint &pt2, double &a, double &b, double &c )
{
  if ( near( pt1.x(), pt2.x() ) )
  {
    a = 1;
    b = 0;
    c = -pt1.x();
  }
  else if ( near( pt1.y(), pt2.y() ) )
  {
    a = 0;
    b = 1;
    c = -pt1.y();
  }
  else
  {
    a = pt1.y() - pt2.y();
    b = pt2.x() - pt1.x();
    c = pt1.x() * pt2.y() - pt1.y() * pt2.x();
  }
}

// The segment runs from p to its foot on the endless line, so the foot can lie outside s1 and s2:
// for (5, 2) and the line (0, 0) to (2, 0) it is (5, 0). If s1 and s2 coincide, s1 serves as the
// foot.
VlmLineString VlmGeometryUtils::perpendicularSegment( const VlmPoint &p, const VlmPoint &s1, const VlmPoint &s2 )
{
  const double dx = s2.x() - s1.x();
  const double dy = s2.y() - s1.y();
  const double l2 = dx * dx + dy * dy;
  if ( l2 == 0 )
    return VlmLineString( p, s1 );
  const double t = ( ( p.x() - s1.x() ) * dx + ( p.y() - s1.y() ) * dy ) / l2;
  return VlmLineString( p, VlmPoint( s1.x() + dx * t, s1.y() + dy * t ) );
}

// The result has Z or M if either point has it. The value is averaged when both do and copied from
// the one that has it otherwise, so a missing value cannot turn the result into NaN.
VlmPoint VlmGeometryUtils::midpoint( const VlmPoint &pt1, const VlmPoint &pt2 )
{
  const double x = ( pt1.x() + pt2.x() ) / 2.0;
  const double y = ( pt1.y() + pt2.y() ) / 2.0;
  double z = nan();
  double m = nan();
  if ( pt1.is3D() || pt2.is3D() )
  {
    if ( pt1.is3D() && pt2.is3D() )
      z = ( pt1.z() + pt2.z() ) / 2.0;
    else
      z = pt1.is3D() ? pt1.z() : pt2.z();
  }
  if ( pt1.isMeasure() || pt2.isMeasure() )
  {
    if ( pt1.isMeasure() && pt2.isMeasure() )
      m = ( pt1.m() + pt2.m() ) / 2.0;
    else
      m = pt1.isMeasure() ? pt1.m() : pt2.m();
  }
  VlmWkbTypes::Type type = VlmWkbTypes::Point;
  if ( pt1.is3D() || pt2.is3D() )
    type = VlmWkbTypes::addZ( type );
  if ( pt1.isMeasure() || pt2.isMeasure() )
    type = VlmWkbTypes::addM( type );
  return VlmPoint( x, y, z, m, type );
}

// Takes Z from the first point in the list that has one and ignores the rest. If none has Z, point
// stays unchanged and the result is false.
bool VlmGeometryUtils::setZValueFromPoints( const QVector<VlmPoint> &points, VlmPoint &point )
{
  for ( const VlmPoint &pt : points )
  {
    if ( pt.is3D() )
    {
      // The type has to gain its Z dimension before a Z value is set on it.
      point.convertTo( VlmWkbTypes::addZ( point.wkbType() ) );
      point.setZ( pt.z() );
      return true;
    }
  }
  return false;
}
