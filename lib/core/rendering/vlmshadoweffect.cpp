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
    const double rad = angle * M_PI / 180.0;
    return QPointF( std::sin( rad ) * distance, -std::cos( rad ) * distance );
  }

  int stackRadius( int level )
  {
    return std::clamp( level, 0, VlmImageOperation::MAX_STACK_BLUR_RADIUS );
  }
}

QMap<QString, QString> VlmShadowEffect::properties() const
{
  QMap<QString, QString> props;
  vlmWriteEffectBase( *this, props );
  props.insert( QStringLiteral( "blur_level" ), QString::number( mBlurLevel ) );
  props.insert( QStringLiteral( "offset_angle" ), QString::number( mOffsetAngle ) );
  props.insert( QStringLiteral( "offset_distance" ), QString::number( mOffsetDist ) );
  props.insert( QStringLiteral( "offset_unit" ), VlmUnitTypes::encodeUnit( mOffsetUnit ) );
  props.insert( QStringLiteral( "offset_unit_scale" ), VlmSymbolLayerUtils::encodeMapUnitScale( mOffsetMapUnitScale ) );
  props.insert( QStringLiteral( "opacity" ), QString::number( mOpacity ) );
  props.insert( QStringLiteral( "color" ), VlmSymbolLayerUtils::encodeColor( mColor ) );
  props.insert( QStringLiteral( "blend_mode" ), QString::number( static_cast<int>( mBlendMode ) ) );
  return props;
}

void VlmShadowEffect::readProperties( const QMap<QString, QString> &props )
{
  vlmReadEffectBase( *this, props );
  bool ok = false;
  const int level = props.value( QStringLiteral( "blur_level" ) ).toInt( &ok );
  if ( ok )
    mBlurLevel = level;
  const int angle = props.value( QStringLiteral( "offset_angle" ) ).toInt( &ok );
  if ( ok )
    mOffsetAngle = angle;
  const double distance = props.value( QStringLiteral( "offset_distance" ) ).toDouble( &ok );
  if ( ok )
    mOffsetDist = distance;
  if ( props.contains( QStringLiteral( "offset_unit" ) ) )
    mOffsetUnit = VlmUnitTypes::decodeRenderUnit( props.value( QStringLiteral( "offset_unit" ) ) );
  if ( props.contains( QStringLiteral( "offset_unit_scale" ) ) )
    mOffsetMapUnitScale = VlmSymbolLayerUtils::decodeMapUnitScale( props.value( QStringLiteral( "offset_unit_scale" ) ) );
  const double opacity = props.value( QStringLiteral( "opacity" ) ).toDouble( &ok );
  if ( ok )
    mOpacity = opacity;
  if ( props.contains( QStringLiteral( "color" ) ) )
    mColor = VlmSymbolLayerUtils::decodeColor( props.value( QStringLiteral( "color" ) ) );
  const int mode = props.value( QStringLiteral( "blend_mode" ) ).toInt( &ok );
  if ( ok )
    mBlendMode = static_cast<QPainter::CompositionMode>( mode );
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
    QColor opaque = mColor;
    opaque.setAlpha( 255 );
    shadow.fill( opaque );
    QPainter p( &shadow );
    p.setCompositionMode( QPainter::CompositionMode_DestinationOut );
    p.drawImage( offset, *source );
    p.end();
    VlmImageOperation::stackBlur( shadow, stackRadius( mBlurLevel ) );
    QPainter clip( &shadow );
    clip.setCompositionMode( QPainter::CompositionMode_DestinationIn );
    clip.drawImage( 0, 0, *source );
    clip.end();
  }
  VlmImageOperation::multiplyOpacity( shadow, mOpacity * mColor.alphaF() );
  painter->save();
  painter->setCompositionMode( mBlendMode );
  painter->drawImage( at, shadow );
  painter->restore();
}

QRectF VlmShadowEffect::boundingRect( const QRectF &rect, const VlmRenderContext &context ) const
{
  if ( !exteriorShadow() )
    return rect;
  // the shadow reaches the offset plus the blur beyond the picture
  const double spread = std::fabs( context.convertToPainterUnits( mOffsetDist, mOffsetUnit, mOffsetMapUnitScale ) ) + stackRadius( mBlurLevel );
  const double s = std::isfinite( spread ) ? std::min( spread, 4096.0 ) : 0.0;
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
