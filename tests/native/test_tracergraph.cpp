// The planar graph of the tracer: noding, vertices and edges, and shortest paths between points
// on vertices and inside edges.

#include "vlmtracergraph_p.h"

#include <gtest/gtest.h>

namespace
{
  using Line = QVector<VlmPointXY>;

  Line line( std::initializer_list<std::pair<double, double>> pts )
  {
    Line l;
    for ( const auto &p : pts )
      l << VlmPointXY( p.first, p.second );
    return l;
  }

  // Sums the distances between neighbouring points; the loop starts at the second point, so an
  // empty line or a single point gives 0.
  double length( const Line &l )
  {
    double d = 0;
    for ( int i = 1; i < l.size(); ++i )
      d += l[i - 1].distance( l[i] );
    return d;
  }

  // a square ring from (0, 0) to (10, 10) with a diagonal from (0, 0) to (10, 10)
  VlmTracerGraph squareWithDiagonal( bool node = true )
  {
    // The diagonal meets the ring only at the ring's own corners (0, 0) and (10, 10), so the sides
    // stay whole and the route choices are easy to work out by hand.
    return VlmTracerGraph::build( { line( { { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 }, { 0, 0 } } ),
                                    line( { { 0, 0 }, { 10, 10 } } ) }, node );
  }
}

TEST( TracerGraph, EmptyGraphHasNoPoints )
{
  const VlmTracerGraph g = VlmTracerGraph::build( {}, true );
  EXPECT_EQ( g.vertexCount(), 0 );
  VlmTracerGraph::SearchError err;
  EXPECT_TRUE( g.shortestPath( VlmPointXY( 0, 0 ), VlmPointXY( 1, 1 ), err ).isEmpty() );
  // Neither point is on the graph; the first one is the one reported.
  EXPECT_EQ( err, VlmTracerGraph::FirstPointNotOnGraph );
}

TEST( TracerGraph, CrossingLinesAreNoded )
{
  // Starts as true so that the check below passes only if build() itself clears it.
  bool failed = true;
  const VlmTracerGraph g = VlmTracerGraph::build( { line( { { 0, 5 }, { 10, 5 } } ), line( { { 5, 0 }, { 5, 10 } } ) }, true, &failed );
  EXPECT_FALSE( failed );
  // Both lines are split at (5, 5): two halves each make 4 edges, and the four ends plus the
  // crossing make 5 vertices.
  EXPECT_EQ( g.edgeCount(), 4 );
  EXPECT_EQ( g.vertexCount(), 5 );
  // without noding the two lines do not meet
  const VlmTracerGraph raw = VlmTracerGraph::build( { line( { { 0, 5 }, { 10, 5 } } ), line( { { 5, 0 }, { 5, 10 } } ) }, false );
  EXPECT_EQ( raw.edgeCount(), 2 );
  VlmTracerGraph::SearchError err;
  EXPECT_TRUE( raw.shortestPath( VlmPointXY( 0, 5 ), VlmPointXY( 5, 0 ), err ).isEmpty() );
  // Both points are ends of lines and so on the graph, which is why the error is a missing path
  // and not a missing point.
  EXPECT_EQ( err, VlmTracerGraph::NoPath );
  const Line path = g.shortestPath( VlmPointXY( 0, 5 ), VlmPointXY( 5, 0 ), err );
  EXPECT_EQ( err, VlmTracerGraph::NoError );
  EXPECT_EQ( path, line( { { 0, 5 }, { 5, 5 }, { 5, 0 } } ) );
}

TEST( TracerGraph, ShortestPathBetweenVertices )
{
  const VlmTracerGraph g = squareWithDiagonal();
  VlmTracerGraph::SearchError err;
  Line path = g.shortestPath( VlmPointXY( 0, 0 ), VlmPointXY( 10, 10 ), err );
  EXPECT_EQ( err, VlmTracerGraph::NoError );
  // The diagonal is about 14.14 long, against 20 round two sides.
  EXPECT_EQ( path, line( { { 0, 0 }, { 10, 10 } } ) );
  path = g.shortestPath( VlmPointXY( 10, 10 ), VlmPointXY( 0, 0 ), err );
  EXPECT_EQ( path, line( { { 10, 10 }, { 0, 0 } } ) );
}

TEST( TracerGraph, PointsInsideEdges )
{
  const VlmTracerGraph g = squareWithDiagonal();
  VlmTracerGraph::SearchError err;
  // from the middle of the bottom side to the middle of the right side: round the corner
  Line path = g.shortestPath( VlmPointXY( 5, 0 ), VlmPointXY( 10, 5 ), err );
  EXPECT_EQ( err, VlmTracerGraph::NoError );
  // Round the corner is 5 + 5 = 10; the other way, back to (0, 0) and over the diagonal, is about
  // 24.14.
  EXPECT_EQ( path, line( { { 5, 0 }, { 10, 0 }, { 10, 5 } } ) );
  // two points of one edge: straight along it, in both directions
  path = g.shortestPath( VlmPointXY( 2, 0 ), VlmPointXY( 8, 0 ), err );
  EXPECT_EQ( path, line( { { 2, 0 }, { 8, 0 } } ) );
  // The ring is drawn up this side from (10, 0) to (10, 10), so this path runs against the drawn
  // direction.
  path = g.shortestPath( VlmPointXY( 10, 8 ), VlmPointXY( 10, 2 ), err );
  EXPECT_EQ( path, line( { { 10, 8 }, { 10, 2 } } ) );
  // from inside an edge to a vertex, through the diagonal
  path = g.shortestPath( VlmPointXY( 1, 0 ), VlmPointXY( 10, 10 ), err );
  EXPECT_EQ( path.first(), VlmPointXY( 1, 0 ) );
  EXPECT_EQ( path.last(), VlmPointXY( 10, 10 ) );
  // Back 1 to (0, 0) and then the diagonal is about 15.14, shorter than 9 + 10 = 19 along the
  // sides.
  EXPECT_NEAR( length( path ), 1 + std::sqrt( 200.0 ), 1e-9 );
}

TEST( TracerGraph, PointsOffTheGraph )
{
  const VlmTracerGraph g = squareWithDiagonal();
  VlmTracerGraph::SearchError err;
  EXPECT_TRUE( g.contains( VlmPointXY( 5, 5 ) ) );      // on the diagonal
  EXPECT_TRUE( g.contains( VlmPointXY( 10, 0 ) ) );
  EXPECT_FALSE( g.contains( VlmPointXY( 5, 6 ) ) );
  // The other point is a vertex in both searches below, so the error can come only from the point
  // that is off the graph.
  g.shortestPath( VlmPointXY( 5, 6 ), VlmPointXY( 0, 0 ), err );
  EXPECT_EQ( err, VlmTracerGraph::FirstPointNotOnGraph );
  g.shortestPath( VlmPointXY( 0, 0 ), VlmPointXY( 50, 50 ), err );
  EXPECT_EQ( err, VlmTracerGraph::SecondPointNotOnGraph );
}

TEST( TracerGraph, DisconnectedParts )
{
  const VlmTracerGraph g = VlmTracerGraph::build( { line( { { 0, 0 }, { 1, 0 } } ), line( { { 5, 5 }, { 6, 5 } } ) }, true );
  VlmTracerGraph::SearchError err;
  EXPECT_TRUE( g.shortestPath( VlmPointXY( 0, 0 ), VlmPointXY( 6, 5 ), err ).isEmpty() );
  EXPECT_EQ( err, VlmTracerGraph::NoPath );
  const Line same = g.shortestPath( VlmPointXY( 0.5, 0 ), VlmPointXY( 0.5, 0 ), err );
  EXPECT_EQ( err, VlmTracerGraph::NoError );
  // A path from a point to itself is that one point, not the empty line that a failed search
  // returns.
  EXPECT_EQ( same, line( { { 0.5, 0 } } ) );
}
