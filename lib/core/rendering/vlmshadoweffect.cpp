/*
 * Draws a shadow from the shape of a picture, either displaced behind it or confined within its
 * outline. Settings come in through the property map, and draw() turns the offset and its unit
 * into painter units, builds the shadow in a scratch image, blurs it and paints it with the
 * effect's opacity and blend mode. The subclasses choose the branch through exteriorShadow(), and
 * boundingRect() uses the same offset distance and blur radius as draw(), so a change to one must
 * be carried to the other.
 */
#include "vlmshadoweffect.h"

#include "vlmimageoperation.h"
#include "vlmrendercontext.h"
#include "vlmsymbollayerutils.h"

#include <algorithm>
#include <cmath>

namespace
{
  // The offset of a shadow in painter units: the angle runs clockwise from North.
  QPointF shadowOffset( int angle, double distance )
  {
    // Painter y grows downwards, hence the negated cosine. The default angle of 135 with a
    // distance of 2 gives about (1.41, 1.41), to the right and down.
    const double rad = angle * M_PI / 180.0;
    return QPointF( std::sin( rad ) * distance, -std::cos( rad ) * distance );
  }

  int stackRadius( int level )
  {
    // The setter accepts any level, so the range is enforced here, at the point of use.
    return std::clamp( level, 0, VlmImageOperation::MAX_STACK_BLUR_RADIUS );
  }
}

// The keys must stay the same as in readProperties(), or a saved effect won't restore its
// settings.
QMap<QString, QString> VlmShadowEffect::properties() const
{
  QMap<QString, QString> props;
  vlmWriteEffectBase( *this, props );
  VlmEffectPropertyWriter w( props );
  w.write( "blur_level", mBlurLevel );
  w.write( "offset_angle", mOffsetAngle );
  w.write( "offset_distance", mOffsetDist );
  w.write( "offset_unit", mOffsetUnit );
  w.write( "offset_unit_scale", mOffsetMapUnitScale );
  w.write( "opacity", mOpacity );
  w.write( "color", mColor );
  w.write( "blend_mode", mBlendMode );
  return props;
}

void VlmShadowEffect::readProperties( const QMap<QString, QString> &props )
{
  vlmReadEffectBase( *this, props );
  const VlmEffectPropertyReader r( props );
  r.read( "blur_level", mBlurLevel );
  r.read( "offset_angle", mOffsetAngle );
  r.read( "offset_distance", mOffsetDist );
  r.read( "offset_unit", mOffsetUnit );
  r.read( "offset_unit_scale", mOffsetMapUnitScale );
  r.read( "opacity", mOpacity );
  r.read( "color", mColor );
  r.read( "blend_mode", mBlendMode );
}

void VlmShadowEffect::draw( VlmRenderContext &context )
{
  QPainter *painter = context.painter();
  QImage *source = sourceAsImage( context );
  if ( !painter || !source )
    return;
  const QPointF offset = shadowOffset( mOffsetAngle, context.convertToPainterUnits( mOffsetDist, mOffsetUnit, mOffsetMapUnitScale ) );
  QImage shadow;
  QPointF at = imageOffset( context );
  if ( exteriorShadow() )
  {
    // the picture's shape in the shadow colour, blurred and moved by the offset
    shadow = *source;
    VlmImageOperation::overlayColor( shadow, mColor );
    VlmImageOperation::stackBlur( shadow, stackRadius( mBlurLevel ) );
    at += offset;
  }
  else
  {
    // the outside of the shape, moved by the offset, blurred and kept inside the shape
    shadow = QImage( source->size(), QImage::Format_ARGB32_Premultiplied );
    // The colour's alpha is applied once, in the final draw; keeping it here as well would count
    // it twice.
    QColor opaque = mColor;
    opaque.setAlpha( 255 );
    shadow.fill( opaque );
    QPainter p( &shadow );
    p.setCompositionMode( QPainter::CompositionMode_DestinationOut );
    // Erasing the moved shape leaves colour only where it no longer covers the original. For a
    // square moved by (2, 2) that is a 2 pixel band along its left and top sides.
    p.drawImage( offset, *source );
    p.end();
    VlmImageOperation::stackBlur( shadow, stackRadius( mBlurLevel ) );
    // Clipping comes after the blur because the blur spreads colour over the shape's edge.
    QPainter clip( &shadow );
    clip.setCompositionMode( QPainter::CompositionMode_DestinationIn );
    clip.drawImage( 0, 0, *source );
    clip.end();
  }
  vlmDrawEffectImage( painter, at, shadow, mOpacity * mColor.alphaF(), mBlendMode );
}

QRectF VlmShadowEffect::boundingRect( const QRectF &rect, const VlmRenderContext &context ) const
{
  // An inner shadow is clipped to the shape, so it needs no extra room.
  if ( !exteriorShadow() )
    return rect;
  // the shadow reaches the offset plus the blur beyond the picture
  const double spread = std::fabs( context.convertToPainterUnits( mOffsetDist, mOffsetUnit, mOffsetMapUnitScale ) ) + stackRadius( mBlurLevel );
  // A distance that converts to infinity or NaN adds no margin, and the cap bounds the size of the
  // enlarged rectangle.
  const double s = std::isfinite( spread ) ? std::min( spread, 4096.0 ) : 0.0;
  // All four sides grow alike, whatever the angle: an offset of 8 with a blur of 10 adds 18 to
  // each.
  return rect.adjusted( -s, -s, s, s );
}

VlmPaintEffect *VlmDropShadowEffect::create( const QMap<QString, QString> &map )
{
  VlmDropShadowEffect *effect = new VlmDropShadowEffect();
  effect->readProperties( map );
  return effect;
}

VlmDropShadowEffect *VlmDropShadowEffect::clone() const
{
  return new VlmDropShadowEffect( *this );
}

VlmPaintEffect *VlmInnerShadowEffect::create( const QMap<QString, QString> &map )
{
  VlmInnerShadowEffect *effect = new VlmInnerShadowEffect();
  effect->readProperties( map );
  return effect;
}

VlmInnerShadowEffect *VlmInnerShadowEffect::clone() const
{
  return new VlmInnerShadowEffect( *this );
}
