/*
 * Shows an archive's items to Qt views as a tree with two columns, name and info. Each index
 * carries a pointer to its item, so rows are read from mRootItems or an item's children, and
 * parent() has to search for the row above. Children are fetched lazily. Items announce changes by
 * signals; connectItem() routes these to the begin and end slots, which work in pairs and turn
 * them into Qt's row notifications. Root items are borrowed from the archive, except the list
 * view's single root, which the model deletes.
 */
#include "vlmcptcitybrowsermodel.h"

#include "vlmcptcityallrampsitem.h"
#include "vlmcptcityarchive.h"
#include "vlmcptcitydataitem.h"

VlmCptCityBrowserModel::VlmCptCityBrowserModel( QObject *parent, VlmCptCityArchive *archive, ViewType Type )
  : QAbstractItemModel( parent )
  , mArchive( archive )
  , mViewType( Type )
{
  addRootItems();
}

VlmCptCityBrowserModel::~VlmCptCityBrowserModel()
{
  removeRootItems();
}

void VlmCptCityBrowserModel::addRootItems()
{
  if ( !mArchive )
    return;
  if ( mViewType == Authors )
    mRootItems = mArchive->rootItems();
  else if ( mViewType == Selections )
    mRootItems = mArchive->selectionItems();
  else
  {
    mOwnedRoot = new VlmCptCityAllRampsItem( nullptr, tr( "All Ramps" ), mArchive->rootItems() );
    mRootItems << mOwnedRoot;
  }
  for ( VlmCptCityDataItem *item : std::as_const( mRootItems ) )
  {
    connectItem( item );
    // An archive deleted before the model takes its items along: the model forgets them.
    // The typed pointer is captured here: by the time destroyed() is emitted the item is
    // only a QObject, and casting it back would name a type it no longer has.
    connect( item, &QObject::destroyed, this, [this, item] { rootItemDestroyed( item ); } );
  }
}

void VlmCptCityBrowserModel::rootItemDestroyed( VlmCptCityDataItem *item )
{
  // The item is already down to its QObject part, so the pointer is only compared, never followed.
  // A full reset is used because indexes to its children are stale as well.
  const int row = mRootItems.indexOf( item );
  if ( row < 0 )
    return;
  beginResetModel();
  mRootItems.remove( row );
  if ( item == mOwnedRoot )
    mOwnedRoot = nullptr;
  endResetModel();
}

void VlmCptCityBrowserModel::removeRootItems()
{
  // The archive's items stay with it; only the model's own list item goes.
  for ( VlmCptCityDataItem *item : std::as_const( mRootItems ) )
  {
    if ( item )
      disconnect( item, nullptr, this, nullptr );
  }
  mRootItems.clear();
  VlmCptCityDataItem *owned = mOwnedRoot;
  mOwnedRoot = nullptr;
  delete owned;
}

Qt::ItemFlags VlmCptCityBrowserModel::flags( const QModelIndex &index ) const
{
  if ( !index.isValid() )
    return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if ( const VlmCptCityDataItem *item = dataItem( index ) )
  {
    if ( item->type() == VlmCptCityDataItem::ColorRamp )
      f |= Qt::ItemNeverHasChildren;
  }
  return f;
}

QVariant VlmCptCityBrowserModel::data( const QModelIndex &index, int role ) const
{
  VlmCptCityDataItem *item = dataItem( index );
  if ( !item )
    return QVariant();
  switch ( role )
  {
    case Qt::DisplayRole:
      if ( index.column() == 0 )
        return item->name();
      return item->type() == VlmCptCityDataItem::ColorRamp ? item->info() : item->shortInfo();
    case Qt::ToolTipRole:
      return item->toolTip();
    case Qt::DecorationRole:
      if ( index.column() == 1 && item->type() == VlmCptCityDataItem::ColorRamp )
        return item->icon( mIconSize );
      return QVariant();
    default:
      return QVariant();
  }
}

QVariant VlmCptCityBrowserModel::headerData( int section, Qt::Orientation orientation, int role ) const
{
  if ( orientation != Qt::Horizontal || role != Qt::DisplayRole )
    return QVariant();
  if ( section == 0 )
    return tr( "Name" );
  if ( section == 1 )
    return tr( "Info" );
  return QVariant();
}

int VlmCptCityBrowserModel::rowCount( const QModelIndex &parent ) const
{
  // By Qt convention only column 0 carries children, so a parent index in the info column has
  // none.
  if ( parent.column() > 0 )
    return 0;
  if ( !parent.isValid() )
    return mRootItems.size();
  VlmCptCityDataItem *item = dataItem( parent );
  return item ? item->rowCount() : 0;
}

int VlmCptCityBrowserModel::columnCount( const QModelIndex & ) const
{
  return 2;
}

bool VlmCptCityBrowserModel::hasChildren( const QModelIndex &parent ) const
{
  if ( parent.column() > 0 )
    return false;
  if ( !parent.isValid() )
    return !mRootItems.isEmpty();
  VlmCptCityDataItem *item = dataItem( parent );
  return item && item->hasChildren();
}

QModelIndex VlmCptCityBrowserModel::index( int row, int column, const QModelIndex &parent ) const
{
  if ( row < 0 || column < 0 || column >= 2 || parent.column() > 0 )
    return QModelIndex();
  if ( !parent.isValid() )
    return row < mRootItems.size() ? createIndex( row, column, mRootItems.at( row ) ) : QModelIndex();
  VlmCptCityDataItem *p = dataItem( parent );
  if ( !p || row >= p->rowCount() )
    return QModelIndex();
  return createIndex( row, column, p->children().at( row ) );
}

// Searches depth first, starting from the children of the given parent or, when that is null, from
// the root items. A match is returned in column 0. A null item gives an invalid index, which the
// begin slots below use to mean the top level.
QModelIndex VlmCptCityBrowserModel::findItem( VlmCptCityDataItem *item, VlmCptCityDataItem *parent ) const
{
  if ( !item )
    return QModelIndex();
  const QVector<VlmCptCityDataItem *> items = parent ? parent->children() : mRootItems;
  for ( int i = 0; i < items.size(); ++i )
  {
    if ( items.at( i ) == item )
      return createIndex( i, 0, item );
    const QModelIndex below = findItem( item, items.at( i ) );
    if ( below.isValid() )
      return below;
  }
  return QModelIndex();
}

QModelIndex VlmCptCityBrowserModel::parent( const QModelIndex &index ) const
{
  VlmCptCityDataItem *item = dataItem( index );
  if ( !item || !item->parent() || mRootItems.contains( item ) )
    return QModelIndex();
  VlmCptCityDataItem *p = item->parent();
  // An index needs the parent's row within its own level: its place among the roots, or else among
  // the grandparent's children. For root A holding D holding ramp R, the parent of R is D, at D's
  // position in A's children.
  const int rootRow = mRootItems.indexOf( p );
  if ( rootRow >= 0 )
    return createIndex( rootRow, 0, p );
  VlmCptCityDataItem *grand = p->parent();
  const int row = grand ? grand->children().indexOf( p ) : -1;
  return row >= 0 ? createIndex( row, 0, p ) : QModelIndex();
}

bool VlmCptCityBrowserModel::canFetchMore( const QModelIndex &parent ) const
{
  VlmCptCityDataItem *item = dataItem( parent );
  return item && !item->isPopulated();
}

void VlmCptCityBrowserModel::fetchMore( const QModelIndex &parent )
{
  // Nothing is announced here; the row notifications are left to the signals connectItem() has
  // wired.
  if ( VlmCptCityDataItem *item = dataItem( parent ) )
    item->populate();
}

void VlmCptCityBrowserModel::reload()
{
  // The archive keeps its items, so the authors and selections views get the same ones back; the
  // list view gets a fresh item that collects the ramps again when fetched.
  beginResetModel();
  removeRootItems();
  addRootItems();
  endResetModel();
}

VlmCptCityDataItem *VlmCptCityBrowserModel::dataItem( const QModelIndex &idx ) const
{
  // An index of another model is refused, as its internal pointer could be anything; createIndex()
  // in this class stores an item each time, which makes the cast valid.
  if ( !idx.isValid() || idx.model() != this )
    return nullptr;
  return static_cast<VlmCptCityDataItem *>( idx.internalPointer() );
}

QModelIndex VlmCptCityBrowserModel::findPath( const QString &path )
{
  QModelIndex parentIndex;
  // Goes down one level per round. For "a/b/c" the root "a" matches as a prefix, then its child
  // "a/b", then "a/b/c" is equal and returned. A round without a match ends the search.
  for ( ;; )
  {
    bool descended = false;
    const int rows = rowCount( parentIndex );
    for ( int i = 0; i < rows; ++i )
    {
      const QModelIndex idx = index( i, 0, parentIndex );
      VlmCptCityDataItem *item = dataItem( idx );
      if ( !item )
        continue;
      const QString itemPath = item->path();
      if ( itemPath == path )
        return idx;
      // The slash makes whole folder names match: "a" is taken as a parent of "a/c" but not of
      // "ab/c".
      if ( !itemPath.isEmpty() && path.startsWith( itemPath + QLatin1Char( '/' ) ) )
      {
        if ( canFetchMore( idx ) )
          fetchMore( idx );
        parentIndex = idx;
        descended = true;
        break;
      }
    }
    if ( !descended )
      return QModelIndex();
  }
}

void VlmCptCityBrowserModel::refresh( const QString &path )
{
  const QModelIndex idx = findPath( path );
  // An unknown path does nothing; passing its invalid index on would refresh all populated roots.
  if ( idx.isValid() )
    refresh( idx );
}

void VlmCptCityBrowserModel::refresh( const QModelIndex &index )
{
  if ( !index.isValid() )
  {
    for ( VlmCptCityDataItem *item : std::as_const( mRootItems ) )
    {
      if ( item && item->isPopulated() )
        item->refresh();
    }
    return;
  }
  if ( VlmCptCityDataItem *item = dataItem( index ) )
    item->refresh();
}

void VlmCptCityBrowserModel::connectItem( VlmCptCityDataItem *item )
{
  if ( !item )
    return;
  // connectItem() runs again over children it has already seen, from endInsertItems() and
  // reload(), and UniqueConnection keeps a signal from reaching a slot twice.
  connect( item, &VlmCptCityDataItem::beginInsertItems, this, &VlmCptCityBrowserModel::beginInsertItems, Qt::UniqueConnection );
  connect( item, &VlmCptCityDataItem::endInsertItems, this, &VlmCptCityBrowserModel::endInsertItems, Qt::UniqueConnection );
  connect( item, &VlmCptCityDataItem::beginRemoveItems, this, &VlmCptCityBrowserModel::beginRemoveItems, Qt::UniqueConnection );
  connect( item, &VlmCptCityDataItem::endRemoveItems, this, &VlmCptCityBrowserModel::endRemoveItems, Qt::UniqueConnection );
  // Children already there are followed too.
  for ( VlmCptCityDataItem *child : item->children() )
    connectItem( child );
}

void VlmCptCityBrowserModel::beginInsertItems( VlmCptCityDataItem *parent, int first, int last )
{
  // Every begin is paired with its end, also for items the model does not show (and for
  // calls from scripts): an end without a begun change does nothing.
  const QModelIndex idx = findItem( parent );
  // Inserting may append, so first can equal the row count: with 3 rows, 3 is accepted and 4 is
  // not. The result is pushed either way, so that the matching end knows whether rows were begun,
  // also when changes nest.
  const bool shown = ( !parent || idx.isValid() ) && first >= 0 && last >= first && first <= rowCount( idx );
  mInsertStack.push( shown );
  if ( shown )
    beginInsertRows( idx, first, last );
}

void VlmCptCityBrowserModel::endInsertItems()
{
  if ( mInsertStack.isEmpty() || !mInsertStack.pop() )
    return;
  endInsertRows();
  // The new children are followed too.
  if ( VlmCptCityDataItem *parent = qobject_cast<VlmCptCityDataItem *>( sender() ) )
  {
    for ( VlmCptCityDataItem *child : parent->children() )
      connectItem( child );
  }
}

void VlmCptCityBrowserModel::beginRemoveItems( VlmCptCityDataItem *parent, int first, int last )
{
  const QModelIndex idx = findItem( parent );
  // Removed rows must exist, so last has to stay below the count: with 3 rows, 2 is the highest
  // accepted. Removals have their own stack, so endRemoveItems() cannot close a begun insertion.
  const bool shown = ( !parent || idx.isValid() ) && first >= 0 && last >= first && last < rowCount( idx );
  mRemoveStack.push( shown );
  if ( shown )
    beginRemoveRows( idx, first, last );
}

void VlmCptCityBrowserModel::endRemoveItems()
{
  if ( mRemoveStack.isEmpty() || !mRemoveStack.pop() )
    return;
  endRemoveRows();
}
