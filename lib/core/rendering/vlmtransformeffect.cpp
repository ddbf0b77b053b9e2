#include "vlmtransformeffect.h"

#include "vlmrendercontext.h"
#include "vlmsymbollayerutils.h"

#include <cmath>

VlmPaintEffect *VlmTransformEffect::create( const QMap<QString, QString> &map )
{
  VlmTransformEffect *effect = new VlmTransformEffect();
  effect->readProperties( map );
  return effect;
}

VlmTransformEffect *VlmTransformEffect::clone() const
{
  return new VlmTransformEffect( *this );
}

QMap<QString, QString> VlmTransformEffect::properties() const
{
  QMap<QString, QString> props;
  vlmWriteEffectBase( *this, props );
  props.insert( QStringLiteral( "translate_x" ), QString::number( mTranslateX ) );
  props.insert( QStringLiteral( "translate_y" ), QString::number( mTranslateY ) );
  props.insert( QStringLiteral( "translate_unit" ), VlmUnitTypes::encodeUnit( mTranslateUnit ) );
  props.insert( QStringLiteral( "translate_unit_scale" ), VlmSymbolLayerUtils::encodeMapUnitScale( mTranslateMapUnitScale ) );
  props.insert( QStringLiteral( "scale_x" ), QString::number( mScaleX ) );
  props.insert( QStringLiteral( "scale_y" ), QString::number( mScaleY ) );
  props.insert( QStringLiteral( "rotation" ), QString::number( mRotation ) );
  props.insert( QStringLiteral( "shear_x" ), QString::number( mShearX ) );
  props.insert( QStringLiteral( "shear_y" ), QString::number( mShearY ) );
  props.insert( QStringLiteral( "reflect_x" ), mReflectX ? QStringLiteral( "1" ) : QStringLiteral( "0" ) );
  props.insert( QStringLiteral( "reflect_y" ), mReflectY ? QStringLiteral( "1" ) : QStringLiteral( "0" ) );
  return props;
}

void VlmTransformEffect::readProperties( const QMap<QString, QString> &props )
{
  vlmReadEffectBase( *this, props );
  auto number = [&props]( const char *key, double &target ) {
    bool ok = false;
    const double v = props.value( QLatin1String( key ) ).toDouble( &ok );
    if ( ok )
      target = v;
  };
  number( "translate_x", mTranslateX );
  number( "translate_y", mTranslateY );
  number( "scale_x", mScaleX );
  number( "scale_y", mScaleY );
  number( "rotation", mRotation );
  number( "shear_x", mShearX );
  number( "shear_y", mShearY );
  if ( props.contains( QStringLiteral( "translate_unit" ) ) )
    mTranslateUnit = VlmUnitTypes::decodeRenderUnit( props.value( QStringLiteral( "translate_unit" ) ) );
  if ( props.contains( QStringLiteral( "translate_unit_scale" ) ) )
    mTranslateMapUnitScale = VlmSymbolLayerUtils::decodeMapUnitScale( props.value( QStringLiteral( "translate_unit_scale" ) ) );
  if ( props.contains( QStringLiteral( "reflect_x" ) ) )
    mReflectX = props.value( QStringLiteral( "reflect_x" ) ).toInt() != 0;
  if ( props.contains( QStringLiteral( "reflect_y" ) ) )
    mReflectY = props.value( QStringLiteral( "reflect_y" ) ).toInt() != 0;
}

QTransform VlmTransformEffect::createTransform( const VlmRenderContext &context ) const
{
  if ( !source() )
    return QTransform();
  // about the centre of the picture: move it to the origin, transform, move back and translate
  const QRectF bounds = QRectF( source()->boundingRect() );
  const QPointF centre = bounds.center();
  const double tx = context.convertToPainterUnits( mTranslateX, mTranslateUnit, mTranslateMapUnitScale );
  const double ty = context.convertToPainterUnits( mTranslateY, mTranslateUnit, mTranslateMapUnitScale );
  QTransform t;
  t.translate( centre.x() + tx, centre.y() + ty );
  t.rotate( mRotation );
  t.shear( mShearX, mShearY );
  t.scale( mScaleX * ( mReflectX ? -1 : 1 ), mScaleY * ( mReflectY ? -1 : 1 ) );
  t.translate( -centre.x(), -centre.y() );
  return t;
}

void VlmTransformEffect::draw( VlmRenderContext &context )
{
  QPainter *painter = context.painter();
  if ( !painter || !source() )
    return;
  painter->save();
  painter->setTransform( createTransform( context ), true );
  drawSource( *painter );
  painter->restore();
}

QRectF VlmTransformEffect::boundingRect( const QRectF &rect, const VlmRenderContext &context ) const
{
  return createTransform( context ).mapRect( rect );
}
