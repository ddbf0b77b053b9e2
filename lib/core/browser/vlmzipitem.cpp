/*
 * Shows a zip archive as a collection of the layers inside it. The factory functions let through
 * only existing files with the /vsizip/ prefix; createChildren() then lists the entries through
 * GDAL, drops those to be skipped and asks the GDAL provider for an item for each of the rest. Two
 * paths run side by side: mFilePath finds the archive on disk, mPath places the item in the tree.
 * The provider names are shared by all items, hence the mutex around their accessors.
 */
#include "vlmzipitem.h"
#include "vlmapplication.h"
#include "vlmerroritem.h"
#include "vlmgdaldataitemprovider.h"
#include "velm.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QMutex>

#include <cpl_vsi.h>
#include <cpl_string.h>
#include <zip.h>

QStringList VlmZipItem::sProviderNames { QStringLiteral( "ogr" ), QStringLiteral( "gdal" ) };

namespace
{
  QMutex sNamesMutex;
}

QStringList VlmZipItem::providerNames()
{
  QMutexLocker locker( &sNamesMutex );
  return sProviderNames;
}

void VlmZipItem::setProviderNames( const QStringList &names )
{
  QMutexLocker locker( &sNamesMutex );
  sProviderNames = names;
}

VlmZipItem::VlmZipItem( VlmDataItem *parent, const QString &name, const QString &path )
  : VlmZipItem( parent, name, path, path )
{
}

VlmZipItem::VlmZipItem( VlmDataItem *parent, const QString &name, const QString &filePath, const QString &path )
  : VlmDataCollectionItem( parent, name, path )
  , mFilePath( filePath )
  , mVsiPrefix( vlmVsiPrefix( filePath ) )
{
  mCapabilities = Fertile;
  mIconName = QStringLiteral( "/mIconZip.svg" );
}

VlmZipItem::~VlmZipItem()
{
  // the population reads this item's own members
  waitForPopulation();
}

QString VlmZipItem::vsiPrefix( const QString &uri )
{
  return vlmVsiPrefix( uri );
}

QStringList VlmZipItem::getZipFileList()
{
  QStringList files;
  // Without a prefix GDAL would treat the path as an ordinary one, so nothing is listed.
  if ( mVsiPrefix.isEmpty() )
    return files;
  // listing an archive reads its directory only; nothing is extracted
  char **list = VSIReadDirRecursive( ( mVsiPrefix + mFilePath ).toUtf8().constData() );
  // The list is null when there is nothing to read, and otherwise ends with a null pointer.
  for ( int i = 0; list && list[i]; ++i )
  {
    const QString entry = QString::fromUtf8( list[i] );
    if ( !entry.endsWith( '/' ) )
      files << entry;
  }
  CSLDestroy( list );
  return files;
}

QString VlmZipItem::unreadableReason() const
{
  // Only zip archives are put to libzip; for other prefixes the empty reason makes
  // createChildren() return an empty list.
  if ( mVsiPrefix != QLatin1String( "/vsizip/" ) )
    return QString();
  int rc = 0;
  zip_t *z = zip_open( QFile::encodeName( mFilePath ).constData(), ZIP_RDONLY, &rc );
  // An archive that opens has no reason, so a valid but empty zip gets no error item. Discarding
  // closes it without writing.
  if ( z )
  {
    zip_discard( z );
    return QString();
  }
  zip_error_t error;
  // zip_open() leaves only a code, so an error object is built to get the text, which is copied
  // before zip_error_fini() releases it.
  zip_error_init_with_code( &error, rc );
  const QString reason = QString::fromUtf8( zip_error_strerror( &error ) );
  zip_error_fini( &error );
  return reason;
}

QVector<VlmDataItem *> VlmZipItem::createChildren()
{
  QVector<VlmDataItem *> children;
  const QStringList files = getZipFileList();
  if ( files.isEmpty() )
  {
    // An archive that cannot be read is shown with the reason, not as an empty folder.
    const QString reason = unreadableReason();
    if ( !reason.isEmpty() )
    {
      children << new VlmErrorItem( nullptr, QStringLiteral( "Cannot read archive %1: %2" ).arg( QFileInfo( mFilePath ).fileName(), reason ),
                                    mPath + QStringLiteral( "/error" ) );
      return children;
    }
  }
  // One copy serves the whole loop, so a change of the names meanwhile cannot give a mixed result.
  const QStringList providers = providerNames();
  const bool vector = providers.contains( QStringLiteral( "ogr" ) );
  const bool raster = providers.contains( QStringLiteral( "gdal" ) );
  // a shapefile's sidecar files are part of its one layer, as in a folder
  QSet<QString> entries;
  // All entries are gathered before the loop below, because a sidecar may be listed before its
  // main file. Paths are cleaned here and at lookup so that different spellings agree.
  for ( const QString &file : files )
    entries.insert( QDir::cleanPath( file ) );
  const auto inArchive = [&entries]( const QString & sibling ) { return entries.contains( QDir::cleanPath( sibling ) ); };
  for ( const QString &file : files )
  {
    // Cancelling keeps the items made so far and returns them.
    if ( populationCancelled() )
      break;
    if ( VlmGdalDataItemProvider::isSkippedFile( file, inArchive ) )
      continue;
    // For sub/b.shp in /data/a.zip this is /vsizip//data/a.zip/sub/b.shp; the double slash comes
    // from the absolute path and is needed.
    const QString vsiPath = mVsiPrefix + mFilePath + '/' + file;
    VlmDataItem *item = VlmGdalDataItemProvider::itemForFile( vsiPath, QFileInfo( file ).fileName(), mPath + '/' + file, vector, raster );
    if ( item )
      children << item;
  }
  return children;
}

VlmDataItem *VlmZipItem::itemFromPath( VlmDataItem *parent, const QString &path, const QString &name )
{
  return itemFromPath( parent, path, name, path );
}

VlmDataItem *VlmZipItem::itemFromPath( VlmDataItem *parent, const QString &filePath, const QString &name, const QString &path )
{
  if ( vlmVsiPrefix( filePath ) != QLatin1String( "/vsizip/" ) || !QFileInfo( filePath ).isFile() )
    return nullptr;
  return new VlmZipItem( parent, name, filePath, path );
}

QIcon VlmZipItem::iconZip()
{
  return VlmApplication::getThemeIcon( QStringLiteral( "/mIconZip.svg" ) );
}
