/*
 * Saves and loads the row styles and the per-field styles of a layer. Both directions share one
 * layout: a "conditionalstyles" element holding "rowstyles" and "fieldstyles", the latter with one
 * "fieldstyle" per field name. The order of styles within each list is kept, and the content of a
 * single style is left to VlmConditionalStyle.
 */
#include "vlmconditionallayerstyles.h"

#include <QDomDocument>
#include <QDomElement>

bool VlmConditionalLayerStyles::writeXml( QDomNode &node, QDomDocument &doc, const VlmReadWriteContext &context ) const
{
  QDomElement stylesElement = doc.createElement( QStringLiteral( "conditionalstyles" ) );
  QDomElement rowElement = doc.createElement( QStringLiteral( "rowstyles" ) );
  for ( const VlmConditionalStyle &style : mRowStyles )
    style.writeXml( rowElement, doc, context );
  stylesElement.appendChild( rowElement );

  QDomElement fieldsElement = doc.createElement( QStringLiteral( "fieldstyles" ) );
  QStringList names = mFieldStyles.keys();
  // QHash returns its keys in no defined order; sorting them keeps the saved field order the same
  // from one save to the next.
  names.sort();
  for ( const QString &name : qAsConst( names ) )
  {
    QDomElement fieldElement = doc.createElement( QStringLiteral( "fieldstyle" ) );
    fieldElement.setAttribute( QStringLiteral( "fieldname" ), name );
    for ( const VlmConditionalStyle &style : mFieldStyles.value( name ) )
      style.writeXml( fieldElement, doc, context );
    fieldsElement.appendChild( fieldElement );
  }
  stylesElement.appendChild( fieldsElement );
  node.appendChild( stylesElement );
  return true;
}

bool VlmConditionalLayerStyles::readXml( const QDomNode &node, const VlmReadWriteContext &context )
{
  const QDomElement stylesElement = node.firstChildElement( QStringLiteral( "conditionalstyles" ) );
  // Returns before anything is cleared, so a node without saved styles leaves the current ones in
  // place.
  if ( stylesElement.isNull() )
    return false;
  // Loading replaces the styles rather than adding to them; without this, fields absent from the
  // XML would keep their old styles.
  mRowStyles.clear();
  mFieldStyles.clear();
  const QDomElement rowElement = stylesElement.firstChildElement( QStringLiteral( "rowstyles" ) );
  for ( QDomElement e = rowElement.firstChildElement( QStringLiteral( "style" ) ); !e.isNull(); e = e.nextSiblingElement( QStringLiteral( "style" ) ) )
  {
    VlmConditionalStyle style;
    style.readXml( e, context );
    mRowStyles.append( style );
  }
  const QDomElement fieldsElement = stylesElement.firstChildElement( QStringLiteral( "fieldstyles" ) );
  for ( QDomElement f = fieldsElement.firstChildElement( QStringLiteral( "fieldstyle" ) ); !f.isNull(); f = f.nextSiblingElement( QStringLiteral( "fieldstyle" ) ) )
  {
    VlmConditionalStyles styles;
    for ( QDomElement e = f.firstChildElement( QStringLiteral( "style" ) ); !e.isNull(); e = e.nextSiblingElement( QStringLiteral( "style" ) ) )
    {
      VlmConditionalStyle style;
      style.readXml( e, context );
      styles.append( style );
    }
    // If a field name occurs twice, the later entry replaces the earlier one, as insert() holds
    // one value per key.
    mFieldStyles.insert( f.attribute( QStringLiteral( "fieldname" ) ), styles );
  }
  return true;
}
