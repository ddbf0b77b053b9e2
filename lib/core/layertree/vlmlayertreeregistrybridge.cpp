#include "vlmlayertreeregistrybridge.h"

#include <QPointer>

#include "vlmlayertree.h"
#include "vlmlayertreelayer.h"
#include "vlmmaplayer.h"
#include "vlmproject.h"

VlmLayerTreeRegistryBridge::VlmLayerTreeRegistryBridge( VlmLayerTreeGroup *root, VlmProject *project, QObject *parent )
  : QObject( parent )
  , mRoot( root )
  , mProject( project )
  , mInsertionPointGroup( root )
{
  if ( project )
  {
    connect( project, &VlmProject::legendLayersAdded, this, &VlmLayerTreeRegistryBridge::layersAdded );
    connect( project, static_cast<void ( VlmProject::* )( const QStringList & )>( &VlmProject::layersWillBeRemoved ),
             this, &VlmLayerTreeRegistryBridge::layersWillBeRemoved );
  }
  if ( root )
  {
    connect( root, &VlmLayerTreeNode::willRemoveChildren, this, &VlmLayerTreeRegistryBridge::groupWillRemoveChildren );
    connect( root, &VlmLayerTreeNode::removedChildren, this, &VlmLayerTreeRegistryBridge::groupRemovedChildren );
  }
}

void VlmLayerTreeRegistryBridge::setLayerInsertionPoint( VlmLayerTreeGroup *parentGroup, int index )
{
  mInsertionPointGroup = parentGroup;
  mInsertionPointIndex = index;
}

void VlmLayerTreeRegistryBridge::layersAdded( const QList<VlmMapLayer *> &layers )
{
  if ( !mEnabled || !mRoot )
    return;

  QList<VlmLayerTreeNode *> nodes;
  QList<VlmMapLayer *> added;
  for ( VlmMapLayer *layer : layers )
  {
    if ( !layer || mRoot->findLayer( layer->id() ) )
      continue;
    VlmLayerTreeLayer *nodeLayer = new VlmLayerTreeLayer( layer );
    nodeLayer->setItemVisibilityChecked( mNewLayersVisible );
    nodes << nodeLayer;
    added << layer;
  }
  if ( nodes.isEmpty() )
    return;

  // an insertion group that is gone, or that is outside the tree, gives way to the root
  VlmLayerTreeGroup *group = mInsertionPointGroup;
  bool inTree = false;
  for ( VlmLayerTreeNode *n = group; n; n = n->parent() )
    if ( n == mRoot )
      inTree = true;
  if ( !inTree )
  {
    group = mRoot;
    mInsertionPointIndex = 0;
  }
  const int index = std::clamp( mInsertionPointIndex, 0, static_cast<int>( group->children().count() ) );
  group->insertChildNodes( index, nodes );
  // the next layers go above these
  mInsertionPointIndex = index;

  emit addedLayersToLayerTree( added );
}

void VlmLayerTreeRegistryBridge::layersWillBeRemoved( const QStringList &layerIds )
{
  if ( !mEnabled || !mRoot )
    return;
  // the store removes these layers itself: the tree must not ask it to again
  mRegistryRemovingLayers = true;
  for ( const QString &layerId : layerIds )
  {
    // each node of the layer, found once: a node whose removal runs already (a slot of the
    // tree's removal signal cleared the project) stays a child until that removal takes it
    QList<QPointer<VlmLayerTreeLayer>> nodes;
    for ( VlmLayerTreeLayer *nodeLayer : mRoot->findLayers() )
    {
      if ( nodeLayer->layerId() == layerId )
        nodes << nodeLayer;
    }
    for ( const QPointer<VlmLayerTreeLayer> &nodeLayer : qAsConst( nodes ) )
    {
      if ( !nodeLayer )
        continue;
      if ( VlmLayerTreeGroup *group = qobject_cast<VlmLayerTreeGroup *>( nodeLayer->parent() ) )
        group->removeChildNode( nodeLayer );
    }
  }
  mRegistryRemovingLayers = false;
}

static void collectLayerIds( VlmLayerTreeNode *node, QStringList &ids )
{
  if ( VlmLayerTree::isLayer( node ) )
  {
    ids << static_cast<VlmLayerTreeLayer *>( node )->layerId();
    return;
  }
  for ( VlmLayerTreeNode *child : node->children() )
    collectLayerIds( child, ids );
}

void VlmLayerTreeRegistryBridge::groupWillRemoveChildren( VlmLayerTreeNode *node, int indexFrom, int indexTo )
{
  if ( mRegistryRemovingLayers || !node )
    return;
  // the layers of the nodes that go; those still elsewhere in the tree afterwards stay
  const QList<VlmLayerTreeNode *> children = node->children();
  QStringList ids;
  for ( int i = std::max( 0, indexFrom ); i <= indexTo && i < children.count(); ++i )
    collectLayerIds( children.at( i ), ids );
  mLayerIdsForRemoval << ids;
}

void VlmLayerTreeRegistryBridge::groupRemovedChildren()
{
  if ( mRegistryRemovingLayers )
    return;
  const QStringList candidates = mLayerIdsForRemoval;
  mLayerIdsForRemoval.clear();
  if ( !mEnabled || !mRoot )
    return;
  if ( candidates.isEmpty() )
    return;
  // the removal waits for the event loop: a node moved by taking it out and putting it back
  // (or a clone put in its place) keeps its layer, and slots of the store's signals do not
  // run in the middle of the tree's change
  QPointer<VlmLayerTreeRegistryBridge> self( this );
  QMetaObject::invokeMethod( this, [self, candidates]
  {
    if ( !self || !self->mRoot || !self->mEnabled )
      return;
    QStringList toRemove;
    for ( const QString &layerId : candidates )
    {
      if ( !self->mRoot->findLayer( layerId ) && !toRemove.contains( layerId ) )
        toRemove << layerId;
    }
    self->removeLayersFromRegistry( toRemove );
  }, Qt::QueuedConnection );
}

void VlmLayerTreeRegistryBridge::removeLayersFromRegistry( const QStringList &layerIds )
{
  if ( !mEnabled || !mProject || layerIds.isEmpty() )
    return;
  QStringList present;
  for ( const QString &layerId : layerIds )
    if ( mProject->mapLayer( layerId ) )
      present << layerId;
  if ( !present.isEmpty() )
    mProject->removeMapLayers( present );
}
