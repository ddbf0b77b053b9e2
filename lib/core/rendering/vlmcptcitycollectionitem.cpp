/*
 * Gathers ramps from a tree of owned children, populating each collection on demand before it is
 * searched.
 */
#include "vlmcptcitycollectionitem.h"

VlmCptCityCollectionItem::VlmCptCityCollectionItem( VlmCptCityDataItem *parent, const QString &name, const QString &path )
  : VlmCptCityDataItem( Collection, parent, name, path )
{}

VlmCptCityCollectionItem::~VlmCptCityCollectionItem()
{
  // The list is copied and emptied and each child detached first, so a child being deleted finds
  // neither a parent nor a list entry to remove itself from.
  const QVector<VlmCptCityDataItem *> children = mChildren;
  mChildren.clear();
  for ( VlmCptCityDataItem *child : children )
  {
    if ( child && child->parent() == this )
      child->setParent( nullptr );
    delete child;
  }
}

QVector<VlmCptCityDataItem *> VlmCptCityCollectionItem::childrenRamps( bool recursive )
{
  QVector<VlmCptCityDataItem *> ramps;
  populate();
  for ( VlmCptCityDataItem *child : std::as_const( mChildren ) )
  {
    if ( !child )
      continue;
    if ( child->type() == ColorRamp )
      ramps << child;
    else if ( recursive )
    {
      if ( VlmCptCityCollectionItem *collection = qobject_cast<VlmCptCityCollectionItem *>( child ) )
        ramps << collection->childrenRamps( true );
    }
  }
  return ramps;
}
