/*
 * Manages the children of a group node: inserting, removing, searching, copying and storing them
 * as XML, mostly by recursion through subgroups. Insertions and removals go through
 * insertChildrenPrivate and removeChildrenPrivate, and the group listens to its own resulting
 * signals to keep a mutually exclusive group down to one checked child at most. The index of that
 * child is shared state: it has to be moved whenever children before it come or go, and it is -1
 * when no child is chosen. Groups embedded from another project are written as a reference instead
 * of with their nodes.
 */
#include "vlmlayertreegroup.h"

#include <QPointer>

#include "vlmlayertreelayer.h"
#include "vlmmaplayer.h"
#include "vlmproject.h"
#include "vlmreadwritecontext.h"

VlmLayerTreeGroup::VlmLayerTreeGroup( const QString &name, bool checked )
  : VlmLayerTreeNode( NodeGroup, checked )
  , mName( name )
{
  watchChildren();
}

VlmLayerTreeGroup::VlmLayerTreeGroup( const VlmLayerTreeGroup &other )
  : VlmLayerTreeNode( other )
  , mName( other.mName )
  , mMutuallyExclusive( other.mMutuallyExclusive )
  , mMutuallyExclusiveChildIndex( other.mMutuallyExclusiveChildIndex )
{
  // Connected only after the base class and the index have been copied, so nothing the base
  // constructor does with children can shift the copied index through childrenAdded.
  watchChildren();
}

void VlmLayerTreeGroup::watchChildren()
{
  // The changes of the children reach this group through its own signals.
  connect( this, &VlmLayerTreeNode::visibilityChanged, this, &VlmLayerTreeGroup::childVisibilityChanged );
  connect( this, &VlmLayerTreeNode::addedChildren, this, &VlmLayerTreeGroup::childrenAdded );
  connect( this, &VlmLayerTreeNode::removedChildren, this, &VlmLayerTreeGroup::childrenRemoved );
}

void VlmLayerTreeGroup::childVisibilityChanged( VlmLayerTreeNode *node )
{
  // Signals from deeper nodes can arrive here too, so only direct children count. The flag keeps
  // out the changes that updateChildVisibilityMutuallyExclusive makes itself, which would
  // otherwise move the index during its loop.
  if ( !mMutuallyExclusive || mUpdatingChildVisibility || !node || node->parent() != this )
    return;
  const int index = mChildren.indexOf( node );
  if ( node->itemVisibilityChecked() )
  {
    // the child checked last is the one that stays checked
    mMutuallyExclusiveChildIndex = index;
    updateChildVisibilityMutuallyExclusive();
  }
  else if ( index == mMutuallyExclusiveChildIndex )
  {
    // Unchecking the chosen child is allowed and leaves the group with none checked; no other
    // child takes its place.
    mMutuallyExclusiveChildIndex = -1;
  }
}

void VlmLayerTreeGroup::childrenAdded( VlmLayerTreeNode *node, int indexFrom, int indexTo )
{
  if ( node != this || !mMutuallyExclusive )
    return;
  // Nodes inserted at or before the chosen child push it back: with child 2 chosen, two nodes
  // inserted at 1 to 2 make it child 4.
  if ( mMutuallyExclusiveChildIndex >= indexFrom )
    mMutuallyExclusiveChildIndex += indexTo - indexFrom + 1;
  if ( mMutuallyExclusiveChildIndex < 0 )
  {
    // without a checked child, the first checked newcomer becomes the chosen one
    for ( int i = indexFrom; i <= indexTo; ++i )
      if ( mChildren.at( i )->itemVisibilityChecked() )
      {
        mMutuallyExclusiveChildIndex = i;
        break;
      }
  }
  // Unchecks newcomers that arrived checked while another child was already chosen.
  updateChildVisibilityMutuallyExclusive();
}

void VlmLayerTreeGroup::childrenRemoved( VlmLayerTreeNode *node, int indexFrom, int indexTo )
{
  if ( node != this || !mMutuallyExclusive )
    return;
  // The indexes are those from before the removal: with child 5 chosen, removing 1 to 2 makes it
  // child 3. If the chosen child was itself removed, none is chosen.
  if ( mMutuallyExclusiveChildIndex > indexTo )
    mMutuallyExclusiveChildIndex -= indexTo - indexFrom + 1;
  else if ( mMutuallyExclusiveChildIndex >= indexFrom )
    mMutuallyExclusiveChildIndex = -1;
}

void VlmLayerTreeGroup::updateChildVisibilityMutuallyExclusive()
{
  if ( !mMutuallyExclusive || mChildren.isEmpty() )
    return;
  mUpdatingChildVisibility = true;
  // An index of -1 matches no child, so all of them are unchecked.
  for ( int i = 0; i < mChildren.count(); ++i )
    mChildren.at( i )->setItemVisibilityChecked( i == mMutuallyExclusiveChildIndex );
  mUpdatingChildVisibility = false;
}

void VlmLayerTreeGroup::setName( const QString &n )
{
  if ( mName == n )
    return;
  mName = n;
  emit nameChanged( this, n );
}

VlmLayerTreeGroup *VlmLayerTreeGroup::insertGroup( int index, const QString &name )
{
  VlmLayerTreeGroup *group = new VlmLayerTreeGroup( name );
  // a slot of addedChildren may remove the new node again (clear the project): null then
  const QPointer<VlmLayerTreeGroup> added( group );
  insertChildNode( index, group );
  return added.data();
}

VlmLayerTreeGroup *VlmLayerTreeGroup::addGroup( const QString &name )
{
  return insertGroup( -1, name );
}

VlmLayerTreeLayer *VlmLayerTreeGroup::insertLayer( int index, VlmMapLayer *layer )
{
  if ( !layer )
    return nullptr;
  VlmLayerTreeLayer *node = new VlmLayerTreeLayer( layer );
  // Guarded as in insertGroup: the result is null if a slot deleted the node during insertion.
  const QPointer<VlmLayerTreeLayer> added( node );
  insertChildNode( index, node );
  return added.data();
}

VlmLayerTreeLayer *VlmLayerTreeGroup::addLayer( VlmMapLayer *layer )
{
  return insertLayer( -1, layer );
}

void VlmLayerTreeGroup::insertChildNodes( int index, const QList<VlmLayerTreeNode *> &nodes )
{
  insertChildrenPrivate( index, nodes );
}

void VlmLayerTreeGroup::insertChildNode( int index, VlmLayerTreeNode *node )
{
  insertChildrenPrivate( index, QList<VlmLayerTreeNode *>() << node );
}

void VlmLayerTreeGroup::addChildNode( VlmLayerTreeNode *node )
{
  insertChildNode( -1, node );
}

void VlmLayerTreeGroup::removeChildNode( VlmLayerTreeNode *node )
{
  // Null and nodes that are not direct children give -1 and are ignored.
  const int index = node ? mChildren.indexOf( node ) : -1;
  if ( index >= 0 )
    removeChildrenPrivate( index, 1, true );
}

void VlmLayerTreeGroup::removeLayer( VlmMapLayer *layer )
{
  if ( !layer )
    return;
  for ( VlmLayerTreeNode *child : std::as_const( mChildren ) )
  {
    // Nodes are compared by layer id, not by pointer, so a node whose layer is not loaded is found
    // as well.
    if ( child->nodeType() == NodeLayer && static_cast<VlmLayerTreeLayer *>( child )->layerId() == layer->id() )
    {
      removeChildNode( child );
      // Leaves at once, since the list being iterated has just changed. A removal inside a
      // subgroup changes only that group's list, so there the loop goes on and also removes
      // further nodes of the same layer.
      return;
    }
    if ( child->nodeType() == NodeGroup )
      static_cast<VlmLayerTreeGroup *>( child )->removeLayer( layer );
  }
}

void VlmLayerTreeGroup::removeChildren( int from, int count )
{
  removeChildrenPrivate( from, count, true );
}

void VlmLayerTreeGroup::removeChildrenGroupWithoutLayers()
{
  // Runs backwards so that a removal does not shift the children still to be visited.
  for ( int i = mChildren.count() - 1; i >= 0; --i )
  {
    VlmLayerTreeNode *child = mChildren.at( i );
    if ( child->nodeType() != NodeGroup )
      continue;
    VlmLayerTreeGroup *group = static_cast<VlmLayerTreeGroup *>( child );
    group->removeChildrenGroupWithoutLayers();
    // findLayers searches all levels, so a group holding nothing but empty groups goes too, while
    // a layer node whose layer is not loaded is enough to keep it.
    if ( group->findLayers().isEmpty() )
      removeChildrenPrivate( i, 1, true );
  }
}

void VlmLayerTreeGroup::removeAllChildren()
{
  removeChildrenPrivate( 0, mChildren.count(), true );
}

VlmLayerTreeLayer *VlmLayerTreeGroup::findLayer( VlmMapLayer *layer ) const
{
  return layer ? findLayer( layer->id() ) : nullptr;
}

VlmLayerTreeLayer *VlmLayerTreeGroup::findLayer( const QString &layerId ) const
{
  // Depth first in tree order, returning the first match. A node that is not a layer is cast to a
  // group, so a third node type would need its own branch here and in findLayers.
  for ( VlmLayerTreeNode *child : mChildren )
  {
    if ( child->nodeType() == NodeLayer )
    {
      VlmLayerTreeLayer *node = static_cast<VlmLayerTreeLayer *>( child );
      if ( node->layerId() == layerId )
        return node;
    }
    else if ( VlmLayerTreeLayer *node = static_cast<VlmLayerTreeGroup *>( child )->findLayer( layerId ) )
      return node;
  }
  return nullptr;
}

QList<VlmLayerTreeLayer *> VlmLayerTreeGroup::findLayers() const
{
  // Collects in tree order, with a subgroup's layers at the place of the subgroup;
  // VlmLayerTree::layerOrder relies on this for the default rendering order.
  QList<VlmLayerTreeLayer *> result;
  for ( VlmLayerTreeNode *child : mChildren )
  {
    if ( child->nodeType() == NodeLayer )
      result << static_cast<VlmLayerTreeLayer *>( child );
    else
      result << static_cast<VlmLayerTreeGroup *>( child )->findLayers();
  }
  return result;
}

QStringList VlmLayerTreeGroup::findLayerIds() const
{
  QStringList ids;
  for ( const VlmLayerTreeLayer *node : findLayers() )
    ids << node->layerId();
  return ids;
}

VlmLayerTreeGroup *VlmLayerTreeGroup::findGroup( const QString &name )
{
  for ( VlmLayerTreeNode *child : std::as_const( mChildren ) )
  {
    if ( child->nodeType() != NodeGroup )
      continue;
    VlmLayerTreeGroup *group = static_cast<VlmLayerTreeGroup *>( child );
    if ( group->name() == name )
      return group;
    // A subgroup is searched before the next sibling is looked at, so with A containing B,
    // followed by another B at this level, the one inside A is returned.
    if ( VlmLayerTreeGroup *found = group->findGroup( name ) )
      return found;
  }
  return nullptr;
}

QList<VlmLayerTreeGroup *> VlmLayerTreeGroup::findGroups() const
{
  QList<VlmLayerTreeGroup *> result;
  for ( VlmLayerTreeNode *child : mChildren )
  {
    if ( child->nodeType() != NodeGroup )
      continue;
    VlmLayerTreeGroup *group = static_cast<VlmLayerTreeGroup *>( child );
    // Each group comes directly before its own descendants.
    result << group << group->findGroups();
  }
  return result;
}

VlmLayerTreeGroup *VlmLayerTreeGroup::readXml( QDomElement &element, const VlmReadWriteContext &context )
{
  if ( element.tagName() != QLatin1String( "layer-tree-group" ) )
    return nullptr;
  VlmLayerTreeGroup *group = new VlmLayerTreeGroup( element.attribute( QStringLiteral( "name" ) ),
      element.attribute( QStringLiteral( "checked" ) ) != QLatin1String( "Qt::Unchecked" ) );
  group->mExpanded = element.attribute( QStringLiteral( "expanded" ), QStringLiteral( "1" ) ) == QLatin1String( "1" );
  group->readCommonXml( element );
  if ( element.attribute( QStringLiteral( "embedded" ) ) == QLatin1String( "1" ) )
  {
    // a group embedded from another project file: the file is named relative to this one;
    // the project reads the group's nodes from that file
    group->setCustomProperty( QStringLiteral( "embedded" ), 1 );
    // Set after readCommonXml, so that the path resolved from the attribute has the last word over
    // a property of the same name.
    group->setCustomProperty( QStringLiteral( "embedded_project" ), context.pathResolver().readPath( element.attribute( QStringLiteral( "project" ) ) ) );
  }
  group->readChildrenFromXml( element, context );
  // Exclusivity is set only after the children are in. If it were set earlier, childrenAdded would
  // take the stored index for an old child and shift it: index 1 with three children read would
  // become 4.
  group->mMutuallyExclusive = element.attribute( QStringLiteral( "mutually-exclusive" ) ) == QLatin1String( "1" );
  group->mMutuallyExclusiveChildIndex = element.attribute( QStringLiteral( "mutually-exclusive-child" ), QStringLiteral( "-1" ) ).toInt();
  return group;
}

VlmLayerTreeGroup *VlmLayerTreeGroup::readXml( QDomElement &element, const VlmProject *project, const VlmReadWriteContext &context )
{
  VlmLayerTreeGroup *group = readXml( element, context );
  // The other overload leaves the layer nodes unresolved; this one connects them to the project's
  // layers straight away.
  if ( group )
    group->resolveReferences( project );
  return group;
}

void VlmLayerTreeGroup::writeChildrenXml( QDomElement &element, const VlmReadWriteContext &context )
{
  element.setAttribute( QStringLiteral( "name" ), mName );
  element.setAttribute( QStringLiteral( "checked" ), mChecked ? QStringLiteral( "Qt::Checked" ) : QStringLiteral( "Qt::Unchecked" ) );
  element.setAttribute( QStringLiteral( "expanded" ), mExpanded ? QStringLiteral( "1" ) : QStringLiteral( "0" ) );
  if ( mMutuallyExclusive )
  {
    element.setAttribute( QStringLiteral( "mutually-exclusive" ), QStringLiteral( "1" ) );
    // The index is stored as a position among the children, so it depends on them being written
    // and read in the same order.
    element.setAttribute( QStringLiteral( "mutually-exclusive-child" ), mMutuallyExclusiveChildIndex );
  }
  writeCommonXml( element );
  for ( VlmLayerTreeNode *child : std::as_const( mChildren ) )
    child->writeXml( element, context );
}

void VlmLayerTreeGroup::writeXml( QDomElement &parentElement, const VlmReadWriteContext &context )
{
  QDomDocument doc = parentElement.ownerDocument();
  QDomElement element = doc.createElement( QStringLiteral( "layer-tree-group" ) );
  const QString embeddedProject = customProperty( QStringLiteral( "embedded_project" ) ).toString();
  // Both properties are needed: a group marked as embedded but without a project path is written
  // in full, with its nodes.
  if ( customProperty( QStringLiteral( "embedded" ) ).toInt() && !embeddedProject.isEmpty() )
  {
    // an embedded group is written as a reference: the other project file, the group's name
    // and state, and the layers that are unchecked; its nodes are the other file's
    element.setAttribute( QStringLiteral( "name" ), mName );
    element.setAttribute( QStringLiteral( "checked" ), mChecked ? QStringLiteral( "Qt::Checked" ) : QStringLiteral( "Qt::Unchecked" ) );
    element.setAttribute( QStringLiteral( "expanded" ), mExpanded ? QStringLiteral( "1" ) : QStringLiteral( "0" ) );
    element.setAttribute( QStringLiteral( "embedded" ), QStringLiteral( "1" ) );
    element.setAttribute( QStringLiteral( "project" ), context.pathResolver().writePath( embeddedProject ) );
    QStringList invisible;
    if ( mChildren.isEmpty() )
    {
      // a group whose file could not be read keeps the list it was read with
      invisible = customProperty( QStringLiteral( "embedded-invisible-layers" ) ).toStringList();
    }
    else
    {
      // Takes layers from all levels below the group, each judged by its own check state.
      for ( const VlmLayerTreeLayer *layer : findLayers() )
        if ( !layer->itemVisibilityChecked() )
          invisible << layer->layerId();
    }
    // Works on a copy, so that saving does not change the group. The path is left out because the
    // project attribute already carries it in the form made by writePath, from which readXml sets
    // the property again.
    VlmObjectCustomProperties properties = mProperties;
    properties.remove( QStringLiteral( "embedded_project" ) );
    properties.setValue( QStringLiteral( "embedded-invisible-layers" ), invisible );
    properties.writeXml( element, doc );
    parentElement.appendChild( element );
    return;
  }
  writeChildrenXml( element, context );
  parentElement.appendChild( element );
}

void VlmLayerTreeGroup::readChildrenFromXml( QDomElement &element, const VlmReadWriteContext &context )
{
  QList<VlmLayerTreeNode *> nodes;
  for ( QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement() )
    if ( VlmLayerTreeNode *node = VlmLayerTreeNode::readXml( child, context ) )
      nodes << node;
  // Inserted in one call, so the children arrive as one block. Elements for which no node could be
  // read are skipped.
  insertChildNodes( -1, nodes );
}

QString VlmLayerTreeGroup::dump() const
{
  QString text = QStringLiteral( "GROUP: %1 checked=%2 expanded=%3\n" ).arg( mName ).arg( mChecked ).arg( mExpanded );
  for ( const VlmLayerTreeNode *child : mChildren )
  {
    const QStringList lines = child->dump().split( '\n', Qt::SkipEmptyParts );
    // Every level indents all the lines it receives by two spaces, so a node three levels down
    // ends up with six.
    for ( const QString &line : lines )
      text += QStringLiteral( "  " ) + line + '\n';
  }
  return text;
}

VlmLayerTreeGroup *VlmLayerTreeGroup::clone() const
{
  return new VlmLayerTreeGroup( *this );
}

void VlmLayerTreeGroup::resolveReferences( const VlmProject *project, bool looseMatching )
{
  for ( VlmLayerTreeNode *child : std::as_const( mChildren ) )
    child->resolveReferences( project, looseMatching );
}

void VlmLayerTreeGroup::setItemVisibilityCheckedRecursive( bool checked )
{
  setItemVisibilityChecked( checked );
  // Without a chosen child the first one is checked: index -1 is raised to 0. When unchecking,
  // childChecked is false for every child, chosen or not.
  for ( int i = 0; i < mChildren.count(); ++i )
  {
    // of a mutually exclusive group only the chosen child is checked
    const bool childChecked = checked && ( !mMutuallyExclusive || i == std::max( 0, mMutuallyExclusiveChildIndex ) );
    mChildren.at( i )->setItemVisibilityCheckedRecursive( childChecked );
  }
}

void VlmLayerTreeGroup::setIsMutuallyExclusive( bool enabled, int initialChildIndex )
{
  mMutuallyExclusive = enabled;
  mMutuallyExclusiveChildIndex = initialChildIndex;
  // Switching exclusivity off leaves the children's check states as they are.
  if ( !enabled )
    return;
  // An index outside the children falls back to the first checked child. With -1 and the states
  // unchecked, checked, checked, child 1 is chosen and child 2 gets unchecked; with none checked
  // the index stays -1.
  if ( mMutuallyExclusiveChildIndex < 0 || mMutuallyExclusiveChildIndex >= mChildren.count() )
  {
    mMutuallyExclusiveChildIndex = -1;
    for ( int i = 0; i < mChildren.count(); ++i )
      if ( mChildren.at( i )->itemVisibilityChecked() )
      {
        mMutuallyExclusiveChildIndex = i;
        break;
      }
  }
  updateChildVisibilityMutuallyExclusive();
}
