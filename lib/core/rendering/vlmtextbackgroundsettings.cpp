/*
 * Loads and saves the shape behind a text as a background XML element, and loads it from the
 * custom properties of a vector layer. readXml() overwrites the settings, using fallbacks for
 * missing numbers and flags, whereas readFromLayer() changes just the members it assigns and keeps
 * the current colours and opacity when their properties are absent. writeXml() uses the same
 * attribute names as readXml(), so the two have to be changed together.
 */
#include "vlmtextbackgroundsettings.h"
#include "vlmreadwritecontext.h"
#include "vlmsymbollayerutils.h"
#include "vlmtextsettingsio_p.h"

using namespace vlmtextio;

void VlmTextBackgroundSettings::readXml( const QDomElement &elem, const VlmReadWriteContext &context )
{
  // Accepts the background element itself or its parent, such as text-style. If neither matches,
  // the settings stay as they were.
  const QDomElement e = elem.tagName() == QLatin1String( "background" ) ? elem : elem.firstChildElement( QStringLiteral( "background" ) );
  if ( e.isNull() )
    return;
  // The literal fallbacks here and below equal the member initialisers in the header, so an
  // attribute missing from the file reads like a fresh object's value. Keep both in step.
  mEnabled = readBool( e, "shapeDraw", false );
  const int type = readInt( e, "shapeType", ShapeRectangle );
  // A number outside the enum must not be cast: 2 gives ShapeEllipse, but 7 falls back to
  // ShapeRectangle. The size type and rotation type below are checked in the same way.
  mType = type >= ShapeRectangle && type <= ShapeSVG ? static_cast<ShapeType>( type ) : ShapeRectangle;
  // The path goes through the context's resolver here and in writeXml(), so the text in the file
  // can differ from the path held in memory.
  mSvgFile = context.pathResolver().readPath( e.attribute( QStringLiteral( "shapeSVGFile" ) ) );
  const int sizeType = readInt( e, "shapeSizeType", SizeBuffer );
  mSizeType = sizeType >= SizeBuffer && sizeType <= SizePercent ? static_cast<SizeType>( sizeType ) : SizeBuffer;
  mSize = QSizeF( readDouble( e, "shapeSizeX", 0.0 ), readDouble( e, "shapeSizeY", 0.0 ) );
  mSizeUnit = unitFromString( e.attribute( QStringLiteral( "shapeSizeUnit" ) ), VlmUnitTypes::RenderMillimeters );
  mSizeMapUnitScale = readScale( e, "shapeSizeMapUnitScale" );
  const int rotType = readInt( e, "shapeRotationType", RotationSync );
  mRotationType = rotType >= RotationSync && rotType <= RotationFixed ? static_cast<RotationType>( rotType ) : RotationSync;
  mRotation = readDouble( e, "shapeRotation", 0.0 );
  mOffset = QPointF( readDouble( e, "shapeOffsetX", 0.0 ), readDouble( e, "shapeOffsetY", 0.0 ) );
  mOffsetUnit = unitFromString( e.attribute( QStringLiteral( "shapeOffsetUnit" ) ), VlmUnitTypes::RenderMillimeters );
  mOffsetMapUnitScale = readScale( e, "shapeOffsetMapUnitScale" );
  mRadii = QSizeF( readDouble( e, "shapeRadiiX", 0.0 ), readDouble( e, "shapeRadiiY", 0.0 ) );
  mRadiiUnit = unitFromString( e.attribute( QStringLiteral( "shapeRadiiUnit" ) ), VlmUnitTypes::RenderMillimeters );
  mRadiiMapUnitScale = readScale( e, "shapeRadiiMapUnitScale" );
  mFillColor = readColor( e, "shapeFillColor", Qt::white );
  mStrokeColor = readColor( e, "shapeBorderColor", Qt::darkGray );
  mStrokeWidth = readDouble( e, "shapeBorderWidth", 0.0 );
  mStrokeWidthUnit = unitFromString( e.attribute( QStringLiteral( "shapeBorderWidthUnit" ) ), VlmUnitTypes::RenderMillimeters );
  mStrokeWidthMapUnitScale = readScale( e, "shapeBorderWidthMapUnitScale" );
  mJoinStyle = static_cast<Qt::PenJoinStyle>( readInt( e, "shapeJoinStyle", Qt::BevelJoin ) );
  mOpacity = readDouble( e, "shapeOpacity", 1.0 );
  mBlendMode = readBlend( e, "shapeBlendMode", QPainter::CompositionMode_SourceOver );
  // The holder takes over the effect that was read and drops the one it had.
  mEffect.reset( readEffect( e ) );
}

QDomElement VlmTextBackgroundSettings::writeXml( QDomDocument &doc, const VlmReadWriteContext &context ) const
{
  // The element is created by doc but not inserted into it; the caller has to append the result.
  QDomElement e = doc.createElement( QStringLiteral( "background" ) );
  // Seventeen significant digits let a double survive the round trip: 0.1 is written as
  // 0.10000000000000001 and parses back to the same value.
  auto num = []( double v ) { return QString::number( v, 'g', 17 ); };
  e.setAttribute( QStringLiteral( "shapeDraw" ), mEnabled ? 1 : 0 );
  // Enums are stored as their numbers, so renumbering an enumerator would change the meaning of
  // saved files.
  e.setAttribute( QStringLiteral( "shapeType" ), static_cast<int>( mType ) );
  e.setAttribute( QStringLiteral( "shapeSVGFile" ), context.pathResolver().writePath( mSvgFile ) );
  e.setAttribute( QStringLiteral( "shapeSizeType" ), static_cast<int>( mSizeType ) );
  e.setAttribute( QStringLiteral( "shapeSizeX" ), num( mSize.width() ) );
  e.setAttribute( QStringLiteral( "shapeSizeY" ), num( mSize.height() ) );
  e.setAttribute( QStringLiteral( "shapeSizeUnit" ), unitToString( mSizeUnit ) );
  writeScale( e, "shapeSizeMapUnitScale", mSizeMapUnitScale );
  e.setAttribute( QStringLiteral( "shapeRotationType" ), static_cast<int>( mRotationType ) );
  e.setAttribute( QStringLiteral( "shapeRotation" ), num( mRotation ) );
  e.setAttribute( QStringLiteral( "shapeOffsetX" ), num( mOffset.x() ) );
  e.setAttribute( QStringLiteral( "shapeOffsetY" ), num( mOffset.y() ) );
  e.setAttribute( QStringLiteral( "shapeOffsetUnit" ), unitToString( mOffsetUnit ) );
  writeScale( e, "shapeOffsetMapUnitScale", mOffsetMapUnitScale );
  e.setAttribute( QStringLiteral( "shapeRadiiX" ), num( mRadii.width() ) );
  e.setAttribute( QStringLiteral( "shapeRadiiY" ), num( mRadii.height() ) );
  e.setAttribute( QStringLiteral( "shapeRadiiUnit" ), unitToString( mRadiiUnit ) );
  writeScale( e, "shapeRadiiMapUnitScale", mRadiiMapUnitScale );
  writeColor( e, "shapeFillColor", mFillColor );
  writeColor( e, "shapeBorderColor", mStrokeColor );
  e.setAttribute( QStringLiteral( "shapeBorderWidth" ), num( mStrokeWidth ) );
  e.setAttribute( QStringLiteral( "shapeBorderWidthUnit" ), unitToString( mStrokeWidthUnit ) );
  writeScale( e, "shapeBorderWidthMapUnitScale", mStrokeWidthMapUnitScale );
  e.setAttribute( QStringLiteral( "shapeJoinStyle" ), static_cast<int>( mJoinStyle ) );
  e.setAttribute( QStringLiteral( "shapeOpacity" ), num( mOpacity ) );
  e.setAttribute( QStringLiteral( "shapeBlendMode" ), static_cast<int>( mBlendMode ) );
  writeEffect( doc, e, mEffect.get() );
  return e;
}

void VlmTextBackgroundSettings::readFromLayer( VlmVectorLayer *layer )
{
  // Without a layer there is nothing to read, and the settings keep their values.
  if ( !layer )
    return;
  mEnabled = layerProperty( layer, QStringLiteral( "shapeDraw" ), false ).toBool();
  const int type = layerProperty( layer, QStringLiteral( "shapeType" ), 0 ).toInt();
  // The same range check as in readXml(): a stored 5 is past ShapeSVG and becomes ShapeRectangle.
  mType = type >= ShapeRectangle && type <= ShapeSVG ? static_cast<ShapeType>( type ) : ShapeRectangle;
  // Taken as stored: there is no read context here, so no path resolver is applied.
  mSvgFile = layerProperty( layer, QStringLiteral( "shapeSVGFile" ), QString() ).toString();
  const int sizeType = layerProperty( layer, QStringLiteral( "shapeSizeType" ), 0 ).toInt();
  mSizeType = sizeType >= SizeBuffer && sizeType <= SizePercent ? static_cast<SizeType>( sizeType ) : SizeBuffer;
  mSize = QSizeF( layerProperty( layer, QStringLiteral( "shapeSizeX" ), 0.0 ).toDouble(),
                  layerProperty( layer, QStringLiteral( "shapeSizeY" ), 0.0 ).toDouble() );
  // The layer property is named shapeSizeUnits, with a final s that the XML attribute lacks.
  mSizeUnit = layerUnit( layer, QStringLiteral( "shapeSizeUnits" ), VlmUnitTypes::RenderMillimeters );
  mRotation = layerProperty( layer, QStringLiteral( "shapeRotation" ), 0.0 ).toDouble();
  mOffset = QPointF( layerProperty( layer, QStringLiteral( "shapeOffsetX" ), 0.0 ).toDouble(),
                     layerProperty( layer, QStringLiteral( "shapeOffsetY" ), 0.0 ).toDouble() );
  // Read without a fallback, so that an absent property gives an invalid variant and the current
  // colour is kept instead of being decoded from an empty text. The stroke colour works the same
  // way.
  const QVariant fill = layerProperty( layer, QStringLiteral( "shapeFillColor" ) );
  if ( fill.isValid() )
    mFillColor = VlmSymbolLayerUtils::decodeColor( fill.toString() );
  const QVariant stroke = layerProperty( layer, QStringLiteral( "shapeBorderColor" ) );
  if ( stroke.isValid() )
    mStrokeColor = VlmSymbolLayerUtils::decodeColor( stroke.toString() );
  mStrokeWidth = layerProperty( layer, QStringLiteral( "shapeBorderWidth" ), 0.0 ).toDouble();
  const QVariant transp = layerProperty( layer, QStringLiteral( "shapeTransparency" ) );
  // The layer holds a whole percentage of transparency, the opposite of opacity: 25 becomes 0.75
  // and 100 becomes 0.
  if ( transp.isValid() )
    mOpacity = 1.0 - transp.toInt() / 100.0;
}
