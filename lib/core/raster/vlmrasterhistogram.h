/*
 * Holds the counts of a band's values per bin together with the request that produced them, so
 * that a list of earlier histograms can be searched with operator==.
 */
#ifndef VLMRASTERHISTOGRAM_H
#define VLMRASTERHISTOGRAM_H

#include "velm_core.h"
#include "vlmrectangle.h"

#include <QVector>
#include <cfloat>

/**
 * The histogram of one band of a raster.
 */
class VELM_CORE_EXPORT VlmRasterHistogram
{
  public:
    typedef QVector<int> HistogramVector;

    VlmRasterHistogram() = default;

    //! Same request: band, bins, range, extent and size (the counts are not compared).
    bool operator==( const VlmRasterHistogram &h ) const
    {
      return ( h.bandNumber == bandNumber && h.binCount == binCount && h.includeOutOfRange == includeOutOfRange
               && near( h.maximum, maximum ) && near( h.minimum, minimum ) && h.extent == extent
               && h.width == width && h.height == height );
    }
    bool operator!=( const VlmRasterHistogram &h ) const { return !( *this == h ); }

    int bandNumber = 0;
    int binCount = 0;
    // The values counted in the bins, not all data cells: skipped out-of-range values are missing.
    int nonNullCount = 0;
    bool includeOutOfRange = false;
    HistogramVector histogramVector;
    double maximum = 0;
    double minimum = 0;
    int width = 0;
    int height = 0;
    VlmRectangle extent;
    bool valid = false;

  private:
    // The tolerance is absolute, about 8.9e-16; a NaN bound matches nothing, itself included.
    static bool near( double a, double b )
    {
      const double d = a - b;
      return d > -4 * DBL_EPSILON && d <= 4 * DBL_EPSILON;
    }
};

#endif // VLMRASTERHISTOGRAM_H
