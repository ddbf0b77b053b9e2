/*
 * Implements a surface bounded by one exterior ring and any number of holes, each of which may be
 * any curve. The polygon owns its rings and mostly forwards work to them: a vertex id selects the
 * ring, and the ring sees itself as ring 0 of part 0. Ring 0 is the exterior and ring i + 1 is the
 * hole at index i. Z and M follow the exterior ring, and added holes are converted to match.
 * Changes drop the cached extent through clearCache(). Outputs that know only straight lines, such
 * as GML and JSON, work on segmentized copies.
 */
#include "vlmcurvepolygon.h"
#include "vlmpolygon.h"
#include "vlmlinestring.h"
#include "vlmmulticurve.h"
#include "vlmconstwkbptr.h"
#include "vlmgeometryformat_p.h"
#include "vlmgeometryfactory_p.h"

#include <QPainter>
#include <QPainterPath>

using namespace VlmGeometryFormat;

VlmCurvePolygon::VlmCurvePolygon()
{
  mWkbType = VlmWkbTypes::CurvePolygon;
}

// Deep copy: each polygon owns its rings, the exterior through a smart pointer and the holes as
// raw pointers that the destructor deletes.
VlmCurvePolygon::VlmCurvePolygon( const VlmCurvePolygon &other )
  : VlmSurface( other )
{
  if ( other.mExteriorRing )
    mExteriorRing.reset( other.mExteriorRing->clone() );
  for ( const VlmCurve *r : other.mInteriorRings )
    if ( VlmCurve *c = r->clone() )
      mInteriorRings << c;
}

VlmCurvePolygon &VlmCurvePolygon::operator=( const VlmCurvePolygon &other )
{
  // Assigning to itself would delete the holes before they are cloned.
  if ( &other != this )
  {
    clearCache();
    VlmSurface::operator=( other );
    mExteriorRing.reset( other.mExteriorRing ? other.mExteriorRing->clone() : nullptr );
    qDeleteAll( mInteriorRings );
    mInteriorRings.clear();
    for ( const VlmCurve *r : other.mInteriorRings )
      if ( VlmCurve *c = r->clone() )
        mInteriorRings << c;
  }
  return *this;
}

VlmCurvePolygon::~VlmCurvePolygon()
{
  qDeleteAll( mInteriorRings );
}

// The type must match exactly, so polygons that differ only in having Z are unequal. Rings are
// compared in order and vertex by vertex, so the same shape starting at another vertex differs.
bool VlmCurvePolygon::operator==( const VlmAbstractGeometry &other ) const
{
  const VlmCurvePolygon *o = dynamic_cast<const VlmCurvePolygon *>( &other );
  if ( !o || o->wkbType() != mWkbType || o->numInteriorRings() != numInteriorRings() )
    return false;
  if ( !mExteriorRing != !o->mExteriorRing )
    return false;
  if ( mExteriorRing && *mExteriorRing != *o->mExteriorRing )
    return false;
  for ( int i = 0; i < mInteriorRings.size(); ++i )
    if ( *mInteriorRings.at( i ) != *o->mInteriorRings.at( i ) )
      return false;
  return true;
}

bool VlmCurvePolygon::operator!=( const VlmAbstractGeometry &other ) const
{
  return !operator==( other );
}

// Takes ownership of the ring and deletes the previous one; null leaves the polygon without an
// exterior. The polygon takes over the Z and M of the new ring but keeps its flat type.
void VlmCurvePolygon::setExteriorRing( VlmCurve *ring )
{
  clearCache();
  mExteriorRing.reset( ring );
  if ( ring )
  {
    mWkbType = VlmWkbTypes::zmType( VlmWkbTypes::flatType( mWkbType ), ring->is3D(), ring->isMeasure() );
    // interior rings follow the dimensions of the exterior ring
    for ( VlmCurve *r : mInteriorRings )
    {
      if ( is3D() ) r->addZValue(); else r->dropZValue();
      if ( isMeasure() ) r->addMValue(); else r->dropMValue();
    }
  }
}

// Takes ownership. The ring is changed in place to the dimensions of the polygon, so the exterior
// should be set first: setting it later converts the holes once more.
void VlmCurvePolygon::addInteriorRing( VlmCurve *ring )
{
  if ( !ring )
    return;
  clearCache();
  if ( is3D() ) ring->addZValue(); else ring->dropZValue();
  if ( isMeasure() ) ring->addMValue(); else ring->dropMValue();
  mInteriorRings << ring;
}

// Takes ownership of the given rings. The current holes are deleted first, so none of them may be
// among the new ones.
void VlmCurvePolygon::setInteriorRings( const QVector< VlmCurve * > &rings )
{
  qDeleteAll( mInteriorRings );
  mInteriorRings.clear();
  // through the virtual addInteriorRing, so that a polygon or triangle applies its own rule
  for ( VlmCurve *ring : rings )
    addInteriorRing( ring );
  clearCache();
}

bool VlmCurvePolygon::removeInteriorRing( int ringIndex )
{
  VlmCurve *r = takeInteriorRing( ringIndex );
  delete r;
  return r != nullptr;
}

// Ownership passes to the caller. The index counts holes only, so ring 1 of a vertex id is index 0
// here.
VlmCurve *VlmCurvePolygon::takeInteriorRing( int ringIndex )
{
  if ( ringIndex < 0 || ringIndex >= mInteriorRings.size() )
    return nullptr;
  clearCache();
  return mInteriorRings.takeAt( ringIndex );
}

// Ownership passes to the caller. The holes stay behind, but ringCount() is 0 until a new exterior
// is set.
VlmCurve *VlmCurvePolygon::takeExteriorRing()
{
  clearCache();
  return mExteriorRing.release();
}

void VlmCurvePolygon::removeInteriorRings( double minimumAllowedArea )
{
  // Backwards, so that removing a ring does not shift those still to be visited.
  for ( int i = mInteriorRings.size() - 1; i >= 0; --i )
  {
    if ( minimumAllowedArea < 0 )
      delete mInteriorRings.takeAt( i );
    else
    {
      // The signed area depends on the ring's direction, hence the absolute value. With a limit of
      // 10, a hole of area -6 goes and one of exactly 10 stays.
      double a = 0;
      mInteriorRings.at( i )->sumUpArea( a );
      if ( std::fabs( a ) < minimumAllowedArea )
        delete mInteriorRings.takeAt( i );
    }
  }
  clearCache();
}

VlmCurvePolygon *VlmCurvePolygon::clone() const
{
  return new VlmCurvePolygon( *this );
}

void VlmCurvePolygon::clear()
{
  clearCache();
  mExteriorRing.reset();
  qDeleteAll( mInteriorRings );
  mInteriorRings.clear();
  mWkbType = VlmWkbTypes::flatType( mWkbType );
}

VlmAbstractGeometry *VlmCurvePolygon::boundary() const
{
  if ( !mExteriorRing )
    return nullptr;
  // Without holes the boundary is a single curve, otherwise a multi curve with the exterior first.
  // The caller owns the result in both cases.
  if ( mInteriorRings.isEmpty() )
    return mExteriorRing->clone();
  VlmMultiCurve *multi = new VlmMultiCurve();
  multi->addGeometry( mExteriorRing->clone() );
  for ( const VlmCurve *r : mInteriorRings )
    multi->addGeometry( r->clone() );
  return multi;
}

// Reads into local variables first, so a failure leaves the polygon as it was and the read
// position back at the start.
bool VlmCurvePolygon::fromWkb( VlmConstWkbPtr &wkb )
{
  const unsigned char *start = wkb.position();
  VlmWkbTypes::Type type;
  quint32 count = 0;
  if ( !wkb.readHeader( type ) || VlmWkbTypes::flatType( type ) != VlmWkbTypes::flatType( mWkbType ) || !wkb.readUInt32( count ) )
  {
    wkb.setPosition( start );
    return false;
  }
  // every ring needs at least a header and a count
  if ( static_cast<quint64>( count ) * 9 > static_cast<quint64>( wkb.remaining() ) )
  {
    // Nine bytes are one for the byte order, four for the type and four for the count. A claimed
    // count of 1000 needs at least 9000 bytes left, so a corrupt count is refused before the loop.
    wkb.setPosition( start );
    return false;
  }
  std::unique_ptr<VlmCurve> exterior;
  QVector<VlmCurve *> interior;
  bool ok = true;
  for ( quint32 i = 0; i < count && ok; ++i )
  {
    const unsigned char *ringStart = wkb.position();
    VlmWkbTypes::Type ringType;
    if ( !wkb.readHeader( ringType ) )
    {
      ok = false;
      break;
    }
    // The header was read only to learn the class to create; the ring's own fromWkb() reads it
    // again.
    wkb.setPosition( ringStart );
    std::unique_ptr<VlmAbstractGeometry> g( VlmGeometryFactory::create( ringType ) );
    VlmCurve *c = dynamic_cast<VlmCurve *>( g.get() );
    if ( !c || !c->fromWkb( wkb ) )
    {
      ok = false;
      break;
    }
    g.release();
    if ( !exterior )
      exterior.reset( c );
    else
      interior << c;
  }
  if ( !ok )
  {
    qDeleteAll( interior );
    wkb.setPosition( start );
    return false;
  }
  // Deletes the old holes, which the assignment below would otherwise leak. It also resets the
  // type, so the type is set afterwards.
  clear();
  mWkbType = type;
  mExteriorRing = std::move( exterior );
  mInteriorRings = interior;
  return true;
}

// Reads the parenthesised ring list that follows the type name. The old holes are not deleted
// here, so the polygon must be cleared before, as fromWkt() does.
bool VlmCurvePolygon::readWktRings( const QByteArray &text, bool hasZ, bool hasM, bool typeGiven )
{
  WktCursor c{ text.constData(), text.constData() + text.size() };
  std::unique_ptr<VlmCurve> exterior;
  QVector<VlmCurve *> interior;
  auto fail = [&]() { qDeleteAll( interior ); return false; };
  if ( !c.accept( '(' ) )
    return false;
  if ( c.accept( ')' ) )
  {
    mExteriorRing.reset();
    return c.atEnd();
  }
  for ( ;; )
  {
    c.skipWs();
    VlmCurve *ring = nullptr;
    if ( c.p < c.end && *c.p == '(' )
    {
      ++c.p;
      VlmLineString *ls = new VlmLineString();
      if ( !ls->readWktPoints( c, hasZ, hasM, typeGiven ) )
      {
        delete ls;
        return fail();
      }
      ring = ls;
    }
    else
    {
      // A ring that does not start with a parenthesis carries its own type name, so its text is
      // cut out and parsed as a geometry of its own. Anything that is not a curve is refused.
      const char *e = c.itemEnd();
      const QString sub = QString::fromLatin1( c.p, static_cast<int>( e - c.p ) );
      VlmAbstractGeometry *g = VlmGeometryFactory::fromWkt( sub );
      ring = dynamic_cast<VlmCurve *>( g );
      if ( !ring )
      {
        delete g;
        return fail();
      }
      c.p = e;
    }
    if ( !exterior )
      exterior.reset( ring );
    else
      interior << ring;
    if ( c.accept( ',' ) )
      continue;
    if ( c.accept( ')' ) )
      break;
    return fail();
  }
  if ( !c.atEnd() )
    return fail();
  // The dimensions of the parsed exterior ring replace those passed in, and each hole must agree
  // with them. The loop is left only after a ring was read, so exterior is not null.
  hasZ = exterior->is3D();
  hasM = exterior->isMeasure();
  for ( VlmCurve *r : interior )
    if ( r->is3D() != hasZ || r->isMeasure() != hasM )
      return fail();
  mExteriorRing = std::move( exterior );
  mInteriorRings = interior;
  mWkbType = VlmWkbTypes::zmType( mWkbType, hasZ, hasM );
  return true;
}

bool VlmCurvePolygon::fromWkt( const QString &wkt )
{
  const VlmWkbTypes::Type flat = VlmWkbTypes::flatType( mWkbType );
  // Unlike fromWkb(), this clears the polygon first, so a failed parse does not keep the previous
  // rings.
  clear();
  const QByteArray text = wkt.toLatin1();
  WktCursor c{ text.constData(), text.constData() + text.size() };
  QByteArray name;
  bool z, m, empty;
  if ( !readHeader( c, name, z, m, empty ) || typeForName( name ) != flat )
    return false;
  mWkbType = VlmWkbTypes::zmType( flat, z, m );
  if ( empty )
    return c.atEnd();
  if ( !readWktRings( QByteArray( c.p, static_cast<int>( c.end - c.p ) ), z, m, z || m ) )
  {
    clear();
    return false;
  }
  return true;
}

QByteArray VlmCurvePolygon::asWkb() const
{
  QByteArray out;
  appendWkbHeader( out, mWkbType );
  appendUInt32( out, static_cast<quint32>( ringCount() ) );
  if ( mExteriorRing )
    out += mExteriorRing->asWkb();
  for ( const VlmCurve *r : mInteriorRings )
    out += r->asWkb();
  return out;
}

void VlmCurvePolygon::appendWktRings( QString &out, int precision, bool bareLineRings ) const
{
  Q_UNUSED( bareLineRings )
  // Line string rings are written as bare point lists straight into the text; other curves
  // with their type name.
  auto appendRing = [&]( const VlmCurve *r )
  {
    if ( const VlmLineString *ls = dynamic_cast<const VlmLineString *>( r ) )
      ls->appendWktPoints( out, precision, false );
    else
      out += r->asWkt( precision );
  };
  if ( !mExteriorRing )
  {
    out += QLatin1String( " EMPTY" );
    return;
  }
  out += QLatin1String( " (" );
  appendRing( mExteriorRing.get() );
  for ( const VlmCurve *r : mInteriorRings )
  {
    out += QLatin1String( ", " );
    appendRing( r );
  }
  out += ')';
}

QString VlmCurvePolygon::asWkt( int precision ) const
{
  QString s = wktTypeStr();
  appendWktRings( s, precision, false );
  return s;
}

static QString qualified( const QString &ns, const QString &name )
{
  return ns.isEmpty() ? name : ns + ':' + name;
}

QDomElement VlmCurvePolygon::asGml2( QDomDocument &doc, int precision, const QString &ns, AxisOrder axisOrder ) const
{
  QDomElement poly = doc.createElement( qualified( ns, QStringLiteral( "Polygon" ) ) );
  if ( !mExteriorRing )
    return poly;
  auto addRing = [&]( const VlmCurve *ring, const QString &tag )
  {
    // A LinearRing holds straight segments only, so the ring is written from its segmentized copy,
    // which this pointer frees.
    std::unique_ptr<VlmLineString> ls( ring->curveToLine() );
    if ( !ls )
      return;
    QDomElement boundary = doc.createElement( qualified( ns, tag ) );
    QDomElement lr = doc.createElement( qualified( ns, QStringLiteral( "LinearRing" ) ) );
    QDomElement coords = doc.createElement( qualified( ns, QStringLiteral( "coordinates" ) ) );
    coords.setAttribute( QStringLiteral( "cs" ), QStringLiteral( "," ) );
    coords.setAttribute( QStringLiteral( "ts" ), QStringLiteral( " " ) );
    coords.appendChild( doc.createTextNode( ls->gmlCoordinates( precision, false, axisOrder ) ) );
    lr.appendChild( coords );
    boundary.appendChild( lr );
    poly.appendChild( boundary );
  };
  addRing( mExteriorRing.get(), QStringLiteral( "outerBoundaryIs" ) );
  for ( const VlmCurve *r : mInteriorRings )
    addRing( r, QStringLiteral( "innerBoundaryIs" ) );
  return poly;
}

QDomElement VlmCurvePolygon::asGml3( QDomDocument &doc, int precision, const QString &ns, AxisOrder axisOrder ) const
{
  QDomElement poly = doc.createElement( qualified( ns, QStringLiteral( "Polygon" ) ) );
  if ( !mExteriorRing )
    return poly;
  auto addRing = [&]( const VlmCurve *ring, const QString &tag )
  {
    std::unique_ptr<VlmLineString> ls( ring->curveToLine() );
    if ( !ls )
      return;
    QDomElement boundary = doc.createElement( qualified( ns, tag ) );
    QDomElement lr = doc.createElement( qualified( ns, QStringLiteral( "LinearRing" ) ) );
    QDomElement pos = doc.createElement( qualified( ns, QStringLiteral( "posList" ) ) );
    // The list has no separators between points, so readers need the dimension to group the
    // numbers: six numbers are two points in 3D and three in 2D.
    pos.setAttribute( QStringLiteral( "srsDimension" ), is3D() ? 3 : 2 );
    pos.appendChild( doc.createTextNode( ls->gmlCoordinates( precision, true, axisOrder ) ) );
    lr.appendChild( pos );
    boundary.appendChild( lr );
    poly.appendChild( boundary );
  };
  addRing( mExteriorRing.get(), QStringLiteral( "exterior" ) );
  for ( const VlmCurve *r : mInteriorRings )
    addRing( r, QStringLiteral( "interior" ) );
  return poly;
}

QString VlmCurvePolygon::asJson( int precision ) const
{
  QString s = QStringLiteral( "{\"type\": \"Polygon\", \"coordinates\": [" );
  bool first = true;
  auto add = [&]( const VlmCurve *r )
  {
    std::unique_ptr<VlmLineString> ls( r->curveToLine() );
    if ( !ls )
      return;
    // A ring that yields no line is skipped above, so the comma depends on what has been written,
    // not on the ring's index.
    if ( !first )
      s += QLatin1String( ", " );
    first = false;
    ls->appendJsonPoints( s, precision );
  };
  if ( mExteriorRing )
    add( mExteriorRing.get() );
  for ( const VlmCurve *r : mInteriorRings )
    add( r );
  s += QLatin1String( "]}" );
  return s;
}

void VlmCurvePolygon::transform( const QTransform &t, double zTranslate, double zScale, double mTranslate, double mScale )
{
  clearCache();
  if ( mExteriorRing )
    mExteriorRing->transform( t, zTranslate, zScale, mTranslate, mScale );
  for ( VlmCurve *r : mInteriorRings )
    r->transform( t, zTranslate, zScale, mTranslate, mScale );
}

void VlmCurvePolygon::draw( QPainter &p ) const
{
  if ( !mExteriorRing )
    return;
  // All rings go into one path that is drawn once. With the odd-even fill rule that QPainterPath
  // uses by default, a point in a hole lies inside two outlines and stays unfilled.
  QPainterPath path;
  mExteriorRing->addToPainterPath( path );
  for ( const VlmCurve *r : mInteriorRings )
  {
    QPainterPath ringPath;
    r->addToPainterPath( ringPath );
    path.addPath( ringPath );
  }
  p.drawPath( path );
}

int VlmCurvePolygon::vertexNumberFromVertexId( VlmVertexId id ) const
{
  if ( id.part != 0 || !ringAt( id.ring ) )
    return -1;
  // Vertices are numbered through all rings in order: with 5 points in the exterior, vertex 2 of
  // ring 1 is number 7.
  int n = 0;
  for ( int r = 0; r < id.ring; ++r )
    n += ringAt( r )->numPoints();
  const int inRing = ringAt( id.ring )->vertexNumberFromVertexId( VlmVertexId( 0, 0, id.vertex ) );
  return inRing < 0 ? -1 : n + inRing;
}

// Walks the rings in order. A negative part or ring starts at the exterior, and when a ring is
// finished the search goes on with the first vertex of the next, skipping rings that yield none.
// After the end id points past the last ring, so further calls return false as well.
bool VlmCurvePolygon::nextVertex( VlmVertexId &id, VlmPoint &vertex ) const
{
  if ( !mExteriorRing )
    return false;
  if ( id.ring < 0 || id.part < 0 )
  {
    id.part = 0;
    id.ring = 0;
    id.vertex = -1;
  }
  while ( VlmCurve *ring = ringAt( id.ring ) )
  {
    VlmVertexId inner( 0, 0, id.vertex );
    if ( ring->nextVertex( inner, vertex ) )
    {
      id.vertex = inner.vertex;
      id.type = inner.type;
      return true;
    }
    ++id.ring;
    id.vertex = -1;
  }
  return false;
}

void VlmCurvePolygon::adjacentVertices( VlmVertexId vertex, VlmVertexId &previousVertex, VlmVertexId &nextVertex ) const
{
  const VlmCurve *ring = vertex.part == 0 ? ringAt( vertex.ring ) : nullptr;
  if ( !ring )
  {
    previousVertex = VlmVertexId();
    nextVertex = VlmVertexId();
    return;
  }
  ring->adjacentVertices( vertex, previousVertex, nextVertex );
}

VlmCoordinateSequence VlmCurvePolygon::coordinateSequence() const
{
  VlmRingSequence rings;
  for ( int r = 0; ringAt( r ); ++r )
  {
    VlmPointSequence pts;
    ringAt( r )->points( pts );
    rings << pts;
  }
  return VlmCoordinateSequence() << rings;
}

int VlmCurvePolygon::nCoordinates() const
{
  int n = 0;
  for ( int r = 0; ringAt( r ); ++r )
    n += ringAt( r )->nCoordinates();
  return n;
}

VlmPoint VlmCurvePolygon::vertexAt( VlmVertexId id ) const
{
  const VlmCurve *ring = id.part == 0 || id.part == -1 ? ringAt( id.ring ) : nullptr;
  return ring ? ring->vertexAt( id ) : VlmPoint();
}

double VlmCurvePolygon::closestSegment( const VlmPoint &pt, VlmPoint &segmentPt, VlmVertexId &vertexAfter, int *leftOf, double epsilon ) const
{
  if ( !mExteriorRing )
    return -1;
  double best = std::numeric_limits<double>::max();
  for ( int r = 0; ringAt( r ); ++r )
  {
    VlmPoint sp;
    VlmVertexId after;
    int left = 0;
    const double d = ringAt( r )->closestSegment( pt, sp, after, &left, epsilon );
    // A negative distance from a ring is passed over. The strict comparison keeps the lower ring
    // on a tie.
    if ( d >= 0 && d < best )
    {
      best = d;
      segmentPt = sp;
      // The ring reports the vertex as if it were ring 0, so the id is rebuilt with the real ring
      // number.
      vertexAfter = VlmVertexId( 0, r, after.vertex );
      if ( leftOf )
        *leftOf = left;
    }
  }
  return best;
}

// For the closed ring A, B, C, D, A, inserting X at 0 first gives X, A, B, C, D, A; the last point
// is then moved to X to close the ring again.
bool VlmCurvePolygon::insertVertex( VlmVertexId position, const VlmPoint &vertex )
{
  VlmCurve *ring = position.part == 0 ? ringAt( position.ring ) : nullptr;
  if ( !ring )
    return false;
  const int n = ring->numPoints();
  if ( !ring->insertVertex( VlmVertexId( 0, 0, position.vertex ), vertex ) )
    return false;
  // keep the ring closed when the first vertex moves
  if ( position.vertex == 0 && n > 0 )
    ring->moveVertex( VlmVertexId( 0, 0, ring->numPoints() - 1 ), vertex );
  clearCache();
  return true;
}

// The first and last point of a ring are the same place, so moving one moves the other too.
bool VlmCurvePolygon::moveVertex( VlmVertexId position, const VlmPoint &newPos )
{
  VlmCurve *ring = position.part == 0 ? ringAt( position.ring ) : nullptr;
  if ( !ring )
    return false;
  const int n = ring->numPoints();
  if ( !ring->moveVertex( VlmVertexId( 0, 0, position.vertex ), newPos ) )
    return false;
  if ( position.vertex == 0 )
    ring->moveVertex( VlmVertexId( 0, 0, n - 1 ), newPos );
  else if ( position.vertex == n - 1 )
    ring->moveVertex( VlmVertexId( 0, 0, 0 ), newPos );
  clearCache();
  return true;
}

bool VlmCurvePolygon::deleteVertex( VlmVertexId position )
{
  VlmCurve *ring = position.part == 0 ? ringAt( position.ring ) : nullptr;
  if ( !ring )
    return false;
  const int n = ring->numPoints();
  // Losing the exterior clears the whole polygon, holes included. A closed triangle has four
  // points, so deleting one of them ends here.
  if ( n <= 4 )
  {
    // a ring needs four points: deleting one removes the ring
    if ( position.ring == 0 )
      clear();
    else
      removeInteriorRing( position.ring - 1 );
    return true;
  }
  if ( !ring->deleteVertex( VlmVertexId( 0, 0, position.vertex ) ) )
    return false;
  // Deleting the first point of A, B, C, D, A leaves B, C, D, A, and the last is moved onto B.
  // Deleting the last point moves the first in the same way.
  if ( position.vertex == 0 )
    ring->moveVertex( VlmVertexId( 0, 0, ring->numPoints() - 1 ), ring->vertexAt( VlmVertexId( 0, 0, 0 ) ) );
  else if ( position.vertex == n - 1 )
    ring->moveVertex( VlmVertexId( 0, 0, 0 ), ring->vertexAt( VlmVertexId( 0, 0, ring->numPoints() - 1 ) ) );
  clearCache();
  return true;
}

double VlmCurvePolygon::perimeter() const
{
  double p = 0;
  for ( int r = 0; ringAt( r ); ++r )
    p += ringAt( r )->length();
  return p;
}

double VlmCurvePolygon::area() const
{
  if ( !mExteriorRing )
    return 0.0;
  double total = 0;
  mExteriorRing->sumUpArea( total );
  // Absolute areas make the result independent of ring direction: an exterior of -100 and a hole
  // of 16 give 84.
  total = std::fabs( total );
  for ( const VlmCurve *r : mInteriorRings )
  {
    double a = 0;
    r->sumUpArea( a );
    total -= std::fabs( a );
  }
  return total;
}

double VlmCurvePolygon::segmentLength( VlmVertexId startVertex ) const
{
  const VlmCurve *ring = startVertex.part == 0 ? ringAt( startVertex.ring ) : nullptr;
  return ring ? ring->segmentLength( VlmVertexId( 0, 0, startVertex.vertex ) ) : 0.0;
}

bool VlmCurvePolygon::isEmpty() const
{
  return !mExteriorRing || mExteriorRing->isEmpty();
}

bool VlmCurvePolygon::hasCurvedSegments() const
{
  for ( int r = 0; ringAt( r ); ++r )
    if ( ringAt( r )->hasCurvedSegments() )
      return true;
  return false;
}

// The result is a new VlmPolygon owned by the caller, with line strings for rings;
// surfaceToPolygon() casts on the strength of this.
VlmAbstractGeometry *VlmCurvePolygon::segmentize( double tolerance, SegmentationToleranceType toleranceType ) const
{
  VlmPolygon *p = new VlmPolygon();
  if ( mExteriorRing )
    p->setExteriorRing( mExteriorRing->curveToLine( tolerance, toleranceType ) );
  for ( const VlmCurve *r : mInteriorRings )
    p->addInteriorRing( r->curveToLine( tolerance, toleranceType ) );
  return p;
}

VlmAbstractGeometry *VlmCurvePolygon::toCurveType() const
{
  return clone();
}

VlmCurvePolygon *VlmCurvePolygon::snappedToGrid( double hSpacing, double vSpacing, double dSpacing, double mSpacing ) const
{
  if ( !mExteriorRing )
    return nullptr;
  // the empty copy of the same class, so that a polygon stays a polygon (its own WKB layout)
  std::unique_ptr<VlmCurvePolygon> p( createEmptyWithSameType() );
  // A null from the exterior ring voids the whole result, whereas a hole that gives null is just
  // left out.
  VlmCurve *ext = mExteriorRing->snappedToGrid( hSpacing, vSpacing, dSpacing, mSpacing );
  if ( !ext )
    return nullptr;
  p->setExteriorRing( ext );
  for ( const VlmCurve *r : mInteriorRings )
    if ( VlmCurve *s = r->snappedToGrid( hSpacing, vSpacing, dSpacing, mSpacing ) )
      p->addInteriorRing( s );
  return p.release();
}

bool VlmCurvePolygon::removeDuplicateNodes( double epsilon, bool useZValues )
{
  bool result = false;
  // The call stands before the || so that it runs for each ring even after one has changed.
  for ( int r = 0; ringAt( r ); ++r )
    result = ringAt( r )->removeDuplicateNodes( epsilon, useZValues ) || result;
  if ( result )
    clearCache();
  return result;
}

double VlmCurvePolygon::vertexAngle( VlmVertexId vertex ) const
{
  const VlmCurve *ring = vertex.part == 0 ? ringAt( vertex.ring ) : nullptr;
  return ring ? ring->vertexAngle( VlmVertexId( 0, 0, vertex.vertex ) ) : 0.0;
}

int VlmCurvePolygon::vertexCount( int part, int ring ) const
{
  const VlmCurve *r = part == 0 ? ringAt( ring ) : nullptr;
  return r ? r->vertexCount() : 0;
}

int VlmCurvePolygon::ringCount( int part ) const
{
  Q_UNUSED( part )
  return mExteriorRing ? 1 + mInteriorRings.size() : 0;
}

int VlmCurvePolygon::partCount() const
{
  return ringCount() > 0 ? 1 : 0;
}

// Returns false when Z is there already and then leaves the values alone. Type and rings change
// together, since the rings' own type goes into the WKB.
bool VlmCurvePolygon::addZValue( double zValue )
{
  if ( is3D() )
    return false;
  clearCache();
  mWkbType = VlmWkbTypes::addZ( mWkbType );
  for ( int r = 0; ringAt( r ); ++r )
    ringAt( r )->addZValue( zValue );
  return true;
}

bool VlmCurvePolygon::addMValue( double mValue )
{
  if ( isMeasure() )
    return false;
  clearCache();
  mWkbType = VlmWkbTypes::addM( mWkbType );
  for ( int r = 0; ringAt( r ); ++r )
    ringAt( r )->addMValue( mValue );
  return true;
}

bool VlmCurvePolygon::dropZValue()
{
  if ( !is3D() )
    return false;
  clearCache();
  mWkbType = VlmWkbTypes::dropZ( mWkbType );
  for ( int r = 0; ringAt( r ); ++r )
    ringAt( r )->dropZValue();
  return true;
}

bool VlmCurvePolygon::dropMValue()
{
  if ( !isMeasure() )
    return false;
  clearCache();
  mWkbType = VlmWkbTypes::dropM( mWkbType );
  for ( int r = 0; ringAt( r ); ++r )
    ringAt( r )->dropMValue();
  return true;
}

void VlmCurvePolygon::swapXy()
{
  clearCache();
  for ( int r = 0; ringAt( r ); ++r )
    ringAt( r )->swapXy();
}

VlmCurvePolygon *VlmCurvePolygon::createEmptyWithSameType() const
{
  VlmCurvePolygon *p = new VlmCurvePolygon();
  p->mWkbType = mWkbType;
  return p;
}

VlmPolygon *VlmCurvePolygon::surfaceToPolygon() const
{
  // The qualified call bypasses overrides, so the object is the VlmPolygon created there and the
  // cast holds.
  return static_cast<VlmPolygon *>( VlmCurvePolygon::segmentize() );
}

VlmPoint VlmCurvePolygon::centroid() const
{
  if ( !mExteriorRing )
    return VlmPoint();
  // area-weighted centroid of the segmentized rings
  double sx = 0, sy = 0, sa = 0;
  for ( int r = 0; ringAt( r ); ++r )
  {
    std::unique_ptr<VlmLineString> ls( ringAt( r )->curveToLine() );
    if ( !ls )
      continue;
    const QVector<double> &x = ls->xVector();
    const QVector<double> &y = ls->yVector();
    double a = 0, cx = 0, cy = 0;
    for ( int i = 0; i + 1 < x.size(); ++i )
    {
      // f is the shoelace term, so a sums to twice the signed area.
      const double f = x[i] * y[i + 1] - x[i + 1] * y[i];
      a += f;
      cx += ( x[i] + x[i + 1] ) * f;
      cy += ( y[i] + y[i + 1] ) * f;
    }
    // holes count with the opposite sign of the exterior
    double sign = ( r == 0 ) == ( a >= 0 ) ? 1 : -1;
    // The sign makes the exterior positive and the holes negative whatever their direction: an
    // exterior with a = -8 gets sign -1, as does a hole with a = 8.
    sa += sign * a;
    sx += sign * cx;
    sy += sign * cy;
  }
  // Rings that enclose nothing, such as ones folded onto a line, would divide by zero.
  if ( sa == 0 )
    return VlmAbstractGeometry::centroid();
  // The usual divisor is six times the area, which is 3 * sa as sa is twice the area. The square
  // from 0 0 to 2 2 has sa = 8 and sx = 24, so x is 1.
  return VlmPoint( sx / ( 3 * sa ), sy / ( 3 * sa ) );
}

bool VlmCurvePolygon::bounds( double &xmin, double &ymin, double &xmax, double &ymax ) const
{
  if ( !mExteriorRing || mExteriorRing->isEmpty() )
    return false;
  const VlmRectangle r = boundingBox();
  xmin = r.xMinimum();
  ymin = r.yMinimum();
  xmax = r.xMaximum();
  ymax = r.yMaximum();
  return true;
}

int VlmCurvePolygon::childCount() const
{
  return ringCount();
}

VlmAbstractGeometry *VlmCurvePolygon::childGeometry( int index ) const
{
  return ringAt( index );
}

VlmRectangle VlmCurvePolygon::calculateBoundingBox() const
{
  // Holes lie inside the exterior, so it alone gives the extent.
  return mExteriorRing ? mExteriorRing->boundingBox() : VlmRectangle();
}

void VlmCurvePolygon::transform( const VlmCoordinateTransform &ct, VlmCoordinateTransform::TransformDirection d, bool transformZ )
{
  // Dropped before the rings change, so that no stale extent is left if a ring's transform throws.
  clearCache();
  if ( mExteriorRing )
    mExteriorRing->transform( ct, d, transformZ );
  for ( VlmCurve *r : mInteriorRings )
    r->transform( ct, d, transformZ );
}

void VlmCurvePolygon::filterVertices( const std::function<bool( const VlmPoint & )> &filter )
{
  if ( mExteriorRing )
    mExteriorRing->filterVertices( filter );
  // std::as_const keeps the loop from detaching the vector when its data are shared.
  for ( VlmCurve *ring : std::as_const( mInteriorRings ) )
    ring->filterVertices( filter );
  clearCache();
}

void VlmCurvePolygon::transformVertices( const std::function<VlmPoint( const VlmPoint & )> &transform )
{
  if ( mExteriorRing )
    mExteriorRing->transformVertices( transform );
  for ( VlmCurve *ring : std::as_const( mInteriorRings ) )
    ring->transformVertices( transform );
  clearCache();
}
