#ifndef VLMVERTEXITERATOR_H
#define VLMVERTEXITERATOR_H

#include "velm_core.h"
#include "vlmabstractgeometry.h"
#include "vlmpoint.h"

/**
 * Walks the vertices of a geometry, yielding each as a point. The geometry must outlive the
 * iterator.
 */
class VELM_CORE_EXPORT VlmVertexIterator
{
  public:
    VlmVertexIterator() = default;
    explicit VlmVertexIterator( const VlmAbstractGeometry *geometry ) : mGeometry( geometry ) {}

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
    VlmVertexId mId;
};

#endif // VLMVERTEXITERATOR_H
