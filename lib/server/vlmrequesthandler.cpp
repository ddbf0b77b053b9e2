/*
 * Forwards calls to one request and one response, so that filters can work on both through a
 * single object. Its own state is small: the parameters that parseInput() picks out and a flag
 * that tells whether a service exception was recorded. parseInput() has to run before format()
 * returns anything useful.
 */
#include "vlmrequesthandler.h"
#include "vlmserverexception.h"
#include "vlmserverrequest.h"
#include "vlmserverresponse.h"

#include <QUrlQuery>

VlmRequestHandler::VlmRequestHandler( VlmServerRequest &request, VlmServerResponse &response )
  : mRequest( request )
  , mResponse( response )
{
}

void VlmRequestHandler::parseInput()
{
  if ( mRequest.method() == VlmServerRequest::PostMethod
       && mRequest.header( QStringLiteral( "Content-Type" ) ).startsWith( QLatin1String( "application/x-www-form-urlencoded" ), Qt::CaseInsensitive ) )
  {
    const QByteArray body = mRequest.data();
    // a form body holds text; one with bytes that are not text is not read as parameters
    if ( !body.contains( '\0' ) )
    {
      QString text = QString::fromUtf8( body );
      // Plus signs become spaces before percent-decoding, so an encoded plus survives: A+B%2BC is
      // read as "A B+C".
      text.replace( '+', ' ' );
      const QUrlQuery query( text );
      for ( const auto &item : query.queryItems( QUrl::FullyDecoded ) )
        mRequest.setParameter( item.first, item.second );
    }
  }
  // Read after the form body, so that parameters sent there count as well. These are snapshots: a
  // later setParameter() does not change what format() returns.
  mFormat = mRequest.parameter( QStringLiteral( "FORMAT" ) );
  mService = mRequest.parameter( QStringLiteral( "SERVICE" ) );
  mInfoFormat = mRequest.parameter( QStringLiteral( "INFO_FORMAT" ) );
}

void VlmRequestHandler::setResponseHeader( const QString &name, const QString &value ) { mResponse.setHeader( name, value ); }
void VlmRequestHandler::removeResponseHeader( const QString &name ) { mResponse.removeHeader( name ); }
QString VlmRequestHandler::responseHeader( const QString &name ) const { return mResponse.header( name ); }
QMap<QString, QString> VlmRequestHandler::responseHeaders() const { return mResponse.headers(); }
void VlmRequestHandler::setRequestHeader( const QString &name, const QString &value ) { mRequest.setHeader( name, value ); }
void VlmRequestHandler::removeRequestHeader( const QString &name ) { mRequest.removeHeader( name ); }
QString VlmRequestHandler::requestHeader( const QString &name ) const { return mRequest.header( name ); }
QMap<QString, QString> VlmRequestHandler::requestHeaders() const { return mRequest.headers(); }
bool VlmRequestHandler::headersSent() const { return mResponse.headersSent(); }

void VlmRequestHandler::setServiceException( const VlmServerException &ex )
{
  // Nothing resets this flag, not even clear(). The server reads it to decide whether a service
  // still runs, so a filter that sets an exception in requestReady() keeps the service from being
  // executed.
  mExceptionRaised = true;
  mResponse.write( ex );
}

void VlmRequestHandler::clear() { mResponse.clear(); }
// Unlike clear(), this leaves the headers in place.
void VlmRequestHandler::clearBody() { mResponse.truncate(); }
void VlmRequestHandler::appendBody( const QByteArray &body ) { mResponse.write( body ); }
// With a VlmBufferServerResponse this is only the content not yet flushed; what sendResponse() has
// moved out no longer shows here.
QByteArray VlmRequestHandler::body() const { return mResponse.data(); }
QByteArray VlmRequestHandler::data() const { return mRequest.data(); }
QString VlmRequestHandler::url() const { return mRequest.url().toString(); }
void VlmRequestHandler::setStatusCode( int code ) { mResponse.setStatusCode( code ); }
int VlmRequestHandler::statusCode() const { return mResponse.statusCode(); }
// Flushes without finishing, so more content can follow, but a buffered response accepts no header
// or status changes from then on.
void VlmRequestHandler::sendResponse() { mResponse.flush(); }
QMap<QString, QString> VlmRequestHandler::parameterMap() const { return mRequest.parameters(); }
void VlmRequestHandler::setParameter( const QString &key, const QString &value ) { mRequest.setParameter( key, value ); }
QString VlmRequestHandler::parameter( const QString &key ) const { return mRequest.parameter( key ); }
void VlmRequestHandler::removeParameter( const QString &key ) { mRequest.removeParameter( key ); }
