#ifndef VLMLAYOUTMEASUREMENTCONVERTER_H
#define VLMLAYOUTMEASUREMENTCONVERTER_H

#include "velm_core.h"
#include "vlmlayoutmeasurement.h"
#include "vlmlayoutpoint.h"
#include "vlmlayoutsize.h"

/**
 * Converts layout measurements, sizes and points between layout units. Pixels are converted
 * through the converter's resolution, which starts at 300 dots per inch.
 */
class VELM_CORE_EXPORT VlmLayoutMeasurementConverter
{
  public:
    VlmLayoutMeasurementConverter() = default;

    void setDpi( double dpi ) { mDpi = dpi; }
    double dpi() const { return mDpi; }

    VlmLayoutMeasurement convert( VlmLayoutMeasurement measurement, VlmUnitTypes::LayoutUnit targetUnits ) const;
    VlmLayoutSize convert( const VlmLayoutSize &size, VlmUnitTypes::LayoutUnit targetUnits ) const;
    VlmLayoutPoint convert( const VlmLayoutPoint &point, VlmUnitTypes::LayoutUnit targetUnits ) const;

    //! The factor that converts a length in \a from to millimetres at \a dpi.
    static double toMillimetersFactor( VlmUnitTypes::LayoutUnit from, double dpi );

  private:
    double convertLength( double length, VlmUnitTypes::LayoutUnit from, VlmUnitTypes::LayoutUnit to ) const;

    double mDpi = 300.0;
};

#endif // VLMLAYOUTMEASUREMENTCONVERTER_H
