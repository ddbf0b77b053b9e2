/*
 * Loads and saves the shadow settings. readXml() and writeXml() share the attribute names of a
 * "shadow" element, and readFromLayer() takes the same kind of values from the custom properties
 * of an older layer. Reading overwrites the members in place, and numbers that stand for the
 * placement are checked before they become enum values. A new setting needs its attribute in both
 * XML methods, with a default that agrees with the member's initial value.
 */
#include "vlmtextshadowsettings.h"
#include "vlmsymbollayerutils.h"
#include "vlmtextsettingsio_p.h"

using namespace vlmtextio;

// Accepts either the "shadow" element itself or its parent. When neither fits, the object keeps
// its current values; once the element is found, an absent attribute generally sets the default
// given here, not the value held before.
void VlmTextShadowSettings::readXml( const QDomElement &elem )
{
  const QDomElement e = elem.tagName() == QLatin1String( "shadow" ) ? elem : elem.firstChildElement( QStringLiteral( "shadow" ) );
  if ( e.isNull() )
    return;
  mEnabled = readBool( e, "shadowDraw", false );
  const int placement = readInt( e, "shadowUnder", ShadowLowest );
  // The number is checked against the first and last enumerators before the cast, so a stored 7
  // becomes ShadowLowest.
  mPlacement = placement >= ShadowLowest && placement <= ShadowShape ? static_cast<ShadowPlacement>( placement ) : ShadowLowest;
  mOffsetAngle = readInt( e, "shadowOffsetAngle", 135 );
  mOffsetDist = readDouble( e, "shadowOffsetDist", 1.0 );
  mOffsetUnit = unitFromString( e.attribute( QStringLiteral( "shadowOffsetUnit" ) ), VlmUnitTypes::RenderMillimeters );
  mOffsetMapUnitScale = readScale( e, "shadowOffsetMapUnitScale" );
  mOffsetGlobal = readBool( e, "shadowOffsetGlobal", true );
  mRadius = readDouble( e, "shadowRadius", 1.5 );
  mRadiusUnit = unitFromString( e.attribute( QStringLiteral( "shadowRadiusUnit" ) ), VlmUnitTypes::RenderMillimeters );
  mRadiusMapUnitScale = readScale( e, "shadowRadiusMapUnitScale" );
  mRadiusAlphaOnly = readBool( e, "shadowRadiusAlphaOnly", false );
  mOpacity = readDouble( e, "shadowOpacity", 0.7 );
  mScale = readInt( e, "shadowScale", 100 );
  mColor = readColor( e, "shadowColor", Qt::black );
  mBlendMode = readBlend( e, "shadowBlendMode", QPainter::CompositionMode_Multiply );
}

// The element is created from the document but not inserted anywhere; the caller has to append it.
QDomElement VlmTextShadowSettings::writeXml( QDomDocument &doc ) const
{
  QDomElement e = doc.createElement( QStringLiteral( "shadow" ) );
  e.setAttribute( QStringLiteral( "shadowDraw" ), mEnabled ? 1 : 0 );
  e.setAttribute( QStringLiteral( "shadowUnder" ), static_cast<int>( mPlacement ) );
  e.setAttribute( QStringLiteral( "shadowOffsetAngle" ), mOffsetAngle );
  // Seventeen significant digits are enough for a double to be read back as exactly the same
  // value, so repeated saving and loading does not shift it.
  e.setAttribute( QStringLiteral( "shadowOffsetDist" ), QString::number( mOffsetDist, 'g', 17 ) );
  e.setAttribute( QStringLiteral( "shadowOffsetUnit" ), unitToString( mOffsetUnit ) );
  writeScale( e, "shadowOffsetMapUnitScale", mOffsetMapUnitScale );
  e.setAttribute( QStringLiteral( "shadowOffsetGlobal" ), mOffsetGlobal ? 1 : 0 );
  e.setAttribute( QStringLiteral( "shadowRadius" ), QString::number( mRadius, 'g', 17 ) );
  e.setAttribute( QStringLiteral( "shadowRadiusUnit" ), unitToString( mRadiusUnit ) );
  writeScale( e, "shadowRadiusMapUnitScale", mRadiusMapUnitScale );
  e.setAttribute( QStringLiteral( "shadowRadiusAlphaOnly" ), mRadiusAlphaOnly ? 1 : 0 );
  e.setAttribute( QStringLiteral( "shadowOpacity" ), QString::number( mOpacity, 'g', 17 ) );
  e.setAttribute( QStringLiteral( "shadowScale" ), mScale );
  writeColor( e, "shadowColor", mColor );
  e.setAttribute( QStringLiteral( "shadowBlendMode" ), static_cast<int>( mBlendMode ) );
  return e;
}

// A null layer changes nothing. The map unit scales and the blend mode are not read here and keep
// the values they had.
void VlmTextShadowSettings::readFromLayer( VlmVectorLayer *layer )
{
  if ( !layer )
    return;
  mEnabled = layerProperty( layer, QStringLiteral( "shadowDraw" ), false ).toBool();
  const int placement = layerProperty( layer, QStringLiteral( "shadowUnder" ), 0 ).toInt();
  mPlacement = placement >= ShadowLowest && placement <= ShadowShape ? static_cast<ShadowPlacement>( placement ) : ShadowLowest;
  mOffsetAngle = layerProperty( layer, QStringLiteral( "shadowOffsetAngle" ), 135 ).toInt();
  mOffsetDist = layerProperty( layer, QStringLiteral( "shadowOffsetDist" ), 1.0 ).toDouble();
  // The layer keys for units end in "Units", unlike the XML attributes, and layerUnit() also
  // understands the numeric flags.
  mOffsetUnit = layerUnit( layer, QStringLiteral( "shadowOffsetUnits" ), VlmUnitTypes::RenderMillimeters );
  mOffsetGlobal = layerProperty( layer, QStringLiteral( "shadowOffsetGlobal" ), true ).toBool();
  mRadius = layerProperty( layer, QStringLiteral( "shadowRadius" ), 1.5 ).toDouble();
  mRadiusUnit = layerUnit( layer, QStringLiteral( "shadowRadiusUnits" ), VlmUnitTypes::RenderMillimeters );
  mRadiusAlphaOnly = layerProperty( layer, QStringLiteral( "shadowRadiusAlphaOnly" ), false ).toBool();
  const QVariant transp = layerProperty( layer, QStringLiteral( "shadowTransparency" ) );
  if ( transp.isValid() )
    mOpacity = 1.0 - transp.toInt() / 100.0;
  mScale = layerProperty( layer, QStringLiteral( "shadowScale" ), 100 ).toInt();
  const QVariant color = layerProperty( layer, QStringLiteral( "shadowColor" ) );
  if ( color.isValid() )
    mColor = VlmSymbolLayerUtils::decodeColor( color.toString() );
}
