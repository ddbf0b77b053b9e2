#ifndef VLMMAPLAYERLEGENDUTILS_H
#define VLMMAPLAYERLEGENDUTILS_H

#include "velm_core.h"

#include <QList>
#include <QString>

class VlmLayerTreeLayer;
class VlmLayerTreeModelLegendNode;

/**
 * The customisations of a layer's legend that a layer node keeps in its custom properties: the
 * order of the legend nodes and user labels of single nodes, each node named by its index in the
 * list that the layer's legend made (its original index).
 */
class VELM_CORE_EXPORT VlmMapLayerLegendUtils
{
  public:
    static void setLegendNodeOrder( VlmLayerTreeLayer *nodeLayer, const QList<int> &order );
    static QList<int> legendNodeOrder( VlmLayerTreeLayer *nodeLayer );
    static bool hasLegendNodeOrder( VlmLayerTreeLayer *nodeLayer );

    static void setLegendNodeUserLabel( VlmLayerTreeLayer *nodeLayer, int originalIndex, const QString &newLabel );
    static QString legendNodeUserLabel( VlmLayerTreeLayer *nodeLayer, int originalIndex );
    static bool hasLegendNodeUserLabel( VlmLayerTreeLayer *nodeLayer, int originalIndex );

    //! Gives the nodes their user labels and puts them in the custom order of \a nodeLayer.
    //! Indexes of the order beyond the list are skipped; nodes that the order omits are left out.
    static void applyLayerNodeProperties( VlmLayerTreeLayer *nodeLayer, QList<VlmLayerTreeModelLegendNode *> &nodes );
};

#endif // VLMMAPLAYERLEGENDUTILS_H
