#ifndef VLMREDIRECTINGREPLY_H
#define VLMREDIRECTINGREPLY_H

#include "velm_core.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <functional>

/**
 * The reply of a request that carries credentials (an Authorization header) and follows
 * redirects. Qt copies every header of a request into the request of each redirect; this
 * reply follows the redirects itself instead, one request ("hop") at a time, and sends the
 * credentials only to the scheme, host and port of the original request, as curl and
 * Python's requests do. Everything else about a redirect (the policy, the limit on their
 * number, 303 and 301/302 changing a request into a GET, 307/308 keeping its body) is what
 * Qt does. The reply reads the data and the metadata of the last hop.
 */
class VELM_CORE_EXPORT VlmRedirectingReply : public QNetworkReply
{
    Q_OBJECT

  public:
    //! Creates the request of one hop (with the manager's proxies and settings).
    using HopFactory = std::function<QNetworkReply *( QNetworkAccessManager::Operation, const QNetworkRequest &, QIODevice * )>;

    /**
     * Starts \a request, whose redirects follow \a policy (not the manual one). The body of
     * \a outgoingData is read at once, so that a redirect that keeps the body can send it again.
     */
    VlmRedirectingReply( QNetworkAccessManager::Operation op, const QNetworkRequest &request, QIODevice *outgoingData,
                         QNetworkRequest::RedirectPolicy policy, const HopFactory &factory, QObject *parent = nullptr );
    ~VlmRedirectingReply() override;

    void abort() override;
    void close() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }
    void setReadBufferSize( qint64 size ) override;

    //! True for the scheme, host and port of \a a and \a b being the same.
    static bool sameOrigin( const QUrl &a, const QUrl &b );

  public slots:
    void ignoreSslErrors() override;

  protected:
    qint64 readData( char *data, qint64 maxlen ) override;
    void ignoreSslErrorsImplementation( const QList<QSslError> &errors ) override;
    void setSslConfigurationImplementation( const QSslConfiguration &configuration ) override;
    void sslConfigurationImplementation( QSslConfiguration &configuration ) const override;

  private:
    void startHop();
    void onHopMetaData();
    void onHopFinished();
    void followRedirect();
    void copyMetaData();
    void fail( QNetworkReply::NetworkError code, const QString &message );
    void finishReply();
    bool isRedirect( QNetworkReply *hop ) const;

    HopFactory mFactory;
    QNetworkRequest mRequest;
    QNetworkRequest mPendingRequest;
    QNetworkAccessManager::Operation mOperation;
    QNetworkAccessManager::Operation mPendingOperation;
    QNetworkRequest::RedirectPolicy mPolicy;
    QUrl mOrigin;
    QByteArray mAuthorization;
    QByteArray mBody;
    bool mHasBody = false;
    QPointer<QNetworkReply> mHop;
    QIODevice *mHopBody = nullptr;
    bool mHopIsFinal = false;
    bool mDone = false;
    bool mWaitingForUser = false;
    int mRedirectsLeft = 50;
};

#endif // VLMREDIRECTINGREPLY_H
