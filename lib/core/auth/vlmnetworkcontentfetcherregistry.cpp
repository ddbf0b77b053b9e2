/*
 * Keeps one VlmFetchedContent per URL string, each able to download its URL into a temporary file.
 * download() checks the link and starts a VlmNetworkContentFetcherTask on its own thread;
 * taskCompleted() then copies the reply to the file, sets mStatus and emits fetched(). localPath()
 * maps a URL to that file only while the status is Finished.
 */
#include "vlmnetworkcontentfetcherregistry.h"
#include "vlmnetworkcontentfetchertask.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QUrl>

VlmFetchedContent::~VlmFetchedContent()
{
  if ( mFetchingTask )
  {
    // A download nobody waits for any more is stopped.
    disconnect( mFetchingTask, nullptr, this, nullptr );
    mFetchingTask->cancel();
  }
  if ( mFile )
  {
    mFile->close();
    if ( mOwnsFile )
      delete mFile.data();
  }
}

void VlmFetchedContent::download( bool redownload )
{
  // Without redownload, a running or finished download is left alone, while a failed one is
  // started again.
  if ( !redownload && ( mStatus == Downloading || mStatus == Finished ) )
    return;
  if ( mFetchingTask )
  {
    // taskCompleted() reads mFetchingTask and not the sender, so a late signal from the old task
    // would be taken for the new one's.
    disconnect( mFetchingTask, nullptr, this, nullptr );
    mFetchingTask = nullptr;
  }
  mFilePath.clear();
  const QUrl url( mUrl );
  const QString scheme = url.scheme().toLower();
  if ( !url.isValid() || ( scheme != QLatin1String( "http" ) && scheme != QLatin1String( "https" ) && scheme != QLatin1String( "file" ) ) )
  {
    // Nothing can be fetched from such a link: it fails at once, without a worker thread.
    mStatus = Failed;
    mError = QNetworkReply::ProtocolUnknownError;
    emit fetched();
    return;
  }
  mStatus = Downloading;
  mError = QNetworkReply::NoError;
  mFetchingTask = new VlmNetworkContentFetcherTask( url );
  // The blocking connection holds the worker inside its emit until taskCompleted() returns, which
  // keeps the task and its reply alive while they are read here. It needs this object to live on a
  // different thread from the worker, with a running event loop.
  connect( mFetchingTask, &VlmNetworkContentFetcherTask::fetched, this, &VlmFetchedContent::taskCompleted, Qt::BlockingQueuedConnection );
  // The lambda gets its own copy of the pointer, since mFetchingTask can be reset before the
  // thread starts.
  VlmNetworkContentFetcherTask *task = mFetchingTask;
  // The task runs on a worker thread of its own and deletes itself afterwards.
  QThread *thread = QThread::create( [task] { task->run(); } );
  task->moveToThread( thread );
  connect( thread, &QThread::finished, task, &QObject::deleteLater );
  connect( thread, &QThread::finished, thread, &QObject::deleteLater );
  thread->start();
}

void VlmFetchedContent::cancel()
{
  if ( mFetchingTask && mStatus == Downloading )
  {
    mFetchingTask->cancel();
    mStatus = Failed;
    mError = QNetworkReply::OperationCanceledError;
  }
}

void VlmFetchedContent::taskCompleted()
{
  VlmNetworkContentFetcherTask *task = mFetchingTask;
  mFetchingTask = nullptr;
  // After cancel() the status is already Failed, so the task's late signal ends here and the
  // cancellation error stays.
  if ( !task || mStatus != Downloading )
    return;
  QNetworkReply *reply = task->reply();
  if ( !reply || reply->error() != QNetworkReply::NoError )
  {
    mStatus = Failed;
    mError = reply ? reply->error() : QNetworkReply::UnknownNetworkError;
    emit fetched();
    return;
  }
  if ( mFile && mOwnsFile )
    delete mFile.data();
  mFile = new QTemporaryFile( QDir::tempPath() + QStringLiteral( "/velm-fetched-XXXXXX" ) );
  mOwnsFile = true;
  if ( !mFile->open() )
  {
    mStatus = Failed;
    mError = QNetworkReply::UnknownContentError;
    emit fetched();
    return;
  }
  mFile->write( reply->readAll() );
  mFile->flush();
  // A QTemporaryFile has no name before open(), so the path is taken only now, and after the flush
  // so that a reader of the path finds the whole content.
  mFilePath = mFile->fileName();
  mStatus = Finished;
  emit fetched();
}

VlmNetworkContentFetcherRegistry::~VlmNetworkContentFetcherRegistry()
{
  // The registry owns its contents; pointers handed out by fetch() are invalid after this.
  qDeleteAll( mFileRegistry );
  mFileRegistry.clear();
}

VlmFetchedContent *VlmNetworkContentFetcherRegistry::fetch( const QString &url, FetchingMode fetchingMode )
{
  VlmFetchedContent *content = mFileRegistry.value( url, nullptr );
  if ( !content )
  {
    content = new VlmFetchedContent( url );
    mFileRegistry.insert( url, content );
  }
  if ( fetchingMode == DownloadImmediately )
    content->download();
  return content;
}

QString VlmNetworkContentFetcherRegistry::localPath( const QString &filePathOrUrl )
{
  // An existing local file wins over the registry, and a URL that has no finished download comes
  // back unchanged.
  if ( QFileInfo::exists( filePathOrUrl ) )
    return filePathOrUrl;
  VlmFetchedContent *content = mFileRegistry.value( filePathOrUrl, nullptr );
  if ( content && content->status() == VlmFetchedContent::Finished && !content->filePath().isEmpty() )
    return content->filePath();
  return filePathOrUrl;
}
