#ifndef VLMSERVERINTERFACEIMPL_H
#define VLMSERVERINTERFACEIMPL_H

#include "vlmserverinterface.h"

#include <QMap>

/**
 * The map server's implementation of the server interface. It owns the filters registered
 * through it, the access controls, the cache manager, the capabilities cache and the
 * service registry.
 */
class VELM_SERVER_EXPORT VlmServerInterfaceImpl : public VlmServerInterface
{
  public:
    VlmServerInterfaceImpl( VlmCapabilitiesCache *capCache, VlmServiceRegistry *serviceRegistry );
    ~VlmServerInterfaceImpl() override;

    void setRequestHandler( VlmRequestHandler *requestHandler ) override { mRequestHandler = requestHandler; }
    void clearRequestHandler() override;
    VlmCapabilitiesCache *capabilitiesCache() override { return mCapabilitiesCache; }
    VlmRequestHandler *requestHandler() override { return mRequestHandler; }
    void registerFilter( VlmServerFilter *filter, int priority = 0 ) override;
    void setFilters( VlmServerFiltersMap *filters ) override;
    VlmServerFiltersMap filters() override { return mFilters; }
    void registerAccessControl( VlmAccessControlFilter *accessControl, int priority = 0 ) override;
    VlmAccessControl *accessControls() const override { return mAccessControls; }
    void registerServerCache( VlmServerCacheFilter *serverCache, int priority = 0 ) override;
    VlmServerCacheManager *cacheManager() const override { return mCacheManager; }
    QString getEnv( const QString &name ) const override;
    QString configFilePath() override { return mConfigFilePath; }
    void setConfigFilePath( const QString &configFilePath ) override { mConfigFilePath = configFilePath; }
    void removeConfigCacheEntry( const QString &path ) override;
    VlmServiceRegistry *serviceRegistry() override { return mServiceRegistry; }

    //! Sets a variable of the request environment (it takes precedence over the process environment).
    void putEnv( const QString &name, const QString &value ) { mEnv.insert( name, value ); }

  private:
    VlmCapabilitiesCache *mCapabilitiesCache = nullptr;
    VlmRequestHandler *mRequestHandler = nullptr;
    VlmServiceRegistry *mServiceRegistry = nullptr;
    VlmServerFiltersMap mFilters;
    //! Filters dropped by setFilters() while a request was handled: deleted once it is done.
    QList<VlmServerFilter *> mRetiredFilters;
    VlmAccessControl *mAccessControls = nullptr;
    QList<VlmAccessControlFilter *> mOwnedAccessControls;
    VlmServerCacheManager *mCacheManager = nullptr;
    QList<VlmServerCacheFilter *> mOwnedCaches;
    QString mConfigFilePath;
    QMap<QString, QString> mEnv;
};

#endif // VLMSERVERINTERFACEIMPL_H
