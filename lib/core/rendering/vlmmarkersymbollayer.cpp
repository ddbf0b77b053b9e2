/*
 * Implements what marker layers share, while subclasses supply renderPoint() and bounds(). Size
 * and offset each keep their own unit and map unit scale, and are converted to painter units only
 * when an offset or bleed is computed. The markerOffset() overloads funnel into one that adds the
 * anchor shift to the converted offset. Settings travel through a string map, written by
 * saveMarkerProperties() and read back by restoreMarkerProperties(), which have to agree on keys
 * and encodings.
 */
#include "vlmmarkersymbollayer.h"
#include "vlmrendercontext.h"
#include "vlmsymbollayerutils.h"
#include "vlmsymbolrendercontext.h"

#include <QPainter>
#include <QtMath>

VlmMarkerSymbolLayer::VlmMarkerSymbolLayer( bool locked )
  : VlmSymbolLayer( VlmSymbol::Marker, locked )
{
}

void VlmMarkerSymbolLayer::startRender( VlmSymbolRenderContext &context )
{
  // Runs before any point is drawn, so that data-defined expressions are ready when renderPoint()
  // needs them.
  prepareExpressions( context );
}

void VlmMarkerSymbolLayer::drawPreviewIcon( VlmSymbolRenderContext &context, QSize size )
{
  // The icon is drawn through the normal path, so renderPoint() needs the same start and stop
  // around it as in a map. The marker is placed at the middle of the icon: a 16 by 16 size gives
  // the point (8, 8).
  startRender( context );
  renderPoint( QPointF( size.width() / 2.0, size.height() / 2.0 ), context );
  stopRender( context );
}

void VlmMarkerSymbolLayer::toSld( QDomDocument &doc, QDomElement &element, const QMap<QString, QString> &props ) const
{
  QDomElement symbolizerElem = doc.createElement( QStringLiteral( "se:PointSymbolizer" ) );
  // The uom attribute is written only when the property has a value; a missing key and an empty
  // string are treated alike.
  if ( !props.value( QStringLiteral( "uom" ) ).isEmpty() )
    symbolizerElem.setAttribute( QStringLiteral( "uom" ), props.value( QStringLiteral( "uom" ) ) );
  element.appendChild( symbolizerElem );
  // The mark goes inside the new symbolizer rather than directly under element, so a subclass
  // overriding writeSldMarker() must not create its own symbolizer.
  writeSldMarker( doc, symbolizerElem, props );
}

void VlmMarkerSymbolLayer::setOutputUnit( VlmUnitTypes::RenderUnit unit )
{
  // Size and offset are set together, so outputUnit() then reports this unit instead of the
  // unknown one.
  mSizeUnit = unit;
  mOffsetUnit = unit;
}

VlmUnitTypes::RenderUnit VlmMarkerSymbolLayer::outputUnit() const
{
  // One unit can be reported only when size and offset share it; millimeters for one and another
  // unit for the other give RenderUnknownUnit.
  return mSizeUnit == mOffsetUnit ? mSizeUnit : VlmUnitTypes::RenderUnknownUnit;
}

void VlmMarkerSymbolLayer::setMapUnitScale( const VlmMapUnitScale &scale )
{
  mSizeMapUnitScale = scale;
  mOffsetMapUnitScale = scale;
}

VlmMapUnitScale VlmMarkerSymbolLayer::mapUnitScale() const
{
  // Differing scales give a default-constructed scale, which a caller cannot tell apart from two
  // scales that are both default.
  return mSizeMapUnitScale == mOffsetMapUnitScale ? mSizeMapUnitScale : VlmMapUnitScale();
}

double VlmMarkerSymbolLayer::estimateMaxBleed( const VlmRenderContext &context ) const
{
  // Half the size reaches out from the marker's centre, and the larger offset component moves that
  // centre further. With a size of 10 and an offset of (3, -4) in painter units, the result is 5 +
  // 4 = 9. The absolute values make a shift to the left or upwards count as much as one to the
  // right or down.
  const double half = context.convertToPainterUnits( mSize, mSizeUnit, mSizeMapUnitScale ) / 2.0;
  const double dx = context.convertToPainterUnits( std::abs( mOffset.x() ), mOffsetUnit, mOffsetMapUnitScale );
  const double dy = context.convertToPainterUnits( std::abs( mOffset.y() ), mOffsetUnit, mOffsetMapUnitScale );
  return half + std::max( dx, dy );
}

void VlmMarkerSymbolLayer::markerOffset( VlmSymbolRenderContext &context, double &offsetX, double &offsetY ) const
{
  // Treats the marker as a square with mSize as both width and height.
  markerOffset( context, mSize, mSize, mSizeUnit, mSizeUnit, offsetX, offsetY, mSizeMapUnitScale, mSizeMapUnitScale );
}

void VlmMarkerSymbolLayer::markerOffset( VlmSymbolRenderContext &context, double width, double height, double &offsetX, double &offsetY ) const
{
  markerOffset( context, width, height, mSizeUnit, mSizeUnit, offsetX, offsetY, mSizeMapUnitScale, mSizeMapUnitScale );
}

void VlmMarkerSymbolLayer::markerOffset( VlmSymbolRenderContext &context, double width, double height, VlmUnitTypes::RenderUnit widthUnit,
    VlmUnitTypes::RenderUnit heightUnit, double &offsetX, double &offsetY,
    const VlmMapUnitScale &widthMapUnitScale, const VlmMapUnitScale &heightMapUnitScale ) const
{
  const VlmRenderContext &rc = context.renderContext();
  // The offset is converted with its own unit and scale, separately from the width and height,
  // because the two may differ.
  offsetX = rc.convertToPainterUnits( mOffset.x(), mOffsetUnit, mOffsetMapUnitScale );
  offsetY = rc.convertToPainterUnits( mOffset.y(), mOffsetUnit, mOffsetMapUnitScale );

  // Move the marker so that its anchor point lies on the point.
  const double w = rc.convertToPainterUnits( width, widthUnit, widthMapUnitScale );
  const double h = rc.convertToPainterUnits( height, heightUnit, heightMapUnitScale );
  // The offset locates the marker's centre, so anchoring the left edge moves the centre right by
  // half the width, and anchoring the right edge moves it left. With an offset of 2 and a width of
  // 10, Left gives 7, Right gives -3 and HCenter stays at 2.
  if ( mHorizontalAnchorPoint == Left )
    offsetX += w / 2.0;
  else if ( mHorizontalAnchorPoint == Right )
    offsetX -= w / 2.0;
  // Painter y grows downwards, so anchoring the top edge adds half the height and anchoring the
  // bottom edge subtracts it.
  if ( mVerticalAnchorPoint == Top )
    offsetY += h / 2.0;
  else if ( mVerticalAnchorPoint == Bottom )
    offsetY -= h / 2.0;
}

QPointF VlmMarkerSymbolLayer::_rotatedOffset( QPointF offset, double angle )
{
  // This is the standard rotation matrix, which turns clockwise on screen because y points down:
  // (1, 0) at 90 degrees becomes (0, 1), from right to below.
  const double a = qDegreesToRadians( angle );
  const double c = std::cos( a );
  const double s = std::sin( a );
  return QPointF( offset.x() * c - offset.y() * s, offset.x() * s + offset.y() * c );
}

void VlmMarkerSymbolLayer::saveMarkerProperties( QMap<QString, QString> &map ) const
{
  map[QStringLiteral( "size" )] = QString::number( mSize );
  map[QStringLiteral( "size_unit" )] = VlmUnitTypes::encodeUnit( mSizeUnit );
  map[QStringLiteral( "size_map_unit_scale" )] = VlmSymbolLayerUtils::encodeMapUnitScale( mSizeMapUnitScale );
  map[QStringLiteral( "angle" )] = QString::number( mAngle );
  map[QStringLiteral( "offset" )] = VlmSymbolLayerUtils::encodePoint( mOffset );
  map[QStringLiteral( "offset_unit" )] = VlmUnitTypes::encodeUnit( mOffsetUnit );
  map[QStringLiteral( "offset_map_unit_scale" )] = VlmSymbolLayerUtils::encodeMapUnitScale( mOffsetMapUnitScale );
  map[QStringLiteral( "scale_method" )] = VlmSymbolLayerUtils::encodeScaleMethod( mScaleMethod );
  // Anchor points are stored as enum numbers, so reordering the enum values would change the
  // meaning of maps already saved.
  map[QStringLiteral( "horizontal_anchor_point" )] = QString::number( mHorizontalAnchorPoint );
  map[QStringLiteral( "vertical_anchor_point" )] = QString::number( mVerticalAnchorPoint );
}

void VlmMarkerSymbolLayer::restoreMarkerProperties( const QMap<QString, QString> &props )
{
  // Each key is optional, and a missing one leaves the member at its current value, so a partial
  // map changes only what it names.
  if ( props.contains( QStringLiteral( "size" ) ) )
    mSize = props.value( QStringLiteral( "size" ) ).toDouble();
  if ( props.contains( QStringLiteral( "size_unit" ) ) )
    mSizeUnit = VlmUnitTypes::decodeRenderUnit( props.value( QStringLiteral( "size_unit" ) ) );
  if ( props.contains( QStringLiteral( "size_map_unit_scale" ) ) )
    mSizeMapUnitScale = VlmSymbolLayerUtils::decodeMapUnitScale( props.value( QStringLiteral( "size_map_unit_scale" ) ) );
  if ( props.contains( QStringLiteral( "angle" ) ) )
    mAngle = props.value( QStringLiteral( "angle" ) ).toDouble();
  if ( props.contains( QStringLiteral( "offset" ) ) )
    mOffset = VlmSymbolLayerUtils::decodePoint( props.value( QStringLiteral( "offset" ) ) );
  if ( props.contains( QStringLiteral( "offset_unit" ) ) )
    mOffsetUnit = VlmUnitTypes::decodeRenderUnit( props.value( QStringLiteral( "offset_unit" ) ) );
  if ( props.contains( QStringLiteral( "offset_map_unit_scale" ) ) )
    mOffsetMapUnitScale = VlmSymbolLayerUtils::decodeMapUnitScale( props.value( QStringLiteral( "offset_map_unit_scale" ) ) );
  if ( props.contains( QStringLiteral( "scale_method" ) ) )
    mScaleMethod = VlmSymbolLayerUtils::decodeScaleMethod( props.value( QStringLiteral( "scale_method" ) ) );
  if ( props.contains( QStringLiteral( "horizontal_anchor_point" ) ) )
  {
    const int v = props.value( QStringLiteral( "horizontal_anchor_point" ) ).toInt();
    // The number is checked before the cast so that the member never holds a value outside the
    // enum: 2 gives Right, while 7 or -1 falls back to HCenter.
    mHorizontalAnchorPoint = v >= Left && v <= Right ? static_cast<HorizontalAnchorPoint>( v ) : HCenter;
  }
  if ( props.contains( QStringLiteral( "vertical_anchor_point" ) ) )
  {
    const int v = props.value( QStringLiteral( "vertical_anchor_point" ) ).toInt();
    mVerticalAnchorPoint = v >= Top && v <= Bottom ? static_cast<VerticalAnchorPoint>( v ) : VCenter;
  }
}
