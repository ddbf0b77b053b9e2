#ifndef VLMRASTERBANDSTATS_H
#define VLMRASTERBANDSTATS_H

#include "velm_core.h"
#include "vlmrectangle.h"

#include <limits>

/**
 * The statistics of one band of a raster over an extent.
 */
class VELM_CORE_EXPORT VlmRasterBandStats
{
  public:
    //! The statistics that can be gathered (flags).
    enum Stats
    {
      None = 0,
      Min = 1,
      Max = 1 << 1,
      Range = 1 << 2,
      Sum = 1 << 3,
      Mean = 1 << 4,
      StdDev = 1 << 5,
      SumOfSquares = 1 << 6,
      All = Min | Max | Range | Sum | Mean | StdDev | SumOfSquares
    };

    VlmRasterBandStats() = default;

    //! Whether these statistics hold what \a s asks for (same band, extent and size, every flag).
    bool contains( const VlmRasterBandStats &s ) const
    {
      return ( s.bandNumber == bandNumber && s.extent == extent && s.width == width && s.height == height
               && ( s.statsGathered & statsGathered ) == s.statsGathered );
    }

    int bandNumber = 1;
    quint64 elementCount = 0;
    double maximumValue = -std::numeric_limits<double>::max();
    double minimumValue = std::numeric_limits<double>::max();
    double mean = 0.0;
    double range = 0.0;
    double stdDev = 0.0;
    int statsGathered = None;
    double sum = 0.0;
    double sumOfSquares = 0.0;
    int width = 0;
    int height = 0;
    VlmRectangle extent;
};

#endif // VLMRASTERBANDSTATS_H
