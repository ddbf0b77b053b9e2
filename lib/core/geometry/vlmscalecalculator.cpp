#include "vlmscalecalculator.h"
#include "vlmrectangle.h"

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
  // along the parallel on WGS 84: a circle of radius N(lat) cos(lat), so the arc is that
  // radius times the width in radians
  const double a = 6378137.0;
  const double f = 1.0 / 298.257223563;
  const double e2 = f * ( 2.0 - f );
  const double phi = lat * M_PI / 180.0;
  const double s = std::sin( phi );
  const double radius = a * std::cos( phi ) / std::sqrt( 1.0 - e2 * s * s );
  return radius * width * M_PI / 180.0;
}
