/*
 * Stores the look of a diagram as XML, restores it, and turns its categories into legend entries.
 * A category is spread over three parallel lists (attribute, colour, label) and is identified by
 * its index, so code that changes one list must keep the others in step. The attribute list sets
 * how many categories are written or shown. Reading and writing use the same element and attribute
 * names, so a change on one side needs the same change on the other.
 */
#include "vlmdiagramsettings.h"
#include "vlmsimplelegendnode.h"
#include "vlmsymbollayerutils.h"

#include <QPainter>
#include <QPixmap>

// Expects the settings element itself, not its parent. Numbers and flags missing from it get the
// same values as the member initialisers in the header, whatever the object held before. Those
// defaults cover only absent attributes: text that is not a number converts to 0, so a malformed
// barWidth gives 0, not 5.
void VlmDiagramSettings::readXml( const QDomElement &elem )
{
  enabled = elem.attribute( QStringLiteral( "enabled" ), QStringLiteral( "1" ) ) != QLatin1String( "0" );
  // The current font serves as its own fallback, so a missing attribute leaves it unchanged.
  font.fromString( elem.attribute( QStringLiteral( "font" ), font.toString() ) );
  backgroundColor = VlmSymbolLayerUtils::decodeColor( elem.attribute( QStringLiteral( "backgroundColor" ) ) );
  penColor = VlmSymbolLayerUtils::decodeColor( elem.attribute( QStringLiteral( "penColor" ) ) );
  penWidth = elem.attribute( QStringLiteral( "penWidth" ), QStringLiteral( "0" ) ).toDouble();
  size = QSizeF( elem.attribute( QStringLiteral( "width" ), QStringLiteral( "-1" ) ).toDouble(),
                 elem.attribute( QStringLiteral( "height" ), QStringLiteral( "-1" ) ).toDouble() );
  bool ok = false;
  VlmUnitTypes::RenderUnit u = VlmUnitTypes::decodeRenderUnit( elem.attribute( QStringLiteral( "sizeType" ) ), &ok );
  // The decoded unit is used only if decoding succeeded; otherwise millimetres apply. The line
  // unit below reuses both variables in the same way.
  sizeType = ok ? u : VlmUnitTypes::RenderMillimeters;
  sizeScale = VlmSymbolLayerUtils::decodeMapUnitScale( elem.attribute( QStringLiteral( "sizeScale" ) ) );
  u = VlmUnitTypes::decodeRenderUnit( elem.attribute( QStringLiteral( "lineSizeType" ) ), &ok );
  lineSizeUnit = ok ? u : VlmUnitTypes::RenderMillimeters;
  lineSizeScale = VlmSymbolLayerUtils::decodeMapUnitScale( elem.attribute( QStringLiteral( "lineSizeScale" ) ) );
  const int placement = elem.attribute( QStringLiteral( "labelPlacementMethod" ), QStringLiteral( "0" ) ).toInt();
  // Any value other than 1, including text that toInt() turns into 0, selects Height.
  labelPlacementMethod = placement == 1 ? XHeight : Height;
  const int orientation = elem.attribute( QStringLiteral( "diagramOrientation" ), QStringLiteral( "0" ) ).toInt();
  // The range is checked before the cast so that the enum never holds an undeclared value: 3 gives
  // Right, while 4 or -1 gives Up.
  diagramOrientation = ( orientation >= 0 && orientation <= 3 ) ? static_cast<DiagramOrientation>( orientation ) : Up;
  barWidth = elem.attribute( QStringLiteral( "barWidth" ), QStringLiteral( "5" ) ).toDouble();
  opacity = elem.attribute( QStringLiteral( "opacity" ), QStringLiteral( "1" ) ).toDouble();
  scaleByArea = elem.attribute( QStringLiteral( "scaleByArea" ), QStringLiteral( "1" ) ) != QLatin1String( "0" );
  rotationOffset = elem.attribute( QStringLiteral( "rotationOffset" ), QStringLiteral( "270" ) ).toDouble();
  scaleBasedVisibility = elem.attribute( QStringLiteral( "scaleDependency" ), QStringLiteral( "0" ) ) != QLatin1String( "0" );
  maximumScale = elem.attribute( QStringLiteral( "maxScale" ), QStringLiteral( "0" ) ).toDouble();
  minimumScale = elem.attribute( QStringLiteral( "minScale" ), QStringLiteral( "0" ) ).toDouble();
  minimumSize = elem.attribute( QStringLiteral( "minimumSize" ), QStringLiteral( "0" ) ).toDouble();

  // Emptied first, so that reading into a used object replaces its categories instead of adding to
  // them.
  categoryColors.clear();
  categoryAttributes.clear();
  categoryLabels.clear();
  for ( QDomElement a = elem.firstChildElement( QStringLiteral( "attribute" ) ); !a.isNull(); a = a.nextSiblingElement( QStringLiteral( "attribute" ) ) )
  {
    // Every pass appends to all three lists, even when an attribute is missing, which keeps their
    // indexes aligned.
    categoryAttributes << a.attribute( QStringLiteral( "field" ) );
    categoryColors << VlmSymbolLayerUtils::decodeColor( a.attribute( QStringLiteral( "color" ) ) );
    categoryLabels << a.attribute( QStringLiteral( "label" ) );
  }
}

// Each call appends another child element, so calling it twice on one parent leaves two.
void VlmDiagramSettings::writeXml( QDomElement &rendererElem, QDomDocument &doc ) const
{
  QDomElement e = doc.createElement( QStringLiteral( "DiagramCategory" ) );
  e.setAttribute( QStringLiteral( "enabled" ), enabled ? 1 : 0 );
  e.setAttribute( QStringLiteral( "font" ), font.toString() );
  e.setAttribute( QStringLiteral( "backgroundColor" ), VlmSymbolLayerUtils::encodeColor( backgroundColor ) );
  e.setAttribute( QStringLiteral( "penColor" ), VlmSymbolLayerUtils::encodeColor( penColor ) );
  // 17 significant digits are enough to restore a double exactly; 0.1 is written as
  // 0.10000000000000001.
  e.setAttribute( QStringLiteral( "penWidth" ), QString::number( penWidth, 'g', 17 ) );
  e.setAttribute( QStringLiteral( "width" ), QString::number( size.width(), 'g', 17 ) );
  e.setAttribute( QStringLiteral( "height" ), QString::number( size.height(), 'g', 17 ) );
  e.setAttribute( QStringLiteral( "sizeType" ), VlmUnitTypes::encodeUnit( sizeType ) );
  e.setAttribute( QStringLiteral( "sizeScale" ), VlmSymbolLayerUtils::encodeMapUnitScale( sizeScale ) );
  e.setAttribute( QStringLiteral( "lineSizeType" ), VlmUnitTypes::encodeUnit( lineSizeUnit ) );
  e.setAttribute( QStringLiteral( "lineSizeScale" ), VlmSymbolLayerUtils::encodeMapUnitScale( lineSizeScale ) );
  // Enums are stored as their integer values, so renumbering them would change the meaning of
  // saved settings.
  e.setAttribute( QStringLiteral( "labelPlacementMethod" ), static_cast<int>( labelPlacementMethod ) );
  e.setAttribute( QStringLiteral( "diagramOrientation" ), static_cast<int>( diagramOrientation ) );
  e.setAttribute( QStringLiteral( "barWidth" ), QString::number( barWidth, 'g', 17 ) );
  e.setAttribute( QStringLiteral( "opacity" ), QString::number( opacity, 'g', 17 ) );
  e.setAttribute( QStringLiteral( "scaleByArea" ), scaleByArea ? 1 : 0 );
  e.setAttribute( QStringLiteral( "rotationOffset" ), QString::number( rotationOffset, 'g', 17 ) );
  e.setAttribute( QStringLiteral( "scaleDependency" ), scaleBasedVisibility ? 1 : 0 );
  e.setAttribute( QStringLiteral( "maxScale" ), QString::number( maximumScale, 'g', 17 ) );
  e.setAttribute( QStringLiteral( "minScale" ), QString::number( minimumScale, 'g', 17 ) );
  e.setAttribute( QStringLiteral( "minimumSize" ), QString::number( minimumSize, 'g', 17 ) );
  for ( int i = 0; i < categoryAttributes.size(); ++i )
  {
    QDomElement a = doc.createElement( QStringLiteral( "attribute" ) );
    a.setAttribute( QStringLiteral( "field" ), categoryAttributes.at( i ) );
    // value() gives a default-constructed entry when the colour or label list is shorter than the
    // attribute list, where at() would be out of range.
    a.setAttribute( QStringLiteral( "color" ), VlmSymbolLayerUtils::encodeColor( categoryColors.value( i ) ) );
    a.setAttribute( QStringLiteral( "label" ), categoryLabels.value( i ) );
    e.appendChild( a );
  }
  rendererElem.appendChild( e );
}

QList<VlmLayerTreeModelLegendNode *> VlmDiagramSettings::legendItems( VlmLayerTreeLayer *nodeLayer ) const
{
  QList<VlmLayerTreeModelLegendNode *> nodes;
  for ( int i = 0; i < categoryAttributes.size(); ++i )
  {
    QPixmap swatch( 16, 16 );
    swatch.fill( categoryColors.value( i, Qt::black ) );
    // An empty or missing label falls back to the attribute text: attributes "a", "b" with the
    // single label "X" show "X" and "b". The at() call is reached only after value() found a
    // non-empty label, so its index is valid.
    const QString label = categoryLabels.value( i ).isEmpty() ? categoryAttributes.at( i ) : categoryLabels.at( i );
    nodes << new VlmSimpleLegendNode( nodeLayer, label, QIcon( swatch ) );
  }
  return nodes;
}
