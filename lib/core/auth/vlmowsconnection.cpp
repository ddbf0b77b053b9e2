/*
 * Reads stored OGC service connections from the settings and turns them into data source URIs. The
 * constructor finds the connection's group, takes its url, and hands the URI to the WFS or the
 * WMS/WCS function, which copy options one by one through the small add helpers. The static
 * functions work on the stored list and the selected name and need no instance. Nothing is cached
 * between them, so each call sees the current settings, while an instance keeps what it read when
 * constructed.
 */
#include "vlmowsconnection.h"

#include "vlmsettings.h"

#include <QSettings>

// A settings group for one service; names with a slash would escape it, so they are refused.
static QString servicePath( const QString &service )
{
  // Lower case makes "WMS" and "wms" share the group "connections-wms".
  return QStringLiteral( "connections-%1" ).arg( service.toLower() );
}

static bool validName( const QString &name )
{
  // An empty name is refused too: joined to the service path it would point at the whole service
  // group instead of one connection.
  return !name.isEmpty() && !name.contains( '/' ) && !name.contains( '\\' );
}

VlmOwsConnection::VlmOwsConnection( const QString &service, const QString &connName )
  : mConnName( connName )
  , mService( service )
{
  // On this and the next early return the URI and the connection information stay empty, but
  // connectionName() and service() still give back what was passed in.
  if ( !validName( connName ) || service.isEmpty() )
    return;
  VlmSettings settings;
  const QString key = servicePath( service ) + '/' + connName;
  const QString url = settings.value( key + QStringLiteral( "/url" ) ).toString();
  // The url is what makes a connection exist here: without it no other option is read.
  if ( url.isEmpty() )
    return;
  mConnectionInfo = QStringLiteral( "url=%1" ).arg( url );
  const QString authcfg = settings.value( key + QStringLiteral( "/authcfg" ) ).toString();
  if ( !authcfg.isEmpty() )
    mConnectionInfo += QStringLiteral( " authcfg=%1" ).arg( authcfg );

  mUri.setParam( QStringLiteral( "url" ), url );
  // Any service other than WFS takes the second branch, not just WMS and WCS.
  if ( service.compare( QLatin1String( "WFS" ), Qt::CaseInsensitive ) == 0 )
    addWfsConnectionSettings( mUri, key );
  else
    addWmsWcsConnectionSettings( mUri, key );
}

VlmDataSourceUri VlmOwsConnection::uri() const
{
  return mUri;
}

namespace
{
  // A stored option replaces what the URI had for its parameter.
  void replaceParam( VlmDataSourceUri &uri, const QString &param, const QString &value )
  {
    // Removed first so that no earlier value of the parameter survives beside the new one.
    uri.removeParam( param );
    uri.setParam( param, value );
  }

  void addFlag( VlmDataSourceUri &uri, const VlmSettings &settings, const QString &key, const QString &option,
                const QString &param )
  {
    const QString k = key + '/' + option;
    // A missing key and a stored false differ: a URI that arrives with IgnoreAxisOrientation=1
    // keeps it in the first case and loses it in the second.
    if ( !settings.contains( k ) )
      return;
    if ( settings.value( k ).toBool() )
      replaceParam( uri, param, QStringLiteral( "1" ) );
    else
      uri.removeParam( param );
  }

  void addText( VlmDataSourceUri &uri, const VlmSettings &settings, const QString &key, const QString &option,
                const QString &param )
  {
    const QString value = settings.value( key + '/' + option ).toString();
    // An empty stored text counts as not stored, so it cannot blank out a parameter.
    if ( !value.isEmpty() )
      replaceParam( uri, param, value );
  }

  void addInteger( VlmDataSourceUri &uri, const VlmSettings &settings, const QString &key, const QString &option,
                   const QString &param )
  {
    bool ok = false;
    // The text "256" is written as 256, while "12px" fails to convert and leaves the URI alone.
    // Zero and negative numbers do convert and are written.
    const int value = settings.value( key + '/' + option ).toInt( &ok );
    if ( ok )
      replaceParam( uri, param, QString::number( value ) );
  }

  // Credentials reach a URI only as the id of an authentication configuration: a user name
  // or password in the settings is not read.
  void addCommonSettings( VlmDataSourceUri &uri, const VlmSettings &settings, const QString &key )
  {
    const QString authcfg = settings.value( key + QStringLiteral( "/authcfg" ) ).toString();
    // An empty id is skipped so that a configuration already set on the URI is kept.
    if ( !authcfg.isEmpty() )
      uri.setAuthConfigId( authcfg );
    addText( uri, settings, key, QStringLiteral( "referer" ), QStringLiteral( "referer" ) );
  }
} // namespace

// The key is the connection's group without a closing slash, such as "connections-wfs/name". The
// URI is changed in place and its url is not touched, so the caller sets that itself, as the
// constructor does.
VlmDataSourceUri &VlmOwsConnection::addWfsConnectionSettings( VlmDataSourceUri &uri, const QString &settingsKey )
{
  const VlmSettings settings;
  addCommonSettings( uri, settings, settingsKey );
  const QString version = settings.value( settingsKey + QStringLiteral( "/version" ) ).toString();
  // "auto" in any letter case writes nothing, so a version already in the URI stays.
  if ( !version.isEmpty() && version.compare( QLatin1String( "auto" ), Qt::CaseInsensitive ) != 0 )
    replaceParam( uri, QStringLiteral( "version" ), version );
  addInteger( uri, settings, settingsKey, QStringLiteral( "maxnumfeatures" ), QStringLiteral( "maxNumFeatures" ) );
  const QString paging = settingsKey + QStringLiteral( "/pagingEnabled" );
  // The key is tested first because a missing value converts to false, which would write "false"
  // for connections that never stored the option.
  if ( settings.contains( paging ) )
    replaceParam( uri, QStringLiteral( "pagingEnabled" ),
                  settings.value( paging ).toBool() ? QStringLiteral( "true" ) : QStringLiteral( "false" ) );
  addInteger( uri, settings, settingsKey, QStringLiteral( "pagesize" ), QStringLiteral( "pageSize" ) );
  addFlag( uri, settings, settingsKey, QStringLiteral( "ignoreAxisOrientation" ), QStringLiteral( "IgnoreAxisOrientation" ) );
  addFlag( uri, settings, settingsKey, QStringLiteral( "invertAxisOrientation" ), QStringLiteral( "InvertAxisOrientation" ) );
  return uri;
}

// Takes the same kind of key as the WFS function and changes the URI in place as well; options
// absent from the group are skipped by the helpers, so the order of the calls does not matter.
VlmDataSourceUri &VlmOwsConnection::addWmsWcsConnectionSettings( VlmDataSourceUri &uri, const QString &settingsKey )
{
  const VlmSettings settings;
  addCommonSettings( uri, settings, settingsKey );
  addFlag( uri, settings, settingsKey, QStringLiteral( "ignoreGetMapURI" ), QStringLiteral( "IgnoreGetMapUrl" ) );
  addFlag( uri, settings, settingsKey, QStringLiteral( "ignoreGetFeatureInfoURI" ), QStringLiteral( "IgnoreGetFeatureInfoUrl" ) );
  addFlag( uri, settings, settingsKey, QStringLiteral( "ignoreAxisOrientation" ), QStringLiteral( "IgnoreAxisOrientation" ) );
  addFlag( uri, settings, settingsKey, QStringLiteral( "invertAxisOrientation" ), QStringLiteral( "InvertAxisOrientation" ) );
  addFlag( uri, settings, settingsKey, QStringLiteral( "ignoreReportedLayerExtents" ), QStringLiteral( "IgnoreReportedLayerExtents" ) );
  addFlag( uri, settings, settingsKey, QStringLiteral( "smoothPixmapTransform" ), QStringLiteral( "SmoothPixmapTransform" ) );
  addInteger( uri, settings, settingsKey, QStringLiteral( "dpiMode" ), QStringLiteral( "dpiMode" ) );
  addInteger( uri, settings, settingsKey, QStringLiteral( "tilePixelRatio" ), QStringLiteral( "tilePixelRatio" ) );
  return uri;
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
  // Only subgroups are listed, so the "selected" value, a plain key in the same group, does not
  // show up as a connection.
  return settings.childGroups();
}

void VlmOwsConnection::deleteConnection( const QString &service, const QString &name )
{
  if ( !validName( name ) )
    return;
  QSettings settings;
  // Removing a group key drops every option below it.
  settings.remove( servicePath( service ) + '/' + name );
  // The selection is stored beside the connection's group and outlives it, so it is cleared here
  // when it names the deleted connection; another selection is left alone.
  if ( selectedConnection( service ) == name )
    settings.remove( servicePath( service ) + QStringLiteral( "/selected" ) );
}

QString VlmOwsConnection::selectedConnection( const QString &service )
{
  QSettings settings;
  // Gives an empty string when nothing has been selected for the service.
  return settings.value( servicePath( service ) + QStringLiteral( "/selected" ) ).toString();
}

void VlmOwsConnection::setSelectedConnection( const QString &service, const QString &name )
{
  QSettings settings;
  // One name is kept per service, so this replaces the previous choice.
  settings.setValue( servicePath( service ) + QStringLiteral( "/selected" ), name );
}
