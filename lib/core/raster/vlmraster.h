#ifndef VLMRASTER_H
#define VLMRASTER_H

#include "velm_core.h"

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
};

#endif // VLMRASTER_H
