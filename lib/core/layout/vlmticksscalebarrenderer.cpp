/*
 * Paints a scale bar as one horizontal line with vertical ticks at the segment positions and at
 * the bar's end. The tick position moves the line, not the ticks, which span the full bar height
 * in all three styles.
 */
#include "vlmticksscalebarrenderer.h"
#include "vlmrendercontext.h"

#include <QPainter>

QString VlmTicksScaleBarRenderer::name() const
{
  switch ( mTickPosition )
  {
    case TicksUp:
      return QStringLiteral( "Line Ticks Up" );
    case TicksDown:
      return QStringLiteral( "Line Ticks Down" );
    case TicksMiddle:
      // Leaves the switch for the shared return below, which also serves a value outside the enum.
      break;
  }
  return QStringLiteral( "Line Ticks Middle" );
}

void VlmTicksScaleBarRenderer::draw( VlmRenderContext &context, const VlmScaleBarSettings &settings, const ScaleBarContext &scaleContext ) const
{
  QPainter *painter = context.painter();
  if ( !painter )
    return;
  const double px = context.scaleFactor();
  const double x0 = barStartX( settings, scaleContext );
  const double top = barTopY( settings );
  const double bottom = top + settings.height();
  // With a top of 2 and a height of 3, the middle is 3.5 and the bottom 5.
  const double middle = top + settings.height() / 2.0;
  const QList<double> positions = segmentPositions( scaleContext, settings );
  const double length = totalBarLength( settings, scaleContext );

  // The line runs at the top for ticks pointing down, at the bottom for ticks pointing up.
  double lineY = middle;
  if ( mTickPosition == TicksDown )
    lineY = top;
  else if ( mTickPosition == TicksUp )
    lineY = bottom;

  painter->save();
  QPen pen = painterPen( settings, context );
  painter->setPen( pen );
  painter->setBrush( Qt::NoBrush );
  QList<double> ticks = positions;
  // The total length closes the bar: positions 0 and 10 with a length of 20 give three ticks.
  ticks << length;
  for ( double x : qAsConst( ticks ) )
    painter->drawLine( QPointF( ( x0 + x ) * px, top * px ), QPointF( ( x0 + x ) * px, bottom * px ) );
  painter->drawLine( QPointF( x0 * px, lineY * px ), QPointF( ( x0 + length ) * px, lineY * px ) );
  painter->restore();
  drawDefaultLabels( context, settings, scaleContext );
}
