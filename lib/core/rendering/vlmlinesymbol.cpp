/*
 * Treats a stack of line layers as one symbol with a single width and draws them in turn. The
 * symbol's width is that of its widest line layer, and setting it scales the others along.
 * renderPolyline packs the symbol's current opacity, unit and fields into a context and hands it
 * to each enabled layer, within that layer's paint effect.
 */
#include "vlmlinesymbol.h"
#include "vlmlinesymbollayer.h"
#include "vlmrendercontext.h"
#include "vlmsimplelinesymbollayer.h"
#include "vlmsymbolrendercontext.h"

// The Line type given here is what VlmLinePatternFillSymbolLayer::setSubSymbol checks before it
// casts a symbol to this class.
VlmLineSymbol::VlmLineSymbol( const QList<VlmSymbolLayer *> &layers )
  : VlmSymbol( Line, layers )
{
}

VlmLineSymbol *VlmLineSymbol::createSimple( const QMap<QString, QString> &properties )
{
  VlmSymbolLayer *layer = VlmSimpleLineSymbolLayer::create( properties );
  return new VlmLineSymbol( QList<VlmSymbolLayer *>() << layer );
}

// Gives 0 when there are no line layers.
double VlmLineSymbol::width() const
{
  double maxWidth = 0;
  for ( const VlmLineSymbolLayer *layer : layersOfType<VlmLineSymbolLayer>( Line ) )
    maxWidth = std::max( maxWidth, layer->width() );
  return maxWidth;
}

void VlmLineSymbol::setWidth( double w )
{
  // Each layer keeps its width (and offset) relative to the symbol's.
  const double origWidth = width();
  for ( VlmLineSymbolLayer *layer : layersOfType<VlmLineSymbolLayer>( Line ) )
  {
    if ( origWidth > 0 && layer->width() != origWidth )
      layer->setWidth( layer->width() / origWidth * w );
    else
      layer->setWidth( w );
    if ( origWidth > 0 )
      layer->setOffset( layer->offset() / origWidth * w );
  }
}

// Gives the property only if all line layers share it; with different ones, or no line layers, an
// empty property is returned.
VlmProperty VlmLineSymbol::dataDefinedWidth() const
{
  const auto layers = layersOfType<VlmLineSymbolLayer>( Line );
  if ( layers.isEmpty() )
    return VlmProperty();
  const VlmProperty first = layers.first()->dataDefinedProperties().property( VlmSymbolLayer::PropertyStrokeWidth );
  for ( const VlmLineSymbolLayer *layer : layers )
    if ( !( layer->dataDefinedProperties().property( VlmSymbolLayer::PropertyStrokeWidth ) == first ) )
      return VlmProperty();
  return first;
}

void VlmLineSymbol::setDataDefinedWidth( const VlmProperty &property )
{
  for ( VlmLineSymbolLayer *layer : layersOfType<VlmLineSymbolLayer>( Line ) )
    layer->setDataDefinedProperty( VlmSymbolLayer::PropertyStrokeWidth, property );
}

// An index of -1 draws all line layers; another index draws that layer alone, or nothing if it is
// absent, disabled or not a line layer. The opacity is read on each call, which the line pattern
// fill relies on when it changes it for a while.
void VlmLineSymbol::renderPolyline( const QPolygonF &points, const VlmFeature *f, VlmRenderContext &context, int layerIdx, bool selected )
{
  VlmSymbolRenderContext symbolContext( context, outputUnit(), mOpacity, selected, mRenderHints, f, mFields, mapUnitScale() );
  copyGeometryInfo( symbolContext );
  if ( layerIdx != -1 )
  {
    VlmSymbolLayer *layer = symbolLayer( layerIdx );
    if ( layer && layer->type() == Line && layer->isEnabledFor( symbolContext ) )
    {
      VlmPaintEffectScope effect( layer->paintEffect(), context );
      static_cast<VlmLineSymbolLayer *>( layer )->renderPolyline( points, symbolContext );
    }
    return;
  }
  for ( VlmLineSymbolLayer *layer : layersOfType<VlmLineSymbolLayer>( Line ) )
    if ( layer->isEnabledFor( symbolContext ) )
    {
      VlmPaintEffectScope effect( layer->paintEffect(), context );
      layer->renderPolyline( points, symbolContext );
    }
}

VlmLineSymbol *VlmLineSymbol::clone() const
{
  auto *copy = new VlmLineSymbol( cloneLayers() );
  copyCommonSettings( copy );
  return copy;
}
