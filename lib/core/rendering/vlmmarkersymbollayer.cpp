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
  prepareExpressions( context );
}

void VlmMarkerSymbolLayer::drawPreviewIcon( VlmSymbolRenderContext &context, QSize size )
{
  startRender( context );
  renderPoint( QPointF( size.width() / 2.0, size.height() / 2.0 ), context );
  stopRender( context );
}

void VlmMarkerSymbolLayer::toSld( QDomDocument &doc, QDomElement &element, const QMap<QString, QString> &props ) const
{
  QDomElement symbolizerElem = doc.createElement( QStringLiteral( "se:PointSymbolizer" ) );
  if ( !props.value( QStringLiteral( "uom" ) ).isEmpty() )
    symbolizerElem.setAttribute( QStringLiteral( "uom" ), props.value( QStringLiteral( "uom" ) ) );
  element.appendChild( symbolizerElem );
  writeSldMarker( doc, symbolizerElem, props );
}

void VlmMarkerSymbolLayer::setOutputUnit( VlmUnitTypes::RenderUnit unit )
{
  mSizeUnit = unit;
  mOffsetUnit = unit;
}

VlmUnitTypes::RenderUnit VlmMarkerSymbolLayer::outputUnit() const
{
  return mSizeUnit == mOffsetUnit ? mSizeUnit : VlmUnitTypes::RenderUnknownUnit;
}

void VlmMarkerSymbolLayer::setMapUnitScale( const VlmMapUnitScale &scale )
{
  mSizeMapUnitScale = scale;
  mOffsetMapUnitScale = scale;
}

VlmMapUnitScale VlmMarkerSymbolLayer::mapUnitScale() const
{
  return mSizeMapUnitScale == mOffsetMapUnitScale ? mSizeMapUnitScale : VlmMapUnitScale();
}

double VlmMarkerSymbolLayer::estimateMaxBleed( const VlmRenderContext &context ) const
{
  const double half = context.convertToPainterUnits( mSize, mSizeUnit, mSizeMapUnitScale ) / 2.0;
  const double dx = context.convertToPainterUnits( std::abs( mOffset.x() ), mOffsetUnit, mOffsetMapUnitScale );
  const double dy = context.convertToPainterUnits( std::abs( mOffset.y() ), mOffsetUnit, mOffsetMapUnitScale );
  return half + std::max( dx, dy );
}

void VlmMarkerSymbolLayer::markerOffset( VlmSymbolRenderContext &context, double &offsetX, double &offsetY ) const
{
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
  offsetX = rc.convertToPainterUnits( mOffset.x(), mOffsetUnit, mOffsetMapUnitScale );
  offsetY = rc.convertToPainterUnits( mOffset.y(), mOffsetUnit, mOffsetMapUnitScale );

  // Move the marker so that its anchor point lies on the point.
  const double w = rc.convertToPainterUnits( width, widthUnit, widthMapUnitScale );
  const double h = rc.convertToPainterUnits( height, heightUnit, heightMapUnitScale );
  if ( mHorizontalAnchorPoint == Left )
    offsetX += w / 2.0;
  else if ( mHorizontalAnchorPoint == Right )
    offsetX -= w / 2.0;
  if ( mVerticalAnchorPoint == Top )
    offsetY += h / 2.0;
  else if ( mVerticalAnchorPoint == Bottom )
    offsetY -= h / 2.0;
}

QPointF VlmMarkerSymbolLayer::_rotatedOffset( QPointF offset, double angle )
{
  const double a = qDegreesToRadians( angle );
  const double c = std::cos( a );
  const double s = std::sin( a );
  return QPointF( offset.x() * c - offset.y() * s, offset.x() * s + offset.y() * c );
}
