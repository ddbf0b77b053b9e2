/*
 * Shows one colour of a raster layer as a small icon in a tree view, through data(), and as a
 * filled rectangle in a drawn legend, through drawSymbol().
 */
#include "vlmrastersymbollegendnode.h"

#include "vlmlegendsettings.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>

VlmRasterSymbolLegendNode::VlmRasterSymbolLegendNode( VlmLayerTreeLayer *nodeLayer, const QColor &color, const QString &label, QObject *parent )
  : VlmLayerTreeModelLegendNode( nodeLayer, parent )
  , mColor( color )
  , mLabel( label )
{
}

QVariant VlmRasterSymbolLegendNode::data( int role ) const
{
  if ( role == Qt::DecorationRole )
  {
    const int iconSize = 16;
    QImage image( iconSize, iconSize, QImage::Format_ARGB32 );
    image.fill( mColor );
    if ( !qobject_cast<QGuiApplication *>( QCoreApplication::instance() ) )
      return image; // pixmaps and icons need an application of the GUI kind
    return QIcon( QPixmap::fromImage( image ) );
  }
  // The label given at construction comes back as soon as the user label is emptied.
  if ( role == Qt::DisplayRole || role == Qt::EditRole )
    return mUserLabel.isEmpty() ? mLabel : mUserLabel;
  return QVariant();
}

QSizeF VlmRasterSymbolLegendNode::drawSymbol( const VlmLegendSettings &settings, ItemContext *ctx, double itemHeight ) const
{
  const QSizeF size = settings.symbolSize();
  // Without a painter the call only measures; the size returned is the same either way.
  if ( ctx && ctx->painter )
  {
    QPainter *p = ctx->painter;
    p->save();
    if ( settings.drawRasterStroke() )
    {
      QPen pen( settings.rasterStrokeColor() );
      pen.setWidthF( settings.rasterStrokeWidth() );
      pen.setJoinStyle( Qt::MiterJoin );
      p->setPen( pen );
    }
    else
    {
      p->setPen( Qt::NoPen );
    }
    p->setBrush( QBrush( mColor ) );
    // Centred in the item's height: with an item 10 high and a symbol 4 high the rectangle starts
    // (10 - 4) / 2 = 3 below the point.
    p->drawRect( QRectF( ctx->point.x(), ctx->point.y() + ( itemHeight - size.height() ) / 2, size.width(), size.height() ) );
    p->restore();
  }
  return size;
}
