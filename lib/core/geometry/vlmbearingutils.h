#ifndef VLMBEARINGUTILS_H
#define VLMBEARINGUTILS_H

#include "velm_core.h"

class VlmCoordinateReferenceSystem;
class VlmCoordinateTransformContext;
class VlmPointXY;

/**
 * Bearing calculations.
 */
class VELM_CORE_EXPORT VlmBearingUtils
{
  public:
    /**
     * The direction to true north at \a point of \a crs, in degrees clockwise from the
     * vertical (grid north).
     * \throws VlmException when the bearing cannot be calculated
     */
    static double bearingTrueNorth( const VlmCoordinateReferenceSystem &crs, const VlmCoordinateTransformContext &transformContext, const VlmPointXY &point );
};

#endif // VLMBEARINGUTILS_H
