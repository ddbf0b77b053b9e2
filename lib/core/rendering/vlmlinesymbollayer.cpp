/*
 * Holds what line layers have in common: stroking polygon rings, keeping width and offset units
 * together, estimating the bleed and shifting a line sideways. The drawing itself is left to the
 * subclass's renderPolyline, which the ring stroking and the preview both call.
 */
#include "vlmlinesymbollayer.h"
#include "vlmrendercontext.h"
#include "vlmsymbolrendercontext.h"
#include <cmath>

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

// The filter decides which rings are drawn: the outline is skipped for InteriorRingsOnly and the
// inner rings for ExteriorRingOnly. Null rings mean a polygon without holes.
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
    {
      // a cancelled render stops between the rings of a sea of islands
      if ( context.renderContext().renderingStopped() )
        return;
      renderPolyline( closed( ring ), context );
    }
  }
}

// Changes the units without converting the values, so a width of 2 becomes 2 of the new unit.
void VlmLineSymbolLayer::setOutputUnit( VlmUnitTypes::RenderUnit unit )
{
  mWidthUnit = unit;
  mOffsetUnit = unit;
}

// Width and offset in different units have no common answer, hence the unknown unit.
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

// Draws a level line at half the height, at y 8 for a 16 pixel icon. The layer is started and
// stopped here, so it must not already be rendering.
void VlmLineSymbolLayer::drawPreviewIcon( VlmSymbolRenderContext &context, QSize size )
{
  QPolygonF points;
  points << QPointF( 0, size.height() / 2.0 ) << QPointF( size.width(), size.height() / 2.0 );
  startRender( context );
  renderPolyline( points, context );
  stopRender( context );
}

// Half the width lies on each side of the line, and the offset counts in full whichever way it
// goes: width 2 with offset -3 reaches 4.
double VlmLineSymbolLayer::estimateMaxBleed( const VlmRenderContext &context ) const
{
  return context.convertToPainterUnits( width(), mWidthUnit, mWidthMapUnitScale ) / 2.0
         + context.convertToPainterUnits( std::abs( mOffset ), mOffsetUnit, mOffsetMapUnitScale );
}

// Moves each point by offset along the averaged normal of the segments it joins, keeping the
// number of points. For (0,0), (10,0), (10,10) and offset 2 the corner goes to (11.41,-1.41).
QPolygonF VlmLineSymbolLayer::offsetPolyline( const QPolygonF &points, double offset )
{
  if ( qFuzzyIsNull( offset ) )
    return points;
  auto normal = []( QPointF a, QPointF b )
  {
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    const double len = std::sqrt( dx * dx + dy * dy );
    // Repeated points make a segment without direction; a zero normal avoids dividing by 0 and
    // leaves the direction to the other segment.
    return len > 0 ? QPointF( -dy / len, dx / len ) : QPointF( 0, 0 );
  };
  QPolygonF shifted;
  for ( int i = 0; i < points.size(); ++i )
  {
    QPointF n( 0, 0 );
    if ( i > 0 )
      n += normal( points.at( i - 1 ), points.at( i ) );
    if ( i + 1 < points.size() )
      n += normal( points.at( i ), points.at( i + 1 ) );
    const double len = std::sqrt( n.x() * n.x() + n.y() * n.y() );
    // Where the line turns straight back the two normals cancel out, and the point stays in place.
    if ( len > 0 )
      n /= len;
    shifted << points.at( i ) - n * offset;
  }
  return shifted;
}
