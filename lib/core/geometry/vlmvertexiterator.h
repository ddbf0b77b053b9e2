#ifndef VLMVERTEXITERATOR_H
#define VLMVERTEXITERATOR_H

#include "velm_core.h"
#include "vlmabstractgeometry.h"

#include <memory>
#include "vlmpoint.h"

/**
 * Walks the vertices of a geometry, yielding each as a point. Without a keeper the geometry must
 * outlive the iterator.
 */
class VELM_CORE_EXPORT VlmVertexIterator
{
  public:
    VlmVertexIterator() = default;
    explicit VlmVertexIterator( const VlmAbstractGeometry *geometry ) : mGeometry( geometry ) {}

    /**
     * Walks \a geometry while \a keeper, a shared hold on what owns the geometry, keeps it
     * alive: the geometry then lasts as long as the iterator or any copy of it.
     */
    VlmVertexIterator( const VlmAbstractGeometry *geometry, std::shared_ptr<const void> keeper )
      : mGeometry( geometry ), mKeeper( std::move( keeper ) ) {}

    //! True when another vertex follows.
    bool hasNext() const
    {
      if ( !mGeometry )
        return false;
      VlmVertexId id = mId;
      VlmPoint p;
      return mGeometry->nextVertex( id, p );
    }

    //! Returns the next vertex; hasNext() must be true.
    VlmPoint next();

    /**
     * Moves to the next vertex and stores it in \a point, as hasNext() followed by next() do,
     * with one step through the geometry instead of two. Returns false at the end, where the
     * position does not change.
     */
    bool next( VlmPoint &point );

  private:
    const VlmAbstractGeometry *mGeometry = nullptr;
    std::shared_ptr<const void> mKeeper;
    VlmVertexId mId;
};

#endif // VLMVERTEXITERATOR_H
