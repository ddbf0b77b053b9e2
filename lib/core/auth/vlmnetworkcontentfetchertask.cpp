/*
 * Runs one network fetch to its end on the thread that calls run(). The fetcher is created there,
 * so its signals arrive in the local event loop that run() waits in; fetched() is emitted last,
 * and reply() is null until just before it. cancel() reaches the fetcher through the same loop.
 */
#include "vlmnetworkcontentfetchertask.h"
#include "vlmnetworkcontentfetcher.h"

#include <QEventLoop>
#include <QNetworkReply>

VlmNetworkContentFetcherTask::VlmNetworkContentFetcherTask( const QUrl &url, const QString &authcfg, VlmTask::Flags flags )
  : VlmNetworkContentFetcherTask( QNetworkRequest( url ), authcfg, flags )
{}

VlmNetworkContentFetcherTask::VlmNetworkContentFetcherTask( const QNetworkRequest &request, const QString &authcfg, VlmTask::Flags flags )
  : VlmTask( tr( "Fetching %1" ).arg( request.url().toString() ), flags )
  , mRequest( request )
  , mAuthcfg( authcfg )
{}

VlmNetworkContentFetcherTask::~VlmNetworkContentFetcherTask()
{
  delete mFetcher;
}

bool VlmNetworkContentFetcherTask::run()
{
  delete mFetcher;
  mFinished = false;
  mFetcher = new VlmNetworkContentFetcher();
  QEventLoop loop;
  connect( mFetcher, &VlmNetworkContentFetcher::finished, &loop, &QEventLoop::quit );
  connect( mFetcher, &VlmNetworkContentFetcher::downloadProgress, this, [this]( qint64 received, qint64 total ) {
    // Qt reports a total of -1 when the size is unknown; 50 of 200 bytes gives 25.
    if ( !isCanceled() && total > 0 )
      setProgress( 100.0 * static_cast<double>( received ) / static_cast<double>( total ) );
  } );
  mFetcher->fetchContent( mRequest, mAuthcfg );
  if ( !mFetcher->reply()->isFinished() )
    loop.exec();
  // Set before fetched() is emitted, because reply() returns null to the slots otherwise.
  mFinished = true;
  const bool ok = !isCanceled() && mFetcher->reply() && mFetcher->reply()->error() == QNetworkReply::NoError;
  if ( !isCanceled() )
    setProgress( 100 );
  emit fetched();
  return ok;
}

void VlmNetworkContentFetcherTask::cancel()
{
  // A network reply may be used only on its own thread, so the abort is queued there; it ends the
  // reply, which quits the loop in run().
  if ( mFetcher )
    QMetaObject::invokeMethod( mFetcher, [f = mFetcher] { f->cancel(); }, Qt::QueuedConnection );
  VlmTask::cancel();
}

QNetworkReply *VlmNetworkContentFetcherTask::reply()
{
  return ( mFetcher && mFinished ) ? mFetcher->reply() : nullptr;
}
