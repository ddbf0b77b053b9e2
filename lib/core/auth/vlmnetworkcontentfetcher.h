#ifndef VLMNETWORKCONTENTFETCHER_H
#define VLMNETWORKCONTENTFETCHER_H

#include "velm_core.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QUrl>

//! HTTP content fetcher: converts content to standard formats and follows URL redirects.
class VELM_CORE_EXPORT VlmNetworkContentFetcher : public QObject
{
    Q_OBJECT

  public:
    VlmNetworkContentFetcher() = default;
    ~VlmNetworkContentFetcher() override;

    //! Fetches \a url; finished() is emitted when the content has been fetched.
    void fetchContent( const QUrl &url, const QString &authcfg = QString() );
    //! Fetches \a request; finished() is emitted when the content has been fetched.
    void fetchContent( const QNetworkRequest &request, const QString &authcfg = QString() );

    //! The reply of the fetch, kept by the fetcher; null before any fetch.
    QNetworkReply *reply();
    //! The fetched content as text, decoded by the reply's character set (UTF-8 when none).
    QString contentAsString() const;
    //! Cancels any ongoing request.
    void cancel();

  signals:
    void finished();
    void downloadProgress( qint64 bytesReceived, qint64 bytesTotal );

  private:
    QPointer<QNetworkReply> mReply;
    bool mContentLoaded = false;
};

#endif // VLMNETWORKCONTENTFETCHER_H
