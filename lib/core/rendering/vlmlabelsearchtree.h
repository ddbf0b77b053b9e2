#ifndef VLMLABELSEARCHTREE_H
#define VLMLABELSEARCHTREE_H

#include "velm_core.h"
#include "vlmlabelposition.h"
#include "vlmlabelrtree.h"

#include <QList>

//! The spatial index over the label positions of one rendering (it owns the positions).
class VELM_CORE_EXPORT VlmLabelSearchTree
{
  public:
    VlmLabelSearchTree() = default;
    ~VlmLabelSearchTree();
    VlmLabelSearchTree( const VlmLabelSearchTree & ) = delete;
    VlmLabelSearchTree &operator=( const VlmLabelSearchTree & ) = delete;

    //! Removes and deletes every entry.
    void clear();

    //! The positions whose label contains the map point.
    QList<const VlmLabelPosition *> label( const VlmPointXY &p ) const;
    //! The positions whose label lies within the map rectangle (overlaps it).
    QList<const VlmLabelPosition *> labelsInRect( const VlmRectangle &r ) const;

    //! Adds a copy of \a position to the tree.
    void insertLabel( const VlmLabelPosition &position );

  private:
    pal::RTree<VlmLabelPosition *, double, 2, double, 8, 4> mSpatialIndex;
    QList<VlmLabelPosition *> mOwnedPositions;
};

#endif // VLMLABELSEARCHTREE_H
