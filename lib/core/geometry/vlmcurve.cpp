/*
 * Derives the general behaviour of a curve from a few primitives that the concrete classes supply,
 * chiefly numPoints(), pointAt(), the end points and sumUpArea(). A curve is a single ring of a
 * single part, and a closed one repeats its first point as its last, which the neighbour lookup
 * relies on. The bounding box is computed on first use and kept until clearCache(), so code that
 * changes vertices must call that.
 */
#include "vlmcurve.h"
#include "vlmlinestring.h"

bool VlmCurve::operator==( const VlmAbstractGeometry &other ) const
{
  if ( VlmWkbTypes::geometryType( other.wkbType() ) != VlmWkbTypes::LineGeometry || VlmWkbTypes::isMultiType( other.wkbType() ) )
    return false;
  const VlmCurve *c = dynamic_cast<const VlmCurve *>( &other );
  return c && equals( *c );
}

bool VlmCurve::operator!=( const VlmAbstractGeometry &other ) const
{
  return !operator==( other );
}

bool VlmCurve::isClosed() const
{
  const int n = numPoints();
  if ( n == 0 )
    return false;
  const VlmPoint s = startPoint();
  const VlmPoint e = endPoint();
  // qFuzzyCompare() is relative and fails against zero, hence the shift by one: 0 and 1e-13 differ
  // when compared directly but match as 1 and 1.0000000000001.
  bool closed = qFuzzyCompare( s.x() + 1, e.x() + 1 ) && qFuzzyCompare( s.y() + 1, e.y() + 1 );
  // NaN z values do not count against closure.
  if ( closed && is3D() && !std::isnan( s.z() ) && !std::isnan( e.z() ) )
    closed = qFuzzyCompare( s.z() + 1, e.z() + 1 );
  return closed;
}

// Four points are the least a ring can have: a triangle A, B, C, A.
bool VlmCurve::isRing() const
{
  return isClosed() && numPoints() >= 4;
}

QPolygonF VlmCurve::asQPolygonF() const
{
  const int n = numPoints();
  QPolygonF poly;
  poly.reserve( n );
  for ( int i = 0; i < n; ++i )
    poly << QPointF( xAt( i ), yAt( i ) );
  return poly;
}

VlmAbstractGeometry *VlmCurve::boundary() const
{
  // the boundary of a closed or empty curve is empty; otherwise its two end points
  if ( isEmpty() || isClosed() )
    return nullptr;
  return nullptr;
}

VlmRectangle VlmCurve::boundingBox() const
{
  if ( !mHasBBox )
  {
    const VlmRectangle r = calculateBoundingBox();
    mBBox[0] = r.xMinimum();
    mBBox[1] = r.yMinimum();
    mBBox[2] = r.xMaximum();
    mBBox[3] = r.yMaximum();
    mHasBBox = true;
  }
  return VlmRectangle( mBBox[0], mBBox[1], mBBox[2], mBBox[3] );
}

int VlmCurve::vertexNumberFromVertexId( VlmVertexId id ) const
{
  if ( id.part != 0 || id.ring != 0 )
    return -1;
  if ( id.vertex < 0 || id.vertex >= numPoints() )
    return -1;
  return id.vertex;
}

// A negative vertex starts the iteration at the first vertex; past the last one the result is
// false and id stays as it is.
bool VlmCurve::nextVertex( VlmVertexId &id, VlmPoint &vertex ) const
{
  if ( id.vertex < 0 )
  {
    id.vertex = 0;
    if ( id.part < 0 )
      id.part = 0;
    if ( id.ring < 0 )
      id.ring = 0;
  }
  else
  {
    if ( id.vertex + 1 >= numPoints() )
      return false;
    ++id.vertex;
  }
  return pointAt( id.vertex, vertex, id.type );
}

void VlmCurve::adjacentVertices( VlmVertexId vertex, VlmVertexId &previousVertex, VlmVertexId &nextVertex ) const
{
  const int n = numPoints();
  if ( vertex.vertex < 0 || vertex.vertex >= n )
  {
    previousVertex = VlmVertexId();
    nextVertex = VlmVertexId();
    return;
  }
  // The last point of a closed curve is the first one again, so it is skipped: for A, B, C, D, A
  // (n = 5) the vertex before 0 is 3 and the one after 4 is 1. A single point has no neighbours.
  if ( vertex.vertex == 0 )
    previousVertex = isClosed() && n > 1 ? VlmVertexId( vertex.part, vertex.ring, n - 2 ) : VlmVertexId();
  else
    previousVertex = VlmVertexId( vertex.part, vertex.ring, vertex.vertex - 1 );
  if ( vertex.vertex == n - 1 )
    nextVertex = isClosed() && n > 1 ? VlmVertexId( vertex.part, vertex.ring, 1 ) : VlmVertexId();
  else
    nextVertex = VlmVertexId( vertex.part, vertex.ring, vertex.vertex + 1 );
}

VlmCoordinateSequence VlmCurve::coordinateSequence() const
{
  VlmPointSequence pts;
  points( pts );
  return VlmCoordinateSequence() << ( VlmRingSequence() << pts );
}

VlmPoint VlmCurve::vertexAt( VlmVertexId id ) const
{
  VlmPoint v;
  VlmVertexId::VertexType type;
  pointAt( id.vertex, v, type );
  return v;
}

VlmCurve *VlmCurve::toCurveType() const
{
  return clone();
}

int VlmCurve::vertexCount( int part, int ring ) const
{
  Q_UNUSED( part )
  Q_UNUSED( ring )
  return numPoints();
}

int VlmCurve::ringCount( int part ) const
{
  return part == 0 ? 1 : 0;
}

int VlmCurve::partCount() const
{
  return 1;
}

VlmCurve *VlmCurve::segmentize( double tolerance, SegmentationToleranceType toleranceType ) const
{
  return curveToLine( tolerance, toleranceType );
}

VlmCurve::Orientation VlmCurve::orientation() const
{
  double a = 0.0;
  sumUpArea( a );
  // An area of zero counts as counterclockwise.
  return a < 0 ? Clockwise : CounterClockwise;
}

double VlmCurve::sinuosity() const
{
  const double d = straightDistance2d();
  // Closed curves have no straight distance to divide by. An open path (0 0, 3 0, 3 4) has length
  // 7 and distance 5, giving 1.4.
  if ( d == 0.0 )
    return std::numeric_limits<double>::quiet_NaN();
  return length() / d;
}

double VlmCurve::straightDistance2d() const
{
  return startPoint().distance( endPoint() );
}

int VlmCurve::childCount() const
{
  return numPoints();
}

VlmPoint VlmCurve::childPoint( int index ) const
{
  VlmPoint p;
  VlmVertexId::VertexType type;
  pointAt( index, p, type );
  return p;
}

void VlmCurve::clearCache() const
{
  mHasBBox = false;
  mBBox[0] = mBBox[1] = mBBox[2] = mBBox[3] = 0.0;
}

void VlmCurve::points( VlmPointSequence &pt ) const
{
  pt.clear();
  const int n = numPoints();
  for ( int i = 0; i < n; ++i )
  {
    VlmPoint p;
    VlmVertexId::VertexType type;
    // Nodes that pointAt() refuses are left out, so the result can be shorter than numPoints().
    if ( pointAt( i, p, type ) )
      pt << p;
  }
}
