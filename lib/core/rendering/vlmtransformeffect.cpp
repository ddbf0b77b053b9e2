/*
 * Redraws an effect's source picture moved, scaled, rotated, sheared or mirrored about its own
 * centre. draw() and boundingRect() both take their matrix from createTransform(), so the reported
 * bounds follow what is painted. The settings travel as a string map whose keys must match between
 * properties() and readProperties().
 */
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
  VlmEffectPropertyWriter w( props );
  w.write( "translate_x", mTranslateX );
  w.write( "translate_y", mTranslateY );
  w.write( "translate_unit", mTranslateUnit );
  w.write( "translate_unit_scale", mTranslateMapUnitScale );
  w.write( "scale_x", mScaleX );
  w.write( "scale_y", mScaleY );
  w.write( "rotation", mRotation );
  w.write( "shear_x", mShearX );
  w.write( "shear_y", mShearY );
  w.write( "reflect_x", mReflectX );
  w.write( "reflect_y", mReflectY );
  return props;
}

void VlmTransformEffect::readProperties( const QMap<QString, QString> &props )
{
  vlmReadEffectBase( *this, props );
  const VlmEffectPropertyReader r( props );
  r.read( "translate_x", mTranslateX );
  r.read( "translate_y", mTranslateY );
  r.read( "translate_unit", mTranslateUnit );
  r.read( "translate_unit_scale", mTranslateMapUnitScale );
  r.read( "scale_x", mScaleX );
  r.read( "scale_y", mScaleY );
  r.read( "rotation", mRotation );
  r.read( "shear_x", mShearX );
  r.read( "shear_y", mShearY );
  r.read( "reflect_x", mReflectX );
  r.read( "reflect_y", mReflectY );
}

QTransform VlmTransformEffect::createTransform( const VlmRenderContext &context ) const
{
  // Without a source there is no centre to turn about; the identity makes boundingRect() return
  // its rectangle unchanged.
  if ( !source() )
    return QTransform();
  // about the centre of the picture: move it to the origin, transform, move back and translate
  const QRectF bounds = QRectF( source()->boundingRect() );
  const QPointF centre = bounds.center();
  const double tx = context.convertToPainterUnits( mTranslateX, mTranslateUnit, mTranslateMapUnitScale );
  const double ty = context.convertToPainterUnits( mTranslateY, mTranslateUnit, mTranslateMapUnitScale );
  QTransform t;
  // QTransform applies the call made last to a point first, so this reads from the bottom up:
  // centre to origin, scale, shear, rotate, move back. With only a horizontal scale of 2 and a
  // centre of (50, 50), the point (60, 50) goes to (10, 0), (20, 0) and then (70, 50). The offset
  // is added last and is therefore neither rotated nor scaled.
  t.translate( centre.x() + tx, centre.y() + ty );
  t.rotate( mRotation );
  t.shear( mShearX, mShearY );
  // Mirroring is a negative scale: 1.5 with reflection becomes -1.5.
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
  // Passing true combines the matrix with the painter's existing transform instead of replacing
  // it.
  painter->setTransform( createTransform( context ), true );
  drawSource( *painter );
  painter->restore();
}

QRectF VlmTransformEffect::boundingRect( const QRectF &rect, const VlmRenderContext &context ) const
{
  // Gives the upright box around the transformed rectangle: 100 by 50 turned by 90 degrees becomes
  // 50 by 100. The turn is about the source's centre, not that of the rectangle passed in.
  return createTransform( context ).mapRect( rect );
}
