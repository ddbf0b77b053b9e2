/*
 * Finds the direction of true north by a finite step: the point goes to longitude and latitude,
 * moves 1000 metres along the meridian, and comes back through the same transform reversed. The
 * offset between start and end, in the system's own axes, gives the angle.
 */
#include "vlmbearingutils.h"
#include "vlmcoordinatetransform.h"
#include "vlmexception.h"
#include "velm.h"

#include <geodesic.h>

#include <cmath>

double VlmBearingUtils::bearingTrueNorth( const VlmCoordinateReferenceSystem &crs, const VlmCoordinateTransformContext &transformContext, const VlmPointXY &point )
{
  if ( !crs.isValid() )
    throw VlmException( QStringLiteral( "Unable to calculate bearing: invalid reference system" ) );
  if ( crs.isGeographic() )
    return 0.0;

  const VlmCoordinateTransform transform( crs, VlmCoordinateReferenceSystem::fromOgcWmsCrs( GEO_EPSG_CRS_AUTHID ), transformContext );
  const VlmPointXY lonLat = transform.transform( point );

  // one kilometre north on the ellipsoid, back into the system
  struct geod_geodesic g;
  geod_init( &g, 6378137.0, 1.0 / 298.257223563 );
  double lat2 = 0, lon2 = 0;
  // The library takes latitude before longitude, in degrees, hence y before x.
  geod_direct( &g, lonLat.y(), lonLat.x(), 0.0, 1000.0, &lat2, &lon2, nullptr );
  const VlmPointXY north = transform.transform( VlmPointXY( lon2, lat2 ), VlmCoordinateTransform::ReverseTransform );

  const double dx = north.x() - point.x();
  const double dy = north.y() - point.y();
  if ( !std::isfinite( dx ) || !std::isfinite( dy ) || ( dx == 0 && dy == 0 ) )
    throw VlmException( QStringLiteral( "Unable to calculate bearing at this point" ) );
  // Passing dx first measures clockwise from the vertical: dx = 10, dy = 10 gives 45.
  return std::atan2( dx, dy ) * 180.0 / M_PI;
}
