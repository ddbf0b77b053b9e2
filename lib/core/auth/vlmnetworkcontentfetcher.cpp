/*
 * Downloads one URL at a time through VlmNetworkAccessManager and holds the reply so that its body
 * can be read afterwards. fetchContent() drops an earlier reply, clears mContentLoaded and starts
 * a GET; the reply's end sets the flag and is passed on as finished(), after success and failure
 * alike. Callers tell the two apart through reply()->error().
 */
#include "vlmnetworkcontentfetcher.h"
#include "vlmnetworkaccessmanager.h"

#include <QRegularExpression>
#include <QTextCodec>

VlmNetworkContentFetcher::~VlmNetworkContentFetcher()
{
  if ( mReply )
  {
    disconnect( mReply, nullptr, this, nullptr );
    if ( mReply->isRunning() )
      mReply->abort();
    delete mReply;
  }
}

void VlmNetworkContentFetcher::fetchContent( const QUrl &url, const QString &authcfg )
{
  fetchContent( QNetworkRequest( url ), authcfg );
}

void VlmNetworkContentFetcher::fetchContent( const QNetworkRequest &r, const QString &authcfg )
{
  QNetworkRequest request( r );
  request.setAttribute( QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy );
  if ( !authcfg.isEmpty() )
    request.setAttribute( VlmNetworkAccessManager::AuthCfgAttribute, authcfg );
  mContentLoaded = false;
  if ( mReply )
  {
    // abort() emits finished() on the old reply; still connected, it would set mContentLoaded and
    // report the dropped fetch as done.
    disconnect( mReply, nullptr, this, nullptr );
    mReply->abort();
    mReply->deleteLater();
  }
  mReply = VlmNetworkAccessManager::instance()->get( request );
  connect( mReply, &QNetworkReply::downloadProgress, this, &VlmNetworkContentFetcher::downloadProgress );
  connect( mReply, &QNetworkReply::finished, this, [this] {
    mContentLoaded = true;
    emit finished();
  } );
}

QNetworkReply *VlmNetworkContentFetcher::reply()
{
  return mReply;
}

QString VlmNetworkContentFetcher::contentAsString() const
{
  if ( !mContentLoaded || !mReply )
    return QString();
  // Peeking leaves the body in the reply, so a second call or a reader of reply() still finds it.
  const QByteArray data = mReply->peek( mReply->bytesAvailable() );
  const QString contentType = mReply->header( QNetworkRequest::ContentTypeHeader ).toString();
  const QRegularExpressionMatch match = QRegularExpression( QStringLiteral( "charset=([^;\\s]+)" ), QRegularExpression::CaseInsensitiveOption ).match( contentType );
  // "text/html; charset=ISO-8859-1" captures "ISO-8859-1"; a name Qt does not know gives null and
  // falls back to UTF-8 below.
  QTextCodec *codec = match.hasMatch() ? QTextCodec::codecForName( match.captured( 1 ).toLatin1() ) : nullptr;
  if ( !codec )
    codec = QTextCodec::codecForName( "UTF-8" );
  return codec->toUnicode( data );
}

void VlmNetworkContentFetcher::cancel()
{
  if ( mReply && mReply->isRunning() )
    mReply->abort();
}
