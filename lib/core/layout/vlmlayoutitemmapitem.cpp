/*
 * Holds the state shared by components drawn inside a map item, and the ordered stack that stores,
 * draws and deletes them. The stack keeps guarded pointers, so a component destroyed elsewhere
 * turns into an empty entry; reads go through liveItems(), which skips such entries. Ownership is
 * recorded in the component itself: addItem() sets its owner stack, and release() deletes only
 * when that owner is the calling stack. List order is both drawing order and XML order, so saving
 * and reloading keeps the layering.
 */
#include "vlmlayoutitemmapitem.h"
#include "vlmlayoutitemmap.h"

#include <QPainter>
#include <QUuid>

// The layout comes from the map, so a null map also gives a null layout. The fresh id lasts until
// readXml() finds a stored one.
VlmLayoutItemMapItem::VlmLayoutItemMapItem( const QString &name, VlmLayoutItemMap *map )
  : VlmLayoutObject( map ? map->layout() : nullptr )
  , mName( name )
  , mMap( map )
  , mUuid( QUuid::createUuid().toString() )
{
}

VlmLayoutItemMapItem::~VlmLayoutItemMapItem() = default;

// Writes onto the element it is given instead of creating a child; a subclass passes in the
// element it made for itself.
bool VlmLayoutItemMapItem::writeXml( QDomElement &element, QDomDocument &document, const VlmReadWriteContext &context ) const
{
  Q_UNUSED( document )
  Q_UNUSED( context )
  element.setAttribute( QStringLiteral( "uuid" ), mUuid );
  element.setAttribute( QStringLiteral( "name" ), mName );
  // The bool is stored as the number 1 or 0, which is why readXml() compares with "0".
  element.setAttribute( QStringLiteral( "show" ), mEnabled );
  return true;
}

bool VlmLayoutItemMapItem::readXml( const QDomElement &element, const QDomDocument &doc, const VlmReadWriteContext &context )
{
  Q_UNUSED( doc )
  Q_UNUSED( context )
  const QString uuid = element.attribute( QStringLiteral( "uuid" ) );
  // Without a stored uuid the id from the constructor stays, so the component can still be found
  // by id.
  if ( !uuid.isEmpty() )
    mUuid = uuid;
  mName = element.attribute( QStringLiteral( "name" ) );
  // A missing attribute counts as "1", and any text other than "0" enables the component.
  mEnabled = element.attribute( QStringLiteral( "show" ), QStringLiteral( "1" ) ) != QLatin1String( "0" );
  return true;
}

void VlmLayoutItemMapItem::finalizeRestoreFromXml()
{
}

void VlmLayoutItemMapItem::setMap( VlmLayoutItemMap *map )
{
  mMap = map;
  // The layout changes only when the new map has one; a null map clears mMap but leaves mLayout as
  // it was.
  if ( map && map->layout() )
    mLayout = map->layout();
}

const VlmLayoutItemMap *VlmLayoutItemMapItem::map() const
{
  return mMap.data();
}

void VlmLayoutItemMapItem::setName( const QString &name )
{
  mName = name;
}

QString VlmLayoutItemMapItem::name() const
{
  return mName;
}

void VlmLayoutItemMapItem::setEnabled( bool enabled )
{
  mEnabled = enabled;
}

bool VlmLayoutItemMapItem::enabled() const
{
  return mEnabled;
}

bool VlmLayoutItemMapItem::usesAdvancedEffects() const
{
  return false;
}

//
// VlmLayoutItemMapItemStack
//

VlmLayoutItemMapItemStack::VlmLayoutItemMapItemStack( VlmLayoutItemMap *map )
  : mMap( map )
{
}

VlmLayoutItemMapItemStack::~VlmLayoutItemMapItemStack()
{
  // The list is emptied before anything is deleted, so code run by a deletion finds no
  // half-destroyed entries in it. The local copy still holds guarded pointers: if one deletion
  // takes another component with it, that entry is null by the time release() gets it.
  const QList<QPointer<VlmLayoutItemMapItem>> items = mItems;
  mItems.clear();
  for ( const QPointer<VlmLayoutItemMapItem> &item : items )
    release( item.data() );
}

// Callers take the component out of mItems first; this method only decides about deletion.
void VlmLayoutItemMapItemStack::release( VlmLayoutItemMapItem *item )
{
  // A copy of a stack refers to the components but never deletes them.
  if ( item && item->mOwnerStack == this )
  {
    item->mOwnerStack = nullptr;
    delete item;
  }
}

// Builds a new list of raw pointers, so callers can loop over it while mItems changes. Positions
// count live components only: with entries a, empty, b the result is a, b, and index 1 means b.
QList<VlmLayoutItemMapItem *> VlmLayoutItemMapItemStack::liveItems() const
{
  QList<VlmLayoutItemMapItem *> result;
  for ( const QPointer<VlmLayoutItemMapItem> &item : mItems )
  {
    if ( item )
      result << item.data();
  }
  return result;
}

bool VlmLayoutItemMapItemStack::writeXml( QDomElement &element, QDomDocument &doc, const VlmReadWriteContext &context ) const
{
  for ( VlmLayoutItemMapItem *item : liveItems() )
    item->writeXml( element, doc, context );
  return true;
}

void VlmLayoutItemMapItemStack::finalizeRestoreFromXml()
{
  for ( VlmLayoutItemMapItem *item : liveItems() )
    item->finalizeRestoreFromXml();
}

void VlmLayoutItemMapItemStack::drawItems( QPainter *painter )
{
  // an inactive painter has no device to draw on
  if ( !painter || !painter->isActive() )
    return;
  for ( VlmLayoutItemMapItem *item : liveItems() )
  {
    if ( !item->enabled() )
      continue;
    // Saving and restoring around each component keeps its pen, transform or clipping from
    // reaching the next one.
    painter->save();
    item->draw( painter );
    painter->restore();
  }
}

bool VlmLayoutItemMapItemStack::containsAdvancedEffects() const
{
  for ( VlmLayoutItemMapItem *item : liveItems() )
  {
    // Disabled components are not drawn, so their effects do not count.
    if ( item->enabled() && item->usesAdvancedEffects() )
      return true;
  }
  return false;
}

void VlmLayoutItemMapItemStack::addItem( VlmLayoutItemMapItem *item )
{
  if ( !item )
    return;
  // Adding a component twice keeps its first position, and the return comes before the owner is
  // set, so ownership does not change either.
  for ( const QPointer<VlmLayoutItemMapItem> &existing : mItems )
  {
    if ( existing == item )
      return;
  }
  // a component belongs to one stack: a later stack takes over from the first
  item->mOwnerStack = this;
  mItems.append( item );
}

void VlmLayoutItemMapItemStack::removeItem( const QString &itemId )
{
  // Runs backwards so that removing an entry does not shift those still to be visited. With a,
  // empty, b and the id of a, it passes b, drops the empty entry, then removes and deletes a.
  for ( int i = mItems.count() - 1; i >= 0; --i )
  {
    VlmLayoutItemMapItem *item = mItems.at( i ).data();
    if ( !item )
    {
      mItems.removeAt( i );
      continue;
    }
    if ( item->id() == itemId )
    {
      mItems.removeAt( i );
      release( item );
      return;
    }
  }
}

void VlmLayoutItemMapItemStack::moveItemUp( const QString &itemId )
{
  // up is towards the end of the list: drawn later, so above the others
  QList<VlmLayoutItemMapItem *> items = liveItems();
  for ( int i = 0; i < items.count(); ++i )
  {
    if ( items.at( i )->id() == itemId )
    {
      if ( i < items.count() - 1 )
        items.swapItemsAt( i, i + 1 );
      break;
    }
  }
  // The list is rebuilt from live components, which also drops empty entries; nothing is deleted.
  // Moving a up in a, b, c gives b, a, c, while an unknown id or the last component leaves the
  // order alone.
  mItems.clear();
  for ( VlmLayoutItemMapItem *item : items )
    mItems << item;
}

// The mirror of moveItemUp(): moving c down in a, b, c gives a, c, b, and the first component
// stays where it is.
void VlmLayoutItemMapItemStack::moveItemDown( const QString &itemId )
{
  QList<VlmLayoutItemMapItem *> items = liveItems();
  for ( int i = 0; i < items.count(); ++i )
  {
    if ( items.at( i )->id() == itemId )
    {
      if ( i > 0 )
        items.swapItemsAt( i, i - 1 );
      break;
    }
  }
  mItems.clear();
  for ( VlmLayoutItemMapItem *item : items )
    mItems << item;
}

VlmLayoutItemMapItem *VlmLayoutItemMapItemStack::item( const QString &itemId ) const
{
  for ( VlmLayoutItemMapItem *item : liveItems() )
  {
    if ( item->id() == itemId )
      return item;
  }
  return nullptr;
}

VlmLayoutItemMapItem *VlmLayoutItemMapItemStack::item( int index ) const
{
  const QList<VlmLayoutItemMapItem *> items = liveItems();
  // The range is that of the live components, matching size(), not the raw length of mItems.
  if ( index < 0 || index >= items.count() )
    return nullptr;
  return items.at( index );
}

VlmLayoutItemMapItem &VlmLayoutItemMapItemStack::operator[]( int index )
{
  return *item( index );
}

QList<VlmLayoutItemMapItem *> VlmLayoutItemMapItemStack::asList() const
{
  return liveItems();
}

// Clears first and deletes afterwards, as the destructor does, but the stack remains usable and
// can be filled again.
void VlmLayoutItemMapItemStack::removeItems()
{
  const QList<QPointer<VlmLayoutItemMapItem>> items = mItems;
  mItems.clear();
  for ( const QPointer<VlmLayoutItemMapItem> &item : items )
    release( item.data() );
}
