#ifndef VLMDEFAULTMESHLAYERLEGEND_H
#define VLMDEFAULTMESHLAYERLEGEND_H

#include "vlmmaplayerlegend.h"

#include <QPointer>

class VlmMeshLayer;

/**
 * The default legend of mesh layers.
 */
class VELM_CORE_EXPORT VlmDefaultMeshLayerLegend : public VlmMapLayerLegend
{
    Q_OBJECT

  public:
    //! Creates the legend of the mesh layer \a ml.
    explicit VlmDefaultMeshLayerLegend( VlmMeshLayer *ml );

    QList<VlmLayerTreeModelLegendNode *> createLayerTreeModelLegendNodes( VlmLayerTreeLayer *nodeLayer ) override;

  private:
    QPointer<VlmMeshLayer> mLayer;
};

#endif // VLMDEFAULTMESHLAYERLEGEND_H
