#ifndef VLMRASTERMINMAXORIGIN_H
#define VLMRASTERMINMAXORIGIN_H

#include "velm_core.h"

#include <QDomDocument>
#include <QDomElement>
#include <QString>

/**
 * Where the minimum and maximum of a renderer's value mapping come from: the method that derives
 * them from band statistics, over which extent, how accurately, and the methods' parameters.
 */
class VELM_CORE_EXPORT VlmRasterMinMaxOrigin
{
  public:
    static constexpr double CUMULATIVE_CUT_LOWER = 0.02;
    static constexpr double CUMULATIVE_CUT_UPPER = 0.98;
    static constexpr double DEFAULT_STDDEV_FACTOR = 2.0;

    //! The method of the limits.
    enum Limits
    {
      None = 0,
      MinMax = 1,
      StdDev = 2,
      CumulativeCut = 3
    };

    //! The extent over which the statistics are taken.
    enum Extent
    {
      WholeRaster = 0,
      CurrentCanvas = 1,
      UpdatedCanvas = 2
    };

    //! Whether the statistics are exact or estimated from a sample.
    enum StatAccuracy
    {
      Exact = 0,
      Estimated = 1
    };

    VlmRasterMinMaxOrigin() = default;

    bool operator==( const VlmRasterMinMaxOrigin &other ) const;

    Limits limits() const { return mLimits; }
    void setLimits( Limits limits ) { mLimits = limits; }
    Extent extent() const { return mExtent; }
    void setExtent( Extent extent ) { mExtent = extent; }
    StatAccuracy statAccuracy() const { return mAccuracy; }
    void setStatAccuracy( StatAccuracy accuracy ) { mAccuracy = accuracy; }
    double cumulativeCutLower() const { return mCumulativeCutLower; }
    void setCumulativeCutLower( double val ) { mCumulativeCutLower = val; }
    double cumulativeCutUpper() const { return mCumulativeCutUpper; }
    void setCumulativeCutUpper( double val ) { mCumulativeCutUpper = val; }
    double stdDevFactor() const { return mStdDevFactor; }
    void setStdDevFactor( double val ) { mStdDevFactor = val; }

    static QString limitsString( Limits limits );
    //! The member named by \a limits; MinMax for a text that names none.
    static Limits limitsFromString( const QString &limits );
    static QString extentString( Extent extent );
    //! The member named by \a extent; WholeRaster for a text that names none.
    static Extent extentFromString( const QString &extent );
    static QString statAccuracyString( StatAccuracy accuracy );
    //! The member named by \a accuracy; Estimated for a text that names none.
    static StatAccuracy statAccuracyFromString( const QString &accuracy );

    //! Writes a "minMaxOrigin" element under \a parentElem.
    void writeXml( QDomDocument &doc, QDomElement &parentElem ) const;
    //! Reads the settings from a "minMaxOrigin" element (or its parent).
    void readXml( const QDomElement &elem );

  private:
    Limits mLimits = MinMax;
    Extent mExtent = WholeRaster;
    StatAccuracy mAccuracy = Estimated;
    double mCumulativeCutLower = CUMULATIVE_CUT_LOWER;
    double mCumulativeCutUpper = CUMULATIVE_CUT_UPPER;
    double mStdDevFactor = DEFAULT_STDDEV_FACTOR;
};

#endif // VLMRASTERMINMAXORIGIN_H
