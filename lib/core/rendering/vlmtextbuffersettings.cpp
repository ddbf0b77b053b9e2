/*
 * Loads and saves the halo around a text as a text-buffer XML element, and loads it from the
 * custom properties of a vector layer. The XML reader replaces missing numbers and flags by
 * fallbacks, while the layer reader keeps the current colour, opacity and size if the layer offers
 * no usable value.
 */
#include "vlmtextbuffersettings.h"
#include "vlmsymbollayerutils.h"
#include "vlmtextsettingsio_p.h"

using namespace vlmtextio;

void VlmTextBufferSettings::readXml( const QDomElement &elem )
{
  // Finds the element whether the caller passes it directly or passes its parent; with neither,
  // nothing changes.
  const QDomElement e = elem.tagName() == QLatin1String( "text-buffer" ) ? elem : elem.firstChildElement( QStringLiteral( "text-buffer" ) );
  if ( e.isNull() )
    return;
  mEnabled = readBool( e, "bufferDraw", false );
  mSize = readDouble( e, "bufferSize", 1.0 );
  mSizeUnit = unitFromString( e.attribute( QStringLiteral( "bufferSizeUnits" ) ), VlmUnitTypes::RenderMillimeters );
  mSizeMapUnitScale = readScale( e, "bufferSizeMapUnitScale" );
  mColor = readColor( e, "bufferColor", Qt::white );
  mOpacity = readDouble( e, "bufferOpacity", 1.0 );
  // The file stores the opposite flag: bufferNoFill 1 gives false here and 0 gives true. A missing
  // attribute counts as 1.
  mFillBufferInterior = readBool( e, "bufferNoFill", true ) == false;
  mJoinStyle = static_cast<Qt::PenJoinStyle>( readInt( e, "bufferJoinStyle", Qt::RoundJoin ) );
  mBlendMode = readBlend( e, "bufferBlendMode", QPainter::CompositionMode_SourceOver );
  mEffect.reset( readEffect( e ) );
}

QDomElement VlmTextBufferSettings::writeXml( QDomDocument &doc ) const
{
  QDomElement e = doc.createElement( QStringLiteral( "text-buffer" ) );
  e.setAttribute( QStringLiteral( "bufferDraw" ), mEnabled ? 1 : 0 );
  e.setAttribute( QStringLiteral( "bufferSize" ), QString::number( mSize, 'g', 17 ) );
  e.setAttribute( QStringLiteral( "bufferSizeUnits" ), unitToString( mSizeUnit ) );
  writeScale( e, "bufferSizeMapUnitScale", mSizeMapUnitScale );
  writeColor( e, "bufferColor", mColor );
  e.setAttribute( QStringLiteral( "bufferOpacity" ), QString::number( mOpacity, 'g', 17 ) );
  e.setAttribute( QStringLiteral( "bufferNoFill" ), mFillBufferInterior ? 0 : 1 );
  e.setAttribute( QStringLiteral( "bufferJoinStyle" ), static_cast<int>( mJoinStyle ) );
  e.setAttribute( QStringLiteral( "bufferBlendMode" ), static_cast<int>( mBlendMode ) );
  writeEffect( doc, e, mEffect.get() );
  return e;
}

void VlmTextBufferSettings::readFromLayer( VlmVectorLayer *layer )
{
  if ( !layer )
    return;
  const double size = layerProperty( layer, QStringLiteral( "bufferSize" ), 0.0 ).toDouble();
  // Without a bufferDraw property the size decides: 2.5 switches the buffer on, while 0 or no size
  // leaves it off.
  mEnabled = layerProperty( layer, QStringLiteral( "bufferDraw" ), size > 0 ).toBool();
  // A size of 0 or less is not taken over, so a fresh object keeps its 1.0.
  mSize = size > 0 ? size : mSize;
  mSizeUnit = layerUnit( layer, QStringLiteral( "bufferSizeInMapUnits" ), VlmUnitTypes::RenderMillimeters );
  const QVariant color = layerProperty( layer, QStringLiteral( "bufferColor" ) );
  if ( color.isValid() )
    mColor = VlmSymbolLayerUtils::decodeColor( color.toString() );
  const QVariant transp = layerProperty( layer, QStringLiteral( "bufferTransp" ) );
  // Converts a transparency percentage to opacity: 40 becomes 0.6.
  if ( transp.isValid() )
    mOpacity = 1.0 - transp.toInt() / 100.0;
  // Inverted as in the XML, but here a missing property means a filled interior.
  mFillBufferInterior = !layerProperty( layer, QStringLiteral( "bufferNoFill" ), false ).toBool();
  mJoinStyle = static_cast<Qt::PenJoinStyle>( layerProperty( layer, QStringLiteral( "bufferJoinStyle" ), static_cast<int>( Qt::RoundJoin ) ).toInt() );
}
