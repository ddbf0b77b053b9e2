/*
 * Edits line geometry on plain point sequences: it adds nodes, rounds or squares corners, reads a
 * direction at a distance, reroutes a line or ring along another line and sweeps a line into a
 * polygon. The line functions copy the points out, work on the copy and return a new object, so
 * the input stays unchanged and nothing is kept between calls. mapLines carries a line function
 * over whole geometries by straightening curves, visiting polygon rings and recursing into
 * collections. Both reshape functions take the same path: find the crossings, pick the outermost
 * two, cut out the stretch between them and splice it in. A null result means that no geometry
 * could be built.
 */
#include "vlmgeometryalgorithms_p.h"

#include "vlmcurvepolygon.h"
#include "vlmgeometrycollection.h"
#include "vlmlinestring.h"
#include "vlmmultilinestring.h"
#include "vlmmultipolygon.h"
#include "vlmpolygon.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace
{
  // The most nodes a densified or smoothed line may get.
  constexpr double MAX_NODES = 1 << 20;

  VlmPointSequence pointsOf( const VlmLineString &line )
  {
    VlmPointSequence pts;
    line.points( pts );
    return pts;
  }

  // Returns a newly allocated line that the caller has to take over.
  VlmLineString *lineOf( const VlmPointSequence &pts )
  {
    return new VlmLineString( pts );
  }

  // Drops points that repeat the one before them (x and y only).
  void dropRepeats( VlmPointSequence &pts )
  {
    // Of a run of equal neighbours the first stays, with its z and m. Equal points further apart
    // are kept, so the closing point of a ring survives.
    VlmPointSequence out;
    out.reserve( pts.size() );
    for ( const VlmPoint &p : pts )
      if ( out.isEmpty() || out.last().x() != p.x() || out.last().y() != p.y() )
        out << p;
    pts = out;
  }

  // The point with the dimensions of the target line: missing z or m become 0.
  VlmPoint withDims( const VlmPoint &p, bool hasZ, bool hasM )
  {
    // A dimension that the target lacks is passed as NaN, even when the point itself has a value
    // for it.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double z = hasZ ? ( p.is3D() ? p.z() : 0.0 ) : nan;
    const double m = hasM ? ( p.isMeasure() ? p.m() : 0.0 ) : nan;
    return VlmPoint( p.x(), p.y(), z, m );
  }

  // Azimuth from a to b in radians, clockwise from the positive y axis, because atan2 gets dx
  // before dy. Due east gives pi / 2, and due west comes out as -pi / 2 and is shifted to 3 * pi /
  // 2.
  double azimuthRad( const VlmPoint &a, const VlmPoint &b )
  {
    double az = std::atan2( b.x() - a.x(), b.y() - a.y() );
    if ( az < 0 )
      az += 2 * M_PI;
    return az;
  }

  // Signed shoelace area, positive for a counter-clockwise ring. The sequence must repeat its
  // first point at the end, since the loop does not add a closing side.
  double ringArea( const VlmPointSequence &pts )
  {
    double s = 0;
    for ( int i = 0; i + 1 < pts.size(); ++i )
      s += pts.at( i ).x() * pts.at( i + 1 ).y() - pts.at( i + 1 ).x() * pts.at( i ).y();
    return s / 2.0;
  }

  // One crossing of the reshape line with the target: where along the reshape line (distance),
  // on which target segment and at which fraction of it.
  struct Crossing
  {
    double along = 0;
    int segment = 0;
    double t = 0;
    VlmPoint point;
  };

  // Tests each reshape segment against each target segment, so the cost grows with the product of
  // the two sizes. The result follows the order of the reshape segments, but within one reshape
  // segment it follows the target, so it is not sorted by distance.
  QVector<Crossing> crossings( const VlmPointSequence &target, const VlmPointSequence &reshape )
  {
    QVector<Crossing> out;
    double along = 0;
    for ( int j = 0; j + 1 < reshape.size(); ++j )
    {
      const VlmPoint &c = reshape.at( j ), &e = reshape.at( j + 1 );
      const double d2x = e.x() - c.x(), d2y = e.y() - c.y();
      const double segLen = std::sqrt( d2x * d2x + d2y * d2y );
      for ( int i = 0; i + 1 < target.size(); ++i )
      {
        const VlmPoint &a = target.at( i ), &b = target.at( i + 1 );
        const double d1x = b.x() - a.x(), d1y = b.y() - a.y();
        const double den = d1x * d2y - d1y * d2x;
        // Parallel, collinear and zero-length segments have a zero determinant. They yield no
        // crossing, and skipping them avoids the division by zero below.
        if ( den == 0 )
          continue;
        // t is the fraction along the target segment and u the one along the reshape segment.
        // Target (0,0)-(10,0) and reshape (4,-2)-(4,2) give den = 40, t = 16 / 40 = 0.4 and u = 20
        // / 40 = 0.5, so the crossing lies at (4,0), 2 units along the reshape line.
        const double t = ( ( c.x() - a.x() ) * d2y - ( c.y() - a.y() ) * d2x ) / den;
        const double u = ( ( c.x() - a.x() ) * d1y - ( c.y() - a.y() ) * d1x ) / den;
        if ( t < 0 || t > 1 || u < 0 || u > 1 )
          continue;
        // a crossing exactly at a shared vertex is met by both segments: keep it once
        if ( t == 1 && i + 2 < target.size() )
          continue;
        Crossing x;
        x.along = along + u * segLen;
        x.segment = i;
        x.t = t;
        // Interpolating on the target means that z and m of the crossing come from the target, not
        // from the reshape line.
        x.point = VlmGeometryAlgorithms::lerp( a, b, t );
        out << x;
      }
      along += segLen;
    }
    return out;
  }

  // The stretch of the reshape line between two distances along it, ends excluded.
  VlmPointSequence stretch( const VlmPointSequence &reshape, double from, double to, bool hasZ, bool hasM )
  {
    VlmPointSequence out;
    double along = 0;
    for ( int j = 0; j < reshape.size(); ++j )
    {
      if ( j > 0 )
        along += reshape.at( j ).distance( reshape.at( j - 1 ) );
      // Both comparisons are strict because the callers add the two crossing points themselves; a
      // reshape vertex right on a crossing would otherwise appear twice.
      if ( along > from && along < to )
        out << withDims( reshape.at( j ), hasZ, hasM );
    }
    return out;
  }

  // Picks the crossings with the smallest and the largest distance along the reshape line and
  // ignores those in between. It needs a linear search because the input is not sorted by that
  // distance.
  bool firstAndLast( const QVector<Crossing> &xs, Crossing &first, Crossing &last )
  {
    if ( xs.size() < 2 )
      return false;
    first = xs.first();
    last = xs.first();
    for ( const Crossing &x : xs )
    {
      if ( x.along < first.along )
        first = x;
      if ( x.along > last.along )
        last = x;
    }
    // Two crossings at the same place, as when the reshape line loops back through one point,
    // enclose no piece of the target to replace, so they count as a failure.
    return last.along > first.along && !( first.point.x() == last.point.x() && first.point.y() == last.point.y() );
  }
}

// Starts from a copy of a, so z and m are interpolated when both points have them and otherwise
// stay as they are in a. A t of 0 gives a and a t of 1 gives b, up to rounding.
VlmPoint VlmGeometryAlgorithms::lerp( const VlmPoint &a, const VlmPoint &b, double t )
{
  VlmPoint r( a );
  r.setX( a.x() + t * ( b.x() - a.x() ) );
  r.setY( a.y() + t * ( b.y() - a.y() ) );
  if ( a.is3D() && b.is3D() )
    r.setZ( a.z() + t * ( b.z() - a.z() ) );
  if ( a.isMeasure() && b.isMeasure() )
    r.setM( a.m() + t * ( b.m() - a.m() ) );
  return r;
}

// The second argument of f tells whether the line is a polygon ring. A standalone curve gets false
// even when it is closed, so a function that cares has to compare the end points itself.
VlmAbstractGeometry *VlmGeometryAlgorithms::mapLines( const VlmAbstractGeometry *g, const LineFunction &f )
{
  if ( !g )
    return nullptr;
  if ( const VlmCurve *curve = dynamic_cast<const VlmCurve *>( g ) )
  {
    std::unique_ptr<VlmLineString> line( curve->curveToLine() );
    return line ? f( *line, false ) : nullptr;
  }
  if ( const VlmCurvePolygon *poly = dynamic_cast<const VlmCurvePolygon *>( g ) )
  {
    std::unique_ptr<VlmPolygon> out( new VlmPolygon() );
    // A polygon without an exterior ring maps to an empty polygon rather than to null, so it does
    // not make an enclosing collection fail.
    if ( !poly->exteriorRing() )
      return out.release();
    std::unique_ptr<VlmLineString> ext( poly->exteriorRing()->curveToLine() );
    VlmLineString *mappedExt = ext ? f( *ext, true ) : nullptr;
    // Without its outer boundary there is no polygon, so a null from f here fails the whole
    // polygon.
    if ( !mappedExt )
      return nullptr;
    out->setExteriorRing( mappedExt );
    for ( int i = 0; i < poly->numInteriorRings(); ++i )
    {
      std::unique_ptr<VlmLineString> ring( poly->interiorRing( i )->curveToLine() );
      if ( VlmLineString *mapped = ring ? f( *ring, true ) : nullptr )
        out->addInteriorRing( mapped );
    }
    return out.release();
  }
  if ( const VlmGeometryCollection *c = dynamic_cast<const VlmGeometryCollection *>( g ) )
  {
    std::unique_ptr<VlmGeometryCollection> out;
    // The parts come back as line strings and polygons, so collections of curves or surfaces need
    // the matching straight-edged container. Other collections keep their own type.
    const VlmWkbTypes::Type flat = VlmWkbTypes::flatType( c->wkbType() );
    if ( flat == VlmWkbTypes::MultiCurve )
      out.reset( new VlmMultiLineString() );
    else if ( flat == VlmWkbTypes::MultiSurface )
      out.reset( new VlmMultiPolygon() );
    else
      out.reset( c->createEmptyWithSameType() );
    for ( int i = 0; i < c->numGeometries(); ++i )
    {
      VlmAbstractGeometry *part = mapLines( c->geometryN( i ), f );
      // One part that fails makes the whole collection fail, instead of returning it with a part
      // missing.
      if ( !part )
        return nullptr;
      out->addGeometry( part );
    }
    return out.release();
  }
  // What is neither a curve, a curve polygon nor a collection, such as a point, has no lines to
  // map and is returned as a copy.
  return g->clone();
}

VlmLineString *VlmGeometryAlgorithms::densifyByCount( const VlmLineString &line, int extraNodesPerSegment )
{
  const VlmPointSequence pts = pointsOf( line );
  if ( extraNodesPerSegment <= 0 || pts.size() < 2 )
    return line.clone();
  // The product is computed in double, so a huge count cannot overflow int before it is compared.
  // Passing this test also keeps the int arithmetic of the reserve below small.
  if ( static_cast<double>( extraNodesPerSegment ) * ( pts.size() - 1 ) > MAX_NODES )
    return nullptr;
  VlmPointSequence out;
  out.reserve( pts.size() + ( pts.size() - 1 ) * extraNodesPerSegment );
  for ( int i = 0; i + 1 < pts.size(); ++i )
  {
    out << pts.at( i );
    // Dividing by the count plus one spaces the new nodes evenly: 2 extra nodes land at 1/3 and
    // 2/3 of the segment. The end node is left to the next round or to the final append.
    for ( int k = 1; k <= extraNodesPerSegment; ++k )
      out << lerp( pts.at( i ), pts.at( i + 1 ), static_cast<double>( k ) / ( extraNodesPerSegment + 1 ) );
  }
  out << pts.last();
  return lineOf( out );
}

VlmLineString *VlmGeometryAlgorithms::densifyByDistance( const VlmLineString &line, double distance )
{
  const VlmPointSequence pts = pointsOf( line );
  // Writing the test as !( distance > 0 ) also catches NaN, which a plain distance <= 0 would let
  // through.
  if ( !( distance > 0 ) || !std::isfinite( distance ) || pts.size() < 2 )
    return line.clone();
  // Adds up the parts of all segments before anything is built. This bounds the memory and also
  // guarantees that the part count of a single segment fits the int cast further down.
  double total = 0;
  for ( int i = 0; i + 1 < pts.size(); ++i )
    total += std::ceil( pts.at( i ).distance( pts.at( i + 1 ) ) / distance );
  if ( total > MAX_NODES )
    return nullptr;
  VlmPointSequence out;
  for ( int i = 0; i + 1 < pts.size(); ++i )
  {
    out << pts.at( i );
    const double len = pts.at( i ).distance( pts.at( i + 1 ) );
    // evenly spaced: the fewest equal parts that are no longer than the distance
    const double parts = std::ceil( len / distance );
    // A segment of length 10 with distance 3 gives ceil( 3.33 ) = 4 parts of 2.5 and so 3 new
    // nodes. Zero-length segments and those already short enough get none.
    if ( parts > 1 )
    {
      const int n = static_cast<int>( parts );
      for ( int k = 1; k < n; ++k )
        out << lerp( pts.at( i ), pts.at( i + 1 ), static_cast<double>( k ) / n );
    }
  }
  out << pts.last();
  return lineOf( out );
}

// Cuts corners repeatedly: in each round a node gives way to one point on either side of it, and
// the next round works on that result. On reaching the node limit it returns the rounds done so
// far, unlike the densify functions, which return null.
VlmLineString *VlmGeometryAlgorithms::smooth( const VlmLineString &line, bool ring, unsigned int iterations, double offset,
                                              double minimumDistance, double maxAngle )
{
  VlmPointSequence pts = pointsOf( line );
  // Above 0.5 the cut points of neighbouring corners would pass each other on their shared
  // segment.
  offset = std::max( 0.0, std::min( 0.5, offset ) );
  const bool closed = ring || ( pts.size() > 2 && pts.first().x() == pts.last().x() && pts.first().y() == pts.last().y() );
  for ( unsigned int it = 0; it < iterations; ++it )
  {
    // a closed line is smoothed all round: drop the repeated closing point while working
    VlmPointSequence work = pts;
    if ( closed && work.size() > 1 )
      work.removeLast();
    const int n = work.size();
    // each iteration about doubles the nodes: stop before a line grows without bound
    if ( n < 3 || 2.0 * n > MAX_NODES )
      break;
    // Tells whether the segment starting at a node is long enough to be cut. A negative minimum
    // switches the test off, and the modulo lets the last node of a closed line reach the first.
    auto segmentLong = [&]( int from ) {
      const VlmPoint &a = work.at( from ), &b = work.at( ( from + 1 ) % n );
      return minimumDistance < 0 || a.distance( b ) >= minimumDistance;
    };
    VlmPointSequence out;
    out.reserve( 2 * n + 1 );
    // The ends of an open line are not corners, so they are left out of the loop and copied
    // unchanged before and after it.
    const int first = closed ? 0 : 1;
    const int last = closed ? n - 1 : n - 2;
    if ( !closed )
      out << work.first();
    for ( int j = first; j <= last; ++j )
    {
      const int prev = ( j - 1 + n ) % n, next = ( j + 1 ) % n;
      const VlmPoint &a = work.at( prev ), &b = work.at( j ), &c = work.at( next );
      // the turn at the node: 0 for a straight line, 180 for a reversal
      const double a1 = std::atan2( b.y() - a.y(), b.x() - a.x() );
      const double a2 = std::atan2( c.y() - b.y(), c.x() - b.x() );
      double turn = std::fabs( a2 - a1 ) * 180.0 / M_PI;
      // The two directions can lie on either side of the -180/180 seam: 170 and -170 differ by
      // 340, which is really a turn of 20.
      if ( turn > 180 )
        turn = 360 - turn;
      const bool before = segmentLong( prev ), after = segmentLong( j );
      // Sharp corners stay as they are, and so do nodes whose two segments are both too short to
      // cut.
      if ( turn > maxAngle || ( !before && !after ) )
      {
        out << b;
        continue;
      }
      // With offset 0.25, the corner (10,0) between (0,0) and (10,10) becomes (7.5,0) and
      // (10,2.5). If just one side is long enough, the node itself stands in for the cut on the
      // other side.
      out << ( before ? lerp( a, b, 1 - offset ) : b );
      if ( after )
        out << lerp( b, c, offset );
    }
    if ( closed )
      out << out.first();
    else
      out << work.last();
    // At offset 0.5 the second cut of one corner meets the first cut of the next, and at offset 0
    // both cuts fall on the node. Removing these repeats keeps zero-length segments out of the
    // next round.
    dropRepeats( out );
    pts = out;
  }
  return lineOf( pts );
}

// Iterative relaxation: each round nudges the nodes that are nearly square or nearly straight,
// scores the shape and remembers the best one so far. Angles outside both ranges are neither moved
// nor scored, so intended diagonals remain.
VlmLineString *VlmGeometryAlgorithms::orthogonalize( const VlmLineString &line, bool ring, double tolerance, int maxIterations, double angleThreshold )
{
  VlmPointSequence pts = pointsOf( line );
  const bool closed = ring || ( pts.size() > 3 && pts.first().x() == pts.last().x() && pts.first().y() == pts.last().y() );
  if ( closed && pts.size() > 1 )
    pts.removeLast();
  const int n = pts.size();
  if ( n < 3 )
    return line.clone();
  // |cos| below this is "nearly a right angle", above the other one "nearly straight"
  const double lowerThreshold = std::cos( ( 90 - angleThreshold ) * M_PI / 180.0 );
  const double upperThreshold = std::cos( angleThreshold * M_PI / 180.0 );
  const int first = closed ? 0 : 1;
  const int last = closed ? n - 1 : n - 2;

  // Sums the remaining error, 0 when all the nodes in range are exactly square or straight. It
  // must use the same thresholds as the moves below, or the loop would judge nodes that it does
  // not move.
  auto score = [&]( const VlmPointSequence &p ) {
    double s = 0;
    for ( int j = first; j <= last; ++j )
    {
      const VlmPoint &a = p.at( ( j - 1 + n ) % n ), &b = p.at( j ), &c = p.at( ( j + 1 ) % n );
      const double px = a.x() - b.x(), py = a.y() - b.y(), qx = c.x() - b.x(), qy = c.y() - b.y();
      const double lp = std::sqrt( px * px + py * py ), lq = std::sqrt( qx * qx + qy * qy );
      if ( lp == 0 || lq == 0 )
        continue;
      const double dot = ( px * qx + py * qy ) / ( lp * lq );
      // The dot product of the unit sides is the cosine of the angle at b: 0 for a right angle, -1
      // for a straight line. A spike folding back on itself is near +1 and matches neither branch.
      if ( std::fabs( dot ) < lowerThreshold )
        s += dot * dot;
      else if ( dot < -upperThreshold )
        s += 1 + dot; // already of second order in the angle, as dot * dot is for corners
    }
    return s;
  };

  // A round can make the shape worse, so the best one is kept apart from the working points, and
  // that is what gets returned.
  VlmPointSequence best = pts;
  double bestScore = score( pts );
  int sinceBetter = 0;
  // stops at the tolerance, after maxIterations, or once the shape no longer improves
  for ( int it = 0; it < maxIterations && bestScore > tolerance && sinceBetter < 100; ++it )
  {
    // Moves are collected first and applied together after the loop, so each one is computed from
    // the positions of the same round and the result does not depend on the start node.
    QVector<double> mx( n, 0.0 ), my( n, 0.0 );
    for ( int j = first; j <= last; ++j )
    {
      const VlmPoint &a = pts.at( ( j - 1 + n ) % n ), &b = pts.at( j ), &c = pts.at( ( j + 1 ) % n );
      double px = a.x() - b.x(), py = a.y() - b.y(), qx = c.x() - b.x(), qy = c.y() - b.y();
      const double lp = std::sqrt( px * px + py * py ), lq = std::sqrt( qx * qx + qy * qy );
      if ( lp == 0 || lq == 0 )
        continue;
      // Tying the step to the shorter side keeps it small next to short edges. Sides of 10 and 4
      // give a scale of 8, so a dot of 0.1 moves the corner by 0.1 * 0.1 * 8 = 0.08.
      const double scale = 2 * std::min( lp, lq );
      px /= lp;
      py /= lp;
      qx /= lq;
      qy /= lq;
      const double dot = px * qx + py * qy;
      if ( std::fabs( dot ) < lowerThreshold )
      {
        // push the corner along the bisector until the two sides are square
        double vx = px + qx, vy = py + qy;
        const double lv = std::sqrt( vx * vx + vy * vy );
        if ( lv == 0 )
          continue;
        vx /= lv;
        vy /= lv;
        // The sign of dot picks the direction: an acute corner moves in between its sides and
        // opens up, an obtuse one moves outward and closes.
        mx[j] = 0.1 * dot * scale * vx;
        my[j] = 0.1 * dot * scale * vy;
      }
      else if ( dot < -upperThreshold )
      {
        // nearly straight: pull the node onto the line through its neighbours
        const double ex = c.x() - a.x(), ey = c.y() - a.y();
        const double le2 = ex * ex + ey * ey;
        if ( le2 == 0 )
          continue;
        const double t = ( ( b.x() - a.x() ) * ex + ( b.y() - a.y() ) * ey ) / le2;
        mx[j] = 0.5 * ( a.x() + t * ex - b.x() );
        my[j] = 0.5 * ( a.y() + t * ey - b.y() );
      }
    }
    for ( int j = 0; j < n; ++j )
    {
      pts[j].setX( pts.at( j ).x() + mx.at( j ) );
      pts[j].setY( pts.at( j ).y() + my.at( j ) );
    }
    const double s = score( pts );
    // Gains below one part in a billion are still stored in the else branch but do not reset the
    // counter, so a shape that barely changes stops after 100 such rounds.
    if ( s < bestScore * ( 1 - 1e-9 ) )
    {
      bestScore = s;
      best = pts;
      sinceBetter = 0;
    }
    else
    {
      if ( s < bestScore )
      {
        bestScore = s;
        best = pts;
      }
      ++sinceBetter;
    }
  }
  if ( closed )
    best << best.first();
  return lineOf( best );
}

// Returns the azimuth in radians at a distance along the line. ok separates a real angle of 0 from
// failure: it stays false for fewer than two points, a negative distance, one past the end or a
// line without length.
double VlmGeometryAlgorithms::interpolateAngle( const VlmLineString &line, double distance, bool &ok )
{
  ok = false;
  const VlmPointSequence pts = pointsOf( line );
  if ( pts.size() < 2 || distance < 0 )
    return 0;
  const double total = line.length();
  if ( line.isClosed() && total > 0 && ( distance == 0 || distance == total ) )
  {
    // the start of a closed line is a node between its last and its first segment
    int first = 0, last = pts.size() - 1;
    // Repeated points have no direction, so both searches skip zero-length segments. The check for
    // a positive total means that there is a segment to stop at.
    while ( first + 1 < pts.size() && pts.at( first ).distance( pts.at( first + 1 ) ) == 0 )
      ++first;
    while ( last > 0 && pts.at( last - 1 ).distance( pts.at( last ) ) == 0 )
      --last;
    const double a = azimuthRad( pts.at( last - 1 ), pts.at( last ) ), b = azimuthRad( pts.at( first ), pts.at( first + 1 ) );
    ok = true;
    // Adding the directions as unit vectors averages correctly across north: 350 and 10 degrees
    // give 0, where the plain mean would be 180.
    double avg = std::atan2( std::sin( a ) + std::sin( b ), std::cos( a ) + std::cos( b ) );
    return avg < 0 ? avg + 2 * M_PI : avg;
  }
  double along = 0;
  for ( int i = 0; i + 1 < pts.size(); ++i )
  {
    const double len = pts.at( i ).distance( pts.at( i + 1 ) );
    if ( len == 0 )
      continue;
    if ( distance <= along + len )
    {
      ok = true;
      const double here = azimuthRad( pts.at( i ), pts.at( i + 1 ) );
      if ( distance == along + len )
      {
        // at a node: the average of the segments on both sides
        for ( int k = i + 1; k + 1 < pts.size(); ++k )
        {
          if ( pts.at( k ).distance( pts.at( k + 1 ) ) == 0 )
            continue;
          const double next = azimuthRad( pts.at( k ), pts.at( k + 1 ) );
          double avg = std::atan2( std::sin( here ) + std::sin( next ), std::cos( here ) + std::cos( next ) );
          if ( avg < 0 )
            avg += 2 * M_PI;
          return avg;
        }
      }
      return here;
    }
    along += len;
  }
  return 0;
}

// Replaces the part of the line between the outermost crossings with the reshape line. Target
// (0,0),(10,0) and reshape (2,-1),(2,3),(8,3),(8,-1) give (0,0),(2,0),(2,3),(8,3),(8,0),(10,0).
VlmLineString *VlmGeometryAlgorithms::reshapeLine( const VlmLineString &line, const VlmLineString &reshape )
{
  const VlmPointSequence target = pointsOf( line );
  const VlmPointSequence r = pointsOf( reshape );
  Crossing a, b;
  if ( !firstAndLast( crossings( target, r ), a, b ) )
    return nullptr;
  const bool hasZ = line.is3D(), hasM = line.isMeasure();
  VlmPointSequence mid = stretch( r, a.along, b.along, hasZ, hasM );
  // Segment index plus fraction orders positions along the target: 2.25 is a quarter into segment
  // 2. If the reshape line runs against the target, the crossings and the stretch must be turned
  // round together.
  const double posA = a.segment + a.t, posB = b.segment + b.t;
  if ( posA > posB )
  {
    std::swap( a, b );
    std::reverse( mid.begin(), mid.end() );
  }
  VlmPointSequence out;
  for ( int i = 0; i <= a.segment; ++i )
    out << target.at( i );
  out << withDims( a.point, hasZ, hasM );
  out << mid;
  out << withDims( b.point, hasZ, hasM );
  for ( int i = b.segment + 1; i < target.size(); ++i )
    out << target.at( i );
  // A crossing at a target vertex, where t is 0 or 1, repeats that vertex in the output.
  dropRepeats( out );
  return out.size() >= 2 ? lineOf( out ) : nullptr;
}

// The two crossings split the ring into two candidate rings that share the reshape stretch, and
// the one with the larger area is returned. Cutting a 10 by 10 square at x = 4 gives areas of 60
// and 40, so the 60 side stays.
VlmLineString *VlmGeometryAlgorithms::reshapeRing( const VlmLineString &ring, const VlmLineString &reshape )
{
  const VlmPointSequence target = pointsOf( ring );
  const VlmPointSequence r = pointsOf( reshape );
  if ( target.size() < 4 )
    return nullptr;
  Crossing a, b;
  if ( !firstAndLast( crossings( target, r ), a, b ) )
    return nullptr;
  const bool hasZ = ring.is3D(), hasM = ring.isMeasure();
  VlmPointSequence mid = stretch( r, a.along, b.along, hasZ, hasM );
  if ( a.segment + a.t > b.segment + b.t )
  {
    std::swap( a, b );
    std::reverse( mid.begin(), mid.end() );
  }
  const VlmPoint pa = withDims( a.point, hasZ, hasM ), pb = withDims( b.point, hasZ, hasM );
  const int n = target.size() - 1; // distinct vertices of the ring
  // ring 1: along the ring from A to B, back along the reshape line
  VlmPointSequence one;
  one << pa;
  for ( int i = a.segment + 1; i <= b.segment; ++i )
    one << target.at( i );
  one << pb;
  for ( int i = mid.size() - 1; i >= 0; --i )
    one << mid.at( i );
  one << pa;
  // ring 2: along the reshape line from A to B, then on along the ring back to A
  VlmPointSequence two;
  two << pa << mid << pb;
  // The modulo turns index n, the repeated closing point, into vertex 0. That is why the next loop
  // starts at 1.
  for ( int i = b.segment + 1; i <= n; ++i )
    two << target.at( i % n );
  for ( int i = 1; i <= a.segment; ++i )
    two << target.at( i );
  two << pa;
  dropRepeats( one );
  dropRepeats( two );
  // A closed ring needs at least three distinct points plus the closing one; a candidate that
  // collapsed below that is out of the choice.
  const bool oneOk = one.size() >= 4, twoOk = two.size() >= 4;
  if ( !oneOk && !twoOk )
    return nullptr;
  // The candidates may run in either direction, so absolute areas are compared. On a tie the first
  // one wins.
  if ( oneOk && ( !twoOk || std::fabs( ringArea( one ) ) >= std::fabs( ringArea( two ) ) ) )
    return lineOf( one );
  return lineOf( two );
}

// Builds the ring from the line itself, then the shifted copy in reverse, then the start point.
// Line (0,0),(10,0) moved by (0,5) gives (0,0),(10,0),(10,5),(0,5),(0,0); without the reversal the
// sides would cross.
VlmAbstractGeometry *VlmGeometryAlgorithms::extrudeLine( const VlmLineString &line, double dx, double dy )
{
  VlmPointSequence pts = pointsOf( line );
  if ( pts.size() < 2 )
    return nullptr;
  VlmPointSequence ring = pts;
  for ( int i = pts.size() - 1; i >= 0; --i )
  {
    VlmPoint p = pts.at( i );
    p.setX( p.x() + dx );
    p.setY( p.y() + dy );
    ring << p;
  }
  ring << pts.first();
  VlmPolygon *poly = new VlmPolygon();
  poly->setExteriorRing( lineOf( ring ) );
  return poly;
}
