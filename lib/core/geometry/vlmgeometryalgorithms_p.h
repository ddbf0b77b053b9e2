#ifndef VLMGEOMETRYALGORITHMS_P_H
#define VLMGEOMETRYALGORITHMS_P_H

// Native geometry algorithms behind the geometry value class: work on straight line strings,
// built by walking the structure of a geometry. Private to the library.

#include "vlmpoint.h"

#include <functional>

class VlmAbstractGeometry;
class VlmLineString;

namespace VlmGeometryAlgorithms
{
  /**
   * The most segments per quarter circle of a round buffer, join or cap: the arcs then stray
   * from the circle by less than 1e-6 of its radius. GEOS walks a fillet in steps of a quarter
   * circle divided by the count, so a count near INT_MAX loops or overflows its point count.
   */
  constexpr int MAX_QUADRANT_SEGMENTS = 1000;

  //! \a segments for GEOS, its values up to zero (bevel and mitre joins) kept as they are.
  inline int boundedQuadrantSegments( int segments )
  {
    return segments > MAX_QUADRANT_SEGMENTS ? MAX_QUADRANT_SEGMENTS : segments;
  }

  //! Point at fraction \a t between \a a and \a b, z and m interpolated where present.
  VlmPoint lerp( const VlmPoint &a, const VlmPoint &b, double t );

  /**
   * Returns a copy of \a g in which every line and ring (curves segmentized first) is replaced by
   * what \a f makes of it; \a f gets true for a polygon ring. Points are copied. Null when \a f
   * returns null for a line or an exterior ring (an interior ring that gives null is dropped).
   */
  typedef std::function< VlmLineString *( const VlmLineString &line, bool ring ) > LineFunction;
  VlmAbstractGeometry *mapLines( const VlmAbstractGeometry *g, const LineFunction &f );

  //! The densified lines; null when the result would have more nodes than a line may hold.
  VlmLineString *densifyByCount( const VlmLineString &line, int extraNodesPerSegment );
  VlmLineString *densifyByDistance( const VlmLineString &line, double distance );
  VlmLineString *smooth( const VlmLineString &line, bool ring, unsigned int iterations, double offset, double minimumDistance, double maxAngle );
  VlmLineString *orthogonalize( const VlmLineString &line, bool ring, double tolerance, int maxIterations, double angleThreshold );

  //! Angle (radians clockwise from north) of \a line at \a distance along it; at a node the average of both segments.
  double interpolateAngle( const VlmLineString &line, double distance, bool &ok );

  /**
   * Replaces the part of \a line between the first and the last crossing with \a reshape by the
   * stretch of \a reshape between them. Null when \a reshape does not meet the line twice.
   */
  VlmLineString *reshapeLine( const VlmLineString &line, const VlmLineString &reshape );
  //! As reshapeLine() for a closed ring; of the two possible rings the one of larger area is kept.
  VlmLineString *reshapeRing( const VlmLineString &ring, const VlmLineString &reshape );

  //! Polygon of the line swept by (dx, dy); null for fewer than two points.
  VlmAbstractGeometry *extrudeLine( const VlmLineString &line, double dx, double dy );
}

#endif // VLMGEOMETRYALGORITHMS_P_H
