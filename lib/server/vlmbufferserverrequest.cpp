/*
 * Builds a request whose body is a copy of the caller's bytes, and stays empty when the data
 * pointer is null.
 */
#include "vlmbufferserverrequest.h"

VlmBufferServerRequest::VlmBufferServerRequest( const QString &url, Method method, const Headers &headers, QByteArray *data )
  : VlmBufferServerRequest( QUrl( url ), method, headers, data )
{
}

VlmBufferServerRequest::VlmBufferServerRequest( const QUrl &url, Method method, const Headers &headers, QByteArray *data )
  : VlmServerRequest( url, method, headers )
{
  if ( data )
    mData = *data;
}
