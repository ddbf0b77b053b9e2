/*
 * Models an ellipse as a center, two semi-axes and an azimuth in degrees, and derives its
 * measures, key points and segmented shapes from them. The static builders turn foci, corners or
 * axis points into those values and pass them to the constructor, which calls normalizeAxis() so
 * that the larger axis comes first. The axis setters renormalise as well, so a setter may swap the
 * axes and turn the azimuth. The polygon and line outputs are built on points(), the oriented box
 * on quadrant().
 */
#include "vlmellipse.h"
#include "vlmgeometryutils.h"
#include "vlmlinestring.h"
#include "vlmpolygon.h"

#include "vlmnumberformat_p.h"

#include <cfloat>
#include <limits>

namespace
{
  // The tolerance is absolute, not relative to the size of the values, and a NaN on either side
  // gives false.
  bool near( double a, double b, double eps = 4 * DBL_EPSILON )
  {
    const double d = a - b;
    return d > -eps && d <= eps;
  }

  // center of two points: the midpoint, z from the first 3D point, m averaged when both have one
  VlmPoint centerOf( const VlmPoint &pt1, const VlmPoint &pt2 )
  {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    double z = pt1.is3D() ? pt1.z() : ( pt2.is3D() ? pt2.z() : nan );
    double m = pt1.isMeasure() && pt2.isMeasure() ? ( pt1.m() + pt2.m() ) / 2.0 : nan;
    return VlmPoint( ( pt1.x() + pt2.x() ) / 2.0, ( pt1.y() + pt2.y() ) / 2.0, z, m );
  }

  // Gives a copy of base; only when it has no z does it take that of the first 3D candidate, so
  // the order of the list decides.
  VlmPoint withZFrom( const VlmPoint &base, std::initializer_list<const VlmPoint *> candidates )
  {
    VlmPoint p( base );
    if ( p.is3D() )
      return p;
    for ( const VlmPoint *c : candidates )
    {
      if ( c->is3D() )
      {
        p.addZValue( c->z() );
        break;
      }
    }
    return p;
  }
}

VlmEllipse::VlmEllipse( const VlmPoint &center, double semiMajorAxis, double semiMinorAxis, double azimuth )
  : mCenter( center )
  , mSemiMajorAxis( semiMajorAxis )
  , mSemiMinorAxis( semiMinorAxis )
  , mAzimuth( azimuth )
{
  // The azimuth is kept as passed unless the axes swap; only then is it wrapped.
  normalizeAxis();
}

VlmEllipse VlmEllipse::fromFoci( const VlmPoint &pt1, const VlmPoint &pt2, const VlmPoint &pt3 )
{
  // The distances from a point on the ellipse to both foci add up to the whole major axis. Foci
  // (-4,0) and (4,0) with the point (0,3) give 5 + 5 = 10, so axisA is 5, c is 4 and axisB is
  // sqrt(25 - 16) = 3.
  const double dist = pt1.distance( pt3 ) + pt2.distance( pt3 );
  const double azimuth = 180.0 / M_PI * VlmGeometryUtils::lineAngle( pt1.x(), pt1.y(), pt2.x(), pt2.y() );
  const double axisA = dist / 2.0;
  const double c = pt1.distance( pt2 ) / 2.0;
  const double b2 = axisA * axisA - c * c;
  // When the point lies on the segment between the foci, b2 is zero or rounds just below it; the
  // guard keeps NaN out and the ellipse is empty.
  const double axisB = b2 > 0 ? std::sqrt( b2 ) : 0.0;
  VlmPoint center = centerOf( pt1, pt2 );
  return VlmEllipse( withZFrom( center, { &pt1, &pt2 } ), axisA, axisB, azimuth );
}

VlmEllipse VlmEllipse::fromExtent( const VlmPoint &pt1, const VlmPoint &pt2 )
{
  const double axisA = std::fabs( pt2.x() - pt1.x() ) / 2.0;
  const double axisB = std::fabs( pt2.y() - pt1.y() ) / 2.0;
  // A box taller than wide is turned by the constructor: corners (0,0) and (4,10) give 2 and 5,
  // stored as 5 and 2 with azimuth 180 instead of 90.
  return VlmEllipse( centerOf( pt1, pt2 ), axisA, axisB );
}

VlmEllipse VlmEllipse::fromCenterPoint( const VlmPoint &ptc, const VlmPoint &pt1 )
{
  const double axisA = std::fabs( pt1.x() - ptc.x() );
  const double axisB = std::fabs( pt1.y() - ptc.y() );
  return VlmEllipse( withZFrom( ptc, { &pt1 } ), axisA, axisB );
}

VlmEllipse VlmEllipse::fromCenter2Points( const VlmPoint &ptc, const VlmPoint &pt1, const VlmPoint &pt2 )
{
  const double azimuth = 180.0 / M_PI * VlmGeometryUtils::lineAngle( ptc.x(), ptc.y(), pt1.x(), pt1.y() );
  const double axisA = ptc.distance( pt1 );
  // Only the distance of pt2 counts, not its direction. If it is farther away than pt1, the axes
  // swap and pt1 ends up on the semi-minor axis.
  const double axisB = ptc.distance( pt2 );
  return VlmEllipse( withZFrom( ptc, { &pt1, &pt2 } ), axisA, axisB, azimuth );
}

bool VlmEllipse::operator==( const VlmEllipse &elp ) const
{
  // Azimuths are compared as plain numbers, so 0 and 180 differ although they give the same
  // outline.
  return mCenter == elp.mCenter && near( mSemiMajorAxis, elp.mSemiMajorAxis, 1e-8 )
         && near( mSemiMinorAxis, elp.mSemiMinorAxis, 1e-8 ) && near( mAzimuth, elp.mAzimuth, 1e-8 );
}

bool VlmEllipse::operator!=( const VlmEllipse &elp ) const
{
  return !VlmEllipse::operator==( elp );
}

bool VlmEllipse::isEmpty() const
{
  return near( mSemiMajorAxis, 0.0 ) || near( mSemiMinorAxis, 0.0 );
}

void VlmEllipse::setSemiMajorAxis( double semiMajorAxis )
{
  mSemiMajorAxis = semiMajorAxis;
  // The order of setter calls matters: from axes 5 and 3, setting major 2 and then minor 1 ends
  // with 3 and 1, while minor first gives 2 and 1.
  normalizeAxis();
}

void VlmEllipse::setSemiMinorAxis( double semiMinorAxis )
{
  mSemiMinorAxis = semiMinorAxis;
  normalizeAxis();
}

void VlmEllipse::setAzimuth( double azimuth )
{
  mAzimuth = 180.0 / M_PI * VlmGeometryUtils::normalizedAngle( M_PI / 180.0 * azimuth );
}

double VlmEllipse::focusDistance() const
{
  const double d = mSemiMajorAxis * mSemiMajorAxis - mSemiMinorAxis * mSemiMinorAxis;
  return d > 0 ? std::sqrt( d ) : 0.0;
}

QVector<VlmPoint> VlmEllipse::foci() const
{
  const double d = focusDistance();
  // A negative distance projects backwards, so the focus opposite to the azimuth comes first.
  return QVector<VlmPoint>() << mCenter.project( -d, mAzimuth ) << mCenter.project( d, mAzimuth );
}

double VlmEllipse::eccentricity() const
{
  if ( isEmpty() )
    return std::numeric_limits<double>::quiet_NaN();
  return focusDistance() / mSemiMajorAxis;
}

double VlmEllipse::area() const
{
  return M_PI * mSemiMajorAxis * mSemiMinorAxis;
}

double VlmEllipse::perimeter() const
{
  const double a = mSemiMajorAxis;
  const double b = mSemiMinorAxis;
  // For a circle of radius r this is exact: 6r - sqrt(16r²) = 2r, times pi.
  return M_PI * ( 3 * ( a + b ) - std::sqrt( 10 * a * b + 3 * ( a * a + b * b ) ) );
}

QVector<VlmPoint> VlmEllipse::quadrant() const
{
  return QVector<VlmPoint>()
         << mCenter.project( mSemiMajorAxis, mAzimuth )
         << mCenter.project( mSemiMinorAxis, mAzimuth + 90 )
         << mCenter.project( -mSemiMajorAxis, mAzimuth )
         << mCenter.project( -mSemiMinorAxis, mAzimuth + 90 );
}

QVector<VlmPoint> VlmEllipse::points( unsigned int segments ) const
{
  QVector<VlmPoint> pts;
  if ( segments < 3 || segments > MAX_SEGMENTS || isEmpty() )
    return pts;
  pts.reserve( static_cast<int>( segments ) );
  // direction of the semi-major axis, counter-clockwise from the x axis
  const double theta = M_PI_2 - mAzimuth * M_PI / 180.0;
  const double ct = std::cos( theta );
  const double st = std::sin( theta );
  // The ring is left open: the first point is not repeated at the end. With axes 5 and 3, azimuth
  // 90 and 4 segments, step 0 is 5 east of the center and step 1 is 3 south of it.
  for ( unsigned int i = 0; i < segments; ++i )
  {
    // clockwise from the first quadrant
    const double t = -2 * M_PI * i / segments;
    const double x = mCenter.x() + mSemiMajorAxis * std::cos( t ) * ct - mSemiMinorAxis * std::sin( t ) * st;
    const double y = mCenter.y() + mSemiMajorAxis * std::cos( t ) * st + mSemiMinorAxis * std::sin( t ) * ct;
    // Copying the center carries its z and m over to the vertex.
    VlmPoint p( mCenter );
    p.setX( x );
    p.setY( y );
    pts.append( p );
  }
  return pts;
}

VlmPolygon *VlmEllipse::toPolygon( unsigned int segments ) const
{
  VlmPolygon *polygon = new VlmPolygon();
  // Returns a polygon without a ring, not null, for the input that points() refuses; the caller
  // owns the result.
  if ( segments < 3 || segments > MAX_SEGMENTS || isEmpty() )
    return polygon;
  polygon->setExteriorRing( toLineString( segments ) );
  return polygon;
}

VlmLineString *VlmEllipse::toLineString( unsigned int segments ) const
{
  QVector<VlmPoint> pts = points( segments );
  // Closes the ring, so 36 segments give 37 points; a refused count leaves the line without
  // points.
  if ( !pts.isEmpty() )
    pts.append( pts.at( 0 ) );
  VlmLineString *line = new VlmLineString();
  line->setPoints( pts );
  return line;
}

VlmPolygon *VlmEllipse::orientedBoundingBox() const
{
  VlmPolygon *polygon = new VlmPolygon();
  if ( isEmpty() )
    return polygon;
  const QVector<VlmPoint> q = quadrant();
  // The corners lie to both sides of the two major-axis ends, in clockwise order, which keeps the
  // ring from crossing itself.
  const VlmPoint p1 = q.at( 0 ).project( mSemiMinorAxis, mAzimuth - 90 );
  const VlmPoint p2 = q.at( 0 ).project( mSemiMinorAxis, mAzimuth + 90 );
  const VlmPoint p3 = q.at( 2 ).project( mSemiMinorAxis, mAzimuth + 90 );
  const VlmPoint p4 = q.at( 2 ).project( mSemiMinorAxis, mAzimuth - 90 );
  VlmLineString *ring = new VlmLineString();
  ring->setPoints( QVector<VlmPoint>() << p1 << p2 << p3 << p4 << p1 );
  polygon->setExteriorRing( ring );
  return polygon;
}

VlmRectangle VlmEllipse::boundingBox() const
{
  if ( isEmpty() )
    return VlmRectangle();
  const double theta = M_PI_2 - mAzimuth * M_PI / 180.0;
  const double ux = mSemiMajorAxis * std::cos( theta );
  const double uy = mSemiMajorAxis * std::sin( theta );
  const double vx = -mSemiMinorAxis * std::sin( theta );
  const double vy = mSemiMinorAxis * std::cos( theta );
  // With u and v as the semi-axis vectors, x runs as ux·cos t + vx·sin t, whose peak is the root
  // of the summed squares. Axes 5 and 3 at azimuth 45 give sqrt(12.5 + 4.5), about 4.12.
  const double hw = std::sqrt( ux * ux + vx * vx );
  const double hh = std::sqrt( uy * uy + vy * vy );
  return VlmRectangle( mCenter.x() - hw, mCenter.y() - hh, mCenter.x() + hw, mCenter.y() + hh );
}

QString VlmEllipse::toString( int pointPrecision, int axisPrecision, int azimuthPrecision ) const
{
  if ( isEmpty() )
    return QStringLiteral( "Empty" );
  return QStringLiteral( "Ellipse (Center: %1, Semi-Major Axis: %2, Semi-Minor Axis: %3, Azimuth: %4)" )
         .arg( mCenter.asWkt( pointPrecision ), QString::number( mSemiMajorAxis, 'f', VlmNumberFormat::clampDecimals( axisPrecision ) ),
               QString::number( mSemiMinorAxis, 'f', VlmNumberFormat::clampDecimals( axisPrecision ) ), QString::number( mAzimuth, 'f', VlmNumberFormat::clampDecimals( azimuthPrecision ) ) );
}

void VlmEllipse::normalizeAxis()
{
  // Signs go first, so that the comparison is between lengths: -5 and 3 become 5 and 3 without a
  // swap.
  mSemiMajorAxis = std::fabs( mSemiMajorAxis );
  mSemiMinorAxis = std::fabs( mSemiMinorAxis );
  if ( mSemiMajorAxis < mSemiMinorAxis )
  {
    std::swap( mSemiMajorAxis, mSemiMinorAxis );
    // Turning by 90 degrees makes up for the swap, so the outline stays where it was. Equal axes
    // skip this and keep their azimuth.
    mAzimuth = 180.0 / M_PI * VlmGeometryUtils::normalizedAngle( M_PI / 180.0 * ( mAzimuth + 90 ) );
  }
}
