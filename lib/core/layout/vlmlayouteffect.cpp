/*
 * Flattens the item into a pixmap and blends that once with the stored mode, so the item's own
 * overlapping parts do not blend with each other.
 */
#include "vlmlayouteffect.h"

#include <QPixmap>

void VlmLayoutEffect::setCompositionMode( QPainter::CompositionMode compositionMode )
{
  mCompositionMode = compositionMode;
  update();
}

void VlmLayoutEffect::draw( QPainter *painter )
{
  // An inactive painter has no device to draw on.
  if ( !painter || !painter->isActive() )
    return;
  QPoint offset;
  const QPixmap pixmap = sourcePixmap( Qt::DeviceCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect );
  painter->save();
  // Pixmap and offset are already in device coordinates; a remaining world transform would be
  // applied twice.
  painter->setWorldTransform( QTransform() );
  painter->setCompositionMode( mCompositionMode );
  painter->drawPixmap( offset, pixmap );
  painter->restore();
}
