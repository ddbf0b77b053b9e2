#include "vlmabstractvectorlayerlabeling.h"
#include "vlmrulebasedlabeling.h"
#include "vlmsymbollayerutils.h"
#include "vlmvectorlayersimplelabeling.h"

VlmAbstractVectorLayerLabeling *VlmAbstractVectorLayerLabeling::create( const QDomElement &element, const VlmReadWriteContext &context )
{
  const QString type = element.attribute( QStringLiteral( "type" ) );
  if ( type == QLatin1String( "rule-based" ) )
    return VlmRuleBasedLabeling::create( element, context );
  if ( type == QLatin1String( "simple" ) )
    return VlmVectorLayerSimpleLabeling::create( element, context );
  return nullptr;
}

void VlmAbstractVectorLayerLabeling::writeTextSymbolizer( QDomNode &parent, VlmPalLayerSettings &settings, const QMap<QString, QString> &props ) const
{
  Q_UNUSED( props )
  // nodes outside a document cannot receive children
  if ( parent.isNull() || parent.ownerDocument().isNull() )
    return;
  QDomDocument doc = parent.ownerDocument();
  QDomElement symbolizer = doc.createElement( QStringLiteral( "se:TextSymbolizer" ) );
  parent.appendChild( symbolizer );

  QDomElement label = doc.createElement( QStringLiteral( "se:Label" ) );
  if ( settings.isExpression )
    label.appendChild( doc.createTextNode( settings.fieldName ) );
  else
  {
    QDomElement prop = doc.createElement( QStringLiteral( "ogc:PropertyName" ) );
    prop.appendChild( doc.createTextNode( settings.fieldName ) );
    label.appendChild( prop );
  }
  symbolizer.appendChild( label );

  const VlmTextFormat format = settings.format();
  QDomElement font = doc.createElement( QStringLiteral( "se:Font" ) );
  auto cssParam = [&]( QDomElement & parentElem, const QString & name, const QString & value )
  {
    QDomElement p = doc.createElement( QStringLiteral( "se:SvgParameter" ) );
    p.setAttribute( QStringLiteral( "name" ), name );
    p.appendChild( doc.createTextNode( value ) );
    parentElem.appendChild( p );
  };
  cssParam( font, QStringLiteral( "font-family" ), format.font().family() );
  // SE sizes are in pixels at 90 DPI: points convert by 90/72
  double size = format.size();
  if ( format.sizeUnit() == VlmUnitTypes::RenderPoints )
    size *= 90.0 / 72.0;
  else if ( format.sizeUnit() == VlmUnitTypes::RenderMillimeters )
    size *= 90.0 / 25.4;
  cssParam( font, QStringLiteral( "font-size" ), QString::number( size ) );
  if ( format.font().italic() )
    cssParam( font, QStringLiteral( "font-style" ), QStringLiteral( "italic" ) );
  if ( format.font().bold() )
    cssParam( font, QStringLiteral( "font-weight" ), QStringLiteral( "bold" ) );
  symbolizer.appendChild( font );

  if ( format.buffer().enabled() )
  {
    QDomElement halo = doc.createElement( QStringLiteral( "se:Halo" ) );
    QDomElement radius = doc.createElement( QStringLiteral( "se:Radius" ) );
    radius.appendChild( doc.createTextNode( QString::number( format.buffer().size() ) ) );
    halo.appendChild( radius );
    QDomElement fill = doc.createElement( QStringLiteral( "se:Fill" ) );
    cssParam( fill, QStringLiteral( "fill" ), format.buffer().color().name() );
    halo.appendChild( fill );
    symbolizer.appendChild( halo );
  }

  QDomElement fill = doc.createElement( QStringLiteral( "se:Fill" ) );
  cssParam( fill, QStringLiteral( "fill" ), format.color().name() );
  if ( format.opacity() < 1.0 )
    cssParam( fill, QStringLiteral( "fill-opacity" ), QString::number( format.opacity() ) );
  symbolizer.appendChild( fill );
}
