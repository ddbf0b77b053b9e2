/*
 * Models a regular polygon by its center, first vertex, radius and number of sides, and derives
 * its measures and geometries from them. The orientation is not stored: it is the azimuth from the
 * center to the first vertex, so the setters that move one of these points or change the radius
 * recompute the other point to match. points() generates the vertices, and the line string,
 * polygon, triangle and triangulation are built on it. A constructor given fewer than 3 sides
 * leaves the polygon empty, and the derived measures then return 0.
 */
#include "vlmregularpolygon.h"
#include "vlmlinestring.h"
#include "vlmpolygon.h"

#include "vlmnumberformat_p.h"

#include <cfloat>

namespace
{
  // The tolerance is absolute, not relative to the size of the values; a NaN is near nothing.
  bool near( double a, double b, double eps = 4 * DBL_EPSILON )
  {
    const double d = a - b;
    return d > -eps && d <= eps;
  }
}

VlmRegularPolygon::VlmRegularPolygon( const VlmPoint &center, double radius, double azimuth, unsigned int numberSides, ConstructionOption circle )
  : mCenter( center )
{
  // The side count and radius stay 0, so isEmpty() holds although the center is set.
  if ( numberSides < 3 )
    return;
  switch ( circle )
  {
    case InscribedCircle:
      mNumberSides = numberSides;
      mRadius = std::fabs( radius );
      mFirstVertex = mCenter.project( mRadius, azimuth );
      break;
    case CircumscribedCircle:
      mNumberSides = numberSides;
      mRadius = apothemToRadius( std::fabs( radius ), numberSides );
      // Turning back half a central angle makes the first side's midpoint face the azimuth: for a
      // square and azimuth 90 the first vertices lie at 45 and 135.
      mFirstVertex = mCenter.project( mRadius, azimuth - centralAngle( numberSides ) / 2 );
      break;
  }
}

VlmRegularPolygon::VlmRegularPolygon( const VlmPoint &center, const VlmPoint &pt1, unsigned int numberSides, ConstructionOption circle )
  : mCenter( center )
{
  if ( numberSides < 3 )
    return;
  switch ( circle )
  {
    case InscribedCircle:
      mNumberSides = numberSides;
      mRadius = center.distance( pt1 );
      // The given point is stored as it is, without the rounding of a projection.
      mFirstVertex = pt1;
      break;
    case CircumscribedCircle:
    {
      mNumberSides = numberSides;
      mRadius = apothemToRadius( center.distance( pt1 ), numberSides );
      // Here pt1 is the midpoint of the first side, so the first vertex lies half a central angle
      // before it.
      const double azimuth = center.azimuth( pt1 );
      mFirstVertex = mCenter.project( mRadius, azimuth - centralAngle( numberSides ) / 2 );
      break;
    }
  }
}

VlmRegularPolygon::VlmRegularPolygon( const VlmPoint &pt1, const VlmPoint &pt2, unsigned int numberSides )
{
  if ( numberSides < 3 )
    return;
  mNumberSides = numberSides;
  const double length = pt1.distance( pt2 );
  const double azimuth = pt1.azimuth( pt2 );
  // Copying pt1 first means that anything the point holds besides x and y comes from pt1.
  VlmPoint mid( pt1 );
  mid.setX( ( pt1.x() + pt2.x() ) / 2.0 );
  mid.setY( ( pt1.y() + pt2.y() ) / 2.0 );
  // Half a side and the apothem meet at a right angle, with pi / n at the center: a square of side
  // 2 gives 2 / (2 * 1) = 1.
  const double apothem = length / ( 2 * std::tan( M_PI / numberSides ) );
  mFirstVertex = pt1;
  // the vertices run clockwise, so the center lies right of the first side
  mCenter = mid.project( apothem, azimuth + 90 );
  mRadius = apothemToRadius( apothem, numberSides );
}

// The first vertex counts, so the same outline starting at another vertex compares unequal.
bool VlmRegularPolygon::operator==( const VlmRegularPolygon &rp ) const
{
  return mNumberSides == rp.mNumberSides && mCenter == rp.mCenter && mFirstVertex == rp.mFirstVertex && near( mRadius, rp.mRadius, 1e-8 );
}

bool VlmRegularPolygon::operator!=( const VlmRegularPolygon &rp ) const
{
  return !operator==( rp );
}

bool VlmRegularPolygon::isEmpty() const
{
  return mNumberSides < 3 || near( mRadius, 0.0 );
}

void VlmRegularPolygon::setCenter( const VlmPoint &center )
{
  // The azimuth must be read before the center changes; the polygon then moves without turning.
  const double azimuth = mCenter.azimuth( mFirstVertex );
  mCenter = center;
  mFirstVertex = center.project( mRadius, azimuth );
}

// The center stays and the first vertex slides along its ray; the sign of the radius is dropped.
void VlmRegularPolygon::setRadius( double radius )
{
  mRadius = std::fabs( radius );
  const double azimuth = mCenter.azimuth( mFirstVertex );
  mFirstVertex = mCenter.project( mRadius, azimuth );
}

void VlmRegularPolygon::setFirstVertex( const VlmPoint &firstVertex )
{
  const double azimuth = mCenter.azimuth( mFirstVertex );
  mFirstVertex = firstVertex;
  // The center lies opposite the direction to the vertex, so the whole polygon moves, keeping its
  // radius and orientation.
  mCenter = firstVertex.project( mRadius, azimuth + 180 );
}

// Center, radius and first vertex stay, so the side length and the other vertices change.
void VlmRegularPolygon::setNumberSides( unsigned int numberSides )
{
  if ( numberSides >= 3 )
    mNumberSides = numberSides;
}

// Vertices run clockwise from the first, which is not repeated at the end: a square starting at
// azimuth 0 continues at 90, 180 and 270.
QVector<VlmPoint> VlmRegularPolygon::points() const
{
  QVector<VlmPoint> pts;
  if ( isEmpty() || mNumberSides > MAX_GENERATED_SIDES )
    return pts;
  double azimuth = mCenter.azimuth( mFirstVertex );
  const double step = centralAngle();
  pts.reserve( static_cast<int>( mNumberSides ) );
  pts.append( mFirstVertex );
  for ( unsigned int n = 1; n < mNumberSides; ++n )
  {
    azimuth += step;
    VlmPoint p = mCenter.project( mRadius, azimuth );
    pts.append( p );
  }
  return pts;
}

// The caller owns the returned polygon, which has no exterior ring set when there is nothing to
// generate.
VlmPolygon *VlmRegularPolygon::toPolygon() const
{
  VlmPolygon *polygon = new VlmPolygon();
  if ( isEmpty() || mNumberSides > MAX_GENERATED_SIDES )
    return polygon;
  polygon->setExteriorRing( toLineString() );
  return polygon;
}

VlmLineString *VlmRegularPolygon::toLineString() const
{
  VlmLineString *ext = new VlmLineString();
  QVector<VlmPoint> pts = points();
  if ( pts.isEmpty() )
    return ext;
  // Repeating the first vertex closes the ring, so a square gives five points.
  pts.append( pts.at( 0 ) );
  ext->setPoints( pts );
  return ext;
}

VlmTriangle VlmRegularPolygon::toTriangle() const
{
  if ( isEmpty() || mNumberSides != 3 )
    return VlmTriangle();
  const QVector<VlmPoint> pts = points();
  return VlmTriangle( pts.at( 0 ), pts.at( 1 ), pts.at( 2 ) );
}

QVector<VlmTriangle> VlmRegularPolygon::triangulate() const
{
  QVector<VlmTriangle> l_tri;
  if ( isEmpty() )
    return l_tri;
  const QVector<VlmPoint> pts = points();
  // The modulo joins the last vertex back to the first, giving one triangle per side.
  for ( int i = 0; i < pts.size(); ++i )
    l_tri.append( VlmTriangle( pts.at( i ), pts.at( ( i + 1 ) % pts.size() ), mCenter ) );
  return l_tri;
}

VlmCircle VlmRegularPolygon::inscribedCircle() const
{
  if ( isEmpty() )
    return VlmCircle();
  // This circle touches the sides at their midpoints, so its azimuth is turned half a central
  // angle from the first vertex.
  return VlmCircle( mCenter, apothem(), mCenter.azimuth( mFirstVertex ) + centralAngle() / 2 );
}

VlmCircle VlmRegularPolygon::circumscribedCircle() const
{
  if ( isEmpty() )
    return VlmCircle();
  return VlmCircle( mCenter, mRadius, mCenter.azimuth( mFirstVertex ) );
}

QString VlmRegularPolygon::toString( int pointPrecision, int radiusPrecision, int anglePrecision ) const
{
  if ( isEmpty() )
    return QStringLiteral( "Empty" );
  return QStringLiteral( "RegularPolygon (Center: %1, First Vertex: %2, Radius: %3, Azimuth: %4)" )
         .arg( mCenter.asWkt( pointPrecision ), mFirstVertex.asWkt( pointPrecision ), QString::number( mRadius, 'f', VlmNumberFormat::clampDecimals( radiusPrecision ) ),
               QString::number( mCenter.azimuth( mFirstVertex ), 'f', VlmNumberFormat::clampDecimals( anglePrecision ) ) );
}

double VlmRegularPolygon::interiorAngle() const
{
  if ( isEmpty() )
    return 0.0;
  // The subtraction is unsigned and relies on the check above for at least 3 sides. A hexagon
  // gives 4 * 180 / 6 = 120.
  return ( mNumberSides - 2 ) * 180.0 / mNumberSides;
}

double VlmRegularPolygon::centralAngle() const
{
  if ( isEmpty() )
    return 0.0;
  return centralAngle( mNumberSides );
}

double VlmRegularPolygon::area() const
{
  if ( isEmpty() )
    return 0.0;
  // Sums one triangle per side, each radius² * sin(central angle) / 2, with the angle converted to
  // radians: a square of radius 2 gives 4 * 4 * 1 / 2 = 8.
  return ( mRadius * mRadius * mNumberSides * std::sin( centralAngle() * M_PI / 180.0 ) ) / 2;
}

double VlmRegularPolygon::perimeter() const
{
  if ( isEmpty() )
    return 0.0;
  return length() * mNumberSides;
}

double VlmRegularPolygon::length() const
{
  if ( isEmpty() )
    return 0.0;
  // The side is a chord of the circumscribed circle: a hexagon of radius 1 has sides of length 1.
  return mRadius * 2 * std::sin( M_PI / mNumberSides );
}

// Needs at least 3 sides, which the constructors check first; the cosine is then at least 0.5.
double VlmRegularPolygon::apothemToRadius( double apothem, unsigned int numberSides )
{
  return apothem / std::cos( M_PI / numberSides );
}

// Unlike the member overload it has no check for an empty polygon, so callers must rule out 0
// sides.
double VlmRegularPolygon::centralAngle( unsigned int numberSides )
{
  return 360.0 / numberSides;
}
