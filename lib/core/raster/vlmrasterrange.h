#ifndef VLMRASTERRANGE_H
#define VLMRASTERRANGE_H

#include "velm_core.h"

#include <QList>
#include <QString>
#include <cfloat>
#include <cmath>
#include <limits>

class VlmRasterRange;
typedef QList<VlmRasterRange> VlmRasterRangeList;

/**
 * An interval of raster values; a NaN bound limits nothing on its side.
 */
class VELM_CORE_EXPORT VlmRasterRange
{
  public:
    //! Which bounds belong to the range.
    enum BoundsType
    {
      IncludeMinAndMax = 0,
      IncludeMax,
      IncludeMin,
      Exclusive
    };

    //! A range open on both sides.
    VlmRasterRange() = default;
    //! The range from \a min to \a max with the given bounds.
    VlmRasterRange( double min, double max, BoundsType bounds = IncludeMinAndMax )
      : mMin( min ), mMax( max ), mType( bounds ) {}

    double min() const { return mMin; }
    double max() const { return mMax; }
    BoundsType bounds() const { return mType; }
    double setMin( double min ) { return mMin = min; }
    double setMax( double max ) { return mMax = max; }
    void setBounds( BoundsType type ) { mType = type; }

    bool operator!=( const VlmRasterRange &o ) const { return !( *this == o ); }
    bool operator==( const VlmRasterRange &o ) const
    {
      return ( ( std::isnan( mMin ) && std::isnan( o.mMin ) ) || near( mMin, o.mMin ) )
             && ( ( std::isnan( mMax ) && std::isnan( o.mMax ) ) || near( mMax, o.mMax ) )
             && mType == o.mType;
    }

    //! Whether \a value lies in the range.
    bool contains( double value ) const
    {
      return ( value > mMin || std::isnan( mMin ) || ( near( value, mMin ) && ( mType == IncludeMinAndMax || mType == IncludeMin ) ) )
             && ( value < mMax || std::isnan( mMax ) || ( near( value, mMax ) && ( mType == IncludeMinAndMax || mType == IncludeMax ) ) );
    }

    //! Whether any range of \a rangeList contains \a value.
    static bool contains( double value, const VlmRasterRangeList &rangeList )
    {
      for ( const VlmRasterRange &r : rangeList )
        if ( r.contains( value ) )
          return true;
      return false;
    }

    //! Whether the two ranges share a value.
    bool overlaps( const VlmRasterRange &other ) const;

    //! The range as text, for example "0 ≤ x ≤ 10".
    QString asText() const;

  private:
    static bool near( double a, double b )
    {
      const double d = a - b;
      return d > -4 * DBL_EPSILON && d <= 4 * DBL_EPSILON;
    }

    double mMin = std::numeric_limits<double>::quiet_NaN();
    double mMax = std::numeric_limits<double>::quiet_NaN();
    BoundsType mType = IncludeMinAndMax;
};

#endif // VLMRASTERRANGE_H
