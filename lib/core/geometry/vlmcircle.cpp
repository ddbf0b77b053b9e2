/*
 * Builds circles from points, tangent lines or extents, and answers geometric questions about
 * them. The factories reduce their input to a center, a radius and sometimes an azimuth, and
 * return a default circle when the input determines none. The circle is stored in the ellipse's
 * two semi-axes, which the constructors and setters here keep equal, so the measures can read the
 * major one alone. Intersections and tangents are handed to shared planar helpers.
 */
#include "vlmcircle.h"
#include "vlmcircularstring.h"
#include "vlmgeometryutils.h"

#include "vlmnumberformat_p.h"

#include <cfloat>
#include <limits>

namespace
{
  // The interval is half open: a difference of exactly eps passes, one of exactly -eps does not.
  // NaN fails both comparisons.
  bool near( double a, double b, double eps = 4 * DBL_EPSILON )
  {
    const double d = a - b;
    return d > -eps && d <= eps;
  }

  double nan() { return std::numeric_limits<double>::quiet_NaN(); }

  // z of the first 3D point among the candidates, NaN when none
  double firstZ( std::initializer_list<const VlmPoint *> candidates )
  {
    // Order matters: an earlier 3D point wins, and heights are not averaged.
    for ( const VlmPoint *c : candidates )
      if ( c->is3D() )
        return c->z();
    return nan();
  }
}

// Zero axes make this the empty circle that the factories return on degenerate input.
VlmCircle::VlmCircle()
  : VlmEllipse( VlmPoint(), 0.0, 0.0, 0.0 )
{
}

VlmCircle::VlmCircle( const VlmPoint &center, double radius, double azimuth )
  : VlmEllipse( center, radius, radius, azimuth )
{
}

// The center is the midpoint: (0,0) and (6,8) give (3,4) with radius 5. M is averaged if both
// points carry it and is NaN otherwise, while z comes from the first 3D point.
VlmCircle VlmCircle::from2Points( const VlmPoint &pt1, const VlmPoint &pt2 )
{
  const double m = pt1.isMeasure() && pt2.isMeasure() ? ( pt1.m() + pt2.m() ) / 2.0 : nan();
  const VlmPoint center( ( pt1.x() + pt2.x() ) / 2.0, ( pt1.y() + pt2.y() ) / 2.0, firstZ( { &pt1, &pt2 } ), m );
  // The line angle is converted from radians, since azimuths are kept in degrees.
  const double azimuth = 180.0 / M_PI * VlmGeometryUtils::lineAngle( pt1.x(), pt1.y(), pt2.x(), pt2.y() );
  return VlmCircle( center, pt1.distance( pt2 ) / 2.0, azimuth );
}

VlmCircle VlmCircle::from3Points( const VlmPoint &pt1, const VlmPoint &pt2, const VlmPoint &pt3, double epsilon )
{
  const double ax = pt1.x(), ay = pt1.y();
  const double bx = pt2.x(), by = pt2.y();
  const double cx = pt3.x(), cy = pt3.y();
  // Four times the signed area, so (0,0), (4,0), (0,2) give 16. The point order affects its sign,
  // which cancels in the divisions below; colinear points make it zero and must be turned away
  // first.
  const double d = 2.0 * ( ax * ( by - cy ) + bx * ( cy - ay ) + cx * ( ay - by ) );
  // twice the area of the triangle, compared with the tolerance
  if ( std::fabs( d ) / 2.0 <= epsilon )
    return VlmCircle();
  const double a2 = ax * ax + ay * ay;
  const double b2 = bx * bx + by * by;
  const double c2 = cx * cx + cy * cy;
  // The center is equally far from all three points: for the triangle above x = 32 / 16 = 2 and y
  // = 16 / 16 = 1, with radius sqrt(5).
  const double x = ( a2 * ( by - cy ) + b2 * ( cy - ay ) + c2 * ( ay - by ) ) / d;
  const double y = ( a2 * ( cx - bx ) + b2 * ( ax - cx ) + c2 * ( bx - ax ) ) / d;
  const VlmPoint center( x, y, firstZ( { &pt1, &pt2, &pt3 } ) );
  return VlmCircle( center, std::sqrt( ( x - ax ) * ( x - ax ) + ( y - ay ) * ( y - ay ) ) );
}

VlmCircle VlmCircle::fromCenterDiameter( const VlmPoint &center, double diameter, double azimuth )
{
  return VlmCircle( center, diameter / 2.0, azimuth );
}

VlmCircle VlmCircle::fromCenterPoint( const VlmPoint &center, const VlmPoint &pt1 )
{
  // The azimuth points from the center towards the given point, so that point starts the oriented
  // quadrants.
  const double azimuth = 180.0 / M_PI * VlmGeometryUtils::lineAngle( center.x(), center.y(), pt1.x(), pt1.y() );
  return VlmCircle( center, center.distance( pt1 ), azimuth );
}

VlmCircle VlmCircle::from3Tangents( const VlmPoint &pt1_tg1, const VlmPoint &pt2_tg1, const VlmPoint &pt1_tg2, const VlmPoint &pt2_tg2,
                                    const VlmPoint &pt1_tg3, const VlmPoint &pt2_tg3, double epsilon )
{
  VlmPoint p1, p2, p3;
  const VlmVector v1( pt2_tg1.x() - pt1_tg1.x(), pt2_tg1.y() - pt1_tg1.y() );
  const VlmVector v2( pt2_tg2.x() - pt1_tg2.x(), pt2_tg2.y() - pt1_tg2.y() );
  const VlmVector v3( pt2_tg3.x() - pt1_tg3.x(), pt2_tg3.y() - pt1_tg3.y() );
  // the vertices of the triangle formed by the three lines; parallel lines give no circle
  if ( !VlmGeometryUtils::lineIntersection( VlmPoint( pt1_tg1.x(), pt1_tg1.y() ), v1, VlmPoint( pt1_tg2.x(), pt1_tg2.y() ), v2, p1 )
       || !VlmGeometryUtils::lineIntersection( VlmPoint( pt1_tg2.x(), pt1_tg2.y() ), v2, VlmPoint( pt1_tg3.x(), pt1_tg3.y() ), v3, p2 )
       || !VlmGeometryUtils::lineIntersection( VlmPoint( pt1_tg3.x(), pt1_tg3.y() ), v3, VlmPoint( pt1_tg1.x(), pt1_tg1.y() ), v1, p3 ) )
    return VlmCircle();
  // Each side is named after the vertex opposite to it, a facing p1, because the center below
  // weights each vertex by its opposite side.
  const double a = p2.distance( p3 );
  const double b = p3.distance( p1 );
  const double c = p1.distance( p2 );
  const double perimeter = a + b + c;
  const double doubleArea = std::fabs( ( p2.x() - p1.x() ) * ( p3.y() - p1.y() ) - ( p3.x() - p1.x() ) * ( p2.y() - p1.y() ) );
  // Three lines through one point pass the intersection tests but enclose no area; this also
  // protects the divisions by the perimeter.
  if ( perimeter <= epsilon || doubleArea / 2.0 <= epsilon )
    return VlmCircle();
  const VlmPoint center( ( a * p1.x() + b * p2.x() + c * p3.x() ) / perimeter, ( a * p1.y() + b * p2.y() + c * p3.y() ) / perimeter );
  // The inscribed radius is twice the area over the perimeter: sides 3, 4 and 5 give 12 / 12 = 1.
  return VlmCircle( center, doubleArea / perimeter );
}

VlmCircle VlmCircle::fromExtent( const VlmPoint &pt1, const VlmPoint &pt2 )
{
  // Absolute differences let the two opposite corners come in either order.
  const double dx = std::fabs( pt1.x() - pt2.x() );
  const double dy = std::fabs( pt1.y() - pt2.y() );
  if ( !near( dx, dy, 1e-8 ) )
    return VlmCircle();
  const double m = pt1.isMeasure() && pt2.isMeasure() ? ( pt1.m() + pt2.m() ) / 2.0 : nan();
  const VlmPoint center( ( pt1.x() + pt2.x() ) / 2.0, ( pt1.y() + pt2.y() ) / 2.0, firstZ( { &pt1, &pt2 } ), m );
  return VlmCircle( center, dx / 2.0 );
}

VlmCircle VlmCircle::minimalCircleFrom3Points( const VlmPoint &pt1, const VlmPoint &pt2, const VlmPoint &pt3, double epsilon )
{
  // The copies drop z and m, so the resulting circle is planar.
  const VlmPoint a( pt1.x(), pt1.y() ), b( pt2.x(), pt2.y() ), c( pt3.x(), pt3.y() );
  // l1, l2 and l3 lie opposite a, b and c. Comparing squares finds an obtuse angle without
  // trigonometry: sides 2, 3 and 4 give 16 - 13 = 3, so the side of length 4 becomes the diameter.
  // Acute and right triangles go on to the circle through all three points.
  const double l1 = b.distance( c );
  const double l2 = c.distance( a );
  const double l3 = a.distance( b );
  // an obtuse triangle: the longest side is the diameter
  if ( ( l1 * l1 ) - ( l2 * l2 + l3 * l3 ) >= epsilon )
    return from2Points( b, c );
  if ( ( l2 * l2 ) - ( l1 * l1 + l3 * l3 ) >= epsilon )
    return from2Points( c, a );
  if ( ( l3 * l3 ) - ( l2 * l2 + l1 * l1 ) >= epsilon )
    return from2Points( a, b );
  VlmCircle circle = from3Points( a, b, c, epsilon );
  circle.setAzimuth( 0 );
  return circle;
}

int VlmCircle::intersections( const VlmCircle &other, VlmPoint &intersection1, VlmPoint &intersection2, bool useZ ) const
{
  if ( useZ && !near( mCenter.z(), other.mCenter.z() ) )
    return 0;
  VlmPointXY int1, int2;
  const int res = VlmGeometryUtils::circleCircleIntersections( VlmPointXY( mCenter.x(), mCenter.y() ), radius(),
                  VlmPointXY( other.mCenter.x(), other.mCenter.y() ), other.radius(), int1, int2 );
  // The output points are left untouched when nothing intersects.
  if ( res == 0 )
    return 0;
  intersection1 = VlmPoint( int1.x(), int1.y() );
  intersection2 = VlmPoint( int2.x(), int2.y() );
  if ( useZ )
  {
    // Both results take this circle's height, which the check above has matched with the other's.
    intersection1.addZValue( mCenter.z() );
    intersection2.addZValue( mCenter.z() );
  }
  return res;
}

bool VlmCircle::tangentToPoint( const VlmPointXY &p, VlmPointXY &pt1, VlmPointXY &pt2 ) const
{
  return VlmGeometryUtils::tangentPointAndCircle( VlmPointXY( mCenter.x(), mCenter.y() ), radius(), p, pt1, pt2 );
}

int VlmCircle::outerTangents( const VlmCircle &other, VlmPointXY &line1P1, VlmPointXY &line1P2, VlmPointXY &line2P1, VlmPointXY &line2P2 ) const
{
  return VlmGeometryUtils::circleCircleOuterTangents( VlmPointXY( mCenter.x(), mCenter.y() ), radius(),
         VlmPointXY( other.mCenter.x(), other.mCenter.y() ), other.radius(), line1P1, line1P2, line2P1, line2P2 );
}

double VlmCircle::area() const
{
  return M_PI * mSemiMajorAxis * mSemiMajorAxis;
}

double VlmCircle::perimeter() const
{
  return 2.0 * M_PI * mSemiMajorAxis;
}

void VlmCircle::setSemiMajorAxis( double semiMajorAxis )
{
  // A negative length is taken as its absolute value, and both axes change together so that the
  // shape stays a circle.
  mSemiMajorAxis = std::fabs( semiMajorAxis );
  mSemiMinorAxis = mSemiMajorAxis;
}

void VlmCircle::setSemiMinorAxis( double semiMinorAxis )
{
  mSemiMajorAxis = std::fabs( semiMinorAxis );
  mSemiMinorAxis = mSemiMajorAxis;
}

QVector<VlmPoint> VlmCircle::northQuadrant() const
{
  // The second argument is a bearing clockwise from north, giving north, east, south and west.
  return QVector<VlmPoint>()
         << mCenter.project( mSemiMajorAxis, 0 )
         << mCenter.project( mSemiMajorAxis, 90 )
         << mCenter.project( mSemiMajorAxis, 180 )
         << mCenter.project( mSemiMajorAxis, 270 );
}

// The string is allocated here and ownership passes to the caller.
VlmCircularString *VlmCircle::toCircularString( bool oriented ) const
{
  VlmCircularString *circString = new VlmCircularString();
  QVector<VlmPoint> q = oriented ? quadrant() : northQuadrant();
  // Repeating the first point closes the ring. The five points form two arcs of start, middle and
  // end, from north through east to south and back through west.
  q.append( q.at( 0 ) );
  circString->setPoints( q );
  return circString;
}

bool VlmCircle::contains( const VlmPoint &point, double epsilon ) const
{
  // Points on the rim count as inside, and epsilon absorbs rounding just beyond it.
  return mCenter.distance( point ) <= mSemiMajorAxis + epsilon;
}

VlmRectangle VlmCircle::boundingBox() const
{
  return VlmRectangle( mCenter.x() - mSemiMajorAxis, mCenter.y() - mSemiMajorAxis, mCenter.x() + mSemiMajorAxis, mCenter.y() + mSemiMajorAxis );
}

QString VlmCircle::toString( int pointPrecision, int radiusPrecision, int azimuthPrecision ) const
{
  if ( isEmpty() )
    return QStringLiteral( "Empty" );
  return QStringLiteral( "Circle (Center: %1, Radius: %2, Azimuth: %3)" )
         .arg( mCenter.asWkt( pointPrecision ), QString::number( radius(), 'f', VlmNumberFormat::clampDecimals( radiusPrecision ) ), QString::number( mAzimuth, 'f', VlmNumberFormat::clampDecimals( azimuthPrecision ) ) );
}
