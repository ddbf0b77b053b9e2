/*
 * Turns server errors into XML bodies with their content type. The base class wraps what() in a
 * single element, while VlmOgcServiceException builds a service exception report from its own
 * fields. As formatResponse() is virtual, a caller holding a VlmServerException reference gets the
 * form that fits the actual type. The HTTP status is not in either document and has to be read
 * from responseCode().
 */
#include "vlmserverexception.h"

#include "vlmxmlutils.h"

#include <QDomDocument>

VlmServerException::VlmServerException( const QString &message, int responseCode )
  : VlmException( message )
  , mResponseCode( responseCode )
{
}

// The previous value of responseFormat is ignored and overwritten.
QByteArray VlmServerException::formatResponse( QString &responseFormat ) const
{
  QDomDocument doc;
  const QDomNode header = doc.createProcessingInstruction( QStringLiteral( "xml" ), QStringLiteral( "version=\"1.0\" encoding=\"UTF-8\"" ) );
  doc.appendChild( header );
  QDomElement root = doc.createElement( QStringLiteral( "ServerException" ) );
  doc.appendChild( root );
  // As a text node, the message is not parsed as markup.
  root.appendChild( doc.createTextNode( what() ) );
  responseFormat = QStringLiteral( "text/xml; charset=utf-8" );
  // the same report gives the same bytes in every process (QtXml's attribute order does not)
  return VlmXmlUtils::toByteArray( doc, 1 );
}

VlmOgcServiceException::VlmOgcServiceException( const QString &code, const QString &message, const QString &locator,
    int responseCode, const QString &version )
  : VlmServerException( message, responseCode )
  , mCode( code )
  , mMessage( message )
  , mLocator( locator )
  , mVersion( version )
{
}

// Code "InvalidParameterValue" with locator "LAYERS" gives a ServiceException element with both
// attributes and the message as its text.
QByteArray VlmOgcServiceException::formatResponse( QString &responseFormat ) const
{
  QDomDocument doc;
  const QDomNode header = doc.createProcessingInstruction( QStringLiteral( "xml" ), QStringLiteral( "version=\"1.0\" encoding=\"UTF-8\"" ) );
  doc.appendChild( header );
  QDomElement root = doc.createElement( QStringLiteral( "ServiceExceptionReport" ) );
  root.setAttribute( QStringLiteral( "version" ), mVersion );
  root.setAttribute( QStringLiteral( "xmlns" ), QStringLiteral( "http://www.opengis.net/ogc" ) );
  doc.appendChild( root );
  QDomElement elem = doc.createElement( QStringLiteral( "ServiceException" ) );
  elem.setAttribute( QStringLiteral( "code" ), mCode );
  // The locator attribute is left out when there is none, whereas code is written even if empty.
  if ( !mLocator.isEmpty() )
    elem.setAttribute( QStringLiteral( "locator" ), mLocator );
  elem.appendChild( doc.createTextNode( mMessage ) );
  root.appendChild( elem );
  responseFormat = QStringLiteral( "text/xml; charset=utf-8" );
  // the same report gives the same bytes in every process (QtXml's attribute order does not)
  return VlmXmlUtils::toByteArray( doc, 1 );
}
