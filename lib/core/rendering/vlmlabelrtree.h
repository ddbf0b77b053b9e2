/*
 * Keeps boxed entries in leaves below nodes whose branches carry a box covering their whole child,
 * so a search can skip a subtree as soon as its box misses the query. An insert descends to one
 * leaf, then repairs the covering boxes on the way back up. A full node splits, and the new half
 * is handed to the parent through the return value and newNode, until an ancestor has room or a
 * new root is made. The tree grows only at the root, so its leaves share one depth. It owns its
 * nodes.
 */
#ifndef VLMLABELRTREE_H
#define VLMLABELRTREE_H

// A dynamic R-tree (Guttman, quadratic split) over axis-aligned boxes, used by the labeling
// engine to find placed labels and obstacles near a candidate, and by the label results to
// answer position and rectangle queries.

#include <functional>
#include <vector>

namespace pal
{
  // ELEMTYPEREAL is the type volumes are compared in. It must be signed, since the split starts
  // its searches from -1 and subtracts volumes.
  template<class DATATYPE, class ELEMTYPE, int NUMDIMS, class ELEMTYPEREAL = ELEMTYPE, int TMAXNODES = 8, int TMINNODES = TMAXNODES / 2>
  class RTree
  {
      // Together these conditions make TMAXNODES at least 2, the room a new root needs for both
      // halves of the old one.
      static_assert( TMAXNODES > TMINNODES && TMINNODES > 0, "bad node sizes" );

    public:
      struct Rect
      {
        ELEMTYPE mMin[NUMDIMS];
        ELEMTYPE mMax[NUMDIMS];
      };

      struct Node;

      struct Branch
      {
        Rect mRect;
        // The level of the node holding the branch tells which member is live: mChild above level
        // 0, mData at level 0. DATATYPE must be trivially constructible, such as a pointer or a
        // number, or Branch loses its default constructor.
        union
        {
          Node *mChild;
          DATATYPE mData;
        };
      };

      struct Node
      {
        bool IsInternalNode() const { return mLevel > 0; }
        bool IsLeaf() const { return mLevel == 0; }
        // Only the first mCount branches are meaningful; the rest hold leftover or unset values.
        int mCount = 0;
        int mLevel = 0;
        Branch mBranch[TMAXNODES];
      };

      RTree()
        : mRoot( new Node() )
        , mUnitSphereVolume( static_cast<ELEMTYPEREAL>( static_cast<float>( 3.141593 ) ) )
      {
      }

      virtual ~RTree()
      {
        RemoveAllRec( mRoot );
      }

      // A copied tree would share the nodes, and both destructors would delete them.
      RTree( const RTree & ) = delete;
      RTree &operator=( const RTree & ) = delete;

      //! Inserts \a data with the box \a a_min - \a a_max.
      void Insert( const ELEMTYPE a_min[NUMDIMS], const ELEMTYPE a_max[NUMDIMS], const DATATYPE &data )
      {
        Rect rect;
        for ( int i = 0; i < NUMDIMS; ++i )
        {
          rect.mMin[i] = a_min[i];
          rect.mMax[i] = a_max[i];
        }
        InsertRect( rect, data, &mRoot, 0 );
      }

      /**
       * Calls \a callback for every entry whose box overlaps the query box; the search stops
       * when the callback returns false. Returns the number of entries found.
       */
      int Search( const ELEMTYPE a_min[NUMDIMS], const ELEMTYPE a_max[NUMDIMS], const std::function<bool( DATATYPE )> &callback ) const
      {
        Rect rect;
        for ( int i = 0; i < NUMDIMS; ++i )
        {
          rect.mMin[i] = a_min[i];
          rect.mMax[i] = a_max[i];
        }
        int found = 0;
        Search( mRoot, rect, found, callback );
        return found;
      }

      //! Removes every entry (the data pointed to is not freed).
      void RemoveAll()
      {
        RemoveAllRec( mRoot );
        mRoot = new Node();
      }

    private:
      static bool Overlap( const Rect &a, const Rect &b )
      {
        for ( int i = 0; i < NUMDIMS; ++i )
        {
          // Strict comparisons make touching boxes overlap: 0 to 1 and 1 to 2 share the value 1
          // and match.
          if ( a.mMin[i] > b.mMax[i] || b.mMin[i] > a.mMax[i] )
            return false;
        }
        return true;
      }

      static Rect Combine( const Rect &a, const Rect &b )
      {
        Rect r;
        for ( int i = 0; i < NUMDIMS; ++i )
        {
          r.mMin[i] = std::min( a.mMin[i], b.mMin[i] );
          r.mMax[i] = std::max( a.mMax[i], b.mMax[i] );
        }
        return r;
      }

      // A box that is flat in one dimension has volume 0, whatever its other extents.
      static ELEMTYPEREAL Volume( const Rect &r )
      {
        ELEMTYPEREAL v = 1;
        for ( int i = 0; i < NUMDIMS; ++i )
          v *= static_cast<ELEMTYPEREAL>( r.mMax[i] - r.mMin[i] );
        return v;
      }

      // Needs at least one entry, since it starts from the first branch without looking at mCount.
      static Rect NodeCover( const Node *node )
      {
        Rect r = node->mBranch[0].mRect;
        for ( int i = 1; i < node->mCount; ++i )
          r = Combine( r, node->mBranch[i].mRect );
        return r;
      }

      // Chooses the child whose box grows least, and the smaller box on a tie. For a new box from
      // (1,1) to (2,2), children covering (0,0) to (4,4) and (0,0) to (2,2) both grow by 0, so the
      // second wins with area 4 against 16.
      static int PickBranch( const Rect &rect, const Node *node )
      {
        int best = 0;
        ELEMTYPEREAL bestIncrease = 0;
        ELEMTYPEREAL bestArea = 0;
        for ( int i = 0; i < node->mCount; ++i )
        {
          const ELEMTYPEREAL area = Volume( node->mBranch[i].mRect );
          const ELEMTYPEREAL increase = Volume( Combine( rect, node->mBranch[i].mRect ) ) - area;
          if ( i == 0 || increase < bestIncrease || ( increase == bestIncrease && area < bestArea ) )
          {
            best = i;
            bestIncrease = increase;
            bestArea = area;
          }
        }
        return best;
      }

      //! Adds \a branch to \a node; when it is full the node is split and \a newNode receives the other half.
      static bool AddBranch( const Branch &branch, Node *node, Node **newNode )
      {
        if ( node->mCount < TMAXNODES )
        {
          node->mBranch[node->mCount++] = branch;
          return false;
        }
        SplitNode( node, branch, newNode );
        return true;
      }

      // Refills node in place, so the pointer its parent holds stays valid, and puts the other
      // group into a new node of the same level.
      static void SplitNode( Node *node, const Branch &extra, Node **newNode )
      {
        // quadratic split: the two seeds waste the most area together
        Branch all[TMAXNODES + 1];
        for ( int i = 0; i < TMAXNODES; ++i )
          all[i] = node->mBranch[i];
        all[TMAXNODES] = extra;
        const int total = TMAXNODES + 1;
        int seedA = 0, seedB = 1;
        // Waste can fall below -1: identical boxes of area 4 give 4 - 4 - 4 = -4. The preset seeds
        // 0 and 1 then stand, which are still two different entries.
        ELEMTYPEREAL worst = -1;
        for ( int i = 0; i < total - 1; ++i )
        {
          for ( int j = i + 1; j < total; ++j )
          {
            // Unit squares at (0,0) and (9,9) span 100 and waste 98, while two that meet at a
            // corner span 4 and waste 2, so the distant pair becomes the seeds.
            const ELEMTYPEREAL waste = Volume( Combine( all[i].mRect, all[j].mRect ) ) - Volume( all[i].mRect ) - Volume( all[j].mRect );
            if ( waste > worst )
            {
              worst = waste;
              seedA = i;
              seedB = j;
            }
          }
        }
        Node *other = new Node();
        other->mLevel = node->mLevel;
        node->mCount = 0;
        bool taken[TMAXNODES + 1] = {};
        node->mBranch[node->mCount++] = all[seedA];
        other->mBranch[other->mCount++] = all[seedB];
        taken[seedA] = taken[seedB] = true;
        Rect coverA = all[seedA].mRect;
        Rect coverB = all[seedB].mRect;
        int remaining = total - 2;
        while ( remaining > 0 )
        {
          // a group that needs every remaining entry to reach the minimum takes them all
          if ( node->mCount + remaining == TMINNODES || other->mCount + remaining == TMINNODES )
          {
            // With the default sizes 9 entries are shared out. If one group holds 5 and the other
            // 1, the remaining 3 all go to the smaller group, which ends with exactly 4.
            Node *target = node->mCount + remaining == TMINNODES ? node : other;
            for ( int i = 0; i < total; ++i )
            {
              if ( !taken[i] )
              {
                target->mBranch[target->mCount++] = all[i];
                taken[i] = true;
              }
            }
            break;
          }
          int pick = -1;
          ELEMTYPEREAL bestDiff = -1;
          bool toA = true;
          for ( int i = 0; i < total; ++i )
          {
            if ( taken[i] )
              continue;
            const ELEMTYPEREAL growA = Volume( Combine( coverA, all[i].mRect ) ) - Volume( coverA );
            const ELEMTYPEREAL growB = Volume( Combine( coverB, all[i].mRect ) ) - Volume( coverB );
            // The entry with the strongest preference goes first: growths of 10 and 2 differ by 8
            // and are settled before growths of 5 and 4.
            const ELEMTYPEREAL diff = growA > growB ? growA - growB : growB - growA;
            if ( diff > bestDiff )
            {
              bestDiff = diff;
              pick = i;
              // Equal growth sends the entry to the group with fewer members, so identical boxes
              // are spread evenly.
              toA = growA < growB || ( growA == growB && node->mCount <= other->mCount );
            }
          }
          taken[pick] = true;
          --remaining;
          if ( toA )
          {
            node->mBranch[node->mCount++] = all[pick];
            coverA = Combine( coverA, all[pick].mRect );
          }
          else
          {
            other->mBranch[other->mCount++] = all[pick];
            coverB = Combine( coverB, all[pick].mRect );
          }
        }
        *newNode = other;
      }

      //! Inserts below \a node; true when \a node was split into it and \a newNode.
      bool InsertRectRec( const Rect &rect, const DATATYPE &data, Node *node, Node **newNode, int level )
      {
        if ( node->mLevel > level )
        {
          Node *otherNode = nullptr;
          const int index = PickBranch( rect, node );
          if ( !InsertRectRec( rect, data, node->mBranch[index].mChild, &otherNode, level ) )
          {
            // Without a split the child only gained this entry, so widening its box is enough.
            node->mBranch[index].mRect = Combine( rect, node->mBranch[index].mRect );
            return false;
          }
          // After a split the child has lost entries to otherNode, so its old box may be too large
          // and is computed afresh.
          node->mBranch[index].mRect = NodeCover( node->mBranch[index].mChild );
          Branch branch;
          branch.mChild = otherNode;
          branch.mRect = NodeCover( otherNode );
          return AddBranch( branch, node, newNode );
        }
        Branch branch;
        branch.mData = data;
        branch.mRect = rect;
        return AddBranch( branch, node, newNode );
      }

      void InsertRect( const Rect &rect, const DATATYPE &data, Node **root, int level )
      {
        Node *newNode = nullptr;
        if ( InsertRectRec( rect, data, *root, &newNode, level ) )
        {
          // the root was split: grow the tree by one level
          Node *newRoot = new Node();
          // One level above the old root keeps the leaves at level 0, which is how they are
          // recognized.
          newRoot->mLevel = ( *root )->mLevel + 1;
          Branch branch;
          branch.mRect = NodeCover( *root );
          branch.mChild = *root;
          // Passing null for the split result works because the new root is empty and takes two
          // branches without splitting.
          AddBranch( branch, newRoot, nullptr );
          branch.mRect = NodeCover( newNode );
          branch.mChild = newNode;
          AddBranch( branch, newRoot, nullptr );
          *root = newRoot;
        }
      }

      // Returns false once the callback asks to stop, which ends the loops of the callers too. The
      // callback must not insert or remove entries, as that changes the nodes being walked.
      bool Search( const Node *node, const Rect &rect, int &found, const std::function<bool( DATATYPE )> &callback ) const
      {
        for ( int i = 0; i < node->mCount; ++i )
        {
          if ( !Overlap( rect, node->mBranch[i].mRect ) )
            continue;
          if ( node->IsInternalNode() )
          {
            if ( !Search( node->mBranch[i].mChild, rect, found, callback ) )
              return false;
          }
          else
          {
            ++found;
            // The entry is counted before the call, so the one that stops the search is included.
            // An empty callback just counts the matches.
            if ( callback && !callback( node->mBranch[i].mData ) )
              return false;
          }
        }
        return true;
      }

      static void RemoveAllRec( Node *node )
      {
        if ( !node )
          return;
        // Leaves must not be descended into, because their union holds data and not a child
        // pointer. Children go first, since their pointers live in the node deleted below.
        if ( node->IsInternalNode() )
        {
          for ( int i = 0; i < node->mCount; ++i )
            RemoveAllRec( node->mBranch[i].mChild );
        }
        delete node;
      }

      // Points to an empty leaf from construction on, so inserting and searching need no null
      // check.
      Node *mRoot = nullptr;
      ELEMTYPEREAL mUnitSphereVolume;
  };
}

#endif // VLMLABELRTREE_H
