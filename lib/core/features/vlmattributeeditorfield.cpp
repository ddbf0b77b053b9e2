/*
 * Copies and saves a form element that refers to its field by name and index; the base class
 * writes the name, this class adds the index.
 */
#include "vlmattributeeditorfield.h"

VlmAttributeEditorElement *VlmAttributeEditorField::clone( VlmAttributeEditorElement *parent ) const
{
  VlmAttributeEditorField *element = new VlmAttributeEditorField( name(), mIdx, parent );
  element->mShowLabel = mShowLabel;
  return element;
}

void VlmAttributeEditorField::saveConfiguration( QDomElement &elem ) const
{
  elem.setAttribute( QStringLiteral( "index" ), mIdx );
}

QString VlmAttributeEditorField::typeIdentifier() const
{
  return QStringLiteral( "attributeEditorField" );
}
