#include "vlmauthbasicmethod.h"
#include "vlmauthmanager.h"

#include <QMutexLocker>

VlmAuthBasicMethod::VlmAuthBasicMethod()
{
  setVersion( 2 );
  setExpansions( VlmAuthMethod::NetworkRequest | VlmAuthMethod::DataSourceUri | VlmAuthMethod::NetworkProxy );
  setDataProviders( QStringList() << QStringLiteral( "postgres" ) << QStringLiteral( "ows" ) << QStringLiteral( "wfs" )
                    << QStringLiteral( "wcs" ) << QStringLiteral( "wms" ) << QStringLiteral( "ogr" ) << QStringLiteral( "gdal" )
                    << QStringLiteral( "proxy" ) );
}

QString VlmAuthBasicMethod::key() const
{
  return QStringLiteral( "Basic" );
}

QString VlmAuthBasicMethod::description() const
{
  return QStringLiteral( "Basic authentication" );
}

QString VlmAuthBasicMethod::displayDescription() const
{
  return tr( "Basic authentication" );
}

VlmAuthMethodConfig VlmAuthBasicMethod::getMethodConfig( const QString &authcfg, bool fullconfig )
{
  QMutexLocker locker( &mMutex );
  if ( mConfigCache.contains( authcfg ) )
    return mConfigCache.value( authcfg );
  VlmAuthMethodConfig mconfig;
  VlmAuthManager *manager = qobject_cast<VlmAuthManager *>( parent() );
  if ( !manager || !manager->loadAuthenticationConfig( authcfg, mconfig, fullconfig ) )
    return VlmAuthMethodConfig();
  mConfigCache.insert( authcfg, mconfig );
  return mconfig;
}

bool VlmAuthBasicMethod::updateNetworkRequest( QNetworkRequest &request, const QString &authcfg, const QString &dataprovider )
{
  Q_UNUSED( dataprovider )
  const VlmAuthMethodConfig mconfig = getMethodConfig( authcfg );
  if ( !mconfig.isValid() )
    return false;
  const QString username = mconfig.config( QStringLiteral( "username" ) );
  const QString password = mconfig.config( QStringLiteral( "password" ) );
  if ( !username.isEmpty() )
    request.setRawHeader( "Authorization", "Basic " + QStringLiteral( "%1:%2" ).arg( username, password ).toUtf8().toBase64() );
  return true;
}

// A connection value in single quotes, with quotes and backslashes escaped.
static QString quotedValue( QString value )
{
  value.replace( '\\', QLatin1String( "\\\\" ) );
  value.replace( '\'', QLatin1String( "\\'" ) );
  return '\'' + value + '\'';
}

bool VlmAuthBasicMethod::updateDataSourceUriItems( QStringList &connectionItems, const QString &authcfg, const QString &dataprovider )
{
  Q_UNUSED( dataprovider )
  const VlmAuthMethodConfig mconfig = getMethodConfig( authcfg );
  if ( !mconfig.isValid() )
    return false;
  const QString username = mconfig.config( QStringLiteral( "username" ) );
  const QString password = mconfig.config( QStringLiteral( "password" ) );
  if ( username.isEmpty() )
    return false;
  // The credentials replace any user, password and authcfg items of the connection.
  for ( int i = connectionItems.size() - 1; i >= 0; --i )
  {
    const QString item = connectionItems.at( i );
    if ( item.startsWith( QLatin1String( "user=" ) ) || item.startsWith( QLatin1String( "username=" ) )
         || item.startsWith( QLatin1String( "password=" ) ) || item.startsWith( QLatin1String( "authcfg=" ) ) )
      connectionItems.removeAt( i );
  }
  connectionItems << QStringLiteral( "user=%1" ).arg( quotedValue( username ) );
  connectionItems << QStringLiteral( "password=%1" ).arg( quotedValue( password ) );
  return true;
}

bool VlmAuthBasicMethod::updateNetworkProxy( QNetworkProxy &proxy, const QString &authcfg, const QString &dataprovider )
{
  Q_UNUSED( dataprovider )
  const VlmAuthMethodConfig mconfig = getMethodConfig( authcfg );
  if ( !mconfig.isValid() )
    return false;
  proxy.setUser( mconfig.config( QStringLiteral( "username" ) ) );
  proxy.setPassword( mconfig.config( QStringLiteral( "password" ) ) );
  return true;
}

void VlmAuthBasicMethod::clearCachedConfig( const QString &authcfg )
{
  QMutexLocker locker( &mMutex );
  mConfigCache.remove( authcfg );
}

void VlmAuthBasicMethod::updateMethodConfig( VlmAuthMethodConfig &mconfig )
{
  if ( mconfig.hasConfig( QStringLiteral( "oldconfigstyle" ) ) )
    mconfig.removeConfig( QStringLiteral( "oldconfigstyle" ) );
}
