/*
 * Blurs a copy of the source picture and paints it with the effect's opacity and blend mode;
 * boundingRect() reports the extra room this takes. Settings travel through a string map, whose
 * keys the reading and writing methods share.
 */
#include "vlmblureffect.h"

#include "vlmimageoperation.h"
#include "vlmrendercontext.h"

#include <algorithm>
#include <memory>

VlmPaintEffect *VlmBlurEffect::create( const QMap<QString, QString> &map )
{
  VlmBlurEffect *effect = new VlmBlurEffect();
  effect->readProperties( map );
  return effect;
}

VlmBlurEffect *VlmBlurEffect::clone() const
{
  return new VlmBlurEffect( *this );
}

QMap<QString, QString> VlmBlurEffect::properties() const
{
  QMap<QString, QString> props;
  vlmWriteEffectBase( *this, props );
  VlmEffectPropertyWriter w( props );
  w.write( "blur_level", mBlurLevel );
  w.write( "blur_method", static_cast<int>( mBlurMethod ) );
  w.write( "opacity", mOpacity );
  w.write( "blend_mode", mBlendMode );
  return props;
}

void VlmBlurEffect::readProperties( const QMap<QString, QString> &props )
{
  vlmReadEffectBase( *this, props );
  const VlmEffectPropertyReader r( props );
  r.read( "blur_level", mBlurLevel );
  // Read into a plain number first, so an unlisted method such as 7 leaves the current one in
  // place.
  int method = static_cast<int>( mBlurMethod );
  r.read( "blur_method", method );
  if ( method == StackBlur || method == GaussianBlur )
    mBlurMethod = static_cast<BlurMethod>( method );
  r.read( "opacity", mOpacity );
  r.read( "blend_mode", mBlendMode );
}

void VlmBlurEffect::draw( VlmRenderContext &context )
{
  QPainter *painter = context.painter();
  QImage *source = sourceAsImage( context );
  if ( !painter || !source )
    return;
  QImage blurred;
  if ( mBlurMethod == GaussianBlur )
  {
    std::unique_ptr<QImage> g( VlmImageOperation::gaussianBlur( *source, std::max( 0, mBlurLevel ) ) );
    blurred = *g;
  }
  else
  {
    // The stack blur works in place, so it gets its own image and the source stays unblurred.
    blurred = *source;
    VlmImageOperation::stackBlur( blurred, std::max( 0, mBlurLevel ) );
  }
  vlmDrawEffectImage( painter, imageOffset( context ), blurred, mOpacity, mBlendMode );
}

QRectF VlmBlurEffect::boundingRect( const QRectF &rect, const VlmRenderContext & ) const
{
  // the blur spreads the drawing by its radius on every side
  int spread = std::max( 0, mBlurLevel );
  if ( mBlurMethod == StackBlur )
    spread = std::min( spread, VlmImageOperation::MAX_STACK_BLUR_RADIUS );
  else
    spread = std::min( spread, 256 );
  // With level 10, a 100 by 50 rectangle becomes 120 by 70; a negative level adds nothing.
  return rect.adjusted( -spread, -spread, spread, spread );
}
