/*
 * Tests whether a geometry's extent is smaller than a tolerance on both axes, from a ready
 * rectangle or by scanning points; the comparison is strict.
 */
#include "vlmabstractgeometrysimplifier.h"

#include <limits>

bool VlmAbstractGeometrySimplifier::isGeneralizableByDeviceBoundingBox( const VlmRectangle &envelope, float mapToPixelTol )
{
  return ( envelope.xMaximum() - envelope.xMinimum() ) < mapToPixelTol && ( envelope.yMaximum() - envelope.yMinimum() ) < mapToPixelTol;
}

bool VlmAbstractGeometrySimplifier::isGeneralizableByDeviceBoundingBox( const QVector<QPointF> &points, float mapToPixelTol )
{
  // Without points the bounds below would keep their inverted start values and pass the test.
  if ( points.isEmpty() )
    return false;
  double xmin = std::numeric_limits<double>::max(), ymin = xmin;
  double xmax = -std::numeric_limits<double>::max(), ymax = xmax;
  for ( const QPointF &p : points )
  {
    xmin = std::min( xmin, p.x() );
    xmax = std::max( xmax, p.x() );
    ymin = std::min( ymin, p.y() );
    ymax = std::max( ymax, p.y() );
  }
  return ( xmax - xmin ) < mapToPixelTol && ( ymax - ymin ) < mapToPixelTol;
}
