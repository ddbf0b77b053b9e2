/*
 * Shows the favourite directories as children of one browser item and edits the list behind them.
 * The settings hold the list: createChildren() builds the children from it, and each edit reads
 * the whole list, changes the copy and writes it back before touching the item's own children. The
 * mutex is locked inside the read and write helpers and is not recursive, so neither may be called
 * with it held.
 */
#include "vlmfavoritesitem.h"
#include "vlmapplication.h"
#include "vlmdirectoryitem.h"
#include "vlmsettings.h"

#include <QDir>
#include <QMutex>

namespace
{
  const QString KEY = QStringLiteral( "browser/favourites" );
  QMutex sSettingsMutex;

  struct Favorite
  {
    QString path;
    QString name;
  };

  // Entries without a path are dropped here, so the next write also removes them from the
  // settings.
  QList<Favorite> readFavorites()
  {
    QMutexLocker locker( &sSettingsMutex );
    VlmSettings settings;
    QList<Favorite> list;
    const QVariantList stored = settings.value( KEY ).toList();
    for ( const QVariant &v : stored )
    {
      const QVariantMap m = v.toMap();
      const QString path = m.value( QStringLiteral( "path" ) ).toString();
      if ( !path.isEmpty() )
        list << Favorite { path, m.value( QStringLiteral( "name" ) ).toString() };
    }
    return list;
  }

  void writeFavorites( const QList<Favorite> &list )
  {
    QMutexLocker locker( &sSettingsMutex );
    VlmSettings settings;
    QVariantList stored;
    for ( const Favorite &f : list )
      stored << QVariantMap { { QStringLiteral( "path" ), f.path }, { QStringLiteral( "name" ), f.name } };
    settings.setValue( KEY, stored );
    settings.sync();
  }
}

VlmFavoritesItem::VlmFavoritesItem( VlmDataItem *parent, const QString &name, const QString &path )
  : VlmDataCollectionItem( parent, name, path.isEmpty() ? QStringLiteral( "favorites:" ) : path )
{
  mType = VlmDataItem::Favorites;
  mCapabilities = Fast;
  mIconName = QStringLiteral( "mIconFavorites.svg" );
}

VlmFavoritesItem::~VlmFavoritesItem()
{
  // the population reads this item's own members
  waitForPopulation();
}

// The tree path is this item's path followed by the directory: "/data/maps" under the default path
// becomes "favorites:/data/maps".
VlmDirectoryItem *VlmFavoritesItem::createItem( const QString &directory, const QString &name )
{
  const QString text = name.isEmpty() ? directory : name;
  VlmDirectoryItem *item = new VlmDirectoryItem( nullptr, text, directory, mPath + directory );
  return item;
}

QVector<VlmDataItem *> VlmFavoritesItem::createChildren()
{
  QVector<VlmDataItem *> children;
  const QList<Favorite> list = readFavorites();
  for ( const Favorite &f : list )
    children << createItem( f.path, f.name );
  return children;
}

void VlmFavoritesItem::addDirectory( const QString &directory, const QString &name )
{
  // Cleaning makes "/data//maps/" equal to "/data/maps", so the second one is found as a duplicate
  // and its name is ignored.
  const QString path = QDir::cleanPath( directory );
  QList<Favorite> list = readFavorites();
  for ( const Favorite &f : list )
  {
    if ( f.path == path )
      return;
  }
  list << Favorite { path, name };
  writeFavorites( list );
  // An item not yet populated gets the entry when createChildren() next reads the settings.
  if ( state() == Populated )
    addChildItem( createItem( path, name ), true );
}

void VlmFavoritesItem::removeDirectory( VlmDirectoryItem *item )
{
  if ( !item )
    return;
  QList<Favorite> list = readFavorites();
  // Going backwards keeps the indexes still to be visited valid after a removal.
  for ( int i = list.size() - 1; i >= 0; --i )
  {
    if ( list.at( i ).path == item->dirPath() )
      list.removeAt( i );
  }
  writeFavorites( list );
  // The item may be a child of another favourites item, as they share one list; only an own child
  // is deleted.
  if ( mChildren.contains( item ) )
    deleteChildItem( item );
}

void VlmFavoritesItem::renameFavorite( const QString &path, const QString &name )
{
  QList<Favorite> list = readFavorites();
  for ( Favorite &f : list )
  {
    if ( f.path == path )
      f.name = name;
  }
  writeFavorites( list );
  for ( VlmDataItem *child : std::as_const( mChildren ) )
  {
    VlmDirectoryItem *dir = qobject_cast<VlmDirectoryItem *>( child );
    // An empty name shows the path, as in createItem(), while the settings keep it empty.
    if ( dir && dir->dirPath() == path )
      dir->setName( name.isEmpty() ? path : name );
  }
}

QIcon VlmFavoritesItem::iconFavorites()
{
  return VlmApplication::getThemeIcon( QStringLiteral( "mIconFavorites.svg" ) );
}

QVariant VlmFavoritesItem::sortKey() const
{
  // before every other root item
  return QStringLiteral( " 0" );
}
