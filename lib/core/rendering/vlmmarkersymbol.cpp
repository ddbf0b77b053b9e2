/*
 * Lets a stack of marker layers act as one marker with a single size, angle and unit. These values
 * are not stored in the symbol: getters work them out from the layers on each call, and setters
 * write to every marker layer, keeping the layers' relative sizes and angles. renderPoint draws
 * the layers one after another at the same point through a context that carries the symbol's
 * opacity, unit and fields, and bounds joins their rectangles.
 */
#include "vlmmarkersymbol.h"
#include "vlmmarkersymbollayer.h"
#include "vlmrendercontext.h"
#include "vlmsimplemarkersymbollayer.h"
#include "vlmsymbolrendercontext.h"

#include <QtMath>

VlmMarkerSymbol::VlmMarkerSymbol( const QList<VlmSymbolLayer *> &layers )
  : VlmSymbol( Marker, layers )
{
}

// The map goes unchanged to the simple marker layer, so its keys are the ones that class reads.
VlmMarkerSymbol *VlmMarkerSymbol::createSimple( const QMap<QString, QString> &properties )
{
  VlmSymbolLayer *layer = VlmSimpleMarkerSymbolLayer::create( properties );
  return new VlmMarkerSymbol( QList<VlmSymbolLayer *>() << layer );
}

// The first marker layer speaks for the whole symbol; without one the angle is 0.
double VlmMarkerSymbol::angle() const
{
  const auto layers = layersOfType<VlmMarkerSymbolLayer>( Marker );
  return layers.isEmpty() ? 0 : layers.first()->angle();
}

void VlmMarkerSymbol::setAngle( double symbolAngle )
{
  // Each layer keeps its angle relative to the symbol's.
  const double origAngle = angle();
  // Layers at 10 and 40 degrees set to 30 become 30 and 60. The old angle has to be read before
  // the loop, because angle() changes as soon as the first layer does.
  for ( VlmMarkerSymbolLayer *layer : layersOfType<VlmMarkerSymbolLayer>( Marker ) )
    layer->setAngle( symbolAngle + layer->angle() - origAngle );
}

// Every layer gets the same value, and angle() plays no part in it, so the layers' own angles need
// no adjusting.
void VlmMarkerSymbol::setLineAngle( double lineAngle )
{
  for ( VlmMarkerSymbolLayer *layer : layersOfType<VlmMarkerSymbolLayer>( Marker ) )
    layer->setLineAngle( lineAngle );
}

// The largest layer gives the symbol's size. It is 0 without marker layers, a case setSize has to
// allow for.
double VlmMarkerSymbol::size() const
{
  double maxSize = 0;
  for ( const VlmMarkerSymbolLayer *layer : layersOfType<VlmMarkerSymbolLayer>( Marker ) )
    maxSize = std::max( maxSize, layer->size() );
  return maxSize;
}

void VlmMarkerSymbol::setSize( double s )
{
  // Each layer keeps its size (and offset) relative to the symbol's.
  const double origSize = size();
  // Layers of 4 and 2 set to 8 become 8 and 4, and an offset of 1 on the second becomes 2. The old
  // size is read before the loop, since every ratio needs the same base.
  for ( VlmMarkerSymbolLayer *layer : layersOfType<VlmMarkerSymbolLayer>( Marker ) )
  {
    // Layers as large as the symbol take s directly in the other branch. If the old size is 0
    // there is no ratio to keep, so each layer gets s and its offset stays.
    if ( origSize > 0 && layer->size() != origSize )
    {
      layer->setSize( layer->size() / origSize * s );
      layer->setOffset( layer->offset() / origSize * s );
    }
    else
    {
      if ( origSize > 0 )
        layer->setOffset( layer->offset() / origSize * s );
      layer->setSize( s );
    }
  }
}

// Gives a unit only if all marker layers agree; a mix, or no such layer, is reported as unknown.
VlmUnitTypes::RenderUnit VlmMarkerSymbol::sizeUnit() const
{
  const auto layers = layersOfType<VlmMarkerSymbolLayer>( Marker );
  if ( layers.isEmpty() )
    return VlmUnitTypes::RenderUnknownUnit;
  const VlmUnitTypes::RenderUnit first = layers.first()->sizeUnit();
  for ( const VlmMarkerSymbolLayer *layer : layers )
    if ( layer->sizeUnit() != first )
      return VlmUnitTypes::RenderUnknownUnit;
  return first;
}

void VlmMarkerSymbol::setSizeUnit( VlmUnitTypes::RenderUnit unit )
{
  for ( VlmMarkerSymbolLayer *layer : layersOfType<VlmMarkerSymbolLayer>( Marker ) )
    layer->setSizeUnit( unit );
}

// Taken from the first marker layer without comparing the others.
VlmMapUnitScale VlmMarkerSymbol::sizeMapUnitScale() const
{
  const auto layers = layersOfType<VlmMarkerSymbolLayer>( Marker );
  return layers.isEmpty() ? VlmMapUnitScale() : layers.first()->sizeMapUnitScale();
}

void VlmMarkerSymbol::setSizeMapUnitScale( const VlmMapUnitScale &scale )
{
  for ( VlmMarkerSymbolLayer *layer : layersOfType<VlmMarkerSymbolLayer>( Marker ) )
    layer->setSizeMapUnitScale( scale );
}

VlmSymbol::ScaleMethod VlmMarkerSymbol::scaleMethod()
{
  const auto layers = layersOfType<VlmMarkerSymbolLayer>( Marker );
  return layers.isEmpty() ? ScaleDiameter : layers.first()->scaleMethod();
}

void VlmMarkerSymbol::setScaleMethod( ScaleMethod scaleMethod )
{
  for ( VlmMarkerSymbolLayer *layer : layersOfType<VlmMarkerSymbolLayer>( Marker ) )
    layer->setScaleMethod( scaleMethod );
}

VlmProperty VlmMarkerSymbol::dataDefinedAngle() const
{
  // Set at the marker level when every layer holds the same property.
  const auto layers = layersOfType<VlmMarkerSymbolLayer>( Marker );
  if ( layers.isEmpty() )
    return VlmProperty();
  const VlmProperty first = layers.first()->dataDefinedProperties().property( VlmSymbolLayer::PropertyAngle );
  for ( const VlmMarkerSymbolLayer *layer : layers )
    if ( !( layer->dataDefinedProperties().property( VlmSymbolLayer::PropertyAngle ) == first ) )
      return VlmProperty();
  return first;
}

// Every layer gets the same property, without the relative angles that setAngle keeps.
void VlmMarkerSymbol::setDataDefinedAngle( const VlmProperty &property )
{
  for ( VlmMarkerSymbolLayer *layer : layersOfType<VlmMarkerSymbolLayer>( Marker ) )
    layer->setDataDefinedProperty( VlmSymbolLayer::PropertyAngle, property );
}

// A property counts for the symbol only if all marker layers hold an equal one; otherwise an empty
// property is returned.
VlmProperty VlmMarkerSymbol::dataDefinedSize() const
{
  const auto layers = layersOfType<VlmMarkerSymbolLayer>( Marker );
  if ( layers.isEmpty() )
    return VlmProperty();
  const VlmProperty first = layers.first()->dataDefinedProperties().property( VlmSymbolLayer::PropertySize );
  for ( const VlmMarkerSymbolLayer *layer : layers )
    if ( !( layer->dataDefinedProperties().property( VlmSymbolLayer::PropertySize ) == first ) )
      return VlmProperty();
  return first;
}

void VlmMarkerSymbol::setDataDefinedSize( const VlmProperty &property )
{
  for ( VlmMarkerSymbolLayer *layer : layersOfType<VlmMarkerSymbolLayer>( Marker ) )
    layer->setDataDefinedProperty( VlmSymbolLayer::PropertySize, property );
}

void VlmMarkerSymbol::renderPoint( QPointF point, const VlmFeature *f, VlmRenderContext &context, int layerIdx, bool selected )
{
  // The opacity is read here on each call, so a caller such as the marker line can change it just
  // before drawing and put it back after.
  VlmSymbolRenderContext symbolContext( context, outputUnit(), mOpacity, selected, mRenderHints, f, mFields, mapUnitScale() );
  copyGeometryInfo( symbolContext );
  if ( layerIdx != -1 )
  {
    // An index without a layer, or with one of another type, draws nothing. The type test is also
    // what makes the static_cast below valid.
    VlmSymbolLayer *layer = symbolLayer( layerIdx );
    if ( layer && layer->type() == Marker && layer->isEnabledFor( symbolContext ) )
    {
      VlmPaintEffectScope effect( layer->paintEffect(), context );
      static_cast<VlmMarkerSymbolLayer *>( layer )->renderPoint( point, symbolContext );
    }
    return;
  }
  for ( VlmMarkerSymbolLayer *layer : layersOfType<VlmMarkerSymbolLayer>( Marker ) )
    if ( layer->isEnabledFor( symbolContext ) )
    {
      // The scope object lasts until the end of this block, so each layer's effect covers its own
      // drawing and ends before the next layer starts.
      VlmPaintEffectScope effect( layer->paintEffect(), context );
      layer->renderPoint( point, symbolContext );
    }
}

// The fields come from the feature and not from mFields. Without an enabled marker layer the
// result is a null rectangle.
QRectF VlmMarkerSymbol::bounds( QPointF point, VlmRenderContext &context, const VlmFeature &feature ) const
{
  VlmSymbolRenderContext symbolContext( context, outputUnit(), mOpacity, false, mRenderHints, &feature, feature.fields(), mapUnitScale() );
  QRectF bound;
  for ( VlmMarkerSymbolLayer *layer : layersOfType<VlmMarkerSymbolLayer>( Marker ) )
  {
    if ( !layer->enabled() )
      continue;
    const QRectF r = layer->bounds( point, symbolContext );
    // The first rectangle is taken as it is, so the empty starting one at the origin does not
    // stretch the result.
    bound = bound.isNull() ? r : bound.united( r );
  }
  return bound;
}

// The layers are cloned as well, so changing the copy leaves this symbol alone. The settings
// outside the layers are then copied separately, as the constructor takes only layers.
VlmMarkerSymbol *VlmMarkerSymbol::clone() const
{
  auto *copy = new VlmMarkerSymbol( cloneLayers() );
  copyCommonSettings( copy );
  return copy;
}
