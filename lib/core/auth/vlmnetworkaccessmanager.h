#ifndef VLMNETWORKACCESSMANAGER_H
#define VLMNETWORKACCESSMANAGER_H

#include "velm_core.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QStringList>

class QNetworkProxyFactory;

/**
 * The network access manager of the application, a singleton per thread usable across the
 * application. Plug-ins can insert proxy factories; a fallback proxy serves URLs for which
 * no factory returns a proxy, except those of an exclude list, which use no proxy.
 *
 * Requests that carry an authentication configuration id in the attribute AuthCfgAttribute
 * get the configuration's method applied; replies with SSL errors go on only when the
 * authentication manager lists each error for the server's "sha:host:port".
 * Added in version 1.5.
 */
class VELM_CORE_EXPORT VlmNetworkAccessManager : public QNetworkAccessManager
{
    Q_OBJECT

  public:
    //! Request attribute holding the id of an authentication configuration to apply.
    static const QNetworkRequest::Attribute AuthCfgAttribute = static_cast<QNetworkRequest::Attribute>( QNetworkRequest::User + 3101 );

    explicit VlmNetworkAccessManager( QObject *parent = nullptr );
    ~VlmNetworkAccessManager() override;

    static VlmNetworkAccessManager *instance( Qt::ConnectionType connectionType = Qt::BlockingQueuedConnection );

    void insertProxyFactory( QNetworkProxyFactory *factory );
    void removeProxyFactory( QNetworkProxyFactory *factory );
    const QList<QNetworkProxyFactory *> proxyFactories() const;
    const QNetworkProxy &fallbackProxy() const;
    QStringList excludeList() const;
    void setFallbackProxyAndExcludes( const QNetworkProxy &proxy, const QStringList &excludes );

    static QString cacheLoadControlName( QNetworkRequest::CacheLoadControl control );
    static QNetworkRequest::CacheLoadControl cacheLoadControlFromName( const QString &name );

    /**
     * Sets the manager up from the user's settings ("proxy/..." keys; proxy credentials only
     * through the authentication configuration id "proxy/authcfg"; "network/network-timeout"
     * in milliseconds).
     */
    void setupDefaultProxyAndCache( Qt::ConnectionType connectionType = Qt::BlockingQueuedConnection );
    bool useSystemProxy() const { return mUseSystemProxy; }

    //! Timeout of requests in milliseconds (0: none).
    int timeout() const { return mTimeout; }
    void setTimeout( int msec ) { mTimeout = msec; }

    //! Clears the connection and authentication caches of every live manager.
    static void clearAllConnectionCaches();

  signals:
    void requestAboutToBeCreated( QNetworkAccessManager::Operation, const QNetworkRequest &, QIODevice * );
    void requestCreated( QNetworkReply * );
    void requestTimedOut( QNetworkReply * );

  protected:
    QNetworkReply *createRequest( QNetworkAccessManager::Operation op, const QNetworkRequest &req, QIODevice *outgoingData = nullptr ) override;

  private:
    //! Creates one request with the proxy for its URL (a redirect's request too).
    QNetworkReply *createHop( QNetworkAccessManager::Operation op, const QNetworkRequest &request, QIODevice *outgoingData );
    QNetworkProxy proxyFor( const QUrl &url ) const;
    QList<QNetworkProxyFactory *> mProxyFactories;
    QNetworkProxy mFallbackProxy;
    QStringList mExcludedURLs;
    bool mUseSystemProxy = false;
    int mTimeout = 0;
};

#endif // VLMNETWORKACCESSMANAGER_H
