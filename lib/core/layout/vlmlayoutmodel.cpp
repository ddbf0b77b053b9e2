/*
 * Presents the items of a layout to Qt views as a flat table and holds their stacking order in
 * mItemZList, where row 0 is the top of the stack. Edits made in a view arrive in setData() and
 * reach the item inside an undo command, while the updateItem methods turn a change reported by a
 * caller into dataChanged(). A drop rewrites the list first and then calls updateZValues() on the
 * layout; rebuildZList() goes the other way and sorts the list by z-value. A change to mItemZList
 * has to sit between the matching begin and end calls, or views and the proxy keep stale rows. The
 * proxy model shows the same items sorted by name and filtered.
 */
#include "vlmlayoutmodel.h"
#include "vlmlayout.h"
#include "vlmlayoutitem.h"
#include "vlmlayoutitemundocommand.h"
#include "vlmlayoutundostack.h"

#include <QMimeData>
#include <algorithm>

namespace
{
  // Shared by mimeTypes(), mimeData() and dropMimeData(), which must agree on it. The payload
  // under this type is a UTF-8 list of item uuids, separated by newlines.
  const QString ITEM_MIME_TYPE = QStringLiteral( "application/x-vnd.velm.layoutitem" );
}

// The layout is held in a QPointer and not owned, so the mLayout tests in dropMimeData() and
// removeRows() also catch a layout that was deleted before its model.
VlmLayoutModel::VlmLayoutModel( VlmLayout *layout, QObject *parent )
  : QAbstractItemModel( parent )
  , mLayout( layout )
{
}

QModelIndex VlmLayoutModel::index( int row, int column, const QModelIndex &parent ) const
{
  // A valid parent is refused because the table is flat. ItemId is the last column, so a column
  // added to the enum after it needs a new limit here and a new count in columnCount().
  if ( parent.isValid() || row < 0 || row >= mItemZList.count() || column < 0 || column > ItemId )
    return QModelIndex();
  return createIndex( row, column, mItemZList.at( row ) );
}

QModelIndex VlmLayoutModel::parent( const QModelIndex & ) const
{
  return QModelIndex();
}

int VlmLayoutModel::rowCount( const QModelIndex &parent ) const
{
  // Rows have no children. Returning the item count here as well would make tree views nest the
  // whole list under every row.
  if ( parent.isValid() )
    return 0;
  return mItemZList.count();
}

int VlmLayoutModel::columnCount( const QModelIndex &parent ) const
{
  if ( parent.isValid() )
    return 0;
  return 3;
}

VlmLayoutItem *VlmLayoutModel::itemFromIndex( const QModelIndex &index ) const
{
  // The model() test matters because of the proxy: its indexes have rows of their own, and looking
  // one up here would return the wrong item. The lookup goes by row, not by the index's internal
  // pointer, so an outdated index yields whatever item now has that row.
  if ( !index.isValid() || index.model() != this || index.row() < 0 || index.row() >= mItemZList.count() )
    return nullptr;
  return mItemZList.at( index.row() );
}

QModelIndex VlmLayoutModel::indexForItem( VlmLayoutItem *item, int column )
{
  const int row = mItemZList.indexOf( item );
  if ( !item || row < 0 )
    return QModelIndex();
  return index( row, column );
}

QVariant VlmLayoutModel::data( const QModelIndex &index, int role ) const
{
  VlmLayoutItem *item = itemFromIndex( index );
  if ( !item )
    return QVariant();
  switch ( role )
  {
    case Qt::DisplayRole:
    case Qt::EditRole:
      if ( index.column() == ItemId )
        return item->displayName();
      return QVariant();
    case Qt::ToolTipRole:
      if ( index.column() == ItemId )
        return item->displayName();
      return QVariant();
    case Qt::CheckStateRole:
      if ( index.column() == Visibility )
        return item->isVisible() ? Qt::Checked : Qt::Unchecked;
      if ( index.column() == LockStatus )
        return item->isLocked() ? Qt::Checked : Qt::Unchecked;
      return QVariant();
    case Qt::DecorationRole:
      if ( index.column() == ItemId )
        return item->icon();
      return QVariant();
    // Qt::UserRole carries the z-value and the role after it the item's type(), not a pointer to
    // the item. These roles ignore the column.
    case Qt::UserRole:
      return item->zValue();
    case Qt::UserRole + 1:
      return item->type();
    case ItemUuidRole:
      return item->uuid();
    default:
      return QVariant();
  }
}

Qt::ItemFlags VlmLayoutModel::flags( const QModelIndex &index ) const
{
  // The invalid index stands for the space between rows. Since items themselves lack the drop
  // flag, a drop lands between rows, which fits dropMimeData() refusing a valid parent.
  if ( !index.isValid() )
    return Qt::ItemIsDropEnabled;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
  switch ( index.column() )
  {
    case Visibility:
    case LockStatus:
      return f | Qt::ItemIsUserCheckable;
    case ItemId:
      return f | Qt::ItemIsEditable;
  }
  return f;
}

// Each column accepts a single role, and the change is wrapped in beginCommand() and endCommand()
// so that it can be undone. No dataChanged() is emitted here; that signal comes from the
// updateItem methods.
bool VlmLayoutModel::setData( const QModelIndex &index, const QVariant &value, int role )
{
  VlmLayoutItem *item = itemFromIndex( index );
  if ( !item )
    return false;
  switch ( index.column() )
  {
    case Visibility:
      if ( role != Qt::CheckStateRole )
        return false;
      // Only Qt::Checked counts as on; a partially checked value would hide the item.
      item->beginCommand( value.toInt() == Qt::Checked ? tr( "Show Item" ) : tr( "Hide Item" ) );
      item->setVisibility( value.toInt() == Qt::Checked );
      item->endCommand();
      return true;
    case LockStatus:
      if ( role != Qt::CheckStateRole )
        return false;
      item->beginCommand( value.toInt() == Qt::Checked ? tr( "Lock Item" ) : tr( "Unlock Item" ) );
      item->setLocked( value.toInt() == Qt::Checked );
      item->endCommand();
      return true;
    case ItemId:
      if ( role != Qt::EditRole )
        return false;
      item->beginCommand( tr( "Rename Item" ) );
      item->setId( value.toString() );
      item->endCommand();
      return true;
  }
  return false;
}

QVariant VlmLayoutModel::headerData( int section, Qt::Orientation orientation, int role ) const
{
  if ( orientation != Qt::Horizontal || role != Qt::DisplayRole )
    return QVariant();
  switch ( section )
  {
    case Visibility:
      return tr( "Visible" );
    case LockStatus:
      return tr( "Locked" );
    case ItemId:
      return tr( "Item" );
  }
  return QVariant();
}

Qt::DropActions VlmLayoutModel::supportedDropActions() const
{
  return Qt::MoveAction;
}

QStringList VlmLayoutModel::mimeTypes() const
{
  return QStringList() << ITEM_MIME_TYPE;
}

QMimeData *VlmLayoutModel::mimeData( const QModelIndexList &indexes ) const
{
  QStringList uuids;
  for ( const QModelIndex &index : indexes )
  {
    // Views pass one index per selected cell, so a fully selected row arrives three times, once
    // for each column. The contains() test reduces that to one uuid.
    if ( VlmLayoutItem *item = itemFromIndex( index ) )
    {
      if ( !uuids.contains( item->uuid() ) )
        uuids << item->uuid();
    }
  }
  QMimeData *data = new QMimeData();
  data->setData( ITEM_MIME_TYPE, uuids.join( '\n' ).toUtf8() );
  return data;
}

bool VlmLayoutModel::dropMimeData( const QMimeData *data, Qt::DropAction action, int row, int column, const QModelIndex &parent )
{
  // A drop between rows may report column -1 or 0, and both pass this test.
  if ( !data || !mLayout || column > 0 || action != Qt::MoveAction || !data->hasFormat( ITEM_MIME_TYPE ) || parent.isValid() )
    return false;
  const QStringList uuids = QString::fromUtf8( data->data( ITEM_MIME_TYPE ) ).split( '\n', Qt::SkipEmptyParts );
  QList<VlmLayoutItem *> moving;
  for ( const QString &uuid : uuids )
  {
    if ( VlmLayoutItem *item = mLayout->itemByUuid( uuid ) )
      moving << item;
  }
  if ( moving.isEmpty() )
    return false;
  // Row -1 means the drop hit no particular row; such drops go to the end of the list, the bottom
  // of the stack.
  if ( row < 0 || row > mItemZList.count() )
    row = mItemZList.count();

  // Until release() hands it to the undo stack, the pointer owns the command, so a move that
  // changes nothing deletes it on return.
  std::unique_ptr<VlmLayoutZOrderUndoCommand> command( new VlmLayoutZOrderUndoCommand( mLayout, tr( "Move Items" ) ) );
  // Has to run before the list and z-values change, or undo would have nothing to go back to.
  command->saveBeforeState();
  // The items keep their order among themselves and land before the row they were dropped on.
  VlmLayoutItem *before = row < mItemZList.count() ? mItemZList.at( row ) : nullptr;
  QList<VlmLayoutItem *> newList = mItemZList;
  for ( VlmLayoutItem *item : qAsConst( moving ) )
    newList.removeAll( item );
  // The target is looked up again after the moved items are taken out, because its row may have
  // shifted. With A B C D, dropping A before C at row 2 leaves B C D, where C is at 1, and the
  // result is B A C D.
  int insertAt = before && !moving.contains( before ) ? newList.indexOf( before ) : newList.count();
  if ( before && moving.contains( before ) )
  {
    // Dropped on itself: keep the place of the first moved item.
    insertAt = std::min( newList.count(), static_cast<int>( row ) );
  }
  for ( int i = 0; i < moving.count(); ++i )
    newList.insert( insertAt + i, moving.at( i ) );
  beginResetModel();
  mItemZList = newList;
  endResetModel();
  // Runs after the list is replaced and before saveAfterState(), so that the state kept for redo
  // is taken once the layout has been told of the new order.
  mLayout->updateZValues( false );
  command->saveAfterState();
  if ( command->containsChange() )
    mLayout->undoStack()->push( command.release() );
  return true;
}

bool VlmLayoutModel::removeRows( int row, int count, const QModelIndex &parent )
{
  // Comparing count with the rows left after row avoids the sum row + count, which could overflow.
  if ( parent.isValid() || row < 0 || count <= 0 || count > mItemZList.count() - row || !mLayout )
    return false;
  // A copy of the pointers, so that the loop doesn't depend on rows that shift while items are
  // removed. The macro around it makes the whole deletion one undo step.
  const QList<VlmLayoutItem *> items = mItemZList.mid( row, count );
  mLayout->undoStack()->beginMacro( tr( "Delete Items" ) );
  for ( VlmLayoutItem *item : items )
    mLayout->removeLayoutItem( item );
  mLayout->undoStack()->endMacro();
  return true;
}

// Null and items already listed are ignored, which keeps each item on a single row. The z-value is
// left alone.
void VlmLayoutModel::addItemAtTop( VlmLayoutItem *item )
{
  if ( !item || mItemZList.contains( item ) )
    return;
  beginInsertRows( QModelIndex(), 0, 0 );
  mItemZList.prepend( item );
  endInsertRows();
}

// Takes the item off the list without deleting it. The pointer is only compared, never
// dereferenced.
void VlmLayoutModel::removeItem( VlmLayoutItem *item )
{
  const int row = mItemZList.indexOf( item );
  if ( row < 0 )
    return;
  beginRemoveRows( QModelIndex(), row, row );
  mItemZList.removeAt( row );
  endRemoveRows();
}

bool VlmLayoutModel::reorderItemUp( VlmLayoutItem *item )
{
  const int row = mItemZList.indexOf( item );
  // Covers both an unknown item (-1) and one already on top (0).
  if ( row <= 0 )
    return false;
  beginMoveRows( QModelIndex(), row, row, QModelIndex(), row - 1 );
  mItemZList.move( row, row - 1 );
  endMoveRows();
  return true;
}

bool VlmLayoutModel::reorderItemDown( VlmLayoutItem *item )
{
  const int row = mItemZList.indexOf( item );
  if ( row < 0 || row >= mItemZList.count() - 1 )
    return false;
  // Qt wants the destination as the row to insert before, counted before the move. Moving row 1
  // down to row 2 therefore means inserting before row 3; passing row + 1 would describe no move
  // at all, and Qt rejects that.
  beginMoveRows( QModelIndex(), row, row, QModelIndex(), row + 2 );
  mItemZList.move( row, row + 1 );
  endMoveRows();
  return true;
}

bool VlmLayoutModel::reorderItemToTop( VlmLayoutItem *item )
{
  const int row = mItemZList.indexOf( item );
  if ( row <= 0 )
    return false;
  beginMoveRows( QModelIndex(), row, row, QModelIndex(), 0 );
  mItemZList.move( row, 0 );
  endMoveRows();
  return true;
}

bool VlmLayoutModel::reorderItemToBottom( VlmLayoutItem *item )
{
  const int row = mItemZList.indexOf( item );
  if ( row < 0 || row >= mItemZList.count() - 1 )
    return false;
  // The row count is one past the last row, which is how Qt expresses a move to the end, whereas
  // QList::move() below takes the final position itself.
  beginMoveRows( QModelIndex(), row, row, QModelIndex(), mItemZList.count() );
  mItemZList.move( row, mItemZList.count() - 1 );
  endMoveRows();
  return true;
}

VlmLayoutItem *VlmLayoutModel::findItemAbove( VlmLayoutItem *item ) const
{
  const int row = mItemZList.indexOf( item );
  return row > 0 ? mItemZList.at( row - 1 ) : nullptr;
}

VlmLayoutItem *VlmLayoutModel::findItemBelow( VlmLayoutItem *item ) const
{
  const int row = mItemZList.indexOf( item );
  return row >= 0 && row < mItemZList.count() - 1 ? mItemZList.at( row + 1 ) : nullptr;
}

// Uuids without a matching item are skipped and repeated ones count once. With items A B C and the
// uuids of C and A, the result is C A B.
void VlmLayoutModel::setZOrder( const QStringList &uuids )
{
  QList<VlmLayoutItem *> ordered;
  for ( const QString &uuid : uuids )
  {
    for ( VlmLayoutItem *item : qAsConst( mItemZList ) )
    {
      if ( item->uuid() == uuid && !ordered.contains( item ) )
        ordered << item;
    }
  }
  for ( VlmLayoutItem *item : qAsConst( mItemZList ) )
  {
    if ( !ordered.contains( item ) )
      ordered << item;
  }
  // A model reset makes views drop their selection and current index, so it is avoided when the
  // order stays the same.
  if ( ordered == mItemZList )
    return;
  beginResetModel();
  mItemZList = ordered;
  endResetModel();
}

void VlmLayoutModel::rebuildZList()
{
  QList<VlmLayoutItem *> sorted = mItemZList;
  // Highest z-value first. The sort is stable, so items with equal values keep their present order
  // instead of swapping at random.
  std::stable_sort( sorted.begin(), sorted.end(), []( VlmLayoutItem * a, VlmLayoutItem * b ) { return a->zValue() > b->zValue(); } );
  if ( sorted == mItemZList )
    return;
  beginResetModel();
  mItemZList = sorted;
  endResetModel();
}

// Forgets the items without deleting them.
void VlmLayoutModel::clear()
{
  beginResetModel();
  mItemZList.clear();
  endResetModel();
}

void VlmLayoutModel::refreshRows()
{
  if ( !mItemZList.isEmpty() )
    emit dataChanged( index( 0, 0 ), index( mItemZList.count() - 1, ItemId ) );
}

void VlmLayoutModel::updateItemDisplayName( VlmLayoutItem *item )
{
  const QModelIndex i = indexForItem( item, ItemId );
  if ( i.isValid() )
    emit dataChanged( i, i );
}

void VlmLayoutModel::updateItemLockStatus( VlmLayoutItem *item )
{
  const QModelIndex i = indexForItem( item, LockStatus );
  if ( i.isValid() )
    emit dataChanged( i, i );
}

void VlmLayoutModel::updateItemVisibility( VlmLayoutItem *item )
{
  const QModelIndex i = indexForItem( item, Visibility );
  if ( i.isValid() )
    emit dataChanged( i, i );
}

// Selection is not among the roles of data(), so the signal spans all columns just to make views
// refresh the row. Both indexes come from the same item, hence one validity test is enough.
void VlmLayoutModel::updateItemSelectStatus( VlmLayoutItem *item )
{
  const QModelIndex first = indexForItem( item, Visibility );
  const QModelIndex last = indexForItem( item, ItemId );
  if ( first.isValid() )
    emit dataChanged( first, last );
}

VlmLayoutProxyModel::VlmLayoutProxyModel( VlmLayout *layout, QObject *parent )
  : QSortFilterProxyModel( parent )
  , mLayout( layout )
{
  // sourceLayerModel() casts the source without a check, so the source set on this proxy must be a
  // VlmLayoutModel. Without a layout there is no source and the proxy stays empty.
  if ( layout )
    setSourceModel( layout->itemsModel() );
  setDynamicSortFilter( true );
  setSortLocaleAware( true );
  // Without this call the proxy would keep the source's stacking order; dynamic sorting takes
  // effect once a sort column is set.
  sort( VlmLayoutModel::ItemId );
}

void VlmLayoutProxyModel::setFilterType( VlmLayoutItemRegistry::ItemType filter )
{
  mItemTypeFilter = filter;
  invalidateFilter();
}

void VlmLayoutProxyModel::setExceptedItemList( const QList<VlmLayoutItem *> &items )
{
  if ( mExceptList == items )
    return;
  mExceptList = items;
  invalidateFilter();
}

// Expects an index of the source model. A proxy index has to go through mapToSource() first, or
// itemFromIndex() returns null for it.
VlmLayoutItem *VlmLayoutProxyModel::itemFromSourceIndex( const QModelIndex &sourceIndex ) const
{
  if ( !sourceLayerModel() )
    return nullptr;
  return sourceLayerModel()->itemFromIndex( sourceIndex );
}

bool VlmLayoutProxyModel::filterAcceptsRow( int sourceRow, const QModelIndex &sourceParent ) const
{
  VlmLayoutModel *model = sourceLayerModel();
  if ( !model )
    return false;
  VlmLayoutItem *item = model->itemFromIndex( model->index( sourceRow, VlmLayoutModel::ItemId, sourceParent ) );
  if ( !item )
    return false;
  if ( mExceptList.contains( item ) )
    return false;
  // LayoutItem, the default filter, acts as a wildcard that lets every type through; another value
  // has to match type() exactly.
  return mItemTypeFilter == VlmLayoutItemRegistry::LayoutItem || item->type() == mItemTypeFilter;
}

bool VlmLayoutProxyModel::lessThan( const QModelIndex &left, const QModelIndex &right ) const
{
  VlmLayoutModel *model = sourceLayerModel();
  if ( !model )
    return false;
  VlmLayoutItem *a = model->itemFromIndex( left );
  VlmLayoutItem *b = model->itemFromIndex( right );
  if ( !a || !b )
    return false;
  // Compares names whatever column is being sorted, so the check columns never decide the order.
  return QString::localeAwareCompare( a->displayName(), b->displayName() ) < 0;
}
