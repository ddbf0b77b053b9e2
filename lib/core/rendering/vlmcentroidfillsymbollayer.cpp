#include "vlmcentroidfillsymbollayer.h"
#include "vlmgradientfillsymbollayer.h"
#include "vlmmarkersymbol.h"
#include "vlmrendercontext.h"
#include "vlmsymbollayerutils.h"
#include "vlmsymbolrendercontext.h"

#include <algorithm>

VlmCentroidFillSymbolLayer::VlmCentroidFillSymbolLayer()
  : mMarker( VlmMarkerSymbol::createSimple( QMap<QString, QString>() ) )
{
  mColor = mMarker->color();
}

VlmCentroidFillSymbolLayer::VlmCentroidFillSymbolLayer( const VlmCentroidFillSymbolLayer &other )
  : VlmFillSymbolLayer( other )
  , mMarker( other.mMarker ? other.mMarker->clone() : nullptr )
  , mPointOnSurface( other.mPointOnSurface )
  , mPointOnAllParts( other.mPointOnAllParts )
{}

VlmCentroidFillSymbolLayer::~VlmCentroidFillSymbolLayer() = default;

VlmSymbolLayer *VlmCentroidFillSymbolLayer::create( const QMap<QString, QString> &props )
{
  auto *layer = new VlmCentroidFillSymbolLayer();
  if ( props.contains( QStringLiteral( "point_on_surface" ) ) )
    layer->setPointOnSurface( props.value( QStringLiteral( "point_on_surface" ) ).toInt() != 0 );
  if ( props.contains( QStringLiteral( "point_on_all_parts" ) ) )
    layer->setPointOnAllParts( props.value( QStringLiteral( "point_on_all_parts" ) ).toInt() != 0 );
  layer->restoreOldDataDefinedProperties( props );
  return layer;
}

QMap<QString, QString> VlmCentroidFillSymbolLayer::properties() const
{
  QMap<QString, QString> map;
  map[QStringLiteral( "point_on_surface" )] = QString::number( mPointOnSurface );
  map[QStringLiteral( "point_on_all_parts" )] = QString::number( mPointOnAllParts );
  return map;
}

VlmCentroidFillSymbolLayer *VlmCentroidFillSymbolLayer::clone() const
{
  return new VlmCentroidFillSymbolLayer( *this );
}

void VlmCentroidFillSymbolLayer::setColor( const QColor &color )
{
  mColor = color;
  if ( mMarker )
    mMarker->setColor( color );
}

QColor VlmCentroidFillSymbolLayer::color() const
{
  return mMarker ? mMarker->color() : mColor;
}

VlmSymbol *VlmCentroidFillSymbolLayer::subSymbol()
{
  return mMarker.get();
}

bool VlmCentroidFillSymbolLayer::setSubSymbol( VlmSymbol *symbol )
{
  // The layer's own sub-symbol given again stays as it is.
  if ( symbol && symbol == mMarker.get() )
    return true;
  if ( !symbol || symbol->type() != VlmSymbol::Marker )
  {
    delete symbol;
    return false;
  }
  mMarker.reset( static_cast<VlmMarkerSymbol *>( symbol ) );
  mColor = mMarker->color();
  return true;
}

void VlmCentroidFillSymbolLayer::startRender( VlmSymbolRenderContext &context )
{
  prepareExpressions( context );
  if ( mMarker )
    mMarker->startRender( context.renderContext(), context.fields() );
}

void VlmCentroidFillSymbolLayer::stopRender( VlmSymbolRenderContext &context )
{
  if ( mMarker )
    mMarker->stopRender( context.renderContext() );
}

QPointF VlmCentroidFillSymbolLayer::pointOnSurfaceOf( const QPolygonF &points, const QList<QPolygonF> *rings )
{
  const QRectF box = points.boundingRect();
  QList<QPolygonF> all;
  all << points;
  if ( rings )
    all << *rings;
  // Try a few horizontal lines: the middle one first.
  for ( double f : { 0.5, 0.25, 0.75, 0.125, 0.375, 0.625, 0.875 } )
  {
    const double y = box.top() + box.height() * f;
    QVector<double> xs;
    for ( const QPolygonF &ring : qAsConst( all ) )
    {
      const int n = ring.size();
      for ( int i = 0; i < n; ++i )
      {
        const QPointF a = ring.at( i ), b = ring.at( ( i + 1 ) % n );
        if ( ( a.y() <= y && b.y() > y ) || ( b.y() <= y && a.y() > y ) )
          xs << a.x() + ( y - a.y() ) * ( b.x() - a.x() ) / ( b.y() - a.y() );
      }
    }
    std::sort( xs.begin(), xs.end() );
    double bestWidth = 0, bestX = 0;
    for ( int i = 0; i + 1 < xs.size(); i += 2 )
    {
      if ( xs.at( i + 1 ) - xs.at( i ) > bestWidth )
      {
        bestWidth = xs.at( i + 1 ) - xs.at( i );
        bestX = ( xs.at( i ) + xs.at( i + 1 ) ) / 2.0;
      }
    }
    if ( bestWidth > 0 )
      return QPointF( bestX, y );
  }
  return VlmGradientFillSymbolLayer::polygonCentroid( points );
}

void VlmCentroidFillSymbolLayer::renderPolygon( const QPolygonF &points, const QList<QPolygonF> *rings, VlmSymbolRenderContext &context )
{
  if ( !mMarker || points.isEmpty() || !context.renderContext().painter() )
    return;
  if ( !mPointOnAllParts && context.geometryPartNum() > 1 )
    return;
  const QPointF pt = mPointOnSurface ? pointOnSurfaceOf( points, rings ) : VlmGradientFillSymbolLayer::polygonCentroid( points );
  const double opacity = mMarker->opacity();
  mMarker->setOpacity( opacity * context.opacity() );
  mMarker->renderPoint( pt, context.feature(), context.renderContext(), -1, context.selected() );
  mMarker->setOpacity( opacity );
}

void VlmCentroidFillSymbolLayer::toSld( QDomDocument &doc, QDomElement &element, const QMap<QString, QString> &props ) const
{
  // The marker's own point symbolizer, placed on the polygon's centroid by the server.
  if ( !mMarker )
    return;
  for ( VlmSymbolLayer *l : mMarker->symbolLayers() )
    l->toSld( doc, element, props );
}

VlmSymbolLayer *VlmCentroidFillSymbolLayer::createFromSld( QDomElement &element )
{
  VlmSymbolLayer *markerLayer = VlmSymbolLayerUtils::createMarkerLayerFromSld( element );
  if ( !markerLayer )
    return nullptr;
  auto *layer = new VlmCentroidFillSymbolLayer();
  layer->setSubSymbol( new VlmMarkerSymbol( QList<VlmSymbolLayer *>() << markerLayer ) );
  return layer;
}

void VlmCentroidFillSymbolLayer::setOutputUnit( VlmUnitTypes::RenderUnit unit )
{
  if ( mMarker )
    mMarker->setOutputUnit( unit );
}

VlmUnitTypes::RenderUnit VlmCentroidFillSymbolLayer::outputUnit() const
{
  return mMarker ? mMarker->outputUnit() : VlmUnitTypes::RenderUnknownUnit;
}

void VlmCentroidFillSymbolLayer::setMapUnitScale( const VlmMapUnitScale &scale )
{
  if ( mMarker )
    mMarker->setMapUnitScale( scale );
}

VlmMapUnitScale VlmCentroidFillSymbolLayer::mapUnitScale() const
{
  return mMarker ? mMarker->mapUnitScale() : VlmMapUnitScale();
}

QSet<QString> VlmCentroidFillSymbolLayer::usedAttributes( const VlmRenderContext &context ) const
{
  QSet<QString> attrs = VlmSymbolLayer::usedAttributes( context );
  if ( mMarker )
    attrs.unite( mMarker->usedAttributes( context ) );
  return attrs;
}

double VlmCentroidFillSymbolLayer::estimateMaxBleed( const VlmRenderContext &context ) const
{
  Q_UNUSED( context )
  return 0.0;
}
