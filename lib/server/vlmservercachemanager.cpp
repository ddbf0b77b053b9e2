/*
 * Puts the registered cache filters behind one interface. Operations on a single document or image
 * first build the key from the access control and give up before asking any filter if that fails;
 * the two project-wide deletes need no key. The filters are then walked in map order, and their
 * return values decide whether the walk stops. The walks skip null entries.
 */
#include "vlmservercachemanager.h"
#include "vlmaccesscontrol.h"

#include <QDomDocument>

// Without an access control the key stays empty and caching is still allowed. Otherwise
// fillCacheKey() supplies the parts, and false from it forbids caching. For example, the parts "a"
// and "b" give the key "a-b".
bool VlmServerCacheManager::cacheKey( VlmAccessControl *accessControl, QString &key ) const
{
  key.clear();
  if ( !accessControl )
    return true;
  QStringList keys;
  if ( !accessControl->fillCacheKey( keys ) )
    return false;
  key = keys.join( '-' );
  return true;
}

bool VlmServerCacheManager::getCachedDocument( QDomDocument *doc, const VlmProject *project, const VlmServerRequest &request, VlmAccessControl *accessControl ) const
{
  QString key;
  if ( !doc || !cacheKey( accessControl, key ) )
    return false;
  // QMultiMap iterates by ascending priority and, within one priority, from the latest insertion
  // back: A at 0, B at 10, then C at 0 are asked as C, A, B.
  for ( auto it = mPluginsServerCaches.constBegin(); it != mPluginsServerCaches.constEnd(); ++it )
  {
    if ( !it.value() )
      continue;
    const QByteArray content = it.value()->getCachedDocument( project, request, key );
    if ( !content.isEmpty() )
    {
      // Parsing into a local document leaves the caller's document untouched when the content is
      // not valid XML; the next filter is then tried.
      QDomDocument cached;
      if ( cached.setContent( content ) )
      {
        *doc = cached;
        return true;
      }
    }
  }
  return false;
}

bool VlmServerCacheManager::setCachedDocument( const QDomDocument *doc, const VlmProject *project, const VlmServerRequest &request, VlmAccessControl *accessControl ) const
{
  QString key;
  if ( !doc || !cacheKey( accessControl, key ) )
    return false;
  // Stops at the first filter that accepts, so one document is not stored in several caches.
  for ( auto it = mPluginsServerCaches.constBegin(); it != mPluginsServerCaches.constEnd(); ++it )
  {
    if ( it.value() && it.value()->setCachedDocument( doc, project, request, key ) )
      return true;
  }
  return false;
}

bool VlmServerCacheManager::deleteCachedDocument( const VlmProject *project, const VlmServerRequest &request, VlmAccessControl *accessControl ) const
{
  QString key;
  if ( !cacheKey( accessControl, key ) )
    return false;
  // Does not stop at the first success, because a lower-ranked filter may hold a copy too; true
  // means that at least one filter deleted something.
  bool deleted = false;
  for ( auto it = mPluginsServerCaches.constBegin(); it != mPluginsServerCaches.constEnd(); ++it )
  {
    if ( it.value() && it.value()->deleteCachedDocument( project, request, key ) )
      deleted = true;
  }
  return deleted;
}

// Works without a key, so it also runs when the access control forbids caching.
bool VlmServerCacheManager::deleteCachedDocuments( const VlmProject *project ) const
{
  bool deleted = false;
  for ( auto it = mPluginsServerCaches.constBegin(); it != mPluginsServerCaches.constEnd(); ++it )
  {
    if ( it.value() && it.value()->deleteCachedDocuments( project ) )
      deleted = true;
  }
  return deleted;
}

QByteArray VlmServerCacheManager::getCachedImage( const VlmProject *project, const VlmServerRequest &request, VlmAccessControl *accessControl ) const
{
  QString key;
  if ( !cacheKey( accessControl, key ) )
    return QByteArray();
  for ( auto it = mPluginsServerCaches.constBegin(); it != mPluginsServerCaches.constEnd(); ++it )
  {
    if ( !it.value() )
      continue;
    const QByteArray content = it.value()->getCachedImage( project, request, key );
    // An empty image cannot be told from a miss, and the bytes are returned without a check of
    // their format.
    if ( !content.isEmpty() )
      return content;
  }
  return QByteArray();
}

bool VlmServerCacheManager::setCachedImage( const QByteArray *img, const VlmProject *project, const VlmServerRequest &request, VlmAccessControl *accessControl ) const
{
  QString key;
  if ( !img || !cacheKey( accessControl, key ) )
    return false;
  for ( auto it = mPluginsServerCaches.constBegin(); it != mPluginsServerCaches.constEnd(); ++it )
  {
    if ( it.value() && it.value()->setCachedImage( img, project, request, key ) )
      return true;
  }
  return false;
}

bool VlmServerCacheManager::deleteCachedImage( const VlmProject *project, const VlmServerRequest &request, VlmAccessControl *accessControl ) const
{
  QString key;
  if ( !cacheKey( accessControl, key ) )
    return false;
  bool deleted = false;
  for ( auto it = mPluginsServerCaches.constBegin(); it != mPluginsServerCaches.constEnd(); ++it )
  {
    if ( it.value() && it.value()->deleteCachedImage( project, request, key ) )
      deleted = true;
  }
  return deleted;
}

bool VlmServerCacheManager::deleteCachedImages( const VlmProject *project ) const
{
  bool deleted = false;
  for ( auto it = mPluginsServerCaches.constBegin(); it != mPluginsServerCaches.constEnd(); ++it )
  {
    if ( it.value() && it.value()->deleteCachedImages( project ) )
      deleted = true;
  }
  return deleted;
}

void VlmServerCacheManager::registerServerCache( VlmServerCacheFilter *serverCache, int priority )
{
  // Adds an entry even if the same filter is already registered; it is then asked once per entry.
  mPluginsServerCaches.insert( priority, serverCache );
}
