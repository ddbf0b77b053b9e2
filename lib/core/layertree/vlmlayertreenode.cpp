#include "vlmlayertreenode.h"
#include "vlmidlequeue.h"

#include <algorithm>

#include "vlmlayertree.h"
#include "vlmlayertreegroup.h"
#include "vlmlayertreelayer.h"
#include "vlmmaplayer.h"
#include "vlmreadwritecontext.h"

VlmLayerTreeNode::VlmLayerTreeNode( NodeType t, bool checked )
  : mNodeType( t )
  , mChecked( checked )
{
}

VlmLayerTreeNode::VlmLayerTreeNode( const VlmLayerTreeNode &other )
  : QObject( nullptr )
  , mNodeType( other.mNodeType )
  , mChecked( other.mChecked )
  , mExpanded( other.mExpanded )
  , mProperties( other.mProperties )
{
  QList<VlmLayerTreeNode *> clones;
  for ( VlmLayerTreeNode *child : other.mChildren )
    if ( VlmLayerTreeNode *c = child->clone() )
      clones << c;
  insertChildrenPrivate( -1, clones );
}

VlmLayerTreeNode::~VlmLayerTreeNode()
{
  const QList<VlmLayerTreeNode *> children = mChildren;
  mChildren.clear();
  qDeleteAll( children );
}

VlmLayerTreeNode *VlmLayerTreeNode::readXml( QDomElement &element, const VlmReadWriteContext &context )
{
  if ( element.tagName() == QLatin1String( "layer-tree-group" ) )
    return VlmLayerTreeGroup::readXml( element, context );
  if ( element.tagName() == QLatin1String( "layer-tree-layer" ) )
    return VlmLayerTreeLayer::readXml( element, context );
  return nullptr;
}

VlmLayerTreeNode *VlmLayerTreeNode::readXml( QDomElement &element, const VlmProject *project )
{
  VlmReadWriteContext context;
  VlmLayerTreeNode *node = readXml( element, context );
  if ( node )
    node->resolveReferences( project );
  return node;
}

bool VlmLayerTreeNode::isVisible() const
{
  for ( const VlmLayerTreeNode *n = this; n; n = n->mParent )
    if ( !n->mChecked )
      return false;
  return true;
}

void VlmLayerTreeNode::setItemVisibilityChecked( bool checked )
{
  if ( mChecked == checked )
    return;
  mChecked = checked;
  emit visibilityChanged( this );
}

void VlmLayerTreeNode::setItemVisibilityCheckedRecursive( bool checked )
{
  setItemVisibilityChecked( checked );
  for ( VlmLayerTreeNode *child : std::as_const( mChildren ) )
    child->setItemVisibilityCheckedRecursive( checked );
}

void VlmLayerTreeNode::setItemVisibilityCheckedParentRecursive( bool checked )
{
  setItemVisibilityChecked( checked );
  if ( mParent )
    mParent->setItemVisibilityCheckedParentRecursive( checked );
}

bool VlmLayerTreeNode::isItemVisibilityCheckedRecursive() const
{
  if ( !mChecked )
    return false;
  for ( const VlmLayerTreeNode *child : mChildren )
    if ( !child->isItemVisibilityCheckedRecursive() )
      return false;
  return true;
}

bool VlmLayerTreeNode::isItemVisibilityUncheckedRecursive() const
{
  if ( mChecked )
    return false;
  for ( const VlmLayerTreeNode *child : mChildren )
    if ( !child->isItemVisibilityUncheckedRecursive() )
      return false;
  return true;
}

QList<VlmMapLayer *> VlmLayerTreeNode::checkedLayers() const
{
  QList<VlmMapLayer *> layers;
  if ( mNodeType == NodeLayer )
  {
    const VlmLayerTreeLayer *layerNode = dynamic_cast<const VlmLayerTreeLayer *>( this );
    if ( mChecked && layerNode && layerNode->layer() )
      layers << layerNode->layer();
  }
  for ( const VlmLayerTreeNode *child : mChildren )
    layers << child->checkedLayers();
  return layers;
}

void VlmLayerTreeNode::setExpanded( bool expanded )
{
  if ( mExpanded == expanded )
    return;
  mExpanded = expanded;
  emit expandedChanged( this, expanded );
}

void VlmLayerTreeNode::setCustomProperty( const QString &key, const QVariant &value )
{
  if ( mProperties.keys().contains( key ) && mProperties.value( key ) == value )
    return;
  mProperties.setValue( key, value );
  emit customPropertyChanged( this, key );
}

QVariant VlmLayerTreeNode::customProperty( const QString &key, const QVariant &defaultValue ) const
{
  return mProperties.value( key, defaultValue );
}

void VlmLayerTreeNode::removeCustomProperty( const QString &key )
{
  if ( !mProperties.keys().contains( key ) )
    return;
  mProperties.remove( key );
  emit customPropertyChanged( this, key );
}

bool VlmLayerTreeNode::takeChild( VlmLayerTreeNode *node )
{
  const int index = node ? mChildren.indexOf( node ) : -1;
  // a child whose removal is announced already goes with that removal
  if ( index < 0 || mRemoving.contains( node ) )
    return false;
  removeChildrenPrivate( index, 1, false );
  return true;
}

void VlmLayerTreeNode::readCommonXml( const QDomElement &element )
{
  mProperties.readXml( element );
}

void VlmLayerTreeNode::writeCommonXml( QDomElement &element )
{
  QDomDocument doc = element.ownerDocument();
  mProperties.writeXml( element, doc );
}

void VlmLayerTreeNode::insertChildrenPrivate( int index, const QList<VlmLayerTreeNode *> &nodes )
{
  // a node that has a parent, or that is this node or one of its ancestors (which would make
  // the tree a cycle), is refused
  auto isAncestorOrSelf = [this]( const VlmLayerTreeNode * node )
  {
    for ( const VlmLayerTreeNode *n = this; n; n = n->mParent )
      if ( n == node )
        return true;
    return false;
  };
  // the tree reads a child of type group or layer as that class, so a node whose class is not
  // the one its type names (a bare node made from Python) is refused as well
  auto isOfItsType = []( const VlmLayerTreeNode * node )
  {
    return node->nodeType() == NodeGroup ? dynamic_cast<const VlmLayerTreeGroup *>( node ) != nullptr
           : dynamic_cast<const VlmLayerTreeLayer *>( node ) != nullptr;
  };
  QList<VlmLayerTreeNode *> accepted;
  for ( VlmLayerTreeNode *node : nodes )
    if ( node && !node->mParent && !isAncestorOrSelf( node ) && !accepted.contains( node ) && isOfItsType( node ) )
      accepted << node;
  if ( accepted.isEmpty() )
    return;
  // a node removed inside a call and added again is kept
  for ( VlmLayerTreeNode *node : qAsConst( accepted ) )
    VlmIdleQueue::keep( node );
  if ( index < 0 || index > mChildren.count() )
    index = mChildren.count();

  const int indexTo = index + accepted.count() - 1;
  emit willAddChildren( this, index, indexTo );
  // a slot of willAddChildren may have removed children (cleared the project)
  if ( index > mChildren.count() )
    index = mChildren.count();
  for ( int i = 0; i < accepted.count(); ++i )
  {
    VlmLayerTreeNode *node = accepted.at( i );
    mChildren.insert( index + i, node );
    node->mParent = this;
    // the changes of the subtree reach this node's listeners
    connect( node, &VlmLayerTreeNode::willAddChildren, this, &VlmLayerTreeNode::willAddChildren );
    connect( node, &VlmLayerTreeNode::addedChildren, this, &VlmLayerTreeNode::addedChildren );
    connect( node, &VlmLayerTreeNode::willRemoveChildren, this, &VlmLayerTreeNode::willRemoveChildren );
    connect( node, &VlmLayerTreeNode::removedChildren, this, &VlmLayerTreeNode::removedChildren );
    connect( node, &VlmLayerTreeNode::customPropertyChanged, this, &VlmLayerTreeNode::customPropertyChanged );
    connect( node, &VlmLayerTreeNode::visibilityChanged, this, &VlmLayerTreeNode::visibilityChanged );
    connect( node, &VlmLayerTreeNode::expandedChanged, this, &VlmLayerTreeNode::expandedChanged );
    connect( node, &VlmLayerTreeNode::nameChanged, this, &VlmLayerTreeNode::nameChanged );
  }
  emit addedChildren( this, index, indexTo );
}

void VlmLayerTreeNode::removeChildrenPrivate( int from, int count, bool destroy )
{
  if ( from < 0 || count <= 0 || from >= mChildren.count() || count > mChildren.count() - from )
    return;
  // A removal made by a slot of willRemoveChildren (a slot that clears the tree or the project)
  // leaves the children announced already to the removal that announced them: signalled
  // again, the same slot would remove them again without end.
  QList<VlmLayerTreeNode *> nodes;
  for ( int i = from; i < from + count; ++i )
  {
    if ( !mRemoving.contains( mChildren.at( i ) ) )
      nodes << mChildren.at( i );
  }
  // the children that follow each other are announced and removed together
  while ( !nodes.isEmpty() )
  {
    const int start = mChildren.indexOf( nodes.first() );
    int n = 1;
    while ( n < nodes.count() && start + n < mChildren.count() && mChildren.at( start + n ) == nodes.at( n ) )
      ++n;
    const QList<VlmLayerTreeNode *> run = nodes.mid( 0, n );
    nodes = nodes.mid( n );
    removeRunPrivate( run, destroy );
    // a slot may have removed some of the others meanwhile, or be removing them
    for ( auto it = nodes.begin(); it != nodes.end(); )
    {
      if ( !mChildren.contains( *it ) || mRemoving.contains( *it ) )
        it = nodes.erase( it );
      else
        ++it;
    }
  }
}

void VlmLayerTreeNode::removeRunPrivate( const QList<VlmLayerTreeNode *> &nodes, bool destroy )
{
  const int from = mChildren.indexOf( nodes.first() );
  mRemoving << nodes;
  emit willRemoveChildren( this, from, from + nodes.count() - 1 );
  for ( VlmLayerTreeNode *node : nodes )
    mRemoving.removeOne( node );
  // a slot of willRemoveChildren may have removed (and deleted) children itself: those of the
  // announced ones that are still children go, each run of them with its own signal
  QList<VlmLayerTreeNode *> left;
  for ( VlmLayerTreeNode *node : nodes )
  {
    if ( mChildren.contains( node ) )
      left << node;
  }
  while ( !left.isEmpty() )
  {
    const int start = mChildren.indexOf( left.first() );
    int n = 1;
    while ( n < left.count() && start + n < mChildren.count() && mChildren.at( start + n ) == left.at( n ) )
      ++n;
    QList<VlmLayerTreeNode *> removed;
    for ( int i = 0; i < n; ++i )
    {
      VlmLayerTreeNode *node = mChildren.takeAt( start );
      node->mParent = nullptr;
      disconnect( node, nullptr, this, nullptr );
      removed << node;
    }
    left = left.mid( n );
    emit removedChildren( this, start, start + n - 1 );
    // a call below (a slot of a removed node's signal) may still use the nodes
    if ( destroy )
    {
      for ( VlmLayerTreeNode *node : qAsConst( removed ) )
        VlmIdleQueue::deleteWhenIdle( node );
    }
    // what a slot of removedChildren removed is no child any more
    for ( auto it = left.begin(); it != left.end(); )
    {
      if ( !mChildren.contains( *it ) )
        it = left.erase( it );
      else
        ++it;
    }
  }
}
