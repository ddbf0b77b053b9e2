#include "vlmcoloreffect.h"

#include "vlmrendercontext.h"
#include "vlmsymbollayerutils.h"

VlmColorEffect::VlmColorEffect()
  : mColorizeColor( QColor::fromRgb( 255, 128, 128 ) )
{
}

VlmPaintEffect *VlmColorEffect::create( const QMap<QString, QString> &map )
{
  VlmColorEffect *effect = new VlmColorEffect();
  effect->readProperties( map );
  return effect;
}

VlmColorEffect *VlmColorEffect::clone() const
{
  return new VlmColorEffect( *this );
}

void VlmColorEffect::setColorizeColor( const QColor &colorizeColor )
{
  mColorizeColor = colorizeColor;
}

QMap<QString, QString> VlmColorEffect::properties() const
{
  QMap<QString, QString> props;
  vlmWriteEffectBase( *this, props );
  props.insert( QStringLiteral( "opacity" ), QString::number( mOpacity ) );
  props.insert( QStringLiteral( "blend_mode" ), QString::number( static_cast<int>( mBlendMode ) ) );
  props.insert( QStringLiteral( "brightness" ), QString::number( mBrightness ) );
  props.insert( QStringLiteral( "contrast" ), QString::number( mContrast ) );
  props.insert( QStringLiteral( "saturation" ), QString::number( mSaturation ) );
  props.insert( QStringLiteral( "grayscale_mode" ), QString::number( static_cast<int>( mGrayscaleMode ) ) );
  props.insert( QStringLiteral( "colorize" ), mColorizeOn ? QStringLiteral( "1" ) : QStringLiteral( "0" ) );
  props.insert( QStringLiteral( "colorize_color" ), VlmSymbolLayerUtils::encodeColor( mColorizeColor ) );
  props.insert( QStringLiteral( "colorize_strength" ), QString::number( mColorizeStrength ) );
  return props;
}

void VlmColorEffect::readProperties( const QMap<QString, QString> &props )
{
  vlmReadEffectBase( *this, props );
  bool ok = false;
  const double opacity = props.value( QStringLiteral( "opacity" ) ).toDouble( &ok );
  if ( ok )
    mOpacity = opacity;
  const int mode = props.value( QStringLiteral( "blend_mode" ) ).toInt( &ok );
  if ( ok )
    mBlendMode = static_cast<QPainter::CompositionMode>( mode );
  const int brightness = props.value( QStringLiteral( "brightness" ) ).toInt( &ok );
  if ( ok )
    setBrightness( brightness );
  const int contrast = props.value( QStringLiteral( "contrast" ) ).toInt( &ok );
  if ( ok )
    setContrast( contrast );
  const double saturation = props.value( QStringLiteral( "saturation" ) ).toDouble( &ok );
  if ( ok )
    mSaturation = saturation;
  const int gray = props.value( QStringLiteral( "grayscale_mode" ) ).toInt( &ok );
  if ( ok && gray >= VlmImageOperation::GrayscaleLightness && gray <= VlmImageOperation::GrayscaleOff )
    mGrayscaleMode = static_cast<VlmImageOperation::GrayscaleMode>( gray );
  if ( props.contains( QStringLiteral( "colorize" ) ) )
    mColorizeOn = props.value( QStringLiteral( "colorize" ) ).toInt() != 0;
  if ( props.contains( QStringLiteral( "colorize_color" ) ) )
    setColorizeColor( VlmSymbolLayerUtils::decodeColor( props.value( QStringLiteral( "colorize_color" ) ) ) );
  const int strength = props.value( QStringLiteral( "colorize_strength" ) ).toInt( &ok );
  if ( ok )
    mColorizeStrength = strength;
}

void VlmColorEffect::draw( VlmRenderContext &context )
{
  QPainter *painter = context.painter();
  QImage *source = sourceAsImage( context );
  if ( !painter || !source )
    return;
  QImage image = *source;
  // contrast -100..100 maps to a factor 0..4 around 1 (no change)
  const double contrastFactor = ( mContrast + 100.0 ) / 100.0;
  if ( mBrightness != 0 || mContrast != 0 )
    VlmImageOperation::adjustBrightnessContrast( image, mBrightness, contrastFactor * contrastFactor );
  VlmImageOperation::convertToGrayscale( image, mGrayscaleMode );
  if ( mSaturation != 1.0 || mColorizeOn )
    VlmImageOperation::adjustHueSaturation( image, mSaturation, mColorizeOn ? mColorizeColor : QColor(), mColorizeStrength / 100.0 );
  VlmImageOperation::multiplyOpacity( image, mOpacity );
  painter->save();
  painter->setCompositionMode( mBlendMode );
  painter->drawImage( imageOffset( context ), image );
  painter->restore();
}
