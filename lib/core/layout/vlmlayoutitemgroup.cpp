/*
 * Holds several layout items together, so that moving, resizing or hiding the group does the same
 * to its members. Membership is a list of guarded pointers: an item deleted elsewhere turns null
 * there and items() leaves it out. The geometry overrides let the base class change the group
 * first, then pass the resulting difference on, with mMovingMembers set so that nested calls do
 * not pass it on again. Saving writes just the members' uuids; reading collects them, and
 * finalizeRestoreFromXml() later turns them into items.
 */
#include "vlmlayoutitemgroup.h"
#include "vlmlayout.h"
#include "vlmlayoutitemregistry.h"
#include "vlmlayoututils.h"

VlmLayoutItemGroup::VlmLayoutItemGroup( VlmLayout *layout )
  : VlmLayoutItem( layout )
{
  setBackgroundEnabled( false );
}

VlmLayoutItemGroup *VlmLayoutItemGroup::create( VlmLayout *layout )
{
  return new VlmLayoutItemGroup( layout );
}

void VlmLayoutItemGroup::paint( QPainter *painter, const QStyleOptionGraphicsItem *itemStyle, QWidget *pWidget )
{
  if ( !painter || ( !frameEnabled() && !hasBackground() ) )
    return;
  VlmLayoutItem::paint( painter, itemStyle, pWidget );
}

VlmLayoutItemGroup::~VlmLayoutItemGroup()
{
  // The loop runs over a copy and mItems is emptied first, because setParentGroup() may call back
  // into removeItemFromList() and change the list being walked.
  const QList<QPointer<VlmLayoutItem>> members = mItems;
  mItems.clear();
  for ( const QPointer<VlmLayoutItem> &item : members )
  {
    if ( item )
      item->setParentGroup( nullptr );
  }
}

void VlmLayoutItemGroup::cleanup()
{
  VlmLayoutItem::cleanup();
}

int VlmLayoutItemGroup::type() const
{
  return VlmLayoutItemRegistry::LayoutGroup;
}

QString VlmLayoutItemGroup::displayName() const
{
  if ( !id().isEmpty() )
    return id();
  return tr( "<Group>" );
}

void VlmLayoutItemGroup::addItemToList( VlmLayoutItem *item )
{
  if ( item && !items().contains( item ) )
    mItems << item;
}

void VlmLayoutItemGroup::removeItemFromList( VlmLayoutItem *item )
{
  for ( int i = mItems.count() - 1; i >= 0; --i )
  {
    // Null entries of deleted items are swept out as well. Going backwards keeps the indexes still
    // to be visited valid after a removal.
    if ( !mItems.at( i ) || mItems.at( i ) == item )
      mItems.removeAt( i );
  }
}

void VlmLayoutItemGroup::addItem( VlmLayoutItem *item )
{
  if ( !item || item == this )
    return;
  // The item is listed before its parent is set, so a further addItemToList() call for it finds it
  // present and adds no duplicate.
  addItemToList( item );
  item->setParentGroup( this );
  updateBoundingRect();
}

void VlmLayoutItemGroup::removeItems()
{
  const QList<QPointer<VlmLayoutItem>> members = mItems;
  mItems.clear();
  for ( const QPointer<VlmLayoutItem> &item : members )
  {
    if ( item )
      item->setParentGroup( nullptr );
  }
  // With no members the bounds are null and this returns early, so the emptied group keeps its
  // last rectangle.
  updateBoundingRect();
}

QList<VlmLayoutItem *> VlmLayoutItemGroup::items() const
{
  QList<VlmLayoutItem *> result;
  for ( const QPointer<VlmLayoutItem> &item : mItems )
  {
    if ( item )
      result << item;
  }
  return result;
}

void VlmLayoutItemGroup::setVisibility( bool visible )
{
  for ( VlmLayoutItem *item : items() )
    item->setVisibility( visible );
  VlmLayoutItem::setVisibility( visible );
}

void VlmLayoutItemGroup::attemptMove( const VlmLayoutPoint &point, bool useReferencePoint, bool includesFrame, int page )
{
  const QPointF before = pos();
  VlmLayoutItem::attemptMove( point, useReferencePoint, includesFrame, page );
  // The shift is measured from the real change of position, whatever the base class made of the
  // reference point and page. A group going from (10, 10) to (15, 8) moves its members by (5, -2).
  const QPointF delta = pos() - before;
  if ( delta.isNull() || mMovingMembers )
    return;
  mMovingMembers = true;
  for ( VlmLayoutItem *item : items() )
    item->attemptMoveBy( delta.x(), delta.y() );
  mMovingMembers = false;
}

void VlmLayoutItemGroup::attemptResize( const VlmLayoutSize &size, bool includesFrame )
{
  // The item rectangles, not the bounds with the frame pen, are scaled.
  const QRectF before = mapRectToScene( rect() );
  VlmLayoutItem::attemptResize( size, includesFrame );
  const QRectF after( pos(), rect().size() );
  // An empty old rectangle gives no ratio to scale by, and an unchanged one needs no work.
  if ( mMovingMembers || before.isEmpty() || after == QRectF( before.topLeft(), before.size() ) )
    return;
  mMovingMembers = true;
  for ( VlmLayoutItem *item : items() )
  {
    QRectF r = item->mapRectToScene( item->rect() );
    VlmLayoutUtils::relativeResizeRect( r, before, after );
    item->attemptSetSceneRect( r );
  }
  mMovingMembers = false;
}

void VlmLayoutItemGroup::updateBoundingRect()
{
  QRectF bounds;
  for ( VlmLayoutItem *item : items() )
    bounds = bounds.united( item->mapRectToScene( item->rect() ) );
  // Without members there is nothing to fit, so the group stays as it is.
  if ( bounds.isNull() )
    return;
  // The group is fitted to its members, which must not move: the base versions are called by name
  // and the flag stops the overrides from passing anything on. Members at (10, 10) sized 20x10 and
  // at (40, 30) sized 10x10 give a group at (10, 10) sized 40x30.
  mMovingMembers = true;
  const VlmUnitTypes::LayoutUnit units = sizeWithUnits().units();
  // The bounds are axis-aligned in the scene, so the group has to be unrotated to match them.
  setRotation( 0 );
  VlmLayoutItem::attemptResize( fromLayoutUnits( bounds.size(), units ) );
  VlmLayoutItem::attemptMove( fromLayoutUnits( bounds.topLeft(), positionWithUnits().units() ), false );
  mMovingMembers = false;
}

void VlmLayoutItemGroup::draw( VlmLayoutItemRenderContext & )
{
  // A group has no content of its own: its members draw themselves.
}

bool VlmLayoutItemGroup::writePropertiesToElement( QDomElement &element, QDomDocument &document, const VlmReadWriteContext & ) const
{
  for ( VlmLayoutItem *item : items() )
  {
    QDomElement child = document.createElement( QStringLiteral( "ComposerItemGroupElement" ) );
    child.setAttribute( QStringLiteral( "uuid" ), item->uuid() );
    element.appendChild( child );
  }
  return true;
}

bool VlmLayoutItemGroup::readPropertiesFromElement( const QDomElement &element, const QDomDocument &, const VlmReadWriteContext & )
{
  mItemUuids.clear();
  for ( QDomElement e = element.firstChildElement( QStringLiteral( "ComposerItemGroupElement" ) ); !e.isNull(); e = e.nextSiblingElement( QStringLiteral( "ComposerItemGroupElement" ) ) )
    mItemUuids << e.attribute( QStringLiteral( "uuid" ) );
  return true;
}

void VlmLayoutItemGroup::finalizeRestoreFromXml()
{
  VlmLayoutItem::finalizeRestoreFromXml();
  if ( !mLayout )
    return;
  // The members keep the order they were written in.
  QList<QPointer<VlmLayoutItem>> ordered;
  // Uuids are resolved here rather than while reading, since a member may be read after its group.
  // A uuid with no matching item is skipped.
  for ( const QString &uuid : qAsConst( mItemUuids ) )
  {
    if ( VlmLayoutItem *item = mLayout->itemByUuid( uuid, true ) )
    {
      addItemToList( item );
      item->setParentGroup( this );
      ordered << item;
    }
  }
  // Members that were not named in the element go to the end, and deleted ones drop out.
  for ( const QPointer<VlmLayoutItem> &item : qAsConst( mItems ) )
  {
    if ( item && !ordered.contains( item ) )
      ordered << item;
  }
  mItems = ordered;
}
