#ifndef VLMREFERENCEDRECTANGLE_H
#define VLMREFERENCEDRECTANGLE_H

#include "velm_core.h"
#include "vlmrectangle.h"
#include "vlmreferencedgeometrybase.h"

#include <QMetaType>
#include <QVariant>

/**
 * A VlmRectangle with its coordinate reference system.
 */
class VELM_CORE_EXPORT VlmReferencedRectangle : public VlmRectangle, public VlmReferencedGeometryBase
{
  public:
    VlmReferencedRectangle( const VlmRectangle &rectangle, const VlmCoordinateReferenceSystem &crs );
    VlmReferencedRectangle() = default;

    //! The value as a variant of the meta-type "VlmReferencedRectangle".
    operator QVariant() const;

    bool operator==( const VlmReferencedRectangle &other ) const
    {
      return VlmRectangle::operator==( other );
    }
    bool operator!=( const VlmReferencedRectangle &other ) const
    {
      return !( *this == other );
    }
};

Q_DECLARE_METATYPE( VlmReferencedRectangle )

#endif // VLMREFERENCEDRECTANGLE_H
