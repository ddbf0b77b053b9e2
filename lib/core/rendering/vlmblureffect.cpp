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
  props.insert( QStringLiteral( "blur_level" ), QString::number( mBlurLevel ) );
  props.insert( QStringLiteral( "blur_method" ), QString::number( static_cast<int>( mBlurMethod ) ) );
  props.insert( QStringLiteral( "opacity" ), QString::number( mOpacity ) );
  props.insert( QStringLiteral( "blend_mode" ), QString::number( static_cast<int>( mBlendMode ) ) );
  return props;
}

void VlmBlurEffect::readProperties( const QMap<QString, QString> &props )
{
  vlmReadEffectBase( *this, props );
  bool ok = false;
  const int level = props.value( QStringLiteral( "blur_level" ) ).toInt( &ok );
  if ( ok )
    mBlurLevel = level;
  const int method = props.value( QStringLiteral( "blur_method" ) ).toInt( &ok );
  if ( ok && ( method == StackBlur || method == GaussianBlur ) )
    mBlurMethod = static_cast<BlurMethod>( method );
  const double opacity = props.value( QStringLiteral( "opacity" ) ).toDouble( &ok );
  if ( ok )
    mOpacity = opacity;
  const int mode = props.value( QStringLiteral( "blend_mode" ) ).toInt( &ok );
  if ( ok )
    mBlendMode = static_cast<QPainter::CompositionMode>( mode );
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
    blurred = *source;
    VlmImageOperation::stackBlur( blurred, std::max( 0, mBlurLevel ) );
  }
  VlmImageOperation::multiplyOpacity( blurred, mOpacity );
  painter->save();
  painter->setCompositionMode( mBlendMode );
  painter->drawImage( imageOffset( context ), blurred );
  painter->restore();
}

QRectF VlmBlurEffect::boundingRect( const QRectF &rect, const VlmRenderContext & ) const
{
  // the blur spreads the drawing by its radius on every side
  int spread = std::max( 0, mBlurLevel );
  if ( mBlurMethod == StackBlur )
    spread = std::min( spread, VlmImageOperation::MAX_STACK_BLUR_RADIUS );
  else
    spread = std::min( spread, 256 );
  return rect.adjusted( -spread, -spread, spread, spread );
}
