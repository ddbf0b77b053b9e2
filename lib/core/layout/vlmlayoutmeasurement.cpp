/*
 * A length paired with its unit, with a text form, a tolerant comparison and arithmetic on the
 * length alone. Nothing here converts between units, so operators keep the unit they started with.
 */
#include "vlmlayoutmeasurement.h"

#include <QStringList>
#include <QtGlobal>
#include <algorithm>

namespace
{
  // Lengths closer than this are the same length (the unit must match as well).
  bool nearlyEqual( double a, double b )
  {
    // The tolerance is absolute up to 1 and grows with larger lengths: 1e-10 at 0.5, but 1e-7 at
    // 1000.
    return qAbs( a - b ) <= 1e-10 * std::max( { 1.0, qAbs( a ), qAbs( b ) } );
  }
}

VlmLayoutMeasurement::VlmLayoutMeasurement( double length, VlmUnitTypes::LayoutUnit units )
  : mLength( length )
  , mUnits( units )
{
}

QString VlmLayoutMeasurement::encodeMeasurement() const
{
  // 17 significant digits bring a double back exactly when it is decoded. The number is written
  // with a decimal point in any locale, so the comma only separates the unit.
  return QStringLiteral( "%1,%2" ).arg( mLength, 0, 'g', 17 ).arg( VlmUnitTypes::encodeUnit( mUnits ) );
}

VlmLayoutMeasurement VlmLayoutMeasurement::decodeMeasurement( const QString &string )
{
  const QStringList parts = string.split( ',' );
  // Exactly one comma is accepted: "1,5,mm" splits into three parts and gives 0 mm.
  if ( parts.count() != 2 )
    return VlmLayoutMeasurement( 0 );
  bool ok = false;
  const double length = parts.at( 0 ).toDouble( &ok );
  bool unitOk = false;
  const VlmUnitTypes::LayoutUnit unit = VlmUnitTypes::decodeLayoutUnit( parts.at( 1 ), &unitOk );
  if ( !ok || !unitOk )
    return VlmLayoutMeasurement( 0 );
  return VlmLayoutMeasurement( length, unit );
}

// Units are not converted first, so 10 mm and 1 cm are not equal.
bool VlmLayoutMeasurement::operator==( const VlmLayoutMeasurement &other ) const
{
  return other.units() == mUnits && nearlyEqual( other.length(), mLength );
}

bool VlmLayoutMeasurement::operator!=( const VlmLayoutMeasurement &other ) const { return !operator==( other ); }

// The plain number counts in the measurement's own unit: 5 cm + 2 is 7 cm.
VlmLayoutMeasurement VlmLayoutMeasurement::operator+( double v ) const { return VlmLayoutMeasurement( mLength + v, mUnits ); }
VlmLayoutMeasurement VlmLayoutMeasurement::operator+=( double v ) { mLength += v; return *this; }
VlmLayoutMeasurement VlmLayoutMeasurement::operator-( double v ) const { return VlmLayoutMeasurement( mLength - v, mUnits ); }
VlmLayoutMeasurement VlmLayoutMeasurement::operator-=( double v ) { mLength -= v; return *this; }
VlmLayoutMeasurement VlmLayoutMeasurement::operator*( double v ) const { return VlmLayoutMeasurement( mLength * v, mUnits ); }
VlmLayoutMeasurement VlmLayoutMeasurement::operator*=( double v ) { mLength *= v; return *this; }
VlmLayoutMeasurement VlmLayoutMeasurement::operator/( double v ) const { return VlmLayoutMeasurement( mLength / v, mUnits ); }
VlmLayoutMeasurement VlmLayoutMeasurement::operator/=( double v ) { mLength /= v; return *this; }
