/*
 * Builds the XML shared by all form elements: the subclass supplies the tag name, the common
 * attributes are set, then saveConfiguration() adds the subclass's own data.
 */
#include "vlmattributeeditorelement.h"

QDomElement VlmAttributeEditorElement::toDomElement( QDomDocument &doc ) const
{
  QDomElement elem = doc.createElement( typeIdentifier() );
  elem.setAttribute( QStringLiteral( "name" ), mName );
  elem.setAttribute( QStringLiteral( "showLabel" ), mShowLabel ? 1 : 0 );
  saveConfiguration( elem );
  return elem;
}

bool VlmAttributeEditorElement::showLabel() const
{
  return mShowLabel;
}

void VlmAttributeEditorElement::setShowLabel( bool showLabel )
{
  mShowLabel = showLabel;
}
