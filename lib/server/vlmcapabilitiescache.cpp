/*
 * Keeps capabilities documents by project path and then by key, with one modification time per
 * path. Staleness is caught in two ways: the file watcher's signal drops a path's documents, and
 * each search compares the stored time with the file's before it looks anything up.
 */
#include "vlmcapabilitiescache.h"

#include <QFileInfo>

VlmCapabilitiesCache::VlmCapabilitiesCache()
{
  QObject::connect( &mFileSystemWatcher, &QFileSystemWatcher::fileChanged, this, &VlmCapabilitiesCache::removeChangedEntry );
}

void VlmCapabilitiesCache::checkFile( const QString &path )
{
  const auto it = mCachedCapabilitiesTimestamps.constFind( path );
  if ( it == mCachedCapabilitiesTimestamps.constEnd() )
    return;
  const QFileInfo info( path );
  // A missing file gives a null time, which equals the one stored if the file was already missing
  // at insertion.
  const QDateTime modified = info.exists() ? info.lastModified() : QDateTime();
  if ( modified != it.value() )
    removeCapabilitiesDocument( path );
}

const QDomDocument *VlmCapabilitiesCache::searchCapabilitiesDocument( const QString &configFilePath, const QString &key )
{
  checkFile( configFilePath );
  const auto it = mCachedCapabilities.find( configFilePath );
  if ( it == mCachedCapabilities.end() )
    return nullptr;
  const auto docIt = it->find( key );
  if ( docIt == it->end() )
    return nullptr;
  return &docIt.value();
}

void VlmCapabilitiesCache::insertCapabilitiesDocument( const QString &configFilePath, const QString &key, const QDomDocument *doc )
{
  // Only the first document of a path records the time and starts the watch; later keys share
  // both.
  if ( !mCachedCapabilities.contains( configFilePath ) )
  {
    const QFileInfo info( configFilePath );
    mCachedCapabilitiesTimestamps.insert( configFilePath, info.exists() ? info.lastModified() : QDateTime() );
    if ( info.exists() )
      mFileSystemWatcher.addPath( configFilePath );
  }
  // QDomDocument copies share their nodes, so a deep clone keeps the caller's later edits out of
  // the cache.
  mCachedCapabilities[configFilePath].insert( key, VlmNoticed<QDomDocument>( doc ? doc->cloneNode().toDocument() : QDomDocument() ) );
}

void VlmCapabilitiesCache::removeCapabilitiesDocument( const QString &path )
{
  mCachedCapabilities.remove( path );
  mCachedCapabilitiesTimestamps.remove( path );
  if ( mFileSystemWatcher.files().contains( path ) )
    mFileSystemWatcher.removePath( path );
}

void VlmCapabilitiesCache::removeChangedEntry( const QString &path )
{
  removeCapabilitiesDocument( path );
}
