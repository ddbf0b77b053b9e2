#ifndef VLMLAYERTREEMODEL_H
#define VLMLAYERTREEMODEL_H

#include "velm_core.h"

#include <QAbstractItemModel>

class VlmLayerTree;
class VlmLayerTreeNode;

/**
 * A Qt item model over a layer tree: one row for each node, its name as the display text and
 * its checked flag as the check state. The model follows the changes of the tree; it does not
 * own the tree.
 */
class VELM_CORE_EXPORT VlmLayerTreeModel : public QAbstractItemModel
{
    Q_OBJECT

  public:
    explicit VlmLayerTreeModel( VlmLayerTree *rootNode, QObject *parent = nullptr );

    VlmLayerTree *rootGroup() const { return mRootNode; }
    //! The node of \a index; the root for an invalid index.
    VlmLayerTreeNode *index2node( const QModelIndex &index ) const;
    //! The index of \a node; an invalid index for the root or a node of another tree.
    QModelIndex node2index( VlmLayerTreeNode *node ) const;

    int rowCount( const QModelIndex &parent = QModelIndex() ) const override;
    int columnCount( const QModelIndex &parent = QModelIndex() ) const override;
    QModelIndex index( int row, int column, const QModelIndex &parent = QModelIndex() ) const override;
    QModelIndex parent( const QModelIndex &child ) const override;
    using QObject::parent;
    QVariant data( const QModelIndex &index, int role = Qt::DisplayRole ) const override;
    Qt::ItemFlags flags( const QModelIndex &index ) const override;
    bool setData( const QModelIndex &index, const QVariant &value, int role = Qt::EditRole ) override;

  private:
    void nodeChanged( VlmLayerTreeNode *node );
    VlmLayerTree *mRootNode = nullptr;
};

#endif // VLMLAYERTREEMODEL_H
