#ifndef VLMGEOMETRY_H
#define VLMGEOMETRY_H

#include "velm_core.h"

/**
 * The geometry value class. This first form holds no geometry: it is the null geometry.
 */
class VELM_CORE_EXPORT VlmGeometry
{
  public:
    //! The null geometry.
    VlmGeometry();
    VlmGeometry( const VlmGeometry &other );
    VlmGeometry &operator=( const VlmGeometry &other );
    ~VlmGeometry();

    //! True when the geometry holds nothing.
    bool isNull() const;
};

#endif // VLMGEOMETRY_H
