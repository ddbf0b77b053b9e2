/*
 * Converts layer trees to and from an older legend XML form and answers or changes things across
 * whole trees of group and layer nodes. Most helpers share one pattern: recurse through
 * children(), treat layer nodes as leaves and test the node type before a static_cast. Reading
 * goes from the legend element through mutually recursive static helpers that add nodes to a group
 * passed in, while the drawing order is read separately from the same element. Writing walks the
 * tree the other way and returns a detached element. Embedded groups and legend filters keep their
 * state in custom properties of the nodes, so the property keys must match between the functions
 * that set and read them.
 */
#include "vlmlayertreeutils.h"

#include "vlmlayertree.h"
#include "vlmlayertreelayer.h"
#include "vlmmaplayer.h"
#include "vlmproject.h"
#include "vlmvectorlayer.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>

// Both keys are used by the setter and the getter below. Changing one would orphan the filters
// already stored in layer nodes under the old name.
static const QString EXPRESSION_KEY = QStringLiteral( "legend/expressionFilter" );
static const QString EXPRESSION_ENABLED_KEY = QStringLiteral( "legend/expressionFilterEnabled" );

// Declared ahead because groups and their children are read by mutual recursion:
// addOldLegendGroup() calls this, and this calls addOldLegendGroup() for each nested group.
static void addOldLegendChildren( VlmLayerTreeGroup *parent, const QDomElement &groupElem );

static void addOldLegendGroup( VlmLayerTreeGroup *parent, const QDomElement &groupElem )
{
  VlmLayerTreeGroup *group = parent->addGroup( groupElem.attribute( QStringLiteral( "name" ) ) );
  // The old form has three check states but a node has only checked or unchecked, so a partially
  // checked group becomes checked. A missing attribute also gives checked, by the fallback in
  // checkStateFromXml().
  group->setItemVisibilityChecked( VlmLayerTreeUtils::checkStateFromXml( groupElem.attribute( QStringLiteral( "checked" ) ) ) != Qt::Unchecked );
  // Only the exact text "true" expands the group; a missing attribute collapses it, although a new
  // node starts expanded.
  group->setExpanded( groupElem.attribute( QStringLiteral( "open" ) ) == QLatin1String( "true" ) );
  if ( groupElem.attribute( QStringLiteral( "embedded" ) ) == QLatin1String( "1" ) )
  {
    // Stored as a number because the other functions here test this property with toInt(), where a
    // missing property counts as 0, not embedded.
    group->setCustomProperty( QStringLiteral( "embedded" ), 1 );
    group->setCustomProperty( QStringLiteral( "embedded_project" ), groupElem.attribute( QStringLiteral( "project" ) ) );
  }
  addOldLegendChildren( group, groupElem );
}

// Adds a layer node that knows only the id and name found in the XML; no map layer is looked up
// here. The id sits two levels down, in filegroup/legendlayerfile, and just the first of each is
// read. An entry without an id is dropped.
static void addOldLegendLayer( VlmLayerTreeGroup *parent, const QDomElement &layerElem )
{
  const QDomElement fileElem = layerElem.firstChildElement( QStringLiteral( "filegroup" ) ).firstChildElement( QStringLiteral( "legendlayerfile" ) );
  const QString layerId = fileElem.attribute( QStringLiteral( "layerid" ) );
  if ( layerId.isEmpty() )
    return;
  VlmLayerTreeLayer *nodeLayer = new VlmLayerTreeLayer( layerId, layerElem.attribute( QStringLiteral( "name" ) ) );
  nodeLayer->setItemVisibilityChecked( VlmLayerTreeUtils::checkStateFromXml( layerElem.attribute( QStringLiteral( "checked" ) ) ) != Qt::Unchecked );
  nodeLayer->setExpanded( layerElem.attribute( QStringLiteral( "open" ) ) == QLatin1String( "true" ) );
  if ( layerElem.attribute( QStringLiteral( "showFeatureCount" ) ) == QLatin1String( "1" ) )
    nodeLayer->setCustomProperty( QStringLiteral( "showFeatureCount" ), true );
  parent->addChildNode( nodeLayer );
}

// Visits direct child elements only, in document order, which becomes the order of the nodes.
// Elements with other tags are skipped together with their content.
static void addOldLegendChildren( VlmLayerTreeGroup *parent, const QDomElement &groupElem )
{
  for ( QDomElement elem = groupElem.firstChildElement(); !elem.isNull(); elem = elem.nextSiblingElement() )
  {
    if ( elem.tagName() == QLatin1String( "legendgroup" ) )
      addOldLegendGroup( parent, elem );
    else if ( elem.tagName() == QLatin1String( "legendlayer" ) )
      addOldLegendLayer( parent, elem );
  }
}

// Adds the legend's entries to root without clearing it first, so existing children stay. True
// means that there was an element to read, even if it held no entries.
bool VlmLayerTreeUtils::readOldLegend( VlmLayerTreeGroup *root, const QDomElement &legendElem )
{
  if ( !root || legendElem.isNull() )
    return false;
  addOldLegendChildren( root, legendElem );
  return true;
}

bool VlmLayerTreeUtils::readOldLegendLayerOrder( const QDomElement &legendElem, bool &hasCustomOrder, QStringList &order )
{
  // Both outputs are reset before the null check, so a caller that gets false does not keep values
  // from an earlier call.
  order.clear();
  hasCustomOrder = false;
  if ( legendElem.isNull() )
    return false;
  // The attribute has the opposite sense: "false" means that the drawing order does not follow the
  // legend, hence a custom order. A missing attribute means no custom order.
  hasCustomOrder = legendElem.attribute( QStringLiteral( "updateDrawingOrder" ) ) == QLatin1String( "false" );

  // the drawing order of each layer file; files without one keep the order of the legend
  QMap<int, QString> byOrder;
  QStringList inLegendOrder;
  // Finds the files at any depth in document order, so layers inside nested groups are included.
  const QDomNodeList files = legendElem.elementsByTagName( QStringLiteral( "legendlayerfile" ) );
  for ( int i = 0; i < files.count(); ++i )
  {
    const QDomElement fileElem = files.at( i ).toElement();
    const QString layerId = fileElem.attribute( QStringLiteral( "layerid" ) );
    if ( layerId.isEmpty() )
      continue;
    inLegendOrder << layerId;
    bool ok = false;
    const int drawingOrder = fileElem.attribute( QStringLiteral( "drawingOrder" ) ).toInt( &ok );
    if ( ok && drawingOrder >= 0 )
      byOrder.insert( drawingOrder, layerId );
  }
  // QMap sorts by key: layers a, b, c with drawing orders 2, 0, 1 give b, c, a. The counts differ
  // when a file has no usable order or two files share one; orders 0, 0, 1 leave two entries for
  // three files. The legend order is then used, so that no layer is lost from the list.
  if ( hasCustomOrder && byOrder.count() == inLegendOrder.count() )
    order = byOrder.values();
  else
    order = inLegendOrder;
  return true;
}

// Writes the children of group into parentElem, calling itself for subgroups. The group passed in
// gets no element of its own, so the root's name and state are not written.
static void writeOldLegendGroup( QDomDocument &doc, QDomElement &parentElem, VlmLayerTreeGroup *group, bool hasCustomOrder, const QList<VlmMapLayer *> &order )
{
  for ( VlmLayerTreeNode *node : group->children() )
  {
    if ( VlmLayerTree::isGroup( node ) )
    {
      VlmLayerTreeGroup *child = static_cast<VlmLayerTreeGroup *>( node );
      QDomElement groupElem = doc.createElement( QStringLiteral( "legendgroup" ) );
      groupElem.setAttribute( QStringLiteral( "open" ), child->isExpanded() ? "true" : "false" );
      groupElem.setAttribute( QStringLiteral( "name" ), child->name() );
      groupElem.setAttribute( QStringLiteral( "checked" ), VlmLayerTreeUtils::checkStateToXml( child->itemVisibilityChecked() ? Qt::Checked : Qt::Unchecked ) );
      if ( child->customProperty( QStringLiteral( "embedded" ) ).toInt() )
      {
        groupElem.setAttribute( QStringLiteral( "embedded" ), 1 );
        groupElem.setAttribute( QStringLiteral( "project" ), child->customProperty( QStringLiteral( "embedded_project" ) ).toString() );
      }
      writeOldLegendGroup( doc, groupElem, child, hasCustomOrder, order );
      parentElem.appendChild( groupElem );
    }
    else if ( VlmLayerTree::isLayer( node ) )
    {
      VlmLayerTreeLayer *nodeLayer = static_cast<VlmLayerTreeLayer *>( node );
      QDomElement layerElem = doc.createElement( QStringLiteral( "legendlayer" ) );
      layerElem.setAttribute( QStringLiteral( "open" ), nodeLayer->isExpanded() ? "true" : "false" );
      layerElem.setAttribute( QStringLiteral( "name" ), nodeLayer->name() );
      layerElem.setAttribute( QStringLiteral( "checked" ), VlmLayerTreeUtils::checkStateToXml( nodeLayer->itemVisibilityChecked() ? Qt::Checked : Qt::Unchecked ) );
      layerElem.setAttribute( QStringLiteral( "showFeatureCount" ), nodeLayer->customProperty( QStringLiteral( "showFeatureCount" ) ).toBool() ? 1 : 0 );
      QDomElement fileGroupElem = doc.createElement( QStringLiteral( "filegroup" ) );
      fileGroupElem.setAttribute( QStringLiteral( "open" ), nodeLayer->isExpanded() ? "true" : "false" );
      fileGroupElem.setAttribute( QStringLiteral( "hidden" ), QStringLiteral( "false" ) );
      QDomElement fileElem = doc.createElement( QStringLiteral( "legendlayerfile" ) );
      fileElem.setAttribute( QStringLiteral( "isInOverview" ), 0 );
      fileElem.setAttribute( QStringLiteral( "layerid" ), nodeLayer->layerId() );
      // Unlike "checked" above, which is the node's own state, this also depends on the ancestors:
      // a checked layer in an unchecked group is written as checked but with visible 0.
      fileElem.setAttribute( QStringLiteral( "visible" ), nodeLayer->isVisible() ? 1 : 0 );
      if ( hasCustomOrder )
      {
        // Stays -1 for a layer that is not in order. readOldLegendLayerOrder() ignores negative
        // values, so one such layer makes it fall back to the legend order for all of them.
        int drawingOrder = -1;
        for ( int i = 0; i < order.count(); ++i )
          if ( order.at( i ) && order.at( i )->id() == nodeLayer->layerId() )
            drawingOrder = i;
        fileElem.setAttribute( QStringLiteral( "drawingOrder" ), drawingOrder );
      }
      fileGroupElem.appendChild( fileElem );
      layerElem.appendChild( fileGroupElem );
      parentElem.appendChild( layerElem );
    }
  }
}

QDomElement VlmLayerTreeUtils::writeOldLegend( QDomDocument &doc, VlmLayerTreeGroup *root, bool hasCustomOrder, const QList<VlmMapLayer *> &order )
{
  // The element is created by doc but not inserted into it; the caller has to append it where it
  // belongs.
  QDomElement legendElem = doc.createElement( QStringLiteral( "legend" ) );
  legendElem.setAttribute( QStringLiteral( "updateDrawingOrder" ), hasCustomOrder ? "false" : "true" );
  if ( root )
    writeOldLegendGroup( doc, legendElem, root, hasCustomOrder, order );
  return legendElem;
}

// The texts must match those compared in checkStateFromXml(), or a written state would be read
// back as checked.
QString VlmLayerTreeUtils::checkStateToXml( Qt::CheckState state )
{
  switch ( state )
  {
    case Qt::Unchecked: return QStringLiteral( "Qt::Unchecked" );
    case Qt::PartiallyChecked: return QStringLiteral( "Qt::PartiallyChecked" );
    case Qt::Checked: return QStringLiteral( "Qt::Checked" );
  }
  return QString();
}

Qt::CheckState VlmLayerTreeUtils::checkStateFromXml( const QString &txt )
{
  if ( txt == QLatin1String( "Qt::Unchecked" ) )
    return Qt::Unchecked;
  if ( txt == QLatin1String( "Qt::PartiallyChecked" ) )
    return Qt::PartiallyChecked;
  // Any other text, including an empty one from a missing attribute, counts as checked.
  return Qt::Checked;
}

// One layer in edit mode is enough for true. Null nodes and nodes without a map layer are skipped;
// an empty list gives false.
bool VlmLayerTreeUtils::layersEditable( const QList<VlmLayerTreeLayer *> &layerNodes )
{
  for ( VlmLayerTreeLayer *nodeLayer : layerNodes )
    if ( nodeLayer && nodeLayer->layer() && nodeLayer->layer()->isEditable() )
      return true;
  return false;
}

bool VlmLayerTreeUtils::layersModified( const QList<VlmLayerTreeLayer *> &layerNodes )
{
  for ( VlmLayerTreeLayer *nodeLayer : layerNodes )
  {
    // The cast gives null for a missing layer as well as for one that is not a vector layer, so
    // both are passed over.
    VlmVectorLayer *vl = nodeLayer ? qobject_cast<VlmVectorLayer *>( nodeLayer->layer() ) : nullptr;
    if ( vl && vl->isEditable() && vl->isModified() )
      return true;
  }
  return false;
}

void VlmLayerTreeUtils::removeInvalidLayers( VlmLayerTreeGroup *group )
{
  if ( !group )
    return;
  // Layer nodes are gathered first and removed after the loop, so the group does not change while
  // its children are examined. Subgroups are handled during the loop and stay even if they end up
  // empty.
  QList<VlmLayerTreeNode *> toRemove;
  for ( VlmLayerTreeNode *node : group->children() )
  {
    if ( VlmLayerTree::isLayer( node ) )
    {
      VlmMapLayer *layer = static_cast<VlmLayerTreeLayer *>( node )->layer();
      // A node whose map layer is not resolved counts as invalid too, so calling this before the
      // references are resolved would remove those nodes.
      if ( !layer || !layer->isValid() )
        toRemove << node;
    }
    else if ( VlmLayerTree::isGroup( node ) )
    {
      removeInvalidLayers( static_cast<VlmLayerTreeGroup *>( node ) );
    }
  }
  for ( VlmLayerTreeNode *node : std::as_const( toRemove ) )
    group->removeChildNode( node );
}

// Looks only at each layer node's own check box. A checked layer below an unchecked group is still
// listed, which keeps its state separate from that of the group.
static QStringList visibleLayerIds( VlmLayerTreeNode *node )
{
  QStringList ids;
  if ( VlmLayerTree::isLayer( node ) )
  {
    if ( node->itemVisibilityChecked() )
      ids << static_cast<VlmLayerTreeLayer *>( node )->layerId();
    return ids;
  }
  for ( VlmLayerTreeNode *child : node->children() )
    ids << visibleLayerIds( child );
  return ids;
}

void VlmLayerTreeUtils::replaceChildrenOfEmbeddedGroups( VlmLayerTreeGroup *group )
{
  if ( !group )
    return;
  for ( VlmLayerTreeNode *node : group->children() )
  {
    if ( !VlmLayerTree::isGroup( node ) )
      continue;
    VlmLayerTreeGroup *child = static_cast<VlmLayerTreeGroup *>( node );
    if ( child->customProperty( QStringLiteral( "embedded" ) ).toInt() )
    {
      // The ids must be collected before the children are removed, since afterwards nothing in the
      // group tells which layers were checked.
      child->setCustomProperty( QStringLiteral( "embedded-visible-layers" ), visibleLayerIds( child ) );
      child->removeAllChildren();
    }
    else
    {
      // Only ordinary groups are searched further; an embedded group has just lost its children,
      // including any embedded groups nested in it.
      replaceChildrenOfEmbeddedGroups( child );
    }
  }
}

// Counterpart of visibleLayerIds(): lists layers whose own box is unchecked and ignores the state
// of the groups above them. A null node gives an empty list.
QStringList VlmLayerTreeUtils::invisibleLayerList( VlmLayerTreeNode *node )
{
  QStringList list;
  if ( !node )
    return list;
  if ( VlmLayerTree::isGroup( node ) )
  {
    for ( VlmLayerTreeNode *child : node->children() )
      list << invisibleLayerList( child );
  }
  else if ( VlmLayerTree::isLayer( node ) && !node->itemVisibilityChecked() )
  {
    list << static_cast<VlmLayerTreeLayer *>( node )->layerId();
  }
  return list;
}

void VlmLayerTreeUtils::updateEmbeddedGroupsProjectPath( VlmLayerTreeGroup *group, const VlmProject *project )
{
  if ( !group || !project )
    return;
  for ( VlmLayerTreeNode *node : group->children() )
  {
    if ( !VlmLayerTree::isGroup( node ) )
      continue;
    VlmLayerTreeGroup *child = static_cast<VlmLayerTreeGroup *>( node );
    if ( child->customProperty( QStringLiteral( "embedded" ) ).toInt() )
    {
      // the embedded project's path is kept relative to the project's own folder
      const QString path = child->customProperty( QStringLiteral( "embedded_project" ) ).toString();
      // A relative path is resolved against the project's folder, and an absolute one is kept. For
      // a project in /data/a, both "../b/sub.x" and "/data/b/sub.x" are stored by the next line as
      // "../b/sub.x", so repeating the call leaves the value unchanged.
      const QString absolute = project->absoluteFilePath().isEmpty() ? path : QFileInfo( QFileInfo( project->absoluteFilePath() ).dir(), path ).absoluteFilePath();
      child->setCustomProperty( QStringLiteral( "embedded_project" ), QFileInfo( project->absoluteFilePath() ).dir().relativeFilePath( absolute ) );
    }
    else
    {
      updateEmbeddedGroupsProjectPath( child, project );
    }
  }
}

void VlmLayerTreeUtils::setLegendFilterByExpression( VlmLayerTreeLayer &layer, const QString &expr, bool enabled )
{
  // The text is stored even when enabled is false, so a filter can be switched off and on again
  // without losing its expression.
  layer.setCustomProperty( EXPRESSION_KEY, expr );
  layer.setCustomProperty( EXPRESSION_ENABLED_KEY, enabled );
}

QString VlmLayerTreeUtils::legendFilterByExpression( const VlmLayerTreeLayer &layer, bool *enabled )
{
  // The flag is optional: callers that want only the text pass null. A layer without a stored
  // filter gives an empty text and false.
  if ( enabled )
    *enabled = layer.customProperty( EXPRESSION_ENABLED_KEY, false ).toBool();
  return layer.customProperty( EXPRESSION_KEY ).toString();
}

bool VlmLayerTreeUtils::hasLegendFilterExpression( const VlmLayerTreeGroup &group )
{
  const QList<VlmLayerTreeLayer *> layers = group.findLayers();
  for ( VlmLayerTreeLayer *nodeLayer : layers )
  {
    bool enabled = false;
    const QString expr = legendFilterByExpression( *nodeLayer, &enabled );
    // An enabled filter with an empty expression does not count, nor does an expression that is
    // switched off.
    if ( enabled && !expr.isEmpty() )
      return true;
  }
  return false;
}

VlmLayerTreeLayer *VlmLayerTreeUtils::insertLayerBelow( VlmLayerTreeGroup *group, const VlmMapLayer *refLayer, VlmMapLayer *layerToInsert )
{
  if ( !group || !refLayer || !layerToInsert )
    return nullptr;
  VlmLayerTreeLayer *refNode = group->findLayer( refLayer->id() );
  if ( !refNode )
    return nullptr;
  // The parent is taken from the node found, not assumed to be group, so that the index below
  // refers to the list that really holds the node.
  VlmLayerTreeGroup *parent = qobject_cast<VlmLayerTreeGroup *>( refNode->parent() );
  if ( !parent )
    return nullptr;
  const int index = parent->children().indexOf( refNode );
  // One past the reference node: with that node at index 2, the new one goes to 3, directly under
  // it.
  return parent->insertLayer( index + 1, layerToInsert );
}

static void collectLayers( VlmLayerTreeNode *node, QSet<VlmMapLayer *> &layers )
{
  if ( !node )
    return;
  if ( VlmLayerTree::isLayer( node ) )
  {
    if ( VlmMapLayer *layer = static_cast<VlmLayerTreeLayer *>( node )->layer() )
      layers.insert( layer );
    return;
  }
  for ( VlmLayerTreeNode *child : node->children() )
    collectLayers( child, layers );
}

QSet<VlmMapLayer *> VlmLayerTreeUtils::collectMapLayersRecursive( const QList<VlmLayerTreeNode *> &nodes )
{
  // Being a set, it holds a layer once even if several nodes show it, and it has no defined order.
  // Nodes without a resolved layer add nothing.
  QSet<VlmMapLayer *> layers;
  for ( VlmLayerTreeNode *node : nodes )
    collectLayers( node, layers );
  return layers;
}

// Counts nodes, not distinct layers, so a layer shown by two nodes in the subtree gives 2. Layers
// are compared by pointer; an unresolved node does not count, even if its id is the same.
int VlmLayerTreeUtils::countMapLayerInTree( VlmLayerTreeNode *tree, VlmMapLayer *layer )
{
  if ( !tree || !layer )
    return 0;
  if ( VlmLayerTree::isLayer( tree ) )
    return static_cast<VlmLayerTreeLayer *>( tree )->layer() == layer ? 1 : 0;
  int count = 0;
  for ( VlmLayerTreeNode *child : tree->children() )
    count += countMapLayerInTree( child, layer );
  return count;
}
