#include "vlmscalecalculator.h"
#include "vlmrectangle.h"

#include <geodesic.h>

#include <cmath>

VlmScaleCalculator::VlmScaleCalculator( double dpi, VlmUnitTypes::DistanceUnit mapUnits )
  : mDpi( dpi )
  , mMapUnits( mapUnits )
{
}

void VlmScaleCalculator::setDpi( double dpi ) { mDpi = dpi; }
double VlmScaleCalculator::dpi() const { return mDpi; }
void VlmScaleCalculator::setMapUnits( VlmUnitTypes::DistanceUnit mapUnits ) { mMapUnits = mapUnits; }
VlmUnitTypes::DistanceUnit VlmScaleCalculator::mapUnits() const { return mMapUnits; }

double VlmScaleCalculator::calculate( const VlmRectangle &mapExtent, double canvasWidth ) const
{
  if ( !( canvasWidth > 0 ) || !( mDpi > 0 ) )
    return 0.0;
  const double inchesPerMeter = 1.0 / 0.0254;
  double delta;
  if ( mMapUnits == VlmUnitTypes::DistanceDegrees )
    delta = calculateGeographicDistance( mapExtent );
  else
    delta = mapExtent.width() * VlmUnitTypes::fromUnitToUnitFactor( mMapUnits, VlmUnitTypes::DistanceMeters );
  // map width in inches over the width of the canvas in inches
  return std::fabs( delta ) * inchesPerMeter / ( canvasWidth / mDpi );
}

double VlmScaleCalculator::calculateGeographicDistance( const VlmRectangle &mapExtent ) const
{
  const double lat = std::max( -90.0, std::min( 90.0, ( mapExtent.yMaximum() + mapExtent.yMinimum() ) * 0.5 ) );
  const double width = mapExtent.width();
  if ( !std::isfinite( lat ) || !std::isfinite( width ) )
    return 0.0;
  // along the parallel: the length of a degree of longitude there, times the width
  struct geod_geodesic g;
  geod_init( &g, 6378137.0, 1.0 / 298.257223563 );
  double s12 = 0;
  geod_inverse( &g, lat, 0.0, lat, 0.5, &s12, nullptr, nullptr );
  return s12 * 2.0 * width;
}
