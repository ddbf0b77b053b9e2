#ifndef VLMSCALECALCULATOR_H
#define VLMSCALECALCULATOR_H

#include "velm_core.h"
#include "vlmunittypes.h"

class VlmRectangle;

/**
 * Computes the scale denominator of a map view from its extent, its width on the output
 * device, the output resolution and the map units.
 */
class VELM_CORE_EXPORT VlmScaleCalculator
{
  public:
    VlmScaleCalculator( double dpi = 0, VlmUnitTypes::DistanceUnit mapUnits = VlmUnitTypes::DistanceMeters );

    void setDpi( double dpi );
    double dpi() const;

    void setMapUnits( VlmUnitTypes::DistanceUnit mapUnits );
    VlmUnitTypes::DistanceUnit mapUnits() const;

    //! Scale denominator of \a mapExtent shown \a canvasWidth pixels wide (0 when undefined).
    double calculate( const VlmRectangle &mapExtent, double canvasWidth ) const;

    //! East-west distance in metres across the middle latitude of a longitude/latitude extent.
    double calculateGeographicDistance( const VlmRectangle &mapExtent ) const;

  private:
    double mDpi;
    VlmUnitTypes::DistanceUnit mMapUnits;
};

#endif // VLMSCALECALCULATOR_H
