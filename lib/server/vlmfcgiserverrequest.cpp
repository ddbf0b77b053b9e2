/*
 * Turns the CGI environment and standard input into a request, all within the constructor. Two
 * URLs are built: one from REQUEST_URI, which url() reports, and one with QUERY_STRING as its
 * query, which goes to the base class. Problems with the method or the body do not throw; they set
 * mHasError, which the caller has to check before it uses the request.
 */
#include "vlmfcgiserverrequest.h"

#include <QProcessEnvironment>
#include <QUrlQuery>

#include <QElapsedTimer>

#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <unistd.h>

namespace
{
  /**
   * Reads up to \a length bytes of standard input into \a data, waiting at most
   * BODY_TIMEOUT_MS in all: a peer that sends less than it announced and keeps the connection
   * open does not hold the request forever. Returns the bytes read.
   */
  size_t readBody( char *data, size_t length )
  {
    const int fd = fileno( stdin );
    QElapsedTimer timer;
    timer.start();
    size_t done = 0;
    while ( done < length )
    {
      // The time left is recomputed on each pass, so the limit covers the whole body: after 3000
      // ms of the 10000, the next poll waits at most 7000.
      const qint64 left = VlmFcgiServerRequest::BODY_TIMEOUT_MS - timer.elapsed();
      if ( left <= 0 )
        break;
      pollfd p { fd, POLLIN, 0 };
      const int ready = ::poll( &p, 1, static_cast<int>( left ) );
      // An interrupted wait is no failure; the loop tries again with whatever time remains.
      if ( ready < 0 && errno == EINTR )
        continue;
      if ( ready <= 0 )
        break; // an error, or the time is up
      const ssize_t n = ::read( fd, data + done, length - done );
      if ( n < 0 && ( errno == EINTR || errno == EAGAIN ) )
        continue;
      if ( n <= 0 )
        break; // the end of the input
      done += static_cast<size_t>( n );
    }
    return done;
  }

  QString headerName( const QString &var )
  {
    // ACCEPT_LANGUAGE becomes Accept-Language. Skipping empty parts matters because w[0] below
    // needs at least one character, which a doubled underscore would not give.
    QStringList words = var.toLower().split( '_', Qt::SkipEmptyParts );
    for ( QString &w : words )
      w[0] = w[0].toUpper();
    return words.join( '-' );
  }
}

VlmFcgiServerRequest::VlmFcgiServerRequest()
{
  const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

  const QString https = env.value( QStringLiteral( "HTTPS" ) ).toLower();
  const bool secure = https == QLatin1String( "on" ) || https == QLatin1String( "1" );
  QUrl url;
  url.setScheme( secure ? QStringLiteral( "https" ) : QStringLiteral( "http" ) );
  url.setHost( env.value( QStringLiteral( "SERVER_NAME" ), QStringLiteral( "localhost" ) ) );
  bool portOk = false;
  const int port = env.value( QStringLiteral( "SERVER_PORT" ) ).toInt( &portOk );
  // The scheme's default port is left out, so https on 443 shows no port while https on 8443 does.
  if ( portOk && port != ( secure ? 443 : 80 ) )
    url.setPort( port );

  QUrl original = url;
  const QString requestUri = env.value( QStringLiteral( "REQUEST_URI" ) );
  if ( !requestUri.isEmpty() )
  {
    // The path is the same in both URLs, but the query may differ: a front end that rewrites the
    // request can put a MAP into QUERY_STRING that REQUEST_URI lacks.
    const QUrl uri( requestUri );
    original.setPath( uri.path() );
    original.setQuery( uri.query() );
    url.setPath( uri.path() );
  }
  else
  {
    url.setPath( env.value( QStringLiteral( "SCRIPT_NAME" ) ) + env.value( QStringLiteral( "PATH_INFO" ) ) );
    original.setPath( url.path() );
  }
  const QString queryString = env.value( QStringLiteral( "QUERY_STRING" ) );
  url.setQuery( queryString );
  if ( requestUri.isEmpty() )
    original.setQuery( queryString );
  mOriginalUrl = original;

  const QString method = env.value( QStringLiteral( "REQUEST_METHOD" ), QStringLiteral( "GET" ) ).toUpper();
  // An unknown method leaves this at GET with the error flag set, so no body is read for it.
  Method m = GetMethod;
  if ( method == QLatin1String( "GET" ) )
    m = GetMethod;
  else if ( method == QLatin1String( "POST" ) )
    m = PostMethod;
  else if ( method == QLatin1String( "PUT" ) )
    m = PutMethod;
  else if ( method == QLatin1String( "HEAD" ) )
    m = HeadMethod;
  else if ( method == QLatin1String( "DELETE" ) )
    m = DeleteMethod;
  else
    mHasError = true;
  setMethod( m );

  for ( const QString &key : env.keys() )
  {
    if ( key.startsWith( QLatin1String( "HTTP_" ) ) )
      setHeader( headerName( key.mid( 5 ) ), env.value( key ) );
  }
  if ( env.contains( QStringLiteral( "CONTENT_TYPE" ) ) )
    setHeader( QStringLiteral( "Content-Type" ), env.value( QStringLiteral( "CONTENT_TYPE" ) ) );

  if ( m == PostMethod || m == PutMethod )
  {
    bool lengthOk = false;
    const qint64 length = env.value( QStringLiteral( "CONTENT_LENGTH" ) ).toLongLong( &lengthOk );
    // A missing, malformed, negative or too large length is refused before anything is allocated;
    // an accepted one fits the int that resize() takes.
    if ( !lengthOk || length < 0 || length > MAX_BODY_SIZE )
      mHasError = true;
    else if ( length > 0 )
    {
      mData.resize( static_cast<int>( length ) );
      const size_t read = readBody( mData.data(), static_cast<size_t>( length ) );
      if ( read != static_cast<size_t>( length ) )
      {
        mHasError = true;
        // Cuts off the part of the buffer that was never filled, so data() holds just the bytes
        // that arrived.
        mData.resize( static_cast<int>( read ) );
      }
    }
    else
      mData = QByteArray( "" );
  }

  setUrl( url );
}

QUrl VlmFcgiServerRequest::url() const
{
  return mOriginalUrl.isEmpty() ? VlmServerRequest::url() : mOriginalUrl;
}
