/*
 * Fills a polygon with a texture brush, then strokes its rings with an optional line sub-symbol
 * that the layer owns. renderPolygon() drives a draw: a subclass may refresh the brush in
 * applyDataDefinedSettings(), brushTransform() places the pattern, and the stroke comes last so
 * that it lies over the edge of the fill. The bleed, DXF and attribute queries read the same
 * sub-symbol and have an answer for when there is none.
 */
#include "vlmimagefillsymbollayer.h"
#include "vlmlinesymbol.h"
#include "vlmrendercontext.h"
#include "vlmsymbolrendercontext.h"

#include <QPainter>

VlmImageFillSymbolLayer::VlmImageFillSymbolLayer() = default;

// The stroke is cloned because each layer owns its sub-symbol alone, through a unique_ptr.
VlmImageFillSymbolLayer::VlmImageFillSymbolLayer( const VlmImageFillSymbolLayer &other )
  : VlmFillSymbolLayer( other )
  , mBrush( other.mBrush )
  , mNextAngle( other.mNextAngle )
  , mStroke( other.mStroke ? other.mStroke->clone() : nullptr )
  , mStrokeWidth( other.mStrokeWidth )
  , mStrokeWidthUnit( other.mStrokeWidthUnit )
  , mStrokeWidthMapUnitScale( other.mStrokeWidthMapUnitScale )
{}

// Defined here because the header only forward-declares VlmLineSymbol, and unique_ptr needs the
// complete type to delete it.
VlmImageFillSymbolLayer::~VlmImageFillSymbolLayer() = default;

QTransform VlmImageFillSymbolLayer::brushTransform( const QPolygonF &points, VlmSymbolRenderContext &context ) const
{
  Q_UNUSED( points ) Q_UNUSED( context )
  return QTransform();
}

void VlmImageFillSymbolLayer::renderPolygon( const QPolygonF &points, const QList<QPolygonF> *rings, VlmSymbolRenderContext &context )
{
  QPainter *p = context.renderContext().painter();
  if ( !p || points.size() < 3 )
    return;
  // Has to run before mBrush is read, as an override may change the brush for this feature.
  applyDataDefinedSettings( context );
  if ( mBrush.style() != Qt::NoBrush )
  {
    QBrush brush = mBrush;
    // Qt applies the left matrix first, so the placement acts before the brush's own transform.
    brush.setTransform( brushTransform( points, context ) * brush.transform() );
    p->save();
    p->setPen( Qt::NoPen );
    if ( context.selected() )
    {
      // The selection colour under the pattern.
      p->setBrush( context.renderContext().selectionColor() );
      _renderPolygon( p, points, rings, context );
    }
    p->setOpacity( p->opacity() * context.opacity() );
    p->setBrush( brush );
    _renderPolygon( p, points, rings, context );
    p->restore();
  }
  if ( mStroke )
  {
    const double opacity = mStroke->opacity();
    // Faded for this draw only: an own opacity of 0.5 in a context of 0.8 draws at 0.4. Without
    // the restore at the end, the fading would build up from feature to feature.
    mStroke->setOpacity( opacity * context.opacity() );
    // A ring without its closing point would be stroked with its last edge missing.
    auto closed = []( const QPolygonF & ring )
    {
      QPolygonF r = ring;
      if ( !r.isEmpty() && r.first() != r.last() )
        r << r.first();
      return r;
    };
    mStroke->renderPolyline( closed( points ), context.feature(), context.renderContext(), -1, context.selected() );
    if ( rings )
      for ( const QPolygonF &ring : *rings )
        mStroke->renderPolyline( closed( ring ), context.feature(), context.renderContext(), -1, context.selected() );
    mStroke->setOpacity( opacity );
  }
}

VlmSymbol *VlmImageFillSymbolLayer::subSymbol()
{
  return mStroke.get();
}

// Takes ownership: null removes the stroke, and a symbol that is not a line is deleted, so the
// caller must not use it after a false result.
bool VlmImageFillSymbolLayer::setSubSymbol( VlmSymbol *symbol )
{
  // The layer's own sub-symbol given again stays as it is.
  if ( symbol && symbol == mStroke.get() )
    return true;
  if ( !symbol )
  {
    mStroke.reset();
    return true;
  }
  if ( symbol->type() != VlmSymbol::Line )
  {
    delete symbol;
    return false;
  }
  mStroke.reset( static_cast<VlmLineSymbol *>( symbol ) );
  mStrokeWidth = mStroke->width();
  return true;
}

void VlmImageFillSymbolLayer::setOutputUnit( VlmUnitTypes::RenderUnit unit )
{
  mStrokeWidthUnit = unit;
}

VlmUnitTypes::RenderUnit VlmImageFillSymbolLayer::outputUnit() const
{
  return mStrokeWidthUnit;
}

void VlmImageFillSymbolLayer::setMapUnitScale( const VlmMapUnitScale &scale )
{
  mStrokeWidthMapUnitScale = scale;
}

VlmMapUnitScale VlmImageFillSymbolLayer::mapUnitScale() const
{
  return mStrokeWidthMapUnitScale;
}

double VlmImageFillSymbolLayer::estimateMaxBleed( const VlmRenderContext &context ) const
{
  if ( !mStroke )
    return 0.0;
  double bleed = 0;
  // The layers follow the same line, so the widest one decides, not their sum.
  for ( VlmSymbolLayer *l : mStroke->symbolLayers() )
    bleed = std::max( bleed, l->estimateMaxBleed( context ) );
  return bleed;
}

double VlmImageFillSymbolLayer::dxfWidth( const VlmDxfExport &e, VlmSymbolRenderContext &context ) const
{
  Q_UNUSED( e )
  return context.renderContext().convertToPainterUnits( mStroke ? mStroke->width() : 0.0, mStrokeWidthUnit, mStrokeWidthMapUnitScale );
}

QColor VlmImageFillSymbolLayer::dxfColor( VlmSymbolRenderContext &context ) const
{
  Q_UNUSED( context )
  return mStroke ? mStroke->color() : QColor( Qt::black );
}

Qt::PenStyle VlmImageFillSymbolLayer::dxfPenStyle() const
{
  return mStroke ? Qt::SolidLine : Qt::NoPen;
}

QSet<QString> VlmImageFillSymbolLayer::usedAttributes( const VlmRenderContext &context ) const
{
  QSet<QString> attrs = VlmSymbolLayer::usedAttributes( context );
  if ( mStroke )
    attrs.unite( mStroke->usedAttributes( context ) );
  return attrs;
}
