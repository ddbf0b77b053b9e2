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
#include "vlmlinesymbol.h"
#include "vlmlinesymbollayer.h"
#include "vlmmaptopixelsimplifier.h"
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
#include <QRegularExpression>
#include <QSvgGenerator>

#include <algorithm>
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
  /**
   * How a map cuts a source in geographic coordinates drawn into it.
   *
   * The seam is the longitude where points just east and just west of it land far apart on the
   * map. A map in degrees and a world projection centred on the prime meridian (web Mercator,
   * Equal Earth, Robinson ...) are cut at 180 degrees; one centred elsewhere (a Pacific-centred
   * Mercator or Equal Earth) at its central meridian plus 180, and so is a cone whose gap lies
   * there. NaN where the map is not cut there: a polar system, or a local one that cannot draw
   * that longitude.
   *
   * The band is the latitudes that polygon rings are kept within before they are transformed:
   * the destination's valid area where that area goes round the whole earth but stops short of
   * a pole (web Mercator ends at 85.06 degrees, a polar stereographic system at its standard
   * parallel); for a map cut at a seam whose projection cannot draw a pole, or puts it further
   * from the equator than twice the map's half width (a Mercator centred on the Pacific, whose
   * area of use is not the whole earth), the latitude where the map is as tall as it is wide, as
   * the web's square Mercator stops.
   */
  struct MapCut
  {
    double seam = std::numeric_limits<double>::quiet_NaN();
    //! The meridian the map is centred on, in (-180, 180]: 0 for a map cut at 180 or not cut.
    double centre = 0;
    bool band = false;
    double south = -90;
    double north = 90;
  };

  MapCut computeMapCut( const VlmCoordinateTransform &ct )
  {
    MapCut cut;
    if ( ct.isShortCircuited() )
    {
      cut.seam = 180.0;
      return cut;
    }
    const VlmRectangle area = ct.destinationCrs().bounds();
    if ( !area.isEmpty() && area.width() >= 360.0 - 1e-6 )
    {
      cut.south = std::max( area.yMinimum(), -90.0 );
      cut.north = std::min( area.yMaximum(), 90.0 );
      cut.band = cut.south < cut.north && ( cut.south > -90.0 || cut.north < 90.0 );
      if ( !cut.band )
        cut.south = -90, cut.north = 90;
    }

    // the central meridian of the destination's projection, 0 unless its definition names one
    double centre = 0;
    static const QRegularExpression lon0( QStringLiteral( "\\+lon_0=([-+0-9.eE]+)" ) );
    const QRegularExpressionMatch match = lon0.match( ct.destinationCrs().toProj4() );
    if ( match.hasMatch() )
    {
      bool ok = false;
      const double value = match.captured( 1 ).toDouble( &ok );
      if ( ok && std::isfinite( value ) )
        centre = std::remainder( value, 360.0 );
    }
    const double seam = centre == 0 ? 180.0 : std::remainder( centre + 180.0, 360.0 );
    const double lat = area.isEmpty() ? 0.0 : std::clamp( ( area.yMinimum() + area.yMaximum() ) / 2, -80.0, 80.0 );
    try
    {
      // a cut: one small step east of the seam is a thousand times shorter than the step across
      const VlmPointXY east = ct.transform( seam - 1e-3, lat );
      const VlmPointXY nearEast = ct.transform( seam - 2e-3, lat );
      const VlmPointXY west = ct.transform( seam + 1e-3, lat );
      const double step = std::hypot( east.x() - nearEast.x(), east.y() - nearEast.y() );
      const double across = std::hypot( east.x() - west.x(), east.y() - west.y() );
      if ( !std::isfinite( step ) || !std::isfinite( across ) || across <= 1000.0 * step )
        return cut;
      cut.seam = seam;
      cut.centre = centre == 0 ? 0.0 : centre;
      if ( cut.band )
        return cut;
      // a pole the projection cannot draw: the band stops where the map is as tall as it is wide
      const VlmPointXY middle = ct.transform( centre, 0.0 );
      const double halfWidth = std::fabs( east.x() - middle.x() );
      for ( const double pole : { -90.0, 90.0 } )
      {
        bool drawable = true;
        try
        {
          const VlmPointXY p = ct.transform( centre, pole );
          // Mercator gives the pole a finite place a dozen widths away, not a line on the map
          drawable = std::isfinite( p.x() ) && std::isfinite( p.y() ) && std::fabs( p.y() - middle.y() ) <= 2 * halfWidth;
        }
        catch ( const VlmCsException & )
        {
          drawable = false;
        }
        if ( drawable )
          continue;
        double inside = 0, outside = pole;
        for ( int i = 0; i < 60; ++i )
        {
          const double mid = ( inside + outside ) / 2;
          bool within = false;
          try
          {
            const VlmPointXY p = ct.transform( centre, mid );
            within = std::isfinite( p.y() ) && std::fabs( p.y() - middle.y() ) <= halfWidth;
          }
          catch ( const VlmCsException & )
          {
          }
          ( within ? inside : outside ) = mid;
        }
        ( pole < 0 ? cut.south : cut.north ) = inside;
        cut.band = true;
      }
    }
    catch ( const VlmCsException & )
    {
    }
    return cut;
  }

  /**
   * The cut of \a ct's map, worked out once per thread for the last pair of systems (drawing
   * asks for every geometry). Null for a source that is not in geographic coordinates.
   */
  const MapCut *mapCut( const VlmCoordinateTransform &ct )
  {
    if ( !ct.isValid() || !ct.sourceCrs().isGeographic() )
      return nullptr;
    thread_local QString lastSource, lastDestination;
    thread_local bool lastShortCircuited = false;
    thread_local MapCut last;
    thread_local bool known = false;
    const QString source = ct.sourceCrs().toWkt();
    const QString destination = ct.destinationCrs().toWkt();
    const bool shortCircuited = ct.isShortCircuited();
    if ( !known || source != lastSource || destination != lastDestination || shortCircuited != lastShortCircuited || destination.isEmpty() )
    {
      last = computeMapCut( ct );
      lastSource = source;
      lastDestination = destination;
      lastShortCircuited = shortCircuited;
      known = true;
    }
    return &last;
  }

  /**
   * Moves the longitudes of \a pts into the frame of a map centred on \a centre, each in
   * [-180, 180]: the map's seam is then at 180 degrees.
   */
  void toMapFrame( QPolygonF &pts, double centre )
  {
    if ( centre == 0 )
      return;
    for ( QPointF &p : pts )
      p.setX( std::remainder( p.x() - centre, 360.0 ) );
  }

  /**
   * A longitude \a x of a map centred on \a centre, in the map's own frame, back in the source's:
   * a point on the seam is kept a hair (about a centimetre) inside its own side of the seam,
   * since after adding the centre the projection can no longer tell 180 from -180 exactly.
   */
  double fromMapFrame( double x, double centre )
  {
    if ( centre == 0 )
      return x;
    return std::clamp( x, -180.0 + 1e-7, 180.0 - 1e-7 ) + centre;
  }

  /**
   * The latitude where the edge from \a p to \a q, the short way round, meets the seam at
   * longitude \a edge (180 or -180, on \a p's side) of a map's own frame.
   */
  double latitudeAtSeam( QPointF p, QPointF q, double edge )
  {
    const double step = std::remainder( q.x() - p.x(), 360.0 );
    const double t = step != 0 ? std::clamp( ( edge - p.x() ) / step, 0.0, 1.0 ) : 0.0;
    return p.y() + ( q.y() - p.y() ) * t;
  }

  /**
   * Clips a ring in geographic coordinates to the band of valid latitudes by clamping its
   * latitudes: what lies beyond runs along the band's edge. A ring wholly beyond the band has
   * nothing to draw: it is emptied. A ring that goes round a pole is first closed along the
   * map's seam and the pole, where the destination cannot draw the pole as a point or its seam
   * is not at 180 degrees (a map centred on \a centre, not on Greenwich): in the map's own
   * frame, it is cut where it jumps across the seam in the direction it turns (at a vertex on
   * the seam, as files of the whole world cut their rings at 180; in a map centred elsewhere at
   * such a vertex where it has one, else where it first crosses), and runs
   * from there along the seam to the pole, along the pole and back. Clamped, it then bounds the
   * polar region down to the band's edge (a continent round the south pole with its coast closed
   * at the seam) instead of stopping where it crosses the seam. The pole is the one on the
   * ring's side of the equator.
   */
  void clipToBand( QPolygonF &ring, const MapCut &cut )
  {
    const double south = cut.south, north = cut.north, centre = cut.centre;
    const int n = ring.size();
    double winding = 0, latitudes = 0;
    bool allSouth = true, allNorth = true;
    for ( int i = 0; i < n; ++i )
    {
      const QPointF &p = ring.at( i );
      winding += std::remainder( ring.at( ( i + 1 ) % n ).x() - p.x(), 360.0 );
      latitudes += p.y();
      allSouth = allSouth && p.y() < south;
      allNorth = allNorth && p.y() > north;
    }
    const bool roundPole = std::fabs( winding ) >= 180.0;
    if ( !roundPole && ( allSouth || allNorth ) )
    {
      ring.clear();
      return;
    }
    const double pole = latitudes < 0 ? -90.0 : 90.0;
    if ( roundPole && ( std::isfinite( cut.seam ) || ( pole < 0 ? south > -90.0 : north < 90.0 ) ) )
    {
      toMapFrame( ring, centre );
      // turning eastward the ring jumps from the east edge (180) to the west edge (-180)
      int at = -1;
      for ( int i = 0; i < n; ++i )
      {
        const double jump = ring.at( ( i + 1 ) % n ).x() - ring.at( i ).x();
        if ( winding > 0 ? jump >= -180.0 : jump <= 180.0 )
          continue;
        const bool onSeam = std::fabs( std::fabs( ring.at( i ).x() ) - 180.0 ) <= 1e-9 || std::fabs( std::fabs( ring.at( ( i + 1 ) % n ).x() ) - 180.0 ) <= 1e-9;
        // at 180 degrees, a ring without a vertex there (an edge from 170 to -170) is taken as
        // drawn in the plane, as a box from -170 to 170 would be; a map centred elsewhere cuts the
        // ring at its own seam, where the ring's vertices do not fall
        if ( onSeam || ( at < 0 && centre != 0 ) )
          at = i;
        if ( onSeam )
          break;
      }
      if ( at >= 0 )
      {
        const QPointF p = ring.at( at );
        const QPointF q = ring.at( ( at + 1 ) % n );
        const double edge = winding > 0 ? 180.0 : -180.0;
        const double lat = latitudeAtSeam( p, q, edge );
        const QPointF detour[4] = { QPointF( edge, lat ), QPointF( edge, pole ), QPointF( -edge, pole ), QPointF( -edge, lat ) };
        for ( int k = 3; k >= 0; --k )
          ring.insert( at + 1, detour[k] );
      }
      for ( QPointF &p : ring )
        p.setX( fromMapFrame( p.x(), centre ) );
    }
    if ( cut.band )
    {
      for ( QPointF &p : ring )
        p.setY( std::clamp( p.y(), south, north ) );
    }
  }

  /**
   * Whether two consecutive vertices of \a curve are more than 180 degrees of longitude apart:
   * the edge between them goes the short way round, across the antimeridian.
   */
  bool hasLongitudeJump( const VlmCurve &curve )
  {
    auto jumps = []( const double * x, int n )
    {
      for ( int i = 1; i < n; ++i )
      {
        if ( std::fabs( x[i] - x[i - 1] ) > 180.0 )
          return true;
      }
      return false;
    };
    if ( VlmWkbTypes::flatType( curve.wkbType() ) == VlmWkbTypes::LineString )
    {
      const QVector<double> &x = static_cast<const VlmLineString &>( curve ).xVector();
      return jumps( x.constData(), x.size() );
    }
    const QPolygonF pts = curve.asQPolygonF();
    QVector<double> x( pts.size() );
    for ( int i = 0; i < pts.size(); ++i )
      x[i] = pts.at( i ).x();
    return jumps( x.constData(), x.size() );
  }

  /**
   * Unwraps the longitudes of \a pts in place, each step taken the short way round, so that a
   * line or a ring crossing the antimeridian runs on continuously past 180 degrees. Returns the
   * longitude that a ring has turned by when it is back at its start: zero for a ring that
   * closes, a whole turn for one that goes round a pole.
   */
  double unwrapLongitudes( QPolygonF &pts )
  {
    const int n = pts.size();
    if ( n == 0 )
      return 0;
    const double first = pts.at( 0 ).x();
    double previous = first;
    for ( int i = 1; i < n; ++i )
    {
      const double lon = pts.at( i ).x();
      pts[i].setX( pts.at( i - 1 ).x() + std::remainder( lon - previous, 360.0 ) );
      previous = lon;
    }
    const double turned = pts.at( n - 1 ).x() + std::remainder( first - previous, 360.0 ) - first;
    if ( n > 1 && previous == first && std::fabs( turned ) < 180.0 )
      pts[n - 1].setX( first ); // a closed ring stays exactly closed
    return turned;
  }

  std::unique_ptr<VlmLineString> lineFrom( const QPolygonF &pts )
  {
    QVector<double> x( pts.size() ), y( pts.size() );
    for ( int i = 0; i < pts.size(); ++i )
    {
      x[i] = pts.at( i ).x();
      y[i] = pts.at( i ).y();
    }
    return std::make_unique<VlmLineString>( x, y );
  }

  // Copies the polygons (or the curves) of \a geometry into \a pieces, collections taken apart.
  void addPieces( const VlmAbstractGeometry *geometry, bool polygons, std::vector<std::unique_ptr<VlmAbstractGeometry>> &pieces )
  {
    if ( !geometry || geometry->isEmpty() )
      return;
    if ( const auto *collection = dynamic_cast<const VlmGeometryCollection *>( geometry ) )
    {
      for ( int i = 0; i < collection->numGeometries(); ++i )
        addPieces( collection->geometryN( i ), polygons, pieces );
    }
    else if ( polygons ? dynamic_cast<const VlmPolygon *>( geometry ) != nullptr : dynamic_cast<const VlmCurve *>( geometry ) != nullptr )
      pieces.emplace_back( geometry->clone() );
  }

  /**
   * The pieces to draw of a polygon (or a line, when \a polygon is null) in geographic
   * coordinates whose edges cross the antimeridian, drawn into a system cut there. An edge
   * between consecutive vertices is the shorter way round, so a ring through vertices at 179.9
   * and -180 degrees is the same ring as one split at the antimeridian: the longitudes are
   * unwrapped along each ring, each hole is moved by whole turns beside its shell, and what then
   * lies beyond 180 degrees either way is cut off at the antimeridian and moved back by a whole
   * turn, so that each piece is drawn on its own side of the map. Returns false (the geometry
   * is drawn as it is) when no edge crosses the antimeridian, when the destination is not cut
   * there, and for a polygon with a ring that goes round a pole, which keeps the drawing of
   * such rings, but for a shell round a pole in a map centred away from Greenwich. The pieces are two-dimensional: they are only drawn.
   */
  bool antimeridianPieces( const VlmPolygon *polygon, const VlmCurve *line, const VlmCoordinateTransform &ct,
                           std::vector<std::unique_ptr<VlmAbstractGeometry>> &pieces )
  {
    QVector<const VlmCurve *> curves;
    if ( polygon )
    {
      if ( !polygon->exteriorRing() )
        return false;
      curves << polygon->exteriorRing();
      for ( int i = 0; i < polygon->numInteriorRings(); ++i )
        curves << polygon->interiorRing( i );
    }
    else if ( line )
      curves << line;
    if ( curves.isEmpty() )
      return false;
    // The rings are cut where they cross the map's seam. In a map cut at 180 degrees, only a
    // geometry with an edge across 180 is; in one centred on another meridian, the longitudes
    // are first taken into the map's own frame, where its seam is at 180.
    const bool crosses180 = std::any_of( curves.cbegin(), curves.cend(), []( const VlmCurve * c ) { return hasLongitudeJump( *c ); } );
    const MapCut *cut = mapCut( ct );
    if ( !cut || !std::isfinite( cut->seam ) || ( cut->centre == 0 && !crosses180 ) )
      return false;
    const double centre = cut->centre;
    if ( centre != 0 && !crosses180 )
    {
      // with no edge across 180 degrees a ring is a plain polygon in the source's longitudes:
      // it can cross the seam only where its extent reaches over it
      const double seam = cut->seam;
      if ( std::none_of( curves.cbegin(), curves.cend(), [seam]( const VlmCurve * c )
      {
        const VlmRectangle box = c->boundingBox();
        return box.xMinimum() <= seam && seam <= box.xMaximum();
      } ) )
        return false;
    }
    QVector<QPolygonF> frames;
    bool jumps = centre == 0;
    for ( const VlmCurve *c : curves )
    {
      QPolygonF pts = c->asQPolygonF();
      toMapFrame( pts, centre );
      for ( int i = 1; i < pts.size() && !jumps; ++i )
        jumps = std::fabs( pts.at( i ).x() - pts.at( i - 1 ).x() ) > 180.0;
      frames << pts;
    }
    if ( !jumps )
      return false;

    QVector<QPolygonF> rings;
    QVector<bool> roundPole; // of each ring: closed along a pole in the plane
    QRectF bounds;
    double shellCentre = 0;
    for ( int r = 0; r < frames.size(); ++r )
    {
      QPolygonF pts = frames.at( r );
      if ( pts.size() < 2 )
        continue;
      const double turned = unwrapLongitudes( pts );
      if ( polygon && std::fabs( turned ) >= 180.0 )
      {
        // A ring that goes once round a pole, in a map centred away from Greenwich, is closed
        // along the pole in the plane: unwrapped it runs a whole turn, and then back along the
        // pole to its start, so that cut into turns it crosses the map's seam as often as it
        // likes. (In a map cut at 180 degrees, rings round a pole are closed at the seam as
        // they are drawn.)
        if ( std::fabs( turned ) >= 540.0 )
          return false;
        double latitudes = 0;
        for ( const QPointF &p : pts )
          latitudes += p.y();
        const double pole = latitudes < 0 ? -90.0 : 90.0;
        // the ring is started where it first crosses the seam, so that its run along the pole
        // and back lies on the seam, as the edge of the map, not across the land
        const QPolygonF frame = frames.at( r );
        const int m = frame.size() - ( frame.first() == frame.last() ? 1 : 0 );
        int at = -1;
        for ( int i = 0; i < m && at < 0; ++i )
        {
          if ( std::fabs( frame.at( ( i + 1 ) % m ).x() - frame.at( i ).x() ) > 180.0 )
            at = i;
        }
        if ( at >= 0 )
        {
          const QPointF a = frame.at( at ), b = frame.at( ( at + 1 ) % m );
          const double edge = a.x() > 0 ? 180.0 : -180.0;
          const double lat = latitudeAtSeam( a, b, edge );
          QPolygonF started;
          started.reserve( m + 5 );
          started << QPointF( -edge, lat );
          for ( int k = 1; k <= m; ++k )
            started << frame.at( ( at + k ) % m );
          started << QPointF( edge, lat );
          unwrapLongitudes( started );
          pts = started;
        }
        const QPointF start = pts.first();
        const QPointF end = pts.last();
        pts << QPointF( end.x(), pole ) << QPointF( start.x(), pole ) << start;
      }
      QRectF box = pts.boundingRect();
      if ( r == 0 )
        shellCentre = box.center().x();
      else
      {
        // a hole lies beside its shell, by the whole turns between them
        const double shift = 360.0 * std::round( ( shellCentre - box.center().x() ) / 360.0 );
        pts.translate( shift, 0 );
        box.translate( shift, 0 );
      }
      bounds = rings.isEmpty() ? box : bounds.united( box );
      roundPole << ( polygon && std::fabs( turned ) >= 180.0 );
      rings << pts;
    }
    // coordinates that are no longitudes at all (or a line round the world dozens of times)
    // are drawn as they are
    if ( rings.isEmpty() || ( polygon && rings.first().size() < 4 ) || !std::isfinite( bounds.left() )
         || !std::isfinite( bounds.right() ) || bounds.width() > 360.0 * 64 )
      return false;

    std::unique_ptr<VlmAbstractGeometry> unwrapped;
    if ( polygon )
    {
      auto p = std::make_unique<VlmPolygon>();
      p->setExteriorRing( lineFrom( rings.at( 0 ) ).release() );
      for ( int r = 1; r < rings.size(); ++r )
      {
        if ( !roundPole.at( r ) )
          p->addInteriorRing( lineFrom( rings.at( r ) ).release() );
      }
      unwrapped = std::move( p );
    }
    else
      unwrapped = lineFrom( rings.at( 0 ) );
    // A hole round the pole, closed along the pole, covers the region between it and the pole
    // that the polygon leaves out: the polygon is what lies in one of the two regions but not
    // in both (a continent whose shell is a tiny ring round the pole and whose coast is a hole
    // round it is the land between the coast and the pole).
    if ( polygon && std::find( roundPole.cbegin() + 1, roundPole.cend(), true ) != roundPole.cend() )
    {
      VlmGeometry planar( unwrapped.release() );
      for ( int r = 1; r < rings.size() && !planar.isNull(); ++r )
      {
        if ( !roundPole.at( r ) )
          continue;
        auto region = std::make_unique<VlmPolygon>();
        region->setExteriorRing( lineFrom( rings.at( r ) ).release() );
        planar = planar.symDifference( VlmGeometry( region.release() ) );
      }
      if ( planar.isNull() || planar.isEmpty() )
        return false;
      unwrapped.reset( planar.constGet()->clone() );
    }

    // the turns of the map that the unwrapped geometry reaches into, the map itself being 0
    // (each piece is then moved back from the map's frame by its centre)
    const int first = static_cast<int>( std::floor( ( bounds.left() + 180.0 ) / 360.0 ) );
    const int last = static_cast<int>( std::ceil( ( bounds.right() - 180.0 ) / 360.0 ) );
    if ( first == 0 && last == 0 )
    {
      if ( centre != 0 )
        unwrapped->transformVertices( [centre]( const VlmPoint & p ) { return VlmPoint( fromMapFrame( p.x(), centre ), p.y() ); } );
      addPieces( unwrapped.get(), polygon != nullptr, pieces );
      return !pieces.empty();
    }
    const VlmGeometry whole( unwrapped.release() );
    for ( int turn = first; turn <= last; ++turn )
    {
      VlmGeometry part = whole.clipped( VlmRectangle( -180.0 + 360.0 * turn, bounds.top() - 1.0, 180.0 + 360.0 * turn, bounds.bottom() + 1.0 ) );
      if ( part.isNull() || part.isEmpty() )
        continue;
      if ( turn != 0 || centre != 0 )
      {
        const double back = -360.0 * turn;
        part.get()->transformVertices( [centre, back]( const VlmPoint & p ) { return VlmPoint( fromMapFrame( p.x() + back, centre ), p.y() ); } );
      }
      addPieces( part.constGetInternal(), polygon != nullptr, pieces );
    }
    return !pieces.empty();
  }

  // The curve's points in device coordinates: one copy out of its coordinate arrays, then the
  // layer-to-map transform over the whole array at once, the map-to-device matrix applied in
  // place, and the drawing simplification of the render context (in device pixels).
  QPolygonF toScreen( VlmRenderContext &context, const VlmCurve &curve, bool isRing )
  {
    QPolygonF pts = curve.asQPolygonF();
    if ( pts.isEmpty() )
      return pts;
    const VlmCoordinateTransform ct = context.coordinateTransform();
    // A ring in geographic coordinates is clipped to the destination's valid band, so that a
    // polygon reaching a pole is drawn up to the band's edge instead of running off to huge
    // coordinates or failing to transform, and a ring round a pole is closed along the map's
    // seam and the pole.
    if ( isRing )
    {
      const MapCut *cut = mapCut( ct );
      // (a ring round a pole has vertices over at least half the longitudes)
      if ( cut && ( cut->band || ( std::isfinite( cut->seam ) && curve.boundingBox().width() >= 180.0 ) ) )
      {
        clipToBand( pts, *cut );
        if ( pts.isEmpty() )
          return pts;
      }
    }
    if ( ct.isValid() && !ct.isShortCircuited() )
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
    const QTransform m = context.mapToPixel().transform();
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
    const VlmVectorSimplifyMethod simplify = context.vectorSimplifyMethod();
    if ( simplify.simplifyHints().testFlag( VlmVectorSimplifyMethod::GeometrySimplification ) && simplify.threshold() > 0 )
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
    std::vector<std::unique_ptr<VlmAbstractGeometry>> pieces;
    if ( !antimeridianPieces( polygon, curve, context.coordinateTransform(), pieces ) )
    {
      renderPart( polygon, curve, context, feature, layer, selected );
      return;
    }
    for ( const std::unique_ptr<VlmAbstractGeometry> &piece : pieces )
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
    QSvgGenerator generator;
    generator.setFileName( path );
    generator.setSize( size );
    generator.setViewBox( QRect( 0, 0, size.width(), size.height() ) );
    QPainter painter( &generator );
    drawPreviewIcon( &painter, size );
    painter.end();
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
