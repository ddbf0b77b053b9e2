/*
 * Resolves, copies and saves a form element that refers to a relation. The id is known from
 * construction, while the relation itself may stay unset until init() looks it up, so saving has
 * to work in both states.
 */
#include "vlmattributeeditorrelation.h"
#include "vlmrelationmanager.h"

bool VlmAttributeEditorRelation::init( VlmRelationManager *relManager )
{
  if ( !relManager )
    return false;
  // A failed lookup replaces any earlier relation with the invalid result, but mRelationId is
  // kept, so init() can be called again.
  mRelation = relManager->relation( mRelationId );
  return mRelation.isValid();
}

VlmAttributeEditorElement *VlmAttributeEditorRelation::clone( VlmAttributeEditorElement *parent ) const
{
  VlmAttributeEditorRelation *element = new VlmAttributeEditorRelation( name(), mRelationId, parent );
  // The constructor used above takes only the id, so a resolved relation must be copied or the
  // clone would need its own init().
  element->mRelation = mRelation;
  element->mShowLinkButton = mShowLinkButton;
  element->mShowUnlinkButton = mShowUnlinkButton;
  element->mShowLabel = mShowLabel;
  return element;
}

bool VlmAttributeEditorRelation::showLinkButton() const
{
  return mShowLinkButton;
}

void VlmAttributeEditorRelation::setShowLinkButton( bool showLinkButton )
{
  mShowLinkButton = showLinkButton;
}

bool VlmAttributeEditorRelation::showUnlinkButton() const
{
  return mShowUnlinkButton;
}

void VlmAttributeEditorRelation::setShowUnlinkButton( bool showUnlinkButton )
{
  mShowUnlinkButton = showUnlinkButton;
}

void VlmAttributeEditorRelation::saveConfiguration( QDomElement &elem ) const
{
  // Falls back to the stored id so that an unresolved element doesn't lose its reference on
  // saving.
  elem.setAttribute( QStringLiteral( "relation" ), mRelation.isValid() ? mRelation.id() : mRelationId );
  elem.setAttribute( QStringLiteral( "showLinkButton" ), mShowLinkButton ? 1 : 0 );
  elem.setAttribute( QStringLiteral( "showUnlinkButton" ), mShowUnlinkButton ? 1 : 0 );
}

QString VlmAttributeEditorRelation::typeIdentifier() const
{
  return QStringLiteral( "attributeEditorRelation" );
}
