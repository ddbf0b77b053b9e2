#ifndef VLMHISTOGRAM_H
#define VLMHISTOGRAM_H

#include "velm_core.h"

#include <QList>

/**
 * A numeric histogram of a list of values: bin edges and counts for a chosen number of
 * equal-width bins, and the bin width and number of bins that the Freedman-Diaconis rule
 * recommends. NaN values are left out.
 */
class VELM_CORE_EXPORT VlmHistogram
{
  public:
    VlmHistogram() = default;
    virtual ~VlmHistogram() = default;

    //! Sets the values of the histogram, replacing earlier ones.
    void setValues( const QList<double> &values );

    /**
     * The bin width that the Freedman-Diaconis rule recommends: twice the interquartile range
     * divided by the cube root of the number of values; 0 without values.
     */
    double optimalBinWidth() const;

    /**
     * The number of bins of optimalBinWidth() that cover the range of the values; 0 without
     * values, 1 when the values are all equal or their interquartile range is 0.
     */
    int optimalNumberBins() const;

    //! The bins + 1 edges of \a bins equal-width bins from the minimum to the maximum; empty when bins < 1.
    QList<double> binEdges( int bins ) const;

    /**
     * The number of values in each of \a bins equal-width bins; a value on an inner edge
     * belongs to the upper bin and the maximum to the last bin. Empty when bins < 1.
     */
    QList<int> counts( int bins ) const;

  private:
    void prepareValues();

    QList<double> mValues;
    double mMax = 0.0;
    double mMin = 0.0;
    double mIQR = 0.0;
};

#endif // VLMHISTOGRAM_H
