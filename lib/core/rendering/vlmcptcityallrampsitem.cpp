/*
 * Gathers the colour ramps at and below a set of items into one flat list, built in
 * createChildren() as new items parented to this one, so deleting the list leaves the source items
 * alone.
 */
#include "vlmcptcityallrampsitem.h"

#include "vlmcptcitycolorrampitem.h"

VlmCptCityAllRampsItem::VlmCptCityAllRampsItem( VlmCptCityDataItem *parent, const QString &name, const QVector<VlmCptCityDataItem *> &items )
  : VlmCptCityCollectionItem( parent, name, QString() )
{
  mType = AllRamps;
  for ( VlmCptCityDataItem *item : items )
    mItems << item;
}

QVector<VlmCptCityDataItem *> VlmCptCityAllRampsItem::createChildren()
{
  // Copies of the ramp items: the originals stay with their own parents.
  QVector<VlmCptCityDataItem *> children;
  for ( const QPointer<VlmCptCityDataItem> &item : std::as_const( mItems ) )
  {
    if ( !item )
      continue;
    QVector<VlmCptCityDataItem *> ramps;
    if ( VlmCptCityCollectionItem *collection = qobject_cast<VlmCptCityCollectionItem *>( item.data() ) )
      ramps = collection->childrenRamps( true );
    else if ( item->type() == ColorRamp )
      ramps << item;
    for ( VlmCptCityDataItem *ramp : std::as_const( ramps ) )
    {
      const VlmCptCityColorRampItem *source = qobject_cast<VlmCptCityColorRampItem *>( ramp );
      if ( !source )
        continue;
      // The parent's name in front tells apart ramps that share a name in different collections:
      // "warm" in "bands" becomes "bands/warm".
      const QString name = source->parent() ? source->parent()->name() + QLatin1Char( '/' ) + source->name() : source->name();
      children << new VlmCptCityColorRampItem( this, name, source->path(), source->ramp().variantList(), true );
    }
  }
  return children;
}
