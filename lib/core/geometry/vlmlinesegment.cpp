/*
 * Finds which side of the segment's infinite line a point is on, by cross product.
 */
#include "vlmlinesegment.h"

int VlmLineSegment2D::pointLeftOfLine( const VlmPointXY &point ) const
{
  const double f = ( point.x() - mStart.x() ) * ( mEnd.y() - mStart.y() ) - ( point.y() - mStart.y() ) * ( mEnd.x() - mStart.x() );
  if ( f < 0 )
    return -1;
  if ( f > 0 )
    return 1;
  return 0;
}
