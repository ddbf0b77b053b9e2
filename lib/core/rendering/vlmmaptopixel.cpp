/*
 * Converts between map coordinates and output pixels through one affine matrix, built from the
 * resolution, the map centre, the output size and the rotation. The setters store their parameters
 * and then call updateMatrix(), which has to follow any change to those members. transform()
 * applies the matrix to map points, and toMapCoordinates() applies its inverse to pixels.
 */
#include "vlmmaptopixel.h"

#include <cmath>

VlmMapToPixel::VlmMapToPixel( double mapUnitsPerPixel, double centerX, double centerY, int widthPixels, int heightPixels, double rotation )
{
  setParameters( mapUnitsPerPixel, centerX, centerY, widthPixels, heightPixels, rotation );
}

VlmMapToPixel::VlmMapToPixel( double mapUnitsPerPixel )
  : mMapUnitsPerPixel( mapUnitsPerPixel )
{
  updateMatrix();
}

VlmMapToPixel::VlmMapToPixel()
{
  updateMatrix();
}

// At 1:10000 and 96 dpi a pixel covers 10000 * 0.0254 / 96, about 2.65 m. Only the resolution is
// set on the result; the centre and size keep their defaults.
VlmMapToPixel VlmMapToPixel::fromScale( double scale, VlmUnitTypes::DistanceUnit mapUnits, double dpi )
{
  // A pixel is 1/dpi inch on paper, that is scale/dpi inches on the ground.
  const double metresPerMapUnit = VlmUnitTypes::fromUnitToUnitFactor( mapUnits, VlmUnitTypes::DistanceMeters );
  const double metresPerPixel = scale * 0.0254 / dpi;
  // A zero unit factor would divide by zero, so the map units are then taken as metres.
  return VlmMapToPixel( metresPerMapUnit != 0 ? metresPerPixel / metresPerMapUnit : metresPerPixel );
}

void VlmMapToPixel::setMapUnitsPerPixel( double mapUnitsPerPixel )
{
  mMapUnitsPerPixel = mapUnitsPerPixel;
  updateMatrix();
}

void VlmMapToPixel::setMapRotation( double degrees, double cx, double cy )
{
  mRotation = degrees;
  mXCenter = cx;
  mYCenter = cy;
  updateMatrix();
}

void VlmMapToPixel::setParameters( double mapUnitsPerPixel, double centerX, double centerY, int widthPixels, int heightPixels, double rotation )
{
  mMapUnitsPerPixel = mapUnitsPerPixel;
  mXCenter = centerX;
  mYCenter = centerY;
  mWidth = widthPixels;
  mHeight = heightPixels;
  mRotation = rotation;
  updateMatrix();
}

void VlmMapToPixel::updateMatrix()
{
  // Map to device: move the centre to the origin, rotate, scale with y flipped, then move the
  // origin to the centre of the output. A zero scale leaves a singular matrix that maps every
  // point onto the output's centre.
  const double scale = mMapUnitsPerPixel != 0 ? 1.0 / mMapUnitsPerPixel : 0.0;
  // QTransform applies the step added last to a point first. With 2 units per pixel, centre (100,
  // 50), 200 by 100 pixels and no rotation, (120, 60) becomes (20, 10), then (10, -5), then (110,
  // 45).
  QTransform m;
  m.translate( mWidth / 2.0, mHeight / 2.0 );
  m.rotate( mRotation );
  m.scale( scale, -scale );
  m.translate( -mXCenter, -mYCenter );
  mMatrix = m;
}

QString VlmMapToPixel::showParameters() const
{
  return QStringLiteral( "Map units/pixel: %1 center: %2,%3 rotation: %4 size: %5,%6" )
         .arg( mMapUnitsPerPixel, 0, 'g', 17 )
         .arg( mXCenter, 0, 'g', 17 )
         .arg( mYCenter, 0, 'g', 17 )
         .arg( mRotation, 0, 'g', 17 )
         .arg( mWidth )
         .arg( mHeight );
}

VlmPointXY VlmMapToPixel::toMapCoordinates( double x, double y ) const
{
  bool invertible = false;
  // The inverse is computed anew on each call, which adds up in loops over many points.
  const QTransform inverse = mMatrix.inverted( &invertible );
  if ( !invertible )
    return VlmPointXY( mXCenter, mYCenter );
  const QPointF p = inverse.map( QPointF( x, y ) );
  return VlmPointXY( p.x(), p.y() );
}

VlmPointXY VlmMapToPixel::toMapCoordinates( int x, int y ) const
{
  // The casts select the double overload; without them this would call itself.
  return toMapCoordinates( static_cast<double>( x ), static_cast<double>( y ) );
}

VlmPointXY VlmMapToPixel::toMapCoordinates( QPoint p ) const
{
  return toMapCoordinates( static_cast<double>( p.x() ), static_cast<double>( p.y() ) );
}

VlmPointXY VlmMapToPixel::transform( double x, double y ) const
{
  const QPointF p = mMatrix.map( QPointF( x, y ) );
  return VlmPointXY( p.x(), p.y() );
}

VlmPointXY VlmMapToPixel::transform( const VlmPointXY &p ) const
{
  return transform( p.x(), p.y() );
}

void VlmMapToPixel::transform( VlmPointXY *p ) const
{
  if ( !p )
    return;
  *p = transform( p->x(), p->y() );
}

void VlmMapToPixel::transformInPlace( double &x, double &y ) const
{
  const VlmPointXY p = toMapCoordinates( x, y );
  x = p.x();
  y = p.y();
}
