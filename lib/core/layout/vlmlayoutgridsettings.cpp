/*
 * Holds the spacing, offset, pen and style of a layout's grid and carries them between memory, the
 * application's QSettings and a Grid element in XML. The constructor sets defaults, which
 * loadFromSettings() or readXml() can later replace. The layout pointer may be null and serves
 * only to request a repaint after a change.
 */
#include "vlmlayoutgridsettings.h"
#include "vlmlayout.h"
#include "vlmreadwritecontext.h"
#include "vlmsymbollayerutils.h"

#include <QSettings>

VlmLayoutGridSettings::VlmLayoutGridSettings( VlmLayout *layout )
  : mGridResolution( VlmLayoutMeasurement( 10 ) )
  , mLayout( layout )
{
  // A cosmetic pen of width 0 draws one device pixel wide at any zoom, so the grid does not
  // thicken as the view is enlarged.
  mGridPen = QPen( QColor( 190, 190, 190 ), 0 );
  mGridPen.setCosmetic( true );
}

VlmLayout *VlmLayoutGridSettings::layout()
{
  return mLayout;
}

void VlmLayoutGridSettings::setResolution( VlmLayoutMeasurement resolution )
{
  mGridResolution = resolution;
  if ( mLayout )
    mLayout->update();
}

void VlmLayoutGridSettings::setOffset( const VlmLayoutPoint &offset )
{
  mGridOffset = offset;
  if ( mLayout )
    mLayout->update();
}

// Missing keys fall back to the same values the constructor uses. Unlike the setters above and
// readXml(), this requests no repaint.
void VlmLayoutGridSettings::loadFromSettings()
{
  const QSettings settings;
  mGridPen.setColor( VlmSymbolLayerUtils::decodeColor( settings.value( QStringLiteral( "LayoutDesigner/gridColor" ), QStringLiteral( "190,190,190,255" ) ).toString() ) );
  mGridPen.setWidthF( 0 );
  mGridPen.setCosmetic( true );
  const QString style = settings.value( QStringLiteral( "LayoutDesigner/gridStyle" ), QStringLiteral( "Dots" ) ).toString();
  // The style is kept here as a word, while writeXml() stores the enum's integer. Any word other
  // than these two, including a misspelt one, gives dots.
  if ( style == QLatin1String( "Lines" ) )
    mGridStyle = StyleLines;
  else if ( style == QLatin1String( "Crosses" ) )
    mGridStyle = StyleCrosses;
  else
    mGridStyle = StyleDots;
  // The settings hold bare numbers without a unit, and both are taken as millimetres.
  mGridResolution = VlmLayoutMeasurement( settings.value( QStringLiteral( "LayoutDesigner/defaultSnapGridResolution" ), 10.0 ).toDouble(), VlmUnitTypes::LayoutMillimeters );
  mGridOffset = VlmLayoutPoint( settings.value( QStringLiteral( "LayoutDesigner/defaultSnapGridOffsetX" ), 0.0 ).toDouble(),
                                settings.value( QStringLiteral( "LayoutDesigner/defaultSnapGridOffsetY" ), 0.0 ).toDouble(), VlmUnitTypes::LayoutMillimeters );
}

bool VlmLayoutGridSettings::writeXml( QDomElement &parentElement, QDomDocument &document, const VlmReadWriteContext & ) const
{
  QDomElement element = document.createElement( QStringLiteral( "Grid" ) );
  element.setAttribute( QStringLiteral( "resolution" ), mGridResolution.encodeMeasurement() );
  element.setAttribute( QStringLiteral( "offset" ), mGridOffset.encodePoint() );
  element.setAttribute( QStringLiteral( "style" ), static_cast<int>( mGridStyle ) );
  element.setAttribute( QStringLiteral( "color" ), VlmSymbolLayerUtils::encodeColor( mGridPen.color() ) );
  // 17 significant digits are enough for a double to survive the trip through text unchanged.
  element.setAttribute( QStringLiteral( "penWidth" ), QString::number( mGridPen.widthF(), 'g', 17 ) );
  element.setAttribute( QStringLiteral( "cosmetic" ), mGridPen.isCosmetic() ? 1 : 0 );
  parentElement.appendChild( element );
  return true;
}

bool VlmLayoutGridSettings::readXml( const QDomElement &e, const QDomDocument &, const VlmReadWriteContext & )
{
  // Accepts either the Grid element itself or its parent. When neither fits, firstChildElement()
  // returns a null element with an empty name, and the settings stay untouched.
  QDomElement element = e;
  if ( element.nodeName() != QLatin1String( "Grid" ) )
    element = e.firstChildElement( QStringLiteral( "Grid" ) );
  if ( element.nodeName() != QLatin1String( "Grid" ) )
    return false;
  mGridResolution = VlmLayoutMeasurement::decodeMeasurement( element.attribute( QStringLiteral( "resolution" ), QStringLiteral( "10,mm" ) ) );
  mGridOffset = VlmLayoutPoint::decodePoint( element.attribute( QStringLiteral( "offset" ), QStringLiteral( "0,0,mm" ) ) );
  mGridStyle = static_cast<Style>( element.attribute( QStringLiteral( "style" ), QStringLiteral( "1" ) ).toInt() );
  // This replaces the whole pen, so the width and the cosmetic flag have to be set after it.
  mGridPen = QPen( VlmSymbolLayerUtils::decodeColor( element.attribute( QStringLiteral( "color" ), QStringLiteral( "190,190,190,255" ) ) ) );
  mGridPen.setWidthF( element.attribute( QStringLiteral( "penWidth" ), QStringLiteral( "0" ) ).toDouble() );
  mGridPen.setCosmetic( element.attribute( QStringLiteral( "cosmetic" ), QStringLiteral( "1" ) ) != QLatin1String( "0" ) );
  if ( mLayout )
    mLayout->update();
  return true;
}
