/*
 * Converts a layer's style between the layer itself, a string of XML text and a child of an XML
 * element. A failed export leaves the style invalid, and text that is empty or does not parse is
 * neither applied nor written.
 */
#include "vlmmaplayerstyle.h"

#include "vlmmaplayer.h"

#include <QDomDocument>
#include <QTextStream>

void VlmMapLayerStyle::readFromLayer( VlmMapLayer *layer )
{
  mXmlData.clear();
  if ( !layer )
    return;
  QDomDocument doc( QStringLiteral( "velm" ) );
  QString errorMsg;
  layer->exportNamedStyle( doc, errorMsg );
  if ( errorMsg.isEmpty() )
    mXmlData = doc.toString( 0 );
}

bool VlmMapLayerStyle::writeToLayer( VlmMapLayer *layer ) const
{
  if ( !layer || !isValid() )
    return false;
  QDomDocument doc( QStringLiteral( "velm" ) );
  if ( !doc.setContent( mXmlData ) )
    return false;
  QString errorMsg;
  return layer->importNamedStyle( doc, errorMsg );
}

void VlmMapLayerStyle::readXml( const QDomElement &styleElement )
{
  mXmlData.clear();
  const QDomElement child = styleElement.firstChildElement();
  if ( child.isNull() )
    return;
  QTextStream stream( &mXmlData );
  child.save( stream, 0 );
}

void VlmMapLayerStyle::writeXml( QDomElement &styleElement ) const
{
  if ( !isValid() || styleElement.isNull() )
    return;
  QDomDocument doc;
  if ( !doc.setContent( mXmlData ) )
    return;
  // The parsed root belongs to its own document, so a deep copy is imported into the document of
  // the target element first.
  QDomDocument owner = styleElement.ownerDocument();
  styleElement.appendChild( owner.importNode( doc.documentElement(), true ) );
}
