/*
 * Holds a width and a height in one layout unit, with scaling, comparison and a text form. Nothing
 * here converts between units: equality asks for the same unit, so 10 mm and 1 cm differ.
 * encodeSize() and decodeSize() form a round trip through a string.
 */
#include "vlmlayoutsize.h"

#include <QStringList>
#include <QtGlobal>
#include <algorithm>

namespace
{
  bool nearlyEqual( double a, double b )
  {
    // The tolerance is 1e-10 for magnitudes up to 1 and grows with the values above that: two
    // numbers near 200 may differ by about 2e-8.
    return qAbs( a - b ) <= 1e-10 * std::max( { 1.0, qAbs( a ), qAbs( b ) } );
  }
}

VlmLayoutSize::VlmLayoutSize( double width, double height, VlmUnitTypes::LayoutUnit units )
  : mWidth( width )
  , mHeight( height )
  , mUnits( units )
{
}

VlmLayoutSize::VlmLayoutSize( QSizeF size, VlmUnitTypes::LayoutUnit units )
  : mWidth( size.width() )
  , mHeight( size.height() )
  , mUnits( units )
{
}

VlmLayoutSize::VlmLayoutSize( VlmUnitTypes::LayoutUnit units )
  : mUnits( units )
{
}

bool VlmLayoutSize::isEmpty() const { return mWidth == 0.0 && mHeight == 0.0; }

QSizeF VlmLayoutSize::toQSizeF() const { return QSizeF( mWidth, mHeight ); }

QString VlmLayoutSize::encodeSize() const
{
  // 17 significant digits bring a double back unchanged. This form of arg() writes a point as
  // decimal separator whatever the locale, so the commas stay free to separate the parts.
  return QStringLiteral( "%1,%2,%3" ).arg( mWidth, 0, 'g', 17 ).arg( mHeight, 0, 'g', 17 ).arg( VlmUnitTypes::encodeUnit( mUnits ) );
}

VlmLayoutSize VlmLayoutSize::decodeSize( const QString &string )
{
  const QStringList parts = string.split( ',' );
  if ( parts.count() != 3 )
    return VlmLayoutSize();
  bool okX = false, okY = false, okUnit = false;
  const double w = parts.at( 0 ).toDouble( &okX );
  const double h = parts.at( 1 ).toDouble( &okY );
  const VlmUnitTypes::LayoutUnit unit = VlmUnitTypes::decodeLayoutUnit( parts.at( 2 ), &okUnit );
  if ( !okX || !okY || !okUnit )
    return VlmLayoutSize();
  return VlmLayoutSize( w, h, unit );
}

bool VlmLayoutSize::operator==( const VlmLayoutSize &other ) const
{
  return other.units() == mUnits && nearlyEqual( other.width(), mWidth ) && nearlyEqual( other.height(), mHeight );
}

bool VlmLayoutSize::operator!=( const VlmLayoutSize &other ) const { return !operator==( other ); }

VlmLayoutSize VlmLayoutSize::operator*( double v ) const { return VlmLayoutSize( mWidth * v, mHeight * v, mUnits ); }
VlmLayoutSize VlmLayoutSize::operator*=( double v ) { mWidth *= v; mHeight *= v; return *this; }
VlmLayoutSize VlmLayoutSize::operator/( double v ) const { return VlmLayoutSize( mWidth / v, mHeight / v, mUnits ); }
VlmLayoutSize VlmLayoutSize::operator/=( double v ) { mWidth /= v; mHeight /= v; return *this; }
