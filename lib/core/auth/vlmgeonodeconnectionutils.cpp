#include "vlmgeonodeconnectionutils.h"

#include <QSettings>

QStringList VlmGeoNodeConnectionUtils::connectionList()
{
  QSettings settings;
  settings.beginGroup( pathGeoNodeConnection() );
  return settings.childGroups();
}

void VlmGeoNodeConnectionUtils::deleteConnection( const QString &name )
{
  // A name with a separator would reach other settings.
  if ( name.isEmpty() || name.contains( '/' ) || name.contains( '\\' ) )
    return;
  QSettings settings;
  settings.remove( pathGeoNodeConnection() + '/' + name );
  settings.remove( pathGeoNodeConnectionDetails() + '/' + name );
}

QString VlmGeoNodeConnectionUtils::pathGeoNodeConnection()
{
  return QStringLiteral( "velm/connections-geonode" );
}

QString VlmGeoNodeConnectionUtils::pathGeoNodeConnectionDetails()
{
  return QStringLiteral( "velm/GeoNode" );
}
