/*
 * Shows one renderer class in two ways: as a cached icon for tree views, through data(), and drawn
 * straight onto a painter for a legend, through drawSymbol(). The check state lives in the
 * renderer, not in the node: data() reads it there, while setData() and checkAll() write it there,
 * then announce the style change and ask for a repaint. The displayed text is kept in mLabel,
 * which updateLabel() works out for the constructor, setUserLabel() and setEmbeddedInParent().
 */
#include "vlmsymbollegendnode.h"
#include "vlmlegendmodel.h"

#include "vlmtextrenderer.h"

#include "vlmfeaturerenderer.h"
#include "vlmlayertreelayer.h"
#include "vlmlegendsettings.h"
#include "vlmmarkersymbol.h"
#include "vlmrendercontext.h"
#include "vlmsymbol.h"
#include "vlmvectorlayer.h"

#include <QGuiApplication>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>

VlmSymbolLegendNode::VlmSymbolLegendNode( VlmLayerTreeLayer *nodeLayer, const VlmLegendSymbolItem &item, QObject *parent )
  : VlmLayerTreeModelLegendNode( nodeLayer, parent )
  , mItem( item )
  , mIconSize( 16, 16 )
{
  updateLabel();
}

// Defaulted here and not in the header, which only forward-declares VlmSymbol: the unique_ptr
// member needs the complete type to delete it.
VlmSymbolLegendNode::~VlmSymbolLegendNode() = default;

// Null when the node has no layer node, or when that has no layer or one of another kind, so
// callers must check the result.
VlmVectorLayer *VlmSymbolLegendNode::vectorLayer() const
{
  return mLayerNode ? qobject_cast<VlmVectorLayer *>( mLayerNode->layer() ) : nullptr;
}

Qt::ItemFlags VlmSymbolLegendNode::flags() const
{
  if ( mItem.isCheckable() )
    return Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
  return Qt::ItemIsEnabled;
}

QSize VlmSymbolLegendNode::minimumIconSize() const
{
  VlmRenderContext context;
  // The scale factor is in pixels per millimetre: 96 dpi / 25.4 is about 3.78.
  context.setScaleFactor( 96.0 / 25.4 );
  return minimumIconSize( &context );
}

QSize VlmSymbolLegendNode::minimumIconSize( VlmRenderContext *context ) const
{
  // the preview of the symbol, grown until its drawing no longer touches the border
  QSize size = mIconSize;
  VlmSymbol *s = mItem.symbol();
  if ( !s )
    return size;
  // Each step adds 4 pixels both ways, at most 8 times, so a 16 x 16 icon grows to 48 x 48 at the
  // utmost. A marker that touches the border at 16 and 20 but not at 24 gives 24 x 24.
  for ( int step = 0; step < 8; ++step )
  {
    // A copy for each try, so that drawing does not alter the caller's context.
    VlmRenderContext local = context ? *context : VlmRenderContext();
    const QImage image = s->asImage( size, &local );
    bool touches = false;
    for ( int x = 0; x < image.width() && !touches; ++x )
      touches = qAlpha( image.pixel( x, 0 ) ) || qAlpha( image.pixel( x, image.height() - 1 ) );
    for ( int y = 0; y < image.height() && !touches; ++y )
      touches = qAlpha( image.pixel( 0, y ) ) || qAlpha( image.pixel( image.width() - 1, y ) );
    // Only markers grow; for other symbol types the first size is kept, even if the drawing
    // reaches the border.
    if ( !touches || s->type() != VlmSymbol::Marker )
      break;
    size += QSize( 4, 4 );
  }
  return size;
}

const VlmSymbol *VlmSymbolLegendNode::symbol() const
{
  return mItem.symbol();
}

void VlmSymbolLegendNode::setSymbol( VlmSymbol *symbol )
{
  // Setting the same pointer again must stop here: the reset() below would delete the very symbol
  // it is given.
  if ( !symbol || symbol == mGivenSymbol.get() )
    return;
  // the item keeps its own copy; the node owns the symbol it was given
  mItem.setSymbol( symbol );
  // Without a vector layer or a renderer only the node's own symbol changes.
  if ( VlmVectorLayer *layer = vectorLayer() )
  {
    if ( VlmFeatureRenderer *renderer = layer->renderer() )
    {
      renderer->setLegendSymbolItem( mItem.ruleKey(), symbol->clone() );
      layer->emitStyleChanged();
      layer->triggerRepaint();
    }
  }
  mGivenSymbol.reset( symbol );
  // The cached icon shows the former symbol, so it goes before dataChanged makes views ask for a
  // new one.
  mPreview = QImage();
  emit dataChanged();
}

// Works on all checkable classes of the renderer, not just this node's. The style change and the
// repaint come once, after the loop, rather than for each class.
void VlmSymbolLegendNode::checkAll( bool state )
{
  VlmVectorLayer *layer = vectorLayer();
  if ( !layer || !layer->renderer() )
    return;
  const VlmLegendSymbolList items = layer->renderer()->legendSymbolItems();
  for ( const VlmLegendSymbolItem &item : items )
    if ( item.isCheckable() )
      layer->renderer()->checkLegendSymbolItem( item.ruleKey(), state );
  layer->emitStyleChanged();
  layer->triggerRepaint();
  emit dataChanged();
}

void VlmSymbolLegendNode::checkAllItems()
{
  checkAll( true );
}

void VlmSymbolLegendNode::uncheckAllItems()
{
  checkAll( false );
}

// The user label wins, then the layer's title or name for an embedded node, then the label of the
// class. The result is stored, so code that changes one of these inputs has to call this again.
void VlmSymbolLegendNode::updateLabel()
{
  if ( !mUserLabel.isEmpty() )
    mLabel = mUserLabel;
  else if ( mEmbeddedInParent && mLayerNode )
  {
    // drawn in the layer's place: the layer's legend title, if it has one
    const QString title = VlmLegendModel::legendTitle( mLayerNode );
    mLabel = title.isEmpty() ? mLayerNode->name() : title;
  }
  else
    mLabel = mItem.label();
}

void VlmSymbolLegendNode::setEmbeddedInParent( bool embedded )
{
  // The base class takes the new state first, because updateLabel() reads mEmbeddedInParent.
  VlmLayerTreeModelLegendNode::setEmbeddedInParent( embedded );
  updateLabel();
}

void VlmSymbolLegendNode::invalidateMapBasedData()
{
  mPreview = QImage();
  emit dataChanged();
}

void VlmSymbolLegendNode::drawTextOnSymbol( VlmRenderContext &context, const QRectF &rect ) const
{
  // text layout needs the font database of a GUI application
  if ( !context.painter() || !qobject_cast<QGuiApplication *>( QCoreApplication::instance() ) )
    return;
  const QStringList lines = mTextOnSymbolLabel.split( QLatin1Char( '\n' ) );
  const double height = VlmTextRenderer::textHeight( context, mTextOnSymbolTextFormat, lines, VlmTextRenderer::Rect );
  // Centred by height: in a rect 16 high, text 10 high starts at 8 - 5 = 3. Taller text sticks out
  // equally above and below.
  const QRectF textRect( rect.left(), rect.center().y() - height / 2.0, rect.width(), height );
  VlmTextRenderer::drawText( textRect, 0, VlmTextRenderer::AlignCenter, lines, context, mTextOnSymbolTextFormat );
}

QImage VlmSymbolLegendNode::symbolPreview( QSize size ) const
{
  VlmSymbol *s = mItem.symbol();
  QImage image( size, QImage::Format_ARGB32_Premultiplied );
  image.fill( Qt::transparent );
  if ( s )
    image = s->asImage( size );
  if ( !mTextOnSymbolLabel.isEmpty() )
  {
    QPainter p( &image );
    VlmRenderContext context = VlmRenderContext::fromQPainter( &p );
    drawTextOnSymbol( context, QRectF( QPointF( 0, 0 ), QSizeF( size ) ) );
  }
  return image;
}

QVariant VlmSymbolLegendNode::data( int role ) const
{
  if ( role == Qt::DisplayRole || role == Qt::EditRole )
    return mLabel;
  if ( role == Qt::DecorationRole )
  {
    // setIconSize() leaves the old preview in place; the size comparison here is what replaces it.
    if ( mPreview.isNull() || mPreview.size() != mIconSize )
      mPreview = symbolPreview( mIconSize );
    return decoration( mPreview );
  }
  if ( role == Qt::CheckStateRole )
  {
    // An invalid variant, unlike Qt::Unchecked, makes a view show no check box at all.
    if ( !mItem.isCheckable() )
      return QVariant();
    VlmVectorLayer *layer = vectorLayer();
    if ( layer && layer->renderer() )
      return layer->renderer()->legendSymbolItemChecked( mItem.ruleKey() ) ? Qt::Checked : Qt::Unchecked;
    return QVariant();
  }
  if ( role == RuleKeyRole )
    return mItem.ruleKey();
  if ( role == ParentRuleKeyRole )
    return mItem.parentRuleKey();
  return QVariant();
}

bool VlmSymbolLegendNode::setData( const QVariant &value, int role )
{
  if ( role != Qt::CheckStateRole || !mItem.isCheckable() )
    return false;
  VlmVectorLayer *layer = vectorLayer();
  if ( !layer || !layer->renderer() )
    return false;
  // Only Qt::Checked (2) switches the class on; Qt::PartiallyChecked (1) switches it off.
  layer->renderer()->checkLegendSymbolItem( mItem.ruleKey(), value.toInt() == Qt::Checked );
  layer->emitStyleChanged();
  layer->triggerRepaint();
  emit dataChanged();
  return true;
}

QSizeF VlmSymbolLegendNode::drawSymbol( const VlmLegendSettings &settings, ItemContext *ctx, double itemHeight ) const
{
  QSizeF size = settings.symbolSize();
  VlmSymbol *s = mItem.symbol();
  // A class without a symbol draws nothing, not even its text, and reports an invalid size.
  if ( !s )
    return QSizeF();
  if ( s->type() == VlmSymbol::Marker )
  {
    // a marker larger than the legend's symbol box (the classes of a size legend) gets the
    // room it needs instead of being cut
    VlmRenderContext mmContext;
    // At one unit per millimetre the bounds come back in millimetres and can be compared with the
    // legend's symbol size: a box of 7 x 4 and a marker of 5 x 5 give 7 x 5.
    mmContext.setScaleFactor( 1.0 );
    mmContext.setRendererScale( settings.mapScale() );
    const QSizeF markerSize = static_cast<VlmMarkerSymbol *>( s )->bounds( QPointF( 0, 0 ), mmContext ).size();
    if ( markerSize.isValid() )
      size = QSizeF( std::max( size.width(), markerSize.width() ), std::max( size.height(), markerSize.height() ) );
  }
  if ( ctx && ctx->painter )
  {
    QPainter *p = ctx->painter;
    // Centred in the item's height, but never above its top: a symbol 10 high in an item 4 high
    // starts at offset 0, not -3.
    const QRectF target( ctx->point.x(), ctx->point.y() + std::max( 0.0, itemHeight - size.height() ) / 2, size.width(), size.height() );
    // drawn at the resolution of the device: the symbol's millimetres are the device's
    const QRectF deviceRect = p->deviceTransform().mapRect( target );
    // At 300 dpi (about 11.81 pixels per millimetre) a 7 x 4 target covers about 82.7 x 47.2
    // device pixels, so 83 x 47 are drawn. The lower bound of 1 keeps a tiny target from giving an
    // empty image and the scaling below from dividing by zero.
    const QSize pixelSize( std::max( 1, qRound( deviceRect.width() ) ), std::max( 1, qRound( deviceRect.height() ) ) );
    VlmRenderContext context;
    context.setScaleFactor( target.width() > 0 ? deviceRect.width() / target.width() : 96.0 / 25.4 );
    context.setRendererScale( settings.mapScale() );
    const QPaintEngine *engine = p->paintEngine();
    if ( engine && ( engine->type() == QPaintEngine::Pdf || engine->type() == QPaintEngine::SVG || engine->type() == QPaintEngine::Picture ) )
    {
      // vector documents get the patch as vectors, drawn as in the image, in device pixels
      p->save();
      p->translate( target.topLeft() );
      // Maps the pixel grid back onto the target: 83 pixels times 7 / 83 are 7 units again.
      p->scale( target.width() / pixelSize.width(), target.height() / pixelSize.height() );
      p->setRenderHint( QPainter::Antialiasing );
      context.setPainter( p );
      s->drawPreviewIcon( p, pixelSize, &context );
      context.setPainter( nullptr );
      p->restore();
    }
    else
    {
      const QImage image = s->asImage( pixelSize, &context );
      p->drawImage( target, image, QRectF( 0, 0, image.width(), image.height() ) );
    }
    if ( !mTextOnSymbolLabel.isEmpty() )
    {
      // the text is laid out in device pixels, like the symbol image
      p->save();
      // The transform is set up anew, since the vector branch has restored the painter and the
      // image branch never changed it.
      p->translate( target.topLeft() );
      p->scale( target.width() / pixelSize.width(), target.height() / pixelSize.height() );
      context.setPainter( p );
      drawTextOnSymbol( context, QRectF( QPointF( 0, 0 ), QSizeF( pixelSize ) ) );
      context.setPainter( nullptr );
      p->restore();
    }
  }
  // Returned with or without a painter, so measuring and drawing agree on the room taken.
  return size;
}
