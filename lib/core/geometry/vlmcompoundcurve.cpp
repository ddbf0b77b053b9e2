/*
 * Keeps one curve as an ordered list of owned pieces and answers for the whole by asking the
 * pieces in turn. A joint between two pieces is stored twice, as the end of one and the start of
 * the next, but counts as one vertex. locate() turns such a whole-curve vertex number into a piece
 * and an index within it, and vertex editing and lookup rely on it. Work that needs a single
 * outline, such as GML and JSON output or the bounding box, first flattens the pieces with
 * curveToLine(). Methods that change the pieces call clearCache() so that nothing cached from the
 * old points survives.
 */
#include "vlmcompoundcurve.h"
#include "vlmcircularstring.h"
#include "vlmconstwkbptr.h"
#include "vlmgeometryformat_p.h"
#include "vlmgeometryfactory_p.h"

#include <QPainter>
#include <QPainterPath>

using namespace VlmGeometryFormat;

VlmCompoundCurve::VlmCompoundCurve()
{
  mWkbType = VlmWkbTypes::CompoundCurve;
}

// The destructor deletes the curves, so a copy needs its own: sharing the pointers would delete
// each curve twice.
VlmCompoundCurve::VlmCompoundCurve( const VlmCompoundCurve &other )
  : VlmCurve( other )
{
  for ( const VlmCurve *c : other.mCurves )
    if ( VlmCurve *copy = c->clone() )
      mCurves << copy;
}

VlmCompoundCurve &VlmCompoundCurve::operator=( const VlmCompoundCurve &other )
{
  // Without this test a self-assignment would delete the very curves it is about to clone.
  if ( &other != this )
  {
    clearCache();
    VlmCurve::operator=( other );
    qDeleteAll( mCurves );
    mCurves.clear();
    for ( const VlmCurve *c : other.mCurves )
      if ( VlmCurve *copy = c->clone() )
        mCurves << copy;
  }
  return *this;
}

VlmCompoundCurve::~VlmCompoundCurve()
{
  qDeleteAll( mCurves );
}

// The first curve fixes the Z and M dimensions of the whole; each later one gains or loses values
// to match. The caller must pass a curve that starts where the last one ends, because numPoints()
// and locate() count the joint only once.
void VlmCompoundCurve::addCurve( VlmCurve *c )
{
  if ( !c )
    return;
  clearCache();
  if ( mCurves.isEmpty() )
    setZMTypeFromSubGeometry( c, VlmWkbTypes::CompoundCurve );
  else
  {
    if ( is3D() ) c->addZValue(); else c->dropZValue();
    if ( isMeasure() ) c->addMValue(); else c->dropMValue();
  }
  mCurves << c;
}

void VlmCompoundCurve::removeCurve( int i )
{
  // takeCurve() gives null for an index out of range, and deleting null does nothing.
  delete takeCurve( i );
}

// The destructor no longer reaches a curve taken out here, so the caller has to delete it.
VlmCurve *VlmCompoundCurve::takeCurve( int i )
{
  if ( i < 0 || i >= mCurves.size() )
    return nullptr;
  clearCache();
  return mCurves.takeAt( i );
}

void VlmCompoundCurve::addVertex( const VlmPoint &pt )
{
  clearCache();
  VlmLineString *last = mCurves.isEmpty() ? nullptr : dynamic_cast<VlmLineString *>( mCurves.last() );
  if ( !last )
  {
    VlmLineString *line = new VlmLineString();
    // The new line string starts at the end of the curve before it, which keeps the joint. After
    // an arc ending at (2, 0), adding (5, 0) appends the line (2, 0), (5, 0).
    if ( !mCurves.isEmpty() )
      line->addVertex( mCurves.last()->endPoint() );
    else
      setZMTypeFromSubGeometry( &pt, VlmWkbTypes::CompoundCurve );
    mCurves << line;
    last = line;
  }
  last->addVertex( pt );
}

// A curve with fewer than two points, or one already closed, is left alone. startPoint() returns
// by value, so the argument stays valid while addVertex() changes the curves.
void VlmCompoundCurve::close()
{
  if ( numPoints() < 2 || isClosed() )
    return;
  addVertex( startPoint() );
}

// The comparison goes piece by piece, so the split matters: one line through three points differs
// from two lines of two points each along the same path.
bool VlmCompoundCurve::equals( const VlmCurve &other ) const
{
  const VlmCompoundCurve *o = dynamic_cast<const VlmCompoundCurve *>( &other );
  if ( !o || o->mWkbType != mWkbType || o->nCurves() != nCurves() )
    return false;
  for ( int i = 0; i < mCurves.size(); ++i )
    if ( !mCurves.at( i )->equals( *o->mCurves.at( i ) ) )
      return false;
  return true;
}

VlmCompoundCurve *VlmCompoundCurve::clone() const
{
  return new VlmCompoundCurve( *this );
}

void VlmCompoundCurve::clear()
{
  clearCache();
  qDeleteAll( mCurves );
  mCurves.clear();
  mWkbType = VlmWkbTypes::CompoundCurve;
}

// A list whose curves are all empty counts as empty, just like a list without curves.
bool VlmCompoundCurve::isEmpty() const
{
  for ( const VlmCurve *c : mCurves )
    if ( !c->isEmpty() )
      return false;
  return true;
}

// The pieces are gathered in a local list and replace the present content only once all of them
// are read. On failure the object keeps its curves and the cursor returns to where it began.
bool VlmCompoundCurve::fromWkb( VlmConstWkbPtr &wkb )
{
  const unsigned char *start = wkb.position();
  VlmWkbTypes::Type type;
  quint32 count = 0;
  // A piece takes at least 9 bytes: 1 for the byte order, 4 for the type and 4 for its count. A
  // count of 100 therefore needs 900 bytes left, or it is refused before the loop. The 64-bit
  // product keeps a huge count from wrapping round to a small number.
  if ( !wkb.readHeader( type ) || VlmWkbTypes::flatType( type ) != VlmWkbTypes::CompoundCurve || !wkb.readUInt32( count )
       || static_cast<quint64>( count ) * 9 > static_cast<quint64>( wkb.remaining() ) )
  {
    wkb.setPosition( start );
    return false;
  }
  QVector<VlmCurve *> curves;
  for ( quint32 i = 0; i < count; ++i )
  {
    const unsigned char *partStart = wkb.position();
    // a part whose header cannot be read has no type: it is refused below
    VlmWkbTypes::Type partType = VlmWkbTypes::Unknown;
    const bool ok = wkb.readHeader( partType );
    // The header was read only to learn the type. The cursor goes back because the piece's own
    // fromWkb() starts from the header.
    wkb.setPosition( partStart );
    const VlmWkbTypes::Type flat = ok ? VlmWkbTypes::flatType( partType ) : VlmWkbTypes::Unknown;
    std::unique_ptr<VlmCurve> c;
    if ( flat == VlmWkbTypes::LineString )
      c.reset( new VlmLineString() );
    else if ( flat == VlmWkbTypes::CircularString )
      c.reset( new VlmCircularString() );
    // A type other than the two above leaves c null and is refused. The unique_ptr frees the
    // failed piece, qDeleteAll the ones read before it.
    if ( !c || !c->fromWkb( wkb ) )
    {
      qDeleteAll( curves );
      wkb.setPosition( start );
      return false;
    }
    curves << c.release();
  }
  clear();
  // The type has to be set after clear(), which resets it to the plain one.
  mWkbType = type;
  mCurves = curves;
  return true;
}

// Unlike fromWkb(), this clears the object first, so the old curves are gone even when the text is
// refused.
bool VlmCompoundCurve::fromWkt( const QString &wkt )
{
  clear();
  const QByteArray text = wkt.toLatin1();
  WktCursor c{ text.constData(), text.constData() + text.size() };
  QByteArray name;
  bool z, m, empty;
  if ( !readHeader( c, name, z, m, empty ) || typeForName( name ) != VlmWkbTypes::CompoundCurve )
    return false;
  mWkbType = VlmWkbTypes::zmType( VlmWkbTypes::CompoundCurve, z, m );
  if ( empty )
    return c.atEnd();
  c.accept( '(' );
  QVector<VlmCurve *> curves;
  // Until the end of the parse the curves belong to the local list alone, so a failure in the loop
  // has to free them here.
  auto fail = [&]() { qDeleteAll( curves ); clear(); return false; };
  if ( c.accept( ')' ) )
    return c.atEnd();
  for ( ;; )
  {
    c.skipWs();
    // A bare parenthesis is a line string without its keyword; it takes Z and M from the outer
    // header.
    if ( c.p < c.end && *c.p == '(' )
    {
      ++c.p;
      VlmLineString *line = new VlmLineString();
      if ( !line->readWktPoints( c, z, m, z || m ) )
      {
        delete line;
        return fail();
      }
      curves << line;
    }
    else
    {
      QByteArray partName;
      bool pz, pm, pempty;
      if ( !readHeader( c, partName, pz, pm, pempty ) )
        return fail();
      const VlmWkbTypes::Type t = typeForName( partName );
      std::unique_ptr<VlmCurve> part;
      if ( t == VlmWkbTypes::LineString )
        part.reset( new VlmLineString() );
      else if ( t == VlmWkbTypes::CircularString )
        part.reset( new VlmCircularString() );
      else
        return fail();
      if ( !pempty )
      {
        c.accept( '(' );
        bool ok = false;
        // A piece has Z or M when either its own header or the outer one says so. Only two types
        // get this far, so a piece that is not a line string must be a circular string and the
        // static_cast holds.
        if ( VlmLineString *ls = dynamic_cast<VlmLineString *>( part.get() ) )
          ok = ls->readWktPoints( c, pz || z, pm || m, pz || pm || z || m );
        else
          ok = static_cast<VlmCircularString *>( part.get() )->readWktPoints( c, pz || z, pm || m, pz || pm || z || m );
        if ( !ok )
          return fail();
      }
      curves << part.release();
    }
    if ( c.accept( ',' ) )
      continue;
    if ( c.accept( ')' ) )
      break;
    return fail();
  }
  if ( !c.atEnd() )
    return fail();
  mCurves = curves;
  // When the outer header names neither Z nor M, the first piece decides, since it may carry them
  // in its own header.
  if ( !z && !m && !curves.isEmpty() )
    setZMTypeFromSubGeometry( curves.first(), VlmWkbTypes::CompoundCurve );
  return true;
}

QByteArray VlmCompoundCurve::asWkb() const
{
  QByteArray out;
  appendWkbHeader( out, mWkbType );
  appendUInt32( out, static_cast<quint32>( mCurves.size() ) );
  // Each piece is written with its own header, which fromWkb() needs to tell the types apart.
  for ( const VlmCurve *c : mCurves )
    out += c->asWkb();
  return out;
}

QString VlmCompoundCurve::asWkt( int precision ) const
{
  QString s = wktTypeStr();
  if ( mCurves.isEmpty() )
    return s + QStringLiteral( " EMPTY" );
  s += QLatin1String( " (" );
  for ( int i = 0; i < mCurves.size(); ++i )
  {
    if ( i )
      s += QLatin1String( ", " );
    // Line strings are written as a bare point list, other curves with their type name; fromWkt()
    // accepts both forms.
    if ( const VlmLineString *ls = dynamic_cast<const VlmLineString *>( mCurves.at( i ) ) )
      ls->appendWktPoints( s, precision, false );
    else
      s += mCurves.at( i )->asWkt( precision );
  }
  s += ')';
  return s;
}

QDomElement VlmCompoundCurve::asGml2( QDomDocument &doc, int precision, const QString &ns, AxisOrder axisOrder ) const
{
  std::unique_ptr<VlmLineString> line( VlmCompoundCurve::curveToLine() );
  return line->asGml2( doc, precision, ns, axisOrder );
}

QDomElement VlmCompoundCurve::asGml3( QDomDocument &doc, int precision, const QString &ns, AxisOrder axisOrder ) const
{
  std::unique_ptr<VlmLineString> line( VlmCompoundCurve::curveToLine() );
  return line->asGml3( doc, precision, ns, axisOrder );
}

QString VlmCompoundCurve::asJson( int precision ) const
{
  std::unique_ptr<VlmLineString> line( VlmCompoundCurve::curveToLine() );
  return line->asJson( precision );
}

double VlmCompoundCurve::length() const
{
  double l = 0;
  for ( const VlmCurve *c : mCurves )
    l += c->length();
  return l;
}

VlmPoint VlmCompoundCurve::startPoint() const
{
  return mCurves.isEmpty() ? VlmPoint() : mCurves.first()->startPoint();
}

VlmPoint VlmCompoundCurve::endPoint() const
{
  return mCurves.isEmpty() ? VlmPoint() : mCurves.last()->endPoint();
}

// The caller owns the returned line. The default tolerance, a quarter turn divided by 90, is an
// angle of one degree.
VlmLineString *VlmCompoundCurve::curveToLine( double tolerance, SegmentationToleranceType toleranceType ) const
{
  VlmLineString *line = new VlmLineString();
  for ( const VlmCurve *c : mCurves )
  {
    std::unique_ptr<VlmLineString> part( c->curveToLine( tolerance, toleranceType ) );
    line->append( part.get() );
  }
  // the curves share their end points: drop the repeated ones
  line->removeDuplicateNodes( 0.0 );
  return line;
}

// Pieces that collapse to null are left out; if none remains, the result is null and the caller
// must check for it.
VlmCompoundCurve *VlmCompoundCurve::snappedToGrid( double hSpacing, double vSpacing, double dSpacing, double mSpacing ) const
{
  std::unique_ptr<VlmCompoundCurve> r( VlmCompoundCurve::createEmptyWithSameType() );
  for ( const VlmCurve *c : mCurves )
    if ( VlmCurve *s = c->snappedToGrid( hSpacing, vSpacing, dSpacing, mSpacing ) )
      r->addCurve( s );
  if ( r->nCurves() == 0 )
    return nullptr;
  return r.release();
}

bool VlmCompoundCurve::removeDuplicateNodes( double epsilon, bool useZValues )
{
  bool r = false;
  for ( VlmCurve *c : mCurves )
    r = c->removeDuplicateNodes( epsilon, useZValues ) || r;
  if ( r )
    clearCache();
  return r;
}

// Pieces of 3 and 4 points give 3 + 4 - 1 = 6 vertices. The lower bound matters for empty pieces:
// two of them would give -1.
int VlmCompoundCurve::numPoints() const
{
  int n = 0;
  for ( const VlmCurve *c : mCurves )
    n += c->numPoints();
  // consecutive curves share one point
  if ( mCurves.size() > 1 )
    n -= mCurves.size() - 1;
  return std::max( 0, n );
}

// The first curve owns all its points, the later ones all but their first, so a joint is found as
// the end of the earlier curve. With pieces of 3 and 4 points, node 2 is curve 0, index 2; node 3
// is curve 1, index 3 - 3 + 1 = 1; node 6 is out of range. The outputs are set only when the
// result is true.
bool VlmCompoundCurve::locate( int node, int &curve, int &index ) const
{
  if ( node < 0 )
    return false;
  int offset = 0;
  for ( int i = 0; i < mCurves.size(); ++i )
  {
    const int n = mCurves.at( i )->numPoints();
    const int own = i == 0 ? n : n - 1;
    if ( node < offset + own )
    {
      curve = i;
      index = i == 0 ? node - offset : node - offset + 1;
      return true;
    }
    offset += own;
  }
  return false;
}

void VlmCompoundCurve::transform( const VlmCoordinateTransform &ct, VlmCoordinateTransform::TransformDirection d, bool transformZ )
{
  // Both stored copies of a joint go through the same mapping, which keeps neighbouring curves
  // connected.
  for ( VlmCurve *c : mCurves )
    c->transform( ct, d, transformZ );
  clearCache();
}

void VlmCompoundCurve::transform( const QTransform &t, double zTranslate, double zScale, double mTranslate, double mScale )
{
  for ( VlmCurve *c : mCurves )
    c->transform( t, zTranslate, zScale, mTranslate, mScale );
  clearCache();
}

void VlmCompoundCurve::addToPainterPath( QPainterPath &path ) const
{
  for ( const VlmCurve *c : mCurves )
    c->addToPainterPath( path );
}

void VlmCompoundCurve::drawAsPolygon( QPainter &p ) const
{
  // A fill needs one closed outline; pieces drawn one by one would each be filled apart.
  std::unique_ptr<VlmLineString> line( VlmCompoundCurve::curveToLine() );
  line->drawAsPolygon( p );
}

void VlmCompoundCurve::draw( QPainter &p ) const
{
  for ( const VlmCurve *c : mCurves )
    c->draw( p );
}

bool VlmCompoundCurve::insertVertex( VlmVertexId position, const VlmPoint &vertex )
{
  int curve, index;
  // One past the last vertex means append. locate() refuses that number, so it is handled first.
  if ( position.vertex == numPoints() && !mCurves.isEmpty() )
  {
    curve = mCurves.size() - 1;
    index = mCurves.last()->numPoints();
  }
  else if ( !locate( position.vertex, curve, index ) )
    return false;
  clearCache();
  return mCurves.at( curve )->insertVertex( VlmVertexId( 0, 0, index ), vertex );
}

bool VlmCompoundCurve::moveVertex( VlmVertexId position, const VlmPoint &newPos )
{
  int curve, index;
  if ( !locate( position.vertex, curve, index ) )
    return false;
  clearCache();
  bool ok = mCurves.at( curve )->moveVertex( VlmVertexId( 0, 0, index ), newPos );
  // a shared end point moves in both curves
  if ( ok && index == mCurves.at( curve )->numPoints() - 1 && curve + 1 < mCurves.size() )
    mCurves.at( curve + 1 )->moveVertex( VlmVertexId( 0, 0, 0 ), newPos );
  if ( ok && index == 0 && curve > 0 )
    mCurves.at( curve - 1 )->moveVertex( VlmVertexId( 0, 0, mCurves.at( curve - 1 )->numPoints() - 1 ), newPos );
  return ok;
}

bool VlmCompoundCurve::deleteVertex( VlmVertexId position )
{
  int curve, index;
  if ( !locate( position.vertex, curve, index ) )
    return false;
  clearCache();
  VlmCurve *c = mCurves.at( curve );
  const bool ok = c->deleteVertex( VlmVertexId( 0, 0, index ) );
  // removeCurve() deletes c, so it must not be used after this point.
  if ( ok && c->isEmpty() )
    removeCurve( curve );
  return ok;
}

double VlmCompoundCurve::closestSegment( const VlmPoint &pt, VlmPoint &segmentPt, VlmVertexId &vertexAfter, int *leftOf, double epsilon ) const
{
  double best = -1;
  int offset = 0;
  for ( int i = 0; i < mCurves.size(); ++i )
  {
    VlmPoint sp;
    VlmVertexId after;
    int left = 0;
    const double d = mCurves.at( i )->closestSegment( pt, sp, after, &left, epsilon );
    if ( d >= 0 && ( best < 0 || d < best ) )
    {
      best = d;
      segmentPt = sp;
      // Vertex numbers from a piece are shifted to the whole curve. After a first piece of 3
      // points the offset is 2, so vertex 1 of the second piece becomes 3, as in locate(). On
      // equal distances the earlier piece wins, and -1 is returned when no piece gives a distance.
      vertexAfter = VlmVertexId( 0, 0, offset + after.vertex );
      if ( leftOf )
        *leftOf = left;
    }
    offset += mCurves.at( i )->numPoints() - 1;
  }
  return best;
}

bool VlmCompoundCurve::pointAt( int node, VlmPoint &point, VlmVertexId::VertexType &type ) const
{
  int curve, index;
  if ( !locate( node, curve, index ) )
    return false;
  return mCurves.at( curve )->pointAt( index, point, type );
}

void VlmCompoundCurve::sumUpArea( double &sum ) const
{
  for ( const VlmCurve *c : mCurves )
    c->sumUpArea( sum );
  // the pieces are open: add the closing triangles against the start point
  if ( mCurves.size() > 1 )
  {
    const VlmPoint s = startPoint();
    for ( const VlmCurve *c : mCurves )
    {
      const VlmPoint a = c->startPoint(), b = c->endPoint();
      // Half the cross product is the signed area of the triangle from the start point to the ends
      // of the piece. With s = (0, 0), a = (4, 0) and b = (4, 3) it adds 6; clockwise order would
      // subtract.
      sum += 0.5 * ( ( a.x() - s.x() ) * ( b.y() - s.y() ) - ( b.x() - s.x() ) * ( a.y() - s.y() ) );
    }
  }
}

bool VlmCompoundCurve::hasCurvedSegments() const
{
  for ( const VlmCurve *c : mCurves )
    if ( c->hasCurvedSegments() )
      return true;
  return false;
}

double VlmCompoundCurve::vertexAngle( VlmVertexId vertex ) const
{
  std::unique_ptr<VlmLineString> line( VlmCompoundCurve::curveToLine() );
  return line->vertexAngle( vertex );
}

double VlmCompoundCurve::segmentLength( VlmVertexId startVertex ) const
{
  int curve, index;
  if ( !locate( startVertex.vertex, curve, index ) )
    return 0.0;
  // The end of a curve has no segment after it there; the segment that follows a joint is the
  // first one of the next curve.
  if ( index == mCurves.at( curve )->numPoints() - 1 && curve + 1 < mCurves.size() )
  {
    ++curve;
    index = 0;
  }
  return mCurves.at( curve )->segmentLength( VlmVertexId( 0, 0, index ) );
}

// Both the order of the pieces and each piece are turned round, so the end of one still meets the
// start of the next.
VlmCompoundCurve *VlmCompoundCurve::reversed() const
{
  VlmCompoundCurve *r = VlmCompoundCurve::createEmptyWithSameType();
  for ( int i = mCurves.size() - 1; i >= 0; --i )
    if ( VlmCurve *rev = mCurves.at( i )->reversed() )
      r->mCurves << rev;
  return r;
}

VlmPoint *VlmCompoundCurve::interpolatePoint( double distance ) const
{
  std::unique_ptr<VlmLineString> line( VlmCompoundCurve::curveToLine() );
  return line->interpolatePoint( distance );
}

VlmCompoundCurve *VlmCompoundCurve::curveSubstring( double startDistance, double endDistance ) const
{
  VlmCompoundCurve *r = VlmCompoundCurve::createEmptyWithSameType();
  double walked = 0;
  for ( const VlmCurve *c : mCurves )
  {
    const double len = c->length();
    // The range is moved into the piece's own distances and cut to its length. For two pieces of
    // length 10 and the range 5 to 12, the first gives 5 to 10 and the second 0 to 2. Results with
    // fewer than two points are dropped.
    const double s = std::max( 0.0, startDistance - walked );
    const double e = std::min( len, endDistance - walked );
    if ( e >= s && e >= 0 && s <= len )
    {
      VlmCurve *part = c->curveSubstring( s, e );
      if ( part && part->numPoints() > 1 )
        r->addCurve( part );
      else
        delete part;
    }
    walked += len;
  }
  return r;
}

// Type and pieces change together, so the header written by asWkb() agrees with the points. False
// means that Z was there already and its values are untouched.
bool VlmCompoundCurve::addZValue( double zValue )
{
  if ( is3D() )
    return false;
  mWkbType = VlmWkbTypes::addZ( mWkbType );
  for ( VlmCurve *c : mCurves )
    c->addZValue( zValue );
  clearCache();
  return true;
}

bool VlmCompoundCurve::addMValue( double mValue )
{
  if ( isMeasure() )
    return false;
  mWkbType = VlmWkbTypes::addM( mWkbType );
  for ( VlmCurve *c : mCurves )
    c->addMValue( mValue );
  clearCache();
  return true;
}

bool VlmCompoundCurve::dropZValue()
{
  if ( !is3D() )
    return false;
  mWkbType = VlmWkbTypes::dropZ( mWkbType );
  for ( VlmCurve *c : mCurves )
    c->dropZValue();
  clearCache();
  return true;
}

bool VlmCompoundCurve::dropMValue()
{
  if ( !isMeasure() )
    return false;
  mWkbType = VlmWkbTypes::dropM( mWkbType );
  for ( VlmCurve *c : mCurves )
    c->dropMValue();
  clearCache();
  return true;
}

void VlmCompoundCurve::swapXy()
{
  for ( VlmCurve *c : mCurves )
    c->swapXy();
  clearCache();
}

// An index out of range gives 0.0, which looks the same as a real coordinate of zero.
double VlmCompoundCurve::xAt( int index ) const
{
  int curve, i;
  return locate( index, curve, i ) ? mCurves.at( curve )->xAt( i ) : 0.0;
}

double VlmCompoundCurve::yAt( int index ) const
{
  int curve, i;
  return locate( index, curve, i ) ? mCurves.at( curve )->yAt( i ) : 0.0;
}

VlmCompoundCurve *VlmCompoundCurve::createEmptyWithSameType() const
{
  VlmCompoundCurve *r = new VlmCompoundCurve();
  r->mWkbType = mWkbType;
  return r;
}

VlmRectangle VlmCompoundCurve::calculateBoundingBox() const
{
  // Flattening first lets the box take in the bulge of an arc beyond its stored vertices.
  std::unique_ptr<VlmLineString> line( VlmCompoundCurve::curveToLine() );
  return line->boundingBox();
}

void VlmCompoundCurve::filterVertices( const std::function<bool( const VlmPoint & )> &filter )
{
  for ( VlmCurve *c : std::as_const( mCurves ) )
    c->filterVertices( filter );
  clearCache();
}

// A joint is held by two curves, so the function must give the same result for the same point, or
// the curves come apart.
void VlmCompoundCurve::transformVertices( const std::function<VlmPoint( const VlmPoint & )> &transform )
{
  for ( VlmCurve *c : std::as_const( mCurves ) )
    c->transformVertices( transform );
  clearCache();
}
