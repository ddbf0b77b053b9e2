/*
 * Stores an expression and its enabled flag in one XML element, the expression as text and the
 * flag as an attribute, so the text is written even when the flag is off.
 */
#include "vlmoptionalexpression.h"

#include <QDomDocument>
#include <QDomElement>
#include <QDomText>

VlmOptionalExpression::VlmOptionalExpression( const VlmExpression &expression )
  : VlmOptional<VlmExpression>( expression )
{
}

VlmOptionalExpression::VlmOptionalExpression( const VlmExpression &expression, bool enabled )
  : VlmOptional<VlmExpression>( expression, enabled )
{
}

void VlmOptionalExpression::writeXml( QDomElement &element )
{
  // the element may belong to no document yet; a text node needs one to be created from
  QDomDocument doc = element.ownerDocument();
  const QDomText text = doc.createTextNode( data().expression() );
  // Adds to the element's existing content, and readXml() takes the whole text, so pass an element
  // without text.
  element.appendChild( text );
  element.setAttribute( QStringLiteral( "enabled" ), enabled() ? QStringLiteral( "1" ) : QStringLiteral( "0" ) );
}

void VlmOptionalExpression::readXml( const QDomElement &element )
{
  // A missing or non-numeric attribute converts to 0 and reads as disabled.
  setEnabled( element.attribute( QStringLiteral( "enabled" ) ).toInt() );
  setData( VlmExpression( element.text() ) );
}
