/*
 * Collects point features in one flat array, orders it in place as a KD-tree and answers rectangle
 * and radius queries from it. Both constructors fill a private object through add(), swap in an
 * empty one when the read check fails, then call build() before storing it in the const pointer d.
 * The tree has no node objects: sort() and search() must derive the same medians, axes and leaf
 * ranges from the indices alone.
 */
#include "vlmspatialindexkdbush.h"
#include "vlmfeaturereadcheck.h"
#include "vlmfeedback.h"

#include "vlmwkbtypes.h"

#include <algorithm>
#include <cmath>
#include <vector>

class VlmSpatialIndexKDBushPrivate
{
  public:
    // Compared with right - left, where both ends are inclusive, so a leaf holds up to 65 points.
    // sort() and search() must use the same limit.
    static constexpr size_t NODE_SIZE = 64;

    std::vector<VlmSpatialIndexKDBushData> points;

    void add( const VlmFeature &f )
    {
      if ( !f.hasGeometry() )
        return;
      const VlmGeometry g = f.geometry();
      if ( g.isEmpty() || VlmWkbTypes::flatType( g.wkbType() ) != VlmWkbTypes::Point )
        return;
      const VlmPointXY p = g.asPoint();
      // A NaN would break the strict weak ordering that std::nth_element requires of the
      // comparison in sort().
      if ( !std::isfinite( p.x() ) || !std::isfinite( p.y() ) )
        return;
      points.emplace_back( f.id(), p.x(), p.y() );
    }

    // Orders points[left, right] as a KD-tree: the median of each range splits it on the
    // axis of its depth; ranges of at most NODE_SIZE points stay unsorted leaves.
    void sort( size_t left, size_t right, int axis )
    {
      if ( right - left <= NODE_SIZE )
        return;
      const size_t m = ( left + right ) / 2;
      // Only position m gets its final point; equal coordinates can land on either side of it.
      std::nth_element( points.begin() + left, points.begin() + m, points.begin() + right + 1,
                        [axis]( const VlmSpatialIndexKDBushData &a, const VlmSpatialIndexKDBushData &b ) {
                          return axis == 0 ? a.x < b.x : a.y < b.y;
                        } );
      // m - 1 cannot underflow, since a range that gets here spans more than NODE_SIZE. For
      // indices 0 to 99, m is 49 and both halves are leaves.
      sort( left, m - 1, 1 - axis );
      sort( m + 1, right, 1 - axis );
    }

    // The box only prunes branches and inside decides each point, so the box must enclose
    // everything that inside accepts. Points are visited in tree order, not by id or distance.
    template<typename Inside, typename Visit>
    void search( double minX, double minY, double maxX, double maxY, Inside inside, Visit visit ) const
    {
      if ( points.empty() )
        return;
      struct Range
      {
        size_t left, right;
        int axis;
      };
      std::vector<Range> stack{ { 0, points.size() - 1, 0 } };
      while ( !stack.empty() )
      {
        const Range r = stack.back();
        stack.pop_back();
        if ( r.right - r.left <= NODE_SIZE )
        {
          for ( size_t i = r.left; i <= r.right; ++i )
            if ( inside( points[i] ) )
              visit( points[i] );
          continue;
        }
        const size_t m = ( r.left + r.right ) / 2;
        const VlmSpatialIndexKDBushData &p = points[m];
        if ( inside( p ) )
          visit( p );
        const double c = r.axis == 0 ? p.x : p.y;
        const double lo = r.axis == 0 ? minX : minY;
        const double hi = r.axis == 0 ? maxX : maxY;
        // Both tests include equality because points level with the median may lie in either half.
        if ( lo <= c )
          stack.push_back( { r.left, m - 1, 1 - r.axis } );
        if ( hi >= c )
          stack.push_back( { m + 1, r.right, 1 - r.axis } );
      }
    }

    void build()
    {
      // The size test also keeps size() - 1 from wrapping round for an empty index.
      if ( points.size() > 1 )
        sort( 0, points.size() - 1, 0 );
    }
};

VlmSpatialIndexKDBush::VlmSpatialIndexKDBush( VlmFeatureIterator &fi, VlmFeedback *feedback )
{
  auto data = std::make_shared<VlmSpatialIndexKDBushPrivate>();
  VlmFeature f;
  while ( !( feedback && feedback->isCanceled() ) && fi.nextFeature( f ) )
    data->add( f );
  // an index of the features that could be read is not an index of them all: it stays empty
  if ( !VlmFeatureReadCheck::finish( fi, nullptr, QObject::tr( "Building a spatial index" ) ) )
    data = std::make_shared<VlmSpatialIndexKDBushPrivate>();
  data->build();
  d = data;
}

VlmSpatialIndexKDBush::VlmSpatialIndexKDBush( const VlmFeatureSource &source, VlmFeedback *feedback )
{
  auto data = std::make_shared<VlmSpatialIndexKDBushPrivate>();
  VlmFeatureRequest request;
  request.setNoAttributes();
  VlmFeatureIterator fi = source.getFeatures( request );
  VlmFeature f;
  while ( !( feedback && feedback->isCanceled() ) && fi.nextFeature( f ) )
    data->add( f );
  if ( !VlmFeatureReadCheck::finish( fi, &source, QObject::tr( "Building a spatial index" ) ) )
    data = std::make_shared<VlmSpatialIndexKDBushPrivate>();
  data->build();
  d = data;
}

VlmSpatialIndexKDBush::~VlmSpatialIndexKDBush() = default;

QList<VlmSpatialIndexKDBushData> VlmSpatialIndexKDBush::intersects( const VlmRectangle &r ) const
{
  QList<VlmSpatialIndexKDBushData> result;
  const double x0 = r.xMinimum(), y0 = r.yMinimum(), x1 = r.xMaximum(), y1 = r.yMaximum();
  d->search( x0, y0, x1, y1,
             [&]( const VlmSpatialIndexKDBushData &p ) { return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1; },
             [&]( const VlmSpatialIndexKDBushData &p ) { result << p; } );
  return result;
}

QList<VlmSpatialIndexKDBushData> VlmSpatialIndexKDBush::within( const VlmPointXY &point, double radius ) const
{
  QList<VlmSpatialIndexKDBushData> result;
  // The negated form refuses a NaN radius as well as a negative one.
  if ( !( radius >= 0 ) )
    return result;
  const double x = point.x(), y = point.y(), r2 = radius * radius;
  // Searches the square around the circle, then tests squared distances: for radius 5 an offset of
  // (3, 4) gives 25 and is kept, while (4, 4) gives 32 and is not.
  d->search( x - radius, y - radius, x + radius, y + radius,
             [&]( const VlmSpatialIndexKDBushData &p ) {
               const double dx = p.x - x, dy = p.y - y;
               return dx * dx + dy * dy <= r2;
             },
             [&]( const VlmSpatialIndexKDBushData &p ) { result << p; } );
  return result;
}

quint64 VlmSpatialIndexKDBush::size() const
{
  return d->points.size();
}
