/*
 * Builds a graph from polylines and searches it for the shortest route between two points. build()
 * optionally splits the lines at crossings, then adds each piece as an edge whose end points are
 * merged with vertices within TOLERANCE. shortestPath() first places both points on a vertex or
 * inside an edge with locate(), then runs Dijkstra, treating points inside edges as temporary
 * nodes. The search leaves the stored graph unchanged, so one graph serves many searches.
 */
#include "vlmtracergraph_p.h"
#include "vlmgeometry.h"

#include <cmath>
#include <limits>
#include <queue>

namespace
{
  // Projects p on the segment and clamps the position to its ends. For a (0,0), b (10,0) and p
  // (12,3), t is 1.2, cut to 1, so closest is (10,0) and the squared distance 13. A segment of
  // zero length uses a.
  double segmentDistance2( const VlmPointXY &p, const VlmPointXY &a, const VlmPointXY &b, VlmPointXY &closest )
  {
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    const double l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ( ( p.x() - a.x() ) * dx + ( p.y() - a.y() ) * dy ) / l2 : 0.0;
    t = std::max( 0.0, std::min( 1.0, t ) );
    closest = VlmPointXY( a.x() + t * dx, a.y() + t * dy );
    return closest.sqrDist( p );
  }

  double polylineLength( const QVector<VlmPointXY> &coords )
  {
    double l = 0;
    for ( int i = 1; i < coords.size(); ++i )
      l += coords[i - 1].distance( coords[i] );
    return l;
  }
}

VlmTracerGraph VlmTracerGraph::build( const QVector<QVector<VlmPointXY>> &lines, bool node, bool *nodingFailed )
{
  if ( nodingFailed )
    *nodingFailed = false;
  QVector<QVector<VlmPointXY>> edges;
  if ( node && !lines.isEmpty() )
  {
    // the union of the lines splits them at every crossing
    QVector<VlmGeometry> geoms;
    geoms.reserve( lines.size() );
    for ( const QVector<VlmPointXY> &line : lines )
      if ( line.size() >= 2 )
        geoms << VlmGeometry::fromPolylineXY( line );
    const VlmGeometry noded = geoms.isEmpty() ? VlmGeometry() : VlmGeometry::unaryUnion( geoms );
    if ( noded.isNull() && !geoms.isEmpty() )
    {
      if ( nodingFailed )
        *nodingFailed = true;
      // Without the union the lines stay unsplit, so they connect where their end points meet, not
      // where they cross.
      edges = lines;
    }
    else if ( !noded.isNull() )
    {
      if ( noded.isMultipart() )
        edges = noded.asMultiPolyline();
      else
        edges << noded.asPolyline();
    }
  }
  else
    edges = lines;

  VlmTracerGraph g;
  // cells of the spatial hash: about the mean edge extent, so that a lookup reads few vertices
  double extent = 0;
  int n = 0;
  for ( const QVector<VlmPointXY> &e : edges )
  {
    if ( e.size() < 2 )
      continue;
    extent += std::max( std::fabs( e.last().x() - e.first().x() ), std::fabs( e.last().y() - e.first().y() ) );
    ++n;
  }
  // Must be set before the first addEdge(), because addVertex() divides by it. Edges spanning 10
  // by 4 and 6 by 20 give (10 + 20) / 2 = 15; if all edges end where they start, the sum is 0 and
  // 1.0 is used.
  g.mCellSize = n && extent > 0 ? extent / n : 1.0;
  for ( const QVector<VlmPointXY> &e : edges )
    if ( e.size() >= 2 )
      g.addEdge( e );
  return g;
}

int VlmTracerGraph::addVertex( const VlmPointXY &pt )
{
  const qint64 cx = static_cast<qint64>( std::floor( pt.x() / mCellSize ) );
  const qint64 cy = static_cast<qint64>( std::floor( pt.y() / mCellSize ) );
  // The neighbouring cells are read too, since two points within TOLERANCE can lie on either side
  // of a cell border.
  for ( qint64 ix = cx - 1; ix <= cx + 1; ++ix )
  {
    for ( qint64 iy = cy - 1; iy <= cy + 1; ++iy )
    {
      const auto it = mVertexCells.constFind( qMakePair( ix, iy ) );
      if ( it == mVertexCells.constEnd() )
        continue;
      for ( int v : it.value() )
        if ( mVertices[v].pt.sqrDist( pt ) <= TOLERANCE * TOLERANCE )
          return v;
    }
  }
  Vertex v;
  v.pt = pt;
  mVertices << v;
  mVertexCells[qMakePair( cx, cy )] << mVertices.size() - 1;
  return mVertices.size() - 1;
}

void VlmTracerGraph::addEdge( const QVector<VlmPointXY> &coords )
{
  Edge e;
  e.v1 = addVertex( coords.first() );
  e.v2 = addVertex( coords.last() );
  e.coords = coords;
  e.weight = polylineLength( coords );
  mEdges << e;
  mVertices[e.v1].edges << mEdges.size() - 1;
  // A closed edge is listed once at its single vertex.
  if ( e.v2 != e.v1 )
    mVertices[e.v2].edges << mEdges.size() - 1;
}

// Vertices are tried before edges, as a point on a vertex is also at distance zero from the edges
// ending there and would split them needlessly.
VlmTracerGraph::Location VlmTracerGraph::locate( const VlmPointXY &pt ) const
{
  Location loc;
  for ( int i = 0; i < mVertices.size(); ++i )
  {
    if ( mVertices[i].pt.sqrDist( pt ) <= TOLERANCE * TOLERANCE )
    {
      loc.vertex = i;
      loc.pt = mVertices[i].pt;
      return loc;
    }
  }
  double best = TOLERANCE * TOLERANCE;
  for ( int e = 0; e < mEdges.size(); ++e )
  {
    const QVector<VlmPointXY> &c = mEdges[e].coords;
    for ( int s = 0; s + 1 < c.size(); ++s )
    {
      VlmPointXY closest;
      const double d2 = segmentDistance2( pt, c[s], c[s + 1], closest );
      if ( d2 <= best )
      {
        best = d2;
        loc.edge = e;
        loc.segment = s;
        loc.pt = closest;
      }
    }
  }
  return loc;
}

bool VlmTracerGraph::contains( const VlmPointXY &pt ) const
{
  const Location loc = locate( pt );
  return loc.vertex >= 0 || loc.edge >= 0;
}

// The path starts and ends at the located positions on the graph, which may differ from p1 and p2
// by up to TOLERANCE.
QVector<VlmPointXY> VlmTracerGraph::shortestPath( const VlmPointXY &p1, const VlmPointXY &p2, SearchError &error ) const
{
  error = NoError;
  const Location l1 = locate( p1 );
  if ( l1.vertex < 0 && l1.edge < 0 )
  {
    error = FirstPointNotOnGraph;
    return {};
  }
  const Location l2 = locate( p2 );
  if ( l2.vertex < 0 && l2.edge < 0 )
  {
    error = SecondPointNotOnGraph;
    return {};
  }

  // Dijkstra over the vertices, with the two points as extra nodes (n and n + 1) when they lie
  // inside an edge: such a point splits its edge in two.
  const int n = mVertices.size();
  // With 5 vertices, 0 to 4 are real nodes, 5 is the first point and 6 the second.
  const int start = l1.vertex >= 0 ? l1.vertex : n;
  const int target = l2.vertex >= 0 ? l2.vertex : n + 1;

  struct Step
  {
    int to;
    double weight;
    QVector<VlmPointXY> coords; // from the node to `to`
  };
  // the two halves of an edge split at a located point
  auto halvesOf = [this]( const Location &l, QVector<VlmPointXY> &toV1, QVector<VlmPointXY> &toV2 ) {
    // For four points c0 to c3 and a location in segment 1, toV1 is pt, c1, c0 and toV2 is pt, c2,
    // c3.
    const QVector<VlmPointXY> &c = mEdges[l.edge].coords;
    toV1.clear();
    toV2.clear();
    toV1 << l.pt;
    for ( int i = l.segment; i >= 0; --i )
      toV1 << c[i];
    toV2 << l.pt;
    for ( int i = l.segment + 1; i < c.size(); ++i )
      toV2 << c[i];
  };
  auto reversed = []( QVector<VlmPointXY> v ) {
    std::reverse( v.begin(), v.end() );
    return v;
  };

  // the steps out of a node
  auto steps = [&]( int node ) {
    QVector<Step> out;
    if ( node < n )
    {
      for ( int e : mVertices[node].edges )
      {
        const Edge &edge = mEdges[e];
        const bool split1 = l1.edge == e && node != n;
        const bool split2 = l2.edge == e;
        if ( split1 || split2 )
        {
          // reach the split points on this edge instead of the far end
          for ( int k = 0; k < 2; ++k )
          {
            const Location &l = k == 0 ? l1 : l2;
            if ( l.edge != e || ( k == 0 && l1.vertex >= 0 ) || ( k == 1 && l2.vertex >= 0 ) )
              continue;
            QVector<VlmPointXY> toV1, toV2;
            halvesOf( l, toV1, toV2 );
            const int splitNode = k == 0 ? n : n + 1;
            if ( edge.v1 == node )
              out << Step { splitNode, polylineLength( toV1 ), reversed( toV1 ) };
            if ( edge.v2 == node )
              out << Step { splitNode, polylineLength( toV2 ), reversed( toV2 ) };
          }
          // The whole edge is not offered as well; a route across it passes through the split
          // node, which has steps to both ends.
          continue;
        }
        if ( edge.v1 == node )
          out << Step { edge.v2, edge.weight, edge.coords };
        // A closed edge would only lead back to the same node.
        if ( edge.v2 == node && edge.v1 != edge.v2 )
          out << Step { edge.v1, edge.weight, reversed( edge.coords ) };
      }
    }
    else
    {
      const Location &l = node == n ? l1 : l2;
      QVector<VlmPointXY> toV1, toV2;
      halvesOf( l, toV1, toV2 );
      const Edge &edge = mEdges[l.edge];
      out << Step { edge.v1, polylineLength( toV1 ), toV1 };
      out << Step { edge.v2, polylineLength( toV2 ), toV2 };
      // both points inside the same edge: straight along it
      const Location &other = node == n ? l2 : l1;
      if ( other.vertex < 0 && other.edge == l.edge )
      {
        QVector<VlmPointXY> direct;
        direct << l.pt;
        // Decides the direction along the edge, comparing distances from the segment's start when
        // both points share a segment. Going from segment 0 to segment 2 adds c1 and c2 in
        // between; the way back adds c2 and c1.
        if ( other.segment > l.segment || ( other.segment == l.segment && other.pt.sqrDist( edge.coords[l.segment] ) >= l.pt.sqrDist( edge.coords[l.segment] ) ) )
        {
          for ( int i = l.segment + 1; i <= other.segment; ++i )
            direct << edge.coords[i];
        }
        else
        {
          for ( int i = l.segment; i > other.segment; --i )
            direct << edge.coords[i];
        }
        direct << other.pt;
        out << Step { node == n ? n + 1 : n, polylineLength( direct ), direct };
      }
    }
    return out;
  };

  // Equal only when both points fall on the same vertex, since the extra nodes have different
  // numbers. The path is then a single point.
  if ( start == target )
    return QVector<VlmPointXY>() << ( l1.vertex >= 0 ? mVertices[start].pt : l1.pt );

  const int total = n + 2;
  QVector<double> dist( total, std::numeric_limits<double>::infinity() );
  QVector<int> previous( total, -1 );
  QVector<QVector<VlmPointXY>> arrival( total );
  using Entry = std::pair<double, int>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
  dist[start] = 0;
  queue.push( { 0.0, start } );
  while ( !queue.empty() )
  {
    const Entry top = queue.top();
    queue.pop();
    const int u = top.second;
    // A node is queued again whenever its distance improves, so older entries with a larger
    // distance are skipped.
    if ( top.first > dist[u] )
      continue;
    // Weights are lengths and never negative, so the target's distance is final once it is taken
    // from the queue.
    if ( u == target )
      break;
    for ( const Step &s : steps( u ) )
    {
      const double d = dist[u] + s.weight;
      if ( d < dist[s.to] )
      {
        dist[s.to] = d;
        previous[s.to] = u;
        arrival[s.to] = s.coords;
        queue.push( { d, s.to } );
      }
    }
  }
  if ( previous[target] < 0 )
  {
    error = NoPath;
    return {};
  }

  QVector<QVector<VlmPointXY>> stretches;
  // Follows the predecessors back from the target; prepending puts the stretches in travel order.
  for ( int v = target; v != start; v = previous[v] )
    stretches.prepend( arrival[v] );
  QVector<VlmPointXY> path;
  for ( const QVector<VlmPointXY> &stretch : stretches )
  {
    for ( const VlmPointXY &p : stretch )
    {
      // Neighbouring stretches share their joining node, so a point equal to the last one is
      // dropped.
      if ( path.isEmpty() || path.last().sqrDist( p ) > 0 )
        path << p;
    }
  }
  return path;
}
