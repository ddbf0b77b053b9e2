#ifndef VLMMESHDATASETINDEX_H
#define VLMMESHDATASETINDEX_H

#include "velm_core.h"
#include "vlmpoint.h"

#include <QVector>

//! A vertex of a mesh: x, y and optionally z.
typedef VlmPoint VlmMeshVertex;
//! A face of a mesh: the indexes of its corner vertices.
typedef QVector<int> VlmMeshFace;

/**
 * Names a dataset of a mesh: its group (one quantity) and its index in the group (one time).
 * The mesh interfaces are experimental and open to change.
 */
class VELM_CORE_EXPORT VlmMeshDatasetIndex
{
  public:
    VlmMeshDatasetIndex( int group = -1, int dataset = -1 ) : mGroupIndex( group ), mDatasetIndex( dataset ) {}

    int group() const { return mGroupIndex; }
    int dataset() const { return mDatasetIndex; }
    //! True when at least the group is set.
    bool isValid() const { return mGroupIndex >= 0; }

    bool operator==( const VlmMeshDatasetIndex &other ) const
    {
      // Two indexes without a group name the same nothing, whatever their dataset.
      if ( !isValid() && !other.isValid() )
        return true;
      return mGroupIndex == other.mGroupIndex && mDatasetIndex == other.mDatasetIndex;
    }
    bool operator!=( const VlmMeshDatasetIndex &other ) const { return !( *this == other ); }

  private:
    int mGroupIndex = -1;
    int mDatasetIndex = -1;
};

#endif // VLMMESHDATASETINDEX_H
