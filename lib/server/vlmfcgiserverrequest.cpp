#include "vlmfcgiserverrequest.h"

#include <QProcessEnvironment>
#include <QUrlQuery>

#include <cstdio>

namespace
{
  QString headerName( const QString &var )
  {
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
  if ( portOk && port != ( secure ? 443 : 80 ) )
    url.setPort( port );

  QUrl original = url;
  const QString requestUri = env.value( QStringLiteral( "REQUEST_URI" ) );
  if ( !requestUri.isEmpty() )
  {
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
    if ( !lengthOk || length < 0 || length > MAX_BODY_SIZE )
      mHasError = true;
    else if ( length > 0 )
    {
      mData.resize( static_cast<int>( length ) );
      const size_t read = std::fread( mData.data(), 1, static_cast<size_t>( length ), stdin );
      if ( read != static_cast<size_t>( length ) )
      {
        mHasError = true;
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
