#ifndef VLMGEOMETRYCONSTPARTITERATOR_H
#define VLMGEOMETRYCONSTPARTITERATOR_H

#include "velm_core.h"
#include "vlmabstractgeometry.h"

#include <memory>

/**
 * Walks the parts of a geometry: the parts of a collection, or the geometry itself for a
 * single geometry. Without a keeper the geometry must outlive the iterator.
 */
class VELM_CORE_EXPORT VlmGeometryConstPartIterator
{
  public:
    VlmGeometryConstPartIterator() = default;
    explicit VlmGeometryConstPartIterator( const VlmAbstractGeometry *geometry ) : mGeometry( geometry ) {}

    /**
     * Walks \a geometry while \a keeper, a shared hold on what owns the geometry, keeps it
     * alive: the geometry then lasts as long as the iterator or any copy of it.
     */
    VlmGeometryConstPartIterator( const VlmAbstractGeometry *geometry, std::shared_ptr<const void> keeper )
      : mGeometry( geometry ), mKeeper( std::move( keeper ) ) {}

    //! True when another part follows.
    bool hasNext() const { return mGeometry && mIndex < partsEnd(); }
    //! Returns the next part (owned by the geometry); hasNext() must be true.
    const VlmAbstractGeometry *next();

  private:
    int partsEnd() const;
    const VlmAbstractGeometry *mGeometry = nullptr;
    std::shared_ptr<const void> mKeeper;
    int mIndex = 0;
};

#endif
