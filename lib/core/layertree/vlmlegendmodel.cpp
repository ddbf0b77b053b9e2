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

  // The texts of groups and layers are the legend's own: a title set on the node of the tree
  // that the legend shows (for a layout legend that does not follow the project, its own copy
  // of the tree), else the node's name there.
  VlmLayerTreeNode *node = index.isValid() ? index2node( index ) : nullptr;
  if ( node && node != rootGroup() && ( role == Qt::DisplayRole || role == Qt::EditRole ) )
  {
    const QString title = legendTitle( node );
    if ( !title.isEmpty() )
      return title;
  }
  return VlmLayerTreeModel::data( index, role );
}

QString VlmLegendModel::legendTitle( const VlmLayerTreeNode *node )
{
  return node ? node->customProperty( QStringLiteral( "legend/title-label" ) ).toString() : QString();
}

Qt::ItemFlags VlmLegendModel::flags( const QModelIndex &index ) const
{
  // the items of a layout legend are not checkable: they show, they do not switch classes
  return VlmLayerTreeModel::flags( index ) & ~Qt::ItemIsUserCheckable;
}
