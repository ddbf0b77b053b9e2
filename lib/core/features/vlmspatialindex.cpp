/*
 * Keeps feature bounding boxes in a flat array and packs a static R-tree over them on demand.
 * Adding and deleting change only the entries and mark the tree dirty; the next search rebuilds
 * it, from the leaves up, before walking it. Nodes refer to their children by position, so entries
 * and levels must be reordered together. Searches, additions and deletions hold the mutex in the
 * shared data, since even a const search may reorder the entries. Copies of an index share that
 * data, so a change made through one shows in the others.
 */
#include "vlmspatialindex.h"
#include "vlmfeaturereadcheck.h"
#include "vlmfeedback.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSharedData>

#include <algorithm>
#include <cmath>
#include <queue>
#include <vector>

namespace
{
  struct Box
  {
    double xmin, ymin, xmax, ymax;
    double cx() const { return ( xmin + xmax ) * 0.5; }
    double cy() const { return ( ymin + ymax ) * 0.5; }
    bool intersects( const Box &o ) const
    {
      // Closed ranges: boxes spanning 0 to 1 and 1 to 2 intersect at 1.
      return xmin <= o.xmax && o.xmin <= xmax && ymin <= o.ymax && o.ymin <= ymax;
    }
    void expand( const Box &o )
    {
      xmin = std::min( xmin, o.xmin );
      ymin = std::min( ymin, o.ymin );
      xmax = std::max( xmax, o.xmax );
      ymax = std::max( ymax, o.ymax );
    }
    double squaredDistance( double x, double y ) const
    {
      // Zero when the point lies within the box's range on this axis. For x from 2 to 5 and a
      // point at 9, dx is 4; with dy 3 the result is 25. Leaving out the square root does not
      // change the order of distances.
      const double dx = x < xmin ? xmin - x : ( x > xmax ? x - xmax : 0 );
      const double dy = y < ymin ? ymin - y : ( y > ymax ? y - ymax : 0 );
      return dx * dx + dy * dy;
    }
  };

  struct Entry
  {
    Box box;
    VlmFeatureId id;
  };

  struct Node
  {
    Box box;
    int first; // first child: an entry (leaf level) or a node of the level below
    int count;
  };

  constexpr int NODE_CAPACITY = 16;

  // Packs `boxes` (given by index into `items`) into nodes of NODE_CAPACITY children with the
  // sort-tile-recursive order; reorders `order` so that the children of a node are adjacent.
  template<typename BoxOf>
  std::vector<Node> packLevel( std::vector<int> &order, BoxOf boxOf )
  {
    const size_t n = order.size();
    // For 1000 boxes this gives 63 nodes, 8 slices and 128 boxes per slice; the last slice holds
    // 104 and the last node 8.
    const size_t nodeCount = ( n + NODE_CAPACITY - 1 ) / NODE_CAPACITY;
    const size_t slices = std::max<size_t>( 1, static_cast<size_t>( std::ceil( std::sqrt( static_cast<double>( nodeCount ) ) ) ) );
    const size_t sliceSize = slices * NODE_CAPACITY;
    std::sort( order.begin(), order.end(), [&]( int a, int b ) { return boxOf( a ).cx() < boxOf( b ).cx(); } );
    for ( size_t s = 0; s < n; s += sliceSize )
    {
      auto begin = order.begin() + s;
      auto end = order.begin() + std::min( n, s + sliceSize );
      // The sort by x has cut vertical strips; sorting each strip by y makes its nodes compact
      // tiles instead of tall, thin ones that many queries would touch.
      std::sort( begin, end, [&]( int a, int b ) { return boxOf( a ).cy() < boxOf( b ).cy(); } );
    }
    std::vector<Node> nodes;
    nodes.reserve( nodeCount );
    for ( size_t i = 0; i < n; i += NODE_CAPACITY )
    {
      const int count = static_cast<int>( std::min<size_t>( NODE_CAPACITY, n - i ) );
      // The first child is a position in the sorted order, not an original index, so the caller
      // must rearrange the children in that order before using the nodes.
      Node node{ boxOf( order[i] ), static_cast<int>( i ), count };
      for ( int c = 1; c < count; ++c )
        node.box.expand( boxOf( order[i + c] ) );
      nodes.push_back( node );
    }
    return nodes;
  }
} // namespace

class VlmSpatialIndexData : public QSharedData
{
  public:
    VlmSpatialIndexData() = default;
    // A QMutex cannot be copied, so the new object gets its own. The levels are left out, and
    // dirty makes the first search pack them.
    VlmSpatialIndexData( const VlmSpatialIndexData &other ) : QSharedData( other ), entries( other.entries ), dirty( true ) {}

    mutable QMutex mutex;
    // Not in insertion order after a search, and one id may occur several times.
    std::vector<Entry> entries;
    // levels[0] are the leaves (children: entries), the last level holds the root nodes
    mutable std::vector<std::vector<Node>> levels;
    mutable bool dirty = true;

    // Packs the tree again when entries changed since the last search. Called with the lock.
    void build() const
    {
      if ( !dirty )
        return;
      dirty = false;
      levels.clear();
      // Leaves levels empty, which both searches test before they take the top level.
      if ( entries.empty() )
        return;
      auto &self = const_cast<VlmSpatialIndexData &>( *this );
      std::vector<int> order( entries.size() );
      for ( size_t i = 0; i < order.size(); ++i )
        order[i] = static_cast<int>( i );
      std::vector<Node> level = packLevel( order, [&]( int i ) -> const Box & { return entries[i].box; } );
      // store the entries in leaf order so that a leaf's children are adjacent
      std::vector<Entry> sorted;
      sorted.reserve( entries.size() );
      for ( int i : order )
        sorted.push_back( entries[i] );
      // Swapped only now, because packLevel() reads boxes by their old positions. The const_cast
      // is needed since searches are const and entries is not mutable.
      self.entries.swap( sorted );
      levels.push_back( std::move( level ) );
      // 1000 entries give 63 leaves, then 4 nodes, then 1 root. With 16 entries or fewer the
      // single leaf is already the root and the loop does not run.
      while ( levels.back().size() > 1 )
      {
        const std::vector<Node> &below = levels.back();
        std::vector<int> nodeOrder( below.size() );
        for ( size_t i = 0; i < nodeOrder.size(); ++i )
          nodeOrder[i] = static_cast<int>( i );
        std::vector<Node> upper = packLevel( nodeOrder, [&]( int i ) -> const Box & { return below[i].box; } );
        std::vector<Node> reordered;
        reordered.reserve( below.size() );
        // Moving a node carries its first and count along, so its links to the level beneath
        // remain valid.
        for ( int i : nodeOrder )
          reordered.push_back( below[i] );
        levels.back().swap( reordered );
        // This may reallocate levels and invalidate the reference below, so it has to come last in
        // the loop.
        levels.push_back( std::move( upper ) );
      }
    }
};

VlmSpatialIndex::VlmSpatialIndex() : d( new VlmSpatialIndexData ) {}
VlmSpatialIndex::VlmSpatialIndex( VlmFeatureIterator &fi, VlmFeedback *feedback ) : d( new VlmSpatialIndexData )
{
  VlmFeature f;
  // The result of addFeature() is ignored, so a feature without geometry is skipped and does not
  // fail the load.
  while ( !( feedback && feedback->isCanceled() ) && fi.nextFeature( f ) )
    VlmSpatialIndex::addFeature( f );
  // an index of the features that could be read is not an index of them all: it stays empty
  if ( !VlmFeatureReadCheck::finish( fi, nullptr, QObject::tr( "Building a spatial index" ) ) )
    d = new VlmSpatialIndexData;
}

VlmSpatialIndex::VlmSpatialIndex( const VlmFeatureSource &source, VlmFeedback *feedback ) : d( new VlmSpatialIndexData )
{
  VlmFeatureRequest request;
  // Only the id and the geometry's box are indexed, so attributes need not be read.
  request.setNoAttributes();
  VlmFeatureIterator fi = source.getFeatures( request );
  VlmFeature f;
  while ( !( feedback && feedback->isCanceled() ) && fi.nextFeature( f ) )
    VlmSpatialIndex::addFeature( f );
  if ( !VlmFeatureReadCheck::finish( fi, &source, QObject::tr( "Building a spatial index" ) ) )
    d = new VlmSpatialIndexData;
}

VlmSpatialIndex::VlmSpatialIndex( const VlmSpatialIndex &other ) = default;
VlmSpatialIndex &VlmSpatialIndex::operator=( const VlmSpatialIndex &other ) = default;
VlmSpatialIndex::~VlmSpatialIndex() = default;

bool VlmSpatialIndex::addFeature( VlmFeature &feature, VlmFeatureSink::Flags )
{
  if ( !feature.hasGeometry() || feature.geometry().isEmpty() )
    return false;
  return addFeature( feature.id(), feature.geometry().boundingBox() );
}

bool VlmSpatialIndex::addFeatures( QList<VlmFeature> &features, VlmFeatureSink::Flags flags )
{
  bool result = true;
  // addFeature() stands before the && so that the remaining features are still added after one has
  // failed.
  for ( VlmFeature &f : features )
    result = addFeature( f, flags ) && result;
  return result;
}

bool VlmSpatialIndex::addFeature( VlmFeatureId id, const VlmRectangle &bounds )
{
  const double v[4] = { bounds.xMinimum(), bounds.yMinimum(), bounds.xMaximum(), bounds.yMaximum() };
  // A NaN centre would break the strict ordering std::sort() requires in packLevel(), and a box
  // from minus to plus infinity has such a centre.
  for ( double c : v )
    if ( !std::isfinite( c ) )
      return false;
  QMutexLocker locker( &d->mutex );
  d->entries.push_back( Entry{ Box{ v[0], v[1], v[2], v[3] }, id } );
  // Packing waits for the next search, so a long run of additions costs one rebuild.
  d->dirty = true;
  return true;
}

bool VlmSpatialIndex::deleteFeature( const VlmFeature &feature )
{
  QMutexLocker locker( &d->mutex );
  const VlmFeatureId id = feature.id();
  // Matches by id alone, so the feature passed in needs no geometry. All entries are scanned, as
  // they are not ordered by id.
  const auto end = std::remove_if( d->entries.begin(), d->entries.end(), [id]( const Entry &e ) { return e.id == id; } );
  if ( end == d->entries.end() )
    return false;
  d->entries.erase( end, d->entries.end() );
  d->dirty = true;
  return true;
}

QList<VlmFeatureId> VlmSpatialIndex::intersects( const VlmRectangle &rectangle ) const
{
  QList<VlmFeatureId> result;
  const Box query{ rectangle.xMinimum(), rectangle.yMinimum(), rectangle.xMaximum(), rectangle.yMaximum() };
  // Held for the whole walk: a rebuild started by another thread would move entries and nodes
  // under it.
  QMutexLocker locker( &d->mutex );
  d->build();
  if ( d->levels.empty() )
    return result;
  // depth-first walk; a stack of (level, node index)
  std::vector<std::pair<int, int>> stack;
  const int top = static_cast<int>( d->levels.size() ) - 1;
  for ( int i = 0; i < static_cast<int>( d->levels[top].size() ); ++i )
    stack.emplace_back( top, i );
  while ( !stack.empty() )
  {
    const auto [level, idx] = stack.back();
    stack.pop_back();
    const Node &node = d->levels[level][idx];
    // A node's box covers all its children, so a miss rules out the entire subtree.
    if ( !node.box.intersects( query ) )
      continue;
    if ( level == 0 )
    {
      // Each entry is tested again, since a leaf box can overlap the query where none of its
      // entries do.
      for ( int c = node.first; c < node.first + node.count; ++c )
        if ( d->entries[c].box.intersects( query ) )
          result << d->entries[c].id;
    }
    else
    {
      for ( int c = node.first; c < node.first + node.count; ++c )
        stack.emplace_back( level - 1, c );
    }
  }
  // Ids come in the order of the walk, neither sorted nor in insertion order.
  return result;
}

QList<VlmFeatureId> VlmSpatialIndex::nearestNeighbor( const VlmPointXY &point, int neighbors ) const
{
  QList<VlmFeatureId> result;
  if ( neighbors <= 0 )
    return result;
  const double x = point.x();
  const double y = point.y();
  QMutexLocker locker( &d->mutex );
  d->build();
  if ( d->levels.empty() )
    return result;

  // best-first search: nodes and entries ordered by their distance to the point; level -1
  // marks an entry
  struct Candidate
  {
    double distance;
    int level;
    int index;
    // With std::greater this turns the priority queue, which normally yields the largest element,
    // into one that yields the nearest.
    bool operator>( const Candidate &o ) const { return distance > o.distance; }
  };
  std::priority_queue<Candidate, std::vector<Candidate>, std::greater<Candidate>> queue;
  const int top = static_cast<int>( d->levels.size() ) - 1;
  for ( int i = 0; i < static_cast<int>( d->levels[top].size() ); ++i )
    queue.push( Candidate{ d->levels[top][i].box.squaredDistance( x, y ), top, i } );
  // Stops early once enough ids are found; an index with fewer entries returns all of them.
  while ( !queue.empty() && result.size() < neighbors )
  {
    const Candidate c = queue.top();
    queue.pop();
    if ( c.level < 0 )
    {
      // Nothing still queued is nearer, because a node is never farther away than its children. A
      // node at squared distance 4 is opened before an entry at 9 is accepted, as it might hold
      // one at 5.
      result << d->entries[c.index].id;
      continue;
    }
    const Node &node = d->levels[c.level][c.index];
    for ( int k = node.first; k < node.first + node.count; ++k )
    {
      if ( c.level == 0 )
        queue.push( Candidate{ d->entries[k].box.squaredDistance( x, y ), -1, k } );
      else
        queue.push( Candidate{ d->levels[c.level - 1][k].box.squaredDistance( x, y ), c.level - 1, k } );
    }
  }
  return result;
}

int VlmSpatialIndex::refs() const
{
  // Read without the lock, so with other threads at work it is only a snapshot.
  return d->ref.loadRelaxed();
}
