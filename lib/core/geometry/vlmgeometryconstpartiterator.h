#ifndef VLMGEOMETRYCONSTPARTITERATOR_H
#define VLMGEOMETRYCONSTPARTITERATOR_H

#include "velm_core.h"
#include "vlmabstractgeometry.h"

/**
 * Walks the parts of a geometry: the parts of a collection, or the geometry itself for a
 * single geometry. The geometry must outlive the iterator.
 */
class VELM_CORE_EXPORT VlmGeometryConstPartIterator
{
  public:
    VlmGeometryConstPartIterator() = default;
    explicit VlmGeometryConstPartIterator( const VlmAbstractGeometry *geometry ) : mGeometry( geometry ) {}

    //! True when another part follows.
    bool hasNext() const { return mGeometry && mIndex < partsEnd(); }
    //! Returns the next part (owned by the geometry); hasNext() must be true.
    const VlmAbstractGeometry *next();

  private:
    int partsEnd() const;
    const VlmAbstractGeometry *mGeometry = nullptr;
    int mIndex = 0;
};

#endif
