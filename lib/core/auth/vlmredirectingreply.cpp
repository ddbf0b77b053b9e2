/*
 * Presents a chain of HTTP requests as one QNetworkReply and follows the redirects itself.
 * startHop() gets a reply from the factory with automatic redirects turned off; when it ends,
 * onHopFinished() either finishes this reply or calls followRedirect(), which checks the target
 * against the policy and starts the next hop. mHopIsFinal lets the current hop's data and progress
 * through to the reader, and mDone marks the end, after which late hop signals and abort() do
 * nothing. A hop is disconnected before it is replaced or aborted.
 */
#include "vlmredirectingreply.h"

#include <QBuffer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>

namespace
{
  // The attributes of a reply that describe its response; they are read from the last hop.
  const QNetworkRequest::Attribute sResponseAttributes[] =
  {
    QNetworkRequest::HttpStatusCodeAttribute,
    QNetworkRequest::HttpReasonPhraseAttribute,
    QNetworkRequest::RedirectionTargetAttribute,
    QNetworkRequest::ConnectionEncryptedAttribute,
    QNetworkRequest::SourceIsFromCacheAttribute,
    QNetworkRequest::HttpPipeliningWasUsedAttribute,
    QNetworkRequest::SpdyWasUsedAttribute,
    QNetworkRequest::Http2WasUsedAttribute,
    QNetworkRequest::OriginalContentLengthAttribute,
  };

  int defaultPort( const QUrl &url )
  {
    const QString scheme = url.scheme().toLower();
    if ( scheme == QLatin1String( "https" ) )
      return 443;
    if ( scheme == QLatin1String( "http" ) )
      return 80;
    return -1;
  }
}

bool VlmRedirectingReply::sameOrigin( const QUrl &a, const QUrl &b )
{
  // A missing port counts as the scheme's default, so https on a host equals https on the same
  // host with port 443, while http and https differ by scheme alone.
  return a.scheme().compare( b.scheme(), Qt::CaseInsensitive ) == 0
         && a.host().compare( b.host(), Qt::CaseInsensitive ) == 0
         && a.port( defaultPort( a ) ) == b.port( defaultPort( b ) );
}

VlmRedirectingReply::VlmRedirectingReply( QNetworkAccessManager::Operation op, const QNetworkRequest &request, QIODevice *outgoingData,
    QNetworkRequest::RedirectPolicy policy, const HopFactory &factory, QObject *parent )
  : QNetworkReply( parent )
  , mFactory( factory )
  , mRequest( request )
  , mOperation( op )
  , mPendingOperation( op )
  , mPolicy( policy )
  , mOrigin( request.url() )
  , mAuthorization( request.rawHeader( "Authorization" ) )
{
  setRequest( request );
  setUrl( request.url() );
  setOperation( op );
  open( QIODevice::ReadOnly );
  mRedirectsLeft = request.maximumRedirectsAllowed();
  if ( outgoingData )
  {
    // The body is copied to memory because a 307 or 308 must send it again, and a sequential
    // device cannot be rewound.
    mBody = outgoingData->readAll();
    mHasBody = true;
  }
  connect( this, &QNetworkReply::redirectAllowed, this, [this] {
    // The answer counts only while followRedirect() waits for one; a repeated signal, or one after
    // abort(), is ignored.
    if ( !mWaitingForUser || mDone )
      return;
    mWaitingForUser = false;
    mRequest = mPendingRequest;
    mOperation = mPendingOperation;
    startHop();
  } );
  startHop();
}

VlmRedirectingReply::~VlmRedirectingReply()
{
  if ( mHop )
  {
    disconnect( mHop, nullptr, this, nullptr );
    mHop->abort();
    mHop->deleteLater();
  }
}

void VlmRedirectingReply::startHop()
{
  if ( mHop )
  {
    disconnect( mHop, nullptr, this, nullptr );
    mHop->deleteLater();
  }
  // The changes below go to a copy: mRequest keeps its headers and TLS settings for later hops.
  QNetworkRequest hopRequest( mRequest );
  hopRequest.setAttribute( QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy );
  // The credentials go only to where the original request went.
  if ( sameOrigin( hopRequest.url(), mOrigin ) )
  {
    // With a chain from A to B and back to A, the header goes to A, is left out for B, and is sent
    // to A again.
    if ( !mAuthorization.isEmpty() )
      hopRequest.setRawHeader( "Authorization", mAuthorization );
  }
  else
  {
    // A null value removes the header. The client certificate and key below also identify the
    // user, so they are dropped for a foreign origin as well.
    hopRequest.setRawHeader( "Authorization", QByteArray() );
    QSslConfiguration ssl = hopRequest.sslConfiguration();
    if ( !ssl.localCertificate().isNull() || !ssl.privateKey().isNull() )
    {
      ssl.setLocalCertificate( QSslCertificate() );
      ssl.setPrivateKey( QSslKey() );
      hopRequest.setSslConfiguration( ssl );
    }
  }

  QBuffer *body = nullptr;
  const bool sendsBody = mHasBody && mOperation != QNetworkAccessManager::GetOperation
                         && mOperation != QNetworkAccessManager::HeadOperation;
  if ( sendsBody )
  {
    // Each hop reads from a fresh buffer, since the previous hop has already consumed its own.
    body = new QBuffer( this );
    body->setData( mBody );
    body->open( QIODevice::ReadOnly );
  }
  // Cleared before the new hop exists, so none of its data is readable until its headers show that
  // it is not a redirect.
  mHopIsFinal = false;
  mHop = mFactory( mOperation, hopRequest, body );
  if ( body )
  {
    if ( mHopBody )
      mHopBody->deleteLater();
    mHopBody = body;
  }
  if ( !mHop )
  {
    fail( QNetworkReply::ProtocolUnknownError, tr( "Protocol \"%1\" is unknown" ).arg( hopRequest.url().scheme() ) );
    return;
  }
  connect( mHop, &QNetworkReply::metaDataChanged, this, &VlmRedirectingReply::onHopMetaData );
  connect( mHop, &QNetworkReply::readyRead, this, [this] {
    if ( mHopIsFinal )
      emit readyRead();
  } );
  connect( mHop, &QNetworkReply::downloadProgress, this, [this]( qint64 received, qint64 total ) {
    if ( mHopIsFinal )
      emit downloadProgress( received, total );
  } );
  connect( mHop, &QNetworkReply::uploadProgress, this, &QNetworkReply::uploadProgress );
  connect( mHop, &QNetworkReply::sslErrors, this, [this]( const QList<QSslError> &errors ) {
    // whoever handles the errors calls this reply's ignoreSslErrors, which reaches the hop
    emit sslErrors( errors );
  } );
  connect( mHop, &QNetworkReply::encrypted, this, &QNetworkReply::encrypted );
  // Qt's replies report their end, failures to start included, from the event loop
  connect( mHop, &QNetworkReply::finished, this, &VlmRedirectingReply::onHopFinished );
}

bool VlmRedirectingReply::isRedirect( QNetworkReply *hop ) const
{
  // Under the manual policy a redirect is an ordinary final response, and the caller reads its
  // status and Location.
  if ( mPolicy == QNetworkRequest::ManualRedirectPolicy )
    return false;
  switch ( hop->attribute( QNetworkRequest::HttpStatusCodeAttribute ).toInt() )
  {
    case 301:
    case 302:
    case 303:
    case 305:
    case 307:
    case 308:
      // Without a Location there is nowhere to go, so the response is treated as final.
      return hop->hasRawHeader( "Location" );
    default:
      return false;
  }
}

void VlmRedirectingReply::onHopMetaData()
{
  if ( !mHop || mDone )
    return;
  // The headers of a redirect that will be followed are not shown; the reader sees only those of
  // the final response.
  if ( !isRedirect( mHop ) )
  {
    mHopIsFinal = true;
    copyMetaData();
    emit metaDataChanged();
  }
}

void VlmRedirectingReply::copyMetaData()
{
  if ( !mHop )
    return;
  setUrl( mHop->url() );
  // replace every header by the hop's
  const QList<QByteArray> old = rawHeaderList();
  // A null value removes the header, so none from an earlier copy remains when the hop does not
  // have it.
  for ( const QByteArray &name : old )
    setRawHeader( name, QByteArray() );
  const QList<QNetworkReply::RawHeaderPair> pairs = mHop->rawHeaderPairs();
  for ( const QNetworkReply::RawHeaderPair &pair : pairs )
    setRawHeader( pair.first, pair.second );
  for ( QNetworkRequest::Attribute attribute : sResponseAttributes )
    setAttribute( attribute, mHop->attribute( attribute ) );
}

void VlmRedirectingReply::onHopFinished()
{
  if ( !mHop || mDone || mHop->isRunning() )
    return;
  // A hop that failed is not followed even if it carries a redirect status; its error becomes this
  // reply's.
  if ( mHop->error() == QNetworkReply::NoError && isRedirect( mHop ) )
  {
    followRedirect();
    return;
  }
  mHopIsFinal = true;
  // Copied again here because a hop can fail before it has announced any headers.
  copyMetaData();
  if ( mHop->error() != QNetworkReply::NoError )
  {
    fail( mHop->error(), mHop->errorString() );
    return;
  }
  finishReply();
}

void VlmRedirectingReply::followRedirect()
{
  const int status = mHop->attribute( QNetworkRequest::HttpStatusCodeAttribute ).toInt();
  const QUrl current = mHop->url();
  // Location may be relative: "c" received from /a/b leads to /a/c on the same host.
  const QUrl target = current.resolved( QUrl::fromEncoded( mHop->rawHeader( "Location" ) ) );
  // the refused redirect's response is what the reply shows
  auto refuse = [this]( QNetworkReply::NetworkError code, const QString & message )
  {
    mHopIsFinal = true;
    copyMetaData();
    fail( code, message );
  };
  // The budget falls by one per followed redirect: with a maximum of 2, the third redirect is
  // refused.
  if ( mRedirectsLeft <= 0 )
    return refuse( QNetworkReply::TooManyRedirectsError, tr( "Too many redirects" ) );
  const QString scheme = target.scheme().toLower();
  if ( !target.isValid() || ( scheme != QLatin1String( "http" ) && scheme != QLatin1String( "https" ) ) )
    return refuse( QNetworkReply::ProtocolUnknownError, tr( "Unsupported redirect protocol" ) );
  // The comparison is with the current hop, not the first request: for http to https to http, the
  // last step is refused although the chain began with http.
  if ( mPolicy == QNetworkRequest::NoLessSafeRedirectPolicy
       && current.scheme().compare( QLatin1String( "https" ), Qt::CaseInsensitive ) == 0 && scheme == QLatin1String( "http" ) )
    return refuse( QNetworkReply::InsecureRedirectError, tr( "Insecure redirect" ) );
  // Each step must match the one before it, which keeps the whole chain on one origin.
  if ( mPolicy == QNetworkRequest::SameOriginRedirectPolicy && !sameOrigin( current, target ) )
    return refuse( QNetworkReply::InsecureRedirectError, tr( "Insecure redirect" ) );

  QNetworkAccessManager::Operation op = mOperation;
  // 307 and 308 repeat the request as it was; the others continue with a GET (a HEAD stays one)
  if ( status != 307 && status != 308 && op != QNetworkAccessManager::HeadOperation )
    op = QNetworkAccessManager::GetOperation;
  QNetworkRequest next( mRequest );
  next.setUrl( target );
  if ( op == QNetworkAccessManager::GetOperation && mOperation != QNetworkAccessManager::GetOperation )
  {
    // The GET has no body, so the headers that described it go, as does a custom verb, which
    // belonged to the earlier operation.
    next.setHeader( QNetworkRequest::ContentTypeHeader, QVariant() );
    next.setHeader( QNetworkRequest::ContentLengthHeader, QVariant() );
    next.setAttribute( QNetworkRequest::CustomVerbAttribute, QVariant() );
  }
  --mRedirectsLeft;
  next.setMaximumRedirectsAllowed( mRedirectsLeft );
  if ( mPolicy == QNetworkRequest::UserVerifiedRedirectPolicy )
  {
    // The pending state is complete before the signal is emitted, so a slot may answer with
    // redirectAllowed() at once. mRequest stays unchanged until then.
    mPendingRequest = next;
    mPendingOperation = op;
    mWaitingForUser = true;
    emit redirected( target );
    return;
  }
  mRequest = next;
  mOperation = op;
  emit redirected( target );
  // A slot connected to redirected() may have called abort(), and no further hop may start after
  // that.
  if ( !mDone )
    startHop();
}

void VlmRedirectingReply::fail( QNetworkReply::NetworkError code, const QString &message )
{
  if ( mDone )
    return;
  // The error is set before either signal, so slots of errorOccurred() and finished() can both
  // read it.
  setError( code, message );
  emit errorOccurred( code );
  finishReply();
}

void VlmRedirectingReply::finishReply()
{
  if ( mDone )
    return;
  // Set before finished() is emitted, so a slot that calls abort() or close() does not end the
  // reply twice.
  mDone = true;
  setFinished( true );
  emit finished();
}

void VlmRedirectingReply::abort()
{
  if ( mDone )
    return;
  if ( mHop )
  {
    // The hop's own abort() emits finished(); still connected, it would enter onHopFinished() and
    // report the end from there.
    disconnect( mHop, nullptr, this, nullptr );
    mHop->abort();
  }
  // Data still held by the hop is no longer readable after a cancellation; readData() then returns
  // -1.
  mHopIsFinal = false;
  fail( QNetworkReply::OperationCanceledError, tr( "Operation canceled" ) );
}

void VlmRedirectingReply::close()
{
  // On a finished reply abort() does nothing, so only the device is closed.
  abort();
  QNetworkReply::close();
}

qint64 VlmRedirectingReply::bytesAvailable() const
{
  // The base class counts what QIODevice has already buffered; the hop's unread bytes are added
  // only once it is the final one.
  return QNetworkReply::bytesAvailable() + ( mHop && mHopIsFinal ? mHop->bytesAvailable() : 0 );
}

qint64 VlmRedirectingReply::readData( char *data, qint64 maxlen )
{
  // 0 means nothing yet, as during a redirect, and -1 means the end, so a reader does not take a
  // pause between hops for the end of the data.
  if ( !mHop || !mHopIsFinal )
    return mDone ? -1 : 0;
  const qint64 n = mHop->read( data, maxlen );
  // An empty read from the hop is the end only when the reply is done; before that, more may
  // arrive.
  if ( n == 0 && mDone )
    return -1;
  return n;
}

void VlmRedirectingReply::setReadBufferSize( qint64 size )
{
  QNetworkReply::setReadBufferSize( size );
  if ( mHop )
    mHop->setReadBufferSize( size );
}

void VlmRedirectingReply::ignoreSslErrors()
{
  if ( mHop )
    mHop->ignoreSslErrors();
}

void VlmRedirectingReply::ignoreSslErrorsImplementation( const QList<QSslError> &errors )
{
  if ( mHop )
    mHop->ignoreSslErrors( errors );
}

void VlmRedirectingReply::setSslConfigurationImplementation( const QSslConfiguration &configuration )
{
  // Stored in mRequest too, because followRedirect() copies the next request from it.
  mRequest.setSslConfiguration( configuration );
  if ( mHop )
    mHop->setSslConfiguration( configuration );
}

void VlmRedirectingReply::sslConfigurationImplementation( QSslConfiguration &configuration ) const
{
  // The live hop knows the negotiated state, such as the peer certificate; the request's
  // configuration serves when there is no hop.
  configuration = mHop ? mHop->sslConfiguration() : mRequest.sslConfiguration();
}
