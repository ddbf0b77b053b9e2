/*
 * Draws a scale bar as two stacked rows of filled rectangles, one pair per segment, with the two
 * brushes swapped between the rows and again from one segment to the next, then has the default
 * labels drawn.
 */
#include "vlmdoubleboxscalebarrenderer.h"
#include "vlmrendercontext.h"

#include <QPainter>

QString VlmDoubleBoxScaleBarRenderer::name() const
{
  return QStringLiteral( "Double Box" );
}

void VlmDoubleBoxScaleBarRenderer::draw( VlmRenderContext &context, const VlmScaleBarSettings &settings, const ScaleBarContext &scaleContext ) const
{
  QPainter *painter = context.painter();
  if ( !painter )
    return;
  const double px = context.scaleFactor();
  const double x0 = barStartX( settings, scaleContext );
  const double top = barTopY( settings );
  // With a height of 4 and a top of 10, the upper row covers 10 to 12 and the lower one 12 to 14.
  const double half = settings.height() / 2.0;
  const QList<double> positions = segmentPositions( scaleContext, settings );
  // Read with the index of the positions, so both lists must match in length.
  const QList<double> widths = segmentWidths( scaleContext, settings );

  painter->save();
  painter->setPen( painterPen( settings, context ) );
  bool first = true;
  for ( int i = 0; i < positions.size(); ++i )
  {
    // The two rows alternate in opposite order.
    painter->setBrush( first ? settings.brush() : settings.brush2() );
    painter->drawRect( QRectF( ( x0 + positions.at( i ) ) * px, top * px, widths.at( i ) * px, half * px ) );
    painter->setBrush( first ? settings.brush2() : settings.brush() );
    painter->drawRect( QRectF( ( x0 + positions.at( i ) ) * px, ( top + half ) * px, widths.at( i ) * px, half * px ) );
    first = !first;
  }
  painter->restore();
  drawDefaultLabels( context, settings, scaleContext );
}
