#ifndef VLMTOPOLOGYPRESERVINGSIMPLIFIER_H
#define VLMTOPOLOGYPRESERVINGSIMPLIFIER_H

#include "velm_core.h"
#include "vlmabstractgeometrysimplifier.h"

/**
 * Implementation of GeometrySimplifier using the Douglas-Peucker algorithm
 *
 * Simplifies a geometry, ensuring that the result is a valid geometry having the same dimension
 * and number of components as the input. The simplification uses a maximum distance difference
 * algorithm similar to the one used in the Douglas-Peucker algorithm.
 */
class VELM_CORE_EXPORT VlmTopologyPreservingSimplifier : public VlmAbstractGeometrySimplifier
{
  public:
    //! Constructor for VlmTopologyPreservingSimplifier; the \a tolerance is in layer units.
    VlmTopologyPreservingSimplifier( double tolerance );

    VlmGeometry simplify( const VlmGeometry &geometry ) const override;

  protected:
    double mTolerance;
};

#endif
