#ifndef VLMANGULARUNIT_P_H
#define VLMANGULARUNIT_P_H

#include "vlmcoordinatereferencesystem.h"

#include <cmath>

/**
 * The degrees in one unit of the axes of the geographic system \a crs: 1 for degrees, 0.9 for
 * grads; 1 for any other system. A geographic system in another angle than the degree gives
 * its unit's length as an arc of the WGS 84 equator (mapUnitsInMeters()), 0 for degrees.
 */
inline double vlmDegreesPerMapUnit( const VlmCoordinateReferenceSystem &crs )
{
  const double metres = crs.isValid() && crs.isGeographic() ? crs.mapUnitsInMeters() : 0.0;
  return metres > 0 ? metres / ( 6378137.0 * M_PI / 180.0 ) : 1.0;
}

#endif // VLMANGULARUNIT_P_H
