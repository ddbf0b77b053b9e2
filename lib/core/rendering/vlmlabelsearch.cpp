#include "vlmlabelsearch_p.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <unordered_map>

#if defined( __SSE2__ )
#include <emmintrin.h>
#endif

namespace vlmlabelsearch
{
  namespace
  {
    //! Changes of the objective smaller than this are no improvement (sums of costs round).
    constexpr double EPS = 1e-6;

    /**
     * A solution with, for every candidate, the number of chosen candidates that overlap
     * it, the exclusive or of their labels (the label itself when there is one), and what
     * leaving all of them out would change in the objective.
     */
    class State
    {
      public:
        explicit State( const Problem &problem )
          : p( problem )
          , sol( problem.labelCount(), -1 )
          , blockers( problem.candidateCount(), 0 )
          , blockerXor( problem.candidateCount(), 0 )
          , ejectGain( problem.candidateCount(), 0.0 )
        {}

        double current( int l ) const { return sol[l] < 0 ? p.missing[l] : p.cost[sol[l]]; }

        //! Gives label \a l the candidate \a c (-1: leaves it out), without looking at overlaps.
        void assign( int l, int c )
        {
          const int old = sol[l];
          if ( old == c )
            return;
          if ( old >= 0 )
          {
            const double gain = p.missing[l] - p.cost[old];
            for ( int k = p.adjFirst[old]; k < p.adjFirst[old + 1]; ++k )
            {
              const int d = p.adj[k];
              --blockers[d];
              blockerXor[d] ^= l;
              ejectGain[d] -= gain;
            }
          }
          sol[l] = c;
          if ( c >= 0 )
          {
            const double gain = p.missing[l] - p.cost[c];
            for ( int k = p.adjFirst[c]; k < p.adjFirst[c + 1]; ++k )
            {
              const int d = p.adj[k];
              ++blockers[d];
              blockerXor[d] ^= l;
              ejectGain[d] += gain;
            }
          }
        }

        //! The labels whose chosen candidates overlap candidate \a c.
        void blockersOf( int c, std::vector<int> &out ) const
        {
          out.clear();
          if ( blockers[c] == 1 )
          {
            out.push_back( blockerXor[c] );
            return;
          }
          for ( int k = p.adjFirst[c]; k < p.adjFirst[c + 1] && static_cast<int>( out.size() ) < blockers[c]; ++k )
          {
            const int d = p.adj[k];
            if ( sol[p.label[d]] == d )
              out.push_back( p.label[d] );
          }
        }

        //! The exact change of the objective when label \a l takes \a c and its blockers are left out.
        double moveDelta( int l, int c, std::vector<int> &scratch ) const
        {
          double delta = p.cost[c] - current( l );
          blockersOf( c, scratch );
          for ( int q : scratch )
            delta += p.missing[q] - p.cost[sol[q]];
          return delta;
        }

        //! Label \a l takes \a c; the labels it overlaps are left out.
        void move( int l, int c, std::vector<int> &scratch )
        {
          blockersOf( c, scratch );
          for ( int q : scratch )
            assign( q, -1 );
          assign( l, c );
        }

        const Problem &p;
        std::vector<int> sol;
        std::vector<int> blockers;
        std::vector<int> blockerXor;
        std::vector<double> ejectGain;
    };

    // --- FALP ---------------------------------------------------------------------------

    /**
     * The overlaps as FALP goes through them, listed candidate by candidate: the number of a
     * candidate's overlaps, the candidates it overlaps, and for the candidates that close
     * together each overlap with a candidate that stays open.
     */
    struct CandidateLists
    {
      explicit CandidateLists( const Problem &problem )
        : p( problem )
      {}
      //! The number of overlaps of every candidate.
      void degrees( std::vector<int> &out ) const
      {
        out.resize( p.candidateCount() );
        for ( int c = 0; c < p.candidateCount(); ++c )
          out[c] = p.adjFirst[c + 1] - p.adjFirst[c];
      }
      void closed( int ) {}
      template <class F> void overlapping( int c, F f ) const
      {
        for ( int k = p.adjFirst[c]; k < p.adjFirst[c + 1]; ++k )
          f( p.adj[k] );
      }
      template <class Open, class F> void openOverlaps( const std::vector<int> &closing, Open isOpen, F f ) const
      {
        for ( int x : closing )
        {
          for ( int k = p.adjFirst[x]; k < p.adjFirst[x + 1]; ++k )
          {
            if ( isOpen( p.adj[k] ) )
              f( p.adj[k] );
          }
        }
      }
      const Problem &p;
    };

    constexpr std::uint64_t MASK_ROW = ( std::uint64_t( 1 ) << Problem::MASK_CANDIDATES ) - 1;
    static_assert( Problem::MASK_CANDIDATES == 8, "a pair of labels' mask is one word of 8 x 8 bits" );

    //! The mask of a pair of labels seen from the other label (bit 8 i + j to bit 8 j + i).
    std::uint64_t transposed( std::uint64_t x )
    {
      std::uint64_t t = ( x ^ ( x >> 7 ) ) & 0x00AA00AA00AA00AAULL;
      x = x ^ t ^ ( t << 7 );
      t = ( x ^ ( x >> 14 ) ) & 0x0000CCCC0000CCCCULL;
      x = x ^ t ^ ( t << 14 );
      t = ( x ^ ( x >> 28 ) ) & 0x00000000F0F0F0F0ULL;
      x = x ^ t ^ ( t << 28 );
      return x;
    }

    //! The number of candidates in each row of a mask (a table: the library is built for processors without a bit count instruction).
    struct RowCounts
    {
      unsigned char count[MASK_ROW + 1];
      constexpr RowCounts()
        : count()
      {
        for ( unsigned r = 1; r <= MASK_ROW; ++r )
          count[r] = static_cast<unsigned char>( count[r >> 1] + ( r & 1 ) );
      }
    };
    constexpr RowCounts ROW_COUNTS;

    /**
     * The overlaps as FALP goes through them, kept label by label, with the candidates of
     * each label that are still open: a label whose candidates are all closed is passed over
     * at once, and the candidates of one label that close together go through the label's
     * neighbours once.
     */
    struct LabelMasks
    {
      explicit LabelMasks( const Problem &problem )
        : p( problem )
        , open( problem.labelCount() )
      {
        for ( int l = 0; l < p.labelCount(); ++l )
          open[l] = static_cast<unsigned>( MASK_ROW >> ( Problem::MASK_CANDIDATES - ( p.first[l + 1] - p.first[l] ) ) );
      }
      /**
       * The number of overlaps of every candidate: a label's masks are summed row by row, the
       * bits of each row (a byte) counted in place, all rows at once; a byte holds the sums of
       * up to 31 masks (31 x 8 < 256) before it is added to the counts.
       */
      void degrees( std::vector<int> &out ) const
      {
        out.assign( p.candidateCount(), 0 );
        const std::uint64_t *mask = p.nbMask.data();
        for ( int l = 0; l < p.labelCount(); ++l )
        {
          int *count = out.data() + p.first[l];
          const int rows = p.first[l + 1] - p.first[l];
          const int end = p.nbFirst[l + 1];
          for ( int k = p.nbFirst[l]; k < end; )
          {
            std::uint64_t sum = 0;
            for ( const int stop = std::min( end, k + 31 ); k < stop; ++k )
            {
              std::uint64_t x = mask[k];
              x = x - ( ( x >> 1 ) & 0x5555555555555555ULL );
              x = ( x & 0x3333333333333333ULL ) + ( ( x >> 2 ) & 0x3333333333333333ULL );
              sum += ( x + ( x >> 4 ) ) & 0x0F0F0F0F0F0F0F0FULL;
            }
            for ( int i = 0; i < rows; ++i )
              count[i] += static_cast<int>( ( sum >> ( Problem::MASK_CANDIDATES * i ) ) & 0xFF );
          }
        }
      }
      void closed( int c )
      {
        const int l = p.label[c];
        open[l] &= ~( 1u << ( c - p.first[l] ) );
      }
      template <class F> void overlapping( int c, F f ) const
      {
        const int l = p.label[c];
        const int shift = Problem::MASK_CANDIDATES * ( c - p.first[l] );
        for ( int k = p.nbFirst[l]; k < p.nbFirst[l + 1]; ++k )
        {
          unsigned row = static_cast<unsigned>( ( p.nbMask[k] >> shift ) & MASK_ROW ) & open[p.nbLabel[k]];
          const int base = p.first[p.nbLabel[k]];
          while ( row )
          {
            f( base + __builtin_ctz( row ) );
            row &= row - 1;
          }
        }
      }
      template <class Open, class F> void openOverlaps( const std::vector<int> &closing, Open, F f ) const
      {
        // the closing candidates come label by label (the arrays are read through local
        // pointers: \a f writes ints, which the compiler would otherwise read them again after)
        const int *label = p.label.data();
        const int *first = p.first.data();
        const int *nbFirst = p.nbFirst.data();
        const int *nbLabel = p.nbLabel.data();
        const std::uint64_t *nbMask = p.nbMask.data();
        const unsigned *openOf = open.data();
        for ( std::size_t i = 0; i < closing.size(); )
        {
          const int x = label[closing[i]];
          unsigned set = 0;
          for ( ; i < closing.size() && label[closing[i]] == x; ++i )
            set |= 1u << ( closing[i] - first[x] );
          const int end = nbFirst[x + 1];
          for ( int k = nbFirst[x]; k < end; ++k )
          {
            const int m = nbLabel[k];
            const unsigned stillOpen = openOf[m];
            if ( !stillOpen )
              continue;
            const std::uint64_t mask = nbMask[k];
            const int base = first[m];
            for ( unsigned s = set; s; s &= s - 1 )
            {
              unsigned row = static_cast<unsigned>( mask >> ( Problem::MASK_CANDIDATES * __builtin_ctz( s ) ) ) & stillOpen;
              while ( row )
              {
                f( base + __builtin_ctz( row ) );
                row &= row - 1;
              }
            }
          }
        }
      }
      const Problem &p;
      std::vector<unsigned> open;
    };

    /**
     * The candidates by cost, then higher priority, then index. Maps have few distinct costs
     * and priorities (the ranks of the positions around points, the layers' priorities):
     * the candidates are counted into the groups of equal cost and priority, which are
     * sorted; with many groups the candidates are sorted themselves.
     */
    std::vector<int> rankOrder( const Problem &p )
    {
      const int n = p.candidateCount();
      struct Key
      {
        double cost;
        double priority;
        bool operator<( const Key &o ) const { return cost != o.cost ? cost < o.cost : priority > o.priority; }
      };
      // (exact bits as the group's name: -0 is made 0, and a cost that is not a number takes the sort)
      auto bits = []( double v, bool & ok )
      {
        ok = ok && !std::isnan( v );
        std::uint64_t b;
        v = v == 0 ? 0.0 : v;
        std::memcpy( &b, &v, sizeof b );
        return b;
      };
      constexpr std::size_t MAX_GROUPS = 1024;
      struct Bits
      {
        std::uint64_t cost;
        std::uint64_t priority;
        bool operator==( const Bits &o ) const { return cost == o.cost && priority == o.priority; }
      };
      struct Hash
      {
        std::size_t operator()( const Bits &b ) const { return std::hash<std::uint64_t>()( b.cost * 0x9E3779B97F4A7C15ULL ^ b.priority ); }
      };
      std::unordered_map<Bits, int, Hash> groupOf;
      std::vector<Key> groups;
      std::vector<int> group( n );
      bool ok = true;
      for ( int c = 0; c < n && ok; ++c )
      {
        const double priority = p.priority[p.label[c]];
        const Bits b{ bits( p.cost[c], ok ), bits( priority, ok ) };
        const auto inserted = groupOf.emplace( b, static_cast<int>( groups.size() ) );
        if ( inserted.second )
        {
          groups.push_back( Key{ p.cost[c], priority } );
          ok = ok && groups.size() <= MAX_GROUPS;
        }
        group[c] = inserted.first->second;
      }
      std::vector<int> byRank( n );
      if ( !ok )
      {
        // sorted on copies of the cost and priority, not through the candidate's index
        struct Rank
        {
          double cost;
          double priority;
          int cand;
        };
        std::vector<Rank> ranks( n );
        for ( int c = 0; c < n; ++c )
          ranks[c] = Rank{ p.cost[c], p.priority[p.label[c]], c };
        std::sort( ranks.begin(), ranks.end(), []( const Rank & a, const Rank & b )
        {
          if ( a.cost != b.cost )
            return a.cost < b.cost;
          if ( a.priority != b.priority )
            return a.priority > b.priority;
          return a.cand < b.cand;
        } );
        for ( int r = 0; r < n; ++r )
          byRank[r] = ranks[r].cand;
        return byRank;
      }
      std::vector<int> sortedGroups( groups.size() );
      for ( std::size_t g = 0; g < groups.size(); ++g )
        sortedGroups[g] = static_cast<int>( g );
      std::sort( sortedGroups.begin(), sortedGroups.end(), [&]( int a, int b ) { return groups[a] < groups[b]; } );
      // each group's first rank; within a group the candidates keep their order
      std::vector<int> start( groups.size() + 1, 0 );
      for ( int c = 0; c < n; ++c )
        ++start[group[c] + 1];
      std::vector<int> at( groups.size() );
      int next = 0;
      for ( int g : sortedGroups )
      {
        at[g] = next;
        next += start[g + 1];
      }
      for ( int c = 0; c < n; ++c )
        byRank[at[group[c]]++] = c;
      return byRank;
    }

    /**
     * The fast greedy algorithm: the open candidate with the fewest overlaps with other open
     * candidates is placed (ties: lower cost, then higher priority, then the earlier label),
     * and every candidate it overlaps and every other candidate of its label is closed; the
     * counts of the remaining candidates follow. Ends when no candidate is open. \a g goes
     * through the overlaps (CandidateLists or LabelMasks); which candidates are placed does
     * not depend on it.
     */
    template <class Graph>
    std::vector<int> falp( const Problem &p, Graph g )
    {
      const int n = p.candidateCount();
      // the key of a candidate: its open overlaps, then its rank by cost, priority and order
      const std::vector<int> byRank = rankOrder( p );
      std::vector<int> degree;
      g.degrees( degree );
      std::vector<std::uint64_t> key( n );
      for ( int r = 0; r < n; ++r )
      {
        const int c = byRank[r];
        key[c] = ( static_cast<std::uint64_t>( degree[c] ) << 32 ) | static_cast<std::uint64_t>( r );
      }
      // an indexed binary heap of (key, candidate); keys only decrease while in it
      struct Entry
      {
        std::uint64_t key;
        int cand;
      };
      std::vector<Entry> heap( n );
      std::vector<int> pos( n );
      for ( int r = 0; r < n; ++r )
      {
        heap[r] = Entry{ key[byRank[r]], byRank[r] };
        pos[byRank[r]] = r;
      }
      int size = n;
      auto siftUp = [&]( int i )
      {
        const Entry e = heap[i];
        while ( i > 0 )
        {
          const int parent = ( i - 1 ) / 2;
          if ( heap[parent].key <= e.key )
            break;
          heap[i] = heap[parent];
          pos[heap[i].cand] = i;
          i = parent;
        }
        heap[i] = e;
        pos[e.cand] = i;
      };
      auto siftDown = [&]( int i )
      {
        const Entry e = heap[i];
        for ( ;; )
        {
          int child = 2 * i + 1;
          if ( child >= size )
            break;
          if ( child + 1 < size && heap[child + 1].key < heap[child].key )
            ++child;
          if ( heap[child].key >= e.key )
            break;
          heap[i] = heap[child];
          pos[heap[i].cand] = i;
          i = child;
        }
        heap[i] = e;
        pos[e.cand] = i;
      };
      for ( int i = n / 2 - 1; i >= 0; --i )
        siftDown( i );
      std::vector<char> open( n, 1 );
      auto remove = [&]( int c )
      {
        open[c] = 0;
        g.closed( c );
        const int i = pos[c];
        --size;
        if ( i != size )
        {
          heap[i] = heap[size];
          pos[heap[i].cand] = i;
          if ( i > 0 && heap[i].key < heap[( i - 1 ) / 2].key )
            siftUp( i );
          else
            siftDown( i );
        }
      };
      std::vector<int> sol( p.labelCount(), -1 );
      std::vector<int> closing, touched;
      std::vector<int> lost( n, 0 );
      while ( size > 0 )
      {
        const int c = heap[0].cand;
        const int l = p.label[c];
        sol[l] = c;
        // the candidate, the others of its label and those it overlaps close together; then
        // the candidates that stay open lose them from their counts
        closing.clear();
        for ( int s = p.first[l]; s < p.first[l + 1]; ++s )
        {
          if ( open[s] )
          {
            remove( s );
            closing.push_back( s );
          }
        }
        g.overlapping( c, [&]( int d )
        {
          if ( open[d] )
          {
            remove( d );
            closing.push_back( d );
          }
        } );
        // the counts first, then each candidate moves up the heap once (keys are unique, so
        // the order in which they move does not change which candidate comes first)
        touched.clear();
        g.openOverlaps( closing, [&]( int d ) { return open[d] != 0; }, [&]( int d )
        {
          if ( lost[d] == 0 )
            touched.push_back( d );
          ++lost[d];
        } );
        for ( int d : touched )
        {
          const int at = pos[d];
          heap[at].key -= static_cast<std::uint64_t>( lost[d] ) << 32;
          lost[d] = 0;
          siftUp( at );
        }
      }
      return sol;
    }

    // --- chains ---------------------------------------------------------------------------

    /**
     * Chains of moves: a label takes another candidate, the one label that this candidate
     * overlaps is left out and looks in turn for another candidate, and so on, up to a
     * bounded length; every prefix of the chain is a solution without overlaps (its last
     * ejected label left out). A chain may also end with a candidate that overlaps several
     * labels, all left out. The best chain from a seed is kept when it lowers the
     * objective.
     */
    class ChainSearch
    {
      public:
        ChainSearch( State &state, int maxLength, int budget )
          : s( state )
          , p( state.p )
          , mMaxLength( maxLength )
          , mBudget( budget )
          , mTouched( state.p.labelCount(), 0 )
        {}

        //! Limits the labels that a chain may move to those with \a stamps[l] == \a stamp (null: any).
        void restrict( const std::vector<int> *stamps, int stamp )
        {
          mAllowed = stamps;
          mAllowedStamp = stamp;
        }

        //! Whether the label is missing or could take a cheaper candidate.
        bool worthImproving( int l ) const
        {
          if ( p.first[l] == p.first[l + 1] )
            return false;
          return s.sol[l] < 0 || p.cost[s.sol[l]] > p.cost[p.first[l]] + EPS;
        }

        //! Looks for the best improving chain from \a seed and applies it; true when one was applied.
        bool improve( int seed )
        {
          if ( p.first[seed] == p.first[seed + 1] )
            return false;
          ++mStamp;
          mTouched[seed] = mStamp;
          mPath.clear();
          mBestPath.clear();
          mBest = -EPS;
          mLeft = mBudget;
          search( seed, 0, 0.0 );
          if ( mBestPath.empty() )
            return false;
          for ( const Move &m : mBestPath )
            s.assign( m.label, m.cand );
          return true;
        }

      private:
        struct Move
        {
          int label;
          int cand;
        };

        void record( double value, int ejected, int l, int c )
        {
          mBest = value;
          mBestPath = mPath;
          if ( ejected >= 0 )
            mBestPath.push_back( Move{ ejected, -1 } );
          mBestPath.push_back( Move{ l, c } );
        }

        void search( int l, int length, double delta )
        {
          const double here = s.current( l );
          for ( int c = p.first[l]; c < p.first[l + 1]; ++c )
          {
            if ( c == s.sol[l] )
              continue;
            if ( --mLeft < 0 )
              return;
            const int b = s.blockers[c];
            double d = delta + p.cost[c] - here;
            if ( b == 0 )
            {
              if ( d < mBest )
                record( d, -1, l, c );
              continue;
            }
            if ( b > 1 )
            {
              // the chain may end by leaving several labels out
              if ( d + s.ejectGain[c] >= mBest )
                continue;
              s.blockersOf( c, mScratch );
              bool movable = true;
              for ( int q : mScratch )
              {
                movable = movable && mTouched[q] != mStamp && !( mAllowed && ( *mAllowed )[q] != mAllowedStamp );
                d += p.missing[q] - p.cost[s.sol[q]];
              }
              if ( movable && d < mBest )
              {
                record( d, -1, l, c );
                mBestPath.pop_back();
                for ( int q : mScratch )
                  mBestPath.push_back( Move{ q, -1 } );
                mBestPath.push_back( Move{ l, c } );
              }
              continue;
            }
            const int q = s.blockerXor[c];
            if ( mTouched[q] == mStamp || ( mAllowed && ( *mAllowed )[q] != mAllowedStamp ) )
              continue;
            d += p.missing[q] - p.cost[s.sol[q]];
            if ( d < mBest )
              record( d, q, l, c );
            if ( length + 1 >= mMaxLength )
              continue;
            const int oldL = s.sol[l], oldQ = s.sol[q];
            s.assign( q, -1 );
            s.assign( l, c );
            mTouched[q] = mStamp;
            mPath.push_back( Move{ q, -1 } );
            mPath.push_back( Move{ l, c } );
            search( q, length + 1, d );
            mPath.pop_back();
            mPath.pop_back();
            mTouched[q] = 0;
            s.assign( l, oldL );
            s.assign( q, oldQ );
            if ( mLeft < 0 )
              return;
          }
        }

        State &s;
        const Problem &p;
        int mMaxLength;
        int mBudget;
        int mLeft = 0;
        std::vector<int> mTouched;
        int mStamp = 0;
        const std::vector<int> *mAllowed = nullptr;
        int mAllowedStamp = 0;
        std::vector<Move> mPath;
        std::vector<Move> mBestPath;
        std::vector<int> mScratch;
        double mBest = 0;
    };

    //! Labels that are missing weigh most, then the order of the problem.
    std::vector<int> seedOrder( const Problem &p )
    {
      std::vector<int> order( p.labelCount() );
      for ( int l = 0; l < p.labelCount(); ++l )
        order[l] = l;
      std::stable_sort( order.begin(), order.end(), [&]( int a, int b ) { return p.missing[a] > p.missing[b]; } );
      return order;
    }

    //! Chains from every label worth improving, pass after pass, until a pass improves nothing.
    void chainPasses( State &s, const std::function<bool()> &stopped )
    {
      ChainSearch chain( s, 5, 64 );
      const std::vector<int> order = seedOrder( s.p );
      for ( int pass = 0; pass < 2; ++pass )
      {
        bool improved = false;
        for ( std::size_t i = 0; i < order.size(); ++i )
        {
          if ( ( i & 255 ) == 0 && stopped && stopped() )
            return;
          const int l = order[i];
          if ( chain.worthImproving( l ) && chain.improve( l ) )
            improved = true;
        }
        if ( !improved )
          break;
      }
    }

    // --- tabu search on a sub-problem -----------------------------------------------------

    /**
     * Tabu search over the labels of a sub-problem, the others staying as they are: each
     * step makes the best move (a label takes another candidate, the labels it overlaps are
     * left out) that is not tabu, also when it is worse; a candidate that a label leaves is
     * tabu for that label for a few steps, unless taking it again gives a new best. Only
     * candidates that no label outside the sub-problem overlaps are taken. The best solution
     * met is kept when it is better than the start.
     */
    class TabuSearch
    {
      public:
        explicit TabuSearch( State &state )
          : s( state )
          , p( state.p )
          , mInside( state.p.candidateCount(), 0 )
        {}

        bool improve( const std::vector<int> &members, int iterations, int tenure )
        {
          // the candidates that only members overlap
          for ( int m : members )
          {
            const int c = s.sol[m];
            if ( c < 0 )
              continue;
            for ( int k = p.adjFirst[c]; k < p.adjFirst[c + 1]; ++k )
              ++mInside[p.adj[k]];
          }
          mLocal.clear();
          mFree.clear();
          for ( int m : members )
          {
            for ( int c = p.first[m]; c < p.first[m + 1]; ++c )
            {
              mLocal.push_back( c );
              mFree.push_back( s.blockers[c] == mInside[c] ? 1 : 0 );
            }
          }
          for ( int m : members )
          {
            const int c = s.sol[m];
            if ( c < 0 )
              continue;
            for ( int k = p.adjFirst[c]; k < p.adjFirst[c + 1]; ++k )
              mInside[p.adj[k]] = 0;
          }
          mTabuUntil.assign( mLocal.size(), 0 );
          mStart.resize( members.size() );
          double value = 0;
          for ( std::size_t i = 0; i < members.size(); ++i )
          {
            mStart[i] = s.sol[members[i]];
            value += s.current( members[i] );
          }
          const double start = value;
          double best = value;
          mBest = mStart;
          for ( int it = 1; it <= iterations; ++it )
          {
            int chosen = -1;
            double chosenDelta = std::numeric_limits<double>::infinity();
            for ( std::size_t k = 0; k < mLocal.size(); ++k )
            {
              const int c = mLocal[k];
              const int l = p.label[c];
              if ( !mFree[k] || s.sol[l] == c )
                continue;
              const double delta = p.cost[c] - s.current( l ) + s.ejectGain[c];
              if ( mTabuUntil[k] >= it && value + delta >= best - EPS )
                continue;
              if ( delta < chosenDelta )
              {
                chosenDelta = delta;
                chosen = static_cast<int>( k );
              }
            }
            if ( chosen < 0 )
              break;
            const int c = mLocal[chosen];
            const int l = p.label[c];
            value += s.moveDelta( l, c, mScratch );
            // the candidates that the moving labels leave become tabu
            for ( int q : mScratch )
              makeTabu( s.sol[q], it + tenure );
            makeTabu( s.sol[l], it + tenure );
            s.move( l, c, mScratch );
            if ( value < best - EPS )
            {
              best = value;
              for ( std::size_t i = 0; i < members.size(); ++i )
                mBest[i] = s.sol[members[i]];
            }
          }
          const bool improved = best < start - EPS;
          setMembers( members, improved ? mBest : mStart );
          return improved;
        }

      private:
        void makeTabu( int c, int until )
        {
          if ( c < 0 )
            return;
          // the local candidates are the members' candidates, members in increasing order
          const auto it = std::lower_bound( mLocal.begin(), mLocal.end(), c );
          if ( it != mLocal.end() && *it == c )
            mTabuUntil[it - mLocal.begin()] = until;
        }

        void setMembers( const std::vector<int> &members, const std::vector<int> &target )
        {
          for ( std::size_t i = 0; i < members.size(); ++i )
          {
            if ( s.sol[members[i]] != target[i] )
              s.assign( members[i], -1 );
          }
          for ( std::size_t i = 0; i < members.size(); ++i )
            s.assign( members[i], target[i] );
        }

        State &s;
        const Problem &p;
        std::vector<int> mInside;
        std::vector<int> mLocal;
        std::vector<char> mFree;
        std::vector<int> mTabuUntil;
        std::vector<int> mStart;
        std::vector<int> mBest;
        std::vector<int> mScratch;
    };

    // --- POPMUSIC -------------------------------------------------------------------------

    /**
     * POPMUSIC: every label is a part; a sub-problem is a seed part with its nearest parts
     * (the labels reached first through overlapping candidates), optimised by the local
     * search of the method while the other labels stay. A seed whose sub-problem improves
     * puts the parts of that sub-problem back in the list of seeds; the search ends when no
     * seed is left.
     */
    void popmusic( State &s, bool tabu, bool chain, const std::function<bool()> &stopped )
    {
      const Problem &p = s.p;
      const int L = p.labelCount();
      constexpr int PARTS = 16;
      constexpr int ITERATIONS = 24;
      constexpr int TENURE = 5;
      TabuSearch tabuSearch( s );
      ChainSearch chainSearch( s, 4, 48 );
      std::vector<int> stamps( L, 0 );
      int stamp = 0;
      chainSearch.restrict( &stamps, 0 );
      std::vector<int> queue = seedOrder( p );
      std::vector<char> queued( L, 1 );
      std::vector<int> members;
      // a bound on the work: each label is a seed a few times at most
      long budget = 4L * L + 16;
      for ( std::size_t head = 0; head < queue.size() && budget > 0; ++head, --budget )
      {
        if ( ( head & 63 ) == 0 && stopped && stopped() )
          return;
        const int seed = queue[head];
        queued[seed] = 0;
        // the sub-problem, in order of reach from the seed
        ++stamp;
        members.clear();
        members.push_back( seed );
        stamps[seed] = stamp;
        for ( std::size_t i = 0; i < members.size() && static_cast<int>( members.size() ) < PARTS; ++i )
        {
          const int l = members[i];
          for ( int c = p.first[l]; c < p.first[l + 1] && static_cast<int>( members.size() ) < PARTS; ++c )
          {
            for ( int k = p.adjFirst[c]; k < p.adjFirst[c + 1]; ++k )
            {
              const int q = p.label[p.adj[k]];
              if ( stamps[q] == stamp )
                continue;
              stamps[q] = stamp;
              members.push_back( q );
              if ( static_cast<int>( members.size() ) >= PARTS )
                break;
            }
          }
        }
        // nothing to gain where every label has its cheapest candidate
        bool room = false;
        for ( int m : members )
        {
          if ( chainSearch.worthImproving( m ) )
          {
            room = true;
            break;
          }
        }
        if ( !room )
          continue;
        std::sort( members.begin(), members.end() );
        bool improved = false;
        if ( tabu )
          improved = tabuSearch.improve( members, ITERATIONS, TENURE );
        if ( chain )
        {
          chainSearch.restrict( &stamps, stamp );
          for ( int m : members )
          {
            if ( chainSearch.worthImproving( m ) && chainSearch.improve( m ) )
              improved = true;
          }
        }
        if ( !improved )
          continue;
        for ( int m : members )
        {
          if ( !queued[m] )
          {
            queued[m] = 1;
            queue.push_back( m );
          }
        }
      }
    }

    //! Places every missing label that has a candidate no placed label overlaps (the cheapest).
    void fill( State &s )
    {
      const Problem &p = s.p;
      for ( int l = 0; l < p.labelCount(); ++l )
      {
        if ( s.sol[l] >= 0 )
          continue;
        for ( int c = p.first[l]; c < p.first[l + 1]; ++c )
        {
          if ( s.blockers[c] == 0 )
          {
            s.assign( l, c );
            break;
          }
        }
      }
    }
  }

  double missingLabelCost( double priority, bool alwaysShow )
  {
    // more than the dearest candidate: positions cost a few units at most, obstacles at most MAX_OBSTACLE_COST
    const double base = 10.0 * ( MAX_OBSTACLE_COST + 10.0 );
    const double weight = std::exp2( 10.0 * std::min( 1.0, std::max( 0.0, priority ) ) );
    // a label that is always shown is placed first where it fits
    return base * weight * ( alwaysShow ? 1024.0 : 1.0 );
  }

  void Problem::addLabel( double missingCost, double labelPriority )
  {
    first.push_back( candidateCount() );
    missing.push_back( missingCost );
    priority.push_back( labelPriority );
  }

  void Problem::addCandidate( double candidateCost )
  {
    label.push_back( labelCount() - 1 );
    cost.push_back( candidateCost );
  }

  void Problem::finish()
  {
    first.push_back( candidateCount() );
  }

  void Problem::buildOverlaps( const std::vector<QRectF> &bounds, const std::vector<char> &exact, const std::function<bool( int, int )> &overlaps )
  {
    const int n = candidateCount();
    adjFirst.assign( n + 1, 0 );
    adj.clear();
    if ( n == 0 )
      return;
    // (MASK_CANDIDATES more at the end: a label's candidates are compared in pairs, reading
    // past the last one)
    std::vector<double> x0( n + MASK_CANDIDATES ), y0( n + MASK_CANDIDATES ), x1( n + MASK_CANDIDATES ), y1( n + MASK_CANDIDATES );
    double minX = std::numeric_limits<double>::infinity(), minY = minX, maxX = -minX, maxY = -minX;
    for ( int c = 0; c < n; ++c )
    {
      const QRectF &r = bounds[c];
      x0[c] = r.left();
      y0[c] = r.top();
      x1[c] = r.right();
      y1[c] = r.bottom();
      minX = std::min( minX, x0[c] );
      minY = std::min( minY, y0[c] );
      maxX = std::max( maxX, x1[c] );
      maxY = std::max( maxY, y1[c] );
    }
    // the box around all candidates of each label: labels whose boxes meet are compared
    // candidate by candidate
    const int L = labelCount();
    std::vector<double> lx0( L ), ly0( L ), lx1( L ), ly1( L );
    double sumW = 0, sumH = 0;
    int boxed = 0;
    for ( int l = 0; l < L; ++l )
    {
      lx0[l] = ly0[l] = std::numeric_limits<double>::infinity();
      lx1[l] = ly1[l] = -std::numeric_limits<double>::infinity();
      for ( int c = first[l]; c < first[l + 1]; ++c )
      {
        lx0[l] = std::min( lx0[l], x0[c] );
        ly0[l] = std::min( ly0[l], y0[c] );
        lx1[l] = std::max( lx1[l], x1[c] );
        ly1[l] = std::max( ly1[l], y1[c] );
      }
      if ( first[l] < first[l + 1] )
      {
        sumW += lx1[l] - lx0[l];
        sumH += ly1[l] - ly0[l];
        ++boxed;
      }
    }
    if ( boxed == 0 )
      return;
    // a grid of cells about the size of an average label's box, at most a few per label
    const double spanX = std::max( maxX - minX, 1e-9 ), spanY = std::max( maxY - minY, 1e-9 );
    int nx = std::max( 1, std::min( 4096, static_cast<int>( spanX / std::max( sumW / boxed, 1e-9 ) ) ) );
    int ny = std::max( 1, std::min( 4096, static_cast<int>( spanY / std::max( sumH / boxed, 1e-9 ) ) ) );
    while ( static_cast<long>( nx ) * ny > 4L * L + 16 )
    {
      nx = std::max( 1, nx / 2 );
      ny = std::max( 1, ny / 2 );
    }
    const double cw = spanX / nx, ch = spanY / ny;
    auto cellX = [&]( double x ) { return std::max( 0, std::min( nx - 1, static_cast<int>( ( x - minX ) / cw ) ) ); };
    auto cellY = [&]( double y ) { return std::max( 0, std::min( ny - 1, static_cast<int>( ( y - minY ) / ch ) ) ); };
    // the cell of each label box's top-left corner (cells grow with the coordinates: the cell
    // of the larger of two coordinates is the larger of their cells)
    std::vector<int> cx0( L ), cy0( L );
    std::vector<int> cellFirst( static_cast<std::size_t>( nx ) * ny + 1, 0 );
    for ( int l = 0; l < L; ++l )
    {
      if ( first[l] == first[l + 1] )
        continue;
      const int ax = cellX( lx0[l] ), bx = cellX( lx1[l] ), ay = cellY( ly0[l] ), by = cellY( ly1[l] );
      cx0[l] = ax;
      cy0[l] = ay;
      for ( int iy = ay; iy <= by; ++iy )
        for ( int ix = ax; ix <= bx; ++ix )
          ++cellFirst[static_cast<std::size_t>( iy ) * nx + ix + 1];
    }
    for ( std::size_t i = 1; i < cellFirst.size(); ++i )
      cellFirst[i] += cellFirst[i - 1];
    std::vector<int> entries( cellFirst.back() );
    {
      std::vector<int> fillPos( cellFirst.begin(), cellFirst.end() - 1 );
      for ( int l = 0; l < L; ++l )
      {
        if ( first[l] == first[l + 1] )
          continue;
        const int ax = cellX( lx0[l] ), bx = cellX( lx1[l] ), ay = cellY( ly0[l] ), by = cellY( ly1[l] );
        for ( int iy = ay; iy <= by; ++iy )
          for ( int ix = ax; ix <= bx; ++ix )
            entries[fillPos[static_cast<std::size_t>( iy ) * nx + ix]++] = l;
      }
    }
    // each pair of labels once: in the cell holding the top-left corner of their boxes'
    // intersection; then their candidates that reach into the other label's box, pair by pair
    // labels of few candidates keep their overlaps label by label (the masks of both ways);
    // else the pairs, a then b, go into one buffer that is not cleared first (only what is
    // written is read; pages past the last pair are never touched)
    int most = 0;
    for ( int l = 0; l < L; ++l )
      most = std::max( most, first[l + 1] - first[l] );
    const bool byLabel = most <= MASK_CANDIDATES;
    // labels whose candidates are all their boxes
    std::vector<char> labelExact( L, 1 );
    for ( int c = 0; c < n; ++c )
      labelExact[label[c]] &= exact[c];
    struct LabelPair
    {
      int a;
      int b;
      std::uint64_t ab; //!< bit MASK_CANDIDATES * i + j: a's candidate i overlaps b's candidate j
      std::uint64_t ba;
    };
    std::vector<LabelPair> labelPairs;
    std::size_t pairCapacity = byLabel ? 0 : static_cast<std::size_t>( n ) * 48;
    std::unique_ptr<int[]> pairs( new int[2 * pairCapacity] );
    std::size_t pairCount = 0;
    std::vector<int> nearA, nearB;
    // the bits of the candidates from .. from + count - 1 (at most MASK_CANDIDATES) whose
    // boxes meet the box (bx0, by0) - (bx1, by1), not only touching
    auto meeting = [&]( double bx0, double by0, double bx1, double by1, int from, int count )
    {
      unsigned bits = 0;
#if defined( __SSE2__ )
      // two candidates at a time (the same ordered comparisons; the bits past the last
      // candidate are cleared)
      const __m128d vx0 = _mm_set1_pd( bx0 ), vy0 = _mm_set1_pd( by0 ), vx1 = _mm_set1_pd( bx1 ), vy1 = _mm_set1_pd( by1 );
      for ( int j = 0; j < count; j += 2 )
      {
        const int c = from + j;
        const __m128d inX = _mm_and_pd( _mm_cmplt_pd( vx0, _mm_loadu_pd( &x1[c] ) ), _mm_cmplt_pd( _mm_loadu_pd( &x0[c] ), vx1 ) );
        const __m128d inY = _mm_and_pd( _mm_cmplt_pd( vy0, _mm_loadu_pd( &y1[c] ) ), _mm_cmplt_pd( _mm_loadu_pd( &y0[c] ), vy1 ) );
        bits |= static_cast<unsigned>( _mm_movemask_pd( _mm_and_pd( inX, inY ) ) ) << j;
      }
      bits &= ( 1u << count ) - 1;
#else
      for ( int j = 0; j < count; ++j )
      {
        const int c = from + j;
        bits |= static_cast<unsigned>( ( bx0 < x1[c] ) & ( x0[c] < bx1 ) & ( by0 < y1[c] ) & ( y0[c] < by1 ) ) << j;
      }
#endif
      return bits;
    };
    for ( int iy = 0; iy < ny; ++iy )
    {
      for ( int ix = 0; ix < nx; ++ix )
      {
        const std::size_t cell = static_cast<std::size_t>( iy ) * nx + ix;
        const auto begin = entries.begin() + cellFirst[cell], end = entries.begin() + cellFirst[cell + 1];
        std::sort( begin, end, [&]( int a, int b ) { return lx0[a] < lx0[b] || ( lx0[a] == lx0[b] && a < b ); } );
        for ( auto ia = begin; ia != end; ++ia )
        {
          const int la = *ia;
          for ( auto ib = ia + 1; ib != end && lx0[*ib] < lx1[la]; ++ib )
          {
            const int lb = *ib;
            if ( !( ly0[la] < ly1[lb] && ly0[lb] < ly1[la] ) || !( lx0[lb] < lx1[la] ) )
              continue;
            if ( std::max( cx0[la], cx0[lb] ) != ix || std::max( cy0[la], cy0[lb] ) != iy )
              continue;
            // (the tests go either way at random: their outcomes move positions, not branches)
            const int na = first[la + 1] - first[la], nb = first[lb + 1] - first[lb];
            if ( byLabel )
            {
              // a's candidates that reach into b's box against all of b's, one row of bits each
              const unsigned nearBits = meeting( lx0[lb], ly0[lb], lx1[lb], ly1[lb], first[la], na );
              if ( !nearBits )
                continue;
              const int fb = first[lb];
              std::uint64_t ab = 0;
              for ( unsigned bits = nearBits; bits; bits &= bits - 1 )
              {
                const int a = first[la] + __builtin_ctz( bits );
                unsigned row = meeting( x0[a], y0[a], x1[a], y1[a], fb, nb );
                if ( row && !( labelExact[la] && labelExact[lb] ) )
                {
                  // boxes that meet overlap when both candidates are their boxes, else when the test says so
                  for ( unsigned r = row; r; r &= r - 1 )
                  {
                    const int b = fb + __builtin_ctz( r );
                    if ( !( exact[a] && exact[b] ) && !overlaps( std::min( a, b ), std::max( a, b ) ) )
                      row &= ~( 1u << ( b - fb ) );
                  }
                }
                ab |= static_cast<std::uint64_t>( row ) << ( MASK_CANDIDATES * ( a - first[la] ) );
              }
              if ( ab )
                labelPairs.push_back( LabelPair{ la, lb, ab, transposed( ab ) } );
              continue;
            }
            nearA.resize( na );
            nearB.resize( nb );
            int ka = 0, kb = 0;
            for ( int a = first[la]; a < first[la + 1]; ++a )
            {
              nearA[ka] = a;
              ka += ( x0[a] < lx1[lb] ) & ( lx0[lb] < x1[a] ) & ( y0[a] < ly1[lb] ) & ( ly0[lb] < y1[a] );
            }
            if ( ka == 0 )
              continue;
            for ( int b = first[lb]; b < first[lb + 1]; ++b )
            {
              nearB[kb] = b;
              kb += ( x0[b] < lx1[la] ) & ( lx0[la] < x1[b] ) & ( y0[b] < ly1[la] ) & ( ly0[la] < y1[b] );
            }
            if ( pairCapacity < pairCount + static_cast<std::size_t>( ka ) * kb )
            {
              const std::size_t grown = std::max( pairCapacity * 2, pairCount + static_cast<std::size_t>( ka ) * kb );
              std::unique_ptr<int[]> larger( new int[2 * grown] );
              std::copy( pairs.get(), pairs.get() + 2 * pairCount, larger.get() );
              pairs = std::move( larger );
              pairCapacity = grown;
            }
            for ( int i = 0; i < ka; ++i )
            {
              const int a = nearA[i];
              const double ax0 = x0[a], ay0 = y0[a], ax1 = x1[a], ay1 = y1[a];
              const bool ea = exact[a];
              for ( int j = 0; j < kb; ++j )
              {
                const int b = nearB[j];
                const bool meet = ( ax0 < x1[b] ) & ( x0[b] < ax1 ) & ( ay0 < y1[b] ) & ( y0[b] < ay1 );
                pairs[2 * pairCount] = a;
                pairs[2 * pairCount + 1] = b;
                if ( ea & exact[b] )
                  pairCount += meet;
                else if ( meet && overlaps( std::min( a, b ), std::max( a, b ) ) )
                  ++pairCount;
              }
            }
          }
        }
      }
    }
    if ( byLabel )
    {
      // each label's list in the order its pairs were found
      adjFirst.clear();
      adj.clear();
      nbFirst.assign( L + 1, 0 );
      for ( const LabelPair &pair : labelPairs )
      {
        ++nbFirst[pair.a + 1];
        ++nbFirst[pair.b + 1];
      }
      for ( int l = 0; l < L; ++l )
        nbFirst[l + 1] += nbFirst[l];
      nbLabel.resize( nbFirst[L] );
      nbMask.resize( nbFirst[L] );
      std::vector<int> fillPos( nbFirst.begin(), nbFirst.end() - 1 );
      for ( const LabelPair &pair : labelPairs )
      {
        const int ka = fillPos[pair.a]++, kb = fillPos[pair.b]++;
        nbLabel[ka] = pair.b;
        nbMask[ka] = pair.ab;
        nbLabel[kb] = pair.a;
        nbMask[kb] = pair.ba;
      }
      return;
    }
    for ( std::size_t i = 0; i < pairCount; ++i )
    {
      ++adjFirst[pairs[2 * i] + 1];
      ++adjFirst[pairs[2 * i + 1] + 1];
    }
    for ( int c = 0; c < n; ++c )
      adjFirst[c + 1] += adjFirst[c];
    adj.resize( adjFirst[n] );
    std::vector<int> fillPos( adjFirst.begin(), adjFirst.end() - 1 );
    for ( std::size_t i = 0; i < pairCount; ++i )
    {
      const int a = pairs[2 * i], b = pairs[2 * i + 1];
      adj[fillPos[a]++] = b;
      adj[fillPos[b]++] = a;
    }
  }

  void Problem::listCandidateOverlaps()
  {
    if ( overlapsByCandidate() || !overlapsByLabel() )
      return;
    const int n = candidateCount();
    adjFirst.assign( n + 1, 0 );
    for ( int l = 0; l < labelCount(); ++l )
    {
      for ( int c = first[l]; c < first[l + 1]; ++c )
      {
        const int shift = MASK_CANDIDATES * ( c - first[l] );
        int count = 0;
        for ( int k = nbFirst[l]; k < nbFirst[l + 1]; ++k )
          count += ROW_COUNTS.count[( nbMask[k] >> shift ) & MASK_ROW];
        adjFirst[c + 1] = adjFirst[c] + count;
      }
    }
    adj.resize( adjFirst[n] );
    int at = 0;
    for ( int l = 0; l < labelCount(); ++l )
    {
      for ( int c = first[l]; c < first[l + 1]; ++c )
      {
        const int shift = MASK_CANDIDATES * ( c - first[l] );
        for ( int k = nbFirst[l]; k < nbFirst[l + 1]; ++k )
        {
          unsigned row = static_cast<unsigned>( ( nbMask[k] >> shift ) & MASK_ROW );
          const int base = first[nbLabel[k]];
          while ( row )
          {
            adj[at++] = base + __builtin_ctz( row );
            row &= row - 1;
          }
        }
      }
    }
  }

  double objective( const Problem &problem, const std::vector<int> &solution )
  {
    double value = 0;
    for ( int l = 0; l < problem.labelCount(); ++l )
      value += solution[l] < 0 ? problem.missing[l] : problem.cost[solution[l]];
    return value;
  }

  std::vector<int> solve( Problem &problem, VlmLabelingEngineSettings::Search method, const std::function<bool()> &stopped )
  {
    const std::vector<int> start = problem.overlapsByLabel() ? falp( problem, LabelMasks{ problem } ) : falp( problem, CandidateLists{ problem } );
    // FALP ends when every candidate is closed: each of a label left out overlaps a placed
    // one, so there is nothing to fill
    if ( method == VlmLabelingEngineSettings::Falp )
      return start;
    problem.listCandidateOverlaps();
    State s( problem );
    for ( int l = 0; l < problem.labelCount(); ++l )
      s.assign( l, start[l] );
    switch ( method )
    {
      case VlmLabelingEngineSettings::Falp:
        break;
      case VlmLabelingEngineSettings::Chain:
        chainPasses( s, stopped );
        break;
      case VlmLabelingEngineSettings::Popmusic_Tabu:
        popmusic( s, true, false, stopped );
        break;
      case VlmLabelingEngineSettings::Popmusic_Chain:
        popmusic( s, false, true, stopped );
        break;
      case VlmLabelingEngineSettings::Popmusic_Tabu_Chain:
        popmusic( s, true, true, stopped );
        break;
    }
    fill( s );
    return s.sol;
  }
}
