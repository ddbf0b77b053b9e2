#include "vlmowsconnection.h"

#include <QSettings>

// A settings group for one service; names with a slash would escape it, so they are refused.
static QString servicePath( const QString &service )
{
  return QStringLiteral( "connections-%1" ).arg( service.toLower() );
}

static bool validName( const QString &name )
{
  return !name.isEmpty() && !name.contains( '/' ) && !name.contains( '\\' );
}

VlmOwsConnection::VlmOwsConnection( const QString &service, const QString &connName )
  : mConnName( connName )
  , mService( service )
{
  if ( !validName( connName ) || service.isEmpty() )
    return;
  QSettings settings;
  const QString key = servicePath( service ) + '/' + connName;
  const QString url = settings.value( key + QStringLiteral( "/url" ) ).toString();
  if ( url.isEmpty() )
    return;
  mConnectionInfo = QStringLiteral( "url=%1" ).arg( url );
  const QString authcfg = settings.value( key + QStringLiteral( "/authcfg" ) ).toString();
  if ( !authcfg.isEmpty() )
    mConnectionInfo += QStringLiteral( " authcfg=%1" ).arg( authcfg );
}

QString VlmOwsConnection::connectionName() const
{
  return mConnName;
}

QString VlmOwsConnection::connectionInfo() const
{
  return mConnectionInfo;
}

QString VlmOwsConnection::service() const
{
  return mService;
}

QStringList VlmOwsConnection::connectionList( const QString &service )
{
  QSettings settings;
  settings.beginGroup( servicePath( service ) );
  return settings.childGroups();
}

void VlmOwsConnection::deleteConnection( const QString &service, const QString &name )
{
  if ( !validName( name ) )
    return;
  QSettings settings;
  settings.remove( servicePath( service ) + '/' + name );
  if ( selectedConnection( service ) == name )
    settings.remove( servicePath( service ) + QStringLiteral( "/selected" ) );
}

QString VlmOwsConnection::selectedConnection( const QString &service )
{
  QSettings settings;
  return settings.value( servicePath( service ) + QStringLiteral( "/selected" ) ).toString();
}

void VlmOwsConnection::setSelectedConnection( const QString &service, const QString &name )
{
  QSettings settings;
  settings.setValue( servicePath( service ) + QStringLiteral( "/selected" ), name );
}
