#ifndef VLMRASTER_H
#define VLMRASTER_H

#include "velm_core.h"
#include "velm.h"

#include <cmath>
#include <cstdint>
#include <limits>

/**
 * Enumerations shared by the raster classes.
 */
class VELM_CORE_EXPORT VlmRaster
{
  public:
    //! How the values of a band are to be read as colours.
    enum ColorInterpretation
    {
      UndefinedColorInterpretation = 0,
      GrayIndex = 1,
      PaletteIndex = 2,
      RedBand = 3,
      GreenBand = 4,
      BlueBand = 5,
      AlphaBand = 6,
      HueBand = 7,
      SaturationBand = 8,
      LightnessBand = 9,
      CyanBand = 10,
      MagentaBand = 11,
      YellowBand = 12,
      BlackBand = 13,
      YCbCr_YBand = 14,
      YCbCr_CbBand = 15,
      YCbCr_CrBand = 16,
      ContinuousPalette = 17
    };

    //! Formats of identify results (bit values).
    enum IdentifyFormat
    {
      IdentifyFormatUndefined = 0,
      IdentifyFormatValue = 1,
      IdentifyFormatText = 1 << 1,
      IdentifyFormatHtml = 1 << 2,
      IdentifyFormatFeature = 1 << 3
    };

    //! Drawing styles of raster layers.
    enum DrawingStyle
    {
      UndefinedDrawingStyle,
      SingleBandGray,
      SingleBandPseudoColor,
      PalettedColor,
      PalettedSingleBandGray,
      PalettedSingleBandPseudoColor,
      PalettedMultiBandColor,
      MultiBandSingleBandGray,
      MultiBandSingleBandPseudoColor,
      MultiBandColor,
      SingleBandColorDataStyle
    };

    //! Whether pyramids are built.
    enum RasterBuildPyramids
    {
      PyramidsFlagNo = 0,
      PyramidsFlagYes = 1,
      PyramidsCopyExisting = 2
    };

    //! Where pyramids are stored.
    enum RasterPyramidsFormat
    {
      PyramidsGTiff = 0,
      PyramidsInternal = 1,
      PyramidsErdas = 2
    };

    //! Kinds of progress reported by raster operations.
    enum RasterProgressType
    {
      ProgressHistogram = 0,
      ProgressPyramids = 1,
      ProgressStatistics = 2
    };
    /**
     * \a value converted to \a dataType and back: integer types round to the nearest integer
     * and clamp to their range, Float32 clamps finite values to its range and loses precision,
     * Float64 and the other types keep the value. NaN stays NaN.
     */
    static double representableValue( double value, Velm::DataType dataType )
    {
      if ( std::isnan( value ) )
        return value;
      switch ( dataType )
      {
        case Velm::Byte:
          return clampRound<uint8_t>( value );
        case Velm::UInt16:
          return clampRound<uint16_t>( value );
        case Velm::Int16:
          return clampRound<int16_t>( value );
        case Velm::UInt32:
          return clampRound<uint32_t>( value );
        case Velm::Int32:
          return clampRound<int32_t>( value );
        case Velm::Float32:
        {
          if ( std::isinf( value ) )
            return value;
          const double m = std::numeric_limits<float>::max();
          return static_cast<double>( static_cast<float>( value < -m ? -m : ( value > m ? m : value ) ) );
        }
        default:
          return value;
      }
    }

  private:
    template<typename T> static double clampRound( double value )
    {
      const double lo = static_cast<double>( std::numeric_limits<T>::lowest() );
      const double hi = static_cast<double>( std::numeric_limits<T>::max() );
      const double r = std::round( value );
      return r < lo ? lo : ( r > hi ? hi : r );
    }
};

#endif // VLMRASTER_H
