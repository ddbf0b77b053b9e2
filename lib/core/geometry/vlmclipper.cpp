/*
 * Cuts a curve down to the stretches inside a rectangle, for drawing. A curve that is not a line
 * string is segmentized first, then each segment is clipped separately and the surviving pieces
 * are appended in order to one polyline.
 */
#include "vlmclipper.h"
#include "vlmcurve.h"
#include "vlmlinestring.h"

#include <memory>

// Kept below the 16-bit limit of 32768 to leave a margin.
const double VlmClipper::MAX_X = 30000;
const double VlmClipper::MIN_X = -30000;
const double VlmClipper::MAX_Y = 30000;
const double VlmClipper::MIN_Y = -30000;
const double VlmClipper::SMALL_NUM = 1e-12;

namespace
{
  // Liang-Barsky: clips the segment (x0, y0)-(x1, y1) to the rectangle; false when nothing is left
  bool clipSegment( double &x0, double &y0, double &x1, double &y1, const VlmRectangle &r )
  {
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    // The visible part as fractions of the segment. From (-5,5) to (15,5) in a box from 0 to 10,
    // t0 rises to 5/20 and t1 falls to 15/20, leaving (0,5) to (10,5).
    double t0 = 0.0, t1 = 1.0;
    const double p[4] = { -dx, dx, -dy, dy };
    const double q[4] = { x0 - r.xMinimum(), r.xMaximum() - x0, y0 - r.yMinimum(), r.yMaximum() - y0 };
    for ( int i = 0; i < 4; ++i )
    {
      if ( p[i] == 0 )
      {
        if ( q[i] < 0 )
          return false; // parallel and outside
        continue;
      }
      const double t = q[i] / p[i];
      // Negative p means the segment enters across this edge, positive that it leaves.
      if ( p[i] < 0 )
      {
        if ( t > t1 )
          return false;
        if ( t > t0 )
          t0 = t;
      }
      else
      {
        if ( t < t0 )
          return false;
        if ( t < t1 )
          t1 = t;
      }
    }
    // Both ends are computed before x0 and y0 are overwritten.
    const double nx0 = x0 + t0 * dx, ny0 = y0 + t0 * dy;
    const double nx1 = x0 + t1 * dx, ny1 = y0 + t1 * dy;
    x0 = nx0;
    y0 = ny0;
    x1 = nx1;
    y1 = ny1;
    return true;
  }
}

QPolygonF VlmClipper::clippedLine( const VlmCurve &curve, const VlmRectangle &clipExtent )
{
  QPolygonF result;
  std::unique_ptr<VlmLineString> segmentized;
  const VlmLineString *line = dynamic_cast<const VlmLineString *>( &curve );
  if ( !line )
  {
    segmentized.reset( curve.curveToLine() );
    line = segmentized.get();
  }
  if ( !line )
    return result;
  const QVector<double> &xs = line->xVector();
  const QVector<double> &ys = line->yVector();
  const int n = std::min( xs.size(), ys.size() );
  if ( n == 1 )
  {
    if ( clipExtent.contains( VlmPointXY( xs[0], ys[0] ) ) )
      result << QPointF( xs[0], ys[0] );
    return result;
  }
  for ( int i = 1; i < n; ++i )
  {
    double x0 = xs[i - 1], y0 = ys[i - 1], x1 = xs[i], y1 = ys[i];
    if ( !clipSegment( x0, y0, x1, y1, clipExtent ) )
      continue;
    const QPointF a( x0, y0 ), b( x1, y1 );
    // Skips the shared vertex of consecutive segments.
    if ( result.isEmpty() || result.last() != a )
      result << a;
    if ( result.last() != b )
      result << b;
  }
  return result;
}
