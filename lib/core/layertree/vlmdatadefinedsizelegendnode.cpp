/*
 * Presents one size legend in two ways: as a picture for the layer tree and as drawing on a
 * painter measured in millimetres. Both use the settings copy made in the constructor. data()
 * takes its picture and size hint from image(), while draw() measures first, paints only when it
 * has a painter, and returns millimetres.
 */
#include "vlmdatadefinedsizelegendnode.h"

#include "vlmdatadefinedsizelegend.h"
#include "vlmlegendsettings.h"
#include "vlmrendercontext.h"

#include <QPainter>

#include <cmath>

VlmDataDefinedSizeLegendNode::VlmDataDefinedSizeLegendNode( VlmLayerTreeLayer *nodeLayer, const VlmDataDefinedSizeLegend &settings, QObject *parent )
  : VlmLayerTreeModelLegendNode( nodeLayer, parent )
  , mSettings( new VlmDataDefinedSizeLegend( settings ) )
{
}

VlmDataDefinedSizeLegendNode::~VlmDataDefinedSizeLegendNode() = default;

const QImage &VlmDataDefinedSizeLegendNode::image() const
{
  // A null image means not made yet, so the legend is rendered once and later calls reuse it.
  if ( mImage.isNull() )
  {
    std::unique_ptr<VlmRenderContext> context( createTemporaryRenderContext() );
    if ( !context )
    {
      context.reset( new VlmRenderContext );
      context->setScaleFactor( 96.0 / 25.4 );
    }
    mImage = mSettings->collapsedLegendImage( *context );
  }
  return mImage;
}

QVariant VlmDataDefinedSizeLegendNode::data( int role ) const
{
  if ( role == Qt::DecorationRole )
    return decoration( image() );
  if ( role == Qt::SizeHintRole )
    return image().size();
  if ( role == Qt::DisplayRole || role == Qt::EditRole )
    return mUserLabel.isEmpty() ? QVariant() : QVariant( mUserLabel );
  if ( role == RuleKeyRole )
    return QStringLiteral( "data-defined-size" );
  return QVariant();
}

VlmLayerTreeModelLegendNode::ItemMetrics VlmDataDefinedSizeLegendNode::draw( const VlmLegendSettings &settings, ItemContext *ctx )
{
  // the legend is laid out in device pixels: the painter's millimetres at the device's resolution
  QPainter *painter = ctx ? ctx->painter : nullptr;
  double dotsPerMM = 96.0 / 25.4;
  if ( painter )
  {
    // The width of a mapped unit square is the pixels per millimetre, about 11.8 at 300 dpi.
    const QRectF unit = painter->deviceTransform().mapRect( QRectF( 0, 0, 1, 1 ) );
    if ( unit.width() > 0 )
      dotsPerMM = unit.width();
  }

  VlmRenderContext context;
  context.setScaleFactor( dotsPerMM );
  context.setRendererScale( settings.mapScale() );
  context.setFlag( VlmRenderContext::Antialiasing, true );

  QSize size;
  int labelXOffset = 0;
  // Without a painter in the context, this pass only obtains the size and label offset.
  mSettings->drawCollapsedLegend( context, &size, &labelXOffset );

  ItemMetrics metrics;
  if ( !size.isValid() )
    return metrics;

  if ( painter )
  {
    painter->save();
    painter->translate( ctx->point );
    // Scaling after the translation keeps the point in millimetres while one legend unit becomes
    // one device pixel.
    painter->scale( 1.0 / dotsPerMM, 1.0 / dotsPerMM );
    context.setPainter( painter );
    mSettings->drawCollapsedLegend( context );
    context.setPainter( nullptr );
    painter->restore();
  }

  // the markers count as the symbol, the labels with their leader lines as the label
  metrics.symbolSize = QSizeF( labelXOffset / dotsPerMM, size.height() / dotsPerMM );
  // At 4 pixels per millimetre, width 100 and offset 40 give a 10 mm symbol and a 15 mm label.
  metrics.labelSize = QSizeF( std::max( 0, size.width() - labelXOffset ) / dotsPerMM, size.height() / dotsPerMM );
  return metrics;
}
