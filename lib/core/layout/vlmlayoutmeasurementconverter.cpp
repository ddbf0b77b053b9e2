/*
 * Converts lengths between layout units by way of millimetres. The public overloads pass each
 * coordinate to convertLength(), which combines two factors from toMillimetersFactor(). Only
 * pixels depend on the resolution set in the converter.
 */
#include "vlmlayoutmeasurementconverter.h"

double VlmLayoutMeasurementConverter::toMillimetersFactor( VlmUnitTypes::LayoutUnit from, double dpi )
{
  switch ( from )
  {
    case VlmUnitTypes::LayoutMillimeters:
      return 1.0;
    case VlmUnitTypes::LayoutCentimeters:
      return 10.0;
    case VlmUnitTypes::LayoutMeters:
      return 1000.0;
    case VlmUnitTypes::LayoutInches:
      return 25.4;
    case VlmUnitTypes::LayoutFeet:
      return 304.8;
    case VlmUnitTypes::LayoutPoints:
      return 25.4 / 72.0;
    case VlmUnitTypes::LayoutPicas:
      return 25.4 / 6.0;
    case VlmUnitTypes::LayoutPixels:
      // At 300 dpi a pixel is 25.4 / 300, about 0.0847 mm. The resolution must not be zero.
      return 25.4 / dpi;
  }
  // Reached only for a value outside the listed units, which then counts as millimetres.
  return 1.0;
}

double VlmLayoutMeasurementConverter::convertLength( double length, VlmUnitTypes::LayoutUnit from, VlmUnitTypes::LayoutUnit to ) const
{
  // Returning early keeps the length free of rounding from a multiplication and a division.
  if ( from == to )
    return length;
  // Into millimetres, then out again: 2 inches to centimetres is 2 * 25.4 / 10 = 5.08.
  return length * toMillimetersFactor( from, mDpi ) / toMillimetersFactor( to, mDpi );
}

VlmLayoutMeasurement VlmLayoutMeasurementConverter::convert( VlmLayoutMeasurement measurement, VlmUnitTypes::LayoutUnit targetUnits ) const
{
  return VlmLayoutMeasurement( convertLength( measurement.length(), measurement.units(), targetUnits ), targetUnits );
}

VlmLayoutSize VlmLayoutMeasurementConverter::convert( const VlmLayoutSize &size, VlmUnitTypes::LayoutUnit targetUnits ) const
{
  return VlmLayoutSize( convertLength( size.width(), size.units(), targetUnits ),
                        convertLength( size.height(), size.units(), targetUnits ), targetUnits );
}

VlmLayoutPoint VlmLayoutMeasurementConverter::convert( const VlmLayoutPoint &point, VlmUnitTypes::LayoutUnit targetUnits ) const
{
  return VlmLayoutPoint( convertLength( point.x(), point.units(), targetUnits ),
                         convertLength( point.y(), point.units(), targetUnits ), targetUnits );
}
