#include "vlmfillsymbollayer.h"
#include "vlmrendercontext.h"
#include "vlmsymbolrendercontext.h"

#include <QPainter>
#include <QPainterPath>

VlmFillSymbolLayer::VlmFillSymbolLayer( bool locked )
  : VlmSymbolLayer( VlmSymbol::Fill, locked )
{
}

void VlmFillSymbolLayer::drawPreviewIcon( VlmSymbolRenderContext &context, QSize size )
{
  // A rectangle one pixel inside the icon, so that a stroke stays visible.
  const QPolygonF poly = QRectF( QPointF( 1, 1 ), QPointF( size.width() - 1, size.height() - 1 ) );
  startRender( context );
  renderPolygon( poly, nullptr, context );
  stopRender( context );
}

void VlmFillSymbolLayer::_renderPolygon( QPainter *p, const QPolygonF &points, const QList<QPolygonF> *rings, VlmSymbolRenderContext &context )
{
  Q_UNUSED( context )
  if ( !p || points.isEmpty() )
    return;
  if ( !rings || rings->isEmpty() )
  {
    p->drawPolygon( points );
    return;
  }
  QPainterPath path;
  path.setFillRule( Qt::OddEvenFill );
  path.addPolygon( points );
  path.closeSubpath();
  for ( const QPolygonF &ring : *rings )
  {
    path.addPolygon( ring );
    path.closeSubpath();
  }
  p->drawPath( path );
}
