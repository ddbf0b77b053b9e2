/*
 * Draws a marker by turning its shape into a polygon placed at the point and handing that to an
 * owned fill symbol, which does the painting. Points are rendered between startRender() and
 * stopRender(), which pass the cycle on to the fill symbol. The fill symbol also answers for the
 * colour; mColor is a copy, returned when there is no fill. A clone gets its own deep copy of the
 * fill, so changing one marker leaves the other alone.
 */
#include "vlmfilledmarkersymbollayer.h"
#include "vlmfillsymbol.h"
#include "vlmrendercontext.h"
#include "vlmsymbolrendercontext.h"

#include <QPainterPath>

VlmFilledMarkerSymbolLayer::VlmFilledMarkerSymbolLayer( Shape shape, double size, double angle, VlmSymbol::ScaleMethod scaleMethod )
  : VlmSimpleMarkerSymbolLayerBase( shape, size, angle, scaleMethod )
  , mFill( VlmFillSymbol::createSimple( QMap<QString, QString>() ) )
{
  mColor = mFill->color();
}

VlmFilledMarkerSymbolLayer::VlmFilledMarkerSymbolLayer( const VlmFilledMarkerSymbolLayer &other )
  : VlmSimpleMarkerSymbolLayerBase( other )
  , mFill( other.mFill ? other.mFill->clone() : nullptr )
{}

VlmFilledMarkerSymbolLayer::~VlmFilledMarkerSymbolLayer() = default;

VlmSymbolLayer *VlmFilledMarkerSymbolLayer::create( const QMap<QString, QString> &props )
{
  auto *layer = new VlmFilledMarkerSymbolLayer();
  // Without a name entry the constructor's default shape, a circle, stays.
  if ( props.contains( QStringLiteral( "name" ) ) )
    layer->setShape( decodeShape( props.value( QStringLiteral( "name" ) ) ) );
  layer->restoreMarkerProperties( props );
  layer->restoreOldDataDefinedProperties( props );
  return layer;
}

QMap<QString, QString> VlmFilledMarkerSymbolLayer::properties() const
{
  QMap<QString, QString> map;
  map[QStringLiteral( "name" )] = encodeShape( mShape );
  saveMarkerProperties( map );
  return map;
}

VlmFilledMarkerSymbolLayer *VlmFilledMarkerSymbolLayer::clone() const
{
  return new VlmFilledMarkerSymbolLayer( *this );
}

VlmSymbol *VlmFilledMarkerSymbolLayer::subSymbol()
{
  return mFill.get();
}

bool VlmFilledMarkerSymbolLayer::setSubSymbol( VlmSymbol *symbol )
{
  // The layer's own sub-symbol given again stays as it is.
  if ( symbol && symbol == mFill.get() )
    return true;
  // Ownership passes to the layer even on refusal: a symbol of another type is deleted, so the
  // caller must not touch it after false. The current fill is kept then, as it is for null.
  if ( !symbol || symbol->type() != VlmSymbol::Fill )
  {
    delete symbol;
    return false;
  }
  mFill.reset( static_cast<VlmFillSymbol *>( symbol ) );
  mColor = mFill->color();
  return true;
}

void VlmFilledMarkerSymbolLayer::setColor( const QColor &c )
{
  mColor = c;
  if ( mFill )
    mFill->setColor( c );
}

QColor VlmFilledMarkerSymbolLayer::color() const
{
  return mFill ? mFill->color() : mColor;
}

void VlmFilledMarkerSymbolLayer::startRender( VlmSymbolRenderContext &context )
{
  VlmMarkerSymbolLayer::startRender( context );
  if ( mFill )
    mFill->startRender( context.renderContext(), context.fields() );
}

void VlmFilledMarkerSymbolLayer::stopRender( VlmSymbolRenderContext &context )
{
  if ( mFill )
    mFill->stopRender( context.renderContext() );
}

void VlmFilledMarkerSymbolLayer::renderPoint( QPointF point, VlmSymbolRenderContext &context )
{
  if ( !mFill || !context.renderContext().painter() )
    return;
  const QTransform t = markerTransform( point, context );
  QPolygonF polygon;
  // Shapes without a polygon form come as a path, transformed before it is flattened so that
  // curves are split at their final size.
  if ( shapeToPolygon( mShape, polygon ) )
    polygon = t.map( polygon );
  else
    polygon = t.map( shapeToPath( mShape ) ).toFillPolygon();
  if ( polygon.size() < 3 )
    return;
  if ( polygon.first() != polygon.last() )
    polygon << polygon.first();
  // The fill's opacity is scaled for this one call and then put back. With 0.5 in both places the
  // point is drawn at 0.25; without the reset the next one would get 0.125.
  const double opacity = mFill->opacity();
  mFill->setOpacity( opacity * context.opacity() );
  mFill->renderPolygon( polygon, nullptr, context.feature(), context.renderContext(), -1, context.selected() );
  mFill->setOpacity( opacity );
}

double VlmFilledMarkerSymbolLayer::estimateMaxBleed( const VlmRenderContext &context ) const
{
  double bleed = VlmMarkerSymbolLayer::estimateMaxBleed( context );
  if ( mFill )
  {
    // The fill's layers share one outline, so the widest counts, not their sum: bleeds of 0.5 and
    // 2 add 2.
    double fillBleed = 0;
    for ( VlmSymbolLayer *l : mFill->symbolLayers() )
      fillBleed = std::max( fillBleed, l->estimateMaxBleed( context ) );
    bleed += fillBleed;
  }
  return bleed;
}

QSet<QString> VlmFilledMarkerSymbolLayer::usedAttributes( const VlmRenderContext &context ) const
{
  QSet<QString> attrs = VlmSymbolLayer::usedAttributes( context );
  if ( mFill )
    attrs.unite( mFill->usedAttributes( context ) );
  return attrs;
}
