#ifndef VLMSERVICEREGISTRY_H
#define VLMSERVICEREGISTRY_H

#include "velm_server.h"

#include <QHash>
#include <QPair>
#include <QString>

#include <memory>

class VlmService;
class VlmServerInterface;
class VlmServiceNativeModuleEntry;

/**
 * The registry of the server's services. Services are keyed by their name (compared without
 * case) and version; a lookup without a version gives the highest version of the name. The
 * registry holds ownership of registered services and deletes them on clean-up; copies share
 * the services.
 */
class VELM_SERVER_EXPORT VlmServiceRegistry
{
  public:
    VlmServiceRegistry() = default;

    //! The service registered under \a name and \a version (the highest version for a null or empty version), or null.
    VlmService *getService( const QString &name, const QString &version = QString() );
    //! Registers \a service (taking ownership) under its name and version; a service without a name, or one whose name and version are taken, is refused and deleted.
    void registerService( VlmService *service );
    //! Removes the given version of the service (every version for a null or empty one); returns the number removed.
    int unregisterService( const QString &name, const QString &version = QString() );
    /**
     * Loads the native service modules found in \a nativeModulepath (shared libraries that
     * export VLM_ServiceModule_Init) and lets them register their services.
     */
    void init( const QString &nativeModulepath, VlmServerInterface *serverIface = nullptr );
    //! Removes the registered services and unloads the modules.
    void cleanUp();

    //! Compares two version texts part by part, numerically where both parts are numbers.
    static int compareVersions( const QString &a, const QString &b );

  private:
    static QString makeKey( const QString &name, const QString &version );

    QHash<QString, std::shared_ptr<VlmServiceNativeModuleEntry> > mNativeModules;
    QHash<QString, std::shared_ptr<VlmService> > mServices;
    //! name (upper case) to (key, version) of the highest version
    QHash<QString, QPair<QString, QString> > mServiceVersions;
};

#endif // VLMSERVICEREGISTRY_H
