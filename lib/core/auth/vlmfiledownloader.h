#ifndef VLMFILEDOWNLOADER_H
#define VLMFILEDOWNLOADER_H

#include "velm_core.h"

#include <QSaveFile>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

/**
 * A utility for downloading files: pass the URL and the output file name to the constructor
 * and the download starts at once (or on startDownload() with \a delayStart). It runs
 * asynchronously, and the object destroys itself when the request completes, errors or is
 * canceled. An authentication configuration may be given.
 */
class VELM_CORE_EXPORT VlmFileDownloader : public QObject
{
    Q_OBJECT

  public:
    /**
     * \param url the URL to download
     * \param outputFileName the file name where the downloaded content is stored
     * \param authcfg the id of the authentication configuration to apply
     * \param delayStart when true the download waits for startDownload()
     */
    VlmFileDownloader( const QUrl &url, const QString &outputFileName, const QString &authcfg = QString(), bool delayStart = false );
    ~VlmFileDownloader() override;

  signals:
    void downloadCompleted();
    void downloadExited();
    void downloadCanceled();
    void downloadError( QStringList errorMessages );
    void downloadProgress( qint64 bytesReceived, qint64 bytesTotal );

  public slots:
    void cancelDownload();
    void startDownload();

  private slots:
    void onReadyRead();
    void onFinished();
    void onDownloadProgress( qint64 bytesReceived, qint64 bytesTotal );

  private:
    void error( const QStringList &errorMessages );
    void error( const QString &errorMessage );
    void discardOutput();

    QUrl mUrl;
    QPointer<QNetworkReply> mReply;
    //! Written beside the target under a temporary name, which replaces the target only on success.
    QSaveFile mFile;
    bool mDownloadCanceled = false;
    bool mStarted = false;
    QStringList mErrors;
    QString mAuthCfg;
};

#endif // VLMFILEDOWNLOADER_H
