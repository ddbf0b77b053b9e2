/*
 * Paints a glow by turning an image of the picture into a distance shading, blurring it, and
 * cutting it to the inside or outside of the picture. The base class does this work in draw(),
 * while the outer and inner subclasses choose the side through shadeExterior() and supply create()
 * and clone(). boundingRect() has to leave room for what draw() paints, so both limit spread and
 * blur by the same constants. The effect owns its colour ramp, which is why copying clones it and
 * replacing it deletes the old one.
 */
#include "vlmgloweffect.h"

#include "vlmgradientcolorramp.h"
#include "vlmimageoperation.h"
#include "vlmrendercontext.h"
#include "vlmsymbollayerutils.h"

#include <algorithm>
#include <cmath>

namespace
{
  // The largest glow, in pixels: the distance transform works on the whole grown image.
  constexpr double MAX_SPREAD_PIXELS = 2048;
}

// Starts with a default ramp, so switching the colour type to ColorRamp works before setRamp() is
// called.
VlmGlowEffect::VlmGlowEffect()
  : mRamp( new VlmGradientColorRamp() )
{
}

VlmGlowEffect::VlmGlowEffect( const VlmGlowEffect &other )
  : VlmPaintEffect( other )
  , mSpread( other.mSpread )
  , mSpreadUnit( other.mSpreadUnit )
  , mSpreadMapUnitScale( other.mSpreadMapUnitScale )
  , mRamp( other.mRamp ? other.mRamp->clone() : nullptr )
  , mBlurLevel( other.mBlurLevel )
  , mOpacity( other.mOpacity )
  , mColor( other.mColor )
  , mBlendMode( other.mBlendMode )
  , mColorType( other.mColorType )
{
}

VlmGlowEffect &VlmGlowEffect::operator=( const VlmGlowEffect &other )
{
  // Without this check a self-assignment would delete the ramp and then try to clone it.
  if ( this == &other )
    return *this;
  setEnabled( other.enabled() );
  setDrawMode( other.drawMode() );
  mSpread = other.mSpread;
  mSpreadUnit = other.mSpreadUnit;
  mSpreadMapUnitScale = other.mSpreadMapUnitScale;
  // each effect owns its own ramp
  delete mRamp;
  mRamp = other.mRamp ? other.mRamp->clone() : nullptr;
  mBlurLevel = other.mBlurLevel;
  mOpacity = other.mOpacity;
  mColor = other.mColor;
  mBlendMode = other.mBlendMode;
  mColorType = other.mColorType;
  return *this;
}

VlmGlowEffect::~VlmGlowEffect()
{
  delete mRamp;
}

void VlmGlowEffect::setRamp( VlmColorRamp *ramp )
{
  // Setting the ramp already held must not delete it. A null ramp is accepted, and draw() then
  // uses the single-colour fade.
  if ( ramp == mRamp )
    return;
  delete mRamp;
  mRamp = ramp;
}

QMap<QString, QString> VlmGlowEffect::properties() const
{
  QMap<QString, QString> props;
  vlmWriteEffectBase( *this, props );
  VlmEffectPropertyWriter w( props );
  w.write( "blur_level", mBlurLevel );
  w.write( "spread", mSpread );
  w.write( "spread_unit", mSpreadUnit );
  w.write( "spread_unit_scale", mSpreadMapUnitScale );
  w.write( "opacity", mOpacity );
  w.write( "color", mColor );
  w.write( "blend_mode", mBlendMode );
  // Written as the enum's number, so reordering GlowColorType would change the meaning of stored
  // maps.
  w.write( "color_type", static_cast<int>( mColorType ) );
  if ( mRamp )
  {
    // the ramp's own properties, prefixed so that they cannot clash with the glow's
    props.insert( QStringLiteral( "rampType" ), mRamp->type() );
    const QMap<QString, QString> rampProps = mRamp->properties();
    for ( auto it = rampProps.constBegin(); it != rampProps.constEnd(); ++it )
      props.insert( QStringLiteral( "ramp_" ) + it.key(), it.value() );
  }
  return props;
}

void VlmGlowEffect::readProperties( const QMap<QString, QString> &props )
{
  vlmReadEffectBase( *this, props );
  const VlmEffectPropertyReader r( props );
  r.read( "blur_level", mBlurLevel );
  r.read( "spread", mSpread );
  r.read( "spread_unit", mSpreadUnit );
  r.read( "spread_unit_scale", mSpreadMapUnitScale );
  r.read( "opacity", mOpacity );
  r.read( "color", mColor );
  r.read( "blend_mode", mBlendMode );
  // Starts from the current mode, and a number that matches neither enum value leaves that mode in
  // place.
  int colorType = static_cast<int>( mColorType );
  r.read( "color_type", colorType );
  if ( colorType == SingleColor || colorType == ColorRamp )
    mColorType = static_cast<GlowColorType>( colorType );
  if ( props.contains( QStringLiteral( "rampType" ) ) )
  {
    QMap<QString, QString> rampProps;
    // Strips the five-character prefix, so "ramp_color1" becomes "color1". The key "rampType"
    // lacks the underscore and is not picked up.
    for ( auto it = props.constBegin(); it != props.constEnd(); ++it )
      if ( it.key().startsWith( QLatin1String( "ramp_" ) ) )
        rampProps.insert( it.key().mid( 5 ), it.value() );
    // The present ramp is replaced only when a new one could be created.
    if ( VlmColorRamp *ramp = VlmSymbolLayerUtils::createColorRamp( props.value( QStringLiteral( "rampType" ) ), rampProps ) )
      setRamp( ramp );
  }
}

void VlmGlowEffect::draw( VlmRenderContext &context )
{
  QPainter *painter = context.painter();
  QImage *source = sourceAsImage( context );
  if ( !painter || !source )
    return;
  const double spread = std::min( MAX_SPREAD_PIXELS, context.convertToPainterUnits( mSpread, mSpreadUnit, mSpreadMapUnitScale ) );
  // With a zero or negative spread there is no glow to draw.
  if ( !( spread > 0 ) )
    return;

  // a single colour fades from the glow colour at the edge to transparency at the spread
  QColor transparent = mColor;
  transparent.setAlpha( 0 );
  // Lives on the stack and dt.ramp may point to it, so it must stay in scope until the distance
  // transform is done.
  VlmGradientColorRamp fade( mColor, transparent );
  VlmImageOperation::DistanceTransformProperties dt;
  dt.shadeExterior = shadeExterior();
  dt.useMaxDistance = true;
  dt.spread = spread;
  dt.ramp = mColorType == ColorRamp && mRamp ? mRamp : &fade;

  // The copy keeps the source unchanged, because its alpha is needed again for the clipping below.
  QImage glow = *source;
  VlmImageOperation::distanceTransform( glow, dt );
  // Blurring comes before the clipping, since it smears colour across the picture's edge and the
  // clip then cuts that off sharply.
  VlmImageOperation::stackBlur( glow, std::clamp( mBlurLevel, 0, VlmImageOperation::MAX_STACK_BLUR_RADIUS ) );
  if ( !shadeExterior() )
  {
    // an inner glow stays within the picture
    QPainter clip( &glow );
    // Multiplies the glow's alpha by the picture's, so a half-transparent pixel keeps about half
    // of its glow.
    clip.setCompositionMode( QPainter::CompositionMode_DestinationIn );
    clip.drawImage( 0, 0, *source );
    clip.end();
  }
  else
  {
    // an outer glow stays outside it
    QPainter clip( &glow );
    // Multiplies the glow's alpha by one minus the picture's: nothing remains under opaque pixels,
    // and about half under half-transparent ones.
    clip.setCompositionMode( QPainter::CompositionMode_DestinationOut );
    clip.drawImage( 0, 0, *source );
    clip.end();
  }
  vlmDrawEffectImage( painter, imageOffset( context ), glow, mOpacity, mBlendMode );
}

QRectF VlmGlowEffect::boundingRect( const QRectF &rect, const VlmRenderContext &context ) const
{
  // an outer glow reaches the spread plus the blur beyond the picture; an inner glow keeps a
  // transparent border so that the picture's own edge counts as its outside
  double grow = 2;
  if ( shadeExterior() )
  {
    const double spread = context.convertToPainterUnits( mSpread, mSpreadUnit, mSpreadMapUnitScale );
    // With a spread of 10 pixels and a blur level of 3, an outer glow grows the rectangle by 2 +
    // 10 + 3 = 15 on each side, an inner glow by 2.
    grow += ( std::isfinite( spread ) ? std::clamp( spread, 0.0, MAX_SPREAD_PIXELS ) : 0.0 )
            + std::clamp( mBlurLevel, 0, VlmImageOperation::MAX_STACK_BLUR_RADIUS );
  }
  return rect.adjusted( -grow, -grow, grow, grow );
}

VlmPaintEffect *VlmOuterGlowEffect::create( const QMap<QString, QString> &map )
{
  VlmOuterGlowEffect *effect = new VlmOuterGlowEffect();
  effect->readProperties( map );
  return effect;
}

VlmOuterGlowEffect *VlmOuterGlowEffect::clone() const
{
  return new VlmOuterGlowEffect( *this );
}

VlmPaintEffect *VlmInnerGlowEffect::create( const QMap<QString, QString> &map )
{
  VlmInnerGlowEffect *effect = new VlmInnerGlowEffect();
  effect->readProperties( map );
  return effect;
}

VlmInnerGlowEffect *VlmInnerGlowEffect::clone() const
{
  return new VlmInnerGlowEffect( *this );
}
