#ifndef VLMABSTRACTGEOMETRYSIMPLIFIER_H
#define VLMABSTRACTGEOMETRYSIMPLIFIER_H

#include "velm_core.h"
#include "vlmdeletionnotice.h"
#include "vlmgeometry.h"
#include "vlmrectangle.h"

#include <QPointF>
#include <QVector>

/**
 * Abstract base class for simplify geometries using a specific algorithm
 */
class VELM_CORE_EXPORT VlmAbstractGeometrySimplifier : public VlmDeletionNotice
{
  public:
    virtual ~VlmAbstractGeometrySimplifier() = default;

    //! Returns a simplified version of the specified geometry.
    virtual VlmGeometry simplify( const VlmGeometry &geometry ) const = 0;

    //! Returns whether the device envelope can be replaced by its bounding box at the given tolerance.
    static bool isGeneralizableByDeviceBoundingBox( const VlmRectangle &envelope, float mapToPixelTol = 1.0f );
    //! Returns whether the device geometry given as points can be replaced by its bounding box.
    static bool isGeneralizableByDeviceBoundingBox( const QVector<QPointF> &points, float mapToPixelTol = 1.0f );
};

#endif
