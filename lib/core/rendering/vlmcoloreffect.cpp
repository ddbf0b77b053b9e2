/*
 * Paints a recoloured copy of the source picture. draw() adjusts brightness and contrast first,
 * then grayscale, then saturation and colorize, and paints the result with the opacity and blend
 * mode. properties() and readProperties() share one set of keys, so a new setting has to be added
 * to both.
 */
#include "vlmcoloreffect.h"

#include "vlmrendercontext.h"
#include "vlmsymbollayerutils.h"

VlmColorEffect::VlmColorEffect()
  : mColorizeColor( QColor::fromRgb( 255, 128, 128 ) )
{
}

// The caller owns the returned effect.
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
  VlmEffectPropertyWriter w( props );
  w.write( "opacity", mOpacity );
  w.write( "blend_mode", mBlendMode );
  w.write( "brightness", mBrightness );
  w.write( "contrast", mContrast );
  w.write( "saturation", mSaturation );
  w.write( "grayscale_mode", static_cast<int>( mGrayscaleMode ) );
  w.write( "colorize", mColorizeOn );
  w.write( "colorize_color", mColorizeColor );
  w.write( "colorize_strength", mColorizeStrength );
  return props;
}

void VlmColorEffect::readProperties( const QMap<QString, QString> &props )
{
  vlmReadEffectBase( *this, props );
  const VlmEffectPropertyReader r( props );
  r.read( "opacity", mOpacity );
  r.read( "blend_mode", mBlendMode );
  // These three go through locals so that the first two are stored only by their setters and the
  // mode only after its range check.
  int brightness = mBrightness, contrast = mContrast, gray = static_cast<int>( mGrayscaleMode );
  r.read( "brightness", brightness );
  r.read( "contrast", contrast );
  setBrightness( brightness );
  setContrast( contrast );
  r.read( "saturation", mSaturation );
  r.read( "grayscale_mode", gray );
  // A number outside the enum leaves the current mode in place.
  if ( gray >= VlmImageOperation::GrayscaleLightness && gray <= VlmImageOperation::GrayscaleOff )
    mGrayscaleMode = static_cast<VlmImageOperation::GrayscaleMode>( gray );
  r.read( "colorize", mColorizeOn );
  QColor colorize = mColorizeColor;
  r.read( "colorize_color", colorize );
  setColorizeColor( colorize );
  r.read( "colorize_strength", mColorizeStrength );
}

void VlmColorEffect::draw( VlmRenderContext &context )
{
  QPainter *painter = context.painter();
  QImage *source = sourceAsImage( context );
  if ( !painter || !source )
    return;
  // Works on a copy, so the source picture keeps its pixels.
  QImage image = *source;
  // contrast -100..100 maps to a factor 0..4 around 1 (no change)
  const double contrastFactor = ( mContrast + 100.0 ) / 100.0;
  // Squaring gives the range its upper end: contrast 50 becomes 1.5, then 2.25, and -50 becomes
  // 0.25.
  if ( mBrightness != 0 || mContrast != 0 )
    VlmImageOperation::adjustBrightnessContrast( image, mBrightness, contrastFactor * contrastFactor );
  // Runs before the colorize step, so that the tint is laid over the grey instead of being removed
  // by it.
  VlmImageOperation::convertToGrayscale( image, mGrayscaleMode );
  // An invalid colour is passed when colorize is off; the strength goes from percent to a
  // fraction, 80 to 0.8.
  if ( mSaturation != 1.0 || mColorizeOn )
    VlmImageOperation::adjustHueSaturation( image, mSaturation, mColorizeOn ? mColorizeColor : QColor(), mColorizeStrength / 100.0 );
  vlmDrawEffectImage( painter, imageOffset( context ), image, mOpacity, mBlendMode );
}
