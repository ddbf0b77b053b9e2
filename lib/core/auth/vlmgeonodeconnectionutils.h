#ifndef VLMGEONODECONNECTIONUTILS_H
#define VLMGEONODECONNECTIONUTILS_H

#include "velm_core.h"

#include <QStringList>

/**
 * Utilities for managing the known collection of GeoNode servers. Connections live in the
 * settings under pathGeoNodeConnection() (one group per name, with "url" and "authcfg":
 * credentials only as an authentication configuration id).
 */
class VELM_CORE_EXPORT VlmGeoNodeConnectionUtils
{
  public:
    static QStringList connectionList();
    static void deleteConnection( const QString &name );
    static QString pathGeoNodeConnection();
    static QString pathGeoNodeConnectionDetails();
};

#endif // VLMGEONODECONNECTIONUTILS_H
