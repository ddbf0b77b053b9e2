/*
 * Answers a view's requests for label, icon and rule key from values fixed at construction, except
 * that a user label replaces the given one.
 */
#include "vlmsimplelegendnode.h"

VlmSimpleLegendNode::VlmSimpleLegendNode( VlmLayerTreeLayer *nodeLayer, const QString &label, const QIcon &icon, QObject *parent, const QString &key )
  : VlmLayerTreeModelLegendNode( nodeLayer, parent )
  , mLabel( label )
  , mIcon( icon )
  , mKey( key )
{
}

QVariant VlmSimpleLegendNode::data( int role ) const
{
  if ( role == Qt::DisplayRole || role == Qt::EditRole )
    return mUserLabel.isEmpty() ? mLabel : mUserLabel;
  if ( role == Qt::DecorationRole )
    return mIcon;
  // Without a key the request falls through to an invalid variant.
  if ( role == RuleKeyRole && !mKey.isEmpty() )
    return mKey;
  return QVariant();
}
