#include "vlmrandomcolorramp.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace
{
  int boundedInt( int a, int b )
  {
    const int low = std::min( a, b );
    const int high = std::max( a, b );
    return low + static_cast<int>( QRandomGenerator::global()->bounded( static_cast<quint32>( high - low ) + 1 ) );
  }

  int clampedInt( int v, int low, int high )
  {
    return std::max( low, std::min( high, v ) );
  }

  int intProperty( const QMap<QString, QString> &properties, const QString &key, int fallback )
  {
    bool ok = false;
    const int v = properties.value( key ).toInt( &ok );
    return ok ? v : fallback;
  }

  // The most colours a ramp draws in advance: far more than the eye tells apart, and a count
  // near INT_MAX would ask for gigabytes. A ramp of more colours spreads its values over them.
  constexpr int MAX_PRECALCULATED_COLORS = 1 << 16;
  // The longest list randomColors() gives; a larger count gives none, as a count below one does.
  constexpr int MAX_RANDOM_COLORS = 1 << 20;

  // index of the colour for value in a list of n colours spaced evenly over [0, 1]
  int indexFor( double value, int n )
  {
    value = std::max( 0.0, std::min( 1.0, value ) );
    return clampedInt( static_cast<int>( std::lround( value * ( n - 1 ) ) ), 0, n - 1 );
  }
}

VlmLimitedRandomColorRamp::VlmLimitedRandomColorRamp( int count, int hueMin, int hueMax, int satMin, int satMax, int valMin, int valMax )
  : mCount( count )
  , mHueMin( hueMin )
  , mHueMax( hueMax )
  , mSatMin( satMin )
  , mSatMax( satMax )
  , mValMin( valMin )
  , mValMax( valMax )
{
  updateColors();
}

VlmColorRamp *VlmLimitedRandomColorRamp::create( const QMap<QString, QString> &properties )
{
  return new VlmLimitedRandomColorRamp(
           intProperty( properties, QStringLiteral( "count" ), DEFAULT_RANDOM_COUNT ),
           intProperty( properties, QStringLiteral( "hueMin" ), DEFAULT_RANDOM_HUE_MIN ),
           intProperty( properties, QStringLiteral( "hueMax" ), DEFAULT_RANDOM_HUE_MAX ),
           intProperty( properties, QStringLiteral( "satMin" ), DEFAULT_RANDOM_SAT_MIN ),
           intProperty( properties, QStringLiteral( "satMax" ), DEFAULT_RANDOM_SAT_MAX ),
           intProperty( properties, QStringLiteral( "valMin" ), DEFAULT_RANDOM_VAL_MIN ),
           intProperty( properties, QStringLiteral( "valMax" ), DEFAULT_RANDOM_VAL_MAX ) );
}

double VlmLimitedRandomColorRamp::value( int index ) const
{
  // the positions of all count() colours, also of those that share a drawn colour
  if ( mColors.isEmpty() || mCount <= 1 || index < 0 || index >= mCount )
    return 0.0;
  return static_cast<double>( index ) / ( mCount - 1 );
}

QColor VlmLimitedRandomColorRamp::color( double value ) const
{
  if ( mColors.isEmpty() || std::isnan( value ) )
    return QColor();
  return mColors.at( indexFor( value, mColors.count() ) );
}

VlmLimitedRandomColorRamp *VlmLimitedRandomColorRamp::clone() const
{
  return new VlmLimitedRandomColorRamp( *this );
}

QMap<QString, QString> VlmLimitedRandomColorRamp::properties() const
{
  QMap<QString, QString> map;
  map.insert( QStringLiteral( "count" ), QString::number( mCount ) );
  map.insert( QStringLiteral( "hueMin" ), QString::number( mHueMin ) );
  map.insert( QStringLiteral( "hueMax" ), QString::number( mHueMax ) );
  map.insert( QStringLiteral( "satMin" ), QString::number( mSatMin ) );
  map.insert( QStringLiteral( "satMax" ), QString::number( mSatMax ) );
  map.insert( QStringLiteral( "valMin" ), QString::number( mValMin ) );
  map.insert( QStringLiteral( "valMax" ), QString::number( mValMax ) );
  return map;
}

QList<QColor> VlmLimitedRandomColorRamp::randomColors( int count, int hueMax, int hueMin, int satMax, int satMin, int valMax, int valMin )
{
  QList<QColor> colors;
  if ( count <= 0 || count > MAX_RANDOM_COLORS )
    return colors;

  // keep every channel inside what QColor::fromHsv takes
  const int hLow = clampedInt( std::min( hueMin, hueMax ), 0, 359 );
  const int hHigh = clampedInt( std::max( hueMin, hueMax ), 0, 359 );
  const int sLow = clampedInt( std::min( satMin, satMax ), 0, 255 );
  const int sHigh = clampedInt( std::max( satMin, satMax ), 0, 255 );
  const int vLow = clampedInt( std::min( valMin, valMax ), 0, 255 );
  const int vHigh = clampedInt( std::max( valMin, valMax ), 0, 255 );

  // one hue from each of count equal sections of the hue range; the sections do not overlap
  // (a section ends before the next one starts), so that no two colours share a hue while the
  // range has at least count hues
  const double section = static_cast<double>( hHigh - hLow + 1 ) / count;
  for ( int i = 0; i < count; ++i )
  {
    const int start = hLow + static_cast<int>( std::floor( i * section ) );
    const int end = std::max( start, std::min( hHigh, hLow + static_cast<int>( std::floor( ( i + 1 ) * section ) ) - 1 ) );
    colors << QColor::fromHsv( boundedInt( start, end ), boundedInt( sLow, sHigh ), boundedInt( vLow, vHigh ) );
  }
  std::shuffle( colors.begin(), colors.end(), *QRandomGenerator::global() );
  return colors;
}

void VlmLimitedRandomColorRamp::updateColors()
{
  mColors = randomColors( std::min( mCount, MAX_PRECALCULATED_COLORS ), mHueMax, mHueMin, mSatMax, mSatMin, mValMax, mValMin );
}

double VlmRandomColorRamp::value( int index ) const
{
  if ( mTotalColorCount <= 1 || index < 0 )
    return 0.0;
  return std::min( 1.0, static_cast<double>( index ) / ( mTotalColorCount - 1 ) );
}

QColor VlmRandomColorRamp::color( double value ) const
{
  if ( std::isnan( value ) )
    return QColor();
  if ( !mPrecalculatedColors.isEmpty() )
    return mPrecalculatedColors.at( indexFor( value, mPrecalculatedColors.count() ) );
  return QColor::fromHsv( boundedInt( 0, 359 ), boundedInt( DEFAULT_RANDOM_SAT_MIN, DEFAULT_RANDOM_SAT_MAX ),
                          boundedInt( DEFAULT_RANDOM_VAL_MIN, DEFAULT_RANDOM_VAL_MAX ) );
}

VlmRandomColorRamp *VlmRandomColorRamp::clone() const
{
  return new VlmRandomColorRamp( *this );
}

void VlmRandomColorRamp::setTotalColorCount( int colorCount )
{
  mTotalColorCount = std::max( 0, colorCount );
  // The pregenerated colours are bounded; larger counts reuse them (color() spreads its
  // values over the list).
  mPrecalculatedColors = VlmLimitedRandomColorRamp::randomColors( std::min( mTotalColorCount, MAX_PRECALCULATED_COLORS ) );
}
