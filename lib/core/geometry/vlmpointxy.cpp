/*
 * Implements the text output, segment distance, bearing and variant conversion of the 2D point.
 * azimuth() and project() share one angle convention, clockwise from the positive y axis, so the
 * result of one can be fed to the other.
 */
#include "vlmpointxy.h"
#include "vlmnumberformat_p.h"

VlmPointXY::VlmPointXY( const VlmPointXY &p )
  : mX( p.mX )
  , mY( p.mY )
{
}

QString VlmPointXY::toString( int precision ) const
{
  return VlmNumberFormat::toString( mX, precision ) + QLatin1Char( ',' ) + VlmNumberFormat::toString( mY, precision );
}

QString VlmPointXY::asWkt() const
{
  return QStringLiteral( "POINT(%1 %2)" ).arg( VlmNumberFormat::toString( mX ), VlmNumberFormat::toString( mY ) );
}

double VlmPointXY::sqrDistToSegment( double x1, double y1, double x2, double y2, VlmPointXY &minDistPoint, double epsilon ) const
{
  // (nx, ny) is perpendicular to the segment, and t is where the foot of the perpendicular falls
  // along it. For (3, 4) and the segment (0, 0)-(10, 0), t = -30 / -100 = 0.3, the closest point
  // is (3, 0) and the result 16. A zero-length segment skips the division.
  const double nx = y2 - y1;
  const double ny = -( x2 - x1 );
  const double len2 = nx * nx + ny * ny;
  double t = 0.0;
  if ( len2 > 0.0 )
    t = ( mX * ny - mY * nx - x1 * ny + y1 * nx ) / ( ( x2 - x1 ) * ny - ( y2 - y1 ) * nx );

  if ( t < 0.0 || len2 == 0.0 )
    minDistPoint.set( x1, y1 );
  else if ( t > 1.0 )
    minDistPoint.set( x2, y2 );
  else
    minDistPoint.set( x1 + t * ( x2 - x1 ), y1 + t * ( y2 - y1 ) );

  const double dist = sqrDist( minDistPoint );
  // points closer than epsilon count as on the segment
  if ( dist < epsilon * epsilon )
    return 0.0;
  return dist;
}

double VlmPointXY::azimuth( const VlmPointXY &other ) const
{
  const double dx = other.x() - mX;
  const double dy = other.y() - mY;
  // dx comes first so that the angle starts at north: due east gives 90, due west -90.
  return std::atan2( dx, dy ) * 180.0 / M_PI;
}

VlmPointXY VlmPointXY::project( double distance, double bearing ) const
{
  const double rads = bearing * M_PI / 180.0;
  return VlmPointXY( mX + distance * std::sin( rads ), mY + distance * std::cos( rads ) );
}

VlmPointXY::operator QVariant() const
{
  static int sTypeId = 0;
  if ( sTypeId == 0 )
    sTypeId = qRegisterMetaType<VlmPointXY>( "VlmPointXY" );
  return QVariant( sTypeId, this, 0 );
}
