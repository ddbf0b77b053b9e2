/*
 * Serves a tree of data items to Qt's views: the roots are held here, deeper levels are read from
 * the items themselves. An index carries the pointer of its item, and lookups go back from an item
 * or a path to an index by walking the items fetched so far. Fetches, renames and drops are handed
 * to the item concerned, and the items' signals come back through slots that turn them into row
 * and data notifications. While mResetting is set, root items come and go without row signals,
 * because a model reset or the destructor covers the change. Root items exist after initialize(),
 * which connects the project's home path signal and adds them.
 */
#include "vlmbrowsermodel.h"

#include "vlmapplication.h"
#include "vlmdataitemprovider.h"
#include "vlmdataitemproviderregistry.h"
#include "vlmdataprovider.h"
#include "vlmdirectoryitem.h"
#include "vlmfavoritesitem.h"
#include "vlmlayeritem.h"
#include "vlmmimedatautils.h"
#include "vlmproject.h"
#include "vlmsettings.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QRegularExpression>

namespace
{
  // The prefixes keep the path of a home item distinct from that of the plain directory:
  // "home:/home/ann" and "/home/ann" can both be in the tree, and findPath() tells them apart.
  // refreshDrives() also recognises the home item by its prefix.
  const QString PROJECT_HOME_PREFIX = QStringLiteral( "project:" );
  const QString HOME_PREFIX = QStringLiteral( "home:" );

  //! Whether \a path lies below \a dir, a path ending at a separator.
  bool isBelow( const QString &path, const QString &dir )
  {
    // An empty dir is ruled out first, as every path starts with the empty string.
    if ( dir.isEmpty() || !path.startsWith( dir ) )
      return false;
    // A shared beginning is not enough: "/data2" starts with "/data" but has '2' where a separator
    // must be, so it is not below it. Equal paths count as below, and testing the size first keeps
    // at() inside the string. A dir such as "/" already ends at its separator.
    return path.size() == dir.size() || dir.endsWith( '/' ) || path.at( dir.size() ) == '/';
  }
}

VlmBrowserModel::VlmBrowserModel( QObject *parent )
  : QAbstractItemModel( parent )
{
}

VlmBrowserModel::~VlmBrowserModel()
{
  // Set before the items go, so that deleteRootItem() sends no row signals from a model that is
  // being destroyed.
  mResetting = true;
  removeRootItems();
}

void VlmBrowserModel::initialize()
{
  if ( mInitialized )
    return;
  connect( VlmProject::instance(), &VlmProject::homePathChanged, this, &VlmBrowserModel::updateProjectHome, Qt::UniqueConnection );
  addRootItems();
  mInitialized = true;
}

// To be called once per item, as insertRootItem() does for the roots: these are plain connections,
// and a second set would run each slot twice and announce the same rows twice. deleteRootItem()
// undoes them with a single disconnect.
void VlmBrowserModel::setupItemConnections( VlmDataItem *item )
{
  connect( item, &VlmDataItem::beginInsertItems, this, &VlmBrowserModel::beginInsertItems );
  connect( item, &VlmDataItem::endInsertItems, this, &VlmBrowserModel::endInsertItems );
  connect( item, &VlmDataItem::beginRemoveItems, this, &VlmBrowserModel::beginRemoveItems );
  connect( item, &VlmDataItem::endRemoveItems, this, &VlmBrowserModel::endRemoveItems );
  connect( item, &VlmDataItem::dataChanged, this, &VlmBrowserModel::itemDataChanged );
  connect( item, &VlmDataItem::stateChanged, this, &VlmBrowserModel::itemStateChanged );
  connect( item, &VlmDataItem::connectionsChanged, this, &VlmBrowserModel::connectionsChanged );
}

void VlmBrowserModel::insertRootItem( int row, VlmDataItem *item )
{
  // Clamps the row into the valid range: with four root items, -1 becomes 0 and 9 becomes 4, which
  // appends.
  row = std::max( 0, std::min( row, static_cast<int>( mRootItems.size() ) ) );
  setupItemConnections( item );
  if ( !mResetting )
    beginInsertRows( QModelIndex(), row, row );
  mRootItems.insert( row, item );
  if ( !mResetting )
    endInsertRows();
}

// Does nothing for an item that is not a root item. The row is taken out between the begin and end
// calls, as Qt requires, and the item itself is disposed of after the views have let go of it.
void VlmBrowserModel::deleteRootItem( VlmDataItem *item )
{
  const int row = mRootItems.indexOf( item );
  if ( row < 0 )
    return;
  if ( !mResetting )
    beginRemoveRows( QModelIndex(), row, row );
  mRootItems.remove( row );
  if ( !mResetting )
    endRemoveRows();
  // The item lives on until the event loop deletes it, so its signals are cut off here; the
  // pointers below are cleared for the same reason, so that no member refers to an item on its way
  // out.
  disconnect( item, nullptr, this, nullptr );
  if ( item == mFavorites )
    mFavorites = nullptr;
  if ( item == mProjectHome )
    mProjectHome = nullptr;
  // The map is keyed by path, so the entry is looked up by its value. Erasing invalidates the
  // iterator, hence the break right after it.
  for ( auto it = mDriveItems.begin(); it != mDriveItems.end(); ++it )
  {
    if ( it.value() == item )
    {
      mDriveItems.erase( it );
      break;
    }
  }
  // Deferred, so that code of the item still on the call stack can return before it is deleted.
  item->deleteLater();
}

void VlmBrowserModel::addRootItems()
{
  // Root items are added to an empty list only; a second call would otherwise double them.
  // reload() therefore removes the old ones first.
  if ( !mRootItems.isEmpty() )
    return;

  const QString home = VlmProject::instance()->homePath();
  if ( !home.isEmpty() )
  {
    mProjectHome = new VlmDirectoryItem( nullptr, tr( "Project Home" ), home, PROJECT_HOME_PREFIX + home );
    insertRootItem( mRootItems.size(), mProjectHome );
  }

  mFavorites = new VlmFavoritesItem( nullptr, tr( "Favorites" ) );
  insertRootItem( mRootItems.size(), mFavorites );

  const QString homePath = QDir::homePath();
  insertRootItem( mRootItems.size(), new VlmDirectoryItem( nullptr, tr( "Home" ), homePath, HOME_PREFIX + homePath ) );

  const QFileInfoList drives = QDir::drives();
  for ( const QFileInfo &drive : drives )
  {
    const QString path = drive.absolutePath();
    if ( VlmDirectoryItem::hiddenPath( path ) )
      continue;
    VlmDirectoryItem *item = new VlmDirectoryItem( nullptr, path, path, path );
    mDriveItems.insert( path, item );
    insertRootItem( mRootItems.size(), item );
  }

  // Root items of the providers; the registry may be changed from other threads meanwhile.
  if ( VlmDataItemProviderRegistry *registry = VlmApplication::dataItemProviderRegistry() )
  {
    // Held until the loop over the providers is done, so the registry cannot change while their
    // items are being created.
    VlmDataItemProviderRegistry::ReadLock lock( registry );
    const QList<VlmDataItemProvider *> providers = registry->providers();
    for ( VlmDataItemProvider *provider : providers )
    {
      if ( provider->capabilities() == VlmDataProvider::NoDataCapabilities )
        continue;
      // An empty path and no parent ask the provider for its root item. A provider without one
      // returns null and is skipped.
      VlmDataItem *item = provider->createDataItem( QString(), nullptr );
      if ( !item )
        continue;
      if ( VlmDirectoryItem::hiddenPath( item->path() ) )
      {
        item->deleteLater();
        continue;
      }
      insertRootItem( mRootItems.size(), item );
    }
  }
}

void VlmBrowserModel::removeRootItems()
{
  // Taking the last item first keeps the remaining rows where they are. Each pass shortens the
  // list, so the loop ends.
  while ( !mRootItems.isEmpty() )
    deleteRootItem( mRootItems.last() );
  mDriveItems.clear();
  mFavorites = nullptr;
  mProjectHome = nullptr;
}

// The whole exchange takes place inside one model reset, so views drop their indexes and read the
// tree anew.
void VlmBrowserModel::reload()
{
  beginResetModel();
  // The former value is put back at the end instead of false, so a reload within a phase that
  // already suppresses row signals does not switch them on again.
  const bool resetting = mResetting;
  mResetting = true;
  // The reset makes announced rows void. An end signal that arrives later for a forgotten begin
  // finds the list empty and is ignored.
  mPendingInsert.clear();
  mPendingRemove.clear();
  removeRootItems();
  addRootItems();
  mResetting = resetting;
  endResetModel();
}

void VlmBrowserModel::updateProjectHome()
{
  const QString home = VlmProject::instance()->homePath();
  // An unchanged path keeps the item, and with it the children already fetched. Otherwise the item
  // is replaced, or just removed when the project no longer has a home path.
  if ( mProjectHome && mProjectHome->dirPath() == home )
    return;

  if ( mProjectHome )
    deleteRootItem( mProjectHome );
  if ( !home.isEmpty() )
  {
    mProjectHome = new VlmDirectoryItem( nullptr, tr( "Project Home" ), home, PROJECT_HOME_PREFIX + home );
    insertRootItem( 0, mProjectHome );
  }
}

void VlmBrowserModel::refreshDrives()
{
  QStringList current;
  const QFileInfoList drives = QDir::drives();
  for ( const QFileInfo &drive : drives )
    current << drive.absolutePath();

  // A copy of the keys, since deleteRootItem() erases from mDriveItems during the loop.
  const QStringList known = mDriveItems.keys();
  for ( const QString &path : known )
  {
    if ( !current.contains( path ) )
      deleteRootItem( mDriveItems.value( path ) );
  }

  for ( const QString &path : qAsConst( current ) )
  {
    if ( mDriveItems.contains( path ) || VlmDirectoryItem::hiddenPath( path ) )
      continue;
    // after the last drive item, or after the home and favourites when there is none
    int row = 0;
    // Finds the row behind the last home, favourites or drive item. With the roots project home,
    // favourites, home, "/" and one provider item, row ends as 4, ahead of the provider. It is
    // worked out anew for each drive, so several new drives line up in the order the system lists
    // them.
    for ( int i = 0; i < mRootItems.size(); ++i )
    {
      VlmDataItem *item = mRootItems.at( i );
      if ( item == mProjectHome || item == mFavorites || item->path().startsWith( HOME_PREFIX ) ||
           mDriveItems.values().contains( static_cast<VlmDirectoryItem *>( item ) ) )
        row = i + 1;
    }
    VlmDirectoryItem *item = new VlmDirectoryItem( nullptr, path, path, path );
    mDriveItems.insert( path, item );
    insertRootItem( row, item );
  }
}

Qt::ItemFlags VlmBrowserModel::flags( const QModelIndex &index ) const
{
  VlmDataItem *item = dataItem( index );
  // The invalid index, which stands for the empty area of a view, gets no flags and so accepts no
  // drops.
  if ( !item )
    return Qt::ItemFlags();

  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if ( item->hasDragEnabled() )
    flags |= Qt::ItemIsDragEnabled;
  if ( item->acceptDrop() )
    flags |= Qt::ItemIsDropEnabled;
  if ( item->capabilities2() & VlmDataItem::Rename )
    flags |= Qt::ItemIsEditable;
  return flags;
}

QVariant VlmBrowserModel::data( const QModelIndex &index, int role ) const
{
  VlmDataItem *item = dataItem( index );
  if ( !item )
    return QVariant();

  switch ( role )
  {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return item->name();
    case Qt::ToolTipRole:
      return item->toolTip();
    case Qt::DecorationRole:
      if ( index.column() == 0 )
        return item->icon();
      return QVariant();
    case PathRole:
      return item->path();
    case CommentRole:
      if ( VlmLayerItem *layer = qobject_cast<VlmLayerItem *>( item ) )
        return layer->comments();
      return QVariant();
    case SortRole:
    {
      // Items without a sort key of their own are sorted by name.
      const QVariant key = item->sortKey();
      return key.isValid() ? key : QVariant( item->name() );
    }
    default:
      return QVariant();
  }
}

bool VlmBrowserModel::setData( const QModelIndex &index, const QVariant &value, int role )
{
  VlmDataItem *item = dataItem( index );
  if ( !item || role != Qt::EditRole )
    return false;
  if ( !( item->capabilities2() & VlmDataItem::Rename ) )
    return false;
  const QString name = value.toString();
  if ( name.isEmpty() )
    return false;
  // The item carries out the rename and its result is passed on. Views are not told here: that
  // happens in itemDataChanged(), when the item signals a change.
  return item->rename( name );
}

QVariant VlmBrowserModel::headerData( int section, Qt::Orientation orientation, int role ) const
{
  if ( section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole )
    return tr( "Name" );
  return QVariant();
}

int VlmBrowserModel::rowCount( const QModelIndex &parent ) const
{
  // Counts the children fetched so far, so 0 may just mean that nothing has been fetched yet.
  // hasChildren() asks the item instead of counting.
  if ( !parent.isValid() )
    return mRootItems.size();
  if ( parent.column() > 0 )
    return 0;
  VlmDataItem *item = dataItem( parent );
  return item ? item->rowCount() : 0;
}

int VlmBrowserModel::columnCount( const QModelIndex & ) const
{
  return 1;
}

bool VlmBrowserModel::hasChildren( const QModelIndex &parent ) const
{
  if ( !parent.isValid() )
    return !mRootItems.isEmpty();
  if ( parent.column() > 0 )
    return false;
  VlmDataItem *item = dataItem( parent );
  return item && item->hasChildren();
}

QModelIndex VlmBrowserModel::index( int row, int column, const QModelIndex &parent ) const
{
  if ( column != 0 || row < 0 || ( parent.isValid() && parent.column() != 0 ) )
    return QModelIndex();

  // The index stores the item of the row itself, not its parent. dataItem() and parent() depend on
  // that.
  if ( !parent.isValid() )
    return row < mRootItems.size() ? createIndex( row, column, mRootItems.at( row ) ) : QModelIndex();

  VlmDataItem *p = dataItem( parent );
  if ( !p )
    return QModelIndex();
  const QVector<VlmDataItem *> children = p->children();
  return row < children.size() ? createIndex( row, column, children.at( row ) ) : QModelIndex();
}

QModelIndex VlmBrowserModel::parent( const QModelIndex &index ) const
{
  VlmDataItem *item = dataItem( index );
  if ( !item )
    return QModelIndex();
  VlmDataItem *p = item->parent();
  if ( !p )
    return QModelIndex();
  VlmDataItem *grandParent = p->parent();
  // The row of a parent is its position among its own siblings: in the grandparent's children, or
  // in the root list when it has no parent. A parent found in neither gives the invalid index.
  const int row = grandParent ? grandParent->children().indexOf( p ) : mRootItems.indexOf( p );
  return row < 0 ? QModelIndex() : createIndex( row, 0, p );
}

VlmDataItem *VlmBrowserModel::dataItem( const QModelIndex &idx ) const
{
  // Indexes of another model, such as a proxy on top of this one, are refused, as their internal
  // pointer is not a data item.
  if ( !idx.isValid() || idx.model() != this )
    return nullptr;
  return static_cast<VlmDataItem *>( idx.internalPointer() );
}

// Searches depth first and builds the index of each level on the way down, since a child's index
// needs that of its parent. Items are compared by address, and the search covers the fetched tree,
// so its cost grows with the number of fetched items.
QModelIndex VlmBrowserModel::findItemIn( const QVector<VlmDataItem *> &items, VlmDataItem *item, const QModelIndex &parent ) const
{
  for ( int i = 0; i < items.size(); ++i )
  {
    VlmDataItem *candidate = items.at( i );
    const QModelIndex idx = index( i, 0, parent );
    if ( candidate == item )
      return idx;
    const QModelIndex found = findItemIn( candidate->children(), item, idx );
    if ( found.isValid() )
      return found;
  }
  return QModelIndex();
}

QModelIndex VlmBrowserModel::findItem( VlmDataItem *item, VlmDataItem *parent ) const
{
  if ( !item )
    return QModelIndex();
  if ( parent )
  {
    const QModelIndex parentIndex = findItem( parent );
    if ( !parentIndex.isValid() )
      return QModelIndex();
    return findItemIn( parent->children(), item, parentIndex );
  }
  return findItemIn( mRootItems, item, QModelIndex() );
}

// Goes down one level per round of the outer loop, into the item whose path contains the wanted
// one, and stops at a level where no row leads further. Looking for "/data/roads/a.shp" when
// "/data/roads" has no fetched children ends at "/data/roads": Qt::MatchStartsWith returns that
// item, an exact match returns the invalid index.
QModelIndex VlmBrowserModel::findPath( const QString &path, Qt::MatchFlag matchFlag )
{
  if ( path.isEmpty() )
    return QModelIndex();

  QModelIndex closest;
  QModelIndex parent;
  bool descended = true;
  while ( descended )
  {
    descended = false;
    const int rows = rowCount( parent );
    for ( int row = 0; row < rows; ++row )
    {
      const QModelIndex idx = index( row, 0, parent );
      VlmDataItem *item = dataItem( idx );
      if ( !item )
        continue;
      const QString itemPath = item->path();
      if ( itemPath == path )
        return idx;
      // Go down into the item whose path leads towards the wanted one; children are not
      // fetched for that.
      if ( isBelow( path, itemPath ) )
      {
        closest = idx;
        parent = idx;
        descended = true;
        break;
      }
    }
  }
  return matchFlag == Qt::MatchStartsWith ? closest : QModelIndex();
}

void VlmBrowserModel::connectItem( VlmDataItem * )
{
  // Items are connected when they are added to the model or to their parent.
}

QStringList VlmBrowserModel::mimeTypes() const
{
  return QStringList() << VlmMimeDataUtils::uriListMimeType();
}

QMimeData *VlmBrowserModel::mimeData( const QModelIndexList &indexes ) const
{
  VlmMimeDataUtils::UriList uris;
  for ( const QModelIndex &idx : indexes )
  {
    if ( !idx.isValid() || idx.column() != 0 )
      continue;
    VlmDataItem *item = dataItem( idx );
    if ( !item )
      continue;
    const VlmMimeDataUtils::Uri uri = item->mimeUri();
    if ( uri.isValid() )
      uris << uri;
  }
  return VlmMimeDataUtils::encodeUriList( uris );
}

// Row and column are ignored: the item under the drop, or the parent of the rows it falls between,
// handles the data. Between root items there is no such item and the drop is refused.
bool VlmBrowserModel::dropMimeData( const QMimeData *data, Qt::DropAction action, int, int, const QModelIndex &parent )
{
  VlmDataItem *item = dataItem( parent );
  if ( !item || !data )
    return false;
  return item->handleDrop( data, action );
}

bool VlmBrowserModel::canFetchMore( const QModelIndex &parent ) const
{
  VlmDataItem *item = dataItem( parent );
  return item && item->state() == VlmDataItem::NotPopulated;
}

void VlmBrowserModel::fetchMore( const QModelIndex &parent )
{
  VlmDataItem *item = dataItem( parent );
  // The state is tested again because fetchMore() can be called without canFetchMore(). An item in
  // any other state is left alone, so its children are not requested twice.
  if ( !item || item->state() != VlmDataItem::NotPopulated )
    return;
  item->populate();
}

void VlmBrowserModel::refresh( const QString &path )
{
  const QModelIndex idx = findPath( path );
  if ( idx.isValid() )
    refresh( idx );
}

void VlmBrowserModel::refresh( const QModelIndex &index )
{
  if ( !index.isValid() )
  {
    // Iterates over a copy, so a root item added or removed during a refresh does not disturb the
    // loop. Items that are not populated are passed over, as they fetch their children when
    // opened.
    const QVector<VlmDataItem *> roots = mRootItems;
    for ( VlmDataItem *item : roots )
    {
      if ( item->state() == VlmDataItem::Populated )
        item->refresh();
    }
    return;
  }
  VlmDataItem *item = dataItem( index );
  if ( item && item->state() == VlmDataItem::Populated )
    item->refresh();
}

void VlmBrowserModel::beginInsertItems( VlmDataItem *parent, int first, int last )
{
  const QModelIndex idx = findItem( parent );
  // Rows are announced only for an item the model can find and for a non-empty range; first 0 with
  // last -1 is no insertion. The answer is stored either way, because endInsertRows() may be
  // called only after a matching begin.
  const bool announced = idx.isValid() && first >= 0 && last >= first;
  mPendingInsert.append( announced );
  if ( announced )
    beginInsertRows( idx, first, last );
}

void VlmBrowserModel::endInsertItems()
{
  if ( mPendingInsert.isEmpty() )
    return;
  // Takes the newest entry, so nested insertions pair up inside out: after begins stored as false
  // and true, the first end belongs to true and is passed on, the second is swallowed.
  const bool announced = mPendingInsert.takeLast();
  if ( announced )
    endInsertRows();
}

void VlmBrowserModel::beginRemoveItems( VlmDataItem *parent, int first, int last )
{
  const QModelIndex idx = findItem( parent );
  // Beyond the checks for an insertion, the rows must exist: with three children, a range of 1 to
  // 3 is rejected, as 3 is not below the row count. The item has to signal before it drops the
  // children, or the count would already be too low.
  const bool announced = idx.isValid() && first >= 0 && last >= first && last < rowCount( idx );
  mPendingRemove.append( announced );
  if ( announced )
    beginRemoveRows( idx, first, last );
}

void VlmBrowserModel::endRemoveItems()
{
  if ( mPendingRemove.isEmpty() )
    return;
  const bool announced = mPendingRemove.takeLast();
  if ( announced )
    endRemoveRows();
}

void VlmBrowserModel::itemDataChanged( VlmDataItem *item )
{
  const QModelIndex idx = findItem( item );
  if ( idx.isValid() )
    emit dataChanged( idx, idx );
}

void VlmBrowserModel::itemStateChanged( VlmDataItem *item, VlmDataItem::State oldState )
{
  const QModelIndex idx = findItem( item );
  if ( !idx.isValid() )
    return;
  // Views repaint the item before listeners of stateChanged() act on its new state.
  emit dataChanged( idx, idx );
  emit stateChanged( idx, oldState );
}

void VlmBrowserModel::addFavoriteDirectory( const QString &directory, const QString &name )
{
  if ( mFavorites && !directory.isEmpty() )
    mFavorites->addDirectory( directory, name );
}

void VlmBrowserModel::removeFavorite( const QModelIndex &index )
{
  VlmDirectoryItem *item = qobject_cast<VlmDirectoryItem *>( dataItem( index ) );
  // The item has to sit directly under the favourites. The same directory shown elsewhere in the
  // tree, or a subdirectory of a favourite, is not removed.
  if ( !item || !mFavorites || item->parent() != mFavorites )
    return;
  mFavorites->removeDirectory( item );
}

void VlmBrowserModel::hidePath( VlmDataItem *item )
{
  if ( !item )
    return;

  // The item's path, and the file system path it stands for when the item path carries a
  // prefix such as "home:" or "favorites:": directories test the latter for their entries.
  QStringList paths { item->path() };
  // At least two characters are needed before the colon, so "home:/home/ann" becomes "/home/ann"
  // while the drive letter in "C:/data" stays.
  static const QRegularExpression prefix( QStringLiteral( "^[A-Za-z][A-Za-z0-9_]+:(?=/)" ) );
  QString fsPath = item->path();
  fsPath.remove( prefix );
  if ( fsPath != item->path() )
    paths << fsPath;

  VlmSettings settings;
  QStringList hidden = settings.value( QStringLiteral( "browser/hiddenPaths" ), QStringList() ).toStringList();
  bool changed = false;
  for ( const QString &path : qAsConst( paths ) )
  {
    if ( !hidden.contains( path ) )
    {
      hidden << path;
      changed = true;
    }
  }
  // The setting is written only when a path was added, and before the item goes.
  if ( changed )
    settings.setValue( QStringLiteral( "browser/hiddenPaths" ), hidden );

  // The item leaves through its parent, or through the root list when it has none. The caller must
  // not use it afterwards, as a root item is then due for deletion.
  if ( VlmDataItem *parent = item->parent() )
    parent->deleteChildItem( item );
  else if ( mRootItems.contains( item ) )
    deleteRootItem( item );
}
