#ifndef VLMGPSCONNECTIONREGISTRY_H
#define VLMGPSCONNECTIONREGISTRY_H

#include "velm_core.h"

#include <QHash>
#include <QList>
#include <QMetaObject>

class VlmGpsConnection;

/**
 * Keeps the open GPS connections so that every part of the application can reach them.
 * Normally reached through VlmApplication::gpsConnectionRegistry() rather than created.
 * A connection that is destroyed while registered leaves the registry by itself.
 */
class VELM_CORE_EXPORT VlmGpsConnectionRegistry
{
  public:
    VlmGpsConnectionRegistry() = default;
    ~VlmGpsConnectionRegistry();

    //! Adds \a c; the registry owns it until it is unregistered.
    void registerConnection( VlmGpsConnection *c );

    //! Removes \a c and gives up its ownership.
    void unregisterConnection( VlmGpsConnection *c );

    QList<VlmGpsConnection *> connectionList() const;

  private:
    VlmGpsConnectionRegistry( const VlmGpsConnectionRegistry & ) = delete;
    VlmGpsConnectionRegistry &operator=( const VlmGpsConnectionRegistry & ) = delete;

    // Each registered connection with the link that removes it when it is destroyed.
    QHash<VlmGpsConnection *, QMetaObject::Connection> mConnections;
};

#endif // VLMGPSCONNECTIONREGISTRY_H
