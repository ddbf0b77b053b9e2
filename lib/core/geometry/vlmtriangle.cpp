/*
 * Keeps a polygon to the shape of a triangle and derives its sides, angles, centres and circles
 * from the three corners. The constructors hand a closed ring to setExteriorRing(), while the WKB
 * and WKT readers parse into a temporary and assign it once its ring count and point count fit.
 * Calls that would change the number of vertices are refused. The measures read the corners
 * through vertexAt(), and several build on others: lengths() feeds the side tests and the
 * incentre, and circumscribedCenter() feeds the radius, the circle and the orthocentre. An empty
 * triangle gives empty or zero results.
 */
#include "vlmtriangle.h"
#include "vlmcircle.h"
#include "vlmlinestring.h"
#include "vlmconstwkbptr.h"
#include "vlmgeometryformat_p.h"

using namespace VlmGeometryFormat;

VlmTriangle::VlmTriangle()
{
  mWkbType = VlmWkbTypes::Triangle;
}

VlmTriangle::VlmTriangle( const VlmPoint &p1, const VlmPoint &p2, const VlmPoint &p3 )
{
  mWkbType = VlmWkbTypes::Triangle;
  VlmLineString *ring = new VlmLineString();
  ring->addVertex( p1 );
  ring->addVertex( p2 );
  ring->addVertex( p3 );
  // The first corner is added twice because the ring must hold four points, the last closing on
  // the first. setExteriorRing() then takes ownership of the ring.
  ring->addVertex( p1 );
  setExteriorRing( ring );
}

VlmTriangle::VlmTriangle( const VlmPointXY &p1, const VlmPointXY &p2, const VlmPointXY &p3 )
  : VlmTriangle( VlmPoint( p1 ), VlmPoint( p2 ), VlmPoint( p3 ) )
{
}

VlmTriangle::VlmTriangle( QPointF p1, QPointF p2, QPointF p3 )
  : VlmTriangle( VlmPoint( p1 ), VlmPoint( p2 ), VlmPoint( p3 ) )
{
}

// Compares corner by corner in stored order, so A, B, C differs from B, C, A although both cover
// the same area. Index 3 is left out because it repeats corner 0. Two empty triangles are equal.
bool VlmTriangle::operator==( const VlmAbstractGeometry &other ) const
{
  const VlmTriangle *o = dynamic_cast<const VlmTriangle *>( &other );
  if ( !o )
    return false;
  if ( isEmpty() && o->isEmpty() )
    return true;
  if ( isEmpty() != o->isEmpty() )
    return false;
  return vertexAt( 0 ) == o->vertexAt( 0 ) && vertexAt( 1 ) == o->vertexAt( 1 ) && vertexAt( 2 ) == o->vertexAt( 2 );
}

bool VlmTriangle::operator!=( const VlmAbstractGeometry &other ) const
{
  return !operator==( other );
}

VlmTriangle *VlmTriangle::clone() const
{
  return new VlmTriangle( *this );
}

void VlmTriangle::clear()
{
  VlmCurvePolygon::clear();
  // Also drops any Z or M flag that setExteriorRing() put into the type.
  mWkbType = VlmWkbTypes::Triangle;
}

// Parses into a temporary, so a failure leaves this triangle as it was and puts the read position
// back to where it started. A polygon with holes, or with a ring of other than four points, is
// refused.
bool VlmTriangle::fromWkb( VlmConstWkbPtr &wkbPtr )
{
  const unsigned char *start = wkbPtr.position();
  VlmTriangle t;
  if ( !t.VlmPolygon::fromWkb( wkbPtr ) || t.mInteriorRings.size() > 0 || ( t.mExteriorRing && t.mExteriorRing->numPoints() != 4 ) )
  {
    wkbPtr.setPosition( start );
    return false;
  }
  *this = t;
  return true;
}

// Unlike fromWkb(), a failure empties this triangle. The text is read by the curve polygon parser,
// which is why the ring must also prove to be a plain line string, besides being closed and having
// four points.
bool VlmTriangle::fromWkt( const QString &wkt )
{
  VlmTriangle t;
  if ( !t.VlmCurvePolygon::fromWkt( wkt ) )
  {
    clear();
    return false;
  }
  if ( t.mInteriorRings.size() > 0 || ( t.mExteriorRing && ( t.mExteriorRing->numPoints() != 4 || !t.mExteriorRing->isClosed() ) )
       || ( t.mExteriorRing && !dynamic_cast<VlmLineString *>( t.mExteriorRing.get() ) ) )
  {
    clear();
    return false;
  }
  *this = t;
  return true;
}

QString VlmTriangle::asWkt( int precision ) const
{
  QString s = wktTypeStr();
  if ( !mExteriorRing || mExteriorRing->isEmpty() )
    return s + QStringLiteral( " ( )" );
  appendWktRings( s, precision, true );
  return s;
}

QDomElement VlmTriangle::asGml3( QDomDocument &doc, int precision, const QString &ns, AxisOrder axisOrder ) const
{
  QDomElement elem = doc.createElement( ns.isEmpty() ? QStringLiteral( "Triangle" ) : ns + QStringLiteral( ":Triangle" ) );
  if ( isEmpty() )
    return elem;
  QDomElement poly = VlmPolygon::asGml3( doc, precision, ns, axisOrder );
  // In Qt's DOM, appendChild() moves a node that already has a parent, so each pass takes one
  // child away from poly and the loop ends.
  while ( !poly.firstChild().isNull() )
    elem.appendChild( poly.firstChild() );
  return elem;
}

// The ring is cloned so that the new polygon owns a copy of its own. The caller owns the returned
// polygon.
VlmPolygon *VlmTriangle::surfaceToPolygon() const
{
  VlmPolygon *p = new VlmPolygon();
  if ( mExteriorRing )
    p->setExteriorRing( mExteriorRing->clone() );
  return p;
}

VlmAbstractGeometry *VlmTriangle::toCurveType() const
{
  return VlmPolygon::toCurveType();
}

VlmTriangle *VlmTriangle::createEmptyWithSameType() const
{
  VlmTriangle *t = new VlmTriangle();
  // Copying the type carries over the Z and M flags, which a default triangle lacks.
  t->mWkbType = mWkbType;
  return t;
}

VlmAbstractGeometry *VlmTriangle::boundary() const
{
  return mExteriorRing ? mExteriorRing->clone() : nullptr;
}

void VlmTriangle::addInteriorRing( VlmCurve *ring )
{
  delete ring;
}

// Takes ownership of the ring. An open line string of three points is closed first, so A, B, C
// becomes A, B, C, A. A null or rejected ring leaves the present exterior ring in place.
void VlmTriangle::setExteriorRing( VlmCurve *ring )
{
  if ( !ring )
    return;
  if ( ring->numPoints() == 3 && !ring->isClosed() )
  {
    if ( VlmLineString *ls = dynamic_cast<VlmLineString *>( ring ) )
      ls->close();
  }
  if ( ring->numPoints() != 4 || !ring->isClosed() )
  {
    delete ring;
    return;
  }
  VlmPolygon::setExteriorRing( ring );
  // Has to follow the base call: it reads the Z and M flags from the newly stored ring and sets
  // the type back to a triangle type.
  mWkbType = VlmWkbTypes::zmType( VlmWkbTypes::Triangle, mExteriorRing->is3D(), mExteriorRing->isMeasure() );
}

bool VlmTriangle::insertVertex( VlmVertexId, const VlmPoint & )
{
  // One more vertex would break the rule of four ring points; deleteVertex() refuses for the same
  // reason.
  return false;
}

bool VlmTriangle::moveVertex( VlmVertexId position, const VlmPoint &newPos )
{
  if ( !mExteriorRing || position.part != 0 || position.ring != 0 || position.vertex < 0 || position.vertex > 3 )
    return false;
  return VlmCurvePolygon::moveVertex( position, newPos );
}

bool VlmTriangle::deleteVertex( VlmVertexId )
{
  return false;
}

// Index 3 is the closing point, equal to corner 0. lengths() relies on this to measure the side CA
// as vertex 2 to vertex 3.
VlmPoint VlmTriangle::vertexAt( int atVertex ) const
{
  if ( !mExteriorRing || atVertex < 0 || atVertex > 3 )
    return VlmPoint();
  return mExteriorRing->vertexAt( VlmVertexId( 0, 0, atVertex ) );
}

QVector<double> VlmTriangle::lengths() const
{
  QVector<double> r;
  if ( isEmpty() )
    return r;
  for ( int i = 0; i < 3; ++i )
    r << vertexAt( i ).distance( vertexAt( i + 1 ) );
  return r;
}

// Each angle is the difference of the directions from one corner to the other two. Differences
// above pi are folded back: directions of 170 and -170 degrees differ by 340, which gives 20.
QVector<double> VlmTriangle::angles() const
{
  QVector<double> r;
  if ( isEmpty() )
    return r;
  const VlmPoint a = vertexAt( 0 ), b = vertexAt( 1 ), c = vertexAt( 2 );
  auto angle = []( const VlmPoint & o, const VlmPoint & p, const VlmPoint & q )
  {
    const double a1 = std::atan2( p.y() - o.y(), p.x() - o.x() );
    const double a2 = std::atan2( q.y() - o.y(), q.x() - o.x() );
    double d = std::fabs( a1 - a2 );
    return d > M_PI ? 2 * M_PI - d : d;
  };
  r << angle( a, b, c ) << angle( b, c, a ) << angle( c, a, b );
  return r;
}

bool VlmTriangle::isDegenerate() const
{
  if ( isEmpty() )
    return true;
  // qFuzzyIsNull() is an absolute test at 1e-12, whatever the coordinate units: a right triangle
  // with legs of 1e-6 has an area of 5e-13 and counts as degenerate.
  return qFuzzyIsNull( area() );
}

// One pair of equal sides is enough, so an equilateral triangle passes too. The comparison is
// strict, hence a tolerance of 0 matches nothing.
bool VlmTriangle::isIsocele( double lengthTolerance ) const
{
  const QVector<double> l = lengths();
  if ( l.size() != 3 )
    return false;
  return std::fabs( l[0] - l[1] ) < lengthTolerance || std::fabs( l[1] - l[2] ) < lengthTolerance || std::fabs( l[2] - l[0] ) < lengthTolerance;
}

bool VlmTriangle::isEquilateral( double lengthTolerance ) const
{
  const QVector<double> l = lengths();
  if ( l.size() != 3 )
    return false;
  return std::fabs( l[0] - l[1] ) < lengthTolerance && std::fabs( l[1] - l[2] ) < lengthTolerance && std::fabs( l[2] - l[0] ) < lengthTolerance;
}

bool VlmTriangle::isRight( double angleTolerance ) const
{
  for ( double a : angles() )
    if ( std::fabs( a - M_PI_2 ) < angleTolerance )
      return true;
  return false;
}

// The empty check is needed because isIsocele() returns false for an empty triangle, which would
// otherwise make it scalene.
bool VlmTriangle::isScalene( double lengthTolerance ) const
{
  return !isEmpty() && !isIsocele( lengthTolerance );
}

// Solves for the point at equal distance from the corners. The divisor d is four times the signed
// area, so it is zero for collinear corners, which yield an empty point. For (0,0), (4,0), (0,3):
// d = 24 and the centre is (48/24, 36/24) = (2, 1.5).
VlmPoint VlmTriangle::circumscribedCenter() const
{
  if ( isEmpty() )
    return VlmPoint();
  const VlmPoint a = vertexAt( 0 ), b = vertexAt( 1 ), c = vertexAt( 2 );
  const double d = 2 * ( a.x() * ( b.y() - c.y() ) + b.x() * ( c.y() - a.y() ) + c.x() * ( a.y() - b.y() ) );
  if ( d == 0 )
    return VlmPoint();
  const double a2 = a.x() * a.x() + a.y() * a.y(), b2 = b.x() * b.x() + b.y() * b.y(), c2 = c.x() * c.x() + c.y() * c.y();
  return VlmPoint( ( a2 * ( b.y() - c.y() ) + b2 * ( c.y() - a.y() ) + c2 * ( a.y() - b.y() ) ) / d,
                   ( a2 * ( c.x() - b.x() ) + b2 * ( a.x() - c.x() ) + c2 * ( b.x() - a.x() ) ) / d );
}

double VlmTriangle::circumscribedRadius() const
{
  if ( isEmpty() )
    return 0.0;
  return circumscribedCenter().distance( vertexAt( 0 ) );
}

// Averages the corners, weighted by side length. For (0,0), (4,0), (0,3) the weights are 5, 3 and
// 4 with sum 12, giving (12/12, 12/12) = (1, 1). The sum is zero when all corners coincide.
VlmPoint VlmTriangle::inscribedCenter() const
{
  if ( isEmpty() )
    return VlmPoint();
  const QVector<double> l = lengths();
  const VlmPoint a = vertexAt( 0 ), b = vertexAt( 1 ), c = vertexAt( 2 );
  // weights: the side opposite each vertex
  const double wa = l[1], wb = l[2], wc = l[0], s = wa + wb + wc;
  if ( s == 0 )
    return VlmPoint();
  return VlmPoint( ( wa * a.x() + wb * b.x() + wc * c.x() ) / s, ( wa * a.y() + wb * b.y() + wc * c.y() ) / s );
}

// Area divided by half the perimeter: sides 3, 4, 5 give 2 * 6 / 12 = 1.
double VlmTriangle::inscribedRadius() const
{
  if ( isEmpty() )
    return 0.0;
  const double p = perimeter();
  return p > 0 ? 2 * area() / p : 0.0;
}

VlmTriangle VlmTriangle::medial() const
{
  if ( isEmpty() )
    return VlmTriangle();
  auto mid = []( const VlmPoint & p, const VlmPoint & q ) { return VlmPoint( ( p.x() + q.x() ) / 2, ( p.y() + q.y() ) / 2 ); };
  const VlmPoint a = vertexAt( 0 ), b = vertexAt( 1 ), c = vertexAt( 2 );
  return VlmTriangle( mid( a, b ), mid( b, c ), mid( c, a ) );
}

VlmPoint VlmTriangle::orthocenter( double ) const
{
  if ( isEmpty() )
    return VlmPoint();
  // H = A + B + C - 2 O for the circumcentre O
  const VlmPoint o = circumscribedCenter();
  const VlmPoint a = vertexAt( 0 ), b = vertexAt( 1 ), c = vertexAt( 2 );
  return VlmPoint( a.x() + b.x() + c.x() - 2 * o.x(), a.y() + b.y() + c.y() - 2 * o.y() );
}

QVector<VlmLineString> VlmTriangle::altitudes() const
{
  QVector<VlmLineString> r;
  if ( isEmpty() )
    return r;
  for ( int i = 0; i < 3; ++i )
  {
    const VlmPoint v = vertexAt( i ), a = vertexAt( ( i + 1 ) % 3 ), b = vertexAt( ( i + 2 ) % 3 );
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double len2 = dx * dx + dy * dy;
    // Position of the foot along the opposite side, 0 at a and 1 at b. It is not clamped, so in an
    // obtuse triangle the foot can lie outside the side: v (-1,2) over (0,0)-(4,0) gives t = -0.25
    // and the foot (-1,0).
    const double t = len2 > 0 ? ( ( v.x() - a.x() ) * dx + ( v.y() - a.y() ) * dy ) / len2 : 0.0;
    r << VlmLineString( v, VlmPoint( a.x() + t * dx, a.y() + t * dy ) );
  }
  return r;
}

QVector<VlmLineString> VlmTriangle::medians() const
{
  QVector<VlmLineString> r;
  if ( isEmpty() )
    return r;
  for ( int i = 0; i < 3; ++i )
  {
    const VlmPoint v = vertexAt( i ), a = vertexAt( ( i + 1 ) % 3 ), b = vertexAt( ( i + 2 ) % 3 );
    r << VlmLineString( v, VlmPoint( ( a.x() + b.x() ) / 2, ( a.y() + b.y() ) / 2 ) );
  }
  return r;
}

QVector<VlmLineString> VlmTriangle::bisectors( double lengthTolerance ) const
{
  QVector<VlmLineString> r;
  if ( isEmpty() )
    return r;
  for ( int i = 0; i < 3; ++i )
  {
    // the bisector divides the opposite side in the ratio of the adjacent sides
    const VlmPoint v = vertexAt( i ), a = vertexAt( ( i + 1 ) % 3 ), b = vertexAt( ( i + 2 ) % 3 );
    const double la = v.distance( a ), lb = v.distance( b );
    // With v (0,0), a (4,0) and b (0,3), f is 4/7 and the end point (12/7, 12/7). When both
    // adjacent sides are about zero the ratio is meaningless, and the middle is taken.
    const double f = la + lb > lengthTolerance ? la / ( la + lb ) : 0.5;
    r << VlmLineString( v, VlmPoint( a.x() + ( b.x() - a.x() ) * f, a.y() + ( b.y() - a.y() ) * f ) );
  }
  return r;
}

VlmCircle VlmTriangle::circumscribedCircle() const
{
  if ( isEmpty() )
    return VlmCircle();
  return VlmCircle( circumscribedCenter(), circumscribedRadius() );
}

VlmCircle VlmTriangle::inscribedCircle() const
{
  if ( isEmpty() )
    return VlmCircle();
  return VlmCircle( inscribedCenter(), inscribedRadius() );
}
