#include "vlmlegendmodel.h"

#include "vlmlayertree.h"
#include "vlmlayertreelayer.h"
#include "vlmlayertreemodellegendnode.h"

VlmLegendModel::VlmLegendModel( VlmLayerTree *rootNode, QObject *parent )
  : VlmLayerTreeModel( rootNode, parent )
{
  setFlag( VlmLayerTreeModel::AllowLegendChangeState, false );
  setFlag( VlmLayerTreeModel::AllowNodeReorder, true );
  setFlag( VlmLayerTreeModel::AllowNodeRename, true );
}

QVariant VlmLegendModel::data( const QModelIndex &index, int role ) const
{
  // a layout legend draws no check boxes
  if ( role == Qt::CheckStateRole )
    return QVariant();

  VlmLayerTreeNode *node = index2node( index );
  if ( index.isValid() && node && VlmLayerTree::isLayer( node ) && ( role == Qt::DisplayRole || role == Qt::EditRole ) )
  {
    const QString title = node->customProperty( QStringLiteral( "legend/title-label" ) ).toString();
    if ( !title.isEmpty() )
      return title;
  }
  return VlmLayerTreeModel::data( index, role );
}

Qt::ItemFlags VlmLegendModel::flags( const QModelIndex &index ) const
{
  // the items of a layout legend are not checkable: they show, they do not switch classes
  return VlmLayerTreeModel::flags( index ) & ~Qt::ItemIsUserCheckable;
}
