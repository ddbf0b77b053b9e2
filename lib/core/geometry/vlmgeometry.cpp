/*
 * Implements a copy-on-write geometry value over a shared private block, with editing, measuring,
 * validating and GEOS-backed operations on it. Copies share the block; a change either detaches
 * first or replaces the block through set(), so other copies keep what they had. The usual GEOS
 * path resets the engine's error, gets a form from formOf() and turns the answer back with
 * fromGeosResult(). Failures come back as null values, -1, false or result codes, often with a
 * message in mLastError. Geometries whose pointer went out are listed for sharedValueOf() and
 * offered to the hand-off function when the last value lets go.
 */
#include "vlmgeometry.h"
#include "vlmfeaturereadcheck.h"
#include "vlmmaptopixel.h"
#include "vlmvectorlayer.h"

#include "vlmconstwkbptr.h"
#include "vlmcurve.h"
#include "vlmcircularstring.h"
#include "vlmcompoundcurve.h"
#include "vlmcurvepolygon.h"
#include "vlmellipse.h"
#include "vlmgeometryalgorithms_p.h"
#include "vlmmulticurve.h"
#include "vlmmultisurface.h"
#include "vlmgeometrycollection.h"
#include "vlmgeometryfactory_p.h"
#include "vlmexception.h"
#include "vlmgeos.h"
#include "vlmlinestring.h"
#include "vlmmultilinestring.h"
#include "vlmmultipoint.h"
#include "vlmmultipolygon.h"
#include "vlmpolygon.h"

#define GEOS_USE_ONLY_R_API
#include <geos_c.h>

#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <atomic>
#include <cmath>

// The shared part of a geometry value: the geometry and its GEOS forms. The GEOS forms are built
// on first use and are kept only while nobody outside can change the geometry: once a mutable
// pointer was handed out (get(), or a geometry adopted from the caller) they are not cached.
struct VlmGeometryPrivate
{
  // Takes ownership of the geometry. One flag sets both marks: a geometry adopted from a caller
  // starts exposed and handed out, while one made by the library starts with neither, so that its
  // GEOS form may be cached.
  explicit VlmGeometryPrivate( VlmAbstractGeometry *g, bool shared ) : geometry( g ), exposed( shared ), handedOut( shared ) {}
  ~VlmGeometryPrivate();

  // Each pointer is swapped for null before its object is destroyed, so no form is freed twice.
  // The prepared form goes first because a GEOS prepared geometry refers to the geometry it was
  // prepared from.
  void clearCache()
  {
    if ( GEOSPreparedGeometry *p = prepared.exchange( nullptr ) )
      VlmGeos::destroyPrepared( p );
    if ( GEOSGeometry *g = geos.exchange( nullptr ) )
      VlmGeos::destroy( g );
  }

  // Owned by the block. isNull() treats a block without a geometry like a value without a block.
  std::unique_ptr<VlmAbstractGeometry> geometry;
  // Set on adoption or by detach() and not cleared again for this block. From then on formOf()
  // builds a fresh GEOS form for each call, because the holder of a mutable pointer can change the
  // geometry without the block noticing.
  bool exposed = false;
  // A pointer to the geometry went out (get(), constGet(), adoption): its deletion is announced.
  std::atomic<bool> handedOut { false };
  // Filled on first use by formOf(), or at once by fromGeosResult() with the form just computed.
  // The block owns it; clearCache() frees it before an edit and on destruction.
  std::atomic<GEOSGeometry *> geos { nullptr };
  std::atomic<GEOSPreparedGeometry *> prepared { nullptr };
  // Live holds of iterators on the geometry: not copies that a change detaches from.
  std::atomic<int> liveHolds { 0 };
  // The geometry under which this is listed among the handed-out geometries (sharedValueOf()).
  std::atomic<const VlmAbstractGeometry *> listedAs { nullptr };
};

namespace
{
  // The values whose geometry was handed out, by that geometry: a binding that wraps such a
  // geometry finds the value that owns it and shares it.
  struct HandedOutList
  {
    QMutex mutex;
    // Weak pointers, so that the list neither keeps a geometry alive nor raises the use count from
    // which detach() decides whether to copy.
    QHash<const VlmAbstractGeometry *, std::weak_ptr<VlmGeometryPrivate> > values;
  };

  HandedOutList &handedOutList()
  {
    static HandedOutList *list = new HandedOutList; // outlives every static value
    return *list;
  }

  // Lists a block at most once. The relaxed load is the cheap way out for repeated calls, and the
  // compare-and-swap lets a single thread go on to the insert. listedAs keeps the key, because
  // after release() has given the geometry away the block no longer holds the pointer its entry is
  // filed under.
  void listHandedOut( const std::shared_ptr<VlmGeometryPrivate> &d )
  {
    const VlmAbstractGeometry *g = d->geometry.get();
    const VlmAbstractGeometry *none = nullptr;
    if ( !g || d->listedAs.load( std::memory_order_relaxed ) || !d->listedAs.compare_exchange_strong( none, g ) )
      return;
    HandedOutList &list = handedOutList();
    QMutexLocker locker( &list.mutex );
    list.values.insert( g, d );
  }
}

// The key comes from listedAs and not from the geometry member, which may already be null. When
// this runs for the last owner, weak pointers to this block have expired, so its own entry is
// recognised by that; an entry taken over by another live block stays.
VlmGeometryPrivate::~VlmGeometryPrivate()
{
  clearCache();
  if ( const VlmAbstractGeometry *g = listedAs.load() )
  {
    HandedOutList &list = handedOutList();
    QMutexLocker locker( &list.mutex );
    auto it = list.values.find( g );
    // the entry is this value's, unless the geometry passed on to another value since
    if ( it != list.values.end() && ( it->expired() || it->lock().get() == this ) )
      list.values.erase( it );
  }
}

// A live hold of an iterator on a value's geometry (VlmGeometry::keeper()).
struct VlmGeometryLiveHold
{
  // The copied value raises the use count by one and the counter rises by one too, so the
  // difference that detach() tests stays as it was. Without the counter, an edit during a walk
  // over parts() would move the value to a copy and leave the iterator on the old geometry. The
  // value must have a block, which keeper() checks.
  explicit VlmGeometryLiveHold( const VlmGeometry &v ) : value( v ) { value.d->liveHolds.fetch_add( 1 ); }
  // The body runs before the member value is destroyed, so the block still exists when the counter
  // is lowered.
  ~VlmGeometryLiveHold() { value.d->liveHolds.fetch_sub( 1 ); }
  VlmGeometryLiveHold( const VlmGeometryLiveHold & ) = delete;
  VlmGeometryLiveHold &operator=( const VlmGeometryLiveHold & ) = delete;
  VlmGeometry value;
};

namespace
{
  // A GEOS form that is either borrowed from a value's cache or owned for one call.
  struct GeosForm
  {
    // The pointer to pass to GEOS, valid while this object and the value's block live. It stays
    // null when there is no geometry or the conversion failed, so callers test it before use.
    const GEOSGeometry *g = nullptr;
    GEOSGeometry *owned = nullptr;
    // Frees just what was made for this one call; for a form borrowed from a cache, owned is null.
    ~GeosForm() { VlmGeos::destroy( owned ); }
  };

  // Gives the GEOS form of a block. An exposed geometry is converted anew and the form belongs to
  // f. Otherwise the cached form is lent out, after being built when this is the first use. On a
  // null block or a failed conversion f stays empty, and the reason is left in the engine's last
  // error for failed() or failure() to pick up.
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
      // Two threads may both find the cache empty and convert. The one that stores first wins; the
      // other destroys its own form and takes the winner's, which the failed exchange has put into
      // expected.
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

  // Ring 0 becomes the shell and the following ones the holes. Open rings are closed here, so
  // callers may leave out the closing point; an empty ring is added as it is. The polygon takes
  // ownership of the rings.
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

  // Gives the x and y of a line's points; z and m are dropped. A curve that is no line string is
  // segmentized into a temporary that lives until the copy is done. Null gives an empty list,
  // which lets callers pass the result of a failed dynamic_cast.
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

  // The shell comes first and the holes follow in their order, so index 0 is the exterior ring for
  // the callers here and for the ring numbers in validation messages. No polygon, or one without a
  // shell, gives an empty list.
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

// The old block goes through release() and not through a plain pointer assignment, so that a
// handed-out geometry is offered to the hand-off function. Two values that already share a block
// only take over the error text.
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

// Takes ownership of the geometry. The caller may keep its pointer, so the block starts exposed
// and is listed for sharedValueOf(). A null pointer gives a null value.
VlmGeometry::VlmGeometry( VlmAbstractGeometry *geom )
{
  if ( geom )
  {
    d = std::make_shared<VlmGeometryPrivate>( geom, true );
    listHandedOut( d );
  }
}

// Finds the value that owns a bare geometry pointer and returns another value on the same block.
// The weak pointer is promoted under the lock, and the block must still hold that very geometry,
// as release() may have given it away. An unlisted pointer gives a null value.
VlmGeometry VlmGeometry::sharedValueOf( const VlmAbstractGeometry *geometry )
{
  VlmGeometry res;
  if ( !geometry )
    return res;
  HandedOutList &list = handedOutList();
  QMutexLocker locker( &list.mutex );
  auto it = list.values.constFind( geometry );
  if ( it != list.values.constEnd() )
  {
    std::shared_ptr<VlmGeometryPrivate> d = it->lock();
    if ( d && d->geometry.get() == geometry )
      res.d = d;
  }
  return res;
}

VlmGeometry::operator QVariant() const
{
  return QVariant( qMetaTypeId<VlmGeometry>(), this, 0 );
}

// In-place edits call this before they touch the geometry. Iterator holds are subtracted from the
// use count: a value with one hold counts 2 - 1 = 1 and is edited in place, while a value with a
// copy and a hold counts 3 - 1 = 2 and gets a clone. Either way the value ends on an exposed block
// without cached GEOS forms. Pointers and vertex or part objects taken earlier may belong to the
// old block afterwards.
void VlmGeometry::detach()
{
  if ( !d )
    return;
  if ( d.use_count() - d->liveHolds.load() > 1 )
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

// A text that cannot be parsed gives a null value without an error message. The parsed geometry
// has not been seen by any caller, so its block may cache its GEOS form.
VlmGeometry VlmGeometry::fromWkt( const QString &wkt )
{
  VlmAbstractGeometry *g = VlmGeometryFactory::fromWkt( wkt );
  VlmGeometry res;
  if ( g )
    res.d = std::make_shared<VlmGeometryPrivate>( g, false );
  return res;
}

// A geometry that the library has just made: no pointer to it went out, so its GEOS form may be
// kept (as for a geometry read from WKT).
// Clears a last error, writing only when there is something to clear: const operations that
// succeed on a value shared between threads then only read it.
static void clearError( QString &lastError )
{
  if ( !lastError.isEmpty() )
    lastError.clear();
}

// Takes ownership of g. Null gives a null value, so the result of a conversion or of mapLines()
// can be passed on without a test. No pointer to g may be kept by the caller for later changes,
// since the cached GEOS form would not follow them.
VlmGeometry VlmGeometry::owning( VlmAbstractGeometry *g )
{
  VlmGeometry res;
  if ( g )
    res.d = std::make_shared<VlmGeometryPrivate>( g, false );
  return res;
}

VlmGeometry VlmGeometry::fromPointXY( const VlmPointXY &point )
{
  return owning( new VlmPoint( point.x(), point.y() ) );
}

// The collection is made before the loop, so an empty list gives an empty multi point and not a
// null value.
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

// The ring runs counter-clockwise from the lower left corner and back to it: a rectangle from (0,
// 0) to (2, 1) gives (0, 0), (2, 0), (2, 1), (0, 1), (0, 0). A null rectangle gives a null value.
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

// First and last point decide the kind: equal ones give a polygon with a single ring, others a
// line. A lone point counts as closed, since it is both first and last.
VlmGeometry VlmGeometry::fromQPolygonF( const QPolygonF &polygon )
{
  if ( polygon.isClosed() && polygon.size() > 0 )
    return fromPolygonXY( createPolygonFromQPolygonF( polygon ) );
  return fromPolylineXY( createPolylineFromQPolygonF( polygon ) );
}

// Puts copies of all parts into one multi geometry. The first pass finds the common kind, and
// inputs of different kinds lead to a plain geometry collection. The second pass takes collections
// apart, so a multi point of two, a multi point of three and a single point give one multi point
// of six. Null inputs are skipped, and a list with nothing else gives a null value.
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

// Replaces whatever the output held. Only x and y survive this direction; z and m have no place in
// the result.
void VlmGeometry::convertPointList( const VlmPointSequence &input, QVector<VlmPointXY> &output )
{
  output.clear();
  output.reserve( input.size() );
  for ( const VlmPoint &p : input )
    output << VlmPointXY( p.x(), p.y() );
}

// Two readers start on the same bytes: header finds the type that decides which class to create,
// while ptr stays at the start, from where the new geometry reads everything itself. The present
// geometry is let go of in each case, so unreadable input leaves a null value with an error.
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
  // Owns the geometry while it is being read, so that one that fails halfway is freed.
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

// Takes ownership of the geometry and replaces the block; other values that shared the old block
// keep it. The block counts as exposed, because the caller may still hold the pointer.
void VlmGeometry::set( VlmAbstractGeometry *geometry )
{
  // Setting the geometry that is already held must return here: release() below could delete it,
  // and the new block would then own a dead pointer.
  if ( d && d->geometry.get() == geometry )
    return;
  release();
  if ( geometry )
  {
    d = std::make_shared<VlmGeometryPrivate>( geometry, true );
    listHandedOut( d );
  }
  else
    d.reset();
}

// Asked each time get() or constGet() gives out a pointer; a false answer leaves that pointer
// unrecorded. With no function set, all pointers given out by these two are recorded.
static VlmGeometry::HandOutCheckFunction sHandOutCheck = nullptr;

void VlmGeometry::setHandOutCheckFunction( HandOutCheckFunction function )
{
  sHandOutCheck = function;
}

// The pointer allows changes, so the value detaches first and other copies are not affected. The
// mark and the listing must come after detach(), which may have moved the value to a new block.
VlmAbstractGeometry *VlmGeometry::get()
{
  if ( !d )
    return nullptr;
  detach();
  if ( !sHandOutCheck || sHandOutCheck() )
  {
    d->handedOut.store( true, std::memory_order_relaxed );
    listHandedOut( d );
  }
  return d->geometry.get();
}

// Gives the geometry without detaching, so it may be shared with other values and must not be
// changed. Although the method is const it marks and lists the block, through atomics and the
// list's own mutex.
const VlmAbstractGeometry *VlmGeometry::constGet() const
{
  if ( !d )
    return nullptr;
  if ( !sHandOutCheck || sHandOutCheck() )
  {
    d->handedOut.store( true, std::memory_order_relaxed );
    listHandedOut( d );
  }
  return d->geometry.get();
}

// Like constGet(), but leaves no trace: the pointer is neither marked nor listed, so a geometry
// read this way is not announced on release because of it.
const VlmAbstractGeometry *VlmGeometry::constGetInternal() const
{
  return d ? d->geometry.get() : nullptr;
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

// A null value answers with the unknown kind. Callers that test for a point, line or polygon kind
// have therefore excluded null too and may use the block directly.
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

// Comparing the flat type accepts points with z or m as well, and makes the static cast below
// correct. A null value or another type gives a default point.
VlmPointXY VlmGeometry::asPoint() const
{
  if ( isNull() || VlmWkbTypes::flatType( wkbType() ) != VlmWkbTypes::Point )
    return VlmPointXY();
  const VlmPoint *p = static_cast<const VlmPoint *>( d->geometry.get() );
  return VlmPointXY( p->x(), p->y() );
}

// Curves are segmentized by lineToXY(). Anything that is not a single curve, a multi line
// included, fails the cast and gives an empty list.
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

// The types with curved parts are accepted beside the straight ones, and their parts come back
// segmentized. Reading the type before the null test is fine, since wkbType() answers for a null
// value.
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

// Takes single lines and single polygons; of a polygon only the exterior ring is used, as one
// QPolygonF cannot hold holes. Everything else, multi geometries included, gives an empty polygon.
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

// Parts of a collection are cloned into values of their own, so they can be edited apart from this
// one. A geometry that is no collection comes back as the one element, sharing this value's block.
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

// Null equals nothing, not even another null. A shared block settles the answer at once; otherwise
// the geometries are compared with their own operator. isGeosEqual() asks GEOS for its topological
// relation instead.
bool VlmGeometry::equals( const VlmGeometry &geometry ) const
{
  if ( isNull() || geometry.isNull() )
    return false;
  if ( d == geometry.d )
    return true;
  return *d->geometry == *geometry.d->geometry;
}

// The tolerance applies to x and y separately and a difference equal to it passes: with an epsilon
// of 1, (0, 0) and (1, 1) match although they are about 1.41 apart. Points are compared by
// position, so the same ring with another starting point does not match.
bool VlmGeometry::compare( const VlmPolylineXY &p1, const VlmPolylineXY &p2, double epsilon )
{
  if ( p1.size() != p2.size() )
    return false;
  for ( int i = 0; i < p1.size(); ++i )
    if ( std::fabs( p1.at( i ).x() - p2.at( i ).x() ) > epsilon || std::fabs( p1.at( i ).y() - p2.at( i ).y() ) > epsilon )
      return false;
  return true;
}

// Rings are compared in pairs by their index, so the same holes in another order do not match.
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

// Runs one of the VlmGeos::Relation tests, passed as a number. False stands for "no", for a null
// operand and for a failure; after a failure lastError() holds a text, while it is empty in the
// other two cases. A failed conversion leaves a null form, which is passed on and reported through
// ok.
bool VlmGeometry::relation( int r, const VlmGeometry &other ) const
{
  clearError( mLastError );
  if ( isNull() || other.isNull() )
    return false;
  VlmGeos::resetError();
  GeosForm a, b;
  formOf( d, a );
  formOf( other.d, b );
  bool ok = false;
  const bool res = VlmGeos::relation( static_cast<VlmGeos::Relation>( r ), a.g, nullptr, b.g, &ok );
  if ( !ok )
  {
    failed();
    // GEOS's own failures (not the refusals of input it cannot take) reach the message log
    if ( a.g && b.g )
      VlmGeos::logError( mLastError );
  }
  return res;
}

// Takes over the engine's last message, which is why callers reset that message before they start.
// The fallback text makes sure that lastError() is not empty after a failure.
void VlmGeometry::failed() const
{
  mLastError = VlmGeos::lastGeosError();
  if ( mLastError.isEmpty() )
    mLastError = QObject::tr( "The geometry engine could not compute the operation" );
}

bool VlmGeometry::isGeosEqual( const VlmGeometry &geometry ) const { return relation( VlmGeos::Equals, geometry ); }
bool VlmGeometry::intersects( const VlmGeometry &geometry ) const { return relation( VlmGeos::Intersects, geometry ); }
bool VlmGeometry::contains( const VlmGeometry &geometry ) const { return relation( VlmGeos::Contains, geometry ); }
bool VlmGeometry::disjoint( const VlmGeometry &geometry ) const { return relation( VlmGeos::Disjoint, geometry ); }
bool VlmGeometry::touches( const VlmGeometry &geometry ) const { return relation( VlmGeos::Touches, geometry ); }
bool VlmGeometry::overlaps( const VlmGeometry &geometry ) const { return relation( VlmGeos::Overlaps, geometry ); }
bool VlmGeometry::within( const VlmGeometry &geometry ) const { return relation( VlmGeos::Within, geometry ); }
bool VlmGeometry::crosses( const VlmGeometry &geometry ) const { return relation( VlmGeos::Crosses, geometry ); }

// The coordinates are tested before the boxes, so that a bad coordinate is reported as an error
// instead of ending as a plain "no". The box test then settles distant rectangles without building
// any GEOS form.
bool VlmGeometry::intersects( const VlmRectangle &rectangle ) const
{
  clearError( mLastError );
  if ( isNull() || rectangle.isNull() )
    return false;
  if ( hasNonFinite() )
  {
    mLastError = VlmGeos::nonFiniteCoordinateMessage();
    return false;
  }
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

// GEOS answers 1 for yes, 0 for no and 2 for an exception. A form that could not be made is
// counted as 2, so both kinds of failure set the error and return false.
bool VlmGeometry::isSimple() const
{
  clearError( mLastError );
  if ( isNull() )
    return false;
  VlmGeos::resetError();
  GeosForm a;
  formOf( d, a );
  const char res = a.g ? GEOSisSimple_r( VlmGeos::context(), a.g ) : 2;
  if ( res == 2 )
    failed();
  return res == 1;
}

// Uses the same three answers as isSimple(). An invalid geometry gives false without an error
// text; validateGeometry() tells what is wrong with it.
bool VlmGeometry::isGeosValid() const
{
  clearError( mLastError );
  if ( isNull() )
    return false;
  VlmGeos::resetError();
  GeosForm a;
  formOf( d, a );
  const char res = a.g ? GEOSisValid_r( VlmGeos::context(), a.g ) : 2;
  if ( res == 2 )
    failed();
  return res == 1;
}

namespace
{
  // Sums the parts of collections through recursion and uses the perimeter for surfaces: a
  // collection of a line of length 3 and a square of side 2 gives 3 + 8 = 11.
  double curvedLength( const VlmAbstractGeometry *g )
  {
    if ( const VlmGeometryCollection *c = dynamic_cast<const VlmGeometryCollection *>( g ) )
    {
      double total = 0;
      for ( int i = 0; i < c->numGeometries(); ++i )
        total += curvedLength( c->geometryN( i ) );
      return total;
    }
    if ( dynamic_cast<const VlmCurvePolygon *>( g ) )
      return g->perimeter();
    return g->length();
  }
}

// Returns -1 for a null value, which has no error text, and for a failure, which has one. The
// exact measure is used for curved geometries with finite coordinates only; one with a bad
// coordinate takes the GEOS path and its error handling.
double VlmGeometry::area() const
{
  clearError( mLastError );
  if ( isNull() )
    return -1;
  if ( d->geometry->hasCurvedSegments() && !hasNonFinite() )
  {
    // arcs measured exactly, as OGR measures them (GEOS would measure a segmentized copy)
    return d->geometry->area();
  }
  VlmGeos::resetError();
  GeosForm a;
  formOf( d, a );
  double v = -1;
  if ( !a.g || GEOSArea_r( VlmGeos::context(), a.g, &v ) != 1 )
  {
    failed();
    return -1;
  }
  if ( !std::isfinite( v ) )
  {
    // a measure beyond the range of the doubles is no answer
    mLastError = QObject::tr( "The result is not a finite number" );
    return -1;
  }
  return v;
}

// Follows the same two paths and the same -1 convention as area(). The curved path goes through
// curvedLength(), because a geometry's own length() would not give the perimeter that GEOS reports
// for surfaces.
double VlmGeometry::length() const
{
  clearError( mLastError );
  if ( isNull() )
    return -1;
  if ( d->geometry->hasCurvedSegments() && !hasNonFinite() )
  {
    // arcs measured exactly, as OGR measures them; the length of a surface is its perimeter, as GEOS has it
    return curvedLength( d->geometry.get() );
  }
  VlmGeos::resetError();
  GeosForm a;
  formOf( d, a );
  double v = -1;
  if ( !a.g || GEOSLength_r( VlmGeos::context(), a.g, &v ) != 1 )
  {
    failed();
    return -1;
  }
  if ( !std::isfinite( v ) )
  {
    // a measure beyond the range of the doubles is no answer
    mLastError = QObject::tr( "The result is not a finite number" );
    return -1;
  }
  return v;
}

// The smallest distance between the two geometries, 0 where they meet. -1 stands for a null
// operand, a failed conversion or a result outside the range of a double; the last two leave an
// error.
double VlmGeometry::distance( const VlmGeometry &geom ) const
{
  clearError( mLastError );
  VlmGeos::resetError();
  if ( isNull() || geom.isNull() )
    return -1;
  GeosForm a, b;
  formOf( d, a );
  formOf( geom.d, b );
  double v = -1;
  if ( !a.g || !b.g || GEOSDistance_r( VlmGeos::context(), a.g, b.g, &v ) != 1 )
  {
    failed();
    return -1;
  }
  if ( !std::isfinite( v ) )
  {
    // a measure beyond the range of the doubles is no answer
    mLastError = QObject::tr( "The result is not a finite number" );
    return -1;
  }
  return v;
}

// Operations test this before they start, to refuse such coordinates with a clear message. A null
// value gives false, so a separate null test is still needed.
bool VlmGeometry::hasNonFinite() const
{
  return d && d->geometry && VlmGeos::hasNonFiniteCoordinates( d->geometry.get() );
}

// Makes the null value that carries an error. With an empty message the engine's last error is
// used, so it has to be called before another GEOS operation replaces that text.
VlmGeometry VlmGeometry::failure( const QString &message )
{
  VlmGeometry res;
  res.mLastError = message.isEmpty() ? VlmGeos::lastGeosError() : message;
  if ( res.mLastError.isEmpty() )
    res.mLastError = QObject::tr( "The geometry engine could not compute the operation" );
  return res;
}

VlmRectangle VlmGeometry::boundingBox() const
{
  return isNull() ? VlmRectangle() : d->geometry->boundingBox();
}

// Takes ownership of the GEOS geometry in all cases: it becomes the cached form of the result or
// is destroyed. Null means that the operation failed and is turned into a message. The error is
// written on failure only, so callers start with an empty string.
VlmGeometry VlmGeometry::fromGeosResult( void *geos, QString *error )
{
  GEOSGeometry *g = static_cast<GEOSGeometry *>( geos );
  VlmGeometry res;
  if ( !g )
  {
    const QString message = VlmGeos::lastGeosError();
    if ( error )
      *error = message.isEmpty() ? QObject::tr( "The geometry engine could not compute the operation" ) : message;
    return res;
  }
  VlmAbstractGeometry *a = VlmGeos::fromGeos( g );
  if ( a && VlmGeos::hasNonFiniteCoordinates( a ) )
  {
    // a result beyond the range of the doubles (a buffer of 1e308) is no answer
    delete a;
    VlmGeos::destroy( g );
    if ( error )
      *error = QObject::tr( "The result has a coordinate that is not a finite number" );
    return res;
  }
  if ( a )
  {
    // The block must be made as not exposed, as formOf() ignores the cached form of an exposed
    // one.
    res.d = std::make_shared<VlmGeometryPrivate>( a, false );
    // The GEOS form of the result is the one just computed: keep it.
    res.d->geos.store( g );
  }
  else
    VlmGeos::destroy( g );
  return res;
}

// Runs the overlay numbered by op: 0 intersection, 1 difference, 2 union, and symmetric difference
// for other numbers. A null operand gives a null value without an error. Only a failure of GEOS
// itself is logged; a result refused for its coordinates is reported through lastError() alone.
VlmGeometry VlmGeometry::overlay( int op, const VlmGeometry &other ) const
{
  if ( isNull() || other.isNull() )
    return VlmGeometry();
  VlmGeos::resetError();
  GeosForm a, b;
  formOf( d, a );
  formOf( other.d, b );
  if ( !a.g || !b.g )
    return failure();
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
  // GEOS's own failures (a TopologyException on a polygon that crosses itself) reach the log
  if ( !r )
    VlmGeos::logError( err );
  return res;
}

VlmGeometry VlmGeometry::intersection( const VlmGeometry &geometry ) const { return overlay( 0, geometry ); }
VlmGeometry VlmGeometry::difference( const VlmGeometry &geometry ) const { return overlay( 1, geometry ); }
VlmGeometry VlmGeometry::combine( const VlmGeometry &geometry ) const { return overlay( 2, geometry ); }
VlmGeometry VlmGeometry::symDifference( const VlmGeometry &geometry ) const { return overlay( 3, geometry ); }

// Unites all inputs in one GEOS call. Fresh forms are made instead of borrowing cached ones,
// because the collection built below takes ownership of its members. Null inputs are skipped, and
// a list with nothing else gives a null value without an error.
VlmGeometry VlmGeometry::unaryUnion( const QVector<VlmGeometry> &geometries )
{
  VlmGeos::resetError();
  GEOSContextHandle_t ctx = VlmGeos::context();
  std::vector<GEOSGeometry *> parts;
  // Skipped nulls shift the positions: for a null followed by two polygons, parts 0 and 1 are
  // inputs 1 and 2, and the message must name the latter numbers.
  std::vector<int> inputIndex; // the position in the list of each part
  for ( int i = 0; i < geometries.size(); ++i )
  {
    const VlmGeometry &g = geometries.at( i );
    if ( g.isNull() )
      continue;
    GEOSGeometry *x = VlmGeos::asGeos( g.d->geometry.get() );
    if ( !x )
    {
      // an input that GEOS cannot take (a coordinate that is not a number) fails the union
      const QString message = QStringLiteral( "%1 Input geometry %2: %3" ).arg( QObject::tr( "The union could not be computed." ) ).arg( i ).arg( VlmGeos::lastGeosError() );
      // No collection owns the forms made so far, so they are freed one by one before leaving.
      for ( GEOSGeometry *p : parts )
        VlmGeos::destroy( p );
      return failure( message );
    }
    parts.push_back( x );
    inputIndex.push_back( i );
  }
  if ( parts.empty() )
    return VlmGeometry();
  GEOSGeometry *coll = GEOSGeom_createCollection_r( ctx, GEOS_GEOMETRYCOLLECTION, parts.data(), static_cast<unsigned int>( parts.size() ) );
  VlmGeometry res;
  if ( !coll )
  {
    res.mLastError = VlmGeos::lastGeosError();
    return res;
  }
  GEOSGeometry *r = GEOSUnaryUnion_r( ctx, coll );
  QString err;
  res = fromGeosResult( r, &err );
  if ( !r )
  {
    // A failed union says why: GEOS's message, and the first input that is not valid with
    // GEOS's reason (the self-intersection that the union met), as a pairwise union says it.
    for ( int i = 0; i < static_cast<int>( parts.size() ); ++i )
    {
      const GEOSGeometry *part = GEOSGetGeometryN_r( ctx, coll, i );
      // Passes over valid parts (1) and those on which the check itself failed (2), so that the
      // part named has a reason to give.
      if ( !part || GEOSisValid_r( ctx, part ) != 0 )
        continue;
      if ( char *reason = GEOSisValidReason_r( ctx, part ) )
      {
        err = QStringLiteral( "%1 Input geometry %2 is invalid: %3" ).arg( err ).arg( inputIndex.at( i ) ).arg( QString::fromUtf8( reason ) ).trimmed();
        GEOSFree_r( ctx, reason );
      }
      break;
    }
    if ( err.isEmpty() )
      err = QStringLiteral( "The union could not be computed" );
    // GEOS's own failure reaches the log, with the input it met, as lastError() says it
    VlmGeos::logError( err );
  }
  // Frees the parts as well, which belong to the collection since it was made. It comes after the
  // search above, which still reads them.
  VlmGeos::destroy( coll );
  res.mLastError = err;
  return res;
}

// The common body of operations on one geometry. It returns from the calling method on every path,
// so nothing may follow it, and argument checks have to come before it. The expression is
// evaluated once, after the form proved to exist, and may use the names a and ctx declared here;
// its result is owned by fromGeosResult().
#define VLM_UNARY_GEOS( expr ) \
  if ( isNull() ) \
    return VlmGeometry(); \
  VlmGeos::resetError(); \
  GeosForm a; \
  formOf( d, a ); \
  if ( !a.g ) \
    return failure(); \
  GEOSContextHandle_t ctx = VlmGeos::context(); \
  QString err; \
  VlmGeometry res = fromGeosResult( expr, &err ); \
  res.mLastError = err; \
  return res;

// The distance is checked before the null test in the macro, so a bad distance is reported for a
// null value too. A negative distance shrinks polygons. The segment count per quarter circle is
// bounded before it reaches GEOS.
VlmGeometry VlmGeometry::buffer( double distance, int segments ) const
{
  if ( !std::isfinite( distance ) )
    return failure( VlmGeos::nonFiniteArgumentMessage( QObject::tr( "buffer distance" ) ) );
  VLM_UNARY_GEOS( GEOSBuffer_r( ctx, a.g, distance, VlmGeometryAlgorithms::boundedQuadrantSegments( segments ) ) )
}

// The cap and join styles are handed to GEOS as they are, so the enum values have to stay equal to
// GEOS's own numbers.
VlmGeometry VlmGeometry::buffer( double distance, int segments, EndCapStyle endCapStyle, JoinStyle joinStyle, double miterLimit ) const
{
  if ( !std::isfinite( distance ) )
    return failure( VlmGeos::nonFiniteArgumentMessage( QObject::tr( "buffer distance" ) ) );
  if ( !std::isfinite( miterLimit ) )
    return failure( VlmGeos::nonFiniteArgumentMessage( QObject::tr( "miter limit" ) ) );
  VLM_UNARY_GEOS( GEOSBufferWithStyle_r( ctx, a.g, distance, VlmGeometryAlgorithms::boundedQuadrantSegments( segments ), endCapStyle, joinStyle, miterLimit ) )
}

// Works on lines only; another kind gives a null value without an error, unlike a bad argument,
// which has one.
VlmGeometry VlmGeometry::offsetCurve( double distance, int segments, JoinStyle joinStyle, double miterLimit ) const
{
  if ( !std::isfinite( distance ) )
    return failure( VlmGeos::nonFiniteArgumentMessage( QObject::tr( "offset distance" ) ) );
  if ( !std::isfinite( miterLimit ) )
    return failure( VlmGeos::nonFiniteArgumentMessage( QObject::tr( "miter limit" ) ) );
  if ( type() != VlmWkbTypes::LineGeometry )
    return VlmGeometry();
  VLM_UNARY_GEOS( GEOSOffsetCurve_r( ctx, a.g, distance, VlmGeometryAlgorithms::boundedQuadrantSegments( segments ), joinStyle, miterLimit ) )
}

VlmGeometry VlmGeometry::convexHull() const
{
  VLM_UNARY_GEOS( GEOSConvexHull_r( ctx, a.g ) )
}

VlmGeometry VlmGeometry::centroid() const
{
  VLM_UNARY_GEOS( GEOSGetCentroid_r( ctx, a.g ) )
}

// Unlike centroid(), which can fall into a hole or beside a bent shape, this gives a point that
// lies on the geometry.
VlmGeometry VlmGeometry::pointOnSurface() const
{
  VLM_UNARY_GEOS( GEOSPointOnSurface_r( ctx, a.g ) )
}

// Gives the point at a distance along a line or along a polygon's boundary. For a square of side 4
// whose ring starts along the bottom side, a distance of 5 lies 1 up the next side. Other kinds
// give a null value without an error.
VlmGeometry VlmGeometry::interpolate( double distance ) const
{
  if ( !std::isfinite( distance ) )
    return failure( VlmGeos::nonFiniteArgumentMessage( QObject::tr( "distance" ) ) );
  if ( hasNonFinite() )
    return failure( VlmGeos::nonFiniteCoordinateMessage() );
  if ( type() != VlmWkbTypes::LineGeometry && type() != VlmWkbTypes::PolygonGeometry )
    return VlmGeometry();
  if ( type() == VlmWkbTypes::PolygonGeometry )
  {
    GeosForm a;
    formOf( d, a );
    if ( !a.g )
      return VlmGeometry();
    GEOSContextHandle_t ctx = VlmGeos::context();
    // The boundary is a new geometry owned here; it is destroyed right after the interpolation,
    // whose result does not depend on it.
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
  if ( !std::isfinite( tolerance ) )
    return failure( VlmGeos::nonFiniteArgumentMessage( QObject::tr( "tolerance" ) ) );
  // The helper finds its own context, so the cast to void only marks the macro's ctx as used. The
  // outer parentheses make the comma expression a single expression for the macro.
  VLM_UNARY_GEOS( ( ( void )ctx, VlmGeos::delaunay( a.g, tolerance, edgesOnly ) ) )
}

// The extent is optional: a null value leaves e.g empty, and the helper is given a null pointer
// for it. The macro is not used because a second form is needed.
VlmGeometry VlmGeometry::voronoiDiagram( const VlmGeometry &extent, double tolerance, bool edgesOnly ) const
{
  if ( !std::isfinite( tolerance ) )
    return failure( VlmGeos::nonFiniteArgumentMessage( QObject::tr( "tolerance" ) ) );
  if ( hasNonFinite() )
    return failure( VlmGeos::nonFiniteCoordinateMessage() );
  if ( isNull() )
    return VlmGeometry();
  GeosForm a, e;
  formOf( d, a );
  formOf( extent.d, e );
  if ( !a.g )
    return failure();
  return fromGeosResult( VlmGeos::voronoi( a.g, e.g, tolerance, edgesOnly ), nullptr );
}

VlmGeometry VlmGeometry::simplify( double tolerance ) const
{
  if ( !std::isfinite( tolerance ) )
    return failure( VlmGeos::nonFiniteArgumentMessage( QObject::tr( "tolerance" ) ) );
  // Douglas-Peucker's simplification, as GEOS computes it (it does not preserve topology)
  VLM_UNARY_GEOS( GEOSSimplify_r( ctx, a.g, tolerance ) )
}

// A single line has nothing to merge and comes back as a value on the same block. Only multi lines
// are passed to GEOS.
VlmGeometry VlmGeometry::mergeLines() const
{
  if ( type() != VlmWkbTypes::LineGeometry )
    return VlmGeometry();
  if ( !isMultipart() )
    return *this;
  VLM_UNARY_GEOS( ( ( void )ctx, VlmGeos::mergeLines( a.g ) ) )
}

// A null value passes the first test, as it has no coordinates, and is sorted out by the second.
// On failure the result is null and carries the message written by fromGeosResult().
VlmGeometry VlmGeometry::makeValid() const
{
  if ( hasNonFinite() )
    return failure( VlmGeos::nonFiniteCoordinateMessage() );
  if ( isNull() )
    return VlmGeometry();
  GeosForm a;
  formOf( d, a );
  if ( !a.g )
    return failure();
  QString err;
  VlmGeometry res = fromGeosResult( VlmGeos::makeValid( a.g ), &err );
  res.mLastError = err;
  return res;
}

// Cuts the features of the given layers out of this polygon. 0 means done or nothing to avoid, 1
// that this is no polygon, 2 that the remainder is empty or does not fit the single or multi form,
// and 3 an error. The geometry is replaced in the last step only, so the other codes leave it as
// it was.
int VlmGeometry::avoidIntersections( const QList<VlmVectorLayer *> &avoidIntersectionsLayers,
                                     const QHash<VlmVectorLayer *, QSet<qint64> > &ignoreFeatures )
{
  if ( isNull() || type() != VlmWkbTypes::PolygonGeometry )
    return 1;
  if ( hasNonFinite() )
  {
    mLastError = VlmGeos::nonFiniteCoordinateMessage();
    return 3;
  }

  // the geometries of the other features that may touch this one
  const VlmRectangle box = boundingBox();
  QVector<VlmGeometry> others;
  for ( VlmVectorLayer *layer : avoidIntersectionsLayers )
  {
    if ( !layer )
      continue;
    const QSet<qint64> ignored = ignoreFeatures.value( layer );
    // Only features that really meet the box are fetched, and without attributes, since nothing
    // but the geometry and the id is used.
    VlmFeatureRequest request( box );
    request.setFlags( VlmFeatureRequest::ExactIntersect );
    request.setSubsetOfAttributes( QList<int>() );
    VlmFeatureIterator it = layer->getFeatures( request );
    VlmFeature feature;
    while ( it.nextFeature( feature ) )
    {
      if ( ignored.contains( feature.id() ) || !feature.hasGeometry() )
        continue;
      others << feature.geometry();
    }
    // a geometry kept clear of the features that could be read may still meet the others
    const QString unread = VlmFeatureReadCheck::failure( it, layer->name() );
    if ( !unread.isEmpty() )
    {
      mLastError = unread;
      return 3;
    }
  }
  if ( others.isEmpty() )
    return 0;

  // The neighbours are united first, so one overlay is enough; a single neighbour is used
  // directly. The union is null when it failed, which must not be mistaken for nothing to avoid.
  const VlmGeometry avoid = others.size() == 1 ? others.first() : unaryUnion( others );
  if ( avoid.isNull() )
    return 3;
  VlmGeometry result = difference( avoid );
  if ( result.isNull() )
    return 3;
  if ( result.isEmpty() )
    return 2;
  if ( result.type() != VlmWkbTypes::PolygonGeometry )
  {
    // lower-dimension leftovers of the overlay (shared edges, touching points) are dropped
    result = result.convertToType( VlmWkbTypes::PolygonGeometry, true );
    if ( result.isNull() || result.isEmpty() )
      return 2;
  }

  // The result has to keep the form of this value. A single polygon cut into two pieces is refused
  // with 2, as keeping just the first piece would lose area; a multi polygon takes any number of
  // pieces.
  const bool multi = isMultipart();
  if ( multi )
    result.convertToMultiType();
  else if ( result.isMultipart() && ( result.constGet()->partCount() != 1 || !result.convertToSingleType() ) )
    return 2;
  if ( result.isMultipart() != multi )
    return 2;

  *this = result;
  clearError( mLastError );
  return 0;
}

// Splits along the line with the GEOS engine. On success this value becomes the first piece and
// newGeometries is replaced by the others; any other result leaves the geometry and newGeometries
// alone. Test points are appended to topologyTestPoints before the result is looked at.
VlmGeometry::OperationResult VlmGeometry::splitGeometry( const VlmPolylineXY &splitLine, QVector<VlmGeometry> &newGeometries, bool topological, VlmPolylineXY &topologyTestPoints )
{
  if ( isNull() )
    return InvalidBaseGeometry;
  if ( splitLine.size() < 2 )
    return InvalidInputGeometryType;
  if ( hasNonFinite() )
  {
    mLastError = VlmGeos::nonFiniteCoordinateMessage();
    return InvalidBaseGeometry;
  }
  const VlmLineString blade( splitLine );
  VlmGeos engine( d->geometry.get() );
  QVector<VlmGeometry> pieces;
  QVector<VlmPoint> testPoints;
  const VlmGeometryEngine::EngineOperationResult r = engine.splitGeometry( blade, pieces, topological, testPoints, &mLastError );
  for ( const VlmPoint &p : testPoints )
    topologyTestPoints << VlmPointXY( p.x(), p.y() );
  // Translates the engine's codes to those of this class. Codes without a counterpart here count
  // as an engine error.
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

// Called with a geometry that is about to be deleted. A true answer means that the function has
// taken it over, and it must then not be deleted here.
static VlmGeometry::HandOffFunction sHandOff = nullptr;

void VlmGeometry::setHandOffFunction( HandOffFunction function )
{
  sHandOff = function;
}

namespace
{
  // For geometries that were passed in with ownership but are not kept. Null is allowed, and with
  // no hand-off function set the geometry is simply deleted.
  void discardGeometry( VlmAbstractGeometry *g )
  {
    if ( g && sHandOff && sHandOff( g ) )
      return;
    delete g;
  }
}

// Lets go of the block. Only the last owner of a handed-out geometry offers it to the hand-off
// function, since with other values or iterators still on the block the geometry lives on. When it
// is taken over, the unique pointer gives it up first, so that the destruction of the block does
// not delete it.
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

// The iterators hold a copy of the value: the shared geometry stays alive for as long as an
// iterator walks it, even once this value (a temporary, say) is gone. The copy lets go of the
// geometry as every value does, announcing it when a pointer to it went out.
std::shared_ptr<const void> VlmGeometry::keeper( bool live ) const
{
  if ( !d )
    return nullptr;
  // A live hold is not counted by detach(), so later edits of the value happen in the very
  // geometry the iterator walks. A plain copy is counted, so an edit moves the value to a clone
  // and the iterator goes on over the unchanged original.
  if ( live )
    return std::make_shared<const VlmGeometryLiveHold>( *this );
  return std::make_shared<const VlmGeometry>( *this );
}

// Uses the plain hold: the walk is read-only and sees the geometry as it is now, whatever is done
// to the value meanwhile. The pointer is not recorded as handed out.
VlmVertexIterator VlmGeometry::vertices() const
{
  return VlmVertexIterator( d ? d->geometry.get() : nullptr, keeper() );
}

// get() has to come first. It may detach, and the hold must be taken on the block that the pointer
// belongs to.
VlmGeometryPartIterator VlmGeometry::parts()
{
  VlmAbstractGeometry *g = get();
  return VlmGeometryPartIterator( g, keeper( true ) );
}

// The geometry must belong to the block of the value, as the hold keeps that block alive and
// nothing else.
VlmGeometryPartIterator VlmGeometry::heldParts( const VlmGeometry &value, VlmAbstractGeometry *geometry )
{
  return VlmGeometryPartIterator( geometry, value.keeper( true ) );
}

VlmVertexIterator VlmGeometry::heldVertices( const VlmGeometry &value, const VlmAbstractGeometry *geometry )
{
  return VlmVertexIterator( geometry, value.keeper( true ) );
}

// Goes through constGet(), since the iterator gives parts of the geometry to the caller, so the
// block is recorded as handed out. The plain hold makes later edits of the value detach.
VlmGeometryConstPartIterator VlmGeometry::constParts() const
{
  const VlmAbstractGeometry *g = constGet();
  return VlmGeometryConstPartIterator( g, keeper() );
}

// Wraps a single geometry in the multi type that belongs to it. True also when it is multi
// already; false for a null value or a type without a multi form, with the value unchanged.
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
  // The clone is taken before release(), after which the block may be gone.
  coll->addGeometry( d->geometry->clone() );
  release();
  set( coll.release() );
  return true;
}

// Keeps the first part and drops the others, so callers that must not lose any look at the number
// of parts first. An empty collection gives false and stays as it is.
bool VlmGeometry::convertToSingleType()
{
  if ( isNull() )
    return false;
  if ( !isMultipart() )
    return true;
  const VlmGeometryCollection *c = dynamic_cast<const VlmGeometryCollection *>( d->geometry.get() );
  if ( !c || c->numGeometries() < 1 )
    return false;
  // Cloned before release(), because c points into the block that is let go of.
  VlmAbstractGeometry *first = c->geometryN( 0 )->clone();
  release();
  set( first );
  return true;
}

bool VlmGeometry::requiresConversionToStraightSegments() const
{
  return !isNull() && d->geometry->hasCurvedSegments();
}

// Straight geometries return at once and keep their shared block and cached GEOS form. A
// segmentation that gives nothing leaves the curved geometry in place.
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

// The offsets are checked before detach(), so refused input costs no copy and changes nothing. z
// and m are moved only where the points have them.
VlmGeometry::OperationResult VlmGeometry::translate( double dx, double dy, double dz, double dm )
{
  if ( isNull() )
    return InvalidBaseGeometry;
  if ( !std::isfinite( dx ) || !std::isfinite( dy ) || !std::isfinite( dz ) || !std::isfinite( dm ) )
  {
    mLastError = VlmGeos::nonFiniteArgumentMessage( QObject::tr( "offset" ) );
    return InvalidInputGeometryType;
  }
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

// A positive angle turns clockwise, hence the change of sign before the usual counter-clockwise
// formula. With 90 degrees about the origin the point (0, 1) gets c = 0 and s = -1 and lands on
// (1, 0). z and m stay as they are.
VlmGeometry::OperationResult VlmGeometry::rotate( double rotation, const VlmPointXY &center )
{
  if ( isNull() )
    return InvalidBaseGeometry;
  if ( !std::isfinite( rotation ) || !std::isfinite( center.x() ) || !std::isfinite( center.y() ) )
  {
    mLastError = VlmGeos::nonFiniteArgumentMessage( QObject::tr( "rotation" ) );
    return InvalidInputGeometryType;
  }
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

// Vertices are numbered from 0 through all parts and rings in the order of nextVertex(). The
// number is found by walking from the start, so the cost grows with it, and loops over all numbers
// are better written with nextVertex(). On failure id is not touched.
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

// A number without a vertex gives (0, 0), which can be a real vertex too. Callers that must tell
// the two apart use vertexIdFromVertexNr().
VlmPoint VlmGeometry::vertexAt( int atVertex ) const
{
  VlmVertexId id;
  if ( !vertexIdFromVertexNr( atVertex, id ) )
    return VlmPoint( 0, 0 );
  return d->geometry->vertexAt( id );
}

// Starts from the present vertex, so that its z and m survive the move. The id is looked up before
// detach() and stays right afterwards, because a clone has the same parts, rings and vertices.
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

// Replaces the whole vertex by the given point, in contrast to the variant with x and y, which
// keeps the old z and m.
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

// The new vertex goes before the one with the given number. Points are refused, as they have no
// place for another vertex.
bool VlmGeometry::insertVertex( const VlmPoint &point, int beforeVertex )
{
  if ( isNull() || VlmWkbTypes::flatType( wkbType() ) == VlmWkbTypes::Point )
    return false;
  VlmVertexId id;
  if ( !vertexIdFromVertexNr( beforeVertex, id ) )
  {
    // past the last vertex of the last ring: append there
    const int count = d->geometry->nCoordinates();
    // One past the last number appends: with 3 vertices, 3 takes the id of vertex 2 and moves it
    // on by one, while 4 is refused. An empty geometry has no vertex to start from and is refused
    // as well.
    if ( beforeVertex != count || count == 0 || !vertexIdFromVertexNr( count - 1, id ) )
      return false;
    id.vertex += 1;
  }
  detach();
  return d->geometry->insertVertex( id, point );
}

// A number that does not exist is refused before detach(), so a failed call does not copy a shared
// geometry or drop its cached form.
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

// Detaches before it is known whether any node goes, so the cached GEOS form is dropped even when
// nothing changes. The returned flag is the geometry's own answer.
bool VlmGeometry::removeDuplicateNodes( double epsilon, bool useZValues )
{
  if ( isNull() )
    return false;
  detach();
  return d->geometry->removeDuplicateNodes( epsilon, useZValues );
}

VlmGeometry VlmGeometry::snappedToGrid( double hSpacing, double vSpacing, double dSpacing, double mSpacing ) const
{
  if ( !std::isfinite( hSpacing ) )
    return failure( VlmGeos::nonFiniteArgumentMessage( QObject::tr( "grid spacing" ) ) );
  if ( !std::isfinite( vSpacing ) )
    return failure( VlmGeos::nonFiniteArgumentMessage( QObject::tr( "grid spacing" ) ) );
  if ( !std::isfinite( dSpacing ) )
    return failure( VlmGeos::nonFiniteArgumentMessage( QObject::tr( "grid spacing" ) ) );
  if ( !std::isfinite( mSpacing ) )
    return failure( VlmGeos::nonFiniteArgumentMessage( QObject::tr( "grid spacing" ) ) );
  if ( hasNonFinite() )
    return failure( VlmGeos::nonFiniteCoordinateMessage() );
  if ( isNull() )
    return VlmGeometry();
  return owning( d->geometry->snappedToGrid( hSpacing, vSpacing, dSpacing, mSpacing ) );
}

// Works on a clone, and for a multi polygon on each part in turn. A null value has no polygon kind
// and has already left at the type test, so the block can be used without another check.
VlmGeometry VlmGeometry::removeInteriorRings( double minimumAllowedArea ) const
{
  if ( hasNonFinite() )
    return failure( VlmGeos::nonFiniteCoordinateMessage() );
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

// GEOS measures from the vertices only, so long straight segments can hide a larger distance
// between them; hausdorffDistanceDensify() adds points along them. -1 stands for a null operand or
// a failure.
double VlmGeometry::hausdorffDistance( const VlmGeometry &geom ) const
{
  clearError( mLastError );
  if ( isNull() || geom.isNull() )
    return -1;
  VlmGeos::resetError();
  GeosForm a, b;
  formOf( d, a );
  formOf( geom.d, b );
  double v = -1;
  if ( !a.g || !b.g || GEOSHausdorffDistance_r( VlmGeos::context(), a.g, b.g, &v ) != 1 )
  {
    failed();
    return -1;
  }
  return v;
}

double VlmGeometry::hausdorffDistanceDensify( const VlmGeometry &geom, double densifyFraction ) const
{
  clearError( mLastError );
  if ( isNull() || geom.isNull() )
    return -1;
  // Written as a negated range so that NaN, which fails every comparison, is refused too.
  if ( !( densifyFraction > 0 && densifyFraction <= 1 ) )
  {
    mLastError = QObject::tr( "The densify fraction must be above 0 and at most 1" );
    return -1;
  }
  // GEOS cuts every segment of both geometries into 1 / densifyFraction pieces and measures
  // from each of their points: a tiny fraction would run for hours.
  constexpr double MAX_DENSIFIED_POINTS = 1 << 24;
  const double vertices = static_cast<double>( d->geometry->nCoordinates() ) + geom.d->geometry->nCoordinates();
  // The number of points is estimated before GEOS starts. A fraction of 1/1024 cuts segments into
  // 1024 pieces: 10000 vertices give 10240000 points and pass, while 20000 give 20480000, more
  // than the limit of 16777216, and are refused.
  if ( vertices * std::ceil( 1 / densifyFraction ) > MAX_DENSIFIED_POINTS )
  {
    mLastError = QObject::tr( "The densify fraction %1 is too small: the geometries would be densified into more than %2 points" ).arg( densifyFraction ).arg( MAX_DENSIFIED_POINTS, 0, 'f', 0 );
    return -1;
  }
  VlmGeos::resetError();
  GeosForm a, b;
  formOf( d, a );
  formOf( geom.d, b );
  double v = -1;
  if ( !a.g || !b.g || GEOSHausdorffDistanceDensify_r( VlmGeos::context(), a.g, b.g, densifyFraction, &v ) != 1 )
  {
    failed();
    return -1;
  }
  return v;
}

// The sequence holds two points, the first on the geometry of d1 and the second on that of d2. The
// caller owns it and has to destroy it. Null means a missing form or no answer from GEOS.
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
  if ( hasNonFinite() )
    return failure( VlmGeos::nonFiniteCoordinateMessage() );
  if ( other.hasNonFinite() )
    return failure( VlmGeos::nonFiniteCoordinateMessage() );
  if ( isNull() || other.isNull() )
    return VlmGeometry();
  GEOSContextHandle_t ctx = VlmGeos::context();
  GEOSCoordSequence *seq = nearestPoints( d, other.d );
  if ( !seq )
    return VlmGeometry();
  double x = 0, y = 0;
  // Point 0 of the sequence lies on this geometry, point 1 on the other one.
  GEOSCoordSeq_getXY_r( ctx, seq, 0, &x, &y );
  GEOSCoordSeq_destroy_r( ctx, seq );
  return owning( new VlmPoint( x, y ) );
}

// The line runs from this geometry to the other. Where the two meet, both ends are the same point
// and the line has no length.
VlmGeometry VlmGeometry::shortestLine( const VlmGeometry &other ) const
{
  if ( hasNonFinite() )
    return failure( VlmGeos::nonFiniteCoordinateMessage() );
  if ( other.hasNonFinite() )
    return failure( VlmGeos::nonFiniteCoordinateMessage() );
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

// Gives the distance along the line to the place nearest to the point. Other kinds and multi lines
// return -1 before the last error is cleared, so an older text can remain. GEOS reports its own
// failures with a negative number.
double VlmGeometry::lineLocatePoint( const VlmGeometry &point ) const
{
  if ( type() != VlmWkbTypes::LineGeometry || point.type() != VlmWkbTypes::PointGeometry || isMultipart() )
    return -1;
  clearError( mLastError );
  VlmGeos::resetError();
  GeosForm a, b;
  formOf( d, a );
  formOf( point.d, b );
  if ( !a.g || !b.g )
  {
    failed();
    return -1;
  }
  const double v = GEOSProject_r( VlmGeos::context(), a.g, b.g );
  if ( v < 0 )
  {
    failed();
    return -1;
  }
  return v;
}

// Builds polygons from the lines of all inputs. In contrast to unaryUnion(), GEOS only reads the
// forms here, so they are still owned by this method and are destroyed after the call.
VlmGeometry VlmGeometry::polygonize( const QVector<VlmGeometry> &geometries )
{
  VlmGeos::resetError();
  GEOSContextHandle_t ctx = VlmGeos::context();
  std::vector<GEOSGeometry *> owned;
  for ( const VlmGeometry &g : geometries )
  {
    if ( g.isNull() )
      continue;
    GEOSGeometry *x = VlmGeos::asGeos( g.d->geometry.get() );
    if ( !x )
    {
      for ( GEOSGeometry *o : owned )
        VlmGeos::destroy( o );
      return failure();
    }
    owned.push_back( x );
  }
  if ( owned.empty() )
    return VlmGeometry();
  // GEOS expects an array of const pointers, while the owning list needs mutable ones to destroy
  // them, hence the second vector.
  std::vector<const GEOSGeometry *> in( owned.begin(), owned.end() );
  GEOSGeometry *r = GEOSPolygonize_r( ctx, in.data(), static_cast<unsigned int>( in.size() ) );
  for ( GEOSGeometry *x : owned )
    VlmGeos::destroy( x );
  QString err;
  VlmGeometry res = fromGeosResult( r, &err );
  res.mLastError = err;
  return res;
}

namespace
{
  // Solves for the positions t and u, from 0 to 1, along the two segments. For (0, 0)-(4, 4) and
  // (0, 4)-(4, 0) the determinant is -32 and t = u = 0.5, which gives (2, 2). Shared end points
  // count as a meeting. Parallel segments have a determinant of 0 and give false, even when they
  // lie on each other.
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
    // A closed ring needs three corners and the repeated first one, a line two points. The check
    // stops here because the tests below read the first point and expect at least one segment.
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
      // Starts two segments on, as neighbours share a node and would count as meeting there. A
      // closed ring of 4 segments leaves the pairs 0 and 2, and 1 and 3; the pair 0 and 3 is
      // skipped below. The work grows with the square of the number of segments.
      for ( int j = i + 2; j < n; ++j )
      {
        // the first and last segments of a ring, or of a closed line, meet at the closing point
        if ( i == 0 && j == n - 1 && ( ring || pts.first() == pts.last() ) )
          continue;
        VlmPointXY at;
        if ( segmentsIntersect( pts.at( i ), pts.at( i + 1 ), pts.at( j ), pts.at( j + 1 ), at ) )
          errors << VlmGeometry::Error( QObject::tr( "Segments %1 and %2 of %3 intersect" ).arg( i ).arg( j ).arg( where ), at );
      }
    }
  }

  // Twice the signed area of a ring (shoelace formula), about its first point for precision.
  double ringArea2( const VlmPolylineXY &pts )
  {
    // For the square (0, 0), (2, 0), (2, 2), (0, 2), (0, 0) the terms are 4, 4 and 0, so the sum
    // is 8, twice the area of 4. Counter-clockwise rings give positive sums. Coordinates relative
    // to the first point keep the products small for rings far from the origin.
    double sum = 0;
    for ( int i = 1; i + 1 < pts.size(); ++i )
      sum += ( pts.at( i ).x() - pts.at( 0 ).x() ) * ( pts.at( i + 1 ).y() - pts.at( 0 ).y() )
             - ( pts.at( i + 1 ).x() - pts.at( 0 ).x() ) * ( pts.at( i ).y() - pts.at( 0 ).y() );
    return sum;
  }

  // -1 outside the ring, 0 on its boundary, 1 inside (crossing count with an exact boundary test).
  int pointInRing( const VlmPointXY &p, const VlmPolylineXY &ring )
  {
    // The loop also pairs the first point with the last. In a closed ring these are equal, and
    // that pair of no length does not change the crossing count.
    bool inside = false;
    for ( int i = 0, j = ring.size() - 1; i < ring.size(); j = i++ )
    {
      const VlmPointXY &a = ring.at( i ), &b = ring.at( j );
      const double cross = ( b.x() - a.x() ) * ( p.y() - a.y() ) - ( b.y() - a.y() ) * ( p.x() - a.x() );
      if ( cross == 0 && std::min( a.x(), b.x() ) <= p.x() && p.x() <= std::max( a.x(), b.x() )
           && std::min( a.y(), b.y() ) <= p.y() && p.y() <= std::max( a.y(), b.y() ) )
        return 0;
      // Counts the edges crossed by a ray from the point to the right. Comparing both ends with
      // the same strict test counts a vertex at the point's height for one of its two edges only,
      // and leaves out horizontal edges, so the division is not by zero.
      if ( ( a.y() > p.y() ) != ( b.y() > p.y() ) && p.x() < ( b.x() - a.x() ) * ( p.y() - a.y() ) / ( b.y() - a.y() ) + a.x() )
        inside = !inside;
    }
    return inside ? 1 : -1;
  }

  // Where a ring lies against another: 1 inside, -1 outside, 0 when no vertex decides it.
  int ringAgainst( const VlmPolylineXY &ring, const VlmPolylineXY &other )
  {
    // The first vertex that is not on the other ring's boundary decides. A hole that touches its
    // shell with its first vertex is thus judged by a later one. The answer is meaningful for
    // rings that do not cross, and callers treat 0 as no finding.
    for ( const VlmPointXY &p : ring )
    {
      const int at = pointInRing( p, other );
      if ( at != 0 )
        return at;
    }
    return 0;
  }

  // True when two segments cross at a point inside both (a proper crossing, not a touch).
  bool segmentsCross( const VlmPointXY &a, const VlmPointXY &b, const VlmPointXY &c, const VlmPointXY &e, VlmPointXY &at )
  {
    // Gives 1, -1 or 0 for a point to the left of, to the right of or on the line through p and q.
    auto side = []( const VlmPointXY &p, const VlmPointXY &q, const VlmPointXY &r ) {
      const double v = ( q.x() - p.x() ) * ( r.y() - p.y() ) - ( q.y() - p.y() ) * ( r.x() - p.x() );
      return ( v > 0 ) - ( v < 0 );
    };
    const int d1 = side( c, e, a ), d2 = side( c, e, b ), d3 = side( a, b, c ), d4 = side( a, b, e );
    // A product of -1 means that the ends of one segment lie on opposite sides of the other, and
    // both products must be so. An end that lies on the other segment gives 0, which makes it a
    // touch and no crossing.
    if ( d1 * d2 >= 0 || d3 * d4 >= 0 )
      return false;
    return segmentsIntersect( a, b, c, e, at );
  }

  // The first proper crossing of two rings, when they have one.
  bool ringsCross( const VlmPolylineXY &r1, const VlmPolylineXY &r2, VlmPointXY &at )
  {
    // Fills b with minimum x, minimum y, maximum x and maximum y. It starts from an inside-out
    // box, so a ring without points keeps that box and fails the overlap test below.
    auto boxOf = []( const VlmPolylineXY &r, double *b ) {
      b[0] = b[1] = std::numeric_limits<double>::infinity();
      b[2] = b[3] = -b[0];
      for ( const VlmPointXY &p : r )
      {
        b[0] = std::min( b[0], p.x() );
        b[1] = std::min( b[1], p.y() );
        b[2] = std::max( b[2], p.x() );
        b[3] = std::max( b[3], p.y() );
      }
    };
    double b1[4], b2[4];
    boxOf( r1, b1 );
    boxOf( r2, b2 );
    // Rings whose boxes are apart cannot cross, which saves comparing all pairs of segments. The
    // same idea is applied to single segments in the inner loop.
    if ( b1[2] < b2[0] || b2[2] < b1[0] || b1[3] < b2[1] || b2[3] < b1[1] )
      return false;
    for ( int i = 0; i + 1 < r1.size(); ++i )
    {
      const VlmPointXY &a = r1.at( i ), &b = r1.at( i + 1 );
      const double minX = std::min( a.x(), b.x() ), maxX = std::max( a.x(), b.x() );
      const double minY = std::min( a.y(), b.y() ), maxY = std::max( a.y(), b.y() );
      for ( int j = 0; j + 1 < r2.size(); ++j )
      {
        const VlmPointXY &c = r2.at( j ), &e = r2.at( j + 1 );
        if ( std::max( c.x(), e.x() ) < minX || std::min( c.x(), e.x() ) > maxX
             || std::max( c.y(), e.y() ) < minY || std::min( c.y(), e.y() ) > maxY )
          continue;
        if ( segmentsCross( a, b, c, e, at ) )
          return true;
      }
    }
    return false;
  }

  // Checks between the rings of one polygon: rings without area, rings that cross each other,
  // holes outside the shell and holes inside other holes.
  void checkRings( const VlmPolygonXY &rings, const QString &prefix, QVector<VlmGeometry::Error> &errors )
  {
    for ( int r = 0; r < rings.size(); ++r )
    {
      // Shorter rings are left out, since checkLine() has already reported them.
      if ( rings.at( r ).size() >= 4 && ringArea2( rings.at( r ) ) == 0 )
        errors << VlmGeometry::Error( QObject::tr( "%1ring %2 has no area" ).arg( prefix ).arg( r ), rings.at( r ).first() );
    }
    for ( int r = 0; r < rings.size(); ++r )
    {
      for ( int q = r + 1; q < rings.size(); ++q )
      {
        VlmPointXY at;
        if ( ringsCross( rings.at( r ), rings.at( q ), at ) )
          errors << VlmGeometry::Error( QObject::tr( "%1ring %2 crosses ring %3" ).arg( prefix ).arg( r ).arg( q ), at );
      }
    }
    // The checks for holes need a usable shell; without one they would only repeat what has been
    // reported.
    if ( rings.isEmpty() || rings.at( 0 ).size() < 4 )
      return;
    for ( int r = 1; r < rings.size(); ++r )
    {
      if ( rings.at( r ).size() < 4 )
        continue;
      // Only a clear -1 counts as outside; a hole whose vertices all lie on the shell's boundary
      // is not reported here.
      if ( ringAgainst( rings.at( r ), rings.at( 0 ) ) < 0 )
        errors << VlmGeometry::Error( QObject::tr( "%1ring %2 lies outside the exterior ring" ).arg( prefix ).arg( r ), rings.at( r ).first() );
      // Each ordered pair of holes is tested, because ring r inside ring q is another finding than
      // q inside r. The shell, ring 0, is left out.
      for ( int q = 1; q < rings.size(); ++q )
      {
        if ( q != r && rings.at( q ).size() >= 4 && ringAgainst( rings.at( r ), rings.at( q ) ) > 0 )
          errors << VlmGeometry::Error( QObject::tr( "%1ring %2 lies inside ring %3" ).arg( prefix ).arg( r ).arg( q ), rings.at( r ).first() );
      }
    }
  }

  // The polygons of a multi polygon share no area and no edge (they may touch at points): GEOS's
  // relation of each pair whose boxes meet.
  void checkPartsApart( const VlmGeometryCollection *coll, QVector<VlmGeometry::Error> &errors )
  {
    GEOSContextHandle_t ctx = VlmGeos::context();
    const int n = coll->numGeometries();
    // Each part is converted once, although it takes part in many pairs. A part that cannot be
    // converted stays null and its pairs are skipped.
    std::vector<GEOSGeometry *> parts( n, nullptr );
    for ( int i = 0; i < n; ++i )
      parts[i] = VlmGeos::asGeos( coll->geometryN( i ) );
    for ( int i = 0; i < n; ++i )
    {
      for ( int j = i + 1; j < n; ++j )
      {
        if ( !parts[i] || !parts[j] || !coll->geometryN( i )->boundingBox().intersects( coll->geometryN( j )->boundingBox() ) )
          continue;
        // interiors meeting in an area
        // boundaries sharing a stretch: the parts meet along an edge, not at points only
        if ( GEOSRelatePattern_r( ctx, parts[i], parts[j], "****1****" ) == 1 )
        {
          errors << VlmGeometry::Error( QObject::tr( "Polygon %1 shares an edge with polygon %2" ).arg( i ).arg( j ) );
          // The fifth place of the pattern is boundary against boundary, and 1 there means a
          // shared stretch of line. Such a pair is reported with this finding only and is not
          // tested for overlap.
          continue;
        }
        // The first place of the pattern is interior against interior, and 2 there means that they
        // share an area.
        if ( GEOSRelatePattern_r( ctx, parts[i], parts[j], "2********" ) == 1 )
        {
          // The error is placed on a point of the common area. When that point cannot be computed,
          // the overlap is still reported, at the default point.
          VlmPointXY at;
          if ( GEOSGeometry *common = GEOSIntersection_r( ctx, parts[i], parts[j] ) )
          {
            if ( GEOSGeometry *pt = GEOSPointOnSurface_r( ctx, common ) )
            {
              double x = 0, y = 0;
              if ( GEOSGeomGetX_r( ctx, pt, &x ) == 1 && GEOSGeomGetY_r( ctx, pt, &y ) == 1 )
                at = VlmPointXY( x, y );
              GEOSGeom_destroy_r( ctx, pt );
            }
            GEOSGeom_destroy_r( ctx, common );
          }
          errors << VlmGeometry::Error( QObject::tr( "Polygon %1 overlaps polygon %2" ).arg( i ).arg( j ), at );
        }
      }
    }
    for ( GEOSGeometry *p : parts )
      VlmGeos::destroy( p );
  }
}

// Replaces the contents of errors; an empty list means that nothing was found. The GEOS method
// gives at most one finding, the one GEOS stops at, while the native method collects all that its
// checks find. Geometries made of points pass the native method without a check.
void VlmGeometry::validateGeometry( QVector<VlmGeometry::Error> &errors, ValidationMethod method ) const
{
  errors.clear();
  // a null or empty geometry has nothing to be wrong with
  if ( isEmpty() )
    return;
  VlmPointXY badCoordinate;
  if ( VlmGeos::hasNonFiniteCoordinates( d->geometry.get(), &badCoordinate ) )
  {
    // GEOS's own finding for such a coordinate; no other check can run on it
    errors << Error( QObject::tr( "Invalid Coordinate" ), badCoordinate );
    return;
  }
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
    // GEOS answers 0 for invalid, 1 for valid and 2 for an exception. The reason and the location
    // are allocated by GEOS and may be missing, so the error is written without a place when there
    // is none, and both are freed below where they exist.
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
  // Each ring is checked by itself before the rings are checked against each other. Both steps use
  // the ring numbers of polygonToXY(), so 0 is the shell in all messages.
  auto checkPolygon = [&errors]( const VlmCurvePolygon *p, const QString &prefix ) {
    const VlmPolygonXY rings = polygonToXY( p );
    for ( int r = 0; r < rings.size(); ++r )
      checkLine( rings.at( r ), true, QObject::tr( "%1ring %2" ).arg( prefix ).arg( r ), errors );
    checkRings( rings, prefix, errors );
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
    // the polygons of a multi polygon may touch at points but not share any area
    if ( VlmWkbTypes::geometryType( coll->wkbType() ) == VlmWkbTypes::PolygonGeometry )
      checkPartsApart( coll, errors );
  }
}

namespace
{
  /**
   * A copy of a geometry moved to its bounding box's centre and scaled to a unit extent, so that
   * GEOS's algorithms that square distances neither overflow (coordinates of 1e300) nor
   * underflow (coordinates of 1e-300). back() maps a coordinate of the copy to the original.
   */
  struct UnitCopy
  {
    // Owned by this object, so GEOS forms are made from it while the UnitCopy is alive.
    std::unique_ptr<VlmAbstractGeometry> geometry;
    double cx = 0, cy = 0, scale = 1;

    // For a box from 100 to 300 in x and 0 to 50 in y the centre is (200, 25) and the scale 100,
    // half the longer side, so the copy spans -1 to 1 and -0.25 to 0.25. Lengths found on the copy
    // are multiplied by the scale. Callers refuse null values and coordinates that are not finite
    // beforehand.
    explicit UnitCopy( const VlmAbstractGeometry *g )
    {
      const VlmRectangle box = g->boundingBox();
      // half-sums and half-widths stay within the doubles where sums and widths may not
      cx = box.xMinimum() / 2 + box.xMaximum() / 2;
      cy = box.yMinimum() / 2 + box.yMaximum() / 2;
      scale = std::max( box.xMaximum() / 2 - box.xMinimum() / 2, box.yMaximum() / 2 - box.yMinimum() / 2 );
      // A single point has no width and gives 0, which the division below could not take. A scale
      // of 1 leaves such a geometry merely moved.
      if ( !( scale > 0 ) || !std::isfinite( scale ) )
        scale = 1;
      geometry.reset( g->clone() );
      const double k = 1 / scale, x0 = cx, y0 = cy;
      geometry->transformVertices( [k, x0, y0]( const VlmPoint & p ) {
        VlmPoint r( p );
        r.setX( ( p.x() - x0 ) * k );
        r.setY( ( p.y() - y0 ) * k );
        return r;
      } );
    }
    // The inverse of the mapping above: with centre (200, 25) and scale 100, (1, 0.25) becomes
    // (300, 50).
    VlmPointXY back( double x, double y ) const { return VlmPointXY( cx + x * scale, cy + y * scale ); }
  };
}

VlmGeometry VlmGeometry::orientedMinimumBoundingBox( double &area, double &angle, double &width, double &height ) const
{
  // The outputs are set before the first return, so callers get zeros together with a null result.
  area = angle = width = height = 0;
  clearError( mLastError );
  if ( isNull() )
    return VlmGeometry();
  if ( hasNonFinite() )
    return failure( VlmGeos::nonFiniteCoordinateMessage() );
  if ( isEmpty() )
    return VlmGeometry();
  // Rotating calipers: the smallest rectangle has a side on an edge of the convex hull. For each
  // hull edge the hull's extent along the edge and across it gives a rectangle; the smallest wins.
  // The hull is computed on a copy at unit scale, so that extreme coordinates keep their precision.
  VlmGeos::resetError();
  const UnitCopy unit( d->geometry.get() );
  GEOSContextHandle_t ctx = VlmGeos::context();
  GeosForm a;
  // formOf() does not serve here, as the unit copy is no value's geometry and has no cache.
  // Putting the form into owned leaves its destruction to GeosForm.
  a.owned = VlmGeos::asGeos( unit.geometry.get() );
  a.g = a.owned;
  if ( !a.g )
    return failure();
  GEOSGeometry *hull = GEOSConvexHull_r( ctx, a.g );
  if ( !hull )
    return failure();
  std::vector<double> hx, hy;
  // Only a hull that is a polygon has edges to try; points and straight lines have a hull of lower
  // dimension and take the other branch.
  if ( GEOSGeomTypeId_r( ctx, hull ) == GEOS_POLYGON )
  {
    const GEOSCoordSequence *seq = GEOSGeom_getCoordSeq_r( ctx, GEOSGetExteriorRing_r( ctx, hull ) );
    unsigned int n = 0;
    GEOSCoordSeq_getSize_r( ctx, seq, &n );
    hx.resize( n );
    hy.resize( n );
    if ( n )
      GEOSCoordSeq_copyToArrays_r( ctx, seq, hx.data(), hy.data(), nullptr, nullptr );
  }
  else
  {
    // a point or a segment: its hull is its own box
    GEOSGeometry *env = GEOSEnvelope_r( ctx, hull );
    GEOSGeom_destroy_r( ctx, hull );
    VlmGeometry res = fromGeosResult( env, nullptr );
    if ( !res.isNull() && !res.isEmpty() )
    {
      // Brings the result back with the same scale and centre as unit.back(), before the sizes are
      // read from it.
      res.transform( QTransform( unit.scale, 0, 0, unit.scale, unit.cx, unit.cy ) );
      if ( res.type() == VlmWkbTypes::PolygonGeometry )
      {
        const VlmRectangle box = res.boundingBox();
        width = box.width();
        height = box.height();
        area = width * height;
      }
      else if ( res.type() == VlmWkbTypes::LineGeometry )
      {
        width = res.length();
        angle = 0;
      }
    }
    return res;
  }
  GEOSGeom_destroy_r( ctx, hull );
  const size_t n = hx.size();
  // The hull's ring repeats its first point, so a triangle has 4 entries. The loops below run to n
  // - 1 for the same reason.
  if ( n < 4 )
    return VlmGeometry();
  double bestArea = std::numeric_limits<double>::infinity();
  double bestUx = 1, bestUy = 0, bestMinU = 0, bestMaxU = 0, bestMinV = 0, bestMaxV = 0;
  for ( size_t i = 0; i + 1 < n; ++i )
  {
    const double dx = hx[i + 1] - hx[i], dy = hy[i + 1] - hy[i];
    const double len = std::sqrt( dx * dx + dy * dy );
    // An edge without length has no direction and would divide by zero.
    if ( !( len > 0 ) )
      continue;
    const double ux = dx / len, uy = dy / len;
    double minU = std::numeric_limits<double>::infinity(), maxU = -minU, minV = minU, maxV = -minU;
    for ( size_t j = 0; j + 1 < n; ++j )
    {
      // Turns the hull point into the edge's own axes, u along the edge and v across it. For the
      // direction (0.6, 0.8) the point (3, 4) has u = 5 and v = 0.
      const double u = hx[j] * ux + hy[j] * uy;
      const double v = -hx[j] * uy + hy[j] * ux;
      minU = std::min( minU, u );
      maxU = std::max( maxU, u );
      minV = std::min( minV, v );
      maxV = std::max( maxV, v );
    }
    const double ar = ( maxU - minU ) * ( maxV - minV );
    if ( ar < bestArea )
    {
      bestArea = ar;
      bestUx = ux;
      bestUy = uy;
      bestMinU = minU;
      bestMaxU = maxU;
      bestMinV = minV;
      bestMaxV = maxV;
    }
  }
  // Without a usable edge the best area is still infinite and there is no rectangle to build.
  if ( !std::isfinite( bestArea ) )
    return VlmGeometry();
  // Undoes the turn and then the unit scale: with the direction (0.6, 0.8), u = 5 and v = 0 give
  // (3, 4) again before unit.back().
  auto corner = [&]( double u, double v ) {
    return unit.back( u * bestUx - v * bestUy, u * bestUy + v * bestUx );
  };
  VlmPolylineXY ring;
  ring << corner( bestMinU, bestMinV ) << corner( bestMaxU, bestMinV ) << corner( bestMaxU, bestMaxV )
       << corner( bestMinU, bestMaxV ) << corner( bestMinU, bestMinV );
  VlmGeometry box = fromPolygonXY( VlmPolygonXY { ring } );
  width = ( bestMaxU - bestMinU ) * unit.scale;
  height = ( bestMaxV - bestMinV ) * unit.scale;
  area = width * height;
  // bearing of the first side, clockwise from north, in [0, 180)
  double az = std::atan2( bestUx, bestUy ) * 180.0 / M_PI;
  // A side has no sense of direction, so bearings that differ by 180 degrees are the same. A
  // direction of (-1, 0) gives -90 and becomes 90.
  while ( az < 0 )
    az += 180.0;
  while ( az >= 180.0 )
    az -= 180.0;
  angle = az;
  return box;
}

VlmGeometry VlmGeometry::minimalEnclosingCircle( VlmPointXY &center, double &radius, unsigned int segments ) const
{
  // Centre and radius are reset first and have their results only after a successful run.
  center = VlmPointXY();
  radius = 0;
  clearError( mLastError );
  if ( isNull() )
    return VlmGeometry();
  // as many segments as the circle and ellipse shapes are made of at most
  if ( segments > VlmEllipse::MAX_SEGMENTS )
    return failure( QObject::tr( "The circle cannot be made of %1 segments: at most %2" ).arg( segments ).arg( VlmEllipse::MAX_SEGMENTS ) );
  if ( hasNonFinite() )
    return failure( VlmGeos::nonFiniteCoordinateMessage() );
  // computed at unit scale: GEOS squares distances, which overflow for coordinates near 1e300
  VlmGeos::resetError();
  const UnitCopy unit( d->geometry.get() );
  GeosForm a;
  a.owned = VlmGeos::asGeos( unit.geometry.get() );
  a.g = a.owned;
  if ( !a.g )
    return failure();
  GEOSContextHandle_t ctx = VlmGeos::context();
  GEOSGeometry *c = nullptr;
  double unitRadius = 0;
  GEOSGeometry *circle = GEOSMinimumBoundingCircle_r( ctx, a.g, &unitRadius, &c );
  // GEOS's own circle is not used, since its number of segments is not the one asked for. Only the
  // centre and the radius are kept, and the ring is built from them below.
  VlmGeos::destroy( circle );
  if ( !c )
    return failure();
  double x = 0, y = 0;
  const bool ok = GEOSGeomGetX_r( ctx, c, &x ) == 1 && GEOSGeomGetY_r( ctx, c, &y ) == 1;
  VlmGeos::destroy( c );
  if ( !ok )
    return VlmGeometry();
  center = unit.back( x, y );
  radius = unitRadius * unit.scale;
  // Scaling back can leave the range of a double although the unit computation did not. The
  // outputs are reset so that no infinite radius gets out.
  if ( !std::isfinite( radius ) || !std::isfinite( center.x() ) || !std::isfinite( center.y() ) )
  {
    center = VlmPointXY();
    radius = 0;
    return failure( QObject::tr( "The result has a coordinate that is not a finite number" ) );
  }
  // Fewer than three corners make no ring. The upper limit was tested above.
  if ( segments < 3 )
    segments = 3;
  VlmPolylineXY ring;
  ring.reserve( static_cast<int>( segments ) + 1 );
  for ( unsigned int i = 0; i < segments; ++i )
  {
    // Sine for x and cosine for y start at the top and run clockwise: four segments give top,
    // right, bottom and left. The corners lie on the circle, so the polygon is inscribed in it.
    const double t = 2 * M_PI * i / segments;
    ring << unit.back( x + unitRadius * std::sin( t ), y + unitRadius * std::cos( t ) );
  }
  // The first point is repeated exactly; computing it again with a full turn could differ in the
  // last digits and leave the ring open.
  ring << ring.first();
  return fromPolygonXY( VlmPolygonXY { ring } );
}

// ---------------------------------------------------------------------------------------------
// Editing of parts and rings, transforms, vertex queries and the further constructive operations

namespace
{
  // Makes an empty collection for a kind; curved chooses the type that can hold arcs and has no
  // effect for points. Kinds other than point, line and polygon give null, which callers have to
  // handle. The caller owns the result.
  VlmGeometryCollection *multiFor( VlmWkbTypes::GeometryType t, bool curved )
  {
    switch ( t )
    {
      case VlmWkbTypes::PointGeometry:
        return new VlmMultiPoint();
      case VlmWkbTypes::LineGeometry:
        return curved ? static_cast<VlmGeometryCollection *>( new VlmMultiCurve() ) : new VlmMultiLineString();
      case VlmWkbTypes::PolygonGeometry:
        return curved ? static_cast<VlmGeometryCollection *>( new VlmMultiSurface() ) : new VlmMultiPolygon();
      default:
        return nullptr;
    }
  }

  // A polygon made of a closed curve (a curve polygon when the curve is curved).
  VlmCurvePolygon *polygonOfRing( VlmCurve *ring )
  {
    // The polygon takes ownership of the ring, which goes in without a copy.
    VlmCurvePolygon *p = ring->hasCurvedSegments() ? new VlmCurvePolygon() : new VlmPolygon();
    p->setExteriorRing( ring );
    return p;
  }

  // Deletes a geometry handed to the value that it does not keep. A geometry that a language
  // binding still wraps is given back to the binding instead (see setHandOffFunction()).
  void discardGeometry( VlmAbstractGeometry *g );

  // Adds \a part (owned from now on; the parts of a collection) to \a target; false when it is
  // refused. A ring becomes a polygon of a polygon collection; a curved part is segmentized for a
  // collection that takes straight parts only. The object itself goes into \a target wherever
  // no conversion is needed.
  bool adoptPart( VlmGeometryCollection *target, VlmAbstractGeometry *part )
  {
    if ( !part )
      return false;
    if ( VlmGeometryCollection *c = dynamic_cast<VlmGeometryCollection *>( part ) )
    {
      // Copies of the members are added one by one and the first refusal ends the loop. Members
      // added before it stay in the target, so callers that need all or nothing work on a target
      // of their own.
      bool ok = true;
      for ( int i = 0; ok && i < c->numGeometries(); ++i )
        ok = adoptPart( target, c->geometryN( i )->clone() );
      discardGeometry( part );
      return ok;
    }
    const VlmWkbTypes::Type targetFlat = VlmWkbTypes::flatType( target->wkbType() );
    const VlmWkbTypes::GeometryType targetKind = VlmWkbTypes::geometryType( target->wkbType() );
    const bool straightTarget = targetFlat == VlmWkbTypes::MultiPolygon || targetFlat == VlmWkbTypes::MultiLineString;
    VlmAbstractGeometry *p = part;
    if ( targetKind == VlmWkbTypes::PolygonGeometry && dynamic_cast<VlmCurve *>( p ) )
    {
      VlmCurve *ring = static_cast<VlmCurve *>( p );
      // A full circle is closed with three points as a circular string; a straight ring needs
      // four. A curve that fails this cannot become a polygon and is discarded.
      if ( !ring->isClosed() || ring->numPoints() < ( ring->hasCurvedSegments() ? 3 : 4 ) )
      {
        discardGeometry( part );
        return false;
      }
      // The straight copy is made before the curve is given up. From here on ring, and then p,
      // stands for the part, and part itself must not be used any more.
      if ( straightTarget && ring->hasCurvedSegments() )
      {
        ring = ring->curveToLine();
        discardGeometry( part );
      }
      p = polygonOfRing( ring );
    }
    // A typed collection takes its own kind only; a plain geometry collection takes all kinds.
    if ( targetFlat != VlmWkbTypes::GeometryCollection && VlmWkbTypes::geometryType( p->wkbType() ) != targetKind )
    {
      discardGeometry( p );
      return false;
    }
    if ( straightTarget && ( p->hasCurvedSegments() || VlmWkbTypes::flatType( p->wkbType() ) == VlmWkbTypes::Triangle
                             || VlmWkbTypes::flatType( p->wkbType() ) == VlmWkbTypes::CurvePolygon ) )
    {
      VlmAbstractGeometry *straight = p->segmentize();
      // A triangle is rebuilt as a polygon from a copy of its ring, because segmentizing does not
      // change its type.
      if ( VlmWkbTypes::flatType( straight->wkbType() ) == VlmWkbTypes::Triangle )
      {
        VlmPolygon *poly = new VlmPolygon();
        poly->setExteriorRing( static_cast<const VlmCurvePolygon *>( straight )->exteriorRing()->clone() );
        delete straight;
        straight = poly;
      }
      discardGeometry( p );
      p = straight;
    }
    return target->addGeometry( p );
  }

  // Adds copies of the parts of \a part to \a target.
  bool addPartsTo( VlmGeometryCollection *target, const VlmAbstractGeometry *part )
  {
    return part && adoptPart( target, part->clone() );
  }

  // Makes a straight polygon for GEOS tests. The ring is only read, and the result belongs to the
  // caller.
  VlmPolygon *polygonOfLine( const VlmCurve *ring )
  {
    VlmPolygon *p = new VlmPolygon();
    p->setExteriorRing( ring->curveToLine() );
    return p;
  }
}

// Takes ownership of the part, which is kept in the value or discarded when it is refused. The
// part is added to a separate target, either a copy of the present collection or a new multi
// geometry, and the value changes only when that succeeded. A null value takes its kind from
// geomType or else from the part.
VlmGeometry::OperationResult VlmGeometry::addPart( VlmAbstractGeometry *part, VlmWkbTypes::GeometryType geomType )
{
  if ( !part )
    return InvalidInputGeometryType;
  std::unique_ptr<VlmGeometryCollection> target;
  if ( isNull() )
  {
    const VlmWkbTypes::GeometryType t = geomType != VlmWkbTypes::UnknownGeometry ? geomType : VlmWkbTypes::geometryType( part->wkbType() );
    target.reset( multiFor( t, part->hasCurvedSegments() ) );
    if ( !target )
    {
      discardGeometry( part );
      return AddPartNotMultiGeometry;
    }
  }
  else
  {
    const VlmAbstractGeometry *g = d->geometry.get();
    if ( const VlmGeometryCollection *c = dynamic_cast<const VlmGeometryCollection *>( g ) )
      target.reset( c->clone() );
    else
    {
      // A single geometry becomes the first part of a new multi geometry, so the added one follows
      // it.
      target.reset( dynamic_cast<VlmGeometryCollection *>( VlmGeometryFactory::create( VlmWkbTypes::multiType( g->wkbType() ) ) ) );
      if ( !target )
      {
        discardGeometry( part );
        return AddPartNotMultiGeometry;
      }
      target->addGeometry( g->clone() );
    }
  }
  if ( !adoptPart( target.get(), part ) )
    return InvalidInputGeometryType;
  set( target.release() );
  return Success;
}

// The points become a point, a line or a polygon according to geomType, or to this value's own
// kind when none is given. With no kind from either, one point makes a point and several make a
// line. For the point kind, several points are added as separate parts.
VlmGeometry::OperationResult VlmGeometry::addPart( const VlmPointSequence &points, VlmWkbTypes::GeometryType geomType )
{
  if ( points.isEmpty() )
    return InvalidInputGeometryType;
  const VlmWkbTypes::GeometryType t = geomType != VlmWkbTypes::UnknownGeometry ? geomType : type();
  if ( t == VlmWkbTypes::PointGeometry || ( t == VlmWkbTypes::UnknownGeometry && points.size() == 1 ) )
  {
    if ( points.size() == 1 )
      return addPart( new VlmPoint( points.first() ), VlmWkbTypes::PointGeometry );
    std::unique_ptr<VlmMultiPoint> mp( new VlmMultiPoint() );
    for ( const VlmPoint &p : points )
      mp->addGeometry( new VlmPoint( p ) );
    return addPart( mp.release(), VlmWkbTypes::PointGeometry );
  }
  VlmLineString *line = new VlmLineString( points );
  if ( t == VlmWkbTypes::PolygonGeometry )
  {
    // a ring given as its points may leave out the closing point
    if ( !line->isClosed() )
      line->close();
    VlmPolygon *poly = new VlmPolygon();
    poly->setExteriorRing( line );
    return addPart( poly, t );
  }
  return addPart( line, t );
}

VlmGeometry::OperationResult VlmGeometry::addPart( const QVector<VlmPointXY> &points, VlmWkbTypes::GeometryType geomType )
{
  VlmPointSequence pts;
  convertPointList( points, pts );
  return addPart( pts, geomType );
}

// Adds a clone, so the other value keeps its geometry. A null value is refused.
VlmGeometry::OperationResult VlmGeometry::addPart( const VlmGeometry &newPart )
{
  if ( newPart.isNull() )
    return InvalidInputGeometryType;
  return addPart( newPart.d->geometry->clone(), newPart.type() );
}

VlmGeometry::OperationResult VlmGeometry::addRing( const QVector<VlmPointXY> &ring )
{
  return addRing( new VlmLineString( ring ) );
}

// Takes ownership of the ring. On success addRingTo() has already stored it or let it go, so it is
// discarded here only when it was refused.
VlmGeometry::OperationResult VlmGeometry::addRing( VlmCurve *ring )
{
  if ( !ring )
    return isNull() ? InvalidBaseGeometry : InvalidInputGeometryType;
  const OperationResult res = addRingTo( ring );
  if ( res != Success )
    discardGeometry( ring );
  return res;
}

// Does the work of addRing() and leaves a refused ring to its caller. The ring must be closed,
// have enough points, enclose a valid area, lie within one of the polygons and stay clear of that
// polygon's holes; the first test that fails decides the code. The geometry is replaced on success
// only.
VlmGeometry::OperationResult VlmGeometry::addRingTo( VlmCurve *ring )
{
  if ( isNull() )
    return InvalidBaseGeometry;
  if ( type() != VlmWkbTypes::PolygonGeometry )
    return InvalidInputGeometryType;
  if ( !ring->isClosed() )
    return AddRingNotClosed;
  // a full circle is a closed circular string of three points
  if ( ring->numPoints() < ( ring->hasCurvedSegments() ? 3 : 4 ) )
    return AddRingNotValid;
  // Holds a segmentized copy of the ring for the GEOS tests; the ring itself is not used up.
  const VlmGeometry ringArea = owning( polygonOfLine( ring ) );
  if ( !ringArea.isGeosValid() )
    return AddRingNotValid;

  std::unique_ptr<VlmAbstractGeometry> copy( d->geometry->clone() );
  QVector<VlmCurvePolygon *> polygons;
  if ( VlmCurvePolygon *p = dynamic_cast<VlmCurvePolygon *>( copy.get() ) )
    polygons << p;
  else if ( VlmGeometryCollection *c = dynamic_cast<VlmGeometryCollection *>( copy.get() ) )
  {
    for ( int i = 0; i < c->numGeometries(); ++i )
      if ( VlmCurvePolygon *p = dynamic_cast<VlmCurvePolygon *>( c->geometryN( i ) ) )
        polygons << p;
  }
  for ( VlmCurvePolygon *p : polygons )
  {
    if ( !p->exteriorRing() )
      continue;
    const VlmGeometry outer = owning( polygonOfLine( p->exteriorRing() ) );
    // Polygons that do not contain the ring are passed over, and the first one that does decides
    // the outcome.
    if ( !ringArea.within( outer ) )
      continue;
    // The test is for any contact, so a ring that only touches an existing hole is refused too.
    for ( int i = 0; i < p->numInteriorRings(); ++i )
      if ( ringArea.intersects( owning( polygonOfLine( p->interiorRing( i ) ) ) ) )
        return AddRingCrossesExistingRings;
    if ( ring->hasCurvedSegments() && dynamic_cast<VlmPolygon *>( p ) )
    {
      // a polygon takes straight rings: the curve is segmentized and let go
      p->addInteriorRing( ring->curveToLine() );
      discardGeometry( ring );
    }
    else
      p->addInteriorRing( ring );
    set( copy.release() );
    return Success;
  }
  return AddRingNotInExistingFeature;
}

// Removing part 0 of a single geometry leaves a null value. The number is checked on the shared
// geometry, so that a refused call does not detach.
bool VlmGeometry::deletePart( int partNum )
{
  if ( isNull() || partNum < 0 )
    return false;
  if ( !isMultipart() )
  {
    if ( partNum != 0 )
      return false;
    set( nullptr );
    return true;
  }
  const VlmGeometryCollection *c = dynamic_cast<const VlmGeometryCollection *>( d->geometry.get() );
  if ( !c || partNum >= c->numGeometries() )
    return false;
  detach();
  // The geometry is read again from the block, because after detach() the pointer c may refer to
  // the one that other values still use.
  return static_cast<VlmGeometryCollection *>( d->geometry.get() )->removeGeometry( partNum );
}

bool VlmGeometry::deleteRing( int ringNum, int partNum )
{
  // ring 0 is the exterior ring, which cannot be deleted
  if ( isNull() || ringNum < 1 || partNum < 0 )
    return false;
  // Finds the polygon of a part; a single polygon has part 0 only. It is used twice, since a
  // polygon found before detach() may belong to the shared geometry and must not be changed.
  auto polygonAt = []( VlmAbstractGeometry *g, int part ) -> VlmCurvePolygon * {
    if ( VlmCurvePolygon *p = dynamic_cast<VlmCurvePolygon *>( g ) )
      return part == 0 ? p : nullptr;
    if ( VlmGeometryCollection *c = dynamic_cast<VlmGeometryCollection *>( g ) )
      return dynamic_cast<VlmCurvePolygon *>( c->geometryN( part ) );
    return nullptr;
  };
  const VlmCurvePolygon *p = polygonAt( d->geometry.get(), partNum );
  if ( !p || ringNum > p->numInteriorRings() )
    return false;
  detach();
  // Ring numbers count the shell as 0, while the geometry counts its holes from 0, so ring 1 is
  // hole 0.
  return polygonAt( d->geometry.get(), partNum )->removeInteriorRing( ringNum - 1 );
}

VlmGeometry::OperationResult VlmGeometry::transform( const VlmCoordinateTransform &ct, VlmCoordinateTransform::TransformDirection direction, bool transformZ )
{
  if ( isNull() )
    return InvalidBaseGeometry;
  // transform a copy, so that a failing transform leaves the geometry as it was
  std::unique_ptr<VlmAbstractGeometry> copy( d->geometry->clone() );
  // May throw, in which case the copy is freed and this value is unchanged. The same holds for the
  // exception below, apart from the error text.
  copy->transform( ct, direction, transformZ );
  // a coordinate that is not a number, given or made by the transform, is a failed transform
  VlmPointXY where;
  if ( VlmGeos::hasNonFiniteCoordinates( copy.get(), &where ) )
  {
    const QString message = QObject::tr( "The transform gave a coordinate that is not a finite number (%1 %2)" )
                              .arg( where.x() ).arg( where.y() );
    mLastError = message;
    throw VlmCsException( message );
  }
  set( copy.release() );
  clearError( mLastError );
  return Success;
}

VlmGeometry::OperationResult VlmGeometry::transform( const QTransform &t, double zTranslate, double zScale, double mTranslate, double mScale )
{
  if ( isNull() )
    return InvalidBaseGeometry;
  const double values[] = { t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31(), t.m32(), t.m33(), zTranslate, zScale, mTranslate, mScale };
  // All numbers are checked before detach(). The matrix is then applied in place, in contrast to
  // the coordinate transform above, which can fail halfway and needs a copy.
  for ( double v : values )
  {
    if ( !std::isfinite( v ) )
    {
      mLastError = VlmGeos::nonFiniteArgumentMessage( QObject::tr( "transform matrix" ) );
      return InvalidInputGeometryType;
    }
  }
  detach();
  d->geometry->transform( t, zTranslate, zScale, mTranslate, mScale );
  return Success;
}

// Replaces the stretches that the given line cuts off, in lines and in all rings of polygons.
// Curves are segmentized on the way, so a changed geometry comes out straight. When no part
// changes, the result is NothingHappened and the value keeps its original geometry.
VlmGeometry::OperationResult VlmGeometry::reshapeGeometry( const VlmLineString &reshapeLineString )
{
  if ( isNull() )
    return InvalidBaseGeometry;
  if ( hasNonFinite() || VlmGeos::hasNonFiniteCoordinates( &reshapeLineString ) )
  {
    mLastError = VlmGeos::nonFiniteCoordinateMessage();
    return InvalidInputGeometryType;
  }
  if ( reshapeLineString.numPoints() < 2 )
    return InvalidInputGeometryType;
  const VlmWkbTypes::GeometryType t = type();
  if ( t != VlmWkbTypes::LineGeometry && t != VlmWkbTypes::PolygonGeometry )
    return InvalidBaseGeometry;

  std::unique_ptr<VlmLineString> reshape( reshapeLineString.curveToLine() );
  bool changed = false;
  // reshapes one line or polygon; null when it stays as it is
  auto reshapeOne = [&]( const VlmAbstractGeometry *g ) -> VlmAbstractGeometry * {
    if ( const VlmCurve *c = dynamic_cast<const VlmCurve *>( g ) )
    {
      std::unique_ptr<VlmLineString> line( c->curveToLine() );
      return VlmGeometryAlgorithms::reshapeLine( *line, *reshape );
    }
    const VlmCurvePolygon *p = dynamic_cast<const VlmCurvePolygon *>( g );
    if ( !p || !p->exteriorRing() )
      return nullptr;
    // These copies are owned by the list alone. They end up in the new polygon or are deleted when
    // no ring was reshaped.
    QVector<VlmLineString *> rings;
    rings << p->exteriorRing()->curveToLine();
    for ( int i = 0; i < p->numInteriorRings(); ++i )
      rings << p->interiorRing( i )->curveToLine();
    bool any = false;
    // Accepted rings stay in the list, so later rings are tested together with the changes made so
    // far.
    for ( int r = 0; r < rings.size(); ++r )
    {
      VlmLineString *reshaped = VlmGeometryAlgorithms::reshapeRing( *rings.at( r ), *reshape );
      if ( !reshaped )
        continue;
      // keep the new ring only when the polygon stays valid
      std::unique_ptr<VlmPolygon> candidate( new VlmPolygon() );
      for ( int k = 0; k < rings.size(); ++k )
      {
        VlmLineString *ring = k == r ? reshaped->clone() : rings.at( k )->clone();
        if ( k == 0 )
          candidate->setExteriorRing( ring );
        else
          candidate->addInteriorRing( ring );
      }
      // GEOS judges a clone, because owning() takes its argument while candidate goes on owning
      // the original.
      if ( owning( candidate->clone() ).isGeosValid() )
      {
        delete rings[r];
        rings[r] = reshaped;
        any = true;
      }
      else
        delete reshaped;
    }
    if ( !any )
    {
      qDeleteAll( rings );
      return nullptr;
    }
    VlmPolygon *out = new VlmPolygon();
    out->setExteriorRing( rings.at( 0 ) );
    for ( int k = 1; k < rings.size(); ++k )
      out->addInteriorRing( rings.at( k ) );
    return out;
  };

  const VlmAbstractGeometry *g = d->geometry.get();
  std::unique_ptr<VlmAbstractGeometry> result;
  if ( const VlmGeometryCollection *c = dynamic_cast<const VlmGeometryCollection *>( g ) )
  {
    std::unique_ptr<VlmGeometryCollection> out( multiFor( t, false ) );
    for ( int i = 0; i < c->numGeometries(); ++i )
    {
      // Null means that the part stays as it is, and the original is added instead. addPartsTo()
      // copies what it is given, so the reshaped part still has to be deleted here.
      VlmAbstractGeometry *r = reshapeOne( c->geometryN( i ) );
      changed = changed || r;
      addPartsTo( out.get(), r ? r : c->geometryN( i ) );
      delete r;
    }
    result.reset( out.release() );
  }
  else
  {
    result.reset( reshapeOne( g ) );
    changed = result != nullptr;
  }
  if ( !changed || !result )
    return NothingHappened;
  set( result.release() );
  return Success;
}

double VlmGeometry::angleAtVertex( int vertex ) const
{
  VlmVertexId id;
  if ( !vertexIdFromVertexNr( vertex, id ) )
    return 0;
  return d->geometry->vertexAngle( id );
}

double VlmGeometry::distanceToVertex( int vertex ) const
{
  clearError( mLastError );
  if ( isNull() || vertex < 0 )
    return -1;
  if ( hasNonFinite() )
  {
    mLastError = VlmGeos::nonFiniteCoordinateMessage();
    return -1;
  }
  VlmVertexId id, prevId;
  VlmPoint p, prev;
  double total = 0;
  int n = 0;
  // Adds up the way to the vertex. In a multi line with parts of length 5 and 3, the first vertex
  // of the second part is at 5, whatever the gap, and its last vertex at 8. A number beyond the
  // last vertex gives -1.
  while ( d->geometry->nextVertex( id, p ) )
  {
    // distance is measured along the lines: no jump between parts or rings is counted
    if ( n > 0 && id.part == prevId.part && id.ring == prevId.ring )
      total += p.distance( prev );
    if ( n++ == vertex )
      return total;
    prev = p;
    prevId = id;
  }
  return -1;
}

double VlmGeometry::interpolateAngle( double distance ) const
{
  clearError( mLastError );
  if ( !std::isfinite( distance ) )
  {
    mLastError = VlmGeos::nonFiniteArgumentMessage( QObject::tr( "distance" ) );
    return 0;
  }
  if ( hasNonFinite() )
  {
    mLastError = VlmGeos::nonFiniteCoordinateMessage();
    return 0;
  }
  if ( type() != VlmWkbTypes::LineGeometry && type() != VlmWkbTypes::PolygonGeometry )
    return 0;
  // the lines, or the rings of the polygons, in the order in which distances run along them
  QVector<const VlmCurve *> curves;
  // Adds a line as it is and a polygon as its shell followed by its holes. The pointers are
  // borrowed from the geometry.
  auto addOf = [&curves]( const VlmAbstractGeometry * g ) {
    if ( const VlmCurve *c = dynamic_cast<const VlmCurve *>( g ) )
      curves << c;
    else if ( const VlmCurvePolygon *p = dynamic_cast<const VlmCurvePolygon *>( g ) )
    {
      if ( p->exteriorRing() )
        curves << p->exteriorRing();
      for ( int i = 0; i < p->numInteriorRings(); ++i )
        curves << p->interiorRing( i );
    }
  };
  if ( const VlmGeometryCollection *coll = dynamic_cast<const VlmGeometryCollection *>( d->geometry.get() ) )
  {
    for ( int i = 0; i < coll->numGeometries(); ++i )
      addOf( coll->geometryN( i ) );
  }
  else
    addOf( d->geometry.get() );
  for ( const VlmCurve *c : curves )
  {
    std::unique_ptr<VlmLineString> line( c->curveToLine() );
    bool ok = false;
    const double angle = VlmGeometryAlgorithms::interpolateAngle( *line, distance, ok );
    if ( ok )
      return angle;
    // The rest of the distance is carried to the next line: 6 on lines of length 5 and 3 leaves 1
    // on the second. Once it is below 0 no further line can take it and the result is 0.
    distance -= line->length();
    if ( distance < 0 )
      break;
  }
  return 0;
}

// The result is the squared distance; -1 marks a number without a vertex.
double VlmGeometry::sqrDistToVertexAt( const VlmPointXY &point, int atVertex ) const
{
  VlmVertexId id;
  if ( !vertexIdFromVertexNr( atVertex, id ) )
    return -1;
  const VlmPoint v = d->geometry->vertexAt( id );
  return point.sqrDist( v.x(), v.y() );
}

// Looks at all vertices and gives the squared distance to the nearest. The outputs start at -1 and
// keep that for a null or empty geometry and for coordinates that are not finite.
VlmPointXY VlmGeometry::closestVertex( const VlmPointXY &point, int &closestVertexIndex, int &previousVertexIndex, int &nextVertexIndex, double &sqrDist ) const
{
  closestVertexIndex = previousVertexIndex = nextVertexIndex = -1;
  sqrDist = -1;
  clearError( mLastError );
  if ( isNull() )
    return VlmPointXY();
  if ( !std::isfinite( point.x() ) || !std::isfinite( point.y() ) || hasNonFinite() )
  {
    mLastError = VlmGeos::nonFiniteCoordinateMessage();
    return VlmPointXY();
  }
  VlmVertexId id, best;
  VlmPoint p, bestPoint;
  int n = 0;
  while ( d->geometry->nextVertex( id, p ) )
  {
    const double dist = point.sqrDist( p.x(), p.y() );
    // The strict comparison keeps the first of several equally near vertices, so the lowest number
    // wins. A negative sqrDist marks that none has been looked at yet.
    if ( sqrDist < 0 || dist < sqrDist )
    {
      sqrDist = dist;
      best = id;
      bestPoint = p;
      closestVertexIndex = n;
    }
    ++n;
  }
  if ( closestVertexIndex < 0 )
    return VlmPointXY();
  VlmVertexId before, after;
  d->geometry->adjacentVertices( best, before, after );
  // Neighbours come back as ids and are turned into numbers; an end of a line has an invalid id on
  // one side, which becomes -1.
  previousVertexIndex = before.isValid() ? d->geometry->vertexNumberFromVertexId( before ) : -1;
  nextVertexIndex = after.isValid() ? d->geometry->vertexNumberFromVertexId( after ) : -1;
  return VlmPointXY( bestPoint.x(), bestPoint.y() );
}

double VlmGeometry::closestVertexWithContext( const VlmPointXY &point, int &atVertex ) const
{
  int before = -1, after = -1;
  double dist = -1;
  closestVertex( point, atVertex, before, after, dist );
  return dist;
}

// The distance is the geometry's own answer, with negative values passed on as -1. minDistPoint is
// written on success only, so callers look at the return value before they use it.
double VlmGeometry::closestSegmentWithContext( const VlmPointXY &point, VlmPointXY &minDistPoint, int &nextVertexIndex, int *leftOf, double epsilon ) const
{
  nextVertexIndex = -1;
  clearError( mLastError );
  if ( isNull() )
    return -1;
  if ( !std::isfinite( point.x() ) || !std::isfinite( point.y() ) || hasNonFinite() )
  {
    mLastError = VlmGeos::nonFiniteCoordinateMessage();
    return -1;
  }
  VlmPoint segmentPt;
  VlmVertexId vertexAfter;
  const double dist = d->geometry->closestSegment( VlmPoint( point.x(), point.y() ), segmentPt, vertexAfter, leftOf, epsilon );
  if ( dist < 0 )
    return -1;
  minDistPoint = VlmPointXY( segmentPt.x(), segmentPt.y() );
  nextVertexIndex = vertexAfter.isValid() ? d->geometry->vertexNumberFromVertexId( vertexAfter ) : -1;
  return dist;
}

void VlmGeometry::adjacentVertices( int atVertex, int &beforeVertex, int &afterVertex ) const
{
  beforeVertex = afterVertex = -1;
  VlmVertexId id;
  if ( !vertexIdFromVertexNr( atVertex, id ) )
    return;
  VlmVertexId before, after;
  d->geometry->adjacentVertices( id, before, after );
  beforeVertex = before.isValid() ? d->geometry->vertexNumberFromVertexId( before ) : -1;
  afterVertex = after.isValid() ? d->geometry->vertexNumberFromVertexId( after ) : -1;
}

// A buffer on one side of a line, with flat ends. The shared macro does not fit, because the
// parameter object has to be freed between the GEOS call and the return.
VlmGeometry VlmGeometry::singleSidedBuffer( double distance, int segments, BufferSide side, JoinStyle joinStyle, double miterLimit ) const
{
  if ( !std::isfinite( distance ) )
    return failure( VlmGeos::nonFiniteArgumentMessage( QObject::tr( "buffer distance" ) ) );
  if ( !std::isfinite( miterLimit ) )
    return failure( VlmGeos::nonFiniteArgumentMessage( QObject::tr( "miter limit" ) ) );
  if ( hasNonFinite() )
    return failure( VlmGeos::nonFiniteCoordinateMessage() );
  if ( type() != VlmWkbTypes::LineGeometry )
    return VlmGeometry();
  GeosForm a;
  formOf( d, a );
  if ( !a.g )
    return failure();
  VlmGeos::resetError();
  GEOSContextHandle_t ctx = VlmGeos::context();
  GEOSBufferParams *params = GEOSBufferParams_create_r( ctx );
  if ( !params )
    return VlmGeometry();
  GEOSBufferParams_setEndCapStyle_r( ctx, params, GEOSBUF_CAP_FLAT );
  GEOSBufferParams_setJoinStyle_r( ctx, params, static_cast<int>( joinStyle ) );
  GEOSBufferParams_setMitreLimit_r( ctx, params, miterLimit );
  GEOSBufferParams_setQuadrantSegments_r( ctx, params, VlmGeometryAlgorithms::boundedQuadrantSegments( segments ) );
  GEOSBufferParams_setSingleSided_r( ctx, params, 1 );
  // GEOS puts the buffer on the left for a positive distance
  GEOSGeometry *r = GEOSBufferWithParams_r( ctx, a.g, params, side == SideRight ? -distance : distance );
  // The parameters are needed for the call only and are freed before its result is examined, so a
  // failure does not leak them.
  GEOSBufferParams_destroy_r( ctx, params );
  QString err;
  VlmGeometry res = fromGeosResult( r, &err );
  res.mLastError = err;
  return res;
}

namespace
{
  // The union of the hulls of consecutive node circles: a buffer whose width changes from node
  // to node. \a widths holds the diameter at each point of each line.
  GEOSGeometry *variableBuffer( const QVector<VlmPointSequence> &lines, const QVector<QVector<double> > &widths, int segments )
  {
    GEOSContextHandle_t ctx = VlmGeos::context();
    // Segments are given per quarter circle and bounded on both sides: 8 makes 32 points per
    // circle, 0 is raised to 1 and makes 4.
    const int perCircle = std::max( 1, std::min( segments, VlmGeometryAlgorithms::MAX_QUADRANT_SEGMENTS ) ) * 4;
    std::vector<GEOSGeometry *> hulls;
    // Adds the points of a node's circle to the cloud. A radius of 0 adds the node alone, which
    // lets the buffer run out to a tip there.
    auto circle = [&]( const VlmPoint &c, double r, std::vector<GEOSGeometry *> &pts ) {
      if ( r <= 0 )
      {
        pts.push_back( GEOSGeom_createPointFromXY_r( ctx, c.x(), c.y() ) );
        return;
      }
      for ( int k = 0; k < perCircle; ++k )
      {
        const double t = 2 * M_PI * k / perCircle;
        pts.push_back( GEOSGeom_createPointFromXY_r( ctx, c.x() + r * std::cos( t ), c.y() + r * std::sin( t ) ) );
      }
    };
    for ( int l = 0; l < lines.size(); ++l )
    {
      const VlmPointSequence &pts = lines.at( l );
      for ( int i = 0; i + 1 < pts.size(); ++i )
      {
        std::vector<GEOSGeometry *> cloud;
        circle( pts.at( i ), widths.at( l ).at( i ) / 2.0, cloud );
        circle( pts.at( i + 1 ), widths.at( l ).at( i + 1 ) / 2.0, cloud );
        // The multi point takes ownership of the points in the cloud, so only the collection is
        // destroyed later.
        GEOSGeometry *mp = GEOSGeom_createCollection_r( ctx, GEOS_MULTIPOINT, cloud.data(), static_cast<unsigned int>( cloud.size() ) );
        if ( !mp )
          continue;
        GEOSGeometry *hull = GEOSConvexHull_r( ctx, mp );
        GEOSGeom_destroy_r( ctx, mp );
        // Two nodes of width 0 have a line as their hull, which covers no area and is dropped.
        if ( hull && GEOSGeomTypeId_r( ctx, hull ) == GEOS_POLYGON )
          hulls.push_back( hull );
        else if ( hull )
          GEOSGeom_destroy_r( ctx, hull );
      }
    }
    if ( hulls.empty() )
      return nullptr;
    GEOSGeometry *coll = GEOSGeom_createCollection_r( ctx, GEOS_GEOMETRYCOLLECTION, hulls.data(), static_cast<unsigned int>( hulls.size() ) );
    if ( !coll )
      return nullptr;
    // Neighbouring hulls overlap in the circle of their common node; the union melts them into one
    // shape. Null, here or above, reaches fromGeosResult() as a failure.
    GEOSGeometry *u = GEOSUnaryUnion_r( ctx, coll );
    GEOSGeom_destroy_r( ctx, coll );
    return u;
  }

  // One list of points for each line, in order, with curves segmentized. Members of a collection
  // that are no curves are passed over. The widths built by the callers follow the same indexes.
  QVector<VlmPointSequence> straightLines( const VlmAbstractGeometry *g )
  {
    QVector<VlmPointSequence> out;
    auto addCurve = [&out]( const VlmCurve *c ) {
      std::unique_ptr<VlmLineString> l( c->curveToLine() );
      VlmPointSequence pts;
      l->points( pts );
      out << pts;
    };
    if ( const VlmCurve *c = dynamic_cast<const VlmCurve *>( g ) )
      addCurve( c );
    else if ( const VlmGeometryCollection *coll = dynamic_cast<const VlmGeometryCollection *>( g ) )
    {
      for ( int i = 0; i < coll->numGeometries(); ++i )
        if ( const VlmCurve *c = dynamic_cast<const VlmCurve *>( coll->geometryN( i ) ) )
          addCurve( c );
    }
    return out;
  }
}

VlmGeometry VlmGeometry::taperedBuffer( double startWidth, double endWidth, int segments ) const
{
  if ( !std::isfinite( startWidth ) )
    return failure( VlmGeos::nonFiniteArgumentMessage( QObject::tr( "buffer width" ) ) );
  if ( !std::isfinite( endWidth ) )
    return failure( VlmGeos::nonFiniteArgumentMessage( QObject::tr( "buffer width" ) ) );
  if ( hasNonFinite() )
    return failure( VlmGeos::nonFiniteCoordinateMessage() );
  if ( type() != VlmWkbTypes::LineGeometry || !( startWidth >= 0 ) || !( endWidth >= 0 )
       || !std::isfinite( startWidth ) || !std::isfinite( endWidth ) )
    return VlmGeometry();
  const QVector<VlmPointSequence> lines = straightLines( d->geometry.get() );
  QVector<QVector<double> > widths;
  for ( const VlmPointSequence &pts : lines )
  {
    // Holds the distance from the start of the line to each point, so that the width follows the
    // length and not the number of points.
    QVector<double> along( pts.size(), 0.0 );
    for ( int i = 1; i < pts.size(); ++i )
      along[i] = along.at( i - 1 ) + pts.at( i ).distance( pts.at( i - 1 ) );
    const double total = pts.isEmpty() ? 0 : along.last();
    QVector<double> w( pts.size() );
    // Widths from 2 to 6 on a line with points at 0, 5 and 10 give 2, 4 and 6, and circles of
    // radius 1, 2 and 3. Each line of a multi line tapers over its own length. A line without
    // length has the start width throughout.
    for ( int i = 0; i < pts.size(); ++i )
      w[i] = total > 0 ? startWidth + ( endWidth - startWidth ) * along.at( i ) / total : startWidth;
    widths << w;
  }
  VlmGeos::resetError();
  QString err;
  VlmGeometry res = fromGeosResult( variableBuffer( lines, widths, segments ), &err );
  res.mLastError = err;
  return res;
}

// Uses the m of each vertex as the full width there, so an m of 4 gives a circle of radius 2. A
// missing, infinite or negative m counts as 0. Only lines with m are accepted.
VlmGeometry VlmGeometry::variableWidthBufferByM( int segments ) const
{
  if ( hasNonFinite() )
    return failure( VlmGeos::nonFiniteCoordinateMessage() );
  if ( type() != VlmWkbTypes::LineGeometry || !VlmWkbTypes::hasM( wkbType() ) )
    return VlmGeometry();
  const QVector<VlmPointSequence> lines = straightLines( d->geometry.get() );
  QVector<QVector<double> > widths;
  for ( const VlmPointSequence &pts : lines )
  {
    QVector<double> w( pts.size() );
    for ( int i = 0; i < pts.size(); ++i )
    {
      const double m = pts.at( i ).m();
      w[i] = std::isfinite( m ) && m > 0 ? m : 0.0;
    }
    widths << w;
  }
  VlmGeos::resetError();
  QString err;
  VlmGeometry res = fromGeosResult( variableBuffer( lines, widths, segments ), &err );
  res.mLastError = err;
  return res;
}

VlmGeometry VlmGeometry::createWedgeBuffer( const VlmPoint &center, double azimuth, double angularWidth, double outerRadius, double innerRadius )
{
  if ( !std::isfinite( azimuth ) || !std::isfinite( angularWidth ) || !std::isfinite( outerRadius ) || !std::isfinite( innerRadius ) )
    return failure( VlmGeos::nonFiniteArgumentMessage( QObject::tr( "wedge size" ) ) );
  if ( !std::isfinite( center.x() ) || !std::isfinite( center.y() ) )
    return failure( VlmGeos::nonFiniteArgumentMessage( QObject::tr( "wedge centre" ) ) );
  outerRadius = std::fabs( outerRadius );
  innerRadius = std::fabs( innerRadius );
  // the point at a radius and an azimuth (degrees clockwise from north) from the centre
  auto at = [&center]( double radius, double az ) {
    VlmPoint p( center );
    const double a = az * M_PI / 180.0;
    p.setX( center.x() + radius * std::sin( a ) );
    p.setY( center.y() + radius * std::cos( a ) );
    return p;
  };
  std::unique_ptr<VlmCurvePolygon> wedge( new VlmCurvePolygon() );
  // At a full turn the start and the end of the arc meet, so no straight sides are needed. Each
  // circle is a circular string from a point through the opposite one and back.
  if ( std::fabs( angularWidth ) >= 360.0 )
  {
    // a full circle, or a ring between the two circles
    wedge->setExteriorRing( new VlmCircularString( at( outerRadius, azimuth ), at( outerRadius, azimuth + 180 ), at( outerRadius, azimuth ) ) );
    if ( innerRadius > 0 )
      wedge->addInteriorRing( new VlmCircularString( at( innerRadius, azimuth ), at( innerRadius, azimuth + 180 ), at( innerRadius, azimuth ) ) );
    return owning( wedge.release() );
  }
  // The wedge lies evenly about the azimuth: 90 with a width of 60 runs from 60 to 120.
  const double half = std::fabs( angularWidth ) / 2.0;
  const double start = azimuth - half, end = azimuth + half;
  std::unique_ptr<VlmCompoundCurve> ring( new VlmCompoundCurve() );
  // The pieces must follow each other end to start: the outer arc clockwise, the side inwards, the
  // inner arc back and the side outwards to the start. Without an inner radius the two sides meet
  // in the centre.
  ring->addCurve( new VlmCircularString( at( outerRadius, start ), at( outerRadius, azimuth ), at( outerRadius, end ) ) );
  if ( innerRadius > 0 )
  {
    ring->addCurve( new VlmLineString( at( outerRadius, end ), at( innerRadius, end ) ) );
    ring->addCurve( new VlmCircularString( at( innerRadius, end ), at( innerRadius, azimuth ), at( innerRadius, start ) ) );
    ring->addCurve( new VlmLineString( at( innerRadius, start ), at( outerRadius, start ) ) );
  }
  else
  {
    VlmLineString *sides = new VlmLineString( at( outerRadius, end ), center );
    sides->addVertex( at( outerRadius, start ) );
    ring->addCurve( sides );
  }
  wedge->setExteriorRing( ring.release() );
  return owning( wedge.release() );
}

// Like difference(), but the result keeps this geometry's kind, and a single geometry stays single
// when one part remains. A failure gives a null value with the error.
VlmGeometry VlmGeometry::makeDifference( const VlmGeometry &other ) const
{
  if ( isNull() || other.isNull() )
    return VlmGeometry();
  const VlmGeometry diff = difference( other );
  if ( diff.isNull() )
  {
    VlmGeometry res;
    res.mLastError = diff.lastError();
    return res;
  }
  // keep the parts of this geometry's kind (an overlay can give lower-dimension leftovers)
  const VlmWkbTypes::GeometryType t = type();
  std::unique_ptr<VlmGeometryCollection> parts( multiFor( t, false ) );
  // Kinds without a multi type of their own get the plain difference.
  if ( !parts )
    return diff;
  addPartsTo( parts.get(), diff.d->geometry.get() );
  if ( parts->numGeometries() == 0 && !diff.isEmpty() )
  {
    // mixed results: keep the parts that fit one by one
    for ( const VlmGeometry &p : diff.asGeometryCollection() )
      if ( p.type() == t )
        addPartsTo( parts.get(), p.d->geometry.get() );
  }
  // Nothing is left of this geometry: an empty one of the same type is returned, so that callers
  // can tell it from the null value of a failure.
  if ( parts->numGeometries() == 0 )
    return owning( d->geometry->createEmptyWithSameType() );
  if ( !isMultipart() && parts->numGeometries() == 1 )
    return owning( parts->takeGeometry( 0 ) );
  return owning( parts.release() );
}

// Uses GEOS's clipping for rectangles, which is faster than a general intersection but does not
// promise a valid result. A null rectangle gives a null value.
VlmGeometry VlmGeometry::clipped( const VlmRectangle &rectangle ) const
{
  if ( hasNonFinite() )
    return failure( VlmGeos::nonFiniteCoordinateMessage() );
  if ( isNull() || rectangle.isNull() )
    return VlmGeometry();
  GeosForm a;
  formOf( d, a );
  if ( !a.g )
    return failure();
  VlmGeos::resetError();
  GEOSGeometry *r = GEOSClipByRect_r( VlmGeos::context(), a.g, rectangle.xMinimum(), rectangle.yMinimum(), rectangle.xMaximum(), rectangle.yMaximum() );
  QString err;
  VlmGeometry res = fromGeosResult( r, &err );
  res.mLastError = err;
  return res;
}

VlmGeometry VlmGeometry::densifyByCount( int extraNodesPerSegment ) const
{
  if ( hasNonFinite() )
    return failure( VlmGeos::nonFiniteCoordinateMessage() );
  if ( isNull() )
    return VlmGeometry();
  // mapLines() calls the function for the lines and rings and builds a new geometry from the lines
  // it returns. A null result is reported as too many nodes.
  VlmGeometry res = owning( VlmGeometryAlgorithms::mapLines( d->geometry.get(), [extraNodesPerSegment]( const VlmLineString & l, bool ) {
    return VlmGeometryAlgorithms::densifyByCount( l, extraNodesPerSegment );
  } ) );
  if ( res.isNull() )
    res.mLastError = QStringLiteral( "Too many nodes" );
  return res;
}

VlmGeometry VlmGeometry::densifyByDistance( double distance ) const
{
  if ( !std::isfinite( distance ) )
    return failure( VlmGeos::nonFiniteArgumentMessage( QObject::tr( "distance" ) ) );
  if ( hasNonFinite() )
    return failure( VlmGeos::nonFiniteCoordinateMessage() );
  if ( isNull() )
    return VlmGeometry();
  VlmGeometry res = owning( VlmGeometryAlgorithms::mapLines( d->geometry.get(), [distance]( const VlmLineString & l, bool ) {
    return VlmGeometryAlgorithms::densifyByDistance( l, distance );
  } ) );
  if ( res.isNull() )
    res.mLastError = QStringLiteral( "Too many nodes" );
  return res;
}

VlmGeometry VlmGeometry::smooth( unsigned int iterations, double offset, double minimumDistance, double maxAngle ) const
{
  if ( !std::isfinite( offset ) )
    return failure( VlmGeos::nonFiniteArgumentMessage( QObject::tr( "offset" ) ) );
  if ( !std::isfinite( maxAngle ) )
    return failure( VlmGeos::nonFiniteArgumentMessage( QObject::tr( "angle" ) ) );
  // Only NaN is refused here, while the other arguments must be finite; an infinite minimum
  // distance is let through.
  if ( std::isnan( minimumDistance ) )
    return failure( VlmGeos::nonFiniteArgumentMessage( QObject::tr( "distance" ) ) );
  if ( hasNonFinite() )
    return failure( VlmGeos::nonFiniteCoordinateMessage() );
  if ( isNull() )
    return VlmGeometry();
  return owning( VlmGeometryAlgorithms::mapLines( d->geometry.get(), [ = ]( const VlmLineString & l, bool ring ) {
    return VlmGeometryAlgorithms::smooth( l, ring, iterations, offset, minimumDistance, maxAngle );
  } ) );
}

namespace
{
  // Splits a GEOS geometry in halves of its envelope until each cell has at most maxNodes nodes.
  void subdivideInto( GEOSContextHandle_t ctx, const GEOSGeometry *g, int maxNodes, int depth, std::vector<GEOSGeometry *> &out )
  {
    // The geometry passed in still belongs to the caller; out receives clones, which its owner has
    // to destroy. Empty pieces add nothing.
    if ( !g || GEOSisEmpty_r( ctx, g ) == 1 )
      return;
    const int typeId = GEOSGeomTypeId_r( ctx, g );
    const int nodes = GEOSGetNumCoordinates_r( ctx, g );
    // The depth limit ends the recursion for shapes that do not fall below the node limit however
    // often they are cut. Such a piece is then accepted with more nodes.
    if ( nodes <= maxNodes || depth > 50 )
    {
      if ( typeId >= GEOS_MULTIPOINT )
      {
        for ( int i = 0; i < GEOSGetNumGeometries_r( ctx, g ); ++i )
          out.push_back( GEOSGeom_clone_r( ctx, GEOSGetGeometryN_r( ctx, g, i ) ) );
      }
      else
        out.push_back( GEOSGeom_clone_r( ctx, g ) );
      return;
    }
    // Collections are taken apart before any cutting, so the envelope that is halved below belongs
    // to a single geometry.
    if ( typeId >= GEOS_MULTIPOINT )
    {
      for ( int i = 0; i < GEOSGetNumGeometries_r( ctx, g ); ++i )
        subdivideInto( ctx, GEOSGetGeometryN_r( ctx, g, i ), maxNodes, depth + 1, out );
      return;
    }
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    if ( GEOSGeom_getXMin_r( ctx, g, &xmin ) != 1 || GEOSGeom_getYMin_r( ctx, g, &ymin ) != 1
         || GEOSGeom_getXMax_r( ctx, g, &xmax ) != 1 || GEOSGeom_getYMax_r( ctx, g, &ymax ) != 1 )
      return;
    const double w = xmax - xmin, h = ymax - ymin;
    if ( !( w > 0 ) && !( h > 0 ) )
    {
      out.push_back( GEOSGeom_clone_r( ctx, g ) );
      return;
    }
    // a little beyond the envelope, so that nothing on its border is lost
    const double pad = std::max( w, h ) * 1e-9;
    double boxes[2][4];
    // Cuts across the longer side, which keeps the cells compact: an envelope of 10 by 4 is cut at
    // x = 5 into two of 5 by 4. The padding is on the outer sides only, so the halves meet at the
    // middle without overlapping.
    if ( w >= h )
    {
      const double mid = xmin + w / 2;
      const double b0[4] = { xmin - pad, ymin - pad, mid, ymax + pad }, b1[4] = { mid, ymin - pad, xmax + pad, ymax + pad };
      std::copy( b0, b0 + 4, boxes[0] );
      std::copy( b1, b1 + 4, boxes[1] );
    }
    else
    {
      const double mid = ymin + h / 2;
      const double b0[4] = { xmin - pad, ymin - pad, xmax + pad, mid }, b1[4] = { xmin - pad, mid, xmax + pad, ymax + pad };
      std::copy( b0, b0 + 4, boxes[0] );
      std::copy( b1, b1 + 4, boxes[1] );
    }
    for ( const auto &b : boxes )
    {
      GEOSGeometry *cell = GEOSClipByRect_r( ctx, g, b[0], b[1], b[2], b[3] );
      if ( !cell )
        continue;
      // The cell is only read by the recursion, which stores clones, so it can be destroyed right
      // after.
      subdivideInto( ctx, cell, maxNodes, depth + 1, out );
      GEOSGeom_destroy_r( ctx, cell );
    }
  }
}

VlmGeometry VlmGeometry::subdivide( int maxNodes ) const
{
  if ( hasNonFinite() )
    return failure( VlmGeos::nonFiniteCoordinateMessage() );
  if ( isNull() )
    return VlmGeometry();
  // Smaller limits are raised to 8 nodes, which keeps the number of cells within reason.
  maxNodes = std::max( 8, maxNodes );
  GeosForm a;
  formOf( d, a );
  if ( !a.g )
    return failure();
  VlmGeos::resetError();
  GEOSContextHandle_t ctx = VlmGeos::context();
  std::vector<GEOSGeometry *> cells;
  subdivideInto( ctx, a.g, maxNodes, 0, cells );
  // Points, lines and polygons get their multi type. Other kinds have none and fall back to a
  // plain collection, which the loop below treats separately.
  std::unique_ptr<VlmGeometryCollection> out( multiFor( type(), false ) );
  if ( !out )
    out.reset( new VlmGeometryCollection() );
  for ( GEOSGeometry *p : cells )
  {
    std::unique_ptr<VlmAbstractGeometry> part( VlmGeos::fromGeos( p ) );
    VlmGeos::destroy( p );
    // cells of a lower dimension (where a clip only touched the geometry) are left out
    if ( part && !part->isEmpty() && VlmWkbTypes::geometryType( part->wkbType() ) == VlmWkbTypes::geometryType( out->wkbType() ) )
      addPartsTo( out.get(), part.get() );
    else if ( part && !part->isEmpty() && VlmWkbTypes::flatType( out->wkbType() ) == VlmWkbTypes::GeometryCollection )
      out->addGeometry( part.release() );
  }
  VlmGeometry res = owning( out.release() );
  res.mLastError = VlmGeos::lastGeosError();
  return res;
}

VlmGeometry VlmGeometry::orthogonalize( double tolerance, int maxIterations, double angleThreshold ) const
{
  if ( !std::isfinite( tolerance ) )
    return failure( VlmGeos::nonFiniteArgumentMessage( QObject::tr( "tolerance" ) ) );
  if ( !std::isfinite( angleThreshold ) )
    return failure( VlmGeos::nonFiniteArgumentMessage( QObject::tr( "angle" ) ) );
  if ( hasNonFinite() )
    return failure( VlmGeos::nonFiniteCoordinateMessage() );
  if ( isNull() )
    return VlmGeometry();
  // Points have no angles to square and come back as an unchanged copy.
  if ( type() == VlmWkbTypes::PointGeometry )
    return owning( d->geometry->clone() );
  return owning( VlmGeometryAlgorithms::mapLines( d->geometry.get(), [ = ]( const VlmLineString & l, bool ring ) {
    return VlmGeometryAlgorithms::orthogonalize( l, ring, tolerance, maxIterations, angleThreshold );
  } ) );
}

VlmGeometry VlmGeometry::extendLine( double startDistance, double endDistance ) const
{
  if ( !std::isfinite( startDistance ) )
    return failure( VlmGeos::nonFiniteArgumentMessage( QObject::tr( "distance" ) ) );
  if ( !std::isfinite( endDistance ) )
    return failure( VlmGeos::nonFiniteArgumentMessage( QObject::tr( "distance" ) ) );
  if ( hasNonFinite() )
    return failure( VlmGeos::nonFiniteCoordinateMessage() );
  if ( type() != VlmWkbTypes::LineGeometry )
    return VlmGeometry();
  // The line passed in is const, so the function extends a clone and hands that to mapLines().
  return owning( VlmGeometryAlgorithms::mapLines( d->geometry.get(), [ = ]( const VlmLineString & l, bool ) {
    VlmLineString *out = l.clone();
    out->extend( startDistance, endDistance );
    return out;
  } ) );
}

VlmGeometry VlmGeometry::extrude( double x, double y ) const
{
  if ( !std::isfinite( x ) )
    return failure( VlmGeos::nonFiniteArgumentMessage( QObject::tr( "offset" ) ) );
  if ( !std::isfinite( y ) )
    return failure( VlmGeos::nonFiniteArgumentMessage( QObject::tr( "offset" ) ) );
  if ( hasNonFinite() )
    return failure( VlmGeos::nonFiniteCoordinateMessage() );
  if ( type() != VlmWkbTypes::LineGeometry )
    return VlmGeometry();
  const QVector<VlmPointSequence> lines = straightLines( d->geometry.get() );
  std::unique_ptr<VlmMultiPolygon> multi( new VlmMultiPolygon() );
  for ( const VlmPointSequence &pts : lines )
  {
    VlmLineString line( pts );
    // A line that cannot be extruded gives null and is left out. When none is left the result is a
    // null value.
    if ( VlmAbstractGeometry *poly = VlmGeometryAlgorithms::extrudeLine( line, x, y ) )
      multi->addGeometry( poly );
  }
  if ( multi->numGeometries() == 0 )
    return VlmGeometry();
  // A single line in gives a single polygon out; takeGeometry() passes its ownership on before the
  // collection is freed.
  if ( !isMultipart() )
    return owning( multi->takeGeometry( 0 ) );
  return owning( multi.release() );
}

VlmGeometry VlmGeometry::forceRHR() const
{
  if ( hasNonFinite() )
    return failure( VlmGeos::nonFiniteCoordinateMessage() );
  if ( isNull() )
    return VlmGeometry();
  std::unique_ptr<VlmAbstractGeometry> copy( d->geometry->clone() );
  // exterior rings clockwise, interior rings counter-clockwise
  auto orient = []( VlmCurvePolygon * p ) {
    // reversed() makes a new curve, which the polygon takes over in place of the old shell. A ring
    // with any other orientation than clockwise is reversed.
    if ( p->exteriorRing() && p->exteriorRing()->orientation() != VlmCurve::Clockwise )
      p->setExteriorRing( p->exteriorRing()->reversed() );
    // All holes are copied, reversed where needed, before the old ones are removed, because r
    // points to rings that the removal deletes. Their order stays the same.
    QVector<VlmCurve *> rings;
    for ( int i = 0; i < p->numInteriorRings(); ++i )
    {
      const VlmCurve *r = p->interiorRing( i );
      rings << ( r->orientation() != VlmCurve::CounterClockwise ? r->reversed() : r->clone() );
    }
    p->removeInteriorRings();
    for ( VlmCurve *r : rings )
      p->addInteriorRing( r );
  };
  if ( VlmCurvePolygon *p = dynamic_cast<VlmCurvePolygon *>( copy.get() ) )
    orient( p );
  else if ( VlmGeometryCollection *c = dynamic_cast<VlmGeometryCollection *>( copy.get() ) )
  {
    for ( int i = 0; i < c->numGeometries(); ++i )
      if ( VlmCurvePolygon *p = dynamic_cast<VlmCurvePolygon *>( c->geometryN( i ) ) )
        orient( p );
  }
  return owning( copy.release() );
}

// Finds the inner point farthest from the boundary and optionally that distance, which is 0
// whenever the result is null. The precision is in the units of the geometry.
VlmGeometry VlmGeometry::poleOfInaccessibility( double precision, double *distanceToBoundary ) const
{
  if ( distanceToBoundary )
    *distanceToBoundary = 0;
  clearError( mLastError );
  if ( !std::isfinite( precision ) )
    return failure( VlmGeos::nonFiniteArgumentMessage( QObject::tr( "precision" ) ) );
  if ( type() != VlmWkbTypes::PolygonGeometry || isEmpty() )
    return VlmGeometry();
  if ( hasNonFinite() )
    return failure( VlmGeos::nonFiniteCoordinateMessage() );
  // The search runs on a copy at unit scale: GEOS's grid of cells divides by the extent, which
  // underflows for coordinates near 1e-300 and overflows near 1e300.
  VlmGeos::resetError();
  const UnitCopy unit( d->geometry.get() );
  GeosForm a;
  a.owned = VlmGeos::asGeos( unit.geometry.get() );
  a.g = a.owned;
  if ( !a.g )
    return failure();
  // a precision of zero or less would refine without end: keep it above a small share of the extent
  double unitPrecision = precision / unit.scale;
  // The precision has been scaled like the coordinates: 0.5 on a polygon 200 wide, with scale 100,
  // becomes 0.005. The negated comparison also catches NaN.
  const double floor = 1e-9;
  if ( !( unitPrecision > floor ) || !std::isfinite( unitPrecision ) )
    unitPrecision = floor;
  GEOSContextHandle_t ctx = VlmGeos::context();
  GEOSGeometry *circle = GEOSMaximumInscribedCircle_r( ctx, a.g, unitPrecision );
  if ( !circle )
    return failure();
  // GEOS describes the circle by a line of two points from the centre to the boundary. Its first
  // point is the result and its length the radius.
  double x = 0, y = 0, length = 0;
  const GEOSCoordSequence *seq = GEOSGeom_getCoordSeq_r( ctx, circle );
  const bool ok = seq && GEOSCoordSeq_getXY_r( ctx, seq, 0, &x, &y ) == 1 && GEOSLength_r( ctx, circle, &length ) == 1;
  GEOSGeom_destroy_r( ctx, circle );
  if ( !ok )
    return failure();
  if ( distanceToBoundary )
    *distanceToBoundary = length * unit.scale;
  const VlmPointXY at = unit.back( x, y );
  return owning( new VlmPoint( at.x(), at.y() ) );
}

void VlmGeometry::mapToPixel( const VlmMapToPixel &mtp )
{
  // The map-to-device transform is affine: its matrix serves for every vertex, z and m stay.
  transform( mtp.transform() );
}

void VlmGeometry::draw( QPainter &p ) const
{
  if ( !isNull() )
    d->geometry->draw( p );
}

namespace
{
  void collectPoints( const VlmAbstractGeometry *g, VlmPointSequence &out )
  {
    VlmVertexId id;
    VlmPoint p;
    while ( g->nextVertex( id, p ) )
      out << p;
  }
}

// Converts between points, lines and polygons and gives a null value where the parts do not fit.
// Asking for a single geometry is refused when more than one would result, so nothing is dropped
// silently. A source of no definite kind is converted to points only.
VlmGeometry VlmGeometry::convertToType( VlmWkbTypes::GeometryType destType, bool destMultipart ) const
{
  if ( hasNonFinite() )
    return failure( VlmGeos::nonFiniteCoordinateMessage() );
  if ( isNull() )
    return VlmGeometry();
  const VlmAbstractGeometry *g = d->geometry.get();
  const VlmWkbTypes::GeometryType src = type();
  const VlmGeometryCollection *coll = dynamic_cast<const VlmGeometryCollection *>( g );
  const int parts = coll ? coll->numGeometries() : 1;

  // the same kind: only the single or multi form changes
  if ( src == destType && ( destType == VlmWkbTypes::PointGeometry || destType == VlmWkbTypes::LineGeometry || destType == VlmWkbTypes::PolygonGeometry ) )
  {
    // Changes a clone, which leaves this value alone. The number of parts is tested before
    // convertToSingleType(), which would keep just the first.
    VlmGeometry res = owning( g->clone() );
    if ( destMultipart )
      res.convertToMultiType();
    else if ( parts != 1 || !res.convertToSingleType() )
      return VlmGeometry();
    return res;
  }

  switch ( destType )
  {
    case VlmWkbTypes::PointGeometry:
    {
      VlmPointSequence pts;
      collectPoints( g, pts );
      if ( pts.isEmpty() || ( !destMultipart && pts.size() != 1 ) )
        return VlmGeometry();
      if ( !destMultipart )
        return owning( new VlmPoint( pts.first() ) );
      VlmMultiPoint *mp = new VlmMultiPoint();
      for ( const VlmPoint &p : pts )
        mp->addGeometry( new VlmPoint( p ) );
      return owning( mp );
    }
    case VlmWkbTypes::LineGeometry:
    {
      std::unique_ptr<VlmMultiLineString> lines( new VlmMultiLineString() );
      if ( src == VlmWkbTypes::PointGeometry )
      {
        VlmPointSequence pts;
        collectPoints( g, pts );
        // All points together make one line in their order, which needs two of them at least.
        if ( pts.size() < 2 )
          return VlmGeometry();
        lines->addGeometry( new VlmLineString( pts ) );
      }
      else if ( src == VlmWkbTypes::PolygonGeometry )
      {
        // the rings of all polygons become lines
        QVector<const VlmCurvePolygon *> polys;
        if ( const VlmCurvePolygon *p = dynamic_cast<const VlmCurvePolygon *>( g ) )
          polys << p;
        // The condition includes coll, which is null for a single polygon; the loop then does not
        // run.
        for ( int i = 0; coll && i < coll->numGeometries(); ++i )
          if ( const VlmCurvePolygon *p = dynamic_cast<const VlmCurvePolygon *>( coll->geometryN( i ) ) )
            polys << p;
        for ( const VlmCurvePolygon *p : polys )
        {
          if ( p->exteriorRing() )
            lines->addGeometry( p->exteriorRing()->curveToLine() );
          for ( int r = 0; r < p->numInteriorRings(); ++r )
            lines->addGeometry( p->interiorRing( r )->curveToLine() );
        }
      }
      if ( lines->numGeometries() == 0 || ( !destMultipart && lines->numGeometries() != 1 ) )
        return VlmGeometry();
      if ( !destMultipart )
        return owning( lines->takeGeometry( 0 ) );
      return owning( lines.release() );
    }
    case VlmWkbTypes::PolygonGeometry:
    {
      std::unique_ptr<VlmMultiPolygon> polys( new VlmMultiPolygon() );
      // Takes the points by value, because it may append the closing one. Three corners become
      // four points and pass, while two become three and are refused.
      auto addRing = [&polys]( VlmPointSequence pts ) {
        if ( pts.size() > 1 && ( pts.first().x() != pts.last().x() || pts.first().y() != pts.last().y() ) )
          pts << pts.first();
        // a ring needs three distinct points and the closing one
        if ( pts.size() < 4 )
          return false;
        VlmPolygon *p = new VlmPolygon();
        p->setExteriorRing( new VlmLineString( pts ) );
        polys->addGeometry( p );
        return true;
      };
      if ( src == VlmWkbTypes::PointGeometry )
      {
        VlmPointSequence pts;
        collectPoints( g, pts );
        if ( !addRing( pts ) )
          return VlmGeometry();
      }
      else if ( src == VlmWkbTypes::LineGeometry )
      {
        // One line that cannot form a ring refuses the whole conversion, so that no part goes
        // missing unnoticed.
        for ( const VlmPointSequence &pts : straightLines( g ) )
          if ( !addRing( pts ) )
            return VlmGeometry();
      }
      if ( polys->numGeometries() == 0 || ( !destMultipart && polys->numGeometries() != 1 ) )
        return VlmGeometry();
      if ( !destMultipart )
        return owning( polys->takeGeometry( 0 ) );
      return owning( polys.release() );
    }
    default:
      return VlmGeometry();
  }
}

// Turns a plain collection into a multi geometry of one kind and drops the parts of other kinds.
// Without any matching part it returns false and the collection stays as it was. Values of another
// type are refused.
bool VlmGeometry::convertGeometryCollectionToSubclass( VlmWkbTypes::GeometryType geomType )
{
  if ( isNull() || VlmWkbTypes::flatType( wkbType() ) != VlmWkbTypes::GeometryCollection )
    return false;
  const VlmGeometryCollection *c = static_cast<const VlmGeometryCollection *>( d->geometry.get() );
  bool curved = false;
  // A single part with arcs, of whichever kind, chooses the collection type that can hold them;
  // otherwise curved parts would be segmentized when they are added.
  for ( int i = 0; i < c->numGeometries(); ++i )
    curved = curved || c->geometryN( i )->hasCurvedSegments();
  std::unique_ptr<VlmGeometryCollection> out( multiFor( geomType, curved ) );
  if ( !out )
    return false;
  for ( int i = 0; i < c->numGeometries(); ++i )
    if ( VlmWkbTypes::geometryType( c->geometryN( i )->wkbType() ) == geomType )
      addPartsTo( out.get(), c->geometryN( i ) );
  if ( out->numGeometries() == 0 )
    return false;
  set( out.release() );
  return true;
}
