/*
 * Keeps what plug-ins register and decides when filters are deleted. Access-control and cache
 * filters go to their managers but are also listed here, as the destructor deletes them from these
 * lists. Request filters sit in a priority map that setFilters() can replace; those dropped while
 * a request handler is set wait until clearRequestHandler().
 */
#include "vlmserverinterfaceimpl.h"
#include "vlmaccesscontrol.h"
#include "vlmconfigcache.h"
#include "vlmservercachemanager.h"

#include <QSet>

VlmServerInterfaceImpl::VlmServerInterfaceImpl( VlmCapabilitiesCache *capCache, VlmServiceRegistry *serviceRegistry )
  : mCapabilitiesCache( capCache )
  , mServiceRegistry( serviceRegistry )
  , mAccessControls( new VlmAccessControl() )
  , mCacheManager( new VlmServerCacheManager() )
{
}

VlmServerInterfaceImpl::~VlmServerInterfaceImpl()
{
  delete mAccessControls;
  delete mCacheManager;
  // A filter registered under two priorities appears twice; the set ensures that it is deleted
  // once.
  qDeleteAll( QSet<VlmServerFilter *>( mFilters.begin(), mFilters.end() ) );
  qDeleteAll( QSet<VlmAccessControlFilter *>( mOwnedAccessControls.begin(), mOwnedAccessControls.end() ) );
  qDeleteAll( QSet<VlmServerCacheFilter *>( mOwnedCaches.begin(), mOwnedCaches.end() ) );
}

void VlmServerInterfaceImpl::registerFilter( VlmServerFilter *filter, int priority )
{
  if ( filter )
    mFilters.insert( priority, filter );
}

// Takes over the map itself, which must have been allocated with new. Filters present in both maps
// survive.
void VlmServerInterfaceImpl::setFilters( VlmServerFiltersMap *filters )
{
  if ( !filters )
    return;
  // the filters that are not in the new map are the server's to delete
  const QList<VlmServerFilter *> newValues = filters->values();
  const QSet<VlmServerFilter *> kept( newValues.begin(), newValues.end() );
  const QList<VlmServerFilter *> oldValues = mFilters.values();
  QSet<VlmServerFilter *> old( oldValues.begin(), oldValues.end() );
  old.subtract( kept );
  mFilters = *filters;
  // registerFilter() refuses null, but a map passed in may contain it.
  for ( auto it = mFilters.begin(); it != mFilters.end(); )
  {
    if ( !it.value() )
      it = mFilters.erase( it );
    else
      ++it;
  }
  delete filters;
  // the request being handled may still call the filters it started with
  if ( mRequestHandler )
    mRetiredFilters << old.values();
  else
    qDeleteAll( old );
}

void VlmServerInterfaceImpl::clearRequestHandler()
{
  // Reset first, so that a later setFilters() deletes dropped filters at once.
  mRequestHandler = nullptr;
  const QList<VlmServerFilter *> retired = mRetiredFilters;
  mRetiredFilters.clear();
  const QList<VlmServerFilter *> current = mFilters.values();
  for ( VlmServerFilter *filter : QSet<VlmServerFilter *>( retired.begin(), retired.end() ) )
  {
    // A filter dropped and then put back during the same request is in use again and must not be
    // deleted.
    if ( !current.contains( filter ) )
      delete filter;
  }
}

void VlmServerInterfaceImpl::registerAccessControl( VlmAccessControlFilter *accessControl, int priority )
{
  if ( !accessControl )
    return;
  mOwnedAccessControls << accessControl;
  mAccessControls->registerAccessControl( accessControl, priority );
}

void VlmServerInterfaceImpl::registerServerCache( VlmServerCacheFilter *serverCache, int priority )
{
  if ( !serverCache )
    return;
  mOwnedCaches << serverCache;
  mCacheManager->registerServerCache( serverCache, priority );
}

QString VlmServerInterfaceImpl::getEnv( const QString &name ) const
{
  // Testing for the entry rather than its value lets a variable set to an empty string hide the
  // process's one.
  const auto it = mEnv.constFind( name );
  if ( it != mEnv.constEnd() )
    return it.value();
  return qEnvironmentVariable( name.toLocal8Bit().constData() );
}

void VlmServerInterfaceImpl::removeConfigCacheEntry( const QString &path )
{
  VlmConfigCache::instance()->removeEntry( path );
}
