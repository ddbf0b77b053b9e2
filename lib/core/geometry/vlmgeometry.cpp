#include "vlmgeometry.h"

#include "vlmconstwkbptr.h"
#include "vlmcurve.h"
#include "vlmcurvepolygon.h"
#include "vlmgeometrycollection.h"
#include "vlmgeometryfactory_p.h"
#include "vlmgeos.h"
#include "vlmlinestring.h"
#include "vlmmultilinestring.h"
#include "vlmmultipoint.h"
#include "vlmmultipolygon.h"
#include "vlmpolygon.h"

#define GEOS_USE_ONLY_R_API
#include <geos_c.h>

#include <atomic>
#include <cmath>

// The shared part of a geometry value: the geometry and its GEOS forms. The GEOS forms are built
// on first use and are kept only while nobody outside can change the geometry: once a mutable
// pointer was handed out (get(), or a geometry adopted from the caller) they are not cached.
struct VlmGeometryPrivate
{
  explicit VlmGeometryPrivate( VlmAbstractGeometry *g, bool shared ) : geometry( g ), exposed( shared ), handedOut( shared ) {}
  ~VlmGeometryPrivate() { clearCache(); }

  void clearCache()
  {
    if ( GEOSPreparedGeometry *p = prepared.exchange( nullptr ) )
      VlmGeos::destroyPrepared( p );
    if ( GEOSGeometry *g = geos.exchange( nullptr ) )
      VlmGeos::destroy( g );
  }

  std::unique_ptr<VlmAbstractGeometry> geometry;
  bool exposed = false;
  // A pointer to the geometry went out (get(), constGet(), adoption): its deletion is announced.
  std::atomic<bool> handedOut { false };
  std::atomic<GEOSGeometry *> geos { nullptr };
  std::atomic<GEOSPreparedGeometry *> prepared { nullptr };
};

namespace
{
  // A GEOS form that is either borrowed from a value's cache or owned for one call.
  struct GeosForm
  {
    const GEOSGeometry *g = nullptr;
    GEOSGeometry *owned = nullptr;
    ~GeosForm() { VlmGeos::destroy( owned ); }
  };

  void formOf( const std::shared_ptr<VlmGeometryPrivate> &d, GeosForm &f )
  {
    if ( !d || !d->geometry )
      return;
    if ( d->exposed )
    {
      f.owned = VlmGeos::asGeos( d->geometry.get() );
      f.g = f.owned;
      return;
    }
    GEOSGeometry *cached = d->geos.load( std::memory_order_acquire );
    if ( !cached )
    {
      GEOSGeometry *made = VlmGeos::asGeos( d->geometry.get() );
      if ( !made )
        return;
      GEOSGeometry *expected = nullptr;
      if ( d->geos.compare_exchange_strong( expected, made, std::memory_order_acq_rel ) )
        cached = made;
      else
      {
        VlmGeos::destroy( made );
        cached = expected;
      }
    }
    f.g = cached;
  }

  VlmLineString *lineFromXY( const VlmPolylineXY &points )
  {
    return new VlmLineString( points );
  }

  VlmPolygon *polygonFromXY( const VlmPolygonXY &rings )
  {
    VlmPolygon *poly = new VlmPolygon();
    for ( int i = 0; i < rings.size(); ++i )
    {
      VlmLineString *ring = lineFromXY( rings.at( i ) );
      if ( ring->numPoints() > 0 && !ring->isClosed() )
        ring->close();
      if ( i == 0 )
        poly->setExteriorRing( ring );
      else
        poly->addInteriorRing( ring );
    }
    return poly;
  }

  VlmPolylineXY lineToXY( const VlmCurve *curve )
  {
    VlmPolylineXY out;
    if ( !curve )
      return out;
    std::unique_ptr<VlmLineString> owned;
    const VlmLineString *line = dynamic_cast<const VlmLineString *>( curve );
    if ( !line )
    {
      owned.reset( curve->curveToLine() );
      line = owned.get();
    }
    if ( !line )
      return out;
    const int n = line->numPoints();
    out.reserve( n );
    for ( int i = 0; i < n; ++i )
      out << VlmPointXY( line->xAt( i ), line->yAt( i ) );
    return out;
  }

  VlmPolygonXY polygonToXY( const VlmCurvePolygon *poly )
  {
    VlmPolygonXY out;
    if ( !poly || !poly->exteriorRing() )
      return out;
    out << lineToXY( poly->exteriorRing() );
    for ( int i = 0; i < poly->numInteriorRings(); ++i )
      out << lineToXY( poly->interiorRing( i ) );
    return out;
  }
}

VlmGeometry::VlmGeometry() = default;
VlmGeometry::VlmGeometry( const VlmGeometry &other ) = default;

VlmGeometry &VlmGeometry::operator=( const VlmGeometry &other )
{
  if ( this != &other && d != other.d )
  {
    release();
    d = other.d;
  }
  mLastError = other.mLastError;
  return *this;
}

VlmGeometry::~VlmGeometry()
{
  release();
}

VlmGeometry::VlmGeometry( VlmAbstractGeometry *geom )
{
  if ( geom )
    d = std::make_shared<VlmGeometryPrivate>( geom, true );
}

VlmGeometry::operator QVariant() const
{
  return QVariant( qMetaTypeId<VlmGeometry>(), this, 0 );
}

void VlmGeometry::detach()
{
  if ( !d )
    return;
  if ( d.use_count() > 1 )
  {
    VlmAbstractGeometry *copy = d->geometry ? d->geometry->clone() : nullptr;
    d = std::make_shared<VlmGeometryPrivate>( copy, true );
  }
  else
  {
    d->clearCache();
    d->exposed = true;
  }
}

VlmGeometry VlmGeometry::fromWkt( const QString &wkt )
{
  VlmAbstractGeometry *g = VlmGeometryFactory::fromWkt( wkt );
  VlmGeometry res;
  if ( g )
    res.d = std::make_shared<VlmGeometryPrivate>( g, false );
  return res;
}

static VlmGeometry owning( VlmAbstractGeometry *g )
{
  VlmGeometry res;
  res.set( g );
  return res;
}

VlmGeometry VlmGeometry::fromPointXY( const VlmPointXY &point )
{
  return owning( new VlmPoint( point.x(), point.y() ) );
}

VlmGeometry VlmGeometry::fromMultiPointXY( const VlmMultiPointXY &multipoint )
{
  VlmMultiPoint *mp = new VlmMultiPoint();
  for ( const VlmPointXY &p : multipoint )
    mp->addGeometry( new VlmPoint( p.x(), p.y() ) );
  return owning( mp );
}

VlmGeometry VlmGeometry::fromPolylineXY( const VlmPolylineXY &polyline )
{
  return owning( lineFromXY( polyline ) );
}

VlmGeometry VlmGeometry::fromPolyline( const VlmPolyline &polyline )
{
  return owning( new VlmLineString( polyline ) );
}

VlmGeometry VlmGeometry::fromMultiPolylineXY( const VlmMultiPolylineXY &multiline )
{
  VlmMultiLineString *ml = new VlmMultiLineString();
  for ( const VlmPolylineXY &l : multiline )
    ml->addGeometry( lineFromXY( l ) );
  return owning( ml );
}

VlmGeometry VlmGeometry::fromPolygonXY( const VlmPolygonXY &polygon )
{
  return owning( polygonFromXY( polygon ) );
}

VlmGeometry VlmGeometry::fromMultiPolygonXY( const VlmMultiPolygonXY &multipoly )
{
  VlmMultiPolygon *mp = new VlmMultiPolygon();
  for ( const VlmPolygonXY &p : multipoly )
    mp->addGeometry( polygonFromXY( p ) );
  return owning( mp );
}

VlmGeometry VlmGeometry::fromRect( const VlmRectangle &rect )
{
  if ( rect.isNull() )
    return VlmGeometry();
  const double x0 = rect.xMinimum(), y0 = rect.yMinimum(), x1 = rect.xMaximum(), y1 = rect.yMaximum();
  VlmPolylineXY ring { VlmPointXY( x0, y0 ), VlmPointXY( x1, y0 ), VlmPointXY( x1, y1 ), VlmPointXY( x0, y1 ), VlmPointXY( x0, y0 ) };
  return owning( polygonFromXY( VlmPolygonXY { ring } ) );
}

VlmGeometry VlmGeometry::fromQPointF( QPointF point )
{
  return owning( new VlmPoint( point.x(), point.y() ) );
}

VlmGeometry VlmGeometry::fromQPolygonF( const QPolygonF &polygon )
{
  if ( polygon.isClosed() && polygon.size() > 0 )
    return fromPolygonXY( createPolygonFromQPolygonF( polygon ) );
  return fromPolylineXY( createPolylineFromQPolygonF( polygon ) );
}

VlmGeometry VlmGeometry::collectGeometry( const QVector<VlmGeometry> &geometries )
{
  VlmGeometry res;
  VlmGeometryCollection *coll = nullptr;
  VlmWkbTypes::GeometryType kind = VlmWkbTypes::UnknownGeometry;
  bool mixed = false;
  for ( const VlmGeometry &g : geometries )
  {
    if ( g.isNull() )
      continue;
    if ( kind == VlmWkbTypes::UnknownGeometry )
      kind = g.type();
    else if ( kind != g.type() )
      mixed = true;
  }
  if ( kind == VlmWkbTypes::UnknownGeometry )
    return res;
  if ( mixed )
    coll = new VlmGeometryCollection();
  else if ( kind == VlmWkbTypes::PointGeometry )
    coll = new VlmMultiPoint();
  else if ( kind == VlmWkbTypes::LineGeometry )
    coll = new VlmMultiLineString();
  else
    coll = new VlmMultiPolygon();
  for ( const VlmGeometry &g : geometries )
  {
    if ( g.isNull() )
      continue;
    if ( const VlmGeometryCollection *c = dynamic_cast<const VlmGeometryCollection *>( g.d->geometry.get() ) )
    {
      for ( int i = 0; i < c->numGeometries(); ++i )
        coll->addGeometry( c->geometryN( i )->clone() );
    }
    else
      coll->addGeometry( g.d->geometry.get()->clone() );
  }
  res.set( coll );
  return res;
}

VlmPolygonXY VlmGeometry::createPolygonFromQPolygonF( const QPolygonF &polygon )
{
  return VlmPolygonXY { createPolylineFromQPolygonF( polygon ) };
}

VlmPolylineXY VlmGeometry::createPolylineFromQPolygonF( const QPolygonF &polygon )
{
  VlmPolylineXY out;
  out.reserve( polygon.size() );
  for ( const QPointF &p : polygon )
    out << VlmPointXY( p.x(), p.y() );
  return out;
}

void VlmGeometry::convertPointList( const QVector<VlmPointXY> &input, VlmPointSequence &output )
{
  output.clear();
  output.reserve( input.size() );
  for ( const VlmPointXY &p : input )
    output << VlmPoint( p.x(), p.y() );
}

void VlmGeometry::convertPointList( const VlmPointSequence &input, QVector<VlmPointXY> &output )
{
  output.clear();
  output.reserve( input.size() );
  for ( const VlmPoint &p : input )
    output << VlmPointXY( p.x(), p.y() );
}

void VlmGeometry::fromWkb( const QByteArray &wkb )
{
  VlmConstWkbPtr ptr( wkb.constData(), wkb.size() );
  VlmWkbTypes::Type type = VlmWkbTypes::Unknown;
  VlmConstWkbPtr header( wkb.constData(), wkb.size() );
  if ( !header.readHeader( type ) )
  {
    release();
    mLastError = QStringLiteral( "Invalid WKB" );
    return;
  }
  std::unique_ptr<VlmAbstractGeometry> g( VlmGeometryFactory::create( type ) );
  if ( !g || !g->fromWkb( ptr ) )
  {
    release();
    mLastError = QStringLiteral( "Invalid WKB" );
    return;
  }
  release();
  d = std::make_shared<VlmGeometryPrivate>( g.release(), false );
}

void VlmGeometry::set( VlmAbstractGeometry *geometry )
{
  if ( d && d->geometry.get() == geometry )
    return;
  release();
  if ( geometry )
    d = std::make_shared<VlmGeometryPrivate>( geometry, true );
  else
    d.reset();
}

VlmAbstractGeometry *VlmGeometry::get()
{
  if ( !d )
    return nullptr;
  detach();
  d->handedOut.store( true, std::memory_order_relaxed );
  return d->geometry.get();
}

const VlmAbstractGeometry *VlmGeometry::constGet() const
{
  if ( !d )
    return nullptr;
  d->handedOut.store( true, std::memory_order_relaxed );
  return d->geometry.get();
}

bool VlmGeometry::isNull() const
{
  return !d || !d->geometry;
}

bool VlmGeometry::isEmpty() const
{
  return isNull() || d->geometry->isEmpty();
}

VlmWkbTypes::Type VlmGeometry::wkbType() const
{
  return isNull() ? VlmWkbTypes::Unknown : d->geometry->wkbType();
}

VlmWkbTypes::GeometryType VlmGeometry::type() const
{
  return isNull() ? VlmWkbTypes::UnknownGeometry : VlmWkbTypes::geometryType( wkbType() );
}

bool VlmGeometry::isMultipart() const
{
  return !isNull() && VlmWkbTypes::isMultiType( wkbType() );
}

QString VlmGeometry::lastError() const
{
  return mLastError;
}

QString VlmGeometry::asWkt( int precision ) const
{
  return isNull() ? QString() : d->geometry->asWkt( precision );
}

QString VlmGeometry::asJson( int precision ) const
{
  return isNull() ? QStringLiteral( "null" ) : d->geometry->asJson( precision );
}

QByteArray VlmGeometry::asWkb() const
{
  return isNull() ? QByteArray() : d->geometry->asWkb();
}

VlmPointXY VlmGeometry::asPoint() const
{
  if ( isNull() || VlmWkbTypes::flatType( wkbType() ) != VlmWkbTypes::Point )
    return VlmPointXY();
  const VlmPoint *p = static_cast<const VlmPoint *>( d->geometry.get() );
  return VlmPointXY( p->x(), p->y() );
}

VlmPolylineXY VlmGeometry::asPolyline() const
{
  if ( isNull() )
    return VlmPolylineXY();
  return lineToXY( dynamic_cast<const VlmCurve *>( d->geometry.get() ) );
}

VlmPolygonXY VlmGeometry::asPolygon() const
{
  if ( isNull() )
    return VlmPolygonXY();
  return polygonToXY( dynamic_cast<const VlmCurvePolygon *>( d->geometry.get() ) );
}

VlmMultiPointXY VlmGeometry::asMultiPoint() const
{
  VlmMultiPointXY out;
  if ( isNull() || VlmWkbTypes::flatType( wkbType() ) != VlmWkbTypes::MultiPoint )
    return out;
  const VlmGeometryCollection *c = static_cast<const VlmGeometryCollection *>( d->geometry.get() );
  for ( int i = 0; i < c->numGeometries(); ++i )
  {
    const VlmPoint *p = static_cast<const VlmPoint *>( c->geometryN( i ) );
    out << VlmPointXY( p->x(), p->y() );
  }
  return out;
}

VlmMultiPolylineXY VlmGeometry::asMultiPolyline() const
{
  VlmMultiPolylineXY out;
  const VlmWkbTypes::Type flat = VlmWkbTypes::flatType( wkbType() );
  if ( isNull() || ( flat != VlmWkbTypes::MultiLineString && flat != VlmWkbTypes::MultiCurve ) )
    return out;
  const VlmGeometryCollection *c = static_cast<const VlmGeometryCollection *>( d->geometry.get() );
  for ( int i = 0; i < c->numGeometries(); ++i )
    out << lineToXY( dynamic_cast<const VlmCurve *>( c->geometryN( i ) ) );
  return out;
}

VlmMultiPolygonXY VlmGeometry::asMultiPolygon() const
{
  VlmMultiPolygonXY out;
  const VlmWkbTypes::Type flat = VlmWkbTypes::flatType( wkbType() );
  if ( isNull() || ( flat != VlmWkbTypes::MultiPolygon && flat != VlmWkbTypes::MultiSurface ) )
    return out;
  const VlmGeometryCollection *c = static_cast<const VlmGeometryCollection *>( d->geometry.get() );
  for ( int i = 0; i < c->numGeometries(); ++i )
    out << polygonToXY( dynamic_cast<const VlmCurvePolygon *>( c->geometryN( i ) ) );
  return out;
}

QPointF VlmGeometry::asQPointF() const
{
  if ( isNull() || VlmWkbTypes::flatType( wkbType() ) != VlmWkbTypes::Point )
    return QPointF();
  const VlmPoint *p = static_cast<const VlmPoint *>( d->geometry.get() );
  return QPointF( p->x(), p->y() );
}

QPolygonF VlmGeometry::asQPolygonF() const
{
  QPolygonF out;
  VlmPolylineXY line;
  if ( type() == VlmWkbTypes::LineGeometry && !isMultipart() )
    line = asPolyline();
  else if ( type() == VlmWkbTypes::PolygonGeometry && !isMultipart() )
  {
    const VlmPolygonXY poly = asPolygon();
    if ( !poly.isEmpty() )
      line = poly.at( 0 );
  }
  out.reserve( line.size() );
  for ( const VlmPointXY &p : line )
    out << QPointF( p.x(), p.y() );
  return out;
}

QVector<VlmGeometry> VlmGeometry::asGeometryCollection() const
{
  QVector<VlmGeometry> out;
  if ( isNull() )
    return out;
  if ( const VlmGeometryCollection *c = dynamic_cast<const VlmGeometryCollection *>( d->geometry.get() ) )
  {
    for ( int i = 0; i < c->numGeometries(); ++i )
      out << owning( c->geometryN( i )->clone() );
  }
  else
    out << *this;
  return out;
}

bool VlmGeometry::equals( const VlmGeometry &geometry ) const
{
  if ( isNull() || geometry.isNull() )
    return false;
  if ( d == geometry.d )
    return true;
  return *d->geometry == *geometry.d->geometry;
}

bool VlmGeometry::compare( const VlmPolylineXY &p1, const VlmPolylineXY &p2, double epsilon )
{
  if ( p1.size() != p2.size() )
    return false;
  for ( int i = 0; i < p1.size(); ++i )
    if ( std::fabs( p1.at( i ).x() - p2.at( i ).x() ) > epsilon || std::fabs( p1.at( i ).y() - p2.at( i ).y() ) > epsilon )
      return false;
  return true;
}

bool VlmGeometry::compare( const VlmPolygonXY &p1, const VlmPolygonXY &p2, double epsilon )
{
  if ( p1.size() != p2.size() )
    return false;
  for ( int i = 0; i < p1.size(); ++i )
    if ( !compare( p1.at( i ), p2.at( i ), epsilon ) )
      return false;
  return true;
}

bool VlmGeometry::compare( const VlmMultiPolygonXY &p1, const VlmMultiPolygonXY &p2, double epsilon )
{
  if ( p1.size() != p2.size() )
    return false;
  for ( int i = 0; i < p1.size(); ++i )
    if ( !compare( p1.at( i ), p2.at( i ), epsilon ) )
      return false;
  return true;
}

const void *VlmGeometry::geosForm() const
{
  return nullptr;
}

const void *VlmGeometry::preparedForm() const
{
  return nullptr;
}

bool VlmGeometry::relation( int r, const VlmGeometry &other ) const
{
  if ( isNull() || other.isNull() )
    return false;
  GeosForm a, b;
  formOf( d, a );
  formOf( other.d, b );
  return VlmGeos::relation( static_cast<VlmGeos::Relation>( r ), a.g, nullptr, b.g );
}

bool VlmGeometry::isGeosEqual( const VlmGeometry &geometry ) const { return relation( VlmGeos::Equals, geometry ); }
bool VlmGeometry::intersects( const VlmGeometry &geometry ) const { return relation( VlmGeos::Intersects, geometry ); }
bool VlmGeometry::contains( const VlmGeometry &geometry ) const { return relation( VlmGeos::Contains, geometry ); }
bool VlmGeometry::disjoint( const VlmGeometry &geometry ) const { return relation( VlmGeos::Disjoint, geometry ); }
bool VlmGeometry::touches( const VlmGeometry &geometry ) const { return relation( VlmGeos::Touches, geometry ); }
bool VlmGeometry::overlaps( const VlmGeometry &geometry ) const { return relation( VlmGeos::Overlaps, geometry ); }
bool VlmGeometry::within( const VlmGeometry &geometry ) const { return relation( VlmGeos::Within, geometry ); }
bool VlmGeometry::crosses( const VlmGeometry &geometry ) const { return relation( VlmGeos::Crosses, geometry ); }

bool VlmGeometry::intersects( const VlmRectangle &rectangle ) const
{
  if ( isNull() || rectangle.isNull() )
    return false;
  if ( !boundingBox().intersects( rectangle ) )
    return false;
  return intersects( fromRect( rectangle ) );
}

bool VlmGeometry::boundingBoxIntersects( const VlmRectangle &rectangle ) const
{
  return !isNull() && boundingBox().intersects( rectangle );
}

bool VlmGeometry::boundingBoxIntersects( const VlmGeometry &geometry ) const
{
  return !isNull() && !geometry.isNull() && boundingBox().intersects( geometry.boundingBox() );
}

bool VlmGeometry::contains( const VlmPointXY *p ) const
{
  if ( !p )
    return false;
  return contains( fromPointXY( *p ) );
}

bool VlmGeometry::isSimple() const
{
  if ( isNull() )
    return false;
  GeosForm a;
  formOf( d, a );
  return a.g && GEOSisSimple_r( VlmGeos::context(), a.g ) == 1;
}

bool VlmGeometry::isGeosValid() const
{
  if ( isNull() )
    return false;
  GeosForm a;
  formOf( d, a );
  return a.g && GEOSisValid_r( VlmGeos::context(), a.g ) == 1;
}

double VlmGeometry::area() const
{
  if ( isNull() )
    return -1;
  GeosForm a;
  formOf( d, a );
  double v = -1;
  if ( !a.g || GEOSArea_r( VlmGeos::context(), a.g, &v ) != 1 )
    return -1;
  return v;
}

double VlmGeometry::length() const
{
  if ( isNull() )
    return -1;
  GeosForm a;
  formOf( d, a );
  double v = -1;
  if ( !a.g || GEOSLength_r( VlmGeos::context(), a.g, &v ) != 1 )
    return -1;
  return v;
}

double VlmGeometry::distance( const VlmGeometry &geom ) const
{
  if ( isNull() || geom.isNull() )
    return -1;
  GeosForm a, b;
  formOf( d, a );
  formOf( geom.d, b );
  double v = -1;
  if ( !a.g || !b.g || GEOSDistance_r( VlmGeos::context(), a.g, b.g, &v ) != 1 )
    return -1;
  return v;
}

VlmRectangle VlmGeometry::boundingBox() const
{
  return isNull() ? VlmRectangle() : d->geometry->boundingBox();
}

VlmGeometry VlmGeometry::fromGeosResult( void *geos, QString *error )
{
  GEOSGeometry *g = static_cast<GEOSGeometry *>( geos );
  VlmGeometry res;
  if ( !g )
  {
    if ( error )
      *error = VlmGeos::lastGeosError();
    return res;
  }
  VlmAbstractGeometry *a = VlmGeos::fromGeos( g );
  if ( a )
  {
    res.d = std::make_shared<VlmGeometryPrivate>( a, false );
    // The GEOS form of the result is the one just computed: keep it.
    res.d->geos.store( g );
  }
  else
    VlmGeos::destroy( g );
  return res;
}

VlmGeometry VlmGeometry::overlay( int op, const VlmGeometry &other ) const
{
  if ( isNull() || other.isNull() )
    return VlmGeometry();
  VlmGeos::resetError();
  GeosForm a, b;
  formOf( d, a );
  formOf( other.d, b );
  if ( !a.g || !b.g )
    return VlmGeometry();
  GEOSContextHandle_t ctx = VlmGeos::context();
  GEOSGeometry *r = nullptr;
  switch ( op )
  {
    case 0: r = GEOSIntersection_r( ctx, a.g, b.g ); break;
    case 1: r = GEOSDifference_r( ctx, a.g, b.g ); break;
    case 2: r = GEOSUnion_r( ctx, a.g, b.g ); break;
    default: r = GEOSSymDifference_r( ctx, a.g, b.g ); break;
  }
  QString err;
  VlmGeometry res = fromGeosResult( r, &err );
  res.mLastError = err;
  return res;
}

VlmGeometry VlmGeometry::intersection( const VlmGeometry &geometry ) const { return overlay( 0, geometry ); }
VlmGeometry VlmGeometry::difference( const VlmGeometry &geometry ) const { return overlay( 1, geometry ); }
VlmGeometry VlmGeometry::combine( const VlmGeometry &geometry ) const { return overlay( 2, geometry ); }
VlmGeometry VlmGeometry::symDifference( const VlmGeometry &geometry ) const { return overlay( 3, geometry ); }

VlmGeometry VlmGeometry::unaryUnion( const QVector<VlmGeometry> &geometries )
{
  VlmGeos::resetError();
  GEOSContextHandle_t ctx = VlmGeos::context();
  std::vector<GEOSGeometry *> parts;
  for ( const VlmGeometry &g : geometries )
  {
    if ( g.isNull() )
      continue;
    if ( GEOSGeometry *x = VlmGeos::asGeos( g.d->geometry.get() ) )
      parts.push_back( x );
  }
  if ( parts.empty() )
    return VlmGeometry();
  GEOSGeometry *coll = GEOSGeom_createCollection_r( ctx, GEOS_GEOMETRYCOLLECTION, parts.data(), static_cast<unsigned int>( parts.size() ) );
  if ( !coll )
    return VlmGeometry();
  GEOSGeometry *r = GEOSUnaryUnion_r( ctx, coll );
  VlmGeos::destroy( coll );
  return fromGeosResult( r, nullptr );
}

#define VLM_UNARY_GEOS( expr ) \
  if ( isNull() ) \
    return VlmGeometry(); \
  VlmGeos::resetError(); \
  GeosForm a; \
  formOf( d, a ); \
  if ( !a.g ) \
    return VlmGeometry(); \
  GEOSContextHandle_t ctx = VlmGeos::context(); \
  QString err; \
  VlmGeometry res = fromGeosResult( expr, &err ); \
  res.mLastError = err; \
  return res;

VlmGeometry VlmGeometry::buffer( double distance, int segments ) const
{
  VLM_UNARY_GEOS( GEOSBuffer_r( ctx, a.g, distance, segments ) )
}

VlmGeometry VlmGeometry::buffer( double distance, int segments, EndCapStyle endCapStyle, JoinStyle joinStyle, double miterLimit ) const
{
  VLM_UNARY_GEOS( GEOSBufferWithStyle_r( ctx, a.g, distance, segments, endCapStyle, joinStyle, miterLimit ) )
}

VlmGeometry VlmGeometry::offsetCurve( double distance, int segments, JoinStyle joinStyle, double miterLimit ) const
{
  if ( type() != VlmWkbTypes::LineGeometry )
    return VlmGeometry();
  VLM_UNARY_GEOS( GEOSOffsetCurve_r( ctx, a.g, distance, segments, joinStyle, miterLimit ) )
}

VlmGeometry VlmGeometry::convexHull() const
{
  VLM_UNARY_GEOS( GEOSConvexHull_r( ctx, a.g ) )
}

VlmGeometry VlmGeometry::centroid() const
{
  VLM_UNARY_GEOS( GEOSGetCentroid_r( ctx, a.g ) )
}

VlmGeometry VlmGeometry::pointOnSurface() const
{
  VLM_UNARY_GEOS( GEOSPointOnSurface_r( ctx, a.g ) )
}

VlmGeometry VlmGeometry::interpolate( double distance ) const
{
  if ( type() != VlmWkbTypes::LineGeometry && type() != VlmWkbTypes::PolygonGeometry )
    return VlmGeometry();
  if ( type() == VlmWkbTypes::PolygonGeometry )
  {
    GeosForm a;
    formOf( d, a );
    if ( !a.g )
      return VlmGeometry();
    GEOSContextHandle_t ctx = VlmGeos::context();
    GEOSGeometry *boundary = GEOSBoundary_r( ctx, a.g );
    if ( !boundary )
      return VlmGeometry();
    GEOSGeometry *r = GEOSInterpolate_r( ctx, boundary, distance );
    VlmGeos::destroy( boundary );
    return fromGeosResult( r, nullptr );
  }
  VLM_UNARY_GEOS( GEOSInterpolate_r( ctx, a.g, distance ) )
}

VlmGeometry VlmGeometry::delaunayTriangulation( double tolerance, bool edgesOnly ) const
{
  VLM_UNARY_GEOS( ( ( void )ctx, VlmGeos::delaunay( a.g, tolerance, edgesOnly ) ) )
}

VlmGeometry VlmGeometry::voronoiDiagram( const VlmGeometry &extent, double tolerance, bool edgesOnly ) const
{
  if ( isNull() )
    return VlmGeometry();
  GeosForm a, e;
  formOf( d, a );
  formOf( extent.d, e );
  if ( !a.g )
    return VlmGeometry();
  return fromGeosResult( VlmGeos::voronoi( a.g, e.g, tolerance, edgesOnly ), nullptr );
}

VlmGeometry VlmGeometry::simplify( double tolerance ) const
{
  VLM_UNARY_GEOS( GEOSTopologyPreserveSimplify_r( ctx, a.g, tolerance ) )
}

VlmGeometry VlmGeometry::mergeLines() const
{
  if ( type() != VlmWkbTypes::LineGeometry )
    return VlmGeometry();
  if ( !isMultipart() )
    return *this;
  VLM_UNARY_GEOS( ( ( void )ctx, VlmGeos::mergeLines( a.g ) ) )
}

VlmGeometry VlmGeometry::makeValid() const
{
  if ( isNull() )
    return VlmGeometry();
  GeosForm a;
  formOf( d, a );
  if ( !a.g )
    return VlmGeometry();
  QString err;
  VlmGeometry res = fromGeosResult( VlmGeos::makeValid( a.g ), &err );
  res.mLastError = err;
  return res;
}

VlmGeometry::OperationResult VlmGeometry::splitGeometry( const VlmPolylineXY &splitLine, QVector<VlmGeometry> &newGeometries, bool topological, VlmPolylineXY &topologyTestPoints )
{
  if ( isNull() )
    return InvalidBaseGeometry;
  if ( splitLine.size() < 2 )
    return InvalidInputGeometryType;
  const VlmLineString blade( splitLine );
  VlmGeos engine( d->geometry.get() );
  QVector<VlmGeometry> pieces;
  QVector<VlmPoint> testPoints;
  const VlmGeometryEngine::EngineOperationResult r = engine.splitGeometry( blade, pieces, topological, testPoints, &mLastError );
  for ( const VlmPoint &p : testPoints )
    topologyTestPoints << VlmPointXY( p.x(), p.y() );
  switch ( r )
  {
    case VlmGeometryEngine::Success:
      break;
    case VlmGeometryEngine::NothingHappened:
      return NothingHappened;
    case VlmGeometryEngine::SplitCannotSplitPoint:
      return SplitCannotSplitPoint;
    case VlmGeometryEngine::InvalidBaseGeometry:
      return InvalidBaseGeometry;
    case VlmGeometryEngine::InvalidInput:
      return InvalidInputGeometryType;
    default:
      return GeometryEngineError;
  }
  *this = pieces.takeFirst();
  newGeometries = pieces;
  return Success;
}

static VlmGeometry::HandOffFunction sHandOff = nullptr;

void VlmGeometry::setHandOffFunction( HandOffFunction function )
{
  sHandOff = function;
}

void VlmGeometry::release()
{
  if ( d && d.use_count() == 1 && d->handedOut.load( std::memory_order_relaxed ) && d->geometry && sHandOff )
  {
    if ( sHandOff( d->geometry.get() ) )
      ( void )d->geometry.release();
  }
  d.reset();
}

VlmGeometryEngine *VlmGeometry::createGeometryEngine( const VlmAbstractGeometry *geometry )
{
  return new VlmGeos( geometry );
}

VlmVertexIterator VlmGeometry::vertices() const
{
  return VlmVertexIterator( d ? d->geometry.get() : nullptr );
}

VlmGeometryPartIterator VlmGeometry::parts()
{
  return VlmGeometryPartIterator( get() );
}

VlmGeometryConstPartIterator VlmGeometry::constParts() const
{
  return VlmGeometryConstPartIterator( constGet() );
}

bool VlmGeometry::convertToMultiType()
{
  if ( isNull() )
    return false;
  if ( isMultipart() )
    return true;
  const VlmWkbTypes::Type multi = VlmWkbTypes::multiType( wkbType() );
  std::unique_ptr<VlmGeometryCollection> coll( dynamic_cast<VlmGeometryCollection *>( VlmGeometryFactory::create( multi ) ) );
  if ( !coll )
    return false;
  coll->addGeometry( d->geometry->clone() );
  release();
  set( coll.release() );
  return true;
}

bool VlmGeometry::convertToSingleType()
{
  if ( isNull() )
    return false;
  if ( !isMultipart() )
    return true;
  const VlmGeometryCollection *c = dynamic_cast<const VlmGeometryCollection *>( d->geometry.get() );
  if ( !c || c->numGeometries() < 1 )
    return false;
  VlmAbstractGeometry *first = c->geometryN( 0 )->clone();
  release();
  set( first );
  return true;
}

bool VlmGeometry::requiresConversionToStraightSegments() const
{
  return !isNull() && d->geometry->hasCurvedSegments();
}

void VlmGeometry::convertToStraightSegment( double tolerance, VlmAbstractGeometry::SegmentationToleranceType toleranceType )
{
  if ( !requiresConversionToStraightSegments() )
    return;
  VlmAbstractGeometry *straight = d->geometry->segmentize( tolerance, toleranceType );
  if ( !straight )
    return;
  release();
  set( straight );
}

VlmGeometry::OperationResult VlmGeometry::translate( double dx, double dy, double dz, double dm )
{
  if ( isNull() )
    return InvalidBaseGeometry;
  detach();
  d->geometry->transformVertices( [dx, dy, dz, dm]( const VlmPoint & p ) {
    VlmPoint r( p );
    r.setX( p.x() + dx );
    r.setY( p.y() + dy );
    if ( p.is3D() )
      r.setZ( p.z() + dz );
    if ( p.isMeasure() )
      r.setM( p.m() + dm );
    return r;
  } );
  return Success;
}

VlmGeometry::OperationResult VlmGeometry::rotate( double rotation, const VlmPointXY &center )
{
  if ( isNull() )
    return InvalidBaseGeometry;
  detach();
  // clockwise rotation in degrees about the centre
  const double a = -rotation * M_PI / 180.0;
  const double c = std::cos( a ), s = std::sin( a );
  const double cx = center.x(), cy = center.y();
  d->geometry->transformVertices( [c, s, cx, cy]( const VlmPoint & p ) {
    VlmPoint r( p );
    const double x = p.x() - cx, y = p.y() - cy;
    r.setX( cx + x * c - y * s );
    r.setY( cy + x * s + y * c );
    return r;
  } );
  return Success;
}

bool VlmGeometry::vertexIdFromVertexNr( int number, VlmVertexId &id ) const
{
  if ( isNull() || number < 0 )
    return false;
  VlmVertexId vid;
  VlmPoint p;
  int n = 0;
  while ( d->geometry->nextVertex( vid, p ) )
  {
    if ( n++ == number )
    {
      id = vid;
      return true;
    }
  }
  return false;
}

int VlmGeometry::vertexNrFromVertexId( VlmVertexId id ) const
{
  if ( isNull() )
    return -1;
  return d->geometry->vertexNumberFromVertexId( id );
}

VlmPoint VlmGeometry::vertexAt( int atVertex ) const
{
  VlmVertexId id;
  if ( !vertexIdFromVertexNr( atVertex, id ) )
    return VlmPoint( 0, 0 );
  return d->geometry->vertexAt( id );
}

bool VlmGeometry::moveVertex( double x, double y, int atVertex )
{
  VlmVertexId id;
  if ( !vertexIdFromVertexNr( atVertex, id ) )
    return false;
  VlmPoint p = vertexAt( atVertex );
  p.setX( x );
  p.setY( y );
  detach();
  return d->geometry->moveVertex( id, p );
}

bool VlmGeometry::moveVertex( const VlmPoint &p, int atVertex )
{
  VlmVertexId id;
  if ( !vertexIdFromVertexNr( atVertex, id ) )
    return false;
  detach();
  return d->geometry->moveVertex( id, p );
}

bool VlmGeometry::insertVertex( double x, double y, int beforeVertex )
{
  return insertVertex( VlmPoint( x, y ), beforeVertex );
}

bool VlmGeometry::insertVertex( const VlmPoint &point, int beforeVertex )
{
  if ( isNull() || VlmWkbTypes::flatType( wkbType() ) == VlmWkbTypes::Point )
    return false;
  VlmVertexId id;
  if ( !vertexIdFromVertexNr( beforeVertex, id ) )
  {
    // past the last vertex of the last ring: append there
    const int count = d->geometry->nCoordinates();
    if ( beforeVertex != count || count == 0 || !vertexIdFromVertexNr( count - 1, id ) )
      return false;
    id.vertex += 1;
  }
  detach();
  return d->geometry->insertVertex( id, point );
}

bool VlmGeometry::deleteVertex( int atVertex )
{
  if ( isNull() || VlmWkbTypes::flatType( wkbType() ) == VlmWkbTypes::Point )
    return false;
  VlmVertexId id;
  if ( !vertexIdFromVertexNr( atVertex, id ) )
    return false;
  detach();
  return d->geometry->deleteVertex( id );
}

bool VlmGeometry::removeDuplicateNodes( double epsilon, bool useZValues )
{
  if ( isNull() )
    return false;
  detach();
  return d->geometry->removeDuplicateNodes( epsilon, useZValues );
}

VlmGeometry VlmGeometry::snappedToGrid( double hSpacing, double vSpacing, double dSpacing, double mSpacing ) const
{
  if ( isNull() )
    return VlmGeometry();
  return owning( d->geometry->snappedToGrid( hSpacing, vSpacing, dSpacing, mSpacing ) );
}

VlmGeometry VlmGeometry::removeInteriorRings( double minimumAllowedArea ) const
{
  if ( type() != VlmWkbTypes::PolygonGeometry )
    return VlmGeometry();
  VlmAbstractGeometry *copy = d->geometry->clone();
  if ( VlmCurvePolygon *p = dynamic_cast<VlmCurvePolygon *>( copy ) )
    p->removeInteriorRings( minimumAllowedArea );
  else if ( VlmGeometryCollection *c = dynamic_cast<VlmGeometryCollection *>( copy ) )
  {
    for ( int i = 0; i < c->numGeometries(); ++i )
      if ( VlmCurvePolygon *p = dynamic_cast<VlmCurvePolygon *>( c->geometryN( i ) ) )
        p->removeInteriorRings( minimumAllowedArea );
  }
  return owning( copy );
}

double VlmGeometry::hausdorffDistance( const VlmGeometry &geom ) const
{
  if ( isNull() || geom.isNull() )
    return -1;
  GeosForm a, b;
  formOf( d, a );
  formOf( geom.d, b );
  double v = -1;
  if ( !a.g || !b.g || GEOSHausdorffDistance_r( VlmGeos::context(), a.g, b.g, &v ) != 1 )
    return -1;
  return v;
}

double VlmGeometry::hausdorffDistanceDensify( const VlmGeometry &geom, double densifyFraction ) const
{
  if ( isNull() || geom.isNull() || !( densifyFraction > 0 && densifyFraction <= 1 ) )
    return -1;
  GeosForm a, b;
  formOf( d, a );
  formOf( geom.d, b );
  double v = -1;
  if ( !a.g || !b.g || GEOSHausdorffDistanceDensify_r( VlmGeos::context(), a.g, b.g, densifyFraction, &v ) != 1 )
    return -1;
  return v;
}

static GEOSCoordSequence *nearestPoints( const std::shared_ptr<VlmGeometryPrivate> &d1, const std::shared_ptr<VlmGeometryPrivate> &d2 )
{
  GeosForm a, b;
  formOf( d1, a );
  formOf( d2, b );
  if ( !a.g || !b.g )
    return nullptr;
  return GEOSNearestPoints_r( VlmGeos::context(), a.g, b.g );
}

VlmGeometry VlmGeometry::nearestPoint( const VlmGeometry &other ) const
{
  if ( isNull() || other.isNull() )
    return VlmGeometry();
  GEOSContextHandle_t ctx = VlmGeos::context();
  GEOSCoordSequence *seq = nearestPoints( d, other.d );
  if ( !seq )
    return VlmGeometry();
  double x = 0, y = 0;
  GEOSCoordSeq_getXY_r( ctx, seq, 0, &x, &y );
  GEOSCoordSeq_destroy_r( ctx, seq );
  return owning( new VlmPoint( x, y ) );
}

VlmGeometry VlmGeometry::shortestLine( const VlmGeometry &other ) const
{
  if ( isNull() || other.isNull() )
    return VlmGeometry();
  GEOSContextHandle_t ctx = VlmGeos::context();
  GEOSCoordSequence *seq = nearestPoints( d, other.d );
  if ( !seq )
    return VlmGeometry();
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  GEOSCoordSeq_getXY_r( ctx, seq, 0, &x0, &y0 );
  GEOSCoordSeq_getXY_r( ctx, seq, 1, &x1, &y1 );
  GEOSCoordSeq_destroy_r( ctx, seq );
  return owning( new VlmLineString( VlmPolylineXY { VlmPointXY( x0, y0 ), VlmPointXY( x1, y1 ) } ) );
}

double VlmGeometry::lineLocatePoint( const VlmGeometry &point ) const
{
  if ( type() != VlmWkbTypes::LineGeometry || point.type() != VlmWkbTypes::PointGeometry || isMultipart() )
    return -1;
  GeosForm a, b;
  formOf( d, a );
  formOf( point.d, b );
  if ( !a.g || !b.g )
    return -1;
  const double v = GEOSProject_r( VlmGeos::context(), a.g, b.g );
  return v < 0 ? -1 : v;
}

VlmGeometry VlmGeometry::polygonize( const QVector<VlmGeometry> &geometries )
{
  GEOSContextHandle_t ctx = VlmGeos::context();
  std::vector<GEOSGeometry *> owned;
  for ( const VlmGeometry &g : geometries )
    if ( !g.isNull() )
      if ( GEOSGeometry *x = VlmGeos::asGeos( g.d->geometry.get() ) )
        owned.push_back( x );
  if ( owned.empty() )
    return VlmGeometry();
  std::vector<const GEOSGeometry *> in( owned.begin(), owned.end() );
  GEOSGeometry *r = GEOSPolygonize_r( ctx, in.data(), static_cast<unsigned int>( in.size() ) );
  for ( GEOSGeometry *x : owned )
    VlmGeos::destroy( x );
  return fromGeosResult( r, nullptr );
}

namespace
{
  bool segmentsIntersect( const VlmPointXY &a, const VlmPointXY &b, const VlmPointXY &c, const VlmPointXY &e, VlmPointXY &at )
  {
    const double d1x = b.x() - a.x(), d1y = b.y() - a.y();
    const double d2x = e.x() - c.x(), d2y = e.y() - c.y();
    const double den = d1x * d2y - d1y * d2x;
    if ( den == 0 )
      return false;
    const double t = ( ( c.x() - a.x() ) * d2y - ( c.y() - a.y() ) * d2x ) / den;
    const double u = ( ( c.x() - a.x() ) * d1y - ( c.y() - a.y() ) * d1x ) / den;
    if ( t < 0 || t > 1 || u < 0 || u > 1 )
      return false;
    at = VlmPointXY( a.x() + t * d1x, a.y() + t * d1y );
    return true;
  }

  // Native checks of one ring (or line when !ring): too few points, unclosed ring, repeated
  // nodes and crossings of non-adjacent segments.
  void checkLine( const VlmPolylineXY &pts, bool ring, const QString &where, QVector<VlmGeometry::Error> &errors )
  {
    if ( pts.size() < ( ring ? 4 : 2 ) )
    {
      errors << VlmGeometry::Error( QObject::tr( "%1 has less than %2 points" ).arg( where ).arg( ring ? 4 : 2 ) );
      return;
    }
    if ( ring && !( pts.first() == pts.last() ) )
      errors << VlmGeometry::Error( QObject::tr( "%1 not closed" ).arg( where ), pts.first() );
    for ( int i = 1; i < pts.size(); ++i )
      if ( pts.at( i ) == pts.at( i - 1 ) )
        errors << VlmGeometry::Error( QObject::tr( "%1 has a duplicate node" ).arg( where ), pts.at( i ) );
    const int n = pts.size() - 1;
    for ( int i = 0; i < n; ++i )
    {
      for ( int j = i + 2; j < n; ++j )
      {
        if ( ring && i == 0 && j == n - 1 )
          continue;
        VlmPointXY at;
        if ( segmentsIntersect( pts.at( i ), pts.at( i + 1 ), pts.at( j ), pts.at( j + 1 ), at ) )
          errors << VlmGeometry::Error( QObject::tr( "Segments %1 and %2 of %3 intersect" ).arg( i ).arg( j ).arg( where ), at );
      }
    }
  }
}

void VlmGeometry::validateGeometry( QVector<VlmGeometry::Error> &errors, ValidationMethod method ) const
{
  errors.clear();
  // a null or empty geometry has nothing to be wrong with
  if ( isEmpty() )
    return;
  if ( method == ValidatorGeos )
  {
    GeosForm a;
    formOf( d, a );
    if ( !a.g )
    {
      errors << Error( QObject::tr( "Geometry could not be converted for validation" ) );
      return;
    }
    GEOSContextHandle_t ctx = VlmGeos::context();
    char *reason = nullptr;
    GEOSGeometry *location = nullptr;
    const char res = GEOSisValidDetail_r( ctx, a.g, 0, &reason, &location );
    if ( res == 0 )
    {
      const QString text = reason ? QString::fromUtf8( reason ) : QObject::tr( "Invalid geometry" );
      double x = 0, y = 0;
      if ( location && GEOSGeomGetX_r( ctx, location, &x ) == 1 && GEOSGeomGetY_r( ctx, location, &y ) == 1 )
        errors << Error( text, VlmPointXY( x, y ) );
      else
        errors << Error( text );
    }
    else if ( res == 2 )
      errors << Error( VlmGeos::lastGeosError() );
    if ( reason )
      GEOSFree_r( ctx, reason );
    if ( location )
      GEOSGeom_destroy_r( ctx, location );
    return;
  }

  const VlmAbstractGeometry *g = d->geometry.get();
  auto checkPolygon = [&errors]( const VlmCurvePolygon *p, const QString &prefix ) {
    const VlmPolygonXY rings = polygonToXY( p );
    for ( int r = 0; r < rings.size(); ++r )
      checkLine( rings.at( r ), true, QObject::tr( "%1ring %2" ).arg( prefix ).arg( r ), errors );
  };
  if ( const VlmCurvePolygon *p = dynamic_cast<const VlmCurvePolygon *>( g ) )
    checkPolygon( p, QString() );
  else if ( const VlmCurve *c = dynamic_cast<const VlmCurve *>( g ) )
    checkLine( lineToXY( c ), false, QObject::tr( "line" ), errors );
  else if ( const VlmGeometryCollection *coll = dynamic_cast<const VlmGeometryCollection *>( g ) )
  {
    for ( int i = 0; i < coll->numGeometries(); ++i )
    {
      const QString prefix = QObject::tr( "part %1 " ).arg( i );
      if ( const VlmCurvePolygon *p = dynamic_cast<const VlmCurvePolygon *>( coll->geometryN( i ) ) )
        checkPolygon( p, prefix );
      else if ( const VlmCurve *c = dynamic_cast<const VlmCurve *>( coll->geometryN( i ) ) )
        checkLine( lineToXY( c ), false, prefix + QObject::tr( "line" ), errors );
    }
  }
}

VlmGeometry VlmGeometry::orientedMinimumBoundingBox( double &area, double &angle, double &width, double &height ) const
{
  area = angle = width = height = 0;
  if ( isNull() )
    return VlmGeometry();
  GeosForm a;
  formOf( d, a );
  if ( !a.g )
    return VlmGeometry();
  VlmGeometry box = fromGeosResult( GEOSMinimumRotatedRectangle_r( VlmGeos::context(), a.g ), nullptr );
  if ( box.type() != VlmWkbTypes::PolygonGeometry )
    return box;
  const VlmPolygonXY rings = box.asPolygon();
  if ( rings.isEmpty() || rings.at( 0 ).size() < 4 )
    return box;
  const VlmPolylineXY &r = rings.at( 0 );
  const double dx1 = r.at( 1 ).x() - r.at( 0 ).x(), dy1 = r.at( 1 ).y() - r.at( 0 ).y();
  const double dx2 = r.at( 2 ).x() - r.at( 1 ).x(), dy2 = r.at( 2 ).y() - r.at( 1 ).y();
  width = std::sqrt( dx1 * dx1 + dy1 * dy1 );
  height = std::sqrt( dx2 * dx2 + dy2 * dy2 );
  area = box.area();
  // bearing of the first side, clockwise from north, in [0, 180)
  double az = std::atan2( dx1, dy1 ) * 180.0 / M_PI;
  while ( az < 0 )
    az += 180.0;
  while ( az >= 180.0 )
    az -= 180.0;
  angle = az;
  return box;
}

VlmGeometry VlmGeometry::minimalEnclosingCircle( VlmPointXY &center, double &radius, unsigned int segments ) const
{
  center = VlmPointXY();
  radius = 0;
  if ( isNull() )
    return VlmGeometry();
  GeosForm a;
  formOf( d, a );
  if ( !a.g )
    return VlmGeometry();
  GEOSContextHandle_t ctx = VlmGeos::context();
  GEOSGeometry *c = nullptr;
  GEOSGeometry *circle = GEOSMinimumBoundingCircle_r( ctx, a.g, &radius, &c );
  VlmGeos::destroy( circle );
  if ( !c )
    return VlmGeometry();
  double x = 0, y = 0;
  const bool ok = GEOSGeomGetX_r( ctx, c, &x ) == 1 && GEOSGeomGetY_r( ctx, c, &y ) == 1;
  VlmGeos::destroy( c );
  if ( !ok )
    return VlmGeometry();
  center = VlmPointXY( x, y );
  if ( segments < 3 )
    segments = 3;
  VlmPolylineXY ring;
  ring.reserve( static_cast<int>( segments ) + 1 );
  for ( unsigned int i = 0; i < segments; ++i )
  {
    const double t = 2 * M_PI * i / segments;
    ring << VlmPointXY( x + radius * std::sin( t ), y + radius * std::cos( t ) );
  }
  ring << ring.first();
  return fromPolygonXY( VlmPolygonXY { ring } );
}
