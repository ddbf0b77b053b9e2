#ifndef VLMDEFAULTRASTERLAYERLEGEND_H
#define VLMDEFAULTRASTERLAYERLEGEND_H

#include "vlmmaplayerlegend.h"

#include <QPointer>

class VlmRasterLayer;

/**
 * The default legend of raster layers: the legend graphic of a web map service, or the
 * colour entries of the layer's renderer.
 */
class VELM_CORE_EXPORT VlmDefaultRasterLayerLegend : public VlmMapLayerLegend
{
    Q_OBJECT

  public:
    explicit VlmDefaultRasterLayerLegend( VlmRasterLayer *rl );

    QList<VlmLayerTreeModelLegendNode *> createLayerTreeModelLegendNodes( VlmLayerTreeLayer *nodeLayer ) override;

  private:
    QPointer<VlmRasterLayer> mLayer;
};

#endif // VLMDEFAULTRASTERLAYERLEGEND_H
