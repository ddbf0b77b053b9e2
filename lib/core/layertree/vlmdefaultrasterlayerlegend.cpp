#include "vlmdefaultrasterlayerlegend.h"

#include "vlmlayertreelayer.h"
#include "vlmrasterlayer.h"
#include "vlmrasterrenderer.h"
#include "vlmrastersymbollegendnode.h"
#include "vlmwmslegendnode.h"

VlmDefaultRasterLayerLegend::VlmDefaultRasterLayerLegend( VlmRasterLayer *rl )
  : mLayer( rl )
{
  if ( rl )
    connect( rl, &VlmMapLayer::rendererChanged, this, &VlmMapLayerLegend::itemsChanged );
}

QList<VlmLayerTreeModelLegendNode *> VlmDefaultRasterLayerLegend::createLayerTreeModelLegendNodes( VlmLayerTreeLayer *nodeLayer )
{
  QList<VlmLayerTreeModelLegendNode *> nodes;
  if ( !mLayer )
    return nodes;

  // a served layer comes with its own legend graphic
  if ( !mLayer->legendUrl().isEmpty() || mLayer->providerType() == QLatin1String( "wms" ) )
  {
    nodes << new VlmWmsLegendNode( nodeLayer );
    return nodes;
  }

  // the legend entries of the layer's renderer
  if ( mLayer->renderer() )
  {
    const QList<QPair<QString, QColor>> items = mLayer->legendSymbologyItems();
    for ( const QPair<QString, QColor> &item : items )
      nodes << new VlmRasterSymbolLegendNode( nodeLayer, item.second, item.first );
    return nodes;
  }

  // without a renderer: a colour entry for each band the layer would draw
  const int bands = mLayer->bandCount();
  if ( bands >= 3 )
  {
    // a colour composite: red, green and blue from the first three bands
    const QColor colors[3] = { QColor( 255, 0, 0 ), QColor( 0, 255, 0 ), QColor( 0, 0, 255 ) };
    for ( int band = 1; band <= 3; ++band )
      nodes << new VlmRasterSymbolLegendNode( nodeLayer, colors[band - 1], mLayer->bandName( band ) );
  }
  else if ( bands >= 1 )
  {
    // a grey ramp from black to white over the first band
    nodes << new VlmRasterSymbolLegendNode( nodeLayer, QColor( 0, 0, 0 ), mLayer->bandName( 1 ) );
  }
  return nodes;
}
