#ifndef VLMSERVERCACHEMANAGER_H
#define VLMSERVERCACHEMANAGER_H

#include "vlmservercachefilter.h"

class VlmAccessControl;

/**
 * Holds the registered cache filters by priority and asks them in that order (lowest
 * priority value first): a get answers with the first hit, a set stores in the first filter
 * that accepts, a delete asks every filter. The key of a request comes from the access
 * control, so that different access rights get different cached content; when the access
 * control allows no cache, nothing is read or stored.
 */
class VELM_SERVER_EXPORT VlmServerCacheManager
{
  public:
    VlmServerCacheManager() = default;

    bool getCachedDocument( QDomDocument *doc, const VlmProject *project, const VlmServerRequest &request, VlmAccessControl *accessControl ) const;
    bool setCachedDocument( const QDomDocument *doc, const VlmProject *project, const VlmServerRequest &request, VlmAccessControl *accessControl ) const;
    bool deleteCachedDocument( const VlmProject *project, const VlmServerRequest &request, VlmAccessControl *accessControl ) const;
    bool deleteCachedDocuments( const VlmProject *project ) const;
    QByteArray getCachedImage( const VlmProject *project, const VlmServerRequest &request, VlmAccessControl *accessControl ) const;
    bool setCachedImage( const QByteArray *img, const VlmProject *project, const VlmServerRequest &request, VlmAccessControl *accessControl ) const;
    bool deleteCachedImage( const VlmProject *project, const VlmServerRequest &request, VlmAccessControl *accessControl ) const;
    bool deleteCachedImages( const VlmProject *project ) const;
    //! Registers a cache filter (not owned) with a priority.
    void registerServerCache( VlmServerCacheFilter *serverCache, int priority = 0 );

  private:
    //! The cache key of the access control; false when no cache may be used.
    bool cacheKey( VlmAccessControl *accessControl, QString &key ) const;

    VlmServerCacheFilterMap mPluginsServerCaches;
};

#endif // VLMSERVERCACHEMANAGER_H
