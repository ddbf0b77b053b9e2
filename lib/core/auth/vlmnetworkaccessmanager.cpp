#include "vlmnetworkaccessmanager.h"
#include "vlmapplication.h"
#include "vlmauthmanager.h"
#include "vlmredirectingreply.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QNetworkDiskCache>
#include <QSslConfiguration>
#include <QStandardPaths>

#include <memory>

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

  // The HTTP disk cache: "cache/directory" (default: a folder of the user's cache location)
  // and "cache/size" in bytes. Qt stores nothing that a response marks no-store or no-cache.
  QString cacheDirectory = settings.value( QStringLiteral( "cache/directory" ) ).toString();
  if ( cacheDirectory.isEmpty() )
    cacheDirectory = QStandardPaths::writableLocation( QStandardPaths::CacheLocation ) + QStringLiteral( "/network" );
  bool sizeOk = false;
  qint64 cacheSize = settings.value( QStringLiteral( "cache/size" ) ).toLongLong( &sizeOk );
  if ( !sizeOk || cacheSize <= 0 )
    cacheSize = 256 * 1024 * 1024;
  QNetworkDiskCache *diskCache = qobject_cast<QNetworkDiskCache *>( cache() );
  if ( !diskCache )
  {
    diskCache = new QNetworkDiskCache( this );
    setCache( diskCache );  // the manager owns its cache
  }
  if ( diskCache->cacheDirectory() != QDir::cleanPath( cacheDirectory ) + '/' )
    diskCache->setCacheDirectory( cacheDirectory );
  diskCache->setMaximumCacheSize( cacheSize );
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

namespace
{
  // QNetworkReply::setError is protected: a pointer to it, taken in a subclass, lets the
  // manager give a reply the error that describes what happened to it.
  struct ReplyErrorAccess : QNetworkReply
  {
    using QNetworkReply::setError;
  };

  void setReplyError( QNetworkReply *reply, QNetworkReply::NetworkError code, const QString &message )
  {
    void ( QNetworkReply::*set )( QNetworkReply::NetworkError, const QString & ) = &ReplyErrorAccess::setError;
    ( reply->*set )( code, message );
  }

  // The redirect policy that Qt would apply to a request.
  QNetworkRequest::RedirectPolicy redirectPolicyOf( const QNetworkRequest &request, const QNetworkAccessManager *manager )
  {
    const QVariant policy = request.attribute( QNetworkRequest::RedirectPolicyAttribute );
    if ( policy.isValid() )
      return static_cast<QNetworkRequest::RedirectPolicy>( policy.toInt() );
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
    const QVariant follow = request.attribute( QNetworkRequest::FollowRedirectsAttribute );
QT_WARNING_POP
    if ( follow.isValid() )
      return follow.toBool() ? QNetworkRequest::NoLessSafeRedirectPolicy : QNetworkRequest::ManualRedirectPolicy;
    return manager->redirectPolicy();
  }

  const char *const TIMED_OUT_PROPERTY = "_vlmTimedOut";
}

QNetworkReply *VlmNetworkAccessManager::createHop( QNetworkAccessManager::Operation op, const QNetworkRequest &request, QIODevice *outgoingData )
{
  if ( request.url().scheme().startsWith( QLatin1String( "http" ) ) )
    setProxy( proxyFor( request.url() ) );
  return QNetworkAccessManager::createRequest( op, request, outgoingData );
}

QNetworkReply *VlmNetworkAccessManager::createRequest( QNetworkAccessManager::Operation op, const QNetworkRequest &req, QIODevice *outgoingData )
{
  // Timers (the timeout, Qt's own) need an event dispatcher, which a thread that Qt did not
  // start (a Python thread) gets only with its first event loop.
  if ( !QThread::currentThread()->eventDispatcher() && QCoreApplication::instance() )
  {
    QEventLoop dispatcherMaker;
  }

  QNetworkRequest request( req );
  const QString authcfg = request.attribute( AuthCfgAttribute ).toString();
  VlmAuthManager *auth = VlmApplication::authManager();
  if ( !authcfg.isEmpty() && auth )
    auth->updateNetworkRequest( request, authcfg );

  // The certificate authorities that the user trusts in the authentication database.
  if ( auth && request.url().scheme().compare( QLatin1String( "https" ), Qt::CaseInsensitive ) == 0 )
  {
    const QList<QSslCertificate> trusted = auth->trustedCaCertsCache();
    if ( !trusted.isEmpty() )
    {
      QSslConfiguration ssl = request.sslConfiguration();
      QList<QSslCertificate> cas = ssl.caCertificates();
      for ( const QSslCertificate &cert : trusted )
        if ( !cas.contains( cert ) )
          cas << cert;
      ssl.setCaCertificates( cas );
      request.setSslConfiguration( ssl );
    }
  }

  emit requestAboutToBeCreated( op, request, outgoingData );

  QNetworkReply *reply = nullptr;
  const QNetworkRequest::RedirectPolicy policy = redirectPolicyOf( request, this );
  const bool credentials = request.hasRawHeader( "Authorization" ) || !request.sslConfiguration().localCertificate().isNull();
  if ( credentials && policy != QNetworkRequest::ManualRedirectPolicy && request.url().scheme().startsWith( QLatin1String( "http" ) ) )
  {
    // Qt would repeat the credentials to wherever a redirect leads: the reply follows the
    // redirects itself and keeps them to the original scheme, host and port.
    reply = new VlmRedirectingReply( op, request, outgoingData, policy,
                                     [this]( QNetworkAccessManager::Operation hopOp, const QNetworkRequest & hopRequest, QIODevice * data )
    {
      return createHop( hopOp, hopRequest, data );
    }, this );
  }
  else
  {
    reply = createHop( op, request, outgoingData );
  }
  if ( !reply )
    return reply;

  if ( !authcfg.isEmpty() && auth )
    auth->updateNetworkReply( reply, authcfg );

  // What a failure was: a timeout is not a user's cancel, and a refused certificate names its errors.
  std::shared_ptr<QList<QSslError>> sslErrorsSeen = std::make_shared<QList<QSslError>>();
  const int timeout = mTimeout;
  connect( reply, &QNetworkReply::sslErrors, reply, [reply, sslErrorsSeen]( const QList<QSslError> &errors ) {
    *sslErrorsSeen = errors;
    if ( VlmAuthManager *manager = VlmApplication::authManager() )
      manager->ignoreListedSslErrors( reply, errors );
  } );
  connect( reply, &QNetworkReply::errorOccurred, reply, [reply, sslErrorsSeen, timeout]( QNetworkReply::NetworkError code ) {
    if ( code == QNetworkReply::OperationCanceledError && reply->property( TIMED_OUT_PROPERTY ).toBool() )
    {
      setReplyError( reply, QNetworkReply::TimeoutError, tr( "Operation timed out after %1 ms" ).arg( timeout ) );
    }
    else if ( code == QNetworkReply::SslHandshakeFailedError && !sslErrorsSeen->isEmpty() )
    {
      QStringList messages;
      for ( const QSslError &error : qAsConst( *sslErrorsSeen ) )
        messages << error.errorString();
      setReplyError( reply, code, tr( "SSL handshake failed: %1" ).arg( messages.join( QLatin1String( "; " ) ) ) );
    }
  } );

  if ( mTimeout > 0 )
  {
    QTimer *timer = new QTimer( reply );
    timer->setSingleShot( true );
    timer->setInterval( mTimeout );
    connect( timer, &QTimer::timeout, this, [this, reply] {
      if ( reply->isFinished() )
        return;
      reply->setProperty( TIMED_OUT_PROPERTY, true );
      emit requestTimedOut( reply );
      reply->abort();
    } );
    // Data arriving restarts the clock; the timeout is one of inactivity.
    connect( reply, &QNetworkReply::downloadProgress, timer, [timer] { timer->start(); } );
    connect( reply, &QNetworkReply::uploadProgress, timer, [timer] { timer->start(); } );
    connect( reply, &QNetworkReply::redirected, timer, [timer] { timer->start(); } );
    connect( reply, &QNetworkReply::finished, timer, &QTimer::stop );
    timer->start();
  }

  emit requestCreated( reply );
  return reply;
}
