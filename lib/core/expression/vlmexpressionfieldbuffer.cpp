/*
 * Keeps an ordered list of expression fields, saves it to and restores it from a layer's XML, and
 * publishes it into a field collection. A field's position in the list is its identity: the
 * editing methods take it as index, and updateFields() passes it on with each field. After the
 * list changes, field collections filled earlier still hold the old definitions and positions.
 */
#include "vlmexpressionfieldbuffer.h"

#include <QDomElement>

void VlmExpressionFieldBuffer::addExpression( const QString &exp, const VlmField &fld )
{
  mExpressions << ExpressionField( exp, fld );
}

void VlmExpressionFieldBuffer::removeExpression( int index )
{
  // Later entries move down by one: removing index 0 of three turns the former 1 and 2 into 0 and
  // 1.
  if ( index >= 0 && index < mExpressions.size() )
    mExpressions.removeAt( index );
}

void VlmExpressionFieldBuffer::renameExpression( int index, const QString &name )
{
  if ( index >= 0 && index < mExpressions.size() )
    mExpressions[index].field.setName( name );
}

void VlmExpressionFieldBuffer::updateExpression( int index, const QString &exp )
{
  // Only the expression is replaced; the field keeps its name, type and length.
  if ( index >= 0 && index < mExpressions.size() )
    mExpressions[index].cachedExpression = VlmExpression( exp );
}

void VlmExpressionFieldBuffer::writeXml( QDomNode &layerNode, QDomDocument &document ) const
{
  // The element is written even when the buffer is empty.
  QDomElement expressionFieldsElem = document.createElement( QStringLiteral( "expressionfields" ) );
  layerNode.appendChild( expressionFieldsElem );

  for ( const ExpressionField &fld : mExpressions )
  {
    QDomElement fldElem = document.createElement( QStringLiteral( "field" ) );
    fldElem.setAttribute( QStringLiteral( "expression" ), fld.cachedExpression.expression() );
    fldElem.setAttribute( QStringLiteral( "name" ), fld.field.name() );
    // The type is stored as the number of its enum value, which readXml() casts back.
    fldElem.setAttribute( QStringLiteral( "type" ), static_cast<int>( fld.field.type() ) );
    fldElem.setAttribute( QStringLiteral( "typeName" ), fld.field.typeName() );
    fldElem.setAttribute( QStringLiteral( "length" ), fld.field.length() );
    fldElem.setAttribute( QStringLiteral( "precision" ), fld.field.precision() );
    fldElem.setAttribute( QStringLiteral( "comment" ), fld.field.comment() );
    expressionFieldsElem.appendChild( fldElem );
  }
}

void VlmExpressionFieldBuffer::readXml( const QDomNode &layerNode )
{
  // Clearing comes before the element is looked up, so a layer without one ends with an empty
  // buffer, not with its previous fields.
  mExpressions.clear();

  const QDomElement expressionFieldsElem = layerNode.firstChildElement( QStringLiteral( "expressionfields" ) );
  if ( expressionFieldsElem.isNull() )
    return;

  const QDomNodeList fields = expressionFieldsElem.elementsByTagName( QStringLiteral( "field" ) );
  for ( int i = 0; i < fields.size(); ++i )
  {
    const QDomElement field = fields.at( i ).toElement();
    const QString exp = field.attribute( QStringLiteral( "expression" ) );
    const QString name = field.attribute( QStringLiteral( "name" ) );
    const QVariant::Type type = static_cast<QVariant::Type>( field.attribute( QStringLiteral( "type" ) ).toInt() );
    const QString typeName = field.attribute( QStringLiteral( "typeName" ) );
    // A missing or non-numeric attribute reads as 0.
    const int length = field.attribute( QStringLiteral( "length" ) ).toInt();
    const int precision = field.attribute( QStringLiteral( "precision" ) ).toInt();
    const QString comment = field.attribute( QStringLiteral( "comment" ) );
    mExpressions << ExpressionField( exp, VlmField( name, type, typeName, length, precision, comment ) );
  }
}

void VlmExpressionFieldBuffer::updateFields( VlmFields &flds ) const
{
  int index = 0;
  for ( const ExpressionField &fld : mExpressions )
  {
    flds.appendExpressionField( fld.field, index );
    ++index;
  }
}
