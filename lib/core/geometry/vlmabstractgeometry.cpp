/*
 * Supplies the default behaviour of geometries, much of it built on one primitive: nextVertex(),
 * started with a default VlmVertexId and called until it returns false. Counting, emptiness, the
 * coordinate sequence, the centroid and the bounding box all come from that walk, so a subclass
 * gets them by implementing it. Conversion and naming depend on the type kept in mWkbType.
 */
#include "vlmabstractgeometry.h"

#include <limits>

#include "vlmpoint.h"
#include "vlmgeometryformat_p.h"
#include "vlmvertexiterator.h"
#include "vlmgeometrypartiterator.h"
#include "vlmgeometryconstpartiterator.h"

VlmVertexIterator VlmAbstractGeometry::vertices() const
{
  return VlmVertexIterator( this );
}

VlmGeometryPartIterator VlmAbstractGeometry::parts()
{
  return VlmGeometryPartIterator( this );
}

VlmGeometryConstPartIterator VlmAbstractGeometry::constParts() const
{
  return VlmGeometryConstPartIterator( this );
}

int VlmAbstractGeometry::nCoordinates() const
{
  int n = 0;
  VlmVertexId id;
  VlmPoint p;
  while ( nextVertex( id, p ) )
    ++n;
  return n;
}

VlmCoordinateSequence VlmAbstractGeometry::coordinateSequence() const
{
  // walks the vertex ids: a new part or ring starts whenever the id says so
  VlmCoordinateSequence seq;
  VlmVertexId id;
  VlmPoint p;
  // No real index may be -1: the first vertex has to differ from both values, or last() below
  // would be called on an empty sequence.
  int part = -1, ring = -1;
  while ( nextVertex( id, p ) )
  {
    if ( id.part != part )
    {
      seq.append( VlmRingSequence() );
      part = id.part;
      // Without this reset, ring 0 of part 1 would look like a continuation of ring 0 of part 0
      // and no ring would be opened for it.
      ring = -1;
    }
    if ( id.ring != ring )
    {
      seq.last().append( VlmPointSequence() );
      ring = id.ring;
    }
    seq.last().last().append( p );
  }
  return seq;
}

double VlmAbstractGeometry::length() const
{
  return 0.0;
}

double VlmAbstractGeometry::perimeter() const
{
  return 0.0;
}

double VlmAbstractGeometry::area() const
{
  return 0.0;
}

VlmPoint VlmAbstractGeometry::centroid() const
{
  // mean of the vertices; the surface and curve classes compute better ones
  double sx = 0, sy = 0;
  // Each visited vertex counts once, so a repeated closing vertex weighs double: (0,0), (2,0),
  // (2,2), (0,2), (0,0) averages to (0.8, 0.8).
  int n = 0;
  VlmVertexId id;
  VlmPoint p;
  while ( nextVertex( id, p ) )
  {
    sx += p.x();
    sy += p.y();
    ++n;
  }
  if ( n == 0 )
    return VlmPoint();
  return VlmPoint( sx / n, sy / n );
}

bool VlmAbstractGeometry::isEmpty() const
{
  VlmVertexId id;
  VlmPoint p;
  return !nextVertex( id, p );
}

bool VlmAbstractGeometry::hasCurvedSegments() const
{
  return false;
}

// Returns a plain copy that the caller owns; a class with curved segments has to override this.
VlmAbstractGeometry *VlmAbstractGeometry::segmentize( double tolerance, SegmentationToleranceType toleranceType ) const
{
  Q_UNUSED( tolerance )
  Q_UNUSED( toleranceType )
  return clone();
}

// Only the z and m dimensions can change; another base type is refused and the geometry left as it
// is. Added dimensions are filled with NaN. mWkbType is not assigned here, so the add and drop
// methods must update it.
bool VlmAbstractGeometry::convertTo( VlmWkbTypes::Type type )
{
  if ( type == mWkbType )
    return true;
  if ( VlmWkbTypes::flatType( type ) != VlmWkbTypes::flatType( mWkbType ) )
    return false;
  const bool needZ = VlmWkbTypes::hasZ( type );
  const bool needM = VlmWkbTypes::hasM( type );
  if ( !needZ )
    dropZValue();
  else if ( !is3D() )
    addZValue( std::numeric_limits<double>::quiet_NaN() );
  if ( !needM )
    dropMValue();
  else if ( !isMeasure() )
    addMValue( std::numeric_limits<double>::quiet_NaN() );
  return true;
}

void VlmAbstractGeometry::filterVertices( const std::function<bool( const VlmPoint & )> & )
{
}

void VlmAbstractGeometry::transformVertices( const std::function<VlmPoint( const VlmPoint & )> &transform )
{
  // every vertex moved through the geometry's own vertex walk (classes that keep their
  // vertices in arrays do it directly); the new positions are computed from the old ones first
  QVector<QPair<VlmVertexId, VlmPoint>> moves;
  VlmVertexId id;
  VlmPoint p;
  while ( nextVertex( id, p ) )
    moves << qMakePair( id, transform( p ) );
  for ( const auto &m : std::as_const( moves ) )
    moveVertex( m.first, m.second );
  clearCache();
}

QString VlmAbstractGeometry::wktTypeStr() const
{
  return VlmGeometryFormat::wktTypeName( mWkbType );
}

bool VlmAbstractGeometry::hasChildGeometries() const
{
  return VlmWkbTypes::isMultiType( mWkbType ) || dimension() == 2;
}

VlmPoint VlmAbstractGeometry::childPoint( int index ) const
{
  Q_UNUSED( index )
  return VlmPoint();
}

// Nothing is cached at this level. A class that caches values must override this so that
// transformVertices() discards them.
void VlmAbstractGeometry::clearCache() const
{
}

VlmRectangle VlmAbstractGeometry::calculateBoundingBox() const
{
  double xmin = std::numeric_limits<double>::max(), ymin = xmin;
  // Starts from the most negative double, since numeric_limits::min() is the smallest positive
  // normal value.
  double xmax = -xmin, ymax = -xmin;
  VlmVertexId id;
  VlmPoint p;
  bool any = false;
  while ( nextVertex( id, p ) )
  {
    // With the running value as first argument, a NaN coordinate compares false and leaves the
    // bound unchanged.
    xmin = std::min( xmin, p.x() );
    ymin = std::min( ymin, p.y() );
    xmax = std::max( xmax, p.x() );
    ymax = std::max( ymax, p.y() );
    any = true;
  }
  return any ? VlmRectangle( xmin, ymin, xmax, ymax ) : VlmRectangle();
}

void VlmAbstractGeometry::setZMTypeFromSubGeometry( const VlmAbstractGeometry *subgeom, VlmWkbTypes::Type baseGeomType )
{
  if ( !subgeom )
    return;
  // For example, a MultiPoint base with a child that has z but no m becomes MultiPointZ. A null
  // child leaves the type untouched.
  mWkbType = VlmWkbTypes::zmType( baseGeomType, subgeom->is3D(), subgeom->isMeasure() );
}
