/*
 * Runs predicates, overlays, buffers, measures and splits by translating geometries to GEOS,
 * calling its C API and translating the result back. The engine's own geometry is converted on
 * first use and cached, so geometryChanged() must follow an edit; prepareGeometry() is optional
 * and speeds up only the calls that go through predicate(). Arguments are converted for each call
 * and freed when it ends. Errors travel through one message per thread: an operation clears it,
 * GEOS or a check made here fills it, and it is then copied to the caller's errorMsg.
 */
#include "vlmgeos.h"
#include "vlmmessagelog.h"

#include "vlmabstractgeometry.h"
#include "vlmcurvepolygon.h"
#include "vlmgeometry.h"
#include "vlmgeometryalgorithms_p.h"
#include "vlmgeometrycollection.h"
#include "vlmlinestring.h"
#include "vlmmultilinestring.h"
#include "vlmmultipoint.h"
#include "vlmmultipolygon.h"
#include "vlmpoint.h"
#include "vlmpolygon.h"

#define GEOS_USE_ONLY_R_API
#include <geos_c.h>

#include <QObject>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <memory>

namespace
{
  // One GEOS context per thread, released when the thread ends. GEOS reports its errors
  // through the handler, which keeps the last message of the thread.
  struct GeosThreadContext
  {
    GEOSContextHandle_t handle = nullptr;
    // Holds text from two sources: the GEOS handler and setError(). Callers thus read a rejected
    // argument in the same way as a failure inside GEOS.
    QString lastError;

    // GEOS takes a plain C function pointer, so this is static and gets its object back through
    // userdata. A new message replaces the previous one.
    static void errorHandler( const char *message, void *userdata )
    {
      static_cast<GeosThreadContext *>( userdata )->lastError = QString::fromUtf8( message );
    }
    // Notices are dropped here so that they do not end up in lastError and pass for a failure.
    static void noticeHandler( const char *, void * ) {}

    GeosThreadContext()
    {
      handle = GEOS_init_r();
      // GEOS keeps the address of this object as userdata, so the object must stay where it is for
      // as long as the handle lives. The thread-local instance in threadContext() ensures that.
      GEOSContext_setErrorMessageHandler_r( handle, errorHandler, this );
      GEOSContext_setNoticeMessageHandler_r( handle, noticeHandler, this );
    }
    ~GeosThreadContext() { GEOS_finish_r( handle ); }
  };

  // The context is created the first time a thread gets here. It is returned by reference, so
  // writes to lastError reach the one instance of that thread.
  GeosThreadContext &threadContext()
  {
    thread_local GeosThreadContext ctx;
    return ctx;
  }

  // Frees a geometry with the context of the thread that runs the deleter. It is what lets the
  // operations below return early without any cleanup code.
  struct GeosDeleter
  {
    void operator()( GEOSGeometry *g ) const { if ( g ) GEOSGeom_destroy_r( VlmGeos::context(), g ); }
  };
  using GeosPtr = std::unique_ptr<GEOSGeometry, GeosDeleter>;

  // Copies the vertices into a new sequence that the caller owns, or returns nullptr. Only x, y
  // and, for 3D lines, z are carried over; m is dropped. With close set, the first vertex is
  // repeated at the end if the line does not already end there.
  GEOSCoordSequence *sequenceFromLine( GEOSContextHandle_t ctx, const VlmLineString *line, bool close )
  {
    const int n = line->numPoints();
    const bool hasZ = line->is3D();
    // GEOS refuses a ring whose ends differ. For (0,0), (4,0), (4,3) the total becomes 4 and the
    // last vertex is (0,0) again. Only x and y are compared, so ends that differ just in z count
    // as closed.
    const bool addClosing = close && n > 0 && ( line->xAt( 0 ) != line->xAt( n - 1 ) || line->yAt( 0 ) != line->yAt( n - 1 ) );
    if ( !addClosing )
    {
      // A 2D line with nothing to append can hand over its coordinate arrays in one call. A line
      // with z or with an extra closing vertex goes through the loop below.
      if ( !hasZ )
        return GEOSCoordSeq_copyFromArrays_r( ctx, line->xVector().constData(), line->yVector().constData(), nullptr, nullptr, n );
    }
    const int total = n + ( addClosing ? 1 : 0 );
    GEOSCoordSequence *seq = GEOSCoordSeq_create_r( ctx, total, hasZ ? 3 : 2 );
    if ( !seq )
      return nullptr;
    for ( int i = 0; i < total; ++i )
    {
      // The index n exists only when a closing vertex is added, and it maps back to vertex 0.
      const int j = i < n ? i : 0;
      if ( hasZ )
        GEOSCoordSeq_setXYZ_r( ctx, seq, i, line->xAt( j ), line->yAt( j ), line->zAt( j ) );
      else
        GEOSCoordSeq_setXY_r( ctx, seq, i, line->xAt( j ), line->yAt( j ) );
    }
    return seq;
  }

  // Line strings are read in place; other curves are first turned into a temporary line held by
  // owned, which must stay alive until the vertices have been copied.
  GEOSGeometry *ringFromCurve( GEOSContextHandle_t ctx, const VlmCurve *curve )
  {
    std::unique_ptr<VlmLineString> owned;
    const VlmLineString *line = dynamic_cast<const VlmLineString *>( curve );
    if ( !line )
    {
      owned.reset( curve->curveToLine() );
      line = owned.get();
    }
    // A curve without vertices yields an empty ring instead of nullptr, since convertPolygon()
    // takes nullptr as a failure of the whole polygon.
    if ( !line || line->numPoints() == 0 )
      return GEOSGeom_createLinearRing_r( ctx, GEOSCoordSeq_create_r( ctx, 0, 2 ) );
    GEOSCoordSequence *seq = sequenceFromLine( ctx, line, true );
    // The ring takes ownership of the sequence, so it must not be destroyed here.
    return seq ? GEOSGeom_createLinearRing_r( ctx, seq ) : nullptr;
  }

  GEOSGeometry *convert( GEOSContextHandle_t ctx, const VlmAbstractGeometry *g );

  // Stops at the first vertex with a NaN or infinite x or y and stores it in where, if given.
  // Vertex z values are not looked at.
  bool finiteLine( const VlmLineString *line, VlmPointXY *where )
  {
    const int n = line->numPoints();
    const double *x = line->xVector().constData();
    const double *y = line->yVector().constData();
    for ( int i = 0; i < n; ++i )
    {
      // one test for both: x - x is NaN exactly when x is NaN or infinite
      if ( std::isnan( ( x[i] - x[i] ) + ( y[i] - y[i] ) ) )
      {
        if ( where )
          *where = VlmPointXY( x[i], y[i] );
        return false;
      }
    }
    return true;
  }

  // Walks the geometry down to its points and lines and stops at the first coordinate that is not
  // finite. A null geometry counts as finite, so in asGeos() it passes this test and comes out of
  // convert() as nullptr without a message being set.
  bool finiteGeometry( const VlmAbstractGeometry *g, VlmPointXY *where )
  {
    if ( !g )
      return true;
    if ( const VlmPoint *p = dynamic_cast<const VlmPoint *>( g ) )
    {
      // The empty test comes first because an empty point may hold NaN coordinates and is still
      // acceptable input.
      if ( p->isEmpty() || ( std::isfinite( p->x() ) && std::isfinite( p->y() ) ) )
        return true;
      if ( where )
        *where = VlmPointXY( p->x(), p->y() );
      return false;
    }
    if ( const VlmLineString *l = dynamic_cast<const VlmLineString *>( g ) )
      return finiteLine( l, where );
    // The casts match base classes, so polygon and collection subclasses are covered too, and
    // their rings and parts come back through this function.
    if ( const VlmCurvePolygon *poly = dynamic_cast<const VlmCurvePolygon *>( g ) )
    {
      if ( !finiteGeometry( poly->exteriorRing(), where ) )
        return false;
      for ( int i = 0; i < poly->numInteriorRings(); ++i )
        if ( !finiteGeometry( poly->interiorRing( i ), where ) )
          return false;
      return true;
    }
    if ( const VlmGeometryCollection *c = dynamic_cast<const VlmGeometryCollection *>( g ) )
    {
      for ( int i = 0; i < c->numGeometries(); ++i )
        if ( !finiteGeometry( c->geometryN( i ), where ) )
          return false;
      return true;
    }
    // other curves: their vertices one by one
    VlmVertexId id;
    VlmPoint v;
    while ( g->nextVertex( id, v ) )
    {
      if ( !std::isfinite( v.x() ) || !std::isfinite( v.y() ) )
      {
        if ( where )
          *where = VlmPointXY( v.x(), v.y() );
        return false;
      }
    }
    return true;
  }

  // Returns a polygon owned by the caller, or nullptr if any ring fails; there is no partly
  // converted result.
  GEOSGeometry *convertPolygon( GEOSContextHandle_t ctx, const VlmCurvePolygon *poly )
  {
    if ( !poly->exteriorRing() || poly->isEmpty() )
      return GEOSGeom_createEmptyPolygon_r( ctx );
    GEOSGeometry *shell = ringFromCurve( ctx, poly->exteriorRing() );
    if ( !shell )
      return nullptr;
    const int nHoles = poly->numInteriorRings();
    std::vector<GEOSGeometry *> holes;
    holes.reserve( nHoles );
    for ( int i = 0; i < nHoles; ++i )
    {
      GEOSGeometry *h = ringFromCurve( ctx, poly->interiorRing( i ) );
      if ( !h )
      {
        // GEOS takes over the rings only when the polygon is created. Until then the shell and the
        // holes made so far have to be freed by hand.
        for ( GEOSGeometry *x : holes )
          GEOSGeom_destroy_r( ctx, x );
        GEOSGeom_destroy_r( ctx, shell );
        return nullptr;
      }
      holes.push_back( h );
    }
    // From here the polygon owns the shell and the holes; the vector only held the pointers.
    return GEOSGeom_createPolygon_r( ctx, shell, holes.empty() ? nullptr : holes.data(), static_cast<unsigned int>( holes.size() ) );
  }

  GEOSGeometry *convert( GEOSContextHandle_t ctx, const VlmAbstractGeometry *g )
  {
    if ( !g )
      return nullptr;
    // GEOS receives straight segments only, so curves are approximated first and the result is
    // converted by recursion. The second curve check prevents endless recursion if segmentizing
    // leaves a curve behind. The temporary can go afterwards because the conversion copies its
    // coordinates.
    if ( g->hasCurvedSegments() )
    {
      std::unique_ptr<VlmAbstractGeometry> segmentized( g->segmentize() );
      if ( !segmentized || segmentized->hasCurvedSegments() )
        return nullptr;
      return convert( ctx, segmentized.get() );
    }
    const VlmWkbTypes::Type flat = VlmWkbTypes::flatType( g->wkbType() );
    switch ( flat )
    {
      case VlmWkbTypes::Point:
      {
        const VlmPoint *p = static_cast<const VlmPoint *>( g );
        // NaN in both x and y is the mark of an empty point, and back() produces the same mark for
        // an empty GEOS point.
        if ( std::isnan( p->x() ) && std::isnan( p->y() ) )
          return GEOSGeom_createEmptyPoint_r( ctx );
        if ( p->is3D() )
        {
          GEOSCoordSequence *seq = GEOSCoordSeq_create_r( ctx, 1, 3 );
          GEOSCoordSeq_setXYZ_r( ctx, seq, 0, p->x(), p->y(), p->z() );
          return GEOSGeom_createPoint_r( ctx, seq );
        }
        return GEOSGeom_createPointFromXY_r( ctx, p->x(), p->y() );
      }
      case VlmWkbTypes::LineString:
      {
        const VlmLineString *l = static_cast<const VlmLineString *>( g );
        if ( l->numPoints() == 0 )
          return GEOSGeom_createEmptyLineString_r( ctx );
        GEOSCoordSequence *seq = sequenceFromLine( ctx, l, false );
        return seq ? GEOSGeom_createLineString_r( ctx, seq ) : nullptr;
      }
      case VlmWkbTypes::Polygon:
      case VlmWkbTypes::Triangle:
      case VlmWkbTypes::CurvePolygon:
        // The three types share the ring access of their common base class, so one conversion
        // serves them all.
        return convertPolygon( ctx, static_cast<const VlmCurvePolygon *>( g ) );
      case VlmWkbTypes::MultiPoint:
      case VlmWkbTypes::MultiLineString:
      case VlmWkbTypes::MultiPolygon:
      case VlmWkbTypes::MultiCurve:
      case VlmWkbTypes::MultiSurface:
      case VlmWkbTypes::GeometryCollection:
      {
        const VlmGeometryCollection *c = static_cast<const VlmGeometryCollection *>( g );
        // Curves and surfaces map to the line and polygon collections, as their segments are
        // straight by this point. Whatever is not matched below stays a general collection.
        int type = GEOS_GEOMETRYCOLLECTION;
        if ( flat == VlmWkbTypes::MultiPoint )
          type = GEOS_MULTIPOINT;
        else if ( flat == VlmWkbTypes::MultiLineString || flat == VlmWkbTypes::MultiCurve )
          type = GEOS_MULTILINESTRING;
        else if ( flat == VlmWkbTypes::MultiPolygon || flat == VlmWkbTypes::MultiSurface )
          type = GEOS_MULTIPOLYGON;
        const int n = c->numGeometries();
        // The type is kept for an empty collection, so an empty multipoint does not turn into a
        // general collection.
        if ( n == 0 )
          return GEOSGeom_createEmptyCollection_r( ctx, type );
        std::vector<GEOSGeometry *> parts;
        parts.reserve( n );
        for ( int i = 0; i < n; ++i )
        {
          GEOSGeometry *part = convert( ctx, c->geometryN( i ) );
          if ( !part )
          {
            // One part that cannot be converted fails the whole collection. The earlier parts are
            // still owned here and must be released, whereas after the create call below they
            // belong to GEOS.
            for ( GEOSGeometry *x : parts )
              GEOSGeom_destroy_r( ctx, x );
            return nullptr;
          }
          parts.push_back( part );
        }
        return GEOSGeom_createCollection_r( ctx, type, parts.data(), static_cast<unsigned int>( parts.size() ) );
      }
      default:
        return nullptr;
    }
  }

  // Reads a sequence into new coordinate arrays. Without z the third array stays empty and GEOS is
  // passed a null pointer for it, which makes it skip that ordinate. The caller owns the line and
  // keeps the sequence.
  VlmLineString *lineFromSequence( GEOSContextHandle_t ctx, const GEOSCoordSequence *seq, bool hasZ )
  {
    unsigned int n = 0;
    GEOSCoordSeq_getSize_r( ctx, seq, &n );
    QVector<double> x( static_cast<int>( n ) ), y( static_cast<int>( n ) ), z;
    if ( hasZ )
      z.resize( static_cast<int>( n ) );
    if ( n > 0 )
      GEOSCoordSeq_copyToArrays_r( ctx, seq, x.data(), y.data(), hasZ ? z.data() : nullptr, nullptr );
    return new VlmLineString( x, y, z );
  }

  // Builds an independent copy and leaves g to its owner, which is why callers can free the GEOS
  // result right after this returns. Null input and types not listed give nullptr.
  VlmAbstractGeometry *back( GEOSContextHandle_t ctx, const GEOSGeometry *g )
  {
    if ( !g )
      return nullptr;
    const bool hasZ = GEOSHasZ_r( ctx, g ) == 1;
    switch ( GEOSGeomTypeId_r( ctx, g ) )
    {
      case GEOS_POINT:
      {
        // This must be tested before coordinates are read, since an empty point has no vertex 0.
        // The NaN values let convert() turn the result into an empty GEOS point again.
        if ( GEOSisEmpty_r( ctx, g ) == 1 )
          return new VlmPoint( std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN(), VlmWkbTypes::Point );
        const GEOSCoordSequence *seq = GEOSGeom_getCoordSeq_r( ctx, g );
        double x = 0, y = 0, z = 0;
        GEOSCoordSeq_getXY_r( ctx, seq, 0, &x, &y );
        if ( hasZ )
        {
          GEOSCoordSeq_getZ_r( ctx, seq, 0, &z );
          return new VlmPoint( x, y, z );
        }
        return new VlmPoint( x, y );
      }
      case GEOS_LINESTRING:
      case GEOS_LINEARRING:
        return lineFromSequence( ctx, GEOSGeom_getCoordSeq_r( ctx, g ), hasZ );
      case GEOS_POLYGON:
      {
        VlmPolygon *poly = new VlmPolygon();
        if ( GEOSisEmpty_r( ctx, g ) == 1 )
          return poly;
        // The ring pointers still belong to the GEOS polygon, so they are only read here and not
        // destroyed.
        poly->setExteriorRing( lineFromSequence( ctx, GEOSGeom_getCoordSeq_r( ctx, GEOSGetExteriorRing_r( ctx, g ) ), hasZ ) );
        const int n = GEOSGetNumInteriorRings_r( ctx, g );
        for ( int i = 0; i < n; ++i )
          poly->addInteriorRing( lineFromSequence( ctx, GEOSGeom_getCoordSeq_r( ctx, GEOSGetInteriorRingN_r( ctx, g, i ) ), hasZ ) );
        return poly;
      }
      case GEOS_MULTIPOINT:
      case GEOS_MULTILINESTRING:
      case GEOS_MULTIPOLYGON:
      case GEOS_GEOMETRYCOLLECTION:
      {
        const int type = GEOSGeomTypeId_r( ctx, g );
        VlmGeometryCollection *c = nullptr;
        if ( type == GEOS_MULTIPOINT )
          c = new VlmMultiPoint();
        else if ( type == GEOS_MULTILINESTRING )
          c = new VlmMultiLineString();
        else if ( type == GEOS_MULTIPOLYGON )
          c = new VlmMultiPolygon();
        else
          c = new VlmGeometryCollection();
        const int n = GEOSGetNumGeometries_r( ctx, g );
        c->reserve( n );
        for ( int i = 0; i < n; ++i )
        {
          // Parts are converted one by one, each deciding for itself whether it has z. A part that
          // gives nullptr is left out and the rest are kept.
          VlmAbstractGeometry *part = back( ctx, GEOSGetGeometryN_r( ctx, g, i ) );
          if ( part )
            c->addGeometry( part );
        }
        return c;
      }
      default:
        return nullptr;
    }
  }

  // Call this before anything resets the message of the thread. The caller's string is overwritten
  // even when the message is empty.
  void copyError( QString *errorMsg )
  {
    if ( errorMsg )
      *errorMsg = threadContext().lastError;
  }
}

// The handle belongs to the calling thread and ends with it, so fetch it anew where it is needed
// instead of storing it or passing it to another thread.
GEOSContextHandle_t VlmGeos::context()
{
  return threadContext().handle;
}

QString VlmGeos::lastGeosError()
{
  return threadContext().lastError;
}

// Operations call this first; otherwise a call that fails without a message of its own, such as
// one with a null argument, would report the text of an earlier failure.
void VlmGeos::resetError()
{
  threadContext().lastError.clear();
}

// Returns a new GEOS geometry that the caller must release, or nullptr. The coordinates are
// checked beforehand so that NaN and infinity are refused with a clear message and do not reach
// the GEOS algorithms.
GEOSGeometry *VlmGeos::asGeos( const VlmAbstractGeometry *geometry )
{
  if ( !finiteGeometry( geometry, nullptr ) )
  {
    setError( nonFiniteCoordinateMessage() );
    return nullptr;
  }
  return convert( context(), geometry );
}

// The output where is written only when this returns true; a null geometry returns false.
bool VlmGeos::hasNonFiniteCoordinates( const VlmAbstractGeometry *geometry, VlmPointXY *where )
{
  return !finiteGeometry( geometry, where );
}

QString VlmGeos::nonFiniteCoordinateMessage()
{
  return QObject::tr( "The geometry has a coordinate that is not a finite number" );
}

QString VlmGeos::nonFiniteArgumentMessage( const QString &argument )
{
  return QObject::tr( "The %1 is not a finite number" ).arg( argument );
}

void VlmGeos::setError( const QString &message )
{
  threadContext().lastError = message;
}

void VlmGeos::logError( const QString &message )
{
  if ( !message.isEmpty() )
    VlmMessageLog::logMessage( message, QStringLiteral( "GEOS" ), Velm::Warning );
}

// Ownership is split: the caller gets a new geometry to delete and still has to release the GEOS
// one.
VlmAbstractGeometry *VlmGeos::fromGeos( const GEOSGeometry *geos )
{
  return back( context(), geos );
}

void VlmGeos::destroy( GEOSGeometry *geos )
{
  if ( geos )
    GEOSGeom_destroy_r( context(), geos );
}

void VlmGeos::destroyPrepared( const GEOSPreparedGeometry *prepared )
{
  if ( prepared )
    GEOSPreparedGeom_destroy_r( context(), prepared );
}

// Nothing is converted here; the first operation that needs the GEOS form builds it through
// geos().
VlmGeos::VlmGeos( const VlmAbstractGeometry *geometry )
  : VlmGeometryEngine( geometry )
{
}

VlmGeos::~VlmGeos()
{
  // The prepared geometry refers to the one it was made from, so it has to go first.
  // geometryChanged() keeps the same order.
  destroyPrepared( mPrepared );
  destroy( mGeos );
}

const GEOSGeometry *VlmGeos::geos() const
{
  // Builds the cached form on first use. A failed conversion leaves the cache empty, so the next
  // call tries again and sets its message again, which matters because each operation has just
  // cleared it.
  if ( !mGeos && mGeometry )
    mGeos = asGeos( mGeometry );
  return mGeos;
}

// Drops both cached forms. The plain one comes back on the next use, but the prepared one does
// not: predicates run unprepared until prepareGeometry() is called again.
void VlmGeos::geometryChanged()
{
  destroyPrepared( mPrepared );
  mPrepared = nullptr;
  destroy( mGeos );
  mGeos = nullptr;
}

void VlmGeos::prepareGeometry()
{
  destroyPrepared( mPrepared );
  mPrepared = nullptr;
  mPreparedValid = false;
  if ( const GEOSGeometry *g = geos() )
  {
    mPrepared = GEOSPrepare_r( context(), g );
    // Validity is computed once here so that predicate() need not repeat it per call. A check that
    // fails with an exception returns 2 and counts as invalid.
    mPreparedValid = GEOSisValid_r( context(), g ) == 1;
  }
}

// Evaluates one relation with the prepared form if given, else with the plain one. A false result
// has two meanings, and ok tells them apart: it is true only when GEOS really answered.
bool VlmGeos::relation( Relation r, const GEOSGeometry *a, const GEOSPreparedGeometry *prepared, const GEOSGeometry *b, bool *ok )
{
  if ( ok )
    *ok = false;
  if ( !a || !b )
    return false;
  GEOSContextHandle_t ctx = context();
  // GEOS predicates return 0, 1 or 2 for an exception. Starting at 2 makes a relation that matches
  // no case count as failed, not as a plain "no".
  char res = 2;
  if ( prepared )
  {
    switch ( r )
    {
      case Intersects: res = GEOSPreparedIntersects_r( ctx, prepared, b ); break;
      case Touches: res = GEOSPreparedTouches_r( ctx, prepared, b ); break;
      case Crosses: res = GEOSPreparedCrosses_r( ctx, prepared, b ); break;
      case Within: res = GEOSPreparedWithin_r( ctx, prepared, b ); break;
      case Overlaps: res = GEOSPreparedOverlaps_r( ctx, prepared, b ); break;
      case Contains: res = GEOSPreparedContains_r( ctx, prepared, b ); break;
      case Disjoint: res = GEOSPreparedDisjoint_r( ctx, prepared, b ); break;
      // Equality is computed on the plain geometries even here, which is why a must be passed
      // along with the prepared form.
      case Equals: res = GEOSEquals_r( ctx, a, b ); break;
    }
  }
  else
  {
    switch ( r )
    {
      case Intersects: res = GEOSIntersects_r( ctx, a, b ); break;
      case Touches: res = GEOSTouches_r( ctx, a, b ); break;
      case Crosses: res = GEOSCrosses_r( ctx, a, b ); break;
      case Within: res = GEOSWithin_r( ctx, a, b ); break;
      case Overlaps: res = GEOSOverlaps_r( ctx, a, b ); break;
      case Contains: res = GEOSContains_r( ctx, a, b ); break;
      case Disjoint: res = GEOSDisjoint_r( ctx, a, b ); break;
      case Equals: res = GEOSEquals_r( ctx, a, b ); break;
    }
  }
  if ( res == 2 )
    return false;
  if ( ok )
    *ok = true;
  return res == 1;
}

// Shared path of the named predicates: clear the message, get both GEOS forms, decide whether the
// prepared one may be used, then evaluate. On failure it returns false and fills errorMsg.
bool VlmGeos::predicate( Relation r, const VlmAbstractGeometry *geom, QString *errorMsg ) const
{
  resetError();
  const GEOSGeometry *a = geos();
  if ( !a || !geom )
  {
    copyError( errorMsg );
    return false;
  }
  GeosPtr b( asGeos( geom ) );
  // GEOS's prepared predicates answer on invalid input where the plain ones fail: they are
  // used on valid input only, so that a prepared and a plain engine never contradict each other
  // (points and lines are always valid for GEOS, and geometries whose boxes are apart are
  // decided without their topology: only a polygonal argument that meets the box needs the check)
  const GEOSPreparedGeometry *prepared = mPrepared;
  // A null argument also drops the prepared form; relation() then stops at its own null check and
  // leaves ok false.
  if ( prepared && ( !mPreparedValid || !b ) )
    prepared = nullptr;
  // The cheap tests come first and the validity check, the costly one, last. A point argument has
  // dimension 0 and skips it, and so does a polygon whose box lies apart from the engine's.
  if ( prepared && GEOSGeom_getDimensions_r( context(), b.get() ) == 2 && mGeometry->boundingBox().intersects( geom->boundingBox() )
       && GEOSisValid_r( context(), b.get() ) != 1 )
    prepared = nullptr;
  bool ok = false;
  const bool res = relation( r, a, prepared, b.get(), &ok );
  if ( !ok )
  {
    // Only failures inside GEOS are logged. If the argument could not be converted, the reason
    // goes to errorMsg alone.
    if ( b )
      logError( lastGeosError() );
    copyError( errorMsg );
  }
  return res;
}

bool VlmGeos::intersects( const VlmAbstractGeometry *geom, QString *errorMsg ) const { return predicate( Intersects, geom, errorMsg ); }
bool VlmGeos::touches( const VlmAbstractGeometry *geom, QString *errorMsg ) const { return predicate( Touches, geom, errorMsg ); }
bool VlmGeos::crosses( const VlmAbstractGeometry *geom, QString *errorMsg ) const { return predicate( Crosses, geom, errorMsg ); }
bool VlmGeos::within( const VlmAbstractGeometry *geom, QString *errorMsg ) const { return predicate( Within, geom, errorMsg ); }
bool VlmGeos::overlaps( const VlmAbstractGeometry *geom, QString *errorMsg ) const { return predicate( Overlaps, geom, errorMsg ); }
bool VlmGeos::contains( const VlmAbstractGeometry *geom, QString *errorMsg ) const { return predicate( Contains, geom, errorMsg ); }
// A failure gives false here too, so on error both this and intersects() are false; look at
// errorMsg before treating one as the opposite of the other.
bool VlmGeos::disjoint( const VlmAbstractGeometry *geom, QString *errorMsg ) const { return predicate( Disjoint, geom, errorMsg ); }
bool VlmGeos::isEqual( const VlmAbstractGeometry *geom, QString *errorMsg ) const { return predicate( Equals, geom, errorMsg ); }

// Returns the DE-9IM matrix as nine characters, row by row for interior, boundary and exterior, or
// an empty string on failure.
QString VlmGeos::relate( const VlmAbstractGeometry *geom, QString *errorMsg ) const
{
  resetError();
  const GEOSGeometry *a = geos();
  if ( !a || !geom )
  {
    copyError( errorMsg );
    return QString();
  }
  GeosPtr b( asGeos( geom ) );
  if ( !b )
  {
    copyError( errorMsg );
    return QString();
  }
  GEOSContextHandle_t ctx = context();
  char *m = GEOSRelate_r( ctx, a, b.get() );
  if ( !m )
  {
    logError( lastGeosError() );
    copyError( errorMsg );
    return QString();
  }
  const QString res = QString::fromLatin1( m );
  // The text was allocated by GEOS and has to go back through its own free function, after it has
  // been copied.
  GEOSFree_r( ctx, m );
  return res;
}

// Tests the matrix against a pattern such as T*F**F***, the one for "within". A mismatch and a
// failure both return false, but only a failure brings a message.
bool VlmGeos::relatePattern( const VlmAbstractGeometry *geom, const QString &pattern, QString *errorMsg ) const
{
  resetError();
  const GEOSGeometry *a = geos();
  if ( !a || !geom )
  {
    copyError( errorMsg );
    return false;
  }
  GeosPtr b( asGeos( geom ) );
  if ( !b )
  {
    copyError( errorMsg );
    return false;
  }
  // The temporary byte array lives until the end of this statement, so the pointer stays valid for
  // the whole call.
  const char res = GEOSRelatePattern_r( context(), a, b.get(), pattern.toLatin1().constData() );
  if ( res == 2 )
  {
    logError( lastGeosError() );
    copyError( errorMsg );
    return false;
  }
  return res == 1;
}

// Common body of the four overlay operations, with op as a private code: 0 intersection, 1
// difference, 2 union, and any other value symmetric difference. The caller owns the result;
// nullptr means failure, whereas an empty overlap comes back as an empty geometry.
VlmAbstractGeometry *VlmGeos::overlay( int op, const VlmAbstractGeometry *geom, QString *errorMsg ) const
{
  resetError();
  const GEOSGeometry *a = geos();
  if ( !a || !geom )
  {
    copyError( errorMsg );
    return nullptr;
  }
  GeosPtr b( asGeos( geom ) );
  if ( !b )
  {
    copyError( errorMsg );
    return nullptr;
  }
  GEOSContextHandle_t ctx = context();
  GeosPtr r;
  switch ( op )
  {
    case 0: r.reset( GEOSIntersection_r( ctx, a, b.get() ) ); break;
    case 1: r.reset( GEOSDifference_r( ctx, a, b.get() ) ); break;
    case 2: r.reset( GEOSUnion_r( ctx, a, b.get() ) ); break;
    default: r.reset( GEOSSymDifference_r( ctx, a, b.get() ) ); break;
  }
  if ( !r )
  {
    logError( lastGeosError() );
    copyError( errorMsg );
    return nullptr;
  }
  return fromGeos( r.get() );
}

VlmAbstractGeometry *VlmGeos::intersection( const VlmAbstractGeometry *geom, QString *errorMsg ) const { return overlay( 0, geom, errorMsg ); }
VlmAbstractGeometry *VlmGeos::difference( const VlmAbstractGeometry *geom, QString *errorMsg ) const { return overlay( 1, geom, errorMsg ); }
VlmAbstractGeometry *VlmGeos::combine( const VlmAbstractGeometry *geom, QString *errorMsg ) const { return overlay( 2, geom, errorMsg ); }
VlmAbstractGeometry *VlmGeos::symDifference( const VlmAbstractGeometry *geom, QString *errorMsg ) const { return overlay( 3, geom, errorMsg ); }

// Unites the engine's own geometry with the whole list in a single pass. It converts the geometry
// afresh instead of using the cache, because the collection below takes ownership of its parts.
// Entries that give no GEOS geometry are left out.
VlmAbstractGeometry *VlmGeos::combine( const QVector<VlmAbstractGeometry *> &geomList, QString *errorMsg ) const
{
  resetError();
  GEOSContextHandle_t ctx = context();
  std::vector<GEOSGeometry *> parts;
  if ( mGeometry )
  {
    if ( GEOSGeometry *g = asGeos( mGeometry ) )
      parts.push_back( g );
  }
  for ( const VlmAbstractGeometry *g : geomList )
  {
    if ( GEOSGeometry *x = asGeos( g ) )
      parts.push_back( x );
  }
  if ( parts.empty() )
    return nullptr;
  // The collection now owns the converted parts, so freeing it frees them; the geometries in
  // geomList are not touched.
  GeosPtr coll( GEOSGeom_createCollection_r( ctx, GEOS_GEOMETRYCOLLECTION, parts.data(), static_cast<unsigned int>( parts.size() ) ) );
  if ( !coll )
    return nullptr;
  GeosPtr r( GEOSUnaryUnion_r( ctx, coll.get() ) );
  if ( !r )
  {
    logError( lastGeosError() );
    copyError( errorMsg );
    return nullptr;
  }
  return fromGeos( r.get() );
}

VlmAbstractGeometry *VlmGeos::combine( const QVector<VlmGeometry> &geometries, QString *errorMsg ) const
{
  QVector<VlmAbstractGeometry *> list;
  list.reserve( geometries.size() );
  // Null geometries are skipped. The const_cast only serves the element type of the list, since
  // the overload called below reads its entries as const.
  for ( const VlmGeometry &g : geometries )
    if ( g.constGet() )
      list << const_cast<VlmAbstractGeometry *>( g.constGet() );
  return combine( list, errorMsg );
}

// The distance may be negative, which shrinks polygons: a 10 by 10 square with distance -1 becomes
// 8 by 8. The segment count applies to a quarter circle and passes through a bounding helper
// first.
VlmAbstractGeometry *VlmGeos::buffer( double distance, int segments, QString *errorMsg ) const
{
  resetError();
  // The argument is checked before any conversion work, and setError() puts the reason where
  // copyError() finds it.
  if ( !std::isfinite( distance ) )
  {
    setError( nonFiniteArgumentMessage( QObject::tr( "buffer distance" ) ) );
    copyError( errorMsg );
    return nullptr;
  }
  const GEOSGeometry *a = geos();
  if ( !a )
  {
    copyError( errorMsg );
    return nullptr;
  }
  GeosPtr r( GEOSBuffer_r( context(), a, distance, VlmGeometryAlgorithms::boundedQuadrantSegments( segments ) ) );
  if ( !r )
  {
    copyError( errorMsg );
    return nullptr;
  }
  return fromGeos( r.get() );
}

// The cap and join styles go to GEOS as they are, so callers must use its numeric codes.
VlmAbstractGeometry *VlmGeos::buffer( double distance, int segments, int endCapStyle, int joinStyle, double miterLimit, QString *errorMsg ) const
{
  resetError();
  if ( !std::isfinite( distance ) )
  {
    setError( nonFiniteArgumentMessage( QObject::tr( "buffer distance" ) ) );
    copyError( errorMsg );
    return nullptr;
  }
  const GEOSGeometry *a = geos();
  if ( !a )
  {
    copyError( errorMsg );
    return nullptr;
  }
  GeosPtr r( GEOSBufferWithStyle_r( context(), a, distance, VlmGeometryAlgorithms::boundedQuadrantSegments( segments ), endCapStyle, joinStyle, miterLimit ) );
  if ( !r )
  {
    copyError( errorMsg );
    return nullptr;
  }
  return fromGeos( r.get() );
}

// The sign of the distance selects the side of the line as GEOS defines it: positive to the left
// of its direction, negative to the right.
VlmAbstractGeometry *VlmGeos::offsetCurve( double distance, int segments, int joinStyle, double miterLimit, QString *errorMsg ) const
{
  resetError();
  if ( !std::isfinite( distance ) )
  {
    setError( nonFiniteArgumentMessage( QObject::tr( "offset distance" ) ) );
    copyError( errorMsg );
    return nullptr;
  }
  const GEOSGeometry *a = geos();
  if ( !a )
  {
    copyError( errorMsg );
    return nullptr;
  }
  GeosPtr r( GEOSOffsetCurve_r( context(), a, distance, VlmGeometryAlgorithms::boundedQuadrantSegments( segments ), joinStyle, miterLimit ) );
  if ( !r )
  {
    copyError( errorMsg );
    return nullptr;
  }
  return fromGeos( r.get() );
}

VlmAbstractGeometry *VlmGeos::simplify( double tolerance, QString *errorMsg ) const
{
  resetError();
  if ( !std::isfinite( tolerance ) )
  {
    setError( nonFiniteArgumentMessage( QObject::tr( "tolerance" ) ) );
    copyError( errorMsg );
    return nullptr;
  }
  const GEOSGeometry *a = geos();
  if ( !a )
  {
    copyError( errorMsg );
    return nullptr;
  }
  // This variant keeps the topology, so a valid polygon does not collapse or cross itself at a
  // large tolerance as it might with plain Douglas-Peucker.
  GeosPtr r( GEOSTopologyPreserveSimplify_r( context(), a, tolerance ) );
  if ( !r )
  {
    copyError( errorMsg );
    return nullptr;
  }
  return fromGeos( r.get() );
}

// The distance is measured along the line from its start, in the units of the coordinates: 3 on a
// line from (0,0) to (10,0) gives the point (3,0).
VlmAbstractGeometry *VlmGeos::interpolate( double distance, QString *errorMsg ) const
{
  resetError();
  if ( !std::isfinite( distance ) )
  {
    setError( nonFiniteArgumentMessage( QObject::tr( "distance" ) ) );
    copyError( errorMsg );
    return nullptr;
  }
  const GEOSGeometry *a = geos();
  if ( !a )
  {
    copyError( errorMsg );
    return nullptr;
  }
  GeosPtr r( GEOSInterpolate_r( context(), a, distance ) );
  if ( !r )
  {
    copyError( errorMsg );
    return nullptr;
  }
  return fromGeos( r.get() );
}

VlmAbstractGeometry *VlmGeos::envelope( QString *errorMsg ) const
{
  resetError();
  const GEOSGeometry *a = geos();
  if ( !a )
  {
    copyError( errorMsg );
    return nullptr;
  }
  GeosPtr r( GEOSEnvelope_r( context(), a ) );
  if ( !r )
  {
    copyError( errorMsg );
    return nullptr;
  }
  return fromGeos( r.get() );
}

VlmAbstractGeometry *VlmGeos::convexHull( QString *errorMsg ) const
{
  resetError();
  const GEOSGeometry *a = geos();
  if ( !a )
  {
    copyError( errorMsg );
    return nullptr;
  }
  GeosPtr r( GEOSConvexHull_r( context(), a ) );
  if ( !r )
  {
    copyError( errorMsg );
    return nullptr;
  }
  return fromGeos( r.get() );
}

// Takes ownership of g in every case and turns it into a point that the caller owns. An empty
// result, such as the centroid of an empty polygon, gives nullptr with no message.
static VlmPoint *pointResult( GEOSGeometry *g, QString *errorMsg )
{
  GeosPtr r( g );
  if ( !r )
  {
    copyError( errorMsg );
    return nullptr;
  }
  if ( GEOSisEmpty_r( VlmGeos::context(), r.get() ) == 1 )
    return nullptr;
  VlmAbstractGeometry *p = VlmGeos::fromGeos( r.get() );
  // If the result is some other geometry the cast yields nullptr, and the converted object must be
  // deleted here because nobody else holds it.
  VlmPoint *pt = dynamic_cast<VlmPoint *>( p );
  if ( !pt )
    delete p;
  return pt;
}

VlmPoint *VlmGeos::centroid( QString *errorMsg ) const
{
  resetError();
  const GEOSGeometry *a = geos();
  if ( !a )
  {
    copyError( errorMsg );
    return nullptr;
  }
  return pointResult( GEOSGetCentroid_r( context(), a ), errorMsg );
}

VlmPoint *VlmGeos::pointOnSurface( QString *errorMsg ) const
{
  resetError();
  const GEOSGeometry *a = geos();
  if ( !a )
  {
    copyError( errorMsg );
    return nullptr;
  }
  return pointResult( GEOSPointOnSurface_r( context(), a ), errorMsg );
}

// A real distance is zero or more, so -1 can stand for failure. Touching or overlapping geometries
// give 0.
double VlmGeos::distance( const VlmAbstractGeometry *geom, QString *errorMsg ) const
{
  resetError();
  const GEOSGeometry *a = geos();
  if ( !a || !geom )
  {
    copyError( errorMsg );
    return -1;
  }
  GeosPtr b( asGeos( geom ) );
  if ( !b )
  {
    copyError( errorMsg );
    return -1;
  }
  double d = -1;
  if ( GEOSDistance_r( context(), a, b.get(), &d ) != 1 )
  {
    copyError( errorMsg );
    return -1;
  }
  return d;
}

double VlmGeos::area( QString *errorMsg ) const
{
  resetError();
  const GEOSGeometry *a = geos();
  if ( !a )
  {
    copyError( errorMsg );
    return -1;
  }
  double v = -1;
  if ( GEOSArea_r( context(), a, &v ) != 1 )
  {
    copyError( errorMsg );
    return -1;
  }
  return v;
}

// For polygons this is the perimeter, holes included: 40 for a 10 by 10 square. A return of -1
// means failure.
double VlmGeos::length( QString *errorMsg ) const
{
  resetError();
  const GEOSGeometry *a = geos();
  if ( !a )
  {
    copyError( errorMsg );
    return -1;
  }
  double v = -1;
  if ( GEOSLength_r( context(), a, &v ) != 1 )
  {
    copyError( errorMsg );
    return -1;
  }
  return v;
}

// Here errorMsg is filled for an invalid geometry too, with the reason GEOS gives, and not just
// when the check could not run.
bool VlmGeos::isValid( QString *errorMsg ) const
{
  resetError();
  const GEOSGeometry *a = geos();
  if ( !a )
  {
    copyError( errorMsg );
    return false;
  }
  GEOSContextHandle_t ctx = context();
  char *reason = nullptr;
  GEOSGeometry *location = nullptr;
  const char res = GEOSisValidDetail_r( ctx, a, 0, &reason, &location );
  // There is no reason text when GEOS itself failed, so the last error of the thread is used in
  // its place.
  if ( res != 1 && errorMsg )
    *errorMsg = reason ? QString::fromUtf8( reason ) : lastGeosError();
  if ( reason )
    GEOSFree_r( ctx, reason );
  // The location of the problem is not used, but GEOS allocated it and it must still be released.
  if ( location )
    GEOSGeom_destroy_r( ctx, location );
  return res == 1;
}

bool VlmGeos::isEmpty( QString *errorMsg ) const
{
  resetError();
  const GEOSGeometry *a = geos();
  if ( !a )
  {
    copyError( errorMsg );
    // An engine without a usable GEOS geometry counts as empty; a message in errorMsg tells a
    // failed conversion from a truly empty geometry.
    return true;
  }
  const char res = GEOSisEmpty_r( context(), a );
  if ( res == 2 )
    copyError( errorMsg );
  return res == 1;
}

bool VlmGeos::isSimple( QString *errorMsg ) const
{
  resetError();
  const GEOSGeometry *a = geos();
  if ( !a )
  {
    copyError( errorMsg );
    return false;
  }
  const char res = GEOSisSimple_r( context(), a );
  if ( res == 2 )
    copyError( errorMsg );
  return res == 1;
}

VlmGeometryEngine::EngineOperationResult VlmGeos::splitGeometry( const VlmLineString &splitLine, QVector<VlmGeometry> &newGeometries, bool topological,
                                                                 QVector<VlmPoint> &topologyTestPoints, QString *errorMsg ) const
{
  resetError();
  Q_UNUSED( topological )
  const GEOSGeometry *a = geos();
  if ( !a )
  {
    copyError( errorMsg );
    return InvalidBaseGeometry;
  }
  GEOSContextHandle_t ctx = context();
  // The dimension selects the method: 0 cannot be split, 1 is cut by a difference, and 2 is
  // rebuilt from the faces of its linework.
  const int dim = GEOSGeom_getDimensions_r( ctx, a );
  if ( dim == 0 )
    return SplitCannotSplitPoint;
  GeosPtr blade( asGeos( &splitLine ) );
  if ( !blade )
    return InvalidInput;
  if ( GEOSIntersects_r( ctx, a, blade.get() ) != 1 )
    return NothingHappened;

  // The crossings of the blade with the geometry are the points that a topological editor
  // must add to the neighbouring features.
  if ( topological )
  {
    // For polygons the crossings lie on the outline, for lines on the line itself. The clone is
    // needed because boundary frees what it holds, while a is the engine's cache.
    GeosPtr boundary( dim == 2 ? GEOSBoundary_r( ctx, a ) : GEOSGeom_clone_r( ctx, a ) );
    GeosPtr cross( boundary ? GEOSIntersection_r( ctx, boundary.get(), blade.get() ) : nullptr );
    if ( cross )
    {
      std::unique_ptr<VlmAbstractGeometry> pts( fromGeos( cross.get() ) );
      if ( pts )
      {
        VlmVertexId id;
        VlmPoint p;
        // Points are appended, so whatever the caller already had in the list stays.
        while ( pts->nextVertex( id, p ) )
          topologyTestPoints << p;
      }
    }
  }

  GeosPtr pieces;
  if ( dim == 1 )
  {
    GeosPtr diff( GEOSDifference_r( ctx, a, blade.get() ) );
    pieces.reset( diff ? GEOSLineMerge_r( ctx, diff.get() ) : nullptr );
    // The difference cuts the line at the crossing, but merging joins pieces that meet end to end.
    // Cutting (0,0)-(10,0) at x = 5 gives two pieces that merge back into one line; in that case
    // the unmerged difference is used, or the cut would be lost.
    if ( pieces && GEOSGeomTypeId_r( ctx, pieces.get() ) == GEOS_LINESTRING )
      pieces.reset( diff.release() );
  }
  else
  {
    // Polygonize the noded union of the boundary and the blade, keep the faces inside the input.
    GeosPtr boundary( GEOSBoundary_r( ctx, a ) );
    // The union splits the lines where they cross, which polygonizing requires. A 10 by 10 square
    // cut by a blade at x = 5 from y = -1 to 11 gives two 5 by 10 faces, and the blade ends
    // sticking out belong to no face.
    GeosPtr noded( boundary ? GEOSUnion_r( ctx, boundary.get(), blade.get() ) : nullptr );
    if ( !noded )
    {
      copyError( errorMsg );
      return NodedGeometryError;
    }
    const GEOSGeometry *arr[1] = { noded.get() };
    GeosPtr faces( GEOSPolygonize_r( ctx, arr, 1 ) );
    if ( !faces )
    {
      copyError( errorMsg );
      return EngineError;
    }
    std::vector<GEOSGeometry *> keep;
    const int n = GEOSGetNumGeometries_r( ctx, faces.get() );
    for ( int i = 0; i < n; ++i )
    {
      const GEOSGeometry *f = GEOSGetGeometryN_r( ctx, faces.get(), i );
      GeosPtr inner( GEOSPointOnSurface_r( ctx, f ) );
      // Polygonizing also returns a face for a hole, and its inner point is not contained in the
      // input, so it is dropped. Faces are cloned because the originals belong to the collection
      // in faces.
      if ( inner && GEOSContains_r( ctx, a, inner.get() ) == 1 )
        keep.push_back( GEOSGeom_clone_r( ctx, f ) );
    }
    // The new collection owns the clones. With nothing kept it is empty and the count test below
    // ends the split.
    pieces.reset( GEOSGeom_createCollection_r( ctx, GEOS_GEOMETRYCOLLECTION, keep.data(), static_cast<unsigned int>( keep.size() ) ) );
  }
  if ( !pieces )
  {
    copyError( errorMsg );
    return EngineError;
  }
  const int n = GEOSGetNumGeometries_r( ctx, pieces.get() );
  // One piece means the blade touched the geometry or ended inside it without dividing it. The
  // caller's newGeometries is still unchanged at this point.
  if ( n <= 1 )
    return NothingHappened;
  // The first piece replaces the input (the caller keeps it), the others are new.
  newGeometries.clear();
  for ( int i = 0; i < n; ++i )
    newGeometries << VlmGeometry( fromGeos( GEOSGetGeometryN_r( ctx, pieces.get(), i ) ) );
  return Success;
}

// The helpers from here on work on raw GEOS geometries: they leave the input to its owner, return
// nullptr for null input or on failure, and hand back a new geometry to release with destroy().
GEOSGeometry *VlmGeos::makeValid( const GEOSGeometry *g )
{
  return g ? GEOSMakeValid_r( context(), g ) : nullptr;
}

// With edgesOnly the result is a multilinestring of the edges, otherwise a collection of
// triangles.
GEOSGeometry *VlmGeos::delaunay( const GEOSGeometry *g, double tolerance, bool edgesOnly )
{
  return g ? GEOSDelaunayTriangulation_r( context(), g, tolerance, edgesOnly ? 1 : 0 ) : nullptr;
}

// The extent may be null; GEOS then derives the diagram's extent from the sites alone.
GEOSGeometry *VlmGeos::voronoi( const GEOSGeometry *g, const GEOSGeometry *extent, double tolerance, bool edgesOnly )
{
  return g ? GEOSVoronoiDiagram_r( context(), g, extent, tolerance, edgesOnly ? 1 : 0 ) : nullptr;
}

// Lines are joined where exactly two ends meet; a node shared by three or more lines stays a
// break.
GEOSGeometry *VlmGeos::mergeLines( const GEOSGeometry *g )
{
  return g ? GEOSLineMerge_r( context(), g ) : nullptr;
}
