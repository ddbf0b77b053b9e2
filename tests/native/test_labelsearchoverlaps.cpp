// The overlaps of the labeling search's candidates: kept label by label (labels of at most
// eight candidates) or candidate by candidate (a label of more), they must be the pairs that
// overlap, and FALP must choose the same candidates from either.

#include "vlmlabelsearch_p.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace
{
  struct Map
  {
    std::vector<int> candidates;   //!< per label
    std::vector<QRectF> bounds;    //!< per candidate
    std::vector<char> exact;       //!< per candidate
    std::vector<double> cost;      //!< per candidate
    std::vector<double> priority;  //!< per label
  };

  //! Labels at random points of a 200 x 200 square, each with up to \a most boxes around its point.
  Map randomMap( unsigned seed, int labels, int most )
  {
    std::mt19937 rng( seed );
    std::uniform_real_distribution<double> at( 0, 200 ), size( 4, 30 ), shift( -25, 25 );
    Map m;
    for ( int l = 0; l < labels; ++l )
    {
      const int k = 1 + static_cast<int>( rng() % static_cast<unsigned>( most ) );
      const double x = at( rng ), y = at( rng );
      m.candidates.push_back( k );
      m.priority.push_back( ( rng() % 3 ) / 10.0 );
      for ( int i = 0; i < k; ++i )
      {
        m.bounds.emplace_back( x + shift( rng ), y + shift( rng ), size( rng ), size( rng ) / 2 );
        // a few are not their bounds: the test of the engine decides for those
        m.exact.push_back( rng() % 5 != 0 );
        m.cost.push_back( 0.0001 + 0.1 * i );
      }
    }
    return m;
  }

  //! The engine's test for candidates that are not their bounds (here: every pair of the same parity).
  bool closeEnough( int a, int b )
  {
    return ( a + b ) % 2 == 0;
  }

  vlmlabelsearch::Problem build( const Map &m )
  {
    vlmlabelsearch::Problem p;
    int c = 0;
    for ( std::size_t l = 0; l < m.candidates.size(); ++l )
    {
      p.addLabel( vlmlabelsearch::missingLabelCost( m.priority[l], false ), m.priority[l] );
      for ( int i = 0; i < m.candidates[l]; ++i, ++c )
        p.addCandidate( m.cost[c] );
    }
    p.finish();
    p.buildOverlaps( m.bounds, m.exact, []( int a, int b ) { return closeEnough( a, b ); } );
    return p;
  }

  //! The overlapping pairs (a < b) by comparing every pair.
  std::set<std::pair<int, int>> bruteForce( const Map &m, const vlmlabelsearch::Problem &p )
  {
    std::set<std::pair<int, int>> out;
    const int n = static_cast<int>( m.bounds.size() );
    for ( int a = 0; a < n; ++a )
    {
      for ( int b = a + 1; b < n; ++b )
      {
        const QRectF &ra = m.bounds[a], &rb = m.bounds[b];
        const bool meet = ra.left() < rb.right() && rb.left() < ra.right() && ra.top() < rb.bottom() && rb.top() < ra.bottom();
        if ( p.label[a] != p.label[b] && meet && ( ( m.exact[a] && m.exact[b] ) || closeEnough( a, b ) ) )
          out.insert( std::make_pair( a, b ) );
      }
    }
    return out;
  }

  std::set<std::pair<int, int>> listed( const vlmlabelsearch::Problem &p )
  {
    std::set<std::pair<int, int>> out;
    for ( int c = 0; c < p.candidateCount(); ++c )
    {
      for ( int k = p.adjFirst[c]; k < p.adjFirst[c + 1]; ++k )
      {
        EXPECT_NE( p.label[p.adj[k]], p.label[c] );
        out.insert( std::make_pair( std::min( c, p.adj[k] ), std::max( c, p.adj[k] ) ) );
      }
    }
    return out;
  }

  //! Every overlap is listed both ways, once each.
  void expectSymmetric( const vlmlabelsearch::Problem &p )
  {
    std::multiset<std::pair<int, int>> directed;
    for ( int c = 0; c < p.candidateCount(); ++c )
      for ( int k = p.adjFirst[c]; k < p.adjFirst[c + 1]; ++k )
        directed.insert( std::make_pair( c, p.adj[k] ) );
    for ( const auto &e : directed )
    {
      EXPECT_EQ( directed.count( e ), 1u );
      EXPECT_EQ( directed.count( std::make_pair( e.second, e.first ) ), 1u );
    }
  }
}

class LabelSearchOverlaps : public ::testing::TestWithParam<unsigned>
{
};

TEST_P( LabelSearchOverlaps, ByLabelAndByCandidateAreThePairsThatOverlap )
{
  Map few = randomMap( GetParam(), 120, 8 );
  vlmlabelsearch::Problem byLabel = build( few );
  ASSERT_TRUE( byLabel.overlapsByLabel() );
  EXPECT_FALSE( byLabel.overlapsByCandidate() );
  const std::vector<int> falpByLabel = vlmlabelsearch::solve( byLabel, VlmLabelingEngineSettings::Falp );
  byLabel.listCandidateOverlaps();
  ASSERT_TRUE( byLabel.overlapsByCandidate() );
  const std::set<std::pair<int, int>> expected = bruteForce( few, byLabel );
  EXPECT_FALSE( expected.empty() );
  EXPECT_EQ( listed( byLabel ), expected );
  expectSymmetric( byLabel );

  // one more label of nine candidates, far from the others, keeps the overlaps candidate by candidate
  Map many = few;
  many.candidates.push_back( 9 );
  many.priority.push_back( 0 );
  for ( int i = 0; i < 9; ++i )
  {
    many.bounds.emplace_back( 1000 + i, 1000, 5, 5 );
    many.exact.push_back( 1 );
    many.cost.push_back( 0.0001 + 0.1 * i );
  }
  vlmlabelsearch::Problem byCandidate = build( many );
  EXPECT_FALSE( byCandidate.overlapsByLabel() );
  ASSERT_TRUE( byCandidate.overlapsByCandidate() );
  std::set<std::pair<int, int>> withExtra = bruteForce( many, byCandidate );
  EXPECT_EQ( listed( byCandidate ), withExtra );
  expectSymmetric( byCandidate );

  // FALP chooses the same either way (the far label takes its cheapest candidate)
  const std::vector<int> falpByCandidate = vlmlabelsearch::solve( byCandidate, VlmLabelingEngineSettings::Falp );
  ASSERT_EQ( falpByCandidate.size(), falpByLabel.size() + 1 );
  EXPECT_TRUE( std::equal( falpByLabel.begin(), falpByLabel.end(), falpByCandidate.begin() ) );
  EXPECT_EQ( falpByCandidate.back(), byCandidate.first[byCandidate.labelCount() - 1] );
  // and no two of its choices overlap
  for ( std::size_t a = 0; a < falpByLabel.size(); ++a )
    for ( std::size_t b = a + 1; b < falpByLabel.size(); ++b )
      if ( falpByLabel[a] >= 0 && falpByLabel[b] >= 0 )
        EXPECT_EQ( expected.count( std::make_pair( std::min( falpByLabel[a], falpByLabel[b] ), std::max( falpByLabel[a], falpByLabel[b] ) ) ), 0u );
}

INSTANTIATE_TEST_SUITE_P( Seeds, LabelSearchOverlaps, ::testing::Values( 1u, 2u, 3u, 17u ) );

// labels without candidates, and no labels at all
TEST( LabelSearchOverlaps, EmptyLabelsAndProblems )
{
  vlmlabelsearch::Problem none;
  none.finish();
  none.buildOverlaps( {}, {}, []( int, int ) { return true; } );
  EXPECT_TRUE( vlmlabelsearch::solve( none, VlmLabelingEngineSettings::Falp ).empty() );

  Map m = randomMap( 5, 10, 4 );
  m.candidates.insert( m.candidates.begin() + 3, 0 );
  m.priority.insert( m.priority.begin() + 3, 0.5 );
  vlmlabelsearch::Problem p = build( m );
  for ( VlmLabelingEngineSettings::Search method : { VlmLabelingEngineSettings::Falp, VlmLabelingEngineSettings::Chain, VlmLabelingEngineSettings::Popmusic_Tabu_Chain } )
  {
    const std::vector<int> solution = vlmlabelsearch::solve( p, method );
    ASSERT_EQ( solution.size(), m.candidates.size() );
    EXPECT_EQ( solution[3], -1 );
  }
  EXPECT_EQ( listed( p ), bruteForce( m, p ) );
}
