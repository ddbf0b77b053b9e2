#ifndef VLMLAYERTREE_H
#define VLMLAYERTREE_H

#include "vlmlayertreegroup.h"

#include <QPointer>

/**
 * The root node of a layer tree. Besides the group's work it keeps the order in which the
 * layers are rendered: the order of the tree, or a custom order when one is selected.
 */
class VELM_CORE_EXPORT VlmLayerTree : public VlmLayerTreeGroup
{
    Q_OBJECT

  public:
    VlmLayerTree();
    VlmLayerTree( const VlmLayerTree &other );

    static bool isGroup( VlmLayerTreeNode *node ) { return node && node->nodeType() == VlmLayerTreeNode::NodeGroup; }
    static bool isLayer( const VlmLayerTreeNode *node ) { return node && node->nodeType() == VlmLayerTreeNode::NodeLayer; }

    QList<VlmMapLayer *> customLayerOrder() const;
    void setCustomLayerOrder( const QList<VlmMapLayer *> &customLayerOrder );
    void setCustomLayerOrder( const QStringList &customLayerOrder );
    //! The order in which the layers are rendered.
    QList<VlmMapLayer *> layerOrder() const;
    bool hasCustomLayerOrder() const { return mHasCustomLayerOrder; }
    void setHasCustomLayerOrder( bool hasCustomLayerOrder );

    static VlmLayerTree *readXml( QDomElement &element, const VlmReadWriteContext &context );
    void writeXml( QDomElement &parentElement, const VlmReadWriteContext &context ) override;
    //! Reads the custom layer order from \a doc; the layers must be loaded.
    void readLayerOrderFromXml( const QDomElement &doc );
    void resolveReferences( const VlmProject *project, bool looseMatching = false ) override;
    VlmLayerTree *clone() const override;
    //! Removes every node and the custom order.
    void clear();

  signals:
    void customLayerOrderChanged();
    void layerOrderChanged();
    void hasCustomLayerOrderChanged( bool hasCustomLayerOrder );

  private:
    QList<QPointer<VlmMapLayer>> mCustomLayerOrder;
    QStringList mPendingLayerOrder;
    bool mHasCustomLayerOrder = false;
};

#endif // VLMLAYERTREE_H
