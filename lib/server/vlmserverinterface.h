#ifndef VLMSERVERINTERFACE_H
#define VLMSERVERINTERFACE_H

#include "velm_server.h"
#include "vlmaccesscontrolfilter.h"
#include "vlmservercachefilter.h"
#include "vlmserverfilter.h"

#include <QString>

class VlmCapabilitiesCache;
class VlmRequestHandler;
class VlmAccessControl;
class VlmServerCacheManager;
class VlmServiceRegistry;
class VlmServerSettings;

/**
 * The interface exposed by the map server to plug-ins: it gives access to the request
 * handler and the capabilities cache and to the environment variables set in the FastCGI
 * main loop, and lets plug-ins add listeners (request filters) with a priority through
 * registerFilter().
 */
class VELM_SERVER_EXPORT VlmServerInterface
{
  public:
    VlmServerInterface() = default;
    virtual ~VlmServerInterface() = default;

    //! Sets the request handler of the request being handled.
    virtual void setRequestHandler( VlmRequestHandler *requestHandler ) = 0;
    //! Clears the request handler once the request has been handled.
    virtual void clearRequestHandler() = 0;

    virtual VlmCapabilitiesCache *capabilitiesCache() = 0;
    virtual VlmRequestHandler *requestHandler() = 0;
    //! Registers a request filter, which the server owns from then on.
    virtual void registerFilter( VlmServerFilter *filter, int priority = 0 ) = 0;
    virtual void setFilters( VlmServerFiltersMap *filters ) = 0;
    virtual VlmServerFiltersMap filters() = 0;
    //! Registers an access-control filter, which the server owns from then on.
    virtual void registerAccessControl( VlmAccessControlFilter *accessControl, int priority = 0 ) = 0;
    virtual VlmAccessControl *accessControls() const = 0;
    //! Registers a cache filter, which the server owns from then on.
    virtual void registerServerCache( VlmServerCacheFilter *serverCache, int priority = 0 ) = 0;
    virtual VlmServerCacheManager *cacheManager() const = 0;
    //! The value of an environment variable of the current request.
    virtual QString getEnv( const QString &name ) const = 0;
    virtual QString configFilePath() = 0;
    virtual void setConfigFilePath( const QString &configFilePath ) = 0;
    virtual void removeConfigCacheEntry( const QString &path ) = 0;
    virtual VlmServiceRegistry *serviceRegistry() = 0;
};

#endif // VLMSERVERINTERFACE_H
