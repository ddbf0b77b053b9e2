#ifndef VLMLEGENDMODEL_H
#define VLMLEGENDMODEL_H

#include "vlmlayertreemodel.h"

/**
 * The item model of a print layout's legend: a layer tree model whose texts are the legend's
 * own (the custom legend title of a group or layer node of the tree it shows, when set, in place
 * of the node's name) and whose items have no check boxes. A layout legend that does not follow
 * the project shows its own copy of the layer tree, so its titles, hidden nodes and renamed
 * entries are custom properties of that copy.
 */
class VELM_CORE_EXPORT VlmLegendModel : public VlmLayerTreeModel
{
    Q_OBJECT

  public:
    //! The model of the tree of \a rootNode, which it does not own.
    explicit VlmLegendModel( VlmLayerTree *rootNode, QObject *parent = nullptr );

    QVariant data( const QModelIndex &index, int role ) const override;
    Qt::ItemFlags flags( const QModelIndex &index ) const override;
    using VlmLayerTreeModel::flags;

    //! The title that a legend shows for \a node in place of its name, or an empty string.
    static QString legendTitle( const VlmLayerTreeNode *node );
};

#endif // VLMLEGENDMODEL_H
