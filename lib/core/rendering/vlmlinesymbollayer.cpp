#include "vlmlinesymbollayer.h"
#include "vlmrendercontext.h"
#include "vlmsymbolrendercontext.h"

VlmLineSymbolLayer::VlmLineSymbolLayer( bool locked )
  : VlmSymbolLayer( VlmSymbol::Line, locked )
{
}

VlmLineSymbolLayer::RenderRingFilter VlmLineSymbolLayer::ringFilter() const
{
  return mRingFilter;
}

void VlmLineSymbolLayer::setRingFilter( RenderRingFilter filter )
{
  mRingFilter = filter;
}

void VlmLineSymbolLayer::renderPolygonStroke( const QPolygonF &points, const QList<QPolygonF> *rings, VlmSymbolRenderContext &context )
{
  // A ring is drawn closed: the first point again at the end if the ring does not end there.
  auto closed = []( const QPolygonF & ring )
  {
    QPolygonF r = ring;
    if ( !r.isEmpty() && r.first() != r.last() )
      r << r.first();
    return r;
  };
  if ( mRingFilter != InteriorRingsOnly )
    renderPolyline( closed( points ), context );
  if ( rings && mRingFilter != ExteriorRingOnly )
  {
    for ( const QPolygonF &ring : *rings )
      renderPolyline( closed( ring ), context );
  }
}

void VlmLineSymbolLayer::setOutputUnit( VlmUnitTypes::RenderUnit unit )
{
  mWidthUnit = unit;
  mOffsetUnit = unit;
}

VlmUnitTypes::RenderUnit VlmLineSymbolLayer::outputUnit() const
{
  return mWidthUnit == mOffsetUnit ? mWidthUnit : VlmUnitTypes::RenderUnknownUnit;
}

void VlmLineSymbolLayer::setMapUnitScale( const VlmMapUnitScale &scale )
{
  mWidthMapUnitScale = scale;
  mOffsetMapUnitScale = scale;
}

VlmMapUnitScale VlmLineSymbolLayer::mapUnitScale() const
{
  return mWidthMapUnitScale == mOffsetMapUnitScale ? mWidthMapUnitScale : VlmMapUnitScale();
}

void VlmLineSymbolLayer::drawPreviewIcon( VlmSymbolRenderContext &context, QSize size )
{
  QPolygonF points;
  points << QPointF( 0, size.height() / 2.0 ) << QPointF( size.width(), size.height() / 2.0 );
  startRender( context );
  renderPolyline( points, context );
  stopRender( context );
}

double VlmLineSymbolLayer::estimateMaxBleed( const VlmRenderContext &context ) const
{
  return context.convertToPainterUnits( width(), mWidthUnit, mWidthMapUnitScale ) / 2.0
         + context.convertToPainterUnits( std::abs( mOffset ), mOffsetUnit, mOffsetMapUnitScale );
}
