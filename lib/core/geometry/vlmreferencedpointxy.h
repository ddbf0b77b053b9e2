#ifndef VLMREFERENCEDPOINTXY_H
#define VLMREFERENCEDPOINTXY_H

#include "velm_core.h"
#include "vlmpointxy.h"
#include "vlmreferencedgeometrybase.h"

#include <QMetaType>
#include <QVariant>

/**
 * A VlmPointXY with its coordinate reference system.
 */
class VELM_CORE_EXPORT VlmReferencedPointXY : public VlmPointXY, public VlmReferencedGeometryBase
{
  public:
    VlmReferencedPointXY( const VlmPointXY &point, const VlmCoordinateReferenceSystem &crs );
    VlmReferencedPointXY() = default;

    //! The value as a variant of the meta-type "VlmReferencedPointXY".
    operator QVariant() const;

    bool operator==( const VlmReferencedPointXY &other ) const
    {
      return VlmPointXY::operator==( other );
    }
    bool operator!=( const VlmReferencedPointXY &other ) const
    {
      return !( *this == other );
    }
};

Q_DECLARE_METATYPE( VlmReferencedPointXY )

#endif // VLMREFERENCEDPOINTXY_H
