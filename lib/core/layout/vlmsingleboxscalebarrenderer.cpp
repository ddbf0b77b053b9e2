/*
 * Paints a scale bar as a row of rectangles, one per segment position, and leaves the labels to
 * the inherited drawDefaultLabels().
 */
#include "vlmsingleboxscalebarrenderer.h"
#include "vlmrendercontext.h"

#include <QPainter>

QString VlmSingleBoxScaleBarRenderer::name() const
{
  return QStringLiteral( "Single Box" );
}

void VlmSingleBoxScaleBarRenderer::draw( VlmRenderContext &context, const VlmScaleBarSettings &settings, const ScaleBarContext &scaleContext ) const
{
  QPainter *painter = context.painter();
  if ( !painter )
    return;
  const double px = context.scaleFactor();
  const double x0 = barStartX( settings, scaleContext );
  const double top = barTopY( settings );
  const QList<double> positions = segmentPositions( scaleContext, settings );
  const QList<double> widths = segmentWidths( scaleContext, settings );

  painter->save();
  painter->setPen( painterPen( settings, context ) );
  bool first = true;
  // Widths are read by the index of the position, so both lists must run in step. Segments 0, 2
  // and 4 take brush(), segments 1 and 3 take brush2().
  for ( int i = 0; i < positions.size(); ++i )
  {
    painter->setBrush( first ? settings.brush() : settings.brush2() );
    painter->drawRect( QRectF( ( x0 + positions.at( i ) ) * px, top * px, widths.at( i ) * px, settings.height() * px ) );
    first = !first;
  }
  painter->restore();
  drawDefaultLabels( context, settings, scaleContext );
}
