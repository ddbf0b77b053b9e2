/*
 * Paints a polygon by passing it, with one shared symbol context, through the symbol's layers in
 * list order. Fill layers paint the interior with its rings, and line layers stroke the outline.
 * Other layer types draw nothing.
 */
#include "vlmfillsymbol.h"
#include "vlmfillsymbollayer.h"
#include "vlmlinesymbollayer.h"
#include "vlmrendercontext.h"
#include "vlmsimplefillsymbollayer.h"
#include "vlmsymbolrendercontext.h"

VlmFillSymbol::VlmFillSymbol( const QList<VlmSymbolLayer *> &layers )
  : VlmSymbol( Fill, layers )
{
}

VlmFillSymbol *VlmFillSymbol::createSimple( const QMap<QString, QString> &properties )
{
  VlmSymbolLayer *layer = VlmSimpleFillSymbolLayer::create( properties );
  return new VlmFillSymbol( QList<VlmSymbolLayer *>() << layer );
}

void VlmFillSymbol::setAngle( double angle )
{
  for ( VlmSymbolLayer *layer : qAsConst( mLayers ) )
    if ( layer->type() == Fill )
      static_cast<VlmFillSymbolLayer *>( layer )->setAngle( angle );
}

void VlmFillSymbol::renderPolygon( const QPolygonF &points, const QList<QPolygonF> *rings, const VlmFeature *f, VlmRenderContext &context, int layerIdx, bool selected )
{
  // The opacity is read here, so a caller that changes it for one drawing must do so before this
  // call.
  VlmSymbolRenderContext symbolContext( context, outputUnit(), mOpacity, selected, mRenderHints, f, mFields, mapUnitScale() );
  copyGeometryInfo( symbolContext );
  auto draw = [&]( VlmSymbolLayer * layer )
  {
    if ( !layer || !layer->isEnabledFor( symbolContext ) )
      return;
    // Lives until the lambda returns, so the effect spans this layer's drawing and ends before the
    // next layer starts.
    VlmPaintEffectScope effect( layer->paintEffect(), context );
    if ( layer->type() == Fill )
      static_cast<VlmFillSymbolLayer *>( layer )->renderPolygon( points, rings, symbolContext );
    else if ( layer->type() == Line )
      static_cast<VlmLineSymbolLayer *>( layer )->renderPolygonStroke( points, rings, symbolContext );
  };
  // Any index but -1 draws that single layer, which lets a caller paint level by level.
  if ( layerIdx != -1 )
  {
    draw( symbolLayer( layerIdx ) );
    return;
  }
  for ( VlmSymbolLayer *layer : qAsConst( mLayers ) )
    draw( layer );
}

VlmFillSymbol *VlmFillSymbol::clone() const
{
  auto *copy = new VlmFillSymbol( cloneLayers() );
  copyCommonSettings( copy );
  return copy;
}
