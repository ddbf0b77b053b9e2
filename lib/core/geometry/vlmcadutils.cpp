/*
 * Turns a cursor position into a constrained point in one stateless pass: snapping, then fixed
 * coordinates, then angle, then distance. Each stage starts from the point left by the one before
 * and may overwrite it, so their order decides the result. Flags for locked coordinates and angle
 * tell later stages which freedom is left; when none is left they check the point instead of
 * moving it. A conflict clears the valid flag, and the distance stage is then skipped.
 */
#include "vlmcadutils.h"
#include "vlmsnappingutils.h"

#include <cmath>

namespace
{
  const double DEG = M_PI / 180.0;
}

VlmCadUtils::AlignMapPointOutput VlmCadUtils::alignMapPoint( const VlmPointXY &originalMapPoint, const AlignMapPointContext &ctx )
{
  AlignMapPointOutput res;
  res.valid = true;
  // Marks that no soft lock has taken place; the end of the method turns it into 0.
  res.softLockCommonAngle = -1;

  // the current point is first in the list, then the previous and the penultimate ones
  const bool hasPrevious = ctx.cadPointList.count() >= 2;
  const bool hasPenultimate = ctx.cadPointList.count() >= 3;
  const VlmPointXY previousPt = hasPrevious ? ctx.cadPointList.at( 1 ) : VlmPointXY();
  const VlmPointXY penultimatePt = hasPenultimate ? ctx.cadPointList.at( 2 ) : VlmPointXY();

  // snap first: the constraints then work on the snapped point
  VlmPointLocator::Match snapMatch;
  if ( ctx.snappingUtils )
    snapMatch = ctx.snappingUtils->snapToMap( originalMapPoint );
  VlmPointXY point = snapMatch.isValid() ? snapMatch.point() : originalMapPoint;
  VlmPointXY edgePt0, edgePt1;
  const bool snappedToEdge = snapMatch.hasEdge();
  if ( snappedToEdge )
  {
    snapMatch.edgePoints( edgePt0, edgePt1 );
    res.edgeMatch = snapMatch;
  }

  // x and y
  bool xLocked = false, yLocked = false;
  if ( ctx.xConstraint.locked )
  {
    // A relative value needs a previous point. Without one the lock is ignored and x stays free
    // for the later stages.
    if ( !ctx.xConstraint.relative )
    {
      point.setX( ctx.xConstraint.value );
      xLocked = true;
    }
    else if ( hasPrevious )
    {
      point.setX( previousPt.x() + ctx.xConstraint.value );
      xLocked = true;
    }
  }
  if ( ctx.yConstraint.locked )
  {
    if ( !ctx.yConstraint.relative )
    {
      point.setY( ctx.yConstraint.value );
      yLocked = true;
    }
    else if ( hasPrevious )
    {
      point.setY( previousPt.y() + ctx.yConstraint.value );
      yLocked = true;
    }
  }

  // one locked coordinate and a snapped edge: the point goes where the edge's line meets the locked line
  if ( snappedToEdge && xLocked && !yLocked )
  {
    // The edge is treated as an endless line: for (0,0) to (10,5) and x locked at 4, y becomes 2.
    // A vertical edge has no single y here, so the snapped y is kept.
    const double dx = edgePt1.x() - edgePt0.x();
    if ( dx != 0 )
      point.setY( edgePt0.y() + ( edgePt1.y() - edgePt0.y() ) * ( point.x() - edgePt0.x() ) / dx );
  }
  else if ( snappedToEdge && yLocked && !xLocked )
  {
    const double dy = edgePt1.y() - edgePt0.y();
    if ( dy != 0 )
      point.setX( edgePt0.x() + ( edgePt1.x() - edgePt0.x() ) * ( point.y() - edgePt0.y() ) / dy );
  }

  // the angle (degrees counter-clockwise from the x axis), locked or soft-locked to a common angle
  bool angleLocked = false;
  double angle = 0.0;
  if ( hasPrevious && ctx.angleConstraint.locked )
  {
    angle = ctx.angleConstraint.value * DEG;
    if ( ctx.angleConstraint.relative )
    {
      if ( !hasPenultimate )
      {
        // a relative angle needs the previous segment
        res.valid = false;
        // This early return bypasses the final reset, so the marker is cleared here.
        res.softLockCommonAngle = 0.0;
        res.finalMapPoint = point;
        return res;
      }
      // Adds the direction of the previous segment: 90 degrees relative to a segment heading 30
      // gives 120.
      angle += std::atan2( previousPt.y() - penultimatePt.y(), previousPt.x() - penultimatePt.x() );
    }
    angleLocked = true;
  }
  else if ( hasPrevious && ctx.commonAngleConstraint.locked && ctx.commonAngleConstraint.value > 0 && !( xLocked && yLocked ) )
  {
    const double commonAngle = ctx.commonAngleConstraint.value * DEG;
    double base = 0.0;
    if ( ctx.commonAngleConstraint.relative && hasPenultimate )
      base = std::atan2( previousPt.y() - penultimatePt.y(), previousPt.x() - penultimatePt.x() );
    const double current = std::atan2( point.y() - previousPt.y(), point.x() - previousPt.x() ) - base;
    // Rounds to the nearest multiple: with a step of 45 degrees, 50 / 45 = 1.11 rounds to 1 and
    // gives 45.
    const double snapped = std::round( current / commonAngle ) * commonAngle;
    angle = snapped + base;
    // Reported without the base direction; adding 360 first turns -45 into 315.
    res.softLockCommonAngle = std::fmod( snapped / DEG + 360.0, 360.0 );
    angleLocked = true;
  }

  if ( angleLocked )
  {
    const double cosa = std::cos( angle );
    const double sina = std::sin( angle );
    if ( xLocked && yLocked )
    {
      // both coordinates are fixed: the angle must agree with them
      const double cross = ( point.x() - previousPt.x() ) * sina - ( point.y() - previousPt.y() ) * cosa;
      // The cross product is the point's offset from the line at the angle. Its sign is dropped,
      // so the opposite direction passes as well, and the tolerance grows with the distance for
      // long segments.
      if ( std::fabs( cross ) > 1e-8 * std::max( 1.0, point.distance( previousPt ) ) )
        res.valid = false;
    }
    else if ( xLocked )
    {
      // A vertical direction cannot be solved for y at a given x, and the division below would
      // blow up.
      if ( std::fabs( cosa ) < 1e-12 )
        res.valid = false;
      else
        point.setY( previousPt.y() + ( point.x() - previousPt.x() ) * sina / cosa );
    }
    else if ( yLocked )
    {
      if ( std::fabs( sina ) < 1e-12 )
        res.valid = false;
      else
        point.setX( previousPt.x() + ( point.y() - previousPt.y() ) * cosa / sina );
    }
    else
    {
      bool onEdge = false;
      // With a locked distance the point must slide along the angle line later, which would take
      // it off the edge, so the edge is left out.
      if ( snappedToEdge && !ctx.distanceConstraint.locked )
      {
        // where the line at the angle meets the snapped edge's line
        const double ex = edgePt1.x() - edgePt0.x();
        const double ey = edgePt1.y() - edgePt0.y();
        // Near zero when the edge runs parallel to the angle; the projection below then takes
        // over.
        const double denom = cosa * ey - sina * ex;
        if ( std::fabs( denom ) > 1e-12 )
        {
          // From (0,0) at angle 0 with an edge from (5,-1) to (5,1), denom is 2 and t = 10 / 2 =
          // 5, giving (5,0).
          const double t = ( ( edgePt0.x() - previousPt.x() ) * ey - ( edgePt0.y() - previousPt.y() ) * ex ) / denom;
          point = VlmPointXY( previousPt.x() + t * cosa, previousPt.y() + t * sina );
          onEdge = true;
        }
      }
      if ( !onEdge )
      {
        // project the point onto the line through the previous point
        const double t = ( point.x() - previousPt.x() ) * cosa + ( point.y() - previousPt.y() ) * sina;
        point = VlmPointXY( previousPt.x() + t * cosa, previousPt.y() + t * sina );
      }
    }
  }

  // the distance from the previous point
  if ( res.valid && hasPrevious && ctx.distanceConstraint.locked )
  {
    const double d = ctx.distanceConstraint.value;
    if ( angleLocked && !( xLocked || yLocked ) )
    {
      const double cosa = std::cos( angle ), sina = std::sin( angle );
      const double t = ( point.x() - previousPt.x() ) * cosa + ( point.y() - previousPt.y() ) * sina;
      // Keeps the point on its side of the previous point: at angle 0 with t = -3 and a distance
      // of 5, x ends 5 to the left.
      const double sign = t < 0 ? -1.0 : 1.0;
      point = VlmPointXY( previousPt.x() + sign * d * cosa, previousPt.y() + sign * d * sina );
    }
    else if ( xLocked && yLocked )
    {
      // Nothing is left to move, so the distance is merely compared with the fixed point.
      if ( std::fabs( point.distance( previousPt ) - std::fabs( d ) ) > 1e-8 * std::max( 1.0, std::fabs( d ) ) )
        res.valid = false;
    }
    else if ( xLocked || yLocked )
    {
      // intersection of the circle around the previous point with the fixed coordinate line
      const double fixedOffset = xLocked ? point.x() - previousPt.x() : point.y() - previousPt.y();
      // Pythagoras: distance 5 and fixed offset 3 leave 16, so the free coordinate lies 4 to
      // either side. A negative rest means the locked line misses the circle.
      const double rest = d * d - fixedOffset * fixedOffset;
      if ( rest < 0 )
        res.valid = false;
      else
      {
        const double off = std::sqrt( rest );
        if ( xLocked )
        {
          const double y1 = previousPt.y() + off, y2 = previousPt.y() - off;
          // Of the two crossings, the one nearer to the unsnapped cursor wins; a tie takes the
          // larger y.
          point.setY( std::fabs( y1 - originalMapPoint.y() ) <= std::fabs( y2 - originalMapPoint.y() ) ? y1 : y2 );
        }
        else
        {
          const double x1 = previousPt.x() + off, x2 = previousPt.x() - off;
          point.setX( std::fabs( x1 - originalMapPoint.x() ) <= std::fabs( x2 - originalMapPoint.x() ) ? x1 : x2 );
        }
      }
    }
    else
    {
      const double len = point.distance( previousPt );
      if ( len == 0 )
        res.valid = false; // no direction to measure the distance along
      else
        point = VlmPointXY( previousPt.x() + ( point.x() - previousPt.x() ) * d / len, previousPt.y() + ( point.y() - previousPt.y() ) * d / len );
    }
  }

  if ( res.softLockCommonAngle < 0 )
    res.softLockCommonAngle = 0.0;
  res.finalMapPoint = point;
  return res;
}
