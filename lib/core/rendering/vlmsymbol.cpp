#include "vlmsymbol.h"
#include "vlmclipper.h"
#include "vlmlinestring.h"
#include "vlmcurve.h"
#include "vlmcurvepolygon.h"
#include "vlmexception.h"
#include "vlmfeature.h"
#include "vlmfillsymbol.h"
#include "vlmfillsymbollayer.h"
#include "vlmgeometry.h"
#include "vlmgeometrycollection.h"
#include "vlmlayoutsvgdevice.h"
#include "vlmlinesymbol.h"
#include "vlmlinesymbollayer.h"
#include "vlmmaptopixelsimplifier.h"
#include "vlmmapseam.h"
#include "vlmmarkersymbol.h"
#include "vlmmarkersymbollayer.h"
#include "vlmpoint.h"
#include "vlmpolygon.h"
#include "vlmrendercontext.h"
#include "vlmsymbollayer.h"
#include "vlmsymbollayerregistry.h"
#include "vlmgeometrygeneratorsymbollayer.h"
#include "vlmsymbollayerutils.h"
#include "vlmsymbolrendercontext.h"

#include <QPainter>
#include <QSaveFile>
#include <QSvgGenerator>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

VlmSymbol::VlmSymbol( SymbolType type, const QList<VlmSymbolLayer *> &layers )
  : mType( type )
{
  // The symbol takes every layer that fits it; a null or incompatible one is left to the caller.
  for ( VlmSymbolLayer *layer : layers )
  {
    // A layer listed twice is taken once: the symbol deletes each of its layers once.
    if ( layer && !mLayers.contains( layer ) && layer->isCompatibleWithSymbol( this ) )
      mLayers.append( layer );
  }
}

VlmSymbol::~VlmSymbol()
{
  delete mSymbolRenderContext;
  qDeleteAll( mLayers );
}

VlmSymbol *VlmSymbol::defaultSymbol( VlmWkbTypes::GeometryType geomType )
{
  switch ( geomType )
  {
    case VlmWkbTypes::PointGeometry:
      return VlmMarkerSymbol::createSimple( QMap<QString, QString>() );
    case VlmWkbTypes::LineGeometry:
      return VlmLineSymbol::createSimple( QMap<QString, QString>() );
    case VlmWkbTypes::PolygonGeometry:
      return VlmFillSymbol::createSimple( QMap<QString, QString>() );
    default:
      return nullptr;
  }
}

VlmSymbolLayer *VlmSymbol::symbolLayer( int layer )
{
  return layer >= 0 && layer < mLayers.count() ? mLayers.at( layer ) : nullptr;
}

bool VlmSymbol::insertSymbolLayer( int index, VlmSymbolLayer *layer )
{
  if ( !layer )
    return false;
  if ( index < 0 || index > mLayers.count() || mLayers.contains( layer ) || !layer->isCompatibleWithSymbol( this ) )
    return false;
  mLayers.insert( index, layer );
  return true;
}

bool VlmSymbol::appendSymbolLayer( VlmSymbolLayer *layer )
{
  if ( !layer )
    return false;
  if ( mLayers.contains( layer ) || !layer->isCompatibleWithSymbol( this ) )
    return false;
  mLayers.append( layer );
  return true;
}

bool VlmSymbol::deleteSymbolLayer( int index )
{
  if ( index < 0 || index >= mLayers.count() )
    return false;
  delete mLayers.takeAt( index );
  return true;
}

VlmSymbolLayer *VlmSymbol::takeSymbolLayer( int index )
{
  if ( index < 0 || index >= mLayers.count() )
    return nullptr;
  return mLayers.takeAt( index );
}

bool VlmSymbol::changeSymbolLayer( int index, VlmSymbolLayer *layer )
{
  if ( !layer )
    return false;
  if ( index < 0 || index >= mLayers.count() || mLayers.contains( layer ) || !layer->isCompatibleWithSymbol( this ) )
    return false;
  delete mLayers.at( index );
  mLayers[index] = layer;
  return true;
}

QColor VlmSymbol::color() const
{
  for ( const VlmSymbolLayer *layer : mLayers )
    if ( !layer->isLocked() )
      return layer->color();
  return QColor( 0, 0, 0 );
}

void VlmSymbol::setColor( const QColor &color )
{
  for ( VlmSymbolLayer *layer : mLayers )
    if ( !layer->isLocked() )
      layer->setColor( color );
}

VlmUnitTypes::RenderUnit VlmSymbol::outputUnit() const
{
  if ( mLayers.isEmpty() )
    return VlmUnitTypes::RenderUnknownUnit;
  const VlmUnitTypes::RenderUnit first = mLayers.first()->outputUnit();
  for ( const VlmSymbolLayer *layer : mLayers )
    if ( layer->outputUnit() != first )
      return VlmUnitTypes::RenderUnknownUnit;
  return first;
}

void VlmSymbol::setOutputUnit( VlmUnitTypes::RenderUnit unit )
{
  for ( VlmSymbolLayer *layer : mLayers )
    layer->setOutputUnit( unit );
}

VlmMapUnitScale VlmSymbol::mapUnitScale() const
{
  if ( mLayers.isEmpty() )
    return VlmMapUnitScale();
  const VlmMapUnitScale first = mLayers.first()->mapUnitScale();
  for ( const VlmSymbolLayer *layer : mLayers )
    if ( layer->mapUnitScale() != first )
      return VlmMapUnitScale();
  return first;
}

void VlmSymbol::setMapUnitScale( const VlmMapUnitScale &scale )
{
  for ( VlmSymbolLayer *layer : mLayers )
    layer->setMapUnitScale( scale );
}

bool VlmSymbol::hasDataDefinedProperties() const
{
  for ( const VlmSymbolLayer *layer : mLayers )
    if ( layer->dataDefinedProperties().hasActiveProperties() )
      return true;
  return false;
}

void VlmSymbol::startRender( VlmRenderContext &context, const VlmFields &fields )
{
  delete mSymbolRenderContext;
  mFields = fields;
  mSymbolRenderContext = new VlmSymbolRenderContext( context, outputUnit(), mOpacity, false, mRenderHints, nullptr, fields, mapUnitScale() );
  for ( VlmSymbolLayer *layer : mLayers )
  {
    if ( !layer->enabled() )
      continue;
    layer->prepareExpressions( *mSymbolRenderContext );
    layer->startRender( *mSymbolRenderContext );
  }
}

void VlmSymbol::stopRender( VlmRenderContext &context )
{
  Q_UNUSED( context )
  if ( mSymbolRenderContext )
  {
    for ( VlmSymbolLayer *layer : mLayers )
      if ( layer->enabled() )
        layer->stopRender( *mSymbolRenderContext );
  }
  delete mSymbolRenderContext;
  mSymbolRenderContext = nullptr;
  mLayer = nullptr;
}

QPointF VlmSymbol::_getPoint( VlmRenderContext &context, const VlmPoint &point )
{
  double x = point.x();
  double y = point.y();
  const VlmCoordinateTransform ct = context.coordinateTransform();
  if ( ct.isValid() )
  {
    double z = 0.0;
    ct.transformInPlace( x, y, z, VlmCoordinateTransform::ForwardTransform );
  }
  // The map-to-device direction of the transform (its in-place form goes device to map).
  const VlmPointXY device = context.mapToPixel().transform( x, y );
  return QPointF( device.x(), device.y() );
}

namespace
{
  // 1 / cos( d degrees ) for whole degrees d up to 89, a little more (a bound on the scale of
  // Mercator's y at latitudes up to d)
  const std::array<double, 90> &mercatorScaleBounds()
  {
    static const std::array<double, 90> table = []
    {
      std::array<double, 90> t {};
      for ( int d = 0; d < 90; ++d )
        t[d] = 1.0 / std::cos( d * M_PI / 180.0 ) * ( 1 + 1e-9 );
      return t;
    }();
    return table;
  }

  /**
   * The device points of the ring or line of \a n points whose coordinates are x[i * stride] and
   * y[i * stride], simplified by distance with \a tolerance (in pixels), exactly as the general
   * path of toScreen() below gives them (the whole array transformed, the map-to-device matrix
   * \a m applied, then VlmMapToPixelSimplifier::simplifyPoints), but reading the coordinates in
   * place and bringing to the device only the points the simplification looks at. For a map
   * without rotation, in the source's own system or (\a mercator) a geographic source drawn into
   * web Mercator: a point within the tolerance of the last point kept is passed over, and in web
   * Mercator one plainly within it (its distance bounded by the Mercator scale at the latitudes
   * between the two) is passed over without being projected at all, which is most points of a
   * detailed coast drawn small. Returns false, with \a out left undefined, where the general path
   * is to draw the points: a point outside the longitudes and latitudes web Mercator projects as
   * they are, too few points to simplify, or a ring or line so small that the simplification
   * draws its extremes instead.
   */
  bool simplifiedToScreen( const double *x, const double *y, int stride, int n, bool mercator,
                           const QTransform &m, double tolerance, bool isRing, QPolygonF &out )
  {
    const int minPoints = isRing ? 4 : 2;
    if ( n <= minPoints )
      return false;
    const double m11 = m.m11(), m22 = m.m22(), dx = m.dx(), dy = m.dy();
    const double tol2 = tolerance * tolerance;
    // the same arithmetic as the general path: the point projected, then the matrix
    auto device = [&]( double px, double py ) -> QPointF
    {
      if ( mercator )
        VlmCoordinateTransform::webMercatorPoint( px, py );
      return QPointF( m11 * px + dx, m22 * py + dy );
    };
    auto projectable = []( double px, double py )
    {
      return std::fabs( px ) <= 180.0 && std::fabs( py ) <= 90.0; // false for NaN too
    };

    constexpr double R = 6378137.0;
    constexpr double DEG = M_PI / 180.0;
    // device pixels per degree of longitude, and of latitude at the equator
    const double kx = m11 * R * DEG;
    const double ky = std::fabs( m22 ) * R * DEG;
    const std::array<double, 90> &scale = mercatorScaleBounds();
    // the latitudes (up to cap) within which y moves at most yScale pixels per degree away from
    // the last point kept; none near a pole
    double lastLat = 0, cap = -1, yScale = 0;
    auto boundFrom = [&]( double lat )
    {
      lastLat = lat;
      const int d = static_cast<int>( std::fabs( lat ) ) + 2;
      cap = d < 90 ? d : -1;
      yScale = d < 90 ? ky * scale[d] : 0;
    };

    if ( mercator && ( !projectable( x[0], y[0] ) || !projectable( x[( n - 1 ) * stride], y[( n - 1 ) * stride] ) ) )
      return false;
    out.clear();
    out.reserve( std::min( n, 64 ) );
    QPointF last = device( x[0], y[0] );
    out << last;
    if ( mercator )
      boundFrom( y[0] );
    for ( int i = 1; i < n - 1; ++i )
    {
      const double px = x[i * stride], py = y[i * stride];
      if ( mercator )
      {
        if ( !projectable( px, py ) )
          return false;
        if ( std::fabs( py ) <= cap )
        {
          // x is linear in the longitude; y moves by at most yScale per degree of latitude
          const double ddx = kx * px + dx - last.x();
          const double ddy = yScale * std::fabs( py - lastLat ) + 1e-9;
          if ( ddx * ddx + ddy * ddy < tol2 * ( 1 - 1e-9 ) )
            continue;
        }
      }
      const QPointF p = device( px, py );
      const double ddx = p.x() - last.x();
      const double ddy = p.y() - last.y();
      if ( ddx * ddx + ddy * ddy > tol2 )
      {
        last = p;
        out << p;
        if ( mercator )
          boundFrom( py );
      }
    }
    if ( out.size() + 1 < minPoints )
      return false;
    out << device( x[( n - 1 ) * stride], y[( n - 1 ) * stride] );
    return true;
  }

  // The curve's points in device coordinates: one copy out of its coordinate arrays, then the
  // layer-to-map transform over the whole array at once, the map-to-device matrix applied in
  // place, and the drawing simplification of the render context (in device pixels). Simplified
  // by distance in a map without rotation, in the layer's own system or a geographic layer drawn
  // into web Mercator, the points are brought to the device and simplified in one pass instead,
  // with the same result (simplifiedToScreen()).
  QPolygonF toScreen( VlmRenderContext &context, const VlmCurve &curve, bool isRing )
  {
    const VlmCoordinateTransform ct = context.coordinateTransform();
    const QTransform m = context.mapToPixel().transform();
    const VlmVectorSimplifyMethod simplify = context.vectorSimplifyMethod();
    const bool simplified = simplify.simplifyHints().testFlag( VlmVectorSimplifyMethod::GeometrySimplification ) && simplify.threshold() > 0;
    const bool identity = !ct.isValid() || ct.isShortCircuited();
    const bool mercator = !identity && ct.isWebMercatorForward();
    const bool onePass = simplified && ( identity || mercator ) && m.m12() == 0 && m.m21() == 0
                         && static_cast<VlmMapToPixelSimplifier::SimplifyAlgorithm>( simplify.simplifyAlgorithm() ) == VlmMapToPixelSimplifier::Distance;
    // A ring in geographic coordinates is clipped to the destination's valid band, so that a
    // polygon reaching a pole is drawn up to the band's edge instead of running off to huge
    // coordinates or failing to transform, and a ring round a pole is closed along the map's
    // seam and the pole.
    const bool clipped = isRing && context.mapSeam().clipsRing( curve );
    if ( onePass && !clipped && VlmWkbTypes::flatType( curve.wkbType() ) == VlmWkbTypes::LineString )
    {
      const VlmLineString &line = static_cast<const VlmLineString &>( curve );
      QPolygonF out;
      if ( simplifiedToScreen( line.xVector().constData(), line.yVector().constData(), 1, line.numPoints(), mercator, m, simplify.threshold(), isRing, out ) )
        return out;
    }
    QPolygonF pts = curve.asQPolygonF();
    if ( pts.isEmpty() )
      return pts;
    if ( clipped )
    {
      context.mapSeam().clipRing( pts );
      if ( pts.isEmpty() )
        return pts;
      if ( onePass )
      {
        QPolygonF out;
        const double *xy = reinterpret_cast<const double *>( pts.constData() );
        if ( simplifiedToScreen( xy, xy + 1, 2, pts.size(), mercator, m, simplify.threshold(), isRing, out ) )
          return out;
      }
    }
    if ( !identity )
    {
      try
      {
        ct.transformPolygon( pts );
      }
      catch ( const VlmCsException & )
      {
        // points outside the map's system (a pole in Mercator) are left out of the drawing;
        // the others were transformed in place
        pts.erase( std::remove_if( pts.begin(), pts.end(), []( const QPointF & p )
        {
          return !std::isfinite( p.x() ) || !std::isfinite( p.y() ) || p.x() == HUGE_VAL || p.y() == HUGE_VAL;
        } ), pts.end() );
        if ( pts.isEmpty() )
          return pts;
      }
    }
    const double m11 = m.m11(), m12 = m.m12(), m21 = m.m21(), m22 = m.m22(), dx = m.dx(), dy = m.dy();
    QPointF *p = pts.data();
    const int n = pts.size();
    if ( m12 == 0 && m21 == 0 )
    {
      for ( int i = 0; i < n; ++i )
        p[i] = QPointF( m11 * p[i].x() + dx, m22 * p[i].y() + dy );
    }
    else
    {
      for ( int i = 0; i < n; ++i )
        p[i] = QPointF( m11 * p[i].x() + m21 * p[i].y() + dx, m12 * p[i].x() + m22 * p[i].y() + dy );
    }
    if ( simplified )
    {
      // a ring's simplification keeps its closing point; an open line keeps both ends
      VlmMapToPixelSimplifier::simplifyPoints( pts, simplify.threshold(),
          static_cast<VlmMapToPixelSimplifier::SimplifyAlgorithm>( simplify.simplifyAlgorithm() ), isRing );
    }
    return pts;
  }

  // Twice the signed area in screen coordinates (y down): positive for clockwise rings.
  double signedArea( const QPolygonF &ring )
  {
    double a = 0;
    for ( int i = 0; i + 1 < ring.size(); ++i )
      a += ring.at( i ).x() * ring.at( i + 1 ).y() - ring.at( i + 1 ).x() * ring.at( i ).y();
    return a;
  }
}

namespace
{
  // The area a drawing is clipped to: the painter's device grown by its own size on every
  // side, so that wide strokes and offsets near the edge still draw as without clipping.
  bool clipRectangle( const VlmRenderContext &context, VlmRectangle &rect )
  {
    const QPainter *painter = context.painter();
    if ( !painter || !painter->device() )
      return false;
    const QRectF device = painter->transform().inverted().mapRect( QRectF( 0, 0, painter->device()->width(), painter->device()->height() ) );
    if ( device.isEmpty() )
      return false;
    rect = VlmRectangle( device.left() - device.width(), device.top() - device.height(),
                         device.right() + device.width(), device.bottom() + device.height() );
    return true;
  }

  bool inside( const QPolygonF &points, const VlmRectangle &rect )
  {
    for ( const QPointF &p : points )
      if ( p.x() < rect.xMinimum() || p.x() > rect.xMaximum() || p.y() < rect.yMinimum() || p.y() > rect.yMaximum() )
        return false;
    return true;
  }
}

QPolygonF VlmSymbol::_getLineString( VlmRenderContext &context, const VlmCurve &curve, bool clipToExtent )
{
  QPolygonF line = toScreen( context, curve, false );
  VlmRectangle clip;
  if ( clipToExtent && line.size() > 1 && clipRectangle( context, clip ) && !inside( line, clip ) )
  {
    // far-away parts run along the border of the clip area instead of off to huge coordinates
    VlmPointSequence points;
    points.reserve( line.size() );
    for ( const QPointF &p : std::as_const( line ) )
      points << VlmPoint( p.x(), p.y() );
    line = VlmClipper::clippedLine( VlmLineString( points ), clip );
  }
  return line;
}

QPolygonF VlmSymbol::_getPolygonRing( VlmRenderContext &context, const VlmCurve &curve, bool clipToExtent, bool isExteriorRing, bool correctRingOrientation )
{
  QPolygonF poly = toScreen( context, curve, true );
  VlmRectangle clip;
  if ( clipToExtent && poly.size() > 2 && clipRectangle( context, clip ) && !inside( poly, clip ) )
    VlmClipper::trimPolygon( poly, clip );
  if ( !poly.isEmpty() && poly.first() != poly.last() )
    poly << poly.first();
  if ( correctRingOrientation )
  {
    // Exterior rings clockwise, interior rings counter-clockwise, as seen on the screen.
    const bool clockwise = signedArea( poly ) > 0;
    if ( isExteriorRing != clockwise )
      std::reverse( poly.begin(), poly.end() );
  }
  return poly;
}

void VlmSymbol::_getPolygon( QPolygonF &pts, QList<QPolygonF> &holes, VlmRenderContext &context, const VlmPolygon &polygon, bool clipToExtent, bool correctRingOrientation )
{
  holes.clear();
  pts.clear();
  if ( !polygon.exteriorRing() )
    return;
  pts = _getPolygonRing( context, *polygon.exteriorRing(), clipToExtent, true, correctRingOrientation );
  for ( int i = 0; i < polygon.numInteriorRings(); ++i )
  {
    // a cancelled render stops between rings, and draws nothing of the polygon
    if ( context.renderingStopped() )
    {
      pts.clear();
      holes.clear();
      return;
    }
    const QPolygonF hole = _getPolygonRing( context, *polygon.interiorRing( i ), clipToExtent, false, correctRingOrientation );
    if ( !hole.isEmpty() )
      holes.append( hole );
  }
}

QList<VlmSymbolLayer *> VlmSymbol::cloneLayers() const
{
  QList<VlmSymbolLayer *> list;
  for ( const VlmSymbolLayer *layer : mLayers )
  {
    VlmSymbolLayer *copy = layer->clone();
    if ( !copy )
      continue;
    copy->setLocked( layer->isLocked() );
    copy->setRenderingPass( layer->renderingPass() );
    copy->setEnabled( layer->enabled() );
    list.append( copy );
  }
  return list;
}

void VlmSymbol::copyGeometryInfo( VlmSymbolRenderContext &context ) const
{
  if ( !mSymbolRenderContext )
    return;
  context.setGeometryPartCount( mSymbolRenderContext->geometryPartCount() );
  context.setGeometryPartNum( mSymbolRenderContext->geometryPartNum() );
  context.setOriginalGeometryType( mSymbolRenderContext->originalGeometryType() );
}

void VlmSymbol::copyCommonSettings( VlmSymbol *to ) const
{
  to->setOpacity( mOpacity );
  to->setRenderHints( mRenderHints );
  to->setClipFeaturesToExtent( mClipFeaturesToExtent );
  to->setForceRHR( mForceRHR );
  to->mLayer = mLayer;
}

void VlmSymbol::renderUsingLayer( VlmSymbolLayer *layer, VlmSymbolRenderContext &context )
{
  if ( !layer )
    return;
  // Without a geometry the layer draws at the origin of the painter: a point for markers,
  // nothing for the others.
  if ( auto *marker = dynamic_cast<VlmMarkerSymbolLayer *>( layer ) )
    marker->renderPoint( QPointF( 0, 0 ), context );
}

void VlmSymbol::renderVertexMarker( QPointF pt, VlmRenderContext &context, int currentVertexMarkerType, int currentVertexMarkerSize )
{
  QPainter *p = context.painter();
  if ( !p )
    return;
  const double s = currentVertexMarkerSize > 0 ? currentVertexMarkerSize : 5;
  p->save();
  p->setPen( QPen( QColor( 255, 0, 0 ) ) );
  p->setBrush( Qt::NoBrush );
  if ( currentVertexMarkerType == 1 ) // cross
  {
    p->drawLine( QLineF( pt.x() - s, pt.y() - s, pt.x() + s, pt.y() + s ) );
    p->drawLine( QLineF( pt.x() - s, pt.y() + s, pt.x() + s, pt.y() - s ) );
  }
  else if ( currentVertexMarkerType == 0 ) // semi-transparent circle
  {
    p->setBrush( QColor( 255, 0, 0, 100 ) );
    p->drawEllipse( pt, s, s );
  }
  p->restore();
}

void VlmSymbol::renderGeometry( const VlmAbstractGeometry *geom, VlmRenderContext &context, const VlmFeature *feature, int layer, bool selected )
{
  if ( !geom )
    return;
  // The type code tells which class to expect, so the common single geometries take one cast;
  // anything else goes through the whole chain of casts.
  const VlmGeometryCollection *collection = nullptr;
  const VlmPoint *point = nullptr;
  const VlmCurve *curve = nullptr;
  const VlmPolygon *polygon = nullptr;
  switch ( VlmWkbTypes::flatType( geom->wkbType() ) )
  {
    case VlmWkbTypes::Polygon:
    case VlmWkbTypes::Triangle:
      polygon = dynamic_cast<const VlmPolygon *>( geom );
      break;
    case VlmWkbTypes::Point:
      point = dynamic_cast<const VlmPoint *>( geom );
      break;
    case VlmWkbTypes::LineString:
    case VlmWkbTypes::CircularString:
    case VlmWkbTypes::CompoundCurve:
      curve = dynamic_cast<const VlmCurve *>( geom );
      break;
    default:
      break;
  }
  if ( !polygon && !point && !curve )
  {
    collection = dynamic_cast<const VlmGeometryCollection *>( geom );
    if ( !collection && !( point = dynamic_cast<const VlmPoint *>( geom ) ) && !( curve = dynamic_cast<const VlmCurve *>( geom ) ) )
      polygon = dynamic_cast<const VlmPolygon *>( geom );
  }
  if ( !collection && !point && !curve && !polygon )
  {
    // a curved polygon is drawn as its segmentized form
    if ( const auto *surface = dynamic_cast<const VlmSurface *>( geom ) )
    {
      const std::unique_ptr<VlmPolygon> segmentized( surface->surfaceToPolygon() );
      if ( segmentized )
        renderGeometry( segmentized.get(), context, feature, layer, selected );
    }
    return;
  }
  if ( collection )
  {
    for ( int i = 0; i < collection->numGeometries(); ++i )
    {
      // a cancelled render stops between the parts of a feature
      if ( context.renderingStopped() )
        return;
      if ( mSymbolRenderContext )
      {
        mSymbolRenderContext->setGeometryPartCount( collection->numGeometries() );
        mSymbolRenderContext->setGeometryPartNum( i + 1 );
      }
      renderGeometry( collection->geometryN( i ), context, feature, layer, selected );
    }
    return;
  }
  if ( point )
  {
    if ( mType == Marker )
      static_cast<VlmMarkerSymbol *>( this )->renderPoint( _getPoint( context, *point ), feature, context, layer, selected );
  }
  else if ( ( curve && mType == Line ) || ( polygon && ( mType == Fill || mType == Line ) ) )
  {
    // A geometry across the antimeridian is drawn as its pieces on either side of it.
    // (the pieces of a feature's geometry are cut once for all the symbols that draw it)
    const std::shared_ptr<const VlmMapSeam::Pieces> pieces = context.mapSeam().pieces(
          feature ? feature->geometry() : VlmGeometry(), geom, polygon, curve );
    if ( !pieces )
    {
      renderPart( polygon, curve, context, feature, layer, selected );
      return;
    }
    for ( const std::unique_ptr<VlmAbstractGeometry> &piece : *pieces )
    {
      const VlmPolygon *polygonPiece = dynamic_cast<const VlmPolygon *>( piece.get() );
      renderPart( polygonPiece, polygonPiece ? nullptr : dynamic_cast<const VlmCurve *>( piece.get() ), context, feature, layer, selected );
    }
  }
}

void VlmSymbol::renderPart( const VlmPolygon *polygon, const VlmCurve *curve, VlmRenderContext &context, const VlmFeature *feature, int layer, bool selected )
{
  if ( polygon )
  {
    QPolygonF pts;
    QList<QPolygonF> holes;
    _getPolygon( pts, holes, context, *polygon, mClipFeaturesToExtent, mForceRHR );
    if ( mType == Fill )
      static_cast<VlmFillSymbol *>( this )->renderPolygon( pts, &holes, feature, context, layer, selected );
    else if ( mType == Line )
    {
      // A line symbol strokes the rings of a polygon.
      auto *line = static_cast<VlmLineSymbol *>( this );
      line->renderPolyline( pts, feature, context, layer, selected );
      for ( const QPolygonF &h : holes )
        line->renderPolyline( h, feature, context, layer, selected );
    }
  }
  else if ( curve )
  {
    if ( mType == Line )
      static_cast<VlmLineSymbol *>( this )->renderPolyline( _getLineString( context, *curve, mClipFeaturesToExtent ), feature, context, layer, selected );
  }
}

void VlmSymbol::renderFeature( const VlmFeature &feature, VlmRenderContext &context, int layer, bool selected,
                               bool drawVertexMarker, int currentVertexMarkerType, int currentVertexMarkerSize )
{
  // the parts go to the library's own drawing code only: no binding wraps them
  const VlmGeometry geometry = feature.geometry();
  const VlmAbstractGeometry *geom = geometry.constGetInternal();
  if ( !geom )
    return;
  if ( mSymbolRenderContext )
  {
    mSymbolRenderContext->setFeature( &feature );
    mSymbolRenderContext->setOriginalGeometryType( VlmWkbTypes::geometryType( geom->wkbType() ) );
    mSymbolRenderContext->setGeometryPartCount( 1 );
    mSymbolRenderContext->setGeometryPartNum( 1 );
  }
  renderGeometry( geom, context, &feature, layer, selected );
  // Hybrid layers make their own geometry from the feature: they are drawn once per feature.
  for ( int i = 0; i < mLayers.count(); ++i )
  {
    VlmSymbolLayer *l = mLayers.at( i );
    if ( l->type() != Hybrid || !l->enabled() || ( layer != -1 && layer != i ) )
      continue;
    auto *generator = dynamic_cast<VlmGeometryGeneratorSymbolLayer *>( l );
    if ( !generator )
      continue;
    if ( mSymbolRenderContext )
    {
      const bool wasSelected = mSymbolRenderContext->selected();
      mSymbolRenderContext->setSelected( selected );
      generator->render( *mSymbolRenderContext );
      mSymbolRenderContext->setSelected( wasSelected );
    }
    else
    {
      VlmSymbolRenderContext symbolContext( context, outputUnit(), mOpacity, selected, mRenderHints, &feature, mFields, mapUnitScale() );
      generator->render( symbolContext );
    }
  }
  if ( drawVertexMarker )
  {
    // Editing vertex markers at every vertex.
    std::function<void( const VlmAbstractGeometry * )> markVertices = [&]( const VlmAbstractGeometry * g )
    {
      if ( const auto *c = dynamic_cast<const VlmGeometryCollection *>( g ) )
      {
        for ( int i = 0; i < c->numGeometries(); ++i )
          markVertices( c->geometryN( i ) );
      }
      else if ( const auto *pt = dynamic_cast<const VlmPoint *>( g ) )
        renderVertexMarker( _getPoint( context, *pt ), context, currentVertexMarkerType, currentVertexMarkerSize );
      else if ( const auto *cv = dynamic_cast<const VlmCurve *>( g ) )
      {
        for ( const QPointF &p : _getLineString( context, *cv ) )
          renderVertexMarker( p, context, currentVertexMarkerType, currentVertexMarkerSize );
      }
      else if ( const auto *pg = dynamic_cast<const VlmCurvePolygon *>( g ) )
      {
        if ( pg->exteriorRing() )
          markVertices( pg->exteriorRing() );
        for ( int i = 0; i < pg->numInteriorRings(); ++i )
          markVertices( pg->interiorRing( i ) );
      }
    };
    markVertices( geom );
  }
  if ( mSymbolRenderContext )
    mSymbolRenderContext->setFeature( nullptr );
}

QSet<QString> VlmSymbol::usedAttributes( const VlmRenderContext &context ) const
{
  QSet<QString> attributes;
  for ( const VlmSymbolLayer *layer : mLayers )
    attributes.unite( layer->usedAttributes( context ) );
  return attributes;
}

void VlmSymbol::drawPreviewIcon( QPainter *painter, QSize size, VlmRenderContext *customContext )
{
  VlmRenderContext fallback = VlmRenderContext::fromQPainter( painter );
  VlmRenderContext *context = customContext ? customContext : &fallback;
  if ( customContext && !customContext->painter() )
    customContext->setPainter( painter );
  VlmSymbolRenderContext symbolContext( *context, VlmUnitTypes::RenderUnknownUnit, mOpacity, false, mRenderHints, nullptr, VlmFields(), mapUnitScale() );
  for ( VlmSymbolLayer *layer : qAsConst( mLayers ) )
  {
    if ( !layer->enabled() )
      continue;
    symbolContext.setOutputUnit( layer->outputUnit() );
    layer->drawPreviewIcon( symbolContext, size );
  }
}

QImage VlmSymbol::asImage( QSize size, VlmRenderContext *customContext )
{
  if ( !size.isValid() || size.isEmpty() )
    return QImage();
  QImage image( size, QImage::Format_ARGB32_Premultiplied );
  image.fill( Qt::transparent );
  QPainter p( &image );
  p.setRenderHint( QPainter::Antialiasing );
  QPainter *previous = customContext ? customContext->painter() : nullptr;
  if ( customContext )
    customContext->setPainter( &p );
  drawPreviewIcon( &p, size, customContext );
  if ( customContext )
    customContext->setPainter( previous );
  p.end();
  return image;
}

QImage VlmSymbol::bigSymbolPreviewImage( VlmExpressionContext *expressionContext )
{
  QImage preview( QSize( 100, 100 ), QImage::Format_ARGB32_Premultiplied );
  preview.fill( Qt::transparent );
  QPainter p( &preview );
  p.setRenderHint( QPainter::Antialiasing );
  p.translate( 0.5, 0.5 );

  // A light grid behind the symbol shows its size.
  p.setPen( QPen( Qt::gray, 0, Qt::DotLine ) );
  p.drawLine( 0, 50, 100, 50 );
  p.drawLine( 50, 0, 50, 100 );

  VlmRenderContext context = VlmRenderContext::fromQPainter( &p );
  if ( expressionContext )
    context.setExpressionContext( *expressionContext );
  startRender( context );
  if ( mType == Marker )
    static_cast<VlmMarkerSymbol *>( this )->renderPoint( QPointF( 50, 50 ), nullptr, context );
  else if ( mType == Line )
  {
    QPolygonF poly;
    poly << QPointF( 0, 50 ) << QPointF( 99, 50 );
    static_cast<VlmLineSymbol *>( this )->renderPolyline( poly, nullptr, context );
  }
  else if ( mType == Fill )
  {
    QPolygonF polygon;
    polygon << QPointF( 20, 20 ) << QPointF( 80, 20 ) << QPointF( 80, 80 ) << QPointF( 20, 80 ) << QPointF( 20, 20 );
    static_cast<VlmFillSymbol *>( this )->renderPolygon( polygon, nullptr, nullptr, context );
  }
  stopRender( context );
  return preview;
}

void VlmSymbol::exportImage( const QString &path, const QString &format, QSize size )
{
  if ( format.compare( QLatin1String( "svg" ), Qt::CaseInsensitive ) == 0 )
  {
    // the device keeps the clips of the symbol's layers (patterns inside their shape) and
    // writes a document that XML readers read, whatever the symbol's texts and fonts hold
    VlmLayoutSvgDevice device;
    QSvgGenerator &generator = device.generator();
    generator.setSize( size );
    generator.setViewBox( QRect( 0, 0, size.width(), size.height() ) );
    QPainter painter;
    if ( !painter.begin( &device ) )
      return;
    drawPreviewIcon( &painter, size );
    painter.end();
    const QByteArray document = device.document();
    QSaveFile file( path );
    // a file that can be written in a folder that cannot is written in place
    file.setDirectWriteFallback( true );
    if ( !document.isEmpty() && file.open( QIODevice::WriteOnly ) && file.write( document ) == document.size() )
      file.commit();
  }
  else
  {
    QImage image = asImage( size );
    image.save( path, format.toLatin1().constData() );
  }
}

void VlmSymbol::toSld( QDomDocument &doc, QDomElement &element, const QMap<QString, QString> &props ) const
{
  QMap<QString, QString> locProps = props;
  // Sizes in millimetres, points and inches are written as pixels of the standard SLD size.
  if ( !locProps.contains( QStringLiteral( "uomScale" ) ) )
    locProps.insert( QStringLiteral( "uomScale" ), QString::number( 1.0 / 0.28, 'g', 17 ) );
  for ( const VlmSymbolLayer *layer : mLayers )
    layer->toSld( doc, element, locProps );
}

QString VlmSymbol::dump() const
{
  QString t;
  switch ( mType )
  {
    case Marker: t = QStringLiteral( "MARKER" ); break;
    case Line: t = QStringLiteral( "LINE" ); break;
    case Fill: t = QStringLiteral( "FILL" ); break;
    default: t = QStringLiteral( "HYBRID" ); break;
  }
  QString s = QStringLiteral( "%1 SYMBOL (%2 layers) color %3" ).arg( t ).arg( mLayers.count() ).arg( VlmSymbolLayerUtils::encodeColor( color() ) );
  for ( const VlmSymbolLayer *layer : mLayers )
  {
    QStringList parts;
    const QMap<QString, QString> props = layer->properties();
    for ( auto it = props.constBegin(); it != props.constEnd(); ++it )
      parts << it.key() + '=' + it.value();
    s += QStringLiteral( "\n  %1: %2" ).arg( layer->layerType(), parts.join( QLatin1String( "; " ) ) );
  }
  return s;
}
