/*
 * Implements a coordinate pair that carries its unit, with a text form for storage and a tolerant
 * comparison. The arithmetic only scales the coordinates and keeps the unit; nothing here converts
 * between units. encodePoint() and decodePoint() are a pair and must agree on the order and the
 * comma.
 */
#include "vlmlayoutpoint.h"

#include <QStringList>
#include <QtGlobal>
#include <algorithm>

namespace
{
  bool nearlyEqual( double a, double b )
  {
    // The tolerance is absolute up to a magnitude of 1 and relative above it: 1e-10 for 0.5, but
    // 1e-7 for 1000.
    return qAbs( a - b ) <= 1e-10 * std::max( { 1.0, qAbs( a ), qAbs( b ) } );
  }
}

VlmLayoutPoint::VlmLayoutPoint( double x, double y, VlmUnitTypes::LayoutUnit units )
  : mX( x )
  , mY( y )
  , mUnits( units )
{
}

VlmLayoutPoint::VlmLayoutPoint( QPointF point, VlmUnitTypes::LayoutUnit units )
  : mX( point.x() )
  , mY( point.y() )
  , mUnits( units )
{
}

VlmLayoutPoint::VlmLayoutPoint( VlmUnitTypes::LayoutUnit units )
  : mUnits( units )
{
}

bool VlmLayoutPoint::isNull() const { return mX == 0.0 && mY == 0.0; }

QPointF VlmLayoutPoint::toQPointF() const { return QPointF( mX, mY ); }

QString VlmLayoutPoint::encodePoint() const
{
  // Seventeen significant digits are enough for a double to be read back exactly.
  return QStringLiteral( "%1,%2,%3" ).arg( mX, 0, 'g', 17 ).arg( mY, 0, 'g', 17 ).arg( VlmUnitTypes::encodeUnit( mUnits ) );
}

VlmLayoutPoint VlmLayoutPoint::decodePoint( const QString &string )
{
  const QStringList parts = string.split( ',' );
  if ( parts.count() != 3 )
    return VlmLayoutPoint();
  bool okX = false, okY = false, okUnit = false;
  const double x = parts.at( 0 ).toDouble( &okX );
  const double y = parts.at( 1 ).toDouble( &okY );
  const VlmUnitTypes::LayoutUnit unit = VlmUnitTypes::decodeLayoutUnit( parts.at( 2 ), &okUnit );
  // One bad part discards the whole point, so valid coordinates are never paired with a wrong
  // unit.
  if ( !okX || !okY || !okUnit )
    return VlmLayoutPoint();
  return VlmLayoutPoint( x, y, unit );
}

bool VlmLayoutPoint::operator==( const VlmLayoutPoint &other ) const
{
  // Units must match as they stand: 10 mm and 1 cm are different points.
  return other.units() == mUnits && nearlyEqual( other.x(), mX ) && nearlyEqual( other.y(), mY );
}

bool VlmLayoutPoint::operator!=( const VlmLayoutPoint &other ) const { return !operator==( other ); }

VlmLayoutPoint VlmLayoutPoint::operator*( double v ) const { return VlmLayoutPoint( mX * v, mY * v, mUnits ); }
VlmLayoutPoint VlmLayoutPoint::operator*=( double v ) { mX *= v; mY *= v; return *this; }
VlmLayoutPoint VlmLayoutPoint::operator/( double v ) const { return VlmLayoutPoint( mX / v, mY / v, mUnits ); }
VlmLayoutPoint VlmLayoutPoint::operator/=( double v ) { mX /= v; mY /= v; return *this; }
