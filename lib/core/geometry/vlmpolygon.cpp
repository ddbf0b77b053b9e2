/*
 * Implements a polygon whose setters turn curved rings into line strings before the curve polygon
 * base stores them. Reading WKB builds all rings in local variables and swaps them in only after
 * the last one has been read, so a failed read leaves the polygon unchanged. The polygon owns its
 * rings; boundary() and toCurveType() build their results from new geometries. Code that walks the
 * rings uses ringAt() until it returns null, with the exterior ring first.
 */
#include "vlmpolygon.h"
#include "vlmlinestring.h"
#include "vlmmultilinestring.h"
#include "vlmconstwkbptr.h"
#include "vlmgeometryformat_p.h"

using namespace VlmGeometryFormat;

VlmPolygon::VlmPolygon()
{
  mWkbType = VlmWkbTypes::Polygon;
}

VlmPolygon::VlmPolygon( VlmLineString *exterior, const QList<VlmLineString *> &rings )
{
  mWkbType = VlmWkbTypes::Polygon;
  // Virtual calls made in a constructor stop at this class, so a subclass override of the setters
  // is not used here.
  setExteriorRing( exterior );
  for ( VlmLineString *r : rings )
    addInteriorRing( r );
}

VlmPolygon *VlmPolygon::clone() const
{
  return new VlmPolygon( *this );
}

void VlmPolygon::clear()
{
  VlmCurvePolygon::clear();
  // flatType() drops z and m from the type, so a cleared polygon starts again as a 2D one.
  mWkbType = VlmWkbTypes::flatType( mWkbType );
}

bool VlmPolygon::fromWkb( VlmConstWkbPtr &wkb )
{
  const unsigned char *start = wkb.position();
  VlmWkbTypes::Type type;
  quint32 count = 0;
  // Each ring needs at least its 4-byte point count, so a count the remaining bytes cannot hold is
  // refused before the loop. The product is taken in 64 bits: 0x40000000 * 4 would wrap to 0 in
  // 32.
  if ( !wkb.readHeader( type ) || VlmWkbTypes::flatType( type ) != VlmWkbTypes::flatType( mWkbType ) || !wkb.readUInt32( count )
       || static_cast<quint64>( count ) * 4 > static_cast<quint64>( wkb.remaining() ) )
  {
    wkb.setPosition( start );
    return false;
  }
  const VlmWkbTypes::Type ringType = VlmWkbTypes::zmType( VlmWkbTypes::LineString, VlmWkbTypes::hasZ( type ), VlmWkbTypes::hasM( type ) );
  std::unique_ptr<VlmLineString> exterior;
  QVector<VlmCurve *> interior;
  for ( quint32 i = 0; i < count; ++i )
  {
    std::unique_ptr<VlmLineString> ring( new VlmLineString() );
    if ( !ring->readWkbPoints( wkb, ringType ) )
    {
      // The interior rings are raw pointers here and must be freed by hand; the unique_ptrs free
      // the exterior and the current ring.
      qDeleteAll( interior );
      wkb.setPosition( start );
      return false;
    }
    // The first ring is the exterior one. A count of 0 leaves it null, which gives an empty
    // polygon.
    if ( !exterior )
      exterior = std::move( ring );
    else
      interior << ring.release();
  }
  // From here nothing can fail. The old rings must go before the members are overwritten, since
  // mInteriorRings holds raw pointers.
  VlmCurvePolygon::clear();
  mWkbType = type;
  mExteriorRing = std::move( exterior );
  mInteriorRings = interior;
  return true;
}

QByteArray VlmPolygon::asWkb() const
{
  QByteArray out;
  appendWkbHeader( out, mWkbType );
  appendUInt32( out, static_cast<quint32>( ringCount() ) );
  for ( int r = 0; ringAt( r ); ++r )
  {
    // rings of other curve types (given through the curve polygon's own setters) are written segmentized
    if ( const VlmLineString *ls = dynamic_cast<const VlmLineString *>( ringAt( r ) ) )
      ls->appendWkbPoints( out );
    else
    {
      // The ring count is already written, so a ring that gives no line still needs an entry: a
      // point count of 0 keeps the output readable.
      std::unique_ptr<VlmLineString> line( ringAt( r )->curveToLine() );
      if ( line )
        line->appendWkbPoints( out );
      else
        appendUInt32( out, 0 );
    }
  }
  return out;
}

QString VlmPolygon::asWkt( int precision ) const
{
  QString s = wktTypeStr();
  appendWktRings( s, precision, true );
  return s;
}

bool VlmPolygon::insertVertex( VlmVertexId position, const VlmPoint &vertex )
{
  return VlmCurvePolygon::insertVertex( position, vertex );
}

// Null without an exterior ring, a single line without holes, and otherwise a multi line string
// with the exterior ring first.
VlmAbstractGeometry *VlmPolygon::boundary() const
{
  if ( !mExteriorRing )
    return nullptr;
  if ( mInteriorRings.isEmpty() )
    return mExteriorRing->clone();
  VlmMultiLineString *multi = new VlmMultiLineString();
  multi->addGeometry( mExteriorRing->clone() );
  for ( const VlmCurve *r : mInteriorRings )
    multi->addGeometry( r->clone() );
  return multi;
}

VlmAbstractGeometry *VlmPolygon::toCurveType() const
{
  VlmCurvePolygon *p = new VlmCurvePolygon();
  if ( mExteriorRing )
    p->setExteriorRing( mExteriorRing->toCurveType() );
  for ( const VlmCurve *r : mInteriorRings )
    p->addInteriorRing( r->toCurveType() );
  return p;
}

VlmPolygon *VlmPolygon::createEmptyWithSameType() const
{
  VlmPolygon *p = new VlmPolygon();
  p->mWkbType = mWkbType;
  return p;
}

VlmPolygon *VlmPolygon::surfaceToPolygon() const
{
  return clone();
}

// Takes ownership of ring. A line string comes back as the same object; any other curve is deleted
// after conversion, so the caller's pointer must not be used again.
static VlmLineString *asLine( VlmCurve *ring )
{
  if ( !ring )
    return nullptr;
  if ( VlmLineString *ls = dynamic_cast<VlmLineString *>( ring ) )
    return ls;
  VlmLineString *ls = ring->curveToLine();
  delete ring;
  return ls;
}

void VlmPolygon::setExteriorRing( VlmCurve *ring )
{
  VlmCurvePolygon::setExteriorRing( asLine( ring ) );
  // a curve that gives no line (a subclass whose curveToLine() fails) leaves no exterior ring
  if ( mExteriorRing && mWkbType != VlmWkbTypes::Triangle && VlmWkbTypes::flatType( mWkbType ) == VlmWkbTypes::Polygon
       && mExteriorRing->wkbType() == VlmWkbTypes::LineString25D )
    mWkbType = VlmWkbTypes::Polygon25D;
}

void VlmPolygon::addInteriorRing( VlmCurve *ring )
{
  VlmCurvePolygon::addInteriorRing( asLine( ring ) );
}

// The distance is signed: positive inside, negative outside or in a hole. In the square 0 to 10,
// (3, 5) gives 3 and (-2, 5) gives -2; with a hole from 4 to 6, (5, 5) gives -1.
double VlmPolygon::pointDistanceToBoundary( double x, double y ) const
{
  if ( !mExteriorRing )
    return std::numeric_limits<double>::quiet_NaN();
  double best = std::numeric_limits<double>::max();
  bool inside = false;
  for ( int r = 0; ringAt( r ); ++r )
  {
    const VlmLineString *ls = dynamic_cast<const VlmLineString *>( ringAt( r ) );
    if ( !ls )
      continue;
    const QVector<double> &xs = ls->xVector();
    const QVector<double> &ys = ls->yVector();
    for ( int i = 0, j = xs.size() - 1; i < xs.size(); j = i++ )
    {
      // Even-odd test over all rings, so a hole flips the state back. Comparing with > on both
      // ends counts a shared vertex once and skips horizontal edges, which keeps the divisor from
      // being zero.
      if ( ( ( ys[i] > y ) != ( ys[j] > y ) ) && ( x < ( xs[j] - xs[i] ) * ( y - ys[i] ) / ( ys[j] - ys[i] ) + xs[i] ) )
        inside = !inside;
      // Index 0 pairs with the last vertex, which serves only the crossing test; distances start
      // at the first real segment.
      if ( i == 0 )
        continue;
      const double dx = xs[i] - xs[i - 1], dy = ys[i] - ys[i - 1];
      const double len2 = dx * dx + dy * dy;
      double t = len2 > 0 ? ( ( x - xs[i - 1] ) * dx + ( y - ys[i - 1] ) * dy ) / len2 : 0;
      // Clamping keeps the foot on the segment: for (0, 0)-(10, 0) and (12, 0), t = 1.2 becomes 1
      // and the distance is 2.
      t = std::max( 0.0, std::min( 1.0, t ) );
      const double px = xs[i - 1] + t * dx - x, py = ys[i - 1] + t * dy - y;
      best = std::min( best, std::sqrt( px * px + py * py ) );
    }
  }
  return inside ? best : -best;
}
