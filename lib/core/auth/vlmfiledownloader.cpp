/*
 * Downloads a URL into a file that appears under its final name only after complete success.
 * startDownload() connects the reply's signals, onReadyRead() writes data as it arrives, and every
 * ending, including a cancel or a file that cannot be opened, goes through onFinished(). That
 * method emits one outcome signal, then downloadExited(), and schedules the object's own deletion,
 * so it must live on the heap and not be used afterwards.
 */
#include "vlmfiledownloader.h"
#include "vlmnetworkaccessmanager.h"

#include <QTimer>

VlmFileDownloader::VlmFileDownloader( const QUrl &url, const QString &outputFileName, const QString &authcfg, bool delayStart )
  : mUrl( url )
  , mAuthCfg( authcfg )
{
  mFile.setFileName( outputFileName );
  // The zero timer waits for the event loop, which gives the creator time to connect to the
  // signals first.
  if ( !delayStart )
    QTimer::singleShot( 0, this, &VlmFileDownloader::startDownload );
}

VlmFileDownloader::~VlmFileDownloader()
{
  if ( mReply )
  {
    // Disconnecting comes first because abort() emits finished(), which would otherwise run
    // onFinished() on an object being destroyed.
    disconnect( mReply, nullptr, this, nullptr );
    mReply->abort();
    mReply->deleteLater();
  }
}

void VlmFileDownloader::startDownload()
{
  if ( mStarted )
    return;
  mStarted = true;
  QNetworkRequest request( mUrl );
  // Redirects are followed unless they lead from https to http.
  request.setAttribute( QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy );
  if ( !mAuthCfg.isEmpty() )
    request.setAttribute( VlmNetworkAccessManager::AuthCfgAttribute, mAuthCfg );
  if ( !mFile.open( QIODevice::WriteOnly ) )
  {
    error( tr( "Cannot open output file: %1" ).arg( mFile.fileName() ) );
    onFinished();
    return;
  }
  mReply = VlmNetworkAccessManager::instance()->get( request );
  connect( mReply, &QNetworkReply::readyRead, this, &VlmFileDownloader::onReadyRead );
  connect( mReply, &QNetworkReply::finished, this, &VlmFileDownloader::onFinished );
  connect( mReply, &QNetworkReply::downloadProgress, this, &VlmFileDownloader::onDownloadProgress );
}

void VlmFileDownloader::cancelDownload()
{
  // Set before abort(), because onFinished() may run inside that call and must already see the
  // cancel.
  mDownloadCanceled = true;
  if ( mReply )
    mReply->abort();
  else
    onFinished();
}

void VlmFileDownloader::error( const QStringList &errorMessages )
{
  mErrors << errorMessages;
}

void VlmFileDownloader::error( const QString &errorMessage )
{
  error( QStringList() << errorMessage );
}

void VlmFileDownloader::onReadyRead()
{
  // Written piece by piece to keep large downloads out of memory. A failed write is remembered by
  // the file and makes commit() fail later.
  if ( mReply && mFile.isOpen() )
    mFile.write( mReply->readAll() );
}

void VlmFileDownloader::onDownloadProgress( qint64 bytesReceived, qint64 bytesTotal )
{
  if ( !mDownloadCanceled )
    emit downloadProgress( bytesReceived, bytesTotal );
}

void VlmFileDownloader::discardOutput()
{
  if ( mFile.isOpen() )
  {
    mFile.cancelWriting();
    mFile.commit();  // refused after the cancel: removes the temporary file
  }
}

void VlmFileDownloader::onFinished()
{
  if ( mReply )
  {
    // An abort also sets a reply error, so a cancel is excluded here and not reported as a failed
    // download.
    if ( !mDownloadCanceled && mReply->error() != QNetworkReply::NoError )
      error( tr( "Download failed: %1" ).arg( mReply->errorString() ) );
    else if ( !mDownloadCanceled && mFile.isOpen() )
      mFile.write( mReply->readAll() );
  }
  if ( mDownloadCanceled )
  {
    // the temporary file goes; the file that was there stays as it was
    discardOutput();
    emit downloadCanceled();
  }
  else if ( !mErrors.isEmpty() )
  {
    discardOutput();
    emit downloadError( mErrors );
  }
  else if ( mFile.isOpen() && !mFile.commit() )
  {
    error( tr( "Cannot write output file: %1 (%2)" ).arg( mFile.fileName(), mFile.errorString() ) );
    emit downloadError( mErrors );
  }
  else
  {
    emit downloadCompleted();
  }
  emit downloadExited();
  if ( mReply )
  {
    disconnect( mReply, nullptr, this, nullptr );
    // deleteLater() is needed because this slot may be running inside a signal of the reply.
    mReply->deleteLater();
    mReply = nullptr;
  }
  deleteLater();
}
