#ifndef VLMREFERENCEDGEOMETRYBASE_H
#define VLMREFERENCEDGEOMETRYBASE_H

#include "velm_core.h"
#include "vlmcoordinatereferencesystem.h"

/**
 * Base of the coordinate values that carry their reference system.
 */
class VELM_CORE_EXPORT VlmReferencedGeometryBase
{
  public:
    VlmReferencedGeometryBase( const VlmCoordinateReferenceSystem &crs = VlmCoordinateReferenceSystem() );

    VlmCoordinateReferenceSystem crs() const { return mCrs; }
    void setCrs( const VlmCoordinateReferenceSystem &crs ) { mCrs = crs; }

  private:
    VlmCoordinateReferenceSystem mCrs;
};

#endif // VLMREFERENCEDGEOMETRYBASE_H
