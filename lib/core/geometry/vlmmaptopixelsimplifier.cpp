/*
 * Thins out the vertices of lines and polygon rings to a tolerance in coordinate units, either
 * into a new geometry or in place on a QPolygonF. simplify() settles the cheap cases first (null,
 * points, an envelope below the tolerance) and hands the rest to simplifyGeometry(), which
 * recurses through collections and polygon rings down to single curves. simplifyPoints() applies
 * the same three algorithms directly to an array. The two differ on a ring that collapses:
 * simplifyGeometry() puts all its points back, while simplifyPoints() reduces it to its extreme
 * points.
 */
#include "vlmmaptopixelsimplifier.h"
#include "vlmcurve.h"
#include "vlmcurvepolygon.h"
#include "vlmgeometrycollection.h"
#include "vlmlinestring.h"
#include "vlmpolygon.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <queue>

VlmMapToPixelSimplifier::VlmMapToPixelSimplifier( int simplifyFlags, double tolerance, SimplifyAlgorithm simplifyAlgorithm )
  : mSimplifyFlags( simplifyFlags )
  , mSimplifyAlgorithm( simplifyAlgorithm )
  , mTolerance( tolerance )
{
}

float VlmMapToPixelSimplifier::calculateLengthSquared2D( double x1, double y1, double x2, double y2 )
{
  // Subtract in double and narrow only the difference: at 5000000.25 a float has steps of 0.5, so
  // narrowing the coordinates first would lose the 0.25.
  const float vx = static_cast<float>( x2 - x1 );
  const float vy = static_cast<float>( y2 - y1 );
  return ( vx * vx ) + ( vy * vy );
}

bool VlmMapToPixelSimplifier::equalSnapToGrid( double x1, double y1, double x2, double y2, double gridOriginX, double gridOriginY, float gridInverseSizeXY )
{
  const double gx1 = std::round( ( x1 - gridOriginX ) * gridInverseSizeXY );
  const double gx2 = std::round( ( x2 - gridOriginX ) * gridInverseSizeXY );
  if ( gx1 != gx2 )
    return false;
  const double gy1 = std::round( ( y1 - gridOriginY ) * gridInverseSizeXY );
  const double gy2 = std::round( ( y2 - gridOriginY ) * gridInverseSizeXY );
  return gy1 == gy2;
}

// Both sides must be strictly below the tolerance, so a long thin envelope of 0.5 by 30 does not
// qualify at tolerance 1.
bool VlmMapToPixelSimplifier::isGeneralizableByMapBoundingBox( const VlmRectangle &envelope, double map2pixelTol )
{
  // the tolerance is a distance in map units: an envelope smaller than it shows as one pixel
  return ( envelope.xMaximum() - envelope.xMinimum() ) < map2pixelTol && ( envelope.yMaximum() - envelope.yMinimum() ) < map2pixelTol;
}

namespace
{
  double triangleArea( const VlmPoint &a, const VlmPoint &b, const VlmPoint &c )
  {
    return std::fabs( ( b.x() - a.x() ) * ( c.y() - a.y() ) - ( c.x() - a.x() ) * ( b.y() - a.y() ) ) / 2.0;
  }

  // Visvalingam-Whyatt: removes, least important first, the points whose triangle with their
  // neighbours has an area below the threshold; the end points are always kept
  QVector<VlmPoint> visvalingam( const QVector<VlmPoint> &pts, double areaThreshold, int minPoints )
  {
    const int n = pts.size();
    if ( n <= minPoints || n < 3 )
      return pts;
    // Linked list over the indices of the remaining points, so that removing one only relinks its
    // two neighbours.
    QVector<int> prev( n ), next( n );
    // The end points keep an infinite area and are never queued, which is why a closed ring stays
    // closed.
    QVector<double> area( n, std::numeric_limits<double>::infinity() );
    QVector<bool> removed( n, false );
    for ( int i = 0; i < n; ++i )
    {
      prev[i] = i - 1;
      next[i] = i + 1;
    }
    using Entry = std::pair<double, int>;
    // Smallest area on top. Entries are not updated in place: a changed area is pushed again, and
    // the old entry is recognised later because its value no longer matches area[i].
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
    for ( int i = 1; i < n - 1; ++i )
    {
      area[i] = triangleArea( pts[i - 1], pts[i], pts[i + 1] );
      queue.push( { area[i], i } );
    }
    int remaining = n;
    while ( !queue.empty() && remaining > minPoints )
    {
      const Entry e = queue.top();
      queue.pop();
      const int i = e.second;
      if ( removed[i] || e.first != area[i] )
        continue; // stale entry
      // The queue is ordered, so every entry still in it has at least this area too.
      if ( e.first >= areaThreshold )
        break;
      removed[i] = true;
      --remaining;
      const int p = prev[i], q = next[i];
      next[p] = q;
      prev[q] = p;
      // a neighbour's importance is never below that of the point just removed
      if ( p > 0 )
      {
        // Without the maximum, a neighbour whose new triangle is smaller could drop below areas
        // already dealt with and break the order of importance.
        area[p] = std::max( e.first, triangleArea( pts[prev[p]], pts[p], pts[q] ) );
        queue.push( { area[p], p } );
      }
      if ( q < n - 1 )
      {
        area[q] = std::max( e.first, triangleArea( pts[p], pts[q], pts[next[q]] ) );
        queue.push( { area[q], q } );
      }
    }
    QVector<VlmPoint> out;
    out.reserve( remaining );
    for ( int i = 0; i < n; ++i )
      if ( !removed[i] )
        out << pts[i];
    return out;
  }
}

// Works in place and only ever shrinks the array. With isRing the caller states that the last
// point repeats the first; this is not checked here.
void VlmMapToPixelSimplifier::simplifyPoints( QPolygonF &points, double tolerance, SimplifyAlgorithm algorithm, bool isRing )
{
  const int n = points.size();
  // A ring needs three corners plus the closing point. The early return also guarantees that p[2]
  // exists below, and the negated comparison catches a NaN tolerance.
  const int minPoints = isRing ? 4 : 2;
  if ( n <= minPoints || !( tolerance > 0 ) )
    return;
  if ( algorithm == Visvalingam )
  {
    QVector<VlmPoint> pts;
    pts.reserve( n );
    for ( const QPointF &p : std::as_const( points ) )
      pts << VlmPoint( p.x(), p.y() );
    // The threshold is an area, hence the square: at tolerance 2 it is 4, and the middle point of
    // (0,0), (2,1), (4,0), with area 2, is removed.
    const QVector<VlmPoint> out = visvalingam( pts, tolerance * tolerance, minPoints );
    if ( out.size() < minPoints || out.size() == n )
      return;
    points.resize( out.size() );
    for ( int i = 0; i < out.size(); ++i )
      points[i] = QPointF( out[i].x(), out[i].y() );
    return;
  }

  QPointF *p = points.data();
  // only the first few slots can be overwritten before the result is known to be too short:
  // keep them so that a collapsed ring can be put back as it was
  const QPointF saved1 = p[1];
  const QPointF saved2 = p[2];
  int kept = 1;
  if ( algorithm == SnapToGrid )
  {
    const double inverse = 1.0 / tolerance;
    double lastX = std::round( p[0].x() * inverse );
    double lastY = std::round( p[0].y() * inverse );
    // The write index kept never passes the read index i, so no unread point is overwritten. The
    // last point is left out here and appended unconditionally after the loops.
    for ( int i = 1; i < n - 1; ++i )
    {
      const double gx = std::round( p[i].x() * inverse );
      const double gy = std::round( p[i].y() * inverse );
      if ( gx != lastX || gy != lastY )
      {
        p[kept++] = p[i];
        lastX = gx;
        lastY = gy;
      }
    }
  }
  else
  {
    // Any algorithm other than the two above ends up here. Distance is measured from the last kept
    // point.
    const double tol2 = tolerance * tolerance;
    double lastX = p[0].x();
    double lastY = p[0].y();
    for ( int i = 1; i < n - 1; ++i )
    {
      const double dx = p[i].x() - lastX;
      const double dy = p[i].y() - lastY;
      if ( dx * dx + dy * dy > tol2 )
      {
        lastX = p[i].x();
        lastY = p[i].y();
        p[kept++] = p[i];
      }
    }
  }
  // Only a ring can get here: a line needs two points and kept is at least 1.
  if ( kept + 1 < minPoints )
  {
    // a ring within the tolerance (an island smaller than a pixel) is drawn as the quadrilateral
    // of its leftmost, topmost, rightmost and bottommost points, in the ring's order: it still
    // shows, with about its own area, and stays inside its convex hull, so that neighbouring
    // islands do not overlap (and cancel out in the even-odd fill) as their boxes would
    p[1] = saved1;
    p[2] = saved2;
    int extremes[4] = { 0, 0, 0, 0 };
    for ( int i = 1; i < n - 1; ++i )
    {
      if ( p[i].x() < p[extremes[0]].x() )
        extremes[0] = i;
      if ( p[i].y() < p[extremes[1]].y() )
        extremes[1] = i;
      if ( p[i].x() > p[extremes[2]].x() )
        extremes[2] = i;
      if ( p[i].y() > p[extremes[3]].y() )
        extremes[3] = i;
    }
    // Sorting restores ring order and brings equal indices together, so a point that is extreme in
    // two directions is written once: 3, 0, 5, 0 becomes 0, 0, 3, 5 and gives three corners.
    std::sort( std::begin( extremes ), std::end( extremes ) );
    int out = 0;
    for ( int k = 0; k < 4; ++k )
    {
      if ( k > 0 && extremes[k] == extremes[k - 1] )
        continue;
      p[out++] = p[extremes[k]]; // ascending indices: never overwrites one still to be read
    }
    // Closes the ring with the new first point, which may differ from the original one.
    p[out++] = p[0];
    points.resize( out );
    return;
  }
  p[kept++] = p[n - 1];
  points.resize( kept );
}

// Returns a new object owned by the caller; the input is not changed.
VlmAbstractGeometry *VlmMapToPixelSimplifier::simplifyGeometry( const VlmAbstractGeometry &geometry, const VlmRectangle &envelope ) const
{
  if ( const VlmGeometryCollection *coll = dynamic_cast<const VlmGeometryCollection *>( &geometry ) )
  {
    std::unique_ptr<VlmGeometryCollection> result( coll->createEmptyWithSameType() );
    // The parts get the envelope of the whole geometry, so they all snap to one common grid.
    for ( int i = 0; i < coll->numGeometries(); ++i )
      result->addGeometry( simplifyGeometry( *coll->geometryN( i ), envelope ) );
    return result.release();
  }
  if ( const VlmCurvePolygon *poly = dynamic_cast<const VlmCurvePolygon *>( &geometry ) )
  {
    std::unique_ptr<VlmPolygon> result( new VlmPolygon() );
    // The cast holds because a curve always comes back as a VlmLineString.
    if ( poly->exteriorRing() )
      result->setExteriorRing( static_cast<VlmCurve *>( simplifyGeometry( *poly->exteriorRing(), envelope ) ) );
    for ( int i = 0; i < poly->numInteriorRings(); ++i )
      result->addInteriorRing( static_cast<VlmCurve *>( simplifyGeometry( *poly->interiorRing( i ), envelope ) ) );
    return result.release();
  }
  const VlmCurve *curve = dynamic_cast<const VlmCurve *>( &geometry );
  if ( !curve )
    return geometry.clone(); // points are left as they are

  std::unique_ptr<VlmLineString> line( curve->curveToLine() );
  QVector<VlmPoint> pts;
  line->points( pts );
  // A closed line string counts as a ring as well, whether or not it belongs to a polygon.
  const bool isRing = pts.size() > 3 && pts.first().x() == pts.last().x() && pts.first().y() == pts.last().y();
  const int minPoints = isRing ? 4 : 2;
  if ( pts.size() <= minPoints || !( mTolerance > 0 ) )
    return line.release();

  QVector<VlmPoint> out;
  out.reserve( pts.size() );
  switch ( mSimplifyAlgorithm )
  {
    case Distance:
    {
      const double tol2 = mTolerance * mTolerance;
      out << pts.first();
      for ( int i = 1; i < pts.size() - 1; ++i )
      {
        const VlmPoint &last = out.last();
        // Measuring from the last kept point lets small steps add up: with steps of 0.4 along a
        // straight line and tolerance 1, the third point, 1.2 away, is kept.
        if ( calculateLengthSquared2D( last.x(), last.y(), pts[i].x(), pts[i].y() ) > tol2 )
          out << pts[i];
      }
      out << pts.last();
      break;
    }
    case SnapToGrid:
    {
      const float inverse = static_cast<float>( 1.0 / mTolerance );
      out << pts.first();
      for ( int i = 1; i < pts.size() - 1; ++i )
      {
        const VlmPoint &last = out.last();
        // The grid starts at the envelope's minimum corner, whereas simplifyPoints() starts it at
        // zero.
        if ( !equalSnapToGrid( last.x(), last.y(), pts[i].x(), pts[i].y(), envelope.xMinimum(), envelope.yMinimum(), inverse ) )
          out << pts[i];
      }
      out << pts.last();
      break;
    }
    case Visvalingam:
      out = visvalingam( pts, mTolerance * mTolerance, minPoints );
      break;
    default:
      out = pts;
      break;
  }
  // Happens only to rings under Distance or SnapToGrid: a line always keeps its two ends, and
  // visvalingam() stops at minPoints.
  if ( out.size() < minPoints )
    out = pts; // too few points left to keep the shape: leave it as it was
  line->setPoints( out );
  return line.release();
}

VlmGeometry VlmMapToPixelSimplifier::simplify( const VlmGeometry &geometry ) const
{
  if ( geometry.isNull() || !( mSimplifyFlags & ( SimplifyGeometry | SimplifyEnvelope ) ) )
    return geometry;
  const VlmAbstractGeometry *geom = geometry.constGet();
  const VlmRectangle envelope = geom->boundingBox();
  const VlmWkbTypes::GeometryType type = VlmWkbTypes::geometryType( geom->wkbType() );
  if ( type == VlmWkbTypes::PointGeometry )
    return geometry;

  if ( ( mSimplifyFlags & SimplifyEnvelope ) && isGeneralizableByMapBoundingBox( envelope ) )
  {
    // the whole geometry is smaller than the tolerance: draw its bounding box
    if ( type == VlmWkbTypes::PolygonGeometry )
      return VlmGeometry::fromRect( envelope );
    // A line becomes the diagonal from the minimum to the maximum corner, whichever way it ran.
    // Other types fall through to the vertex thinning, if that flag is set.
    if ( type == VlmWkbTypes::LineGeometry )
    {
      return VlmGeometry( new VlmLineString( VlmPoint( envelope.xMinimum(), envelope.yMinimum() ),
                                             VlmPoint( envelope.xMaximum(), envelope.yMaximum() ) ) );
    }
  }
  if ( !( mSimplifyFlags & SimplifyGeometry ) )
    return geometry;
  return VlmGeometry( simplifyGeometry( *geom, envelope ) );
}
