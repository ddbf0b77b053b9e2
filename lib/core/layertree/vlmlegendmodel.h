#ifndef VLMLEGENDMODEL_H
#define VLMLEGENDMODEL_H

#include "vlmlayertreemodel.h"

/**
 * The item model of a print layout's legend: a layer tree model whose texts are the legend's
 * own (a layer node's custom legend title, when set, in place of its name) and whose items have
 * no check boxes.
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
};

#endif // VLMLEGENDMODEL_H
