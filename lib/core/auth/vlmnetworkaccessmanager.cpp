#include "vlmnetworkaccessmanager.h"
#include "vlmapplication.h"
#include "vlmauthmanager.h"

#include <QMetaEnum>
#include <QMutex>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QSet>
#include <QSettings>
#include <QThread>
#include <QThreadStorage>
#include <QTimer>

static QMutex sLiveMutex;
static QSet<VlmNetworkAccessManager *> sLiveManagers;

VlmNetworkAccessManager::VlmNetworkAccessManager( QObject *parent )
  : QNetworkAccessManager( parent )
{
  QMutexLocker locker( &sLiveMutex );
  sLiveManagers.insert( this );
}

VlmNetworkAccessManager::~VlmNetworkAccessManager()
{
  QMutexLocker locker( &sLiveMutex );
  sLiveManagers.remove( this );
}

VlmNetworkAccessManager *VlmNetworkAccessManager::instance( Qt::ConnectionType connectionType )
{
  static QThreadStorage<VlmNetworkAccessManager *> sInstances;
  if ( !sInstances.hasLocalData() )
  {
    VlmNetworkAccessManager *nam = new VlmNetworkAccessManager();
    nam->setupDefaultProxyAndCache( connectionType );
    sInstances.setLocalData( nam );
  }
  return sInstances.localData();
}

void VlmNetworkAccessManager::clearAllConnectionCaches()
{
  QMutexLocker locker( &sLiveMutex );
  for ( VlmNetworkAccessManager *nam : qAsConst( sLiveManagers ) )
  {
    if ( nam->thread() == QThread::currentThread() )
    {
      nam->clearAccessCache();
      nam->clearConnectionCache();
    }
    else
    {
      QMetaObject::invokeMethod( nam, [nam] {
        nam->clearAccessCache();
        nam->clearConnectionCache();
      }, Qt::QueuedConnection );
    }
  }
}

void VlmNetworkAccessManager::insertProxyFactory( QNetworkProxyFactory *factory )
{
  mProxyFactories.insert( 0, factory );
}

void VlmNetworkAccessManager::removeProxyFactory( QNetworkProxyFactory *factory )
{
  mProxyFactories.removeAll( factory );
}

const QList<QNetworkProxyFactory *> VlmNetworkAccessManager::proxyFactories() const
{
  return mProxyFactories;
}

const QNetworkProxy &VlmNetworkAccessManager::fallbackProxy() const
{
  return mFallbackProxy;
}

QStringList VlmNetworkAccessManager::excludeList() const
{
  return mExcludedURLs;
}

void VlmNetworkAccessManager::setFallbackProxyAndExcludes( const QNetworkProxy &proxy, const QStringList &excludes )
{
  mFallbackProxy = proxy;
  mExcludedURLs = excludes;
  mExcludedURLs.erase( std::remove_if( mExcludedURLs.begin(), mExcludedURLs.end(), []( const QString &u ) { return u.trimmed().isEmpty(); } ),
                       mExcludedURLs.end() );
}

QString VlmNetworkAccessManager::cacheLoadControlName( QNetworkRequest::CacheLoadControl control )
{
  switch ( control )
  {
    case QNetworkRequest::AlwaysNetwork:
      return QStringLiteral( "AlwaysNetwork" );
    case QNetworkRequest::PreferNetwork:
      return QStringLiteral( "PreferNetwork" );
    case QNetworkRequest::PreferCache:
      return QStringLiteral( "PreferCache" );
    case QNetworkRequest::AlwaysCache:
      return QStringLiteral( "AlwaysCache" );
  }
  return QStringLiteral( "PreferNetwork" );
}

QNetworkRequest::CacheLoadControl VlmNetworkAccessManager::cacheLoadControlFromName( const QString &name )
{
  if ( name == QLatin1String( "AlwaysNetwork" ) )
    return QNetworkRequest::AlwaysNetwork;
  if ( name == QLatin1String( "PreferCache" ) )
    return QNetworkRequest::PreferCache;
  if ( name == QLatin1String( "AlwaysCache" ) )
    return QNetworkRequest::AlwaysCache;
  return QNetworkRequest::PreferNetwork;
}

void VlmNetworkAccessManager::setupDefaultProxyAndCache( Qt::ConnectionType connectionType )
{
  Q_UNUSED( connectionType )
  QSettings settings;
  mTimeout = settings.value( QStringLiteral( "network/network-timeout" ), 60000 ).toInt();
  mUseSystemProxy = false;
  QNetworkProxy proxy( QNetworkProxy::NoProxy );
  QStringList excludes;
  if ( settings.value( QStringLiteral( "proxy/proxyEnabled" ), false ).toBool() )
  {
    const QString type = settings.value( QStringLiteral( "proxy/proxyType" ), QStringLiteral( "HttpProxy" ) ).toString();
    excludes = settings.value( QStringLiteral( "proxy/proxyExcludedUrls" ) ).toStringList();
    if ( type == QLatin1String( "DefaultProxy" ) )
    {
      mUseSystemProxy = true;
      QNetworkProxyFactory::setUseSystemConfiguration( true );
      const QList<QNetworkProxy> proxies = QNetworkProxyFactory::systemProxyForQuery();
      if ( !proxies.isEmpty() )
        proxy = proxies.first();
    }
    else
    {
      QNetworkProxy::ProxyType ptype = QNetworkProxy::HttpProxy;
      if ( type == QLatin1String( "Socks5Proxy" ) )
        ptype = QNetworkProxy::Socks5Proxy;
      else if ( type == QLatin1String( "HttpCachingProxy" ) )
        ptype = QNetworkProxy::HttpCachingProxy;
      else if ( type == QLatin1String( "FtpCachingProxy" ) )
        ptype = QNetworkProxy::FtpCachingProxy;
      proxy = QNetworkProxy( ptype, settings.value( QStringLiteral( "proxy/proxyHost" ) ).toString(),
                             static_cast<quint16>( settings.value( QStringLiteral( "proxy/proxyPort" ) ).toUInt() ) );
    }
    // Proxy credentials are kept only as an authentication configuration id.
    const QString authcfg = settings.value( QStringLiteral( "proxy/authcfg" ) ).toString();
    if ( !authcfg.isEmpty() )
      if ( VlmAuthManager *auth = VlmApplication::authManager() )
        auth->updateNetworkProxy( proxy, authcfg, QStringLiteral( "proxy" ) );
  }
  setFallbackProxyAndExcludes( proxy, excludes );
}

QNetworkProxy VlmNetworkAccessManager::proxyFor( const QUrl &url ) const
{
  const QString urlText = url.toString();
  for ( const QString &exclude : mExcludedURLs )
    if ( urlText.startsWith( exclude.trimmed(), Qt::CaseInsensitive ) )
      return QNetworkProxy( QNetworkProxy::NoProxy );
  const QNetworkProxyQuery query( url );
  for ( QNetworkProxyFactory *factory : mProxyFactories )
  {
    const QList<QNetworkProxy> proxies = factory->queryProxy( query );
    if ( !proxies.isEmpty() )
      return proxies.first();
  }
  return mFallbackProxy;
}

QNetworkReply *VlmNetworkAccessManager::createRequest( QNetworkAccessManager::Operation op, const QNetworkRequest &req, QIODevice *outgoingData )
{
  QNetworkRequest request( req );
  const QString authcfg = request.attribute( AuthCfgAttribute ).toString();
  VlmAuthManager *auth = VlmApplication::authManager();
  if ( !authcfg.isEmpty() && auth )
    auth->updateNetworkRequest( request, authcfg );

  emit requestAboutToBeCreated( op, request, outgoingData );

  if ( request.url().scheme().startsWith( QLatin1String( "http" ) ) )
    setProxy( proxyFor( request.url() ) );

  QNetworkReply *reply = QNetworkAccessManager::createRequest( op, request, outgoingData );
  if ( !reply )
    return reply;

  if ( !authcfg.isEmpty() && auth )
    auth->updateNetworkReply( reply, authcfg );

  connect( reply, &QNetworkReply::sslErrors, reply, [reply]( const QList<QSslError> &errors ) {
    if ( VlmAuthManager *manager = VlmApplication::authManager() )
      manager->ignoreListedSslErrors( reply, errors );
  } );

  if ( mTimeout > 0 )
  {
    QTimer *timer = new QTimer( reply );
    timer->setSingleShot( true );
    timer->setInterval( mTimeout );
    connect( timer, &QTimer::timeout, this, [this, reply] {
      emit requestTimedOut( reply );
      reply->abort();
    } );
    // Data arriving restarts the clock; the timeout is one of inactivity.
    connect( reply, &QNetworkReply::downloadProgress, timer, [timer] { timer->start(); } );
    connect( reply, &QNetworkReply::uploadProgress, timer, [timer] { timer->start(); } );
    connect( reply, &QNetworkReply::finished, timer, &QTimer::stop );
    timer->start();
  }

  emit requestCreated( reply );
  return reply;
}
