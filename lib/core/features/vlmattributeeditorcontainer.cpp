/*
 * Keeps a tree of form elements in which a container owns its direct children through raw
 * pointers. Searching, cloning and saving walk the tree by recursion, with each nested container
 * handling its own children. Pointers obtained from children() or findElements() stay owned by the
 * tree and dangle once clear() or the destructor has deleted their targets.
 */
#include "vlmattributeeditorcontainer.h"

// Unlike clone(), which is given a new parent, the copy records the same parent as the original.
VlmAttributeEditorContainer::VlmAttributeEditorContainer( const VlmAttributeEditorContainer &other )
  : VlmAttributeEditorElement( other.mType, other.mName, other.mParent )
  , mIsGroupBox( other.mIsGroupBox )
  , mColumnCount( other.mColumnCount )
  , mVisibilityExpression( other.mVisibilityExpression )
{
  // Set in the body because a base class member can't appear in this class's initializer list.
  mShowLabel = other.mShowLabel;
  // the copy owns copies of the children: two containers never delete the same child
  for ( VlmAttributeEditorElement *child : other.mChildren )
    mChildren.append( child->clone( this ) );
}

VlmAttributeEditorContainer::~VlmAttributeEditorContainer()
{
  qDeleteAll( mChildren );
}

void VlmAttributeEditorContainer::addChildElement( VlmAttributeEditorElement *element )
{
  // Holding itself or the same child twice would lead to a double deletion in the destructor. An
  // ignored element stays with the caller.
  if ( !element || element == this || mChildren.contains( element ) )
    return;
  mChildren.append( element );
}

// With children a (field), B (container holding field b) and c (field), AeTypeField gives a, b, c.
// This container is never part of its own result.
QList<VlmAttributeEditorElement *> VlmAttributeEditorContainer::findElements( AttributeEditorType type ) const
{
  QList<VlmAttributeEditorElement *> results;
  for ( VlmAttributeEditorElement *elem : mChildren )
  {
    if ( elem->type() == type )
      results.append( elem );
    if ( elem->type() == AeTypeContainer )
    {
      if ( VlmAttributeEditorContainer *cont = dynamic_cast<VlmAttributeEditorContainer *>( elem ) )
        results += cont->findElements( type );
    }
  }
  return results;
}

void VlmAttributeEditorContainer::clear()
{
  qDeleteAll( mChildren );
  // qDeleteAll() leaves the pointers in the list, so without this the destructor would delete them
  // again.
  mChildren.clear();
}

// Looks at direct children only; false means that nothing was removed and ownership hasn't moved.
bool VlmAttributeEditorContainer::takeChildElement( VlmAttributeEditorElement *element )
{
  return mChildren.removeAll( element ) > 0;
}

void VlmAttributeEditorContainer::setName( const QString &name )
{
  mName = name;
}

int VlmAttributeEditorContainer::columnCount() const
{
  return mColumnCount;
}

void VlmAttributeEditorContainer::setColumnCount( int columnCount )
{
  mColumnCount = columnCount;
}

VlmAttributeEditorElement *VlmAttributeEditorContainer::clone( VlmAttributeEditorElement *parent ) const
{
  VlmAttributeEditorContainer *element = new VlmAttributeEditorContainer( name(), parent );
  for ( VlmAttributeEditorElement *child : qAsConst( mChildren ) )
    element->addChildElement( child->clone( element ) );
  element->mIsGroupBox = mIsGroupBox;
  element->mColumnCount = mColumnCount;
  element->mVisibilityExpression = mVisibilityExpression;
  element->mShowLabel = mShowLabel;
  return element;
}

VlmOptionalExpression VlmAttributeEditorContainer::visibilityExpression() const
{
  return mVisibilityExpression;
}

void VlmAttributeEditorContainer::setVisibilityExpression( const VlmOptionalExpression &visibilityExpression )
{
  mVisibilityExpression = visibilityExpression;
}

void VlmAttributeEditorContainer::saveConfiguration( QDomElement &elem ) const
{
  elem.setAttribute( QStringLiteral( "columnCount" ), mColumnCount );
  elem.setAttribute( QStringLiteral( "groupBox" ), isGroupBox() ? 1 : 0 );
  elem.setAttribute( QStringLiteral( "visibilityExpressionEnabled" ), mVisibilityExpression.enabled() ? 1 : 0 );
  // The text is written even when the expression is disabled, so the saved form keeps it.
  elem.setAttribute( QStringLiteral( "visibilityExpression" ), mVisibilityExpression->expression() );
  QDomDocument doc = elem.ownerDocument();
  for ( const VlmAttributeEditorElement *child : mChildren )
    elem.appendChild( child->toDomElement( doc ) );
}

QString VlmAttributeEditorContainer::typeIdentifier() const
{
  return QStringLiteral( "attributeEditorContainer" );
}
