#ifndef VLMMAPUNITSCALE_H
#define VLMMAPUNITSCALE_H

#include "velm_core.h"

class VlmRenderContext;

/**
 * Limits for sizes given in map units: a minimum and a maximum map scale, outside which such
 * sizes no longer scale with the map, and optional minimum and maximum sizes in millimetres.
 */
class VELM_CORE_EXPORT VlmMapUnitScale
{
  public:
    explicit VlmMapUnitScale( double minScale = 0.0, double maxScale = 0.0 )
      : minScale( minScale ), maxScale( maxScale ) {}

    double minScale = 0.0;
    double maxScale = 0.0;
    bool minSizeMMEnabled = false;
    double minSizeMM = 0.0;
    bool maxSizeMMEnabled = false;
    double maxSizeMM = 0.0;

    //! Map units per pixel for the context, limited to the range between the two scales.
    double computeMapUnitsPerPixel( const VlmRenderContext &c ) const;

    bool operator==( const VlmMapUnitScale &other ) const
    {
      return near( minScale, other.minScale ) && near( maxScale, other.maxScale )
             && minSizeMMEnabled == other.minSizeMMEnabled && near( minSizeMM, other.minSizeMM )
             && maxSizeMMEnabled == other.maxSizeMMEnabled && near( maxSizeMM, other.maxSizeMM );
    }
    bool operator!=( const VlmMapUnitScale &other ) const { return !operator==( other ); }

  private:
    static bool near( double a, double b )
    {
      const double eps = 8.881784197001252e-16;
      const double d = a - b;
      return d > -eps && d <= eps;
    }
};

#endif // VLMMAPUNITSCALE_H
