/*
 * Draws a polygon as a single marker, placed either on the centroid of its area less its holes or
 * at a point inside it found by scanning horizontal lines. The layer owns the marker sub-symbol
 * and forwards colour, units, map unit scale and attribute queries to it, so nearly every method
 * first checks that the marker exists. Rendering runs from startRender() through renderPolygon()
 * for the parts to stopRender(), and the first and last pass the same calls on to the marker.
 */
#include "vlmcentroidfillsymbollayer.h"

#include <cmath>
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

// The marker is cloned because each layer deletes its own; sharing the pointer would free it
// twice.
VlmCentroidFillSymbolLayer::VlmCentroidFillSymbolLayer( const VlmCentroidFillSymbolLayer &other )
  : VlmFillSymbolLayer( other )
  , mMarker( other.mMarker ? other.mMarker->clone() : nullptr )
  , mPointOnSurface( other.mPointOnSurface )
  , mPointOnAllParts( other.mPointOnAllParts )
{}

VlmCentroidFillSymbolLayer::~VlmCentroidFillSymbolLayer() = default;

// A flag missing from props keeps the default of a new layer, and text that is not an integer
// reads as false.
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

// Holds just the two placement flags, written as "1" or "0", the form create() reads back. The
// marker is not part of the map.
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

// The marker's colour wins, since the marker may have been recoloured directly; mColor answers
// only when there is no marker.
QColor VlmCentroidFillSymbolLayer::color() const
{
  return mMarker ? mMarker->color() : mColor;
}

VlmSymbol *VlmCentroidFillSymbolLayer::subSymbol()
{
  return mMarker.get();
}

// Takes ownership in every case: a null or non-marker symbol is deleted and refused, leaving the
// current marker in place. The early return for the marker already held matters because reset()
// with the same pointer would delete it and keep a dangling one.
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
    // For a box with top 0 and height 8 the lines tried are y = 4, 2, 6, 1, 3, 5 and 7.
    const double y = box.top() + box.height() * f;
    QVector<double> xs;
    for ( const QPolygonF &ring : qAsConst( all ) )
    {
      const int n = ring.size();
      for ( int i = 0; i < n; ++i )
      {
        const QPointF a = ring.at( i ), b = ring.at( ( i + 1 ) % n );
        // The half-open test counts a vertex lying on the line once for two edges that pass
        // through it, and skips horizontal edges, so the division below never has a zero divisor.
        if ( ( a.y() <= y && b.y() > y ) || ( b.y() <= y && a.y() > y ) )
          xs << a.x() + ( y - a.y() ) * ( b.x() - a.x() ) / ( b.y() - a.y() );
      }
    }
    // Once sorted, crossings pair up as entry and exit, holes included. Crossings 0, 2, 4, 10 give
    // the inside spans 0–2 and 4–10; the wider one wins and its middle, x = 7, is used.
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
  // Reached when no line crosses a span of positive width, as with a polygon of zero height.
  return VlmGradientFillSymbolLayer::polygonCentroid( points );
}

namespace
{
  // Twice the signed area of a ring and its first moments (times six), by the shoelace formula;
  // the ring may or may not repeat its first point.
  void ringMoments( const QPolygonF &ring, double &area2, double &mx, double &my )
  {
    // Zeroed before the size check, so a ring of fewer than three points adds nothing to the
    // caller's sums.
    area2 = mx = my = 0.0;
    const int n = ring.size();
    if ( n < 3 )
      return;
    // relative to the first point, so that large coordinates lose no precision
    const QPointF o = ring.at( 0 );
    for ( int i = 0; i < n; ++i )
    {
      const QPointF a = ring.at( i ) - o;
      const QPointF b = ring.at( ( i + 1 ) % n ) - o;
      const double cross = a.x() * b.y() - b.x() * a.y();
      area2 += cross;
      mx += ( a.x() + b.x() ) * cross;
      my += ( a.y() + b.y() ) * cross;
    }
    // Moves the moments back from the first point to the real origin: they are six times area
    // times centroid and area2 is twice the area, hence the factor 3.
    mx += 3.0 * o.x() * area2;
    my += 3.0 * o.y() * area2;
  }

  // The centroid of the area a polygon covers: its exterior ring less its holes, whatever the
  // rings' orientations.
  QPointF areaCentroid( const QPolygonF &exterior, const QList<QPolygonF> *rings )
  {
    double a = 0, x = 0, y = 0;
    ringMoments( exterior, a, x, y );
    // Makes the exterior count as positive whichever way it winds; each hole is normalised
    // likewise before being subtracted.
    const double sign = a < 0 ? -1.0 : 1.0;
    double area2 = a * sign, mx = x * sign, my = y * sign;
    if ( rings )
    {
      for ( const QPolygonF &ring : *rings )
      {
        ringMoments( ring, a, x, y );
        const double s = a < 0 ? -1.0 : 1.0;
        area2 -= a * s;
        mx -= x * s;
        my -= y * s;
      }
    }
    // Written as a negated comparison so that a NaN area also takes the fallback, along with zero
    // area, which would divide by zero below.
    if ( !( std::fabs( area2 ) > 0 ) || !std::isfinite( mx ) || !std::isfinite( my ) )
      return VlmGradientFillSymbolLayer::polygonCentroid( exterior );
    // A 10 by 10 square at the origin with a 2 by 2 hole centred on (8, 5) has area2 = 200 - 8 =
    // 192 and mx = 3000 - 192 = 2808, so x = 2808 / 576 = 4.875, pushed away from the hole.
    return QPointF( mx / ( 3.0 * area2 ), my / ( 3.0 * area2 ) );
  }
}

void VlmCentroidFillSymbolLayer::renderPolygon( const QPolygonF &points, const QList<QPolygonF> *rings, VlmSymbolRenderContext &context )
{
  if ( !mMarker || points.isEmpty() || !context.renderContext().painter() )
    return;
  // Without the all-parts flag, parts numbered above 1 are skipped, so a multi-part feature gets
  // one marker.
  if ( !mPointOnAllParts && context.geometryPartNum() > 1 )
    return;
  const QPointF pt = mPointOnSurface ? pointOnSurfaceOf( points, rings ) : areaCentroid( points, rings );
  // The layer's opacity is multiplied into the marker just for this call. Restoring it afterwards
  // keeps the factor from compounding over successive polygons.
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

// Returns null when no marker layer can be read from the element; otherwise the caller receives a
// new layer whose default marker has been replaced.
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

// Adds the marker's attributes to the layer's own, since the marker is rendered with the same
// feature.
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
