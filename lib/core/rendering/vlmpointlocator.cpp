/*
 * Finds the vertices, edges and polygons of a vector layer near a point or inside a rectangle, for
 * snapping. The layer's geometries are copied, transformed to the destination system and kept next
 * to a spatial index of their boxes. A query first makes sure the index exists, then takes
 * candidates by box and measures them exactly against the stored geometries, so points, tolerances
 * and results are all in destination coordinates. Changes to the layer, the extent or the render
 * context throw away index and geometries together, and the next query builds them again.
 */
#include "vlmpointlocator.h"
#include "vlmfeaturereadcheck.h"
#include "vlmcoordinatetransform.h"
#include "vlmexception.h"
#include "vlmfeature.h"
#include "vlmfeatureiterator.h"
#include "vlmfeaturerequest.h"
#include "vlmgeometry.h"
#include "vlmrendercontext.h"
#include "vlmspatialindex.h"
#include "vlmvectorlayer.h"

#include <cmath>
#include <limits>

namespace
{
  //! Calls \a visit( vertexNumber, p1, p2 ) for every segment of \a geom, numbered as the geometry's vertices.
  template <typename F>
  void forEachSegment( const VlmGeometry &geom, F visit )
  {
    // The numbering runs on through all rings and parts, and the last vertex of a ring is counted
    // although no segment starts there. With two closed rings of 5 points each, the segments are
    // numbered 0 to 3 and 5 to 8.
    const VlmAbstractGeometry *g = geom.constGet();
    if ( !g )
      return;
    const VlmCoordinateSequence seq = g->coordinateSequence();
    int vertex = 0;
    for ( const VlmRingSequence &part : seq )
    {
      for ( const VlmPointSequence &ring : part )
      {
        for ( int i = 0; i < ring.size(); ++i )
        {
          if ( i + 1 < ring.size() )
            visit( vertex, VlmPointXY( ring[i].x(), ring[i].y() ), VlmPointXY( ring[i + 1].x(), ring[i + 1].y() ) );
          ++vertex;
        }
      }
    }
  }

  //! Clips the segment p1-p2 to \a r (Liang-Barsky); false when it lies outside.
  bool clipSegment( const VlmRectangle &r, VlmPointXY p1, VlmPointXY p2, VlmPointXY &c1, VlmPointXY &c2 )
  {
    // t0 and t1 bound the part of the segment still inside, as fractions of its length. For a
    // rectangle from 0 to 10 in both axes and a segment from (-5, 5) to (15, 5), the left side
    // raises t0 to 5 / 20 = 0.25 and the right side lowers t1 to 15 / 20 = 0.75, which gives (0,
    // 5) and (10, 5).
    double t0 = 0.0, t1 = 1.0;
    const double dx = p2.x() - p1.x();
    const double dy = p2.y() - p1.y();
    const double p[4] = { -dx, dx, -dy, dy };
    const double q[4] = { p1.x() - r.xMinimum(), r.xMaximum() - p1.x(), p1.y() - r.yMinimum(), r.yMaximum() - p1.y() };
    for ( int i = 0; i < 4; ++i )
    {
      // The segment runs parallel to this side, so there is no crossing to compute and a division
      // by zero is avoided. It is either wholly beyond the side or not limited by it.
      if ( p[i] == 0 )
      {
        if ( q[i] < 0 )
          return false;
      }
      else
      {
        const double t = q[i] / p[i];
        // A negative p means the segment enters across this side, which can only raise t0; a
        // positive one means it leaves, which can only lower t1. Once the two would cross, nothing
        // is left inside.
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
    }
    c1 = VlmPointXY( p1.x() + t0 * dx, p1.y() + t0 * dy );
    c2 = VlmPointXY( p1.x() + t1 * dx, p1.y() + t1 * dy );
    return true;
  }

  // Returns the squared distance, so callers must take the root before comparing it with a
  // tolerance. The projection of p is clamped to 0..1, which makes an end point the closest one
  // when p lies beyond it.
  double sqrDistToSegment( const VlmPointXY &p, const VlmPointXY &a, const VlmPointXY &b, VlmPointXY &closest )
  {
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    const double len2 = dx * dx + dy * dy;
    double t = 0.0;
    // A segment of zero length has no direction to project on; t stays 0 and a is the closest
    // point.
    if ( len2 > 0 )
      t = std::max( 0.0, std::min( 1.0, ( ( p.x() - a.x() ) * dx + ( p.y() - a.y() ) * dy ) / len2 ) );
    closest = VlmPointXY( a.x() + t * dx, a.y() + t * dy );
    const double ex = p.x() - closest.x();
    const double ey = p.y() - closest.y();
    return ex * ex + ey * ey;
  }
}

VlmPointLocator::Match::Match( VlmPointLocator::Type t, VlmVectorLayer *vl, VlmFeatureId fid, double dist, const VlmPointXY &pt, int vertexIndex, const VlmPointXY *edgePoints )
  : mType( t )
  , mDist( dist )
  , mPoint( pt )
  , mLayer( vl )
  , mLayerGuard( vl )
  , mFid( fid )
  , mVertexIndex( vertexIndex )
{
  // When given, edgePoints must hold two points, the start and end of the matched segment.
  if ( edgePoints )
  {
    mEdgePoints[0] = edgePoints[0];
    mEdgePoints[1] = edgePoints[1];
  }
}

// Copies the extent, so the caller's rectangle need not outlive the call. No index is built here;
// that waits for init() or the first query.
VlmPointLocator::VlmPointLocator( VlmVectorLayer *layer, const VlmCoordinateReferenceSystem &destinationCrs,
                                  const VlmCoordinateTransformContext &transformContext, const VlmRectangle *extent )
  : mLayer( layer )
  , mDestinationCrs( destinationCrs )
  , mTransformContext( transformContext )
  , mExtent( extent ? std::make_unique<VlmRectangle>( *extent ) : nullptr )
{
  if ( layer )
  {
    // Each of these signals drops the whole index, as the stored geometries are copies that do not
    // follow the layer.
    connect( layer, &VlmVectorLayer::featureAdded, this, &VlmPointLocator::onFeatureAdded );
    connect( layer, &VlmVectorLayer::featureDeleted, this, &VlmPointLocator::onFeatureDeleted );
    connect( layer, &VlmVectorLayer::geometryChanged, this, &VlmPointLocator::onGeometryChanged );
    connect( layer, &VlmMapLayer::dataChanged, this, &VlmPointLocator::onDataChanged );
  }
}

VlmPointLocator::~VlmPointLocator()
{
  destroyIndex();
}

VlmVectorLayer *VlmPointLocator::layer() const
{
  return mLayer.data();
}

VlmCoordinateReferenceSystem VlmPointLocator::destinationCrs() const
{
  return mDestinationCrs;
}

// The index holds only features that meet the old extent, so it cannot be reused for the new one.
void VlmPointLocator::setExtent( const VlmRectangle *extent )
{
  mExtent.reset( extent ? new VlmRectangle( *extent ) : nullptr );
  destroyIndex();
}

// Keeps a copy of the context, whose extent narrows what rebuildIndex() reads.
void VlmPointLocator::setRenderContext( const VlmRenderContext *context )
{
  mContext.reset( context ? new VlmRenderContext( *context ) : nullptr );
  destroyIndex();
}

// An existing index is kept as it is, whatever limit is passed now; the limit counts only when an
// index has to be built.
bool VlmPointLocator::init( int maxFeaturesToIndex )
{
  return hasIndex() ? true : rebuildIndex( maxFeaturesToIndex );
}

bool VlmPointLocator::hasIndex() const
{
  return mIndex != nullptr;
}

// The hash holds plain pointers, so the geometries have to be deleted before it is cleared.
void VlmPointLocator::destroyIndex()
{
  mIndex.reset();
  qDeleteAll( mGeoms );
  mGeoms.clear();
}

// Returns true only with a complete index; on a failure or when over the limit, none is left
// behind. A negative limit means no limit.
bool VlmPointLocator::rebuildIndex( int maxFeaturesToIndex )
{
  destroyIndex();
  VlmVectorLayer *vl = mLayer.data();
  if ( !vl )
    return false;
  // Cheap test before any feature is read. It looks at the whole layer, even when an extent would
  // leave fewer features to index.
  if ( maxFeaturesToIndex >= 0 && vl->featureCount() > maxFeaturesToIndex )
    return false;

  // Stays invalid when both systems are the same or one is unknown; coordinates are then used
  // unchanged.
  VlmCoordinateTransform ct;
  if ( mDestinationCrs.isValid() && vl->crs().isValid() && vl->crs() != mDestinationCrs )
    ct = VlmCoordinateTransform( vl->crs(), mDestinationCrs, mTransformContext );

  VlmFeatureRequest request;
  request.setNoAttributes();
  // limits are in the destination system; the request wants the layer's
  VlmRectangle limit;
  if ( mExtent )
    limit = *mExtent;
  if ( mContext && !mContext->extent().isNull() )
  {
    // the context's extent is the visible part of the layer, in the layer's system
    VlmRectangle visible = mContext->extent();
    if ( ct.isValid() )
    {
      try
      {
        visible = ct.transformBoundingBox( visible );
      }
      catch ( const VlmCsException & )
      {
      }
    }
    limit = limit.isNull() ? visible : limit.intersect( visible );
  }
  if ( !limit.isNull() )
  {
    VlmRectangle layerRect = limit;
    if ( ct.isValid() )
    {
      try
      {
        layerRect = ct.transformBoundingBox( limit, VlmCoordinateTransform::ReverseTransform );
      }
      catch ( const VlmCsException & )
      {
        // Without a usable rectangle the request is not narrowed, and the test against limit in
        // the loop does the selection.
        layerRect = VlmRectangle();
      }
    }
    if ( !layerRect.isNull() )
      request.setFilterRect( layerRect );
  }

  // Created before the loop, so a layer without usable features still counts as indexed and is not
  // read again at every query.
  mIndex = std::make_unique<VlmSpatialIndex>();
  VlmFeatureIterator it = vl->getFeatures( request );
  VlmFeature f;
  int indexed = 0;
  while ( it.nextFeature( f ) )
  {
    // an empty geometry has no box (its null rectangle is not the origin) and nothing to snap to
    if ( f.geometry().isEmpty() )
      continue;
    VlmGeometry geom = f.geometry();
    if ( ct.isValid() )
    {
      try
      {
        geom.transform( ct );
      }
      catch ( const VlmCsException & )
      {
        continue; // not representable in the destination system
      }
    }
    const VlmRectangle bbox = geom.boundingBox();
    if ( !bbox.isFinite() )
      continue;
    // The request filters with a rectangle in the layer's system, so the geometry itself is tested
    // again here in destination coordinates.
    if ( !limit.isNull() && !geom.intersects( limit ) )
      continue;
    // Counts only features that passed the tests above. With a limit of 100, the 101st ends the
    // build.
    if ( maxFeaturesToIndex >= 0 && ++indexed > maxFeaturesToIndex )
    {
      destroyIndex();
      return false;
    }
    // Box and geometry share the feature id, which is how queries get from a candidate to its
    // coordinates. The hash owns the copy until destroyIndex().
    mIndex->addFeature( f.id(), bbox );
    mGeoms.insert( f.id(), new VlmGeometry( geom ) );
  }
  // an index of the features that could be read would miss matches: there is none
  if ( !VlmFeatureReadCheck::finish( it, vl, QObject::tr( "Indexing the features for snapping" ) ) )
  {
    destroyIndex();
    return false;
  }
  return true;
}

// Queries call this first and return an empty result when it fails; a failed build is tried again
// by the next query.
bool VlmPointLocator::prepare()
{
  return hasIndex() || rebuildIndex();
}

// The index compares boxes only, so callers still have to test the geometry of each candidate.
QList<VlmFeatureId> VlmPointLocator::candidates( const VlmRectangle &rect ) const
{
  if ( !mIndex )
    return QList<VlmFeatureId>();
  return mIndex->intersects( rect );
}

VlmPointLocator::Match VlmPointLocator::nearestVertex( const VlmPointXY &point, double tolerance, MatchFilter *filter )
{
  // Written as a negation so that a NaN tolerance is refused along with negative ones.
  if ( !prepare() || !( tolerance >= 0 ) )
    return Match();
  const VlmRectangle rect( point.x() - tolerance, point.y() - tolerance, point.x() + tolerance, point.y() + tolerance );
  Match best;
  double bestDist = std::numeric_limits<double>::max();
  for ( VlmFeatureId fid : candidates( rect ) )
  {
    const VlmGeometry *geom = mGeoms.value( fid );
    if ( !geom )
      continue;
    const VlmAbstractGeometry *g = geom->constGet();
    const VlmCoordinateSequence seq = g->coordinateSequence();
    int vertex = 0;
    for ( const VlmRingSequence &part : seq )
      for ( const VlmPointSequence &ring : part )
        for ( const VlmPoint &pt : ring )
        {
          const double dist = std::sqrt( ( pt.x() - point.x() ) * ( pt.x() - point.x() ) + ( pt.y() - point.y() ) * ( pt.y() - point.y() ) );
          // The square around the point reaches further at its corners than the tolerance: with
          // 10, a vertex at offset (9, 9) is a candidate but lies about 12.7 away. At equal
          // distances the first vertex found stays.
          if ( dist <= tolerance && dist < bestDist )
          {
            const Match m( Vertex, mLayer.data(), fid, dist, VlmPointXY( pt.x(), pt.y() ), vertex );
            // The filter is asked only about a vertex that would improve the result, and a refused
            // one leaves bestDist alone, so a farther vertex can still win.
            if ( !filter || filter->acceptMatch( m ) )
            {
              best = m;
              bestDist = dist;
            }
          }
          // Counted for each vertex, near or not, to keep the index in step with the numbering of
          // forEachSegment().
          ++vertex;
        }
  }
  return best;
}

// The match carries the closest point on the segment, the index of the segment's first vertex and
// both of its end points.
VlmPointLocator::Match VlmPointLocator::nearestEdge( const VlmPointXY &point, double tolerance, MatchFilter *filter )
{
  if ( !prepare() || !( tolerance >= 0 ) )
    return Match();
  if ( mLayer && mLayer->geometryType() == VlmWkbTypes::PointGeometry )
    return Match();
  const VlmRectangle rect( point.x() - tolerance, point.y() - tolerance, point.x() + tolerance, point.y() + tolerance );
  Match best;
  double bestDist = std::numeric_limits<double>::max();
  for ( VlmFeatureId fid : candidates( rect ) )
  {
    const VlmGeometry *geom = mGeoms.value( fid );
    if ( !geom )
      continue;
    forEachSegment( *geom, [&]( int vertex, const VlmPointXY & a, const VlmPointXY & b )
    {
      VlmPointXY closest;
      const double dist = std::sqrt( sqrDistToSegment( point, a, b, closest ) );
      if ( dist <= tolerance && dist < bestDist )
      {
        const VlmPointXY edge[2] = { a, b };
        const Match m( Edge, mLayer.data(), fid, dist, closest, vertex, edge );
        if ( !filter || filter->acceptMatch( m ) )
        {
          best = m;
          bestDist = dist;
        }
      }
    } );
  }
  return best;
}

// A polygon containing the point wins over any edge, however near. Among several, the first one
// the filter accepts is returned, in the order the index gives them.
VlmPointLocator::Match VlmPointLocator::nearestArea( const VlmPointXY &point, double tolerance, MatchFilter *filter )
{
  if ( !prepare() )
    return Match();
  const MatchList inside = pointInPolygon( point );
  for ( const Match &m : inside )
  {
    if ( !filter || filter->acceptMatch( m ) )
      return m;
  }
  // outside every polygon: the nearest edge within the tolerance, as an edge match
  if ( tolerance == 0 )
    return Match();
  return nearestEdge( point, tolerance, filter );
}

// Returns every accepted segment that has a part inside the rectangle, including those that cross
// it with both ends outside.
VlmPointLocator::MatchList VlmPointLocator::edgesInRect( const VlmRectangle &rect, MatchFilter *filter )
{
  MatchList result;
  if ( !prepare() || rect.isNull() || !rect.isFinite() )
    return result;
  if ( mLayer && mLayer->geometryType() == VlmWkbTypes::PointGeometry )
    return result;
  for ( VlmFeatureId fid : candidates( rect ) )
  {
    const VlmGeometry *geom = mGeoms.value( fid );
    if ( !geom )
      continue;
    forEachSegment( *geom, [&]( int vertex, const VlmPointXY & a, const VlmPointXY & b )
    {
      VlmPointXY c1, c2;
      if ( !clipSegment( rect, a, b, c1, c2 ) )
        return;
      const VlmPointXY edge[2] = { a, b };
      // The match point is the middle of the clipped part, so it lies in the rectangle even if the
      // middle of the whole segment does not. The distance is reported as 0.
      const VlmPointXY mid( ( c1.x() + c2.x() ) / 2.0, ( c1.y() + c2.y() ) / 2.0 );
      const Match m( Edge, mLayer.data(), fid, 0, mid, vertex, edge );
      if ( !filter || filter->acceptMatch( m ) )
        result << m;
    } );
  }
  return result;
}

VlmPointLocator::MatchList VlmPointLocator::edgesInRect( const VlmPointXY &point, double tolerance, MatchFilter *filter )
{
  return edgesInRect( VlmRectangle( point.x() - tolerance, point.y() - tolerance, point.x() + tolerance, point.y() + tolerance ), filter );
}

// Returns all polygons that contain the point, so overlapping ones each give a match; other
// geometry types give none.
VlmPointLocator::MatchList VlmPointLocator::pointInPolygon( const VlmPointXY &point )
{
  MatchList result;
  if ( !prepare() )
    return result;
  if ( !mLayer || mLayer->geometryType() != VlmWkbTypes::PolygonGeometry )
    return result;
  // A rectangle of zero size picks the features whose box covers the point.
  const VlmRectangle rect( point.x(), point.y(), point.x(), point.y() );
  for ( VlmFeatureId fid : candidates( rect ) )
  {
    const VlmGeometry *geom = mGeoms.value( fid );
    if ( geom && geom->contains( &point ) )
      result << Match( Area, mLayer.data(), fid, 0, point );
  }
  return result;
}

void VlmPointLocator::onFeatureAdded( VlmFeatureId )
{
  destroyIndex();
}

void VlmPointLocator::onFeatureDeleted( VlmFeatureId )
{
  destroyIndex();
}

void VlmPointLocator::onGeometryChanged( VlmFeatureId )
{
  destroyIndex();
}

// Drops everything, since this signal does not say which features changed.
void VlmPointLocator::onDataChanged()
{
  destroyIndex();
}
