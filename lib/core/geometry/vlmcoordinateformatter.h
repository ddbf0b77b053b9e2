#ifndef VLMCOORDINATEFORMATTER_H
#define VLMCOORDINATEFORMATTER_H

#include "velm_core.h"

#include <QFlags>
#include <QString>

class VlmPointXY;

/**
 * Formats coordinates for display: as a plain "x,y" pair or in degrees, minutes and
 * seconds, degrees and minutes or decimal degrees.
 */
class VELM_CORE_EXPORT VlmCoordinateFormatter
{
  public:
    //! Available formats.
    enum Format
    {
      FormatPair,
      FormatDegreesMinutesSeconds,
      FormatDegreesMinutes,
      FormatDecimalDegrees,
    };

    //! Formatting options.
    enum FormatFlag
    {
      FlagDegreesUseStringSuffix = 1 << 1, //!< hemisphere suffix (N, S, E, W) instead of a sign
      FlagDegreesPadMinutesSeconds = 1 << 2, //!< minutes and seconds padded to two digits
    };
    Q_DECLARE_FLAGS( FormatFlags, FormatFlag )

    static QString formatX( double x, Format format, int precision = 12, FormatFlags flags = FlagDegreesUseStringSuffix );
    static QString formatY( double y, Format format, int precision = 12, FormatFlags flags = FlagDegreesUseStringSuffix );
    static QString format( const VlmPointXY &point, Format format, int precision = 12, FormatFlags flags = FlagDegreesUseStringSuffix );

    //! "x,y" with \a precision decimals.
    static QString asPair( double x, double y, int precision = 12 );
};

Q_DECLARE_OPERATORS_FOR_FLAGS( VlmCoordinateFormatter::FormatFlags )

#endif // VLMCOORDINATEFORMATTER_H
