/*
 * Collects a response in memory in two stages: writes land in mBuffer, and flush() appends them to
 * mBody and empties the buffer. The first flush also marks the headers as sent, after which the
 * header and status setters and sendError() change nothing. finish() takes effect once and ends
 * with a flush of its own.
 */
#include "vlmbufferserverresponse.h"
#include "vlmserverlogger.h"

VlmBufferServerResponse::VlmBufferServerResponse()
{
  mBuffer.open( QIODevice::ReadWrite );
}

void VlmBufferServerResponse::setHeader( const QString &key, const QString &value )
{
  if ( mHeadersSent )
  {
    VlmServerLogger::instance()->logMessage( QStringLiteral( "Cannot set a header: the headers were sent" ), QStringLiteral( "Server" ), Velm::Warning );
    return;
  }
  mHeaders.insert( key, value );
}

void VlmBufferServerResponse::removeHeader( const QString &key )
{
  if ( !mHeadersSent )
    mHeaders.remove( key );
}

QString VlmBufferServerResponse::header( const QString &key ) const
{
  return mHeaders.value( key );
}

void VlmBufferServerResponse::setStatusCode( int code )
{
  if ( mHeadersSent )
  {
    VlmServerLogger::instance()->logMessage( QStringLiteral( "Cannot set the status code: the headers were sent" ), QStringLiteral( "Server" ), Velm::Warning );
    return;
  }
  mStatusCode = code;
}

void VlmBufferServerResponse::sendError( int code, const QString &message )
{
  if ( mHeadersSent )
  {
    VlmServerLogger::instance()->logMessage( QStringLiteral( "Cannot send an error: the headers were sent" ), QStringLiteral( "Server" ), Velm::Warning );
    return;
  }
  mStatusCode = code;
  // Clearing has to come before setHeader(), or it would drop the new Content-Type along with the
  // old headers.
  clear();
  setHeader( QStringLiteral( "Content-Type" ), QStringLiteral( "text/plain; charset=utf-8" ) );
  write( message );
  finish();
}

void VlmBufferServerResponse::finish()
{
  if ( mFinished )
    return;
  // The length is worked out before flush() marks the headers as sent; after an earlier flush it
  // is left out.
  if ( !mHeadersSent && !mHeaders.contains( QStringLiteral( "Content-Length" ) ) )
    mHeaders.insert( QStringLiteral( "Content-Length" ), QString::number( mBody.size() + mBuffer.size() ) );
  flush();
  mFinished = true;
}

void VlmBufferServerResponse::flush()
{
  mHeadersSent = true;
  mBody.append( mBuffer.data() );
  truncate();
}

void VlmBufferServerResponse::clear()
{
  mHeaders.clear();
  truncate();
}

QByteArray VlmBufferServerResponse::data() const
{
  return mBuffer.data();
}

void VlmBufferServerResponse::truncate()
{
  // QBuffer ignores setData() while it is open, so it is closed first and then reopened for
  // further writes.
  mBuffer.close();
  mBuffer.setData( QByteArray() );
  mBuffer.open( QIODevice::ReadWrite );
}
