/*
 * Implements a curve of circular arcs on top of a plain line string that stores the defining
 * points: even indexes are arc ends, odd indexes are points on the arcs. Loops walk the points in
 * steps of two, and arcOf turns each triple into a centre, radius, start angle and signed sweep
 * for length, area and segmentation. GML and JSON output, painting, the bounding box and distance
 * queries go through curveToLine first. The geometry type has to agree with the Z and M flags of
 * the stored points, and cached values have to go after an edit, which is the job of syncType and
 * clearCache.
 */
#include "vlmcircularstring.h"
#include "vlmconstwkbptr.h"
#include "vlmgeometryformat_p.h"

#include <QPainter>
#include <QPainterPath>

using namespace VlmGeometryFormat;

namespace
{
  //! Circle through three points; false when they are collinear.
  bool circle( double x1, double y1, double x2, double y2, double x3, double y3, double &cx, double &cy, double &r )
  {
    // Four times the signed area of the triangle, so zero for points on one line and negative for
    // a clockwise turn.
    const double d = 2 * ( x1 * ( y2 - y3 ) + x2 * ( y3 - y1 ) + x3 * ( y1 - y2 ) );
    // The limit is absolute, in squared coordinate units, and protects the divisions by d; on
    // false the centre and radius are left as they were.
    if ( std::fabs( d ) < 1e-12 )
      return false;
    const double a = x1 * x1 + y1 * y1, b = x2 * x2 + y2 * y2, c = x3 * x3 + y3 * y3;
    // Circumcentre formula: (0,0), (1,1), (2,0) give d = -4, cx = -4 / -4 = 1, cy = 0 and r = 1.
    cx = ( a * ( y2 - y3 ) + b * ( y3 - y1 ) + c * ( y1 - y2 ) ) / d;
    cy = ( a * ( x3 - x2 ) + b * ( x1 - x3 ) + c * ( x2 - x1 ) ) / d;
    r = std::hypot( x1 - cx, y1 - cy );
    return true;
  }

  //! Signed sweep from the start angle to the end angle through the middle point.
  double sweep( double a1, double a2, double a3, bool clockwise )
  {
    // Brings an angle into the range from 0 to just under 2 pi, so that a sweep across the jump of
    // atan2 at pi still comes out right.
    auto norm = []( double a ) { while ( a < 0 ) a += 2 * M_PI; while ( a >= 2 * M_PI ) a -= 2 * M_PI; return a; };
    // The direction is the caller's decision; a2 plays no part. From pi/2 to 0 the result is -pi/2
    // clockwise and 3 pi/2 counterclockwise.
    if ( clockwise )
      return -norm( a1 - a3 );
    ( void )a2;
    return norm( a3 - a1 );
  }

  // Angles are in radians and a positive sweep runs counterclockwise. The other fields only carry
  // meaning once straight is false, so test that first.
  struct Arc
  {
    bool straight = true;
    double cx = 0, cy = 0, r = 0, a1 = 0, sweepAngle = 0;
  };

  // Derives the arc from three defining points. Points on one line, including a middle point equal
  // to one end, come back with straight still true.
  Arc arcOf( const VlmPoint &p1, const VlmPoint &p2, const VlmPoint &p3 )
  {
    Arc arc;
    // a full circle repeats its first point: the middle point is then diametrically opposite
    if ( p1.x() == p3.x() && p1.y() == p3.y() && !( p1.x() == p2.x() && p1.y() == p2.y() ) )
    {
      // circle() would see this triple as collinear, so the centre is taken halfway between the
      // two distinct points: (0,0), (2,0), (0,0) gives centre (1,0) and radius 1.
      arc.straight = false;
      arc.cx = ( p1.x() + p2.x() ) / 2;
      arc.cy = ( p1.y() + p2.y() ) / 2;
      arc.r = std::hypot( p1.x() - arc.cx, p1.y() - arc.cy );
      arc.a1 = std::atan2( p1.y() - arc.cy, p1.x() - arc.cx );
      // Two distinct points give no direction, so a full circle counts as counterclockwise.
      arc.sweepAngle = 2 * M_PI;
      return arc;
    }
    if ( !circle( p1.x(), p1.y(), p2.x(), p2.y(), p3.x(), p3.y(), arc.cx, arc.cy, arc.r ) )
      return arc;
    arc.straight = false;
    // The turn at p2 decides the direction. For (0,0), (1,1), (2,0) it is 1 * 0 - 1 * 2 = -2,
    // clockwise, so the sweep from angle pi to 0 becomes -pi and passes over the top.
    const double cross = ( p2.x() - p1.x() ) * ( p3.y() - p1.y() ) - ( p2.y() - p1.y() ) * ( p3.x() - p1.x() );
    arc.a1 = std::atan2( p1.y() - arc.cy, p1.x() - arc.cx );
    const double a2 = std::atan2( p2.y() - arc.cy, p2.x() - arc.cx );
    const double a3 = std::atan2( p3.y() - arc.cy, p3.x() - arc.cx );
    arc.sweepAngle = sweep( arc.a1, a2, a3, cross < 0 );
    return arc;
  }

  double arcLength( const VlmPoint &p1, const VlmPoint &p2, const VlmPoint &p3 )
  {
    // Radius times absolute sweep: a half circle of radius 1 gives pi.
    const Arc arc = arcOf( p1, p2, p3 );
    if ( arc.straight )
      return p1.distance( p3 );
    return arc.r * std::fabs( arc.sweepAngle );
  }
}

VlmCircularString::VlmCircularString()
{
  mWkbType = VlmWkbTypes::CircularString;
}

VlmCircularString::VlmCircularString( const VlmPoint &p1, const VlmPoint &p2, const VlmPoint &p3 )
{
  mPoints.addVertex( p1 );
  mPoints.addVertex( p2 );
  mPoints.addVertex( p3 );
  // Has to follow the addVertex calls, because the Z and M flags are read back from mPoints.
  syncType();
}

// Rebuilds the type from the flags of mPoints. Call it after a change that can add or remove Z or
// M, or asWkb would write a header that disagrees with its coordinates.
void VlmCircularString::syncType()
{
  mWkbType = VlmWkbTypes::zmType( VlmWkbTypes::CircularString, mPoints.is3D(), mPoints.isMeasure() );
}

// Computes the missing middle point by halving the angle between both ends as seen from the
// centre. The radius is taken from p1 alone, so p2 is expected at the same distance.
VlmCircularString VlmCircularString::fromTwoPointsAndCenter( const VlmPoint &p1, const VlmPoint &p2, const VlmPoint &center, bool useShortestArc )
{
  // the middle point lies on the bisector of the chord, on the chosen side of the centre
  const double r = p1.distance( center );
  const double a1 = std::atan2( p1.y() - center.y(), p1.x() - center.x() );
  const double a2 = std::atan2( p2.y() - center.y(), p2.x() - center.x() );
  // Reduced to above -pi up to pi, which is the shorter way round; its sign gives the direction.
  double d = a2 - a1;
  while ( d <= -M_PI ) d += 2 * M_PI;
  while ( d > M_PI ) d -= 2 * M_PI;
  // The longer way is the rest of the circle in the opposite direction. With centre (0,0), p1
  // (1,0) and p2 (0,1), d changes from pi/2 to -3 pi/2 and the middle point moves from 45 to -135
  // degrees. Equal end points have d = 0 and become a full circle.
  if ( !useShortestArc )
    d = d > 0 ? d - 2 * M_PI : d + 2 * M_PI;
  const double am = a1 + d / 2;
  VlmPoint mid( center.x() + r * std::cos( am ), center.y() + r * std::sin( am ),
                ( p1.z() + p2.z() ) / 2, ( p1.m() + p2.m() ) / 2, p1.wkbType() );
  return VlmCircularString( p1, mid, p2 );
}

VlmPoint VlmCircularString::pointN( int i ) const
{
  VlmPoint p = mPoints.pointN( i );
  return p;
}

// Replaces the points and takes the type from them, so a type set earlier does not survive. The
// arc loops read triples with shared ends and therefore expect an odd count.
void VlmCircularString::setPoints( const QVector<VlmPoint> &points )
{
  clearCache();
  mPoints.setPoints( points );
  syncType();
}

bool VlmCircularString::equals( const VlmCurve &other ) const
{
  // The cast yields null for another curve class, so a line string with the same vertices is not
  // equal; a difference in Z or M alone also counts.
  const VlmCircularString *o = dynamic_cast<const VlmCircularString *>( &other );
  return o && o->mWkbType == mWkbType && mPoints.equals( o->mPoints );
}

VlmCircularString *VlmCircularString::clone() const
{
  return new VlmCircularString( *this );
}

void VlmCircularString::clear()
{
  clearCache();
  mPoints.clear();
  // Drops the Z and M flags too, leaving the plain type.
  mWkbType = VlmWkbTypes::CircularString;
}

bool VlmCircularString::fromWkb( VlmConstWkbPtr &wkb )
{
  // Remembered so that a wrong type or unreadable points put the cursor back where the caller had
  // it.
  const unsigned char *start = wkb.position();
  VlmWkbTypes::Type type;
  // The point list is read as a line string with the same Z and M flags, since mPoints is one.
  // Evaluation stops at the first failure, so points are not read under a foreign header.
  if ( !wkb.readHeader( type ) || VlmWkbTypes::flatType( type ) != VlmWkbTypes::CircularString
       || !mPoints.readWkbPoints( wkb, VlmWkbTypes::zmType( VlmWkbTypes::LineString, VlmWkbTypes::hasZ( type ), VlmWkbTypes::hasM( type ) ) ) )
  {
    wkb.setPosition( start );
    return false;
  }
  clearCache();
  mWkbType = type;
  return true;
}

// Cache and type are only renewed after a successful read.
bool VlmCircularString::readWktPoints( WktCursor &c, bool hasZ, bool hasM, bool typeGiven )
{
  if ( !mPoints.readWktPoints( c, hasZ, hasM, typeGiven ) )
    return false;
  clearCache();
  syncType();
  return true;
}

bool VlmCircularString::fromWkt( const QString &wkt )
{
  // Clearing first means that text with a bad header leaves an empty curve, not the previous one.
  clear();
  const QByteArray text = wkt.toLatin1();
  // The cursor points into the buffer of text, which has to outlive it.
  WktCursor c{ text.constData(), text.constData() + text.size() };
  QByteArray name;
  bool z, m, empty;
  if ( !readHeader( c, name, z, m, empty ) || typeForName( name ) != VlmWkbTypes::CircularString )
    return false;
  if ( empty )
  {
    // With no points to derive the flags from, Z and M come from the header.
    mWkbType = VlmWkbTypes::zmType( VlmWkbTypes::CircularString, z, m );
    return c.atEnd();
  }
  c.accept( '(' );
  // Text left over after the point list makes the whole parse fail, and points already read are
  // discarded.
  if ( !readWktPoints( c, z, m, z || m ) || !c.atEnd() )
  {
    clear();
    return false;
  }
  return true;
}

QByteArray VlmCircularString::asWkb() const
{
  QByteArray out;
  appendWkbHeader( out, mWkbType );
  mPoints.appendWkbPoints( out );
  return out;
}

QString VlmCircularString::asWkt( int precision ) const
{
  QString s = wktTypeStr();
  mPoints.appendWktPoints( s, precision );
  return s;
}

QDomElement VlmCircularString::asGml2( QDomDocument &doc, int precision, const QString &ns, AxisOrder axisOrder ) const
{
  // The arcs are written as a polyline at the default step of one degree. The qualified call
  // bypasses virtual dispatch, so an override in a subclass is not used here.
  std::unique_ptr<VlmLineString> line( VlmCircularString::curveToLine() );
  return line->asGml2( doc, precision, ns, axisOrder );
}

QDomElement VlmCircularString::asGml3( QDomDocument &doc, int precision, const QString &ns, AxisOrder axisOrder ) const
{
  std::unique_ptr<VlmLineString> line( VlmCircularString::curveToLine() );
  return line->asGml3( doc, precision, ns, axisOrder );
}

QString VlmCircularString::asJson( int precision ) const
{
  std::unique_ptr<VlmLineString> line( VlmCircularString::curveToLine() );
  return line->asJson( precision );
}

double VlmCircularString::length() const
{
  double total = 0;
  // Arcs share their ends, hence the step of two: five points give arcs at 0 and 2.
  for ( int i = 0; i + 2 < mPoints.numPoints(); i += 2 )
    total += arcLength( mPoints.pointN( i ), mPoints.pointN( i + 1 ), mPoints.pointN( i + 2 ) );
  return total;
}

void VlmCircularString::appendSegmentized( VlmLineString &line, double tolerance, SegmentationToleranceType toleranceType ) const
{
  const int n = mPoints.numPoints();
  if ( n == 0 )
    return;
  // Skips a point whose x and y exactly match the last one in the line, so chained arcs or curves
  // don't repeat their joint. Z and M are not compared. A full circle keeps its closing point,
  // because the point before it differs.
  auto add = [&line]( const VlmPoint &p )
  {
    if ( line.numPoints() > 0 )
    {
      const VlmPoint last = line.endPoint();
      if ( last.x() == p.x() && last.y() == p.y() )
        return;
    }
    line.addVertex( p );
  };
  add( mPoints.pointN( 0 ) );
  for ( int i = 0; i + 2 < n; i += 2 )
  {
    const VlmPoint p1 = mPoints.pointN( i ), p2 = mPoints.pointN( i + 1 ), p3 = mPoints.pointN( i + 2 );
    const Arc arc = arcOf( p1, p2, p3 );
    if ( arc.straight )
    {
      add( p2 );
      add( p3 );
      continue;
    }
    // For a maximum angle the tolerance already is the step in radians.
    double step = tolerance;
    if ( toleranceType == MaximumDifference )
    {
      // A chord over angle s departs from the arc by r * (1 - cos(s / 2)); solving for s gives the
      // step. With r = 10 and tolerance 0.1 that is 2 * acos(0.99), about 0.283, so a half circle
      // gets 12 segments. Capping at the radius keeps acos within its domain.
      const double t = std::min( tolerance, arc.r );
      step = t > 0 ? 2 * std::acos( 1 - t / arc.r ) : M_PI / 180;
    }
    // Written as a negation so that NaN also falls back to one degree. The lower bound keeps the
    // segment count small enough for the cast to int below.
    if ( !( step > 1e-6 ) )
      step = M_PI / 180;
    const int segments = std::max( 1, std::min( 100000, static_cast<int>( std::ceil( std::fabs( arc.sweepAngle ) / step ) ) ) );
    // Only interior points are computed. Z and M run linearly from p1 to p3, so the values of the
    // middle point have no influence.
    for ( int k = 1; k < segments; ++k )
    {
      const double f = static_cast<double>( k ) / segments;
      const double a = arc.a1 + arc.sweepAngle * f;
      add( VlmPoint( arc.cx + arc.r * std::cos( a ), arc.cy + arc.r * std::sin( a ),
                     p1.z() + ( p3.z() - p1.z() ) * f, p1.m() + ( p3.m() - p1.m() ) * f, p1.wkbType() ) );
    }
    // The stored end point is used unchanged, so the next arc joins without a rounding gap.
    add( p3 );
  }
}

// The caller owns the returned line.
VlmLineString *VlmCircularString::curveToLine( double tolerance, SegmentationToleranceType toleranceType ) const
{
  VlmLineString *line = new VlmLineString();
  appendSegmentized( *line, tolerance, toleranceType );
  // Without vertices the line would lose the Z and M flags, so they are set explicitly.
  if ( line->isEmpty() )
    line->convertTo( VlmWkbTypes::zmType( VlmWkbTypes::LineString, is3D(), isMeasure() ) );
  return line;
}

VlmCircularString *VlmCircularString::snappedToGrid( double hSpacing, double vSpacing, double dSpacing, double mSpacing ) const
{
  std::unique_ptr<VlmLineString> pts( mPoints.snappedToGrid( hSpacing, vSpacing, dSpacing, mSpacing ) );
  // Fewer than three points cannot form an arc; the caller gets null and otherwise owns the
  // result.
  if ( !pts || pts->numPoints() < 3 )
    return nullptr;
  VlmCircularString *r = new VlmCircularString();
  VlmPointSequence seq;
  pts->points( seq );
  r->setPoints( seq );
  return r;
}

bool VlmCircularString::removeDuplicateNodes( double epsilon, bool useZValues )
{
  if ( mPoints.numPoints() <= 3 )
    return false;
  VlmPointSequence seq, kept;
  mPoints.points( seq );
  // drop arcs whose three points coincide
  kept << seq.at( 0 );
  bool removed = false;
  for ( int i = 0; i + 2 < seq.size(); i += 2 )
  {
    // The start is the last point kept, so after a dropped arc the next one is measured from
    // there. Dropping the middle and end together keeps the remaining triples aligned. A full
    // circle stays, since its middle point is a diameter away.
    const VlmPoint &a = kept.last(), &b = seq.at( i + 1 ), &c = seq.at( i + 2 );
    const bool same = a.distance( b ) <= epsilon && b.distance( c ) <= epsilon
                      && ( !useZValues || !is3D() || ( std::fabs( a.z() - c.z() ) <= epsilon ) );
    if ( same && seq.size() - 2 > 2 )
    {
      removed = true;
      continue;
    }
    kept << b << c;
  }
  if ( removed && kept.size() >= 3 )
  {
    // setPoints derives the type anew, so the current one is saved and put back.
    const VlmWkbTypes::Type t = mWkbType;
    setPoints( kept );
    mWkbType = t;
  }
  return removed;
}

void VlmCircularString::transform( const VlmCoordinateTransform &ct, VlmCoordinateTransform::TransformDirection d, bool transformZ )
{
  // Only the defining points are transformed; the arcs are then the circles through their new
  // positions.
  mPoints.transform( ct, d, transformZ );
  clearCache();
}

void VlmCircularString::transform( const QTransform &t, double zTranslate, double zScale, double mTranslate, double mScale )
{
  mPoints.transform( t, zTranslate, zScale, mTranslate, mScale );
  clearCache();
}

void VlmCircularString::addToPainterPath( QPainterPath &path ) const
{
  std::unique_ptr<VlmLineString> line( VlmCircularString::curveToLine() );
  line->addToPainterPath( path );
}

void VlmCircularString::drawAsPolygon( QPainter &p ) const
{
  std::unique_ptr<VlmLineString> line( VlmCircularString::curveToLine() );
  line->drawAsPolygon( p );
}

void VlmCircularString::draw( QPainter &p ) const
{
  std::unique_ptr<VlmLineString> line( VlmCircularString::curveToLine() );
  line->draw( p );
}

bool VlmCircularString::insertVertex( VlmVertexId position, const VlmPoint &vertex )
{
  // a vertex is inserted as an arc point with a new middle point, keeping an odd count
  const int n = mPoints.numPoints();
  if ( position.vertex < 0 || position.vertex > n || n < 3 )
    return false;
  if ( !mPoints.insertVertex( VlmVertexId( 0, 0, position.vertex ), vertex ) )
    return false;
  // Position 0 is raised to 1, so the extra point falls between the new vertex and the old start.
  // For three points p0, p1, p2 and position 1 the result is p0, middle, new, p1, p2: except at
  // position 0 the new vertex ends up one index higher.
  const int i = std::max( 1, std::min( position.vertex, mPoints.numPoints() - 1 ) );
  const VlmPoint a = mPoints.pointN( i - 1 ), b = mPoints.pointN( i );
  mPoints.insertVertex( VlmVertexId( 0, 0, i ), VlmPoint( ( a.x() + b.x() ) / 2, ( a.y() + b.y() ) / 2, ( a.z() + b.z() ) / 2, ( a.m() + b.m() ) / 2, a.wkbType() ) );
  clearCache();
  return true;
}

bool VlmCircularString::moveVertex( VlmVertexId position, const VlmPoint &newPos )
{
  // Moving a shared end reshapes both neighbouring arcs.
  clearCache();
  return mPoints.moveVertex( VlmVertexId( 0, 0, position.vertex ), newPos );
}

bool VlmCircularString::deleteVertex( VlmVertexId position )
{
  const int n = mPoints.numPoints();
  if ( position.vertex < 0 || position.vertex >= n )
    return false;
  clearCache();
  // A single arc cannot lose a point and remain an arc, so the whole curve is emptied and the call
  // still succeeds.
  if ( n <= 3 )
  {
    clear();
    return true;
  }
  // remove the vertex with a neighbour so that the count stays odd
  const int other = position.vertex == n - 1 ? position.vertex - 1 : position.vertex + 1;
  const int first = std::min( position.vertex, other );
  // The second call uses the same index because the neighbour has moved down into it. Of five
  // points, deleting vertex 2 leaves 0, 1 and 4; deleting vertex 4 leaves 0, 1 and 2.
  mPoints.deleteVertex( VlmVertexId( 0, 0, first ) );
  mPoints.deleteVertex( VlmVertexId( 0, 0, first ) );
  return true;
}

double VlmCircularString::closestSegment( const VlmPoint &pt, VlmPoint &segmentPt, VlmVertexId &vertexAfter, int *leftOf, double epsilon ) const
{
  std::unique_ptr<VlmLineString> line( VlmCircularString::curveToLine() );
  // Counts vertices of the segmentized line, so it cannot be handed out; an index into mPoints is
  // looked up instead.
  VlmVertexId after;
  const double d = line->closestSegment( pt, segmentPt, after, leftOf, epsilon );
  // A negative distance is passed on and vertexAfter stays untouched.
  if ( d < 0 )
    return d;
  // map the segment back to the arc it belongs to
  int best = 1;
  double bestDist = std::numeric_limits<double>::max();
  for ( int i = 1; i < mPoints.numPoints(); ++i )
  {
    const double dd = segmentPt.distance( mPoints.pointN( i ) ) + segmentPt.distance( mPoints.pointN( i - 1 ) );
    if ( dd < bestDist )
    {
      bestDist = dd;
      best = i;
    }
  }
  vertexAfter = VlmVertexId( 0, 0, best );
  return d;
}

bool VlmCircularString::pointAt( int node, VlmPoint &point, VlmVertexId::VertexType &type ) const
{
  if ( node < 0 || node >= mPoints.numPoints() )
    return false;
  point = mPoints.pointN( node );
  // Odd indexes are the points on the arcs, even ones the arc ends.
  type = node % 2 == 1 ? VlmVertexId::CurveVertex : VlmVertexId::SegmentVertex;
  return true;
}

void VlmCircularString::sumUpArea( double &sum ) const
{
  // the chord polygon plus the circular segments between chords and arcs
  mPoints.sumUpArea( sum );
  for ( int i = 0; i + 2 < mPoints.numPoints(); i += 2 )
  {
    const VlmPoint p1 = mPoints.pointN( i ), p2 = mPoints.pointN( i + 1 ), p3 = mPoints.pointN( i + 2 );
    VlmLineString chord( QVector<double>() << p1.x() << p2.x() << p3.x(), QVector<double>() << p1.y() << p2.y() << p3.y() );
    double a = 0;
    chord.sumUpArea( a );
    sum -= a;
    const Arc arc = arcOf( p1, p2, p3 );
    if ( arc.straight )
      continue;
    // signed area between the chord p1-p3 and the arc
    const double theta = std::fabs( arc.sweepAngle );
    // Circular segment: sector minus triangle. With radius 1 and theta = pi this is pi/2, and
    // beyond pi the sine turns negative and enlarges it as needed.
    const double segment = 0.5 * arc.r * arc.r * ( theta - std::sin( theta ) );
    // Counterclockwise arcs add their segment, clockwise ones subtract it.
    sum += arc.sweepAngle > 0 ? segment : -segment;
  }
}

double VlmCircularString::vertexAngle( VlmVertexId vertex ) const
{
  return mPoints.vertexAngle( vertex );
}

double VlmCircularString::segmentLength( VlmVertexId startVertex ) const
{
  const int i = startVertex.vertex;
  // Only an even index with two points after it starts an arc. Other indexes give 0, so adding up
  // the results over all vertices counts each arc once.
  if ( i < 0 || i + 2 >= mPoints.numPoints() || i % 2 != 0 )
    return 0.0;
  return arcLength( mPoints.pointN( i ), mPoints.pointN( i + 1 ), mPoints.pointN( i + 2 ) );
}

// With an odd count, reversing keeps middle points at odd indexes: of five points, 1 and 3 swap.
VlmCircularString *VlmCircularString::reversed() const
{
  VlmCircularString *r = new VlmCircularString( *this );
  std::unique_ptr<VlmLineString> rev( mPoints.reversed() );
  r->mPoints = *rev;
  r->clearCache();
  return r;
}

// The distance is measured along the chords, whose total is slightly less than length() for curved
// arcs.
VlmPoint *VlmCircularString::interpolatePoint( double distance ) const
{
  std::unique_ptr<VlmLineString> line( VlmCircularString::curveToLine() );
  return line->interpolatePoint( distance );
}

VlmCircularString *VlmCircularString::curveSubstring( double startDistance, double endDistance ) const
{
  // the substring of the segmentized arcs, kept as a chain of arcs through its points
  std::unique_ptr<VlmLineString> line( VlmCircularString::curveToLine() );
  std::unique_ptr<VlmLineString> sub( line->curveSubstring( startDistance, endDistance ) );
  VlmCircularString *r = VlmCircularString::createEmptyWithSameType();
  VlmPointSequence seq;
  sub->points( seq );
  // Two points become a straight triple through their midpoint.
  if ( seq.size() == 2 )
    seq.insert( 1, VlmPoint( ( seq[0].x() + seq[1].x() ) / 2, ( seq[0].y() + seq[1].y() ) / 2, ( seq[0].z() + seq[1].z() ) / 2, ( seq[0].m() + seq[1].m() ) / 2, seq[0].wkbType() ) );
  // An even count loses its last but one point, so the end stays exact: of six points, index 4
  // goes.
  if ( seq.size() % 2 == 0 && !seq.isEmpty() )
    seq.removeAt( seq.size() - 2 );
  // With fewer points the result stays empty but keeps the type.
  if ( seq.size() >= 3 )
    r->setPoints( seq );
  return r;
}

// When mPoints refuses the change, cache and type stay as they are; otherwise both are renewed.
// The other three Z and M methods follow the same order.
bool VlmCircularString::addZValue( double zValue )
{
  if ( !mPoints.addZValue( zValue ) )
    return false;
  clearCache();
  syncType();
  return true;
}

bool VlmCircularString::addMValue( double mValue )
{
  if ( !mPoints.addMValue( mValue ) )
    return false;
  clearCache();
  syncType();
  return true;
}

bool VlmCircularString::dropZValue()
{
  if ( !mPoints.dropZValue() )
    return false;
  clearCache();
  syncType();
  return true;
}

bool VlmCircularString::dropMValue()
{
  if ( !mPoints.dropMValue() )
    return false;
  clearCache();
  syncType();
  return true;
}

void VlmCircularString::swapXy()
{
  // Swapping the axes mirrors the curve; arc directions follow because they are derived from the
  // points.
  mPoints.swapXy();
  clearCache();
}

VlmCircularString *VlmCircularString::createEmptyWithSameType() const
{
  VlmCircularString *r = new VlmCircularString();
  r->mWkbType = mWkbType;
  return r;
}

// The defining points alone can miss the bulge of an arc, so the box is taken from the segmentized
// line.
VlmRectangle VlmCircularString::calculateBoundingBox() const
{
  std::unique_ptr<VlmLineString> line( VlmCircularString::curveToLine() );
  return line->boundingBox();
}
