#ifndef VLMGEONODECONNECTION_H
#define VLMGEONODECONNECTION_H

#include "velm_core.h"
#include "vlmdatasourceuri.h"

#include <QString>

/**
 * The settings of a single GeoNode connection: its name and its data source URI.
 *
 * A stored connection lives under VlmGeoNodeConnectionUtils::pathGeoNodeConnection() + "/<name>":
 * "url", "authcfg" (the id of an authentication configuration: credentials are never read
 * from or kept with the connection's settings) and the service options that
 * VlmOwsConnection::addWfsConnectionSettings() and addWmsWcsConnectionSettings() read. A
 * name with a path separator would reach other settings: such a connection reads nothing
 * and adds nothing.
 */
class VELM_CORE_EXPORT VlmGeoNodeConnection
{
  public:
    //! The connection named \a name, read from the stored settings (an empty URI when none is stored).
    explicit VlmGeoNodeConnection( const QString &name );

    QString connectionName() const { return mConnName; }
    void setConnectionName( const QString &connectionName ) { mConnName = connectionName; }

    //! The connection's URI: its "url" parameter and its authentication configuration id.
    VlmDataSourceUri uri() const { return mUri; }
    void setUri( const VlmDataSourceUri &uri ) { mUri = uri; }

    /**
     * Adds to \a uri the parameters for a WFS layer on this connection: the stored options of
     * the connection and the authentication configuration id of its URI. Returns \a uri.
     */
    VlmDataSourceUri &addWfsConnectionSettings( VlmDataSourceUri &uri ) const;
    //! The same as addWfsConnectionSettings() for a WMS layer.
    VlmDataSourceUri &addWmsConnectionSettings( VlmDataSourceUri &uri ) const;

  private:
    QString mConnName;
    VlmDataSourceUri mUri;

    QString settingsKey() const;
};

#endif // VLMGEONODECONNECTION_H
