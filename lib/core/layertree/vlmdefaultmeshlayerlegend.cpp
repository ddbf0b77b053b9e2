#include "vlmdefaultmeshlayerlegend.h"

#include "vlmmeshlayer.h"

VlmDefaultMeshLayerLegend::VlmDefaultMeshLayerLegend( VlmMeshLayer *ml )
  : mLayer( ml )
{
  if ( ml )
    connect( ml, &VlmMapLayer::rendererChanged, this, &VlmMapLayerLegend::itemsChanged );
}

QList<VlmLayerTreeModelLegendNode *> VlmDefaultMeshLayerLegend::createLayerTreeModelLegendNodes( VlmLayerTreeLayer * )
{
  // a mesh layer draws no datasets yet, so its legend has no entries
  return QList<VlmLayerTreeModelLegendNode *>();
}
