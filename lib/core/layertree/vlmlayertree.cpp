/*
 * Keeps the rendering order at the root of the tree, either derived from the nodes or taken from a
 * custom list that a flag switches on. The custom list holds guarded layer pointers, while a
 * second list holds the ids as read from XML, because nodes may exist before their layers do.
 * Reading stores the ids, resolveReferences turns them into layers once these are available, and
 * writing merges both lists so that unavailable layers are not lost.
 */
#include "vlmlayertree.h"

#include "vlmlayertreelayer.h"
#include "vlmmaplayer.h"
#include "vlmproject.h"

VlmLayerTree::VlmLayerTree()
  : VlmLayerTreeGroup()
{
  auto orderChanged = [this] { if ( !mHasCustomLayerOrder ) emit layerOrderChanged(); };
  connect( this, &VlmLayerTreeNode::addedChildren, this, orderChanged );
  connect( this, &VlmLayerTreeNode::removedChildren, this, orderChanged );
}

VlmLayerTree::VlmLayerTree( const VlmLayerTree &other )
  : VlmLayerTreeGroup( other )
  , mCustomLayerOrder( other.mCustomLayerOrder )
  , mPendingLayerOrder( other.mPendingLayerOrder )
  , mHasCustomLayerOrder( other.mHasCustomLayerOrder )
{
  // Connections are not copied with a QObject, and the lambda must capture the new object, so the
  // copy connects itself.
  auto orderChanged = [this] { if ( !mHasCustomLayerOrder ) emit layerOrderChanged(); };
  connect( this, &VlmLayerTreeNode::addedChildren, this, orderChanged );
  connect( this, &VlmLayerTreeNode::removedChildren, this, orderChanged );
}

QList<VlmMapLayer *> VlmLayerTree::customLayerOrder() const
{
  QList<VlmMapLayer *> layers;
  // Layers deleted since the order was set have become null pointers and are left out.
  for ( const QPointer<VlmMapLayer> &layer : mCustomLayerOrder )
    if ( layer )
      layers << layer.data();
  return layers;
}

void VlmLayerTree::setCustomLayerOrder( const QList<VlmMapLayer *> &customLayerOrder )
{
  QList<QPointer<VlmMapLayer>> order;
  for ( VlmMapLayer *layer : customLayerOrder )
    if ( layer )
      order << QPointer<VlmMapLayer>( layer );
  if ( order == mCustomLayerOrder )
    return;
  mCustomLayerOrder = order;
  emit customLayerOrderChanged();
  // While the custom order is switched off, changing it does not alter what layerOrder returns, so
  // only the first signal is sent.
  if ( mHasCustomLayerOrder )
    emit layerOrderChanged();
}

void VlmLayerTree::setCustomLayerOrder( const QStringList &customLayerOrder )
{
  QList<VlmMapLayer *> layers;
  // Ids without a node, or whose node has no layer yet, are dropped here. That is why
  // mPendingLayerOrder keeps the ids themselves.
  for ( const QString &id : customLayerOrder )
    if ( VlmLayerTreeLayer *node = findLayer( id ) )
      if ( node->layer() )
        layers << node->layer();
  setCustomLayerOrder( layers );
}

QList<VlmMapLayer *> VlmLayerTree::layerOrder() const
{
  // The custom list is returned as it is: layers of the tree that are not in it are not added.
  if ( mHasCustomLayerOrder )
    return customLayerOrder();
  QList<VlmMapLayer *> layers;
  for ( const VlmLayerTreeLayer *node : findLayers() )
    if ( node->layer() )
      layers << node->layer();
  return layers;
}

void VlmLayerTree::setHasCustomLayerOrder( bool hasCustomLayerOrder )
{
  if ( hasCustomLayerOrder == mHasCustomLayerOrder )
    return;
  mHasCustomLayerOrder = hasCustomLayerOrder;
  emit hasCustomLayerOrderChanged( hasCustomLayerOrder );
  emit layerOrderChanged();
}

VlmLayerTree *VlmLayerTree::readXml( QDomElement &element, const VlmReadWriteContext &context )
{
  VlmLayerTree *tree = new VlmLayerTree();
  tree->readCommonXml( element );
  tree->readChildrenFromXml( element, context );
  tree->mChecked = element.attribute( QStringLiteral( "checked" ) ) != QLatin1String( "Qt::Unchecked" );
  // Must follow the reading of the children, since the ids are looked up among this tree's nodes.
  tree->readLayerOrderFromXml( element );
  return tree;
}

void VlmLayerTree::writeXml( QDomElement &parentElement, const VlmReadWriteContext &context )
{
  QDomDocument doc = parentElement.ownerDocument();
  QDomElement element = doc.createElement( QStringLiteral( "layer-tree-group" ) );
  writeChildrenXml( element, context );
  // the custom order element is read back by readLayerOrderFromXml
  QDomElement orderElement = doc.createElement( QStringLiteral( "custom-order" ) );
  orderElement.setAttribute( QStringLiteral( "enabled" ), mHasCustomLayerOrder ? 1 : 0 );
  QStringList ids;
  for ( VlmMapLayer *layer : customLayerOrder() )
    ids << layer->id();
  // the layers of nodes that could not be loaded keep their places in the order read, after
  // the layer they followed
  QString previous;
  // Example: a, b, c were read, b has no layer, and the order is now c, a. Passing a makes it the
  // anchor, b goes in behind it, and c, a, b is written. With no anchor yet, the id goes to the
  // front.
  for ( const QString &id : std::as_const( mPendingLayerOrder ) )
  {
    if ( ids.contains( id ) )
    {
      previous = id;
      continue;
    }
    const VlmLayerTreeLayer *node = findLayer( id );
    // An id whose node is gone is dropped, and one whose layer is loaded but not in the list was
    // left out of the custom order, so neither is put back.
    if ( !node || node->layer() )
      continue;
    ids.insert( previous.isEmpty() ? 0 : ids.indexOf( previous ) + 1, id );
    previous = id;
  }
  for ( const QString &id : std::as_const( ids ) )
  {
    QDomElement item = doc.createElement( QStringLiteral( "item" ) );
    item.appendChild( doc.createTextNode( id ) );
    orderElement.appendChild( item );
  }
  element.appendChild( orderElement );
  parentElement.appendChild( element );
}

void VlmLayerTree::readLayerOrderFromXml( const QDomElement &doc )
{
  const QDomElement orderElement = doc.firstChildElement( QStringLiteral( "custom-order" ) );
  if ( orderElement.isNull() )
    return;
  QStringList ids;
  for ( QDomElement item = orderElement.firstChildElement( QStringLiteral( "item" ) ); !item.isNull(); item = item.nextSiblingElement( QStringLiteral( "item" ) ) )
    ids << item.text();
  mPendingLayerOrder = ids;
  setCustomLayerOrder( ids );
  // Set after the list, so that on a new tree layerOrderChanged is first emitted with the order in
  // place. A missing attribute converts to 0 and leaves the custom order off.
  setHasCustomLayerOrder( orderElement.attribute( QStringLiteral( "enabled" ) ).toInt() != 0 );
}

void VlmLayerTree::resolveReferences( const VlmProject *project, bool looseMatching )
{
  VlmLayerTreeGroup::resolveReferences( project, looseMatching );
  // Layers may only now be attached to their nodes, so the ids read earlier are tried again,
  // unless a custom list is already present.
  if ( !mPendingLayerOrder.isEmpty() && mCustomLayerOrder.isEmpty() )
    setCustomLayerOrder( mPendingLayerOrder );
}

VlmLayerTree *VlmLayerTree::clone() const
{
  return new VlmLayerTree( *this );
}

void VlmLayerTree::clear()
{
  removeAllChildren();
  // Switched off before the list is emptied, so that emptying it does not emit layerOrderChanged a
  // second time.
  setHasCustomLayerOrder( false );
  setCustomLayerOrder( QList<VlmMapLayer *>() );
  mPendingLayerOrder.clear();
  mProperties = VlmObjectCustomProperties();
}
