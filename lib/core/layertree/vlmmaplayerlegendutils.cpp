/*
 * Stores a layer node's legend customisations as custom properties and applies them to a list of
 * legend nodes. The order is one comma-separated string, and each user label has a property of its
 * own. applyLayerNodeProperties() reads both back through the getters.
 */
#include "vlmmaplayerlegendutils.h"

#include "vlmlayertreelayer.h"
#include "vlmlayertreemodellegendnode.h"

#include <QSet>
#include <QStringList>

static const QString ORDER_KEY = QStringLiteral( "legend/node-order" );

// Index 2 gives the key "legend/label-2".
static QString labelKey( int originalIndex )
{
  return QStringLiteral( "legend/label-%1" ).arg( originalIndex );
}

void VlmMapLayerLegendUtils::setLegendNodeOrder( VlmLayerTreeLayer *nodeLayer, const QList<int> &order )
{
  if ( !nodeLayer )
    return;
  QStringList orderStr;
  for ( int id : order )
    orderStr << QString::number( id );
  // an empty order hides every node; it is stored so that it differs from no order
  nodeLayer->setCustomProperty( ORDER_KEY, orderStr.isEmpty() ? QStringLiteral( "empty" ) : orderStr.join( ',' ) );
}

// Returns an empty list both for a missing order and for a stored empty one; hasLegendNodeOrder()
// tells them apart.
QList<int> VlmMapLayerLegendUtils::legendNodeOrder( VlmLayerTreeLayer *nodeLayer )
{
  QList<int> lst;
  if ( !nodeLayer )
    return lst;
  const QString orderStr = nodeLayer->customProperty( ORDER_KEY ).toString();
  if ( orderStr.isEmpty() || orderStr == QLatin1String( "empty" ) )
    return lst;
  const QStringList parts = orderStr.split( ',' );
  for ( const QString &item : parts )
  {
    bool ok = false;
    const int id = item.toInt( &ok );
    // Entries that are no number or are negative are dropped: "2,x,-1,0" gives 2 and 0.
    if ( ok && id >= 0 )
      lst << id;
  }
  return lst;
}

bool VlmMapLayerLegendUtils::hasLegendNodeOrder( VlmLayerTreeLayer *nodeLayer )
{
  return nodeLayer && nodeLayer->customProperties().contains( ORDER_KEY );
}

void VlmMapLayerLegendUtils::setLegendNodeUserLabel( VlmLayerTreeLayer *nodeLayer, int originalIndex, const QString &newLabel )
{
  if ( nodeLayer )
    nodeLayer->setCustomProperty( labelKey( originalIndex ), newLabel );
}

QString VlmMapLayerLegendUtils::legendNodeUserLabel( VlmLayerTreeLayer *nodeLayer, int originalIndex )
{
  return nodeLayer ? nodeLayer->customProperty( labelKey( originalIndex ) ).toString() : QString();
}

// Tests for the key and not the text, so an empty label still counts as set.
bool VlmMapLayerLegendUtils::hasLegendNodeUserLabel( VlmLayerTreeLayer *nodeLayer, int originalIndex )
{
  return nodeLayer && nodeLayer->customProperties().contains( labelKey( originalIndex ) );
}

void VlmMapLayerLegendUtils::applyLayerNodeProperties( VlmLayerTreeLayer *nodeLayer, QList<VlmLayerTreeModelLegendNode *> &nodes )
{
  if ( !nodeLayer )
    return;
  // user labels
  for ( int i = 0; i < nodes.count(); ++i )
  {
    // Labels go first because their keys use original indexes, which no longer match positions
    // once the list is reordered.
    if ( nodes.at( i ) && hasLegendNodeUserLabel( nodeLayer, i ) )
      nodes.at( i )->setUserLabel( legendNodeUserLabel( nodeLayer, i ) );
  }

  // custom order
  if ( hasLegendNodeOrder( nodeLayer ) )
  {
    QList<VlmLayerTreeModelLegendNode *> newOrder;
    QSet<int> usedIndices;
    const QList<int> order = legendNodeOrder( nodeLayer );
    for ( int idx : order )
    {
      // Skipping repeats keeps a node from entering the list twice. With three nodes, the order
      // 2,5,2,0 yields nodes 2 and 0.
      if ( idx < 0 || idx >= nodes.count() || usedIndices.contains( idx ) )
        continue;
      newOrder << nodes.at( idx );
      usedIndices << idx;
    }
    // the nodes that the order leaves out are no longer in the list: their owner deletes them
    nodes = newOrder;
  }
}
