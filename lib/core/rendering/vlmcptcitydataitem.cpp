/*
 * Keeps the tree of archive items and announces its changes. populate() asks the virtual
 * createChildren() for new items once, drops nulls and duplicates, and attaches the rest;
 * refresh() discards the children and runs it again. Insertions and removals are bracketed by
 * begin and end signals, so a listener sees the list change between them.
 */
#include "vlmcptcitydataitem.h"

// The parent is stored in mParent alone: the item is neither entered in the parent's list nor made
// its QObject child.
VlmCptCityDataItem::VlmCptCityDataItem( VlmCptCityDataItem::Type type, VlmCptCityDataItem *parent, const QString &name, const QString &path )
  : mType( type )
  , mParent( parent )
  , mName( name )
  , mPath( path )
{}

bool VlmCptCityDataItem::hasChildren()
{
  // Collections that have not been populated may have children.
  return mPopulated ? !mChildren.isEmpty() : mType != ColorRamp;
}

int VlmCptCityDataItem::rowCount()
{
  return mChildren.size();
}

int VlmCptCityDataItem::leafCount() const
{
  // Does not populate: an unread item counts as 0 even where hasChildren() answers true.
  if ( !mPopulated )
    return 0;
  int count = 0;
  for ( const VlmCptCityDataItem *child : mChildren )
  {
    if ( child )
      count += child->leafCount();
  }
  return count;
}

QVector<VlmCptCityDataItem *> VlmCptCityDataItem::createChildren()
{
  return QVector<VlmCptCityDataItem *>();
}

void VlmCptCityDataItem::populate()
{
  if ( mPopulated )
    return;
  // Set first: a child that populates its parent again finds it populated.
  mPopulated = true;
  const QVector<VlmCptCityDataItem *> children = createChildren();
  QVector<VlmCptCityDataItem *> added;
  for ( VlmCptCityDataItem *child : children )
  {
    if ( child && !mChildren.contains( child ) && !added.contains( child ) )
      added << child;
  }
  if ( added.isEmpty() )
    return;
  // With 3 children present and 2 added, the announced rows are 3 to 4. The new ones keep the
  // order of createChildren().
  emit beginInsertItems( this, mChildren.size(), mChildren.size() + added.size() - 1 );
  for ( VlmCptCityDataItem *child : added )
  {
    child->mParent = this;
    mChildren << child;
  }
  emit endInsertItems();
}

void VlmCptCityDataItem::refresh()
{
  // The old children go; new ones are created in their place.
  if ( !mChildren.isEmpty() )
  {
    emit beginRemoveItems( this, 0, mChildren.size() - 1 );
    const QVector<VlmCptCityDataItem *> old = mChildren;
    mChildren.clear();
    emit endRemoveItems();
    // Deleted after the removal is announced, so the old items still exist while the signals are
    // handled.
    qDeleteAll( old );
  }
  mPopulated = false;
  populate();
}

void VlmCptCityDataItem::addChildItem( VlmCptCityDataItem *child, bool refresh )
{
  Q_UNUSED( refresh )
  if ( !child || mChildren.contains( child ) )
    return;
  int i = 0;
  // Equal names count as smaller, so a new child goes after its namesakes.
  while ( i < mChildren.size() && mChildren.at( i ) && mChildren.at( i )->mName.localeAwareCompare( child->mName ) <= 0 )
    ++i;
  emit beginInsertItems( this, i, i );
  // Only the child's own field changes here, so it must already be out of any other item's list.
  child->mParent = this;
  mChildren.insert( i, child );
  emit endInsertItems();
}

void VlmCptCityDataItem::deleteChildItem( VlmCptCityDataItem *child )
{
  if ( VlmCptCityDataItem *removed = removeChildItem( child ) )
    delete removed;
}

VlmCptCityDataItem *VlmCptCityDataItem::removeChildItem( VlmCptCityDataItem *child )
{
  const int i = mChildren.indexOf( child );
  if ( !child || i < 0 )
    return nullptr;
  emit beginRemoveItems( this, i, i );
  mChildren.remove( i );
  emit endRemoveItems();
  child->mParent = nullptr;
  return child;
}

bool VlmCptCityDataItem::equal( const VlmCptCityDataItem *other )
{
  return other && other->mType == mType && other->mPath == mPath && other->mName == mName;
}

int VlmCptCityDataItem::findItem( QVector<VlmCptCityDataItem *> items, VlmCptCityDataItem *item )
{
  if ( !item )
    return -1;
  for ( int i = 0; i < items.size(); ++i )
  {
    if ( items.at( i ) && items.at( i )->equal( item ) )
      return i;
  }
  return -1;
}
