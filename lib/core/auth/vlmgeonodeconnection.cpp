#include "vlmgeonodeconnection.h"

#include "vlmgeonodeconnectionutils.h"
#include "vlmowsconnection.h"
#include "vlmsettings.h"

VlmGeoNodeConnection::VlmGeoNodeConnection( const QString &name )
  : mConnName( name )
{
  const QString key = settingsKey();
  if ( key.isEmpty() )
    return;
  const VlmSettings settings;
  const QString url = settings.value( key + QStringLiteral( "/url" ) ).toString();
  if ( !url.isEmpty() )
    mUri.setParam( QStringLiteral( "url" ), url );
  // Only the id of an authentication configuration: a user name or password found in the
  // settings is not read.
  const QString authcfg = settings.value( key + QStringLiteral( "/authcfg" ) ).toString();
  if ( !authcfg.isEmpty() )
    mUri.setAuthConfigId( authcfg );
}

QString VlmGeoNodeConnection::settingsKey() const
{
  if ( mConnName.isEmpty() || mConnName.contains( '/' ) || mConnName.contains( '\\' ) )
    return QString();
  return VlmGeoNodeConnectionUtils::pathGeoNodeConnection() + '/' + mConnName;
}

VlmDataSourceUri &VlmGeoNodeConnection::addWfsConnectionSettings( VlmDataSourceUri &uri ) const
{
  const QString key = settingsKey();
  if ( key.isEmpty() )
    return uri;
  VlmOwsConnection::addWfsConnectionSettings( uri, key );
  // The connection's own URI names the configuration in use (setUri() may have changed it).
  if ( !mUri.authConfigId().isEmpty() )
    uri.setAuthConfigId( mUri.authConfigId() );
  return uri;
}

VlmDataSourceUri &VlmGeoNodeConnection::addWmsConnectionSettings( VlmDataSourceUri &uri ) const
{
  const QString key = settingsKey();
  if ( key.isEmpty() )
    return uri;
  VlmOwsConnection::addWmsWcsConnectionSettings( uri, key );
  if ( !mUri.authConfigId().isEmpty() )
    uri.setAuthConfigId( mUri.authConfigId() );
  return uri;
}
