#include "vlmrenderersld_p.h"

#include "vlmfillsymbol.h"
#include "vlmlinesymbol.h"
#include "vlmmarkersymbol.h"
#include "vlmsymbollayer.h"
#include "vlmsymbollayerutils.h"

QString vlmSldLocalName( const QDomElement &element )
{
  const QString local = element.localName();
  return local.isEmpty() ? element.tagName().section( ':', -1 ) : local;
}

QDomElement vlmSldChild( const QDomElement &parent, const QString &localName )
{
  for ( QDomElement c = parent.firstChildElement(); !c.isNull(); c = c.nextSiblingElement() )
  {
    if ( vlmSldLocalName( c ) == localName )
      return c;
  }
  return QDomElement();
}

QString vlmSldName( const QDomElement &element )
{
  return vlmSldChild( element, QStringLiteral( "Name" ) ).text();
}

VlmSymbol *vlmSymbolFromSldRule( QDomElement &ruleElem, VlmWkbTypes::GeometryType geomType )
{
  QList<VlmSymbolLayer *> layers;
  for ( QDomElement c = ruleElem.firstChildElement(); !c.isNull(); c = c.nextSiblingElement() )
  {
    if ( vlmSldLocalName( c ).endsWith( QLatin1String( "Symbolizer" ) ) )
      VlmSymbolLayerUtils::createSymbolLayerListFromSld( c, geomType, layers );
  }
  if ( layers.isEmpty() )
    return nullptr;
  VlmSymbol *symbol = nullptr;
  switch ( geomType )
  {
    case VlmWkbTypes::PointGeometry:
      symbol = new VlmMarkerSymbol();
      break;
    case VlmWkbTypes::LineGeometry:
      symbol = new VlmLineSymbol();
      break;
    case VlmWkbTypes::PolygonGeometry:
      symbol = new VlmFillSymbol();
      break;
    default:
      break;
  }
  // Layers of another kind than the symbol (a line symbolizer in a polygon rule) are dropped.
  for ( VlmSymbolLayer *layer : qAsConst( layers ) )
  {
    if ( !symbol || !symbol->appendSymbolLayer( layer ) )
      delete layer;
  }
  if ( symbol && symbol->symbolLayerCount() == 0 )
  {
    delete symbol;
    symbol = nullptr;
  }
  return symbol;
}
