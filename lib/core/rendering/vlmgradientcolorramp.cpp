#include "vlmgradientcolorramp.h"

#include <cmath>

namespace
{
  QString encodeColor( const QColor &color )
  {
    return QStringLiteral( "%1,%2,%3,%4" ).arg( color.red() ).arg( color.green() ).arg( color.blue() ).arg( color.alpha() );
  }

  QColor decodeColor( const QString &text, const QColor &fallback )
  {
    const QStringList parts = text.split( ',' );
    if ( parts.count() < 3 )
      return fallback;
    int channels[4] = { 0, 0, 0, 255 };
    for ( int i = 0; i < std::min( 4, static_cast<int>( parts.count() ) ); ++i )
    {
      bool ok = false;
      channels[i] = parts.at( i ).trimmed().toInt( &ok );
      if ( !ok || channels[i] < 0 || channels[i] > 255 )
        return fallback;
    }
    return QColor( channels[0], channels[1], channels[2], channels[3] );
  }
}

VlmGradientColorRamp::VlmGradientColorRamp( const QColor &color1, const QColor &color2, bool discrete )
  : mColor1( color1 )
  , mColor2( color2 )
  , mDiscrete( discrete )
{
}

VlmColorRamp *VlmGradientColorRamp::create( const QMap<QString, QString> &properties )
{
  const QColor color1 = decodeColor( properties.value( QStringLiteral( "color1" ) ), DEFAULT_GRADIENT_COLOR1 );
  const QColor color2 = decodeColor( properties.value( QStringLiteral( "color2" ) ), DEFAULT_GRADIENT_COLOR2 );
  const bool discrete = properties.value( QStringLiteral( "discrete" ) ) == QLatin1String( "1" );
  return new VlmGradientColorRamp( color1, color2, discrete );
}

double VlmGradientColorRamp::value( int index ) const
{
  if ( index <= 0 )
    return 0.0;
  return 1.0;
}

QColor VlmGradientColorRamp::color( double value ) const
{
  if ( std::isnan( value ) )
    return QColor();
  value = std::max( 0.0, std::min( 1.0, value ) );
  if ( mDiscrete )
    return value < 1.0 ? mColor1 : mColor2;
  const auto mix = [value]( int a, int b ) { return static_cast<int>( std::lround( a + ( b - a ) * value ) ); };
  return QColor( mix( mColor1.red(), mColor2.red() ), mix( mColor1.green(), mColor2.green() ),
                 mix( mColor1.blue(), mColor2.blue() ), mix( mColor1.alpha(), mColor2.alpha() ) );
}

void VlmGradientColorRamp::invert()
{
  std::swap( mColor1, mColor2 );
}

VlmGradientColorRamp *VlmGradientColorRamp::clone() const
{
  return new VlmGradientColorRamp( *this );
}

QMap<QString, QString> VlmGradientColorRamp::properties() const
{
  QMap<QString, QString> map;
  map.insert( QStringLiteral( "color1" ), encodeColor( mColor1 ) );
  map.insert( QStringLiteral( "color2" ), encodeColor( mColor2 ) );
  map.insert( QStringLiteral( "discrete" ), mDiscrete ? QStringLiteral( "1" ) : QStringLiteral( "0" ) );
  return map;
}
