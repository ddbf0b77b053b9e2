#include "vlmlayertreemodel.h"

#include "vlmlayertree.h"

VlmLayerTreeModel::VlmLayerTreeModel( VlmLayerTree *rootNode, QObject *parent )
  : QAbstractItemModel( parent )
  , mRootNode( rootNode )
{
  if ( !mRootNode )
    return;
  connect( mRootNode, &VlmLayerTreeNode::willAddChildren, this, [this]( VlmLayerTreeNode * node, int from, int to )
  {
    beginInsertRows( node2index( node ), from, to );
  } );
  connect( mRootNode, &VlmLayerTreeNode::addedChildren, this, [this] { endInsertRows(); } );
  connect( mRootNode, &VlmLayerTreeNode::willRemoveChildren, this, [this]( VlmLayerTreeNode * node, int from, int to )
  {
    beginRemoveRows( node2index( node ), from, to );
  } );
  connect( mRootNode, &VlmLayerTreeNode::removedChildren, this, [this] { endRemoveRows(); } );
  connect( mRootNode, &VlmLayerTreeNode::nameChanged, this, [this]( VlmLayerTreeNode * node ) { nodeChanged( node ); } );
  connect( mRootNode, &VlmLayerTreeNode::visibilityChanged, this, &VlmLayerTreeModel::nodeChanged );
  connect( mRootNode, &QObject::destroyed, this, [this]
  {
    beginResetModel();
    mRootNode = nullptr;
    endResetModel();
  } );
}

void VlmLayerTreeModel::nodeChanged( VlmLayerTreeNode *node )
{
  const QModelIndex index = node2index( node );
  if ( index.isValid() )
    emit dataChanged( index, index );
}

VlmLayerTreeNode *VlmLayerTreeModel::index2node( const QModelIndex &index ) const
{
  if ( !index.isValid() )
    return mRootNode;
  return static_cast<VlmLayerTreeNode *>( index.internalPointer() );
}

QModelIndex VlmLayerTreeModel::node2index( VlmLayerTreeNode *node ) const
{
  if ( !node || !node->parent() )
    return QModelIndex();
  const QModelIndex parentIndex = node2index( node->parent() );
  const int row = node->parent()->children().indexOf( node );
  return index( row, 0, parentIndex );
}

int VlmLayerTreeModel::rowCount( const QModelIndex &parent ) const
{
  if ( parent.column() > 0 )
    return 0;
  VlmLayerTreeNode *node = index2node( parent );
  return node ? node->children().count() : 0;
}

int VlmLayerTreeModel::columnCount( const QModelIndex & ) const
{
  return 1;
}

QModelIndex VlmLayerTreeModel::index( int row, int column, const QModelIndex &parent ) const
{
  if ( column != 0 || row < 0 || row >= rowCount( parent ) )
    return QModelIndex();
  VlmLayerTreeNode *node = index2node( parent );
  return createIndex( row, column, node->children().at( row ) );
}

QModelIndex VlmLayerTreeModel::parent( const QModelIndex &child ) const
{
  if ( !child.isValid() )
    return QModelIndex();
  VlmLayerTreeNode *node = index2node( child );
  return node ? node2index( node->parent() ) : QModelIndex();
}

QVariant VlmLayerTreeModel::data( const QModelIndex &index, int role ) const
{
  VlmLayerTreeNode *node = index.isValid() ? index2node( index ) : nullptr;
  if ( !node )
    return QVariant();
  if ( role == Qt::DisplayRole || role == Qt::EditRole )
    return node->name();
  if ( role == Qt::CheckStateRole )
    return node->itemVisibilityChecked() ? Qt::Checked : Qt::Unchecked;
  return QVariant();
}

Qt::ItemFlags VlmLayerTreeModel::flags( const QModelIndex &index ) const
{
  if ( !index.isValid() )
    return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEditable;
}

bool VlmLayerTreeModel::setData( const QModelIndex &index, const QVariant &value, int role )
{
  VlmLayerTreeNode *node = index.isValid() ? index2node( index ) : nullptr;
  if ( !node )
    return false;
  if ( role == Qt::CheckStateRole )
  {
    node->setItemVisibilityChecked( value.toInt() == Qt::Checked );
    return true;
  }
  if ( role == Qt::EditRole )
  {
    node->setName( value.toString() );
    return true;
  }
  return false;
}
