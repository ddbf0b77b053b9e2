#ifndef VLMOWSCONNECTION_H
#define VLMOWSCONNECTION_H

#include "velm_core.h"
#include "vlmdatasourceuri.h"

#include <QObject>
#include <QStringList>

/**
 * Connections management of OGC web services ("WMS", "WFS", "WCS"): one stored connection of
 * one service, and static functions over the stored connections.
 *
 * Connections are kept in the settings under "connections-<service>/<name>/" ("url", and
 * "authcfg", the id of an authentication configuration: credentials are never stored with
 * the connection itself, and a "username" or "password" found there is not read);
 * "connections-<service>/selected" names the selected one. Names with a path separator
 * are refused: such a connection reads nothing.
 *
 * The options of a connection, under the same group, that the add-settings functions copy
 * into a data source URI:
 *
 * - every service: "authcfg" (the URI's authentication configuration id), "referer" (the
 *   "referer" parameter);
 * - WMS and WCS: the flags "ignoreGetMapURI", "ignoreGetFeatureInfoURI",
 *   "ignoreAxisOrientation", "invertAxisOrientation", "ignoreReportedLayerExtents",
 *   "smoothPixmapTransform" (parameters "IgnoreGetMapUrl", "IgnoreGetFeatureInfoUrl",
 *   "IgnoreAxisOrientation", "InvertAxisOrientation", "IgnoreReportedLayerExtents",
 *   "SmoothPixmapTransform", written "1" when the flag is on and removed when it is off),
 *   "dpiMode" and "tilePixelRatio" (integers);
 * - WFS: "version" (unless "auto"), "maxnumfeatures" ("maxNumFeatures"), "pagingEnabled"
 *   ("true" or "false"), "pagesize" ("pageSize"), "ignoreAxisOrientation" and
 *   "invertAxisOrientation".
 *
 * An option that is not stored leaves the URI as it is; a stored one replaces the values
 * the URI had for its parameter.
 */
class VELM_CORE_EXPORT VlmOwsConnection : public QObject
{
    Q_OBJECT

  public:
    //! The connection \a connName of \a service ("WMS", "WFS", "WCS").
    VlmOwsConnection( const QString &service, const QString &connName );

    QString connectionName() const;
    //! The connection information: "url=<url>" and, when set, " authcfg=<id>".
    QString connectionInfo() const;
    QString service() const;
    //! The connection's data source URI: its "url" parameter and the connection's options.
    VlmDataSourceUri uri() const;

    //! Adds to \a uri the options of the WFS connection stored under \a settingsKey; returns \a uri.
    static VlmDataSourceUri &addWfsConnectionSettings( VlmDataSourceUri &uri, const QString &settingsKey );
    //! Adds to \a uri the options of the WMS or WCS connection stored under \a settingsKey; returns \a uri.
    static VlmDataSourceUri &addWmsWcsConnectionSettings( VlmDataSourceUri &uri, const QString &settingsKey );

    static QStringList connectionList( const QString &service );
    static void deleteConnection( const QString &service, const QString &name );
    static QString selectedConnection( const QString &service );
    static void setSelectedConnection( const QString &service, const QString &name );

  private:
    VlmDataSourceUri mUri;
    QString mConnName;
    QString mService;
    QString mConnectionInfo;
};

#endif // VLMOWSCONNECTION_H
