#ifndef VLMMEMORYPROVIDERUTILS_H
#define VLMMEMORYPROVIDERUTILS_H

#include "velm_core.h"
#include "vlmcoordinatereferencesystem.h"
#include "vlmfields.h"
#include "vlmwkbtypes.h"

class VlmVectorLayer;

//! Utilities of the "memory" provider.
class VELM_CORE_EXPORT VlmMemoryProviderUtils
{
  public:
    //! A new memory layer named \a name with \a fields, \a geometryType and \a crs; the caller owns it.
    static VlmVectorLayer *createMemoryLayer( const QString &name, const VlmFields &fields,
        VlmWkbTypes::Type geometryType = VlmWkbTypes::NoGeometry,
        const VlmCoordinateReferenceSystem &crs = VlmCoordinateReferenceSystem() );
};

#endif // VLMMEMORYPROVIDERUTILS_H
