/*
 * Writes bodies and exception documents through the device that io() returns; without a device the
 * bytes are dropped and the counting overloads return 0. The exception overload formats its
 * document first, then either replaces the response or, once the headers are out, appends to it.
 */
#include "vlmserverresponse.h"
#include "vlmserverexception.h"

void VlmServerResponse::write( const QString &data )
{
  QIODevice *device = io();
  if ( device )
    device->write( data.toUtf8() );
}

qint64 VlmServerResponse::write( const QByteArray &byteArray )
{
  QIODevice *device = io();
  return device ? device->write( byteArray ) : 0;
}

qint64 VlmServerResponse::write( const char *data, qint64 maxsize )
{
  QIODevice *device = io();
  return device && data ? device->write( data, maxsize ) : 0;
}

qint64 VlmServerResponse::write( const char *data )
{
  QIODevice *device = io();
  return device && data ? device->write( data ) : 0;
}

void VlmServerResponse::write( const VlmServerException &ex )
{
  QString responseFormat;
  const QByteArray doc = ex.formatResponse( responseFormat );
  if ( headersSent() )
  {
    // the status can no longer change: the document is appended to what was sent
    write( doc );
    return;
  }
  // Clearing comes before the status code, the content type and the document are set, so that it
  // cannot undo them.
  clear();
  setStatusCode( ex.responseCode() );
  if ( !responseFormat.isEmpty() )
    setHeader( QStringLiteral( "Content-Type" ), responseFormat );
  write( doc );
}
