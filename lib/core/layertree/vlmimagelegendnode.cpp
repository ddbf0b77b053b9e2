/*
 * Serves a fixed image as a legend entry: data() reports its pixel size, while drawing uses the
 * size from the legend settings.
 */
#include "vlmimagelegendnode.h"

#include "vlmlegendsettings.h"

#include <QPainter>
#include <QPixmap>

VlmImageLegendNode::VlmImageLegendNode( VlmLayerTreeLayer *nodeLayer, const QImage &img, QObject *parent )
  : VlmLayerTreeModelLegendNode( nodeLayer, parent )
  , mImage( img )
{
}

QVariant VlmImageLegendNode::data( int role ) const
{
  if ( role == Qt::DecorationRole )
    return decoration( mImage );
  if ( role == Qt::SizeHintRole )
    return mImage.size();
  if ( role == Qt::DisplayRole || role == Qt::EditRole )
    return mUserLabel.isEmpty() ? QVariant() : QVariant( mUserLabel );
  return QVariant();
}

QSizeF VlmImageLegendNode::drawSymbol( const VlmLegendSettings &settings, ItemContext *ctx, double itemHeight ) const
{
  Q_UNUSED( itemHeight )
  const QSizeF size = settings.wmsLegendSize();
  // The whole image is stretched onto the target, so 200 by 100 pixels at a legend size of 50 by
  // 50 lose their proportions. Without a painter the size is still returned.
  if ( ctx && ctx->painter && !mImage.isNull() )
    ctx->painter->drawImage( QRectF( ctx->point, size ), mImage, QRectF( 0, 0, mImage.width(), mImage.height() ) );
  return size;
}
