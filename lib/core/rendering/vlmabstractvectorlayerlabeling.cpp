/*
 * Restores a layer's labeling from XML and writes label settings as SLD text symbolizers. create()
 * picks the labeling class by its type name. writeTextSymbolizer() appends label, font, halo and
 * fill to a parent node, using vlmSldLabelPixels() for both font and halo sizes, while
 * vlmWriteSldLabelRuleLimits() adds the filter and scale limits to a rule element.
 */
#include "vlmabstractvectorlayerlabeling.h"
#include "vlmrulebasedlabeling.h"
#include "vlmsymbollayerutils.h"
#include "vlmvectorlayersimplelabeling.h"
#include "vlmrenderersld_p.h"

#include <algorithm>
#include <cmath>

// 12 points become 15 pixels and 25.4 millimetres become 90. Units without a case are returned
// unchanged.
double vlmSldLabelPixels( double size, VlmUnitTypes::RenderUnit unit )
{
  // SE sizes are in pixels at 90 DPI: points convert by 90/72, millimetres by 90/25.4
  switch ( unit )
  {
    case VlmUnitTypes::RenderPoints: return size * 90.0 / 72.0;
    case VlmUnitTypes::RenderMillimeters: return size * 90.0 / 25.4;
    case VlmUnitTypes::RenderInches: return size * 90.0;
    default: return size;
  }
}

// The order of the children matters: the SE schema expects the filter first, then the minimum and
// then the maximum denominator. An else rule takes precedence over any filter text, and a blank
// filter writes none.
void vlmWriteSldLabelRuleLimits( QDomDocument &doc, QDomElement &ruleElem, const QString &filter, bool elseRule,
                                 const QList<std::pair<double, double>> &scales, const QMap<QString, QString> &props )
{
  if ( elseRule )
    ruleElem.appendChild( doc.createElement( QStringLiteral( "se:ElseFilter" ) ) );
  else if ( !filter.trimmed().isEmpty() )
    vlmExpressionToSldFilter( doc, ruleElem, filter );
  // the narrowest of the ranges: SLD's minimum denominator is the most zoomed-in scale
  double minDenom = 0, maxDenom = 0;
  // Zero, negative and infinite limits count as open and change nothing. The ranges (1000, 50000)
  // and (5000, 0) together give a minimum of 5000 and a maximum of 50000.
  auto narrow = [&]( double zoomedIn, double zoomedOut )
  {
    if ( zoomedIn > 0 && std::isfinite( zoomedIn ) )
      minDenom = std::max( minDenom, zoomedIn );
    if ( zoomedOut > 0 && std::isfinite( zoomedOut ) )
      maxDenom = maxDenom > 0 ? std::min( maxDenom, zoomedOut ) : zoomedOut;
  };
  for ( const auto &range : scales )
    narrow( range.first, range.second );
  // Missing properties convert to 0 and so set no limit.
  narrow( props.value( QStringLiteral( "scaleMinDenom" ) ).toDouble(), props.value( QStringLiteral( "scaleMaxDenom" ) ).toDouble() );
  if ( minDenom > 0 )
  {
    QDomElement e = doc.createElement( QStringLiteral( "se:MinScaleDenominator" ) );
    // The default of six digits would write 1234567 as 1.23457e+06 and so shift the limit.
    e.appendChild( doc.createTextNode( QString::number( minDenom, 'g', 17 ) ) );
    ruleElem.appendChild( e );
  }
  if ( maxDenom > 0 )
  {
    QDomElement e = doc.createElement( QStringLiteral( "se:MaxScaleDenominator" ) );
    e.appendChild( doc.createTextNode( QString::number( maxDenom, 'g', 17 ) ) );
    ruleElem.appendChild( e );
  }
}

// The caller gets null for a missing or unknown type.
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
  // A QDomDocument is a handle to shared data, so elements created through it belong to the
  // parent's own document.
  QDomDocument doc = parent.ownerDocument();
  QDomElement symbolizer = doc.createElement( QStringLiteral( "se:TextSymbolizer" ) );
  // The element can be attached while still empty, since QDomElement refers to the node and later
  // children appear in the tree.
  parent.appendChild( symbolizer );

  QDomElement label = doc.createElement( QStringLiteral( "se:Label" ) );
  // An expression goes in as the label's text, a plain field as a property name element.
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
  // Adds one named styling parameter, the form shared by the font and both fills.
  auto cssParam = [&]( QDomElement & parentElem, const QString & name, const QString & value )
  {
    QDomElement p = doc.createElement( QStringLiteral( "se:SvgParameter" ) );
    p.setAttribute( QStringLiteral( "name" ), name );
    p.appendChild( doc.createTextNode( value ) );
    parentElem.appendChild( p );
  };
  cssParam( font, QStringLiteral( "font-family" ), format.font().family() );
  const double size = vlmSldLabelPixels( format.size(), format.sizeUnit() );
  cssParam( font, QStringLiteral( "font-size" ), QString::number( size ) );
  if ( format.font().italic() )
    cssParam( font, QStringLiteral( "font-style" ), QStringLiteral( "italic" ) );
  if ( format.font().bold() )
    cssParam( font, QStringLiteral( "font-weight" ), QStringLiteral( "bold" ) );
  symbolizer.appendChild( font );

  // The halo has to stand between the font and the fill, the sequence that SE prescribes for a
  // text symbolizer.
  if ( format.buffer().enabled() )
  {
    QDomElement halo = doc.createElement( QStringLiteral( "se:Halo" ) );
    QDomElement radius = doc.createElement( QStringLiteral( "se:Radius" ) );
    // the radius is in pixels too, converted as the font size is
    radius.appendChild( doc.createTextNode( QString::number( vlmSldLabelPixels( format.buffer().size(), format.buffer().sizeUnit() ) ) ) );
    halo.appendChild( radius );
    QDomElement fill = doc.createElement( QStringLiteral( "se:Fill" ) );
    cssParam( fill, QStringLiteral( "fill" ), format.buffer().color().name() );
    halo.appendChild( fill );
    symbolizer.appendChild( halo );
  }

  QDomElement fill = doc.createElement( QStringLiteral( "se:Fill" ) );
  // QColor::name() gives #rrggbb without alpha, so the text's opacity needs its own parameter,
  // written only when it is below 1.
  cssParam( fill, QStringLiteral( "fill" ), format.color().name() );
  if ( format.opacity() < 1.0 )
    cssParam( fill, QStringLiteral( "fill-opacity" ), QString::number( format.opacity() ) );
  symbolizer.appendChild( fill );
}
