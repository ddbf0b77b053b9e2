/*
 * A colour ramp over one variant of a ColorBrewer scheme. The scheme name, number of colours and
 * inversion flag decide the palette, which loadPalette() fetches from VlmColorBrewerPalette, so a
 * change to one of the three must be followed by a call to it. value() and color() then work on
 * the cached palette alone.
 */
#include "vlmcolorbrewercolorramp.h"
#include "vlmcolorbrewerpalette.h"

#include <algorithm>
#include <cmath>

VlmColorBrewerColorRamp::VlmColorBrewerColorRamp( const QString &schemeName, int colors, bool inverted )
  : mSchemeName( schemeName.isEmpty() ? QStringLiteral( DEFAULT_COLORBREWER_SCHEMENAME ) : schemeName )
  , mColors( colors )
  , mInverted( inverted )
{
  loadPalette();
}

// A missing scheme name reaches the constructor as an empty string and becomes the default there.
// The caller owns the result.
VlmColorRamp *VlmColorBrewerColorRamp::create( const QMap<QString, QString> &properties )
{
  bool ok = false;
  int colors = properties.value( QStringLiteral( "colors" ) ).toInt( &ok );
  if ( !ok )
    colors = DEFAULT_COLORBREWER_COLORS;
  return new VlmColorBrewerColorRamp( properties.value( QStringLiteral( "schemeName" ) ), colors,
                                      properties.value( QStringLiteral( "inverted" ) ) == QLatin1String( "1" ) );
}

void VlmColorBrewerColorRamp::loadPalette()
{
  mPalette = VlmColorBrewerPalette::listSchemeColors( mSchemeName, mColors );
  if ( mInverted )
    std::reverse( mPalette.begin(), mPalette.end() );
}

// With five colours index 1 gives 0.25, and indexes past the end give 1.
double VlmColorBrewerColorRamp::value( int index ) const
{
  if ( mPalette.count() <= 1 || index < 0 )
    return 0.0;
  return std::min( 1.0, static_cast<double>( index ) / ( mPalette.count() - 1 ) );
}

QColor VlmColorBrewerColorRamp::color( double value ) const
{
  // NaN has to be caught before the clamp, which would turn it into 1 and pick the last colour.
  if ( mPalette.isEmpty() || std::isnan( value ) )
    return QColor();
  value = std::max( 0.0, std::min( 1.0, value ) );
  const int n = mPalette.count();
  // Picks the nearest colour without blending: 0.3 among five colours is 1.2, so index 1.
  return mPalette.at( std::max( 0, std::min( n - 1, static_cast<int>( std::lround( value * ( n - 1 ) ) ) ) ) );
}

void VlmColorBrewerColorRamp::invert()
{
  mInverted = !mInverted;
  loadPalette();
}

VlmColorBrewerColorRamp *VlmColorBrewerColorRamp::clone() const
{
  return new VlmColorBrewerColorRamp( *this );
}

QMap<QString, QString> VlmColorBrewerColorRamp::properties() const
{
  QMap<QString, QString> map;
  map.insert( QStringLiteral( "schemeName" ), mSchemeName );
  map.insert( QStringLiteral( "colors" ), QString::number( mColors ) );
  map.insert( QStringLiteral( "inverted" ), mInverted ? QStringLiteral( "1" ) : QStringLiteral( "0" ) );
  return map;
}

QStringList VlmColorBrewerColorRamp::listSchemeNames()
{
  return VlmColorBrewerPalette::listSchemes();
}

QList<int> VlmColorBrewerColorRamp::listSchemeVariants( const QString &schemeName )
{
  return VlmColorBrewerPalette::listSchemeVariants( schemeName );
}
