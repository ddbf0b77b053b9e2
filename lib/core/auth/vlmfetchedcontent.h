#ifndef VLMFETCHEDCONTENT_H
#define VLMFETCHEDCONTENT_H

#include "velm_core.h"

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QTemporaryFile>

class VlmNetworkContentFetcherTask;

/**
 * Information about network content being fetched into a temporary file.
 *
 * A file handed to the constructor stays its creator's: the fetched content closes it when
 * destroyed but never deletes it, and notices when its creator deleted it first. Files that the fetched content downloads itself are its
 * own and are deleted with it.
 */
class VELM_CORE_EXPORT VlmFetchedContent : public QObject
{
    Q_OBJECT

  public:
    enum ContentStatus
    {
      NotStarted,
      Downloading,
      Finished,
      Failed
    };

    //! Constructs the content of \a url with the downloaded \a file and the \a status of the download.
    explicit VlmFetchedContent( const QString &url, QTemporaryFile *file = nullptr, ContentStatus status = NotStarted )
      : mUrl( url )
      , mFile( file )
      , mStatus( status )
    {}

    ~VlmFetchedContent() override;

    const QString filePath() const { return mFilePath; }
    ContentStatus status() const { return mStatus; }
    QNetworkReply::NetworkError error() const { return mError; }

  public slots:
    //! Starts the download; with \a redownload a finished or pending download starts again.
    void download( bool redownload = false );
    //! Cancels the download operation.
    void cancel();

  signals:
    void fetched();

  private slots:
    void taskCompleted();

  private:
    QString mUrl;
    QPointer<QTemporaryFile> mFile;
    bool mOwnsFile = false;
    QString mFilePath;
    VlmNetworkContentFetcherTask *mFetchingTask = nullptr;
    ContentStatus mStatus = NotStarted;
    QNetworkReply::NetworkError mError = QNetworkReply::NoError;
};

#endif // VLMFETCHEDCONTENT_H
