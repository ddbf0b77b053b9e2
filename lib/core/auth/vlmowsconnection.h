#ifndef VLMOWSCONNECTION_H
#define VLMOWSCONNECTION_H

#include "velm_core.h"

#include <QObject>
#include <QStringList>

/**
 * Connections management of OGC web services ("WMS", "WFS", "WCS"): one stored connection of
 * one service, and static functions over the stored connections.
 *
 * Connections are kept in the settings under "connections-<service>/<name>/" ("url", and
 * "authcfg", the id of an authentication configuration: credentials are never stored with
 * the connection itself); "connections-<service>/selected" names the selected one.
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

    static QStringList connectionList( const QString &service );
    static void deleteConnection( const QString &service, const QString &name );
    static QString selectedConnection( const QString &service );
    static void setSelectedConnection( const QString &service, const QString &name );

  private:
    QString mConnName;
    QString mService;
    QString mConnectionInfo;
};

#endif // VLMOWSCONNECTION_H
