/*
 * Copies and saves a form element that carries QML source, which is held as a plain string and not
 * checked or run here.
 */
#include "vlmattributeeditorqmlelement.h"

VlmAttributeEditorElement *VlmAttributeEditorQmlElement::clone( VlmAttributeEditorElement *parent ) const
{
  VlmAttributeEditorQmlElement *element = new VlmAttributeEditorQmlElement( name(), parent );
  element->setQmlCode( mQmlCode );
  element->mShowLabel = mShowLabel;
  return element;
}

QString VlmAttributeEditorQmlElement::qmlCode() const
{
  return mQmlCode;
}

void VlmAttributeEditorQmlElement::setQmlCode( const QString &qmlCode )
{
  mQmlCode = qmlCode;
}

void VlmAttributeEditorQmlElement::saveConfiguration( QDomElement &elem ) const
{
  QDomDocument doc = elem.ownerDocument();
  // The code is stored as a text node, so characters such as < and & are escaped when the document
  // is serialized.
  elem.appendChild( doc.createTextNode( mQmlCode ) );
}

QString VlmAttributeEditorQmlElement::typeIdentifier() const
{
  return QStringLiteral( "attributeEditorQmlElement" );
}
