/*
 * Holds a request in two views that must agree: the URL and the parameters parsed from its query.
 * Replacing the URL parses the parameters afresh, while adding or removing a parameter updates the
 * parsed set and then writes the changed query back into the URL. Headers are kept apart from
 * both.
 */
#include "vlmserverrequest.h"

#include <QUrlQuery>

VlmServerRequest::VlmServerRequest( const QString &url, Method method, const Headers &headers )
  : VlmServerRequest( QUrl( url ), method, headers )
{
}

VlmServerRequest::VlmServerRequest( const QUrl &url, Method method, const Headers &headers )
  : mMethod( method )
  , mHeaders( headers )
{
  setUrl( url );
}

QString VlmServerRequest::methodToString( Method method )
{
  switch ( method )
  {
    case HeadMethod:
      return QStringLiteral( "HEAD" );
    case PutMethod:
      return QStringLiteral( "PUT" );
    case GetMethod:
      return QStringLiteral( "GET" );
    case PostMethod:
      return QStringLiteral( "POST" );
    case DeleteMethod:
      return QStringLiteral( "DELETE" );
  }
  return QString();
}

QUrl VlmServerRequest::url() const
{
  return mUrl;
}

void VlmServerRequest::setUrl( const QUrl &url )
{
  mUrl = url;
  mParams.load( QUrlQuery( url ) );
}

void VlmServerRequest::setParameter( const QString &key, const QString &value )
{
  mParams.add( key, value );
  QUrlQuery query( mUrl );
  query.removeAllQueryItems( key );
  // The percent sign is escaped first; done later, it would escape again the signs that the other
  // two replacements insert. The value "50%&up" goes into the query as "50%25%26up".
  query.addQueryItem( key, QString( value ).replace( '%', QLatin1String( "%25" ) ).replace( '+', QLatin1String( "%2B" ) ).replace( '&', QLatin1String( "%26" ) ) );
  mUrl.setQuery( query );
}

QString VlmServerRequest::parameter( const QString &key ) const
{
  return mParams.value( key );
}

void VlmServerRequest::removeParameter( const QString &key )
{
  mParams.remove( key );
  QUrlQuery query( mUrl );
  // queryItems() returns a copy, so removing from the query inside the loop is allowed. Keys that
  // differ in case, such as "map" and "MAP", both go.
  for ( const auto &item : query.queryItems() )
  {
    if ( item.first.compare( key, Qt::CaseInsensitive ) == 0 )
      query.removeAllQueryItems( item.first );
  }
  mUrl.setQuery( query );
}

QString VlmServerRequest::header( const QString &name ) const
{
  // An exact match wins; the scan that ignores case runs only when there is none.
  auto it = mHeaders.constFind( name );
  if ( it != mHeaders.constEnd() )
    return it.value();
  for ( it = mHeaders.constBegin(); it != mHeaders.constEnd(); ++it )
  {
    if ( it.key().compare( name, Qt::CaseInsensitive ) == 0 )
      return it.value();
  }
  return QString();
}

void VlmServerRequest::setHeader( const QString &name, const QString &value )
{
  mHeaders.insert( name, value );
}

void VlmServerRequest::removeHeader( const QString &name )
{
  mHeaders.remove( name );
}

QByteArray VlmServerRequest::data() const
{
  return QByteArray();
}
