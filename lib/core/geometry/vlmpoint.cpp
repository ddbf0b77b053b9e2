/*
 * Implements a single point with optional Z and M values, including its measurements, its
 * conversion to and from WKB, WKT, GML and JSON, and the vertex interface shared with larger
 * geometries. The type in mWkbType decides which dimensions are used, and NaN marks a missing Z or
 * M. Methods that alter the point in place call clearCache(), so that data derived from old
 * coordinates is not reused. As there is just one vertex, vertex insertion and deletion are
 * refused, and traversal ends after one step.
 */
#include "vlmpoint.h"
#include "vlmconstwkbptr.h"
#include "vlmgeometryformat_p.h"

#include <QPainter>

using namespace VlmGeometryFormat;

VlmPoint::VlmPoint( double x, double y, double z, double m, VlmWkbTypes::Type wkbType )
  : mX( x ), mY( y ), mZ( z ), mM( m )
{
  // An explicit type is taken as given, without checking it against z and m. Otherwise the
  // dimensions follow from which values are not NaN: z = 5 with m NaN gives PointZ.
  if ( wkbType != VlmWkbTypes::Unknown )
    mWkbType = wkbType;
  else
  {
    const bool hz = !std::isnan( z );
    const bool hm = !std::isnan( m );
    mWkbType = hz ? ( hm ? VlmWkbTypes::PointZM : VlmWkbTypes::PointZ ) : ( hm ? VlmWkbTypes::PointM : VlmWkbTypes::Point );
  }
}

VlmPoint::VlmPoint( QPointF p )
  : mX( p.x() ), mY( p.y() )
{
  mWkbType = VlmWkbTypes::Point;
}

VlmPoint::VlmPoint( const VlmPointXY &p )
  : mX( p.x() ), mY( p.y() )
{
  mWkbType = VlmWkbTypes::Point;
}

void VlmPoint::transform( const VlmCoordinateTransform &ct, VlmCoordinateTransform::TransformDirection d, bool transformZ )
{
  clearCache();
  // The transform needs some height to work with, so 0 stands in when Z is absent or not to be
  // transformed. The result is written back only for a 3D point with transformZ set.
  double z = transformZ && !std::isnan( mZ ) ? mZ : 0.0;
  ct.transformInPlace( mX, mY, z, d );
  if ( transformZ && is3D() )
    mZ = z;
}

double VlmPoint::distance3D( double x, double y, double z ) const
{
  return std::sqrt( distanceSquared3D( x, y, z ) );
}

double VlmPoint::distance3D( const VlmPoint &other ) const
{
  return distance3D( other.x(), other.y(), other.z() );
}

double VlmPoint::distanceSquared3D( double x, double y, double z ) const
{
  // If either height is missing, the result falls back to the 2D distance. From (0, 0, 0) to (3,
  // 4, 12) the sum is 25 + 144 = 169, but with one Z missing it is 25.
  const double dz = std::isnan( mZ ) || std::isnan( z ) ? 0.0 : mZ - z;
  return distanceSquared( x, y ) + dz * dz;
}

double VlmPoint::distanceSquared3D( const VlmPoint &other ) const
{
  return distanceSquared3D( other.x(), other.y(), other.z() );
}

double VlmPoint::azimuth( const VlmPoint &other ) const
{
  const double dx = other.x() - mX;
  const double dy = other.y() - mY;
  // Passing dx before dy measures the angle clockwise from north, in degrees from -180 to 180. A
  // point due east gives 90, one due west -90, and a coincident point 0.
  return std::atan2( dx, dy ) * 180.0 / M_PI;
}

double VlmPoint::inclination( const VlmPoint &other ) const
{
  const double d = distance( other );
  const double dz = ( std::isnan( other.z() ) ? 0.0 : other.z() ) - ( std::isnan( mZ ) ? 0.0 : mZ );
  // The angle is taken from the vertical: 0 is straight up, 90 is level and 180 is straight down.
  // Missing heights count as 0.
  return std::atan2( d, dz ) * 180.0 / M_PI;
}

VlmPoint VlmPoint::project( double distance, double azimuth, double inclination ) const
{
  const double az = azimuth * M_PI / 180.0;
  const double inc = inclination * M_PI / 180.0;
  // Uses the same angle conventions as azimuth() and inclination(), so an inclination of 90 puts
  // the whole distance into the horizontal part.
  const double horizontal = distance * std::sin( inc );
  const double dz = distance * std::cos( inc );
  VlmPoint p( *this );
  p.mX = mX + horizontal * std::sin( az );
  p.mY = mY + horizontal * std::cos( az );
  // A 2D point gains a Z only if the projection really leaves the plane. The threshold absorbs
  // rounding: at distance 100 and inclination 90, the cosine leaves a dz of about 6e-15, not
  // exactly 0.
  if ( is3D() )
    p.mZ = mZ + dz;
  else if ( std::fabs( dz ) > 1e-12 && !std::isnan( dz ) )
  {
    p.mZ = dz;
    p.mWkbType = VlmWkbTypes::addZ( mWkbType );
  }
  return p;
}

VlmPoint *VlmPoint::clone() const
{
  return new VlmPoint( *this );
}

void VlmPoint::clear()
{
  clearCache();
  mX = mY = 0.0;
  // The type survives clearing, unlike in the multi geometries, so dimensions it has restart at 0
  // and those it lacks become NaN.
  mZ = VlmWkbTypes::hasZ( mWkbType ) ? 0.0 : std::numeric_limits<double>::quiet_NaN();
  mM = VlmWkbTypes::hasM( mWkbType ) ? 0.0 : std::numeric_limits<double>::quiet_NaN();
}

bool VlmPoint::fromWkb( VlmConstWkbPtr &wkb )
{
  const unsigned char *start = wkb.position();
  VlmWkbTypes::Type type;
  if ( !wkb.readHeader( type ) )
    return false;
  if ( VlmWkbTypes::flatType( type ) != VlmWkbTypes::Point )
  {
    // Puts the cursor back at the header so that the caller can try the same bytes as another
    // geometry type.
    wkb.setPosition( start );
    return false;
  }
  // Values go into a local array first, so a short buffer leaves the point unchanged. The NaN
  // defaults are what mZ and mM receive if the type lacks them.
  double v[4] = { 0, 0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN() };
  bool ok = wkb.readDouble( v[0] ) && wkb.readDouble( v[1] );
  if ( ok && VlmWkbTypes::hasZ( type ) )
    ok = wkb.readDouble( v[2] );
  if ( ok && VlmWkbTypes::hasM( type ) )
    ok = wkb.readDouble( v[3] );
  if ( !ok )
  {
    wkb.setPosition( start );
    return false;
  }
  clearCache();
  mWkbType = type;
  mX = v[0];
  mY = v[1];
  mZ = v[2];
  mM = v[3];
  return true;
}

bool VlmPoint::fromWkt( const QString &wkt )
{
  // Unlike fromWkb(), this resets the point before parsing, so a failed parse does not keep the
  // old coordinates.
  clear();
  const QByteArray text = wkt.toLatin1();
  WktCursor c{ text.constData(), text.constData() + text.size() };
  QByteArray name;
  bool z, m, empty;
  if ( !readHeader( c, name, z, m, empty ) || typeForName( name ) != VlmWkbTypes::Point )
    return false;
  if ( empty )
  {
    mWkbType = VlmWkbTypes::zmType( VlmWkbTypes::Point, z, m );
    // NaN in both x and y is the mark of an empty point, which asWkt() turns back into EMPTY.
    mX = mY = std::numeric_limits<double>::quiet_NaN();
    return c.atEnd();
  }
  c.accept( '(' );
  double v[4];
  const int n = c.numbers( v, 4 );
  if ( n < 2 || !c.accept( ')' ) || !c.atEnd() )
    return false;
  // Without a Z or M suffix the number of values decides: three mean Z and four mean Z and M, so
  // "POINT (1 2 3)" becomes a PointZ.
  if ( !z && !m )
  {
    z = n >= 3;
    m = n >= 4;
  }
  else if ( z != m && n >= 3 )
  {
    // one extra value, named by the suffix
  }
  const int expected = 2 + ( z ? 1 : 0 ) + ( m ? 1 : 0 );
  // A suffix demands its value: a point marked M with only two numbers is rejected, since 2 is
  // less than 3.
  if ( n < expected )
    return false;
  mWkbType = VlmWkbTypes::zmType( VlmWkbTypes::Point, z, m );
  mX = v[0];
  mY = v[1];
  // The index advances only past dimensions that are present, so M comes from v[2] in a PointM but
  // from v[3] in a PointZM.
  int i = 2;
  mZ = z ? v[i++] : std::numeric_limits<double>::quiet_NaN();
  mM = m ? v[i++] : std::numeric_limits<double>::quiet_NaN();
  return true;
}

QByteArray VlmPoint::asWkb() const
{
  QByteArray out;
  // Room for the largest case: a 5-byte header (byte order and type) and four 8-byte doubles.
  out.reserve( 5 + 32 );
  appendWkbHeader( out, mWkbType );
  appendDouble( out, mX );
  appendDouble( out, mY );
  if ( is3D() )
    appendDouble( out, mZ );
  if ( isMeasure() )
    appendDouble( out, mM );
  return out;
}

QString VlmPoint::asWkt( int precision ) const
{
  QString s = wktTypeStr();
  if ( std::isnan( mX ) && std::isnan( mY ) )
    return s + QStringLiteral( " EMPTY" );
  s += QLatin1String( " (" );
  appendNumber( s, mX, precision );
  s += ' ';
  appendNumber( s, mY, precision );
  if ( is3D() )
  {
    s += ' ';
    appendNumber( s, mZ, precision );
  }
  if ( isMeasure() )
  {
    s += ' ';
    appendNumber( s, mM, precision );
  }
  s += ')';
  return s;
}

static QString qualified( const QString &ns, const QString &name )
{
  // The prefix "gml" gives "gml:Point"; an empty prefix must not leave a leading colon.
  return ns.isEmpty() ? name : ns + ':' + name;
}

QDomElement VlmPoint::asGml2( QDomDocument &doc, int precision, const QString &ns, AxisOrder axisOrder ) const
{
  QDomElement elem = doc.createElement( qualified( ns, QStringLiteral( "Point" ) ) );
  QDomElement coords = doc.createElement( qualified( ns, QStringLiteral( "coordinates" ) ) );
  coords.setAttribute( QStringLiteral( "cs" ), QStringLiteral( "," ) );
  coords.setAttribute( QStringLiteral( "ts" ), QStringLiteral( " " ) );
  // Any order other than XY writes y first, so the point (1, 2) comes out as "2,1". Z and M are
  // not written in this format.
  const double a = axisOrder == XY ? mX : mY;
  const double b = axisOrder == XY ? mY : mX;
  coords.appendChild( doc.createTextNode( number( a, precision ) + ',' + number( b, precision ) ) );
  elem.appendChild( coords );
  return elem;
}

QDomElement VlmPoint::asGml3( QDomDocument &doc, int precision, const QString &ns, AxisOrder axisOrder ) const
{
  QDomElement elem = doc.createElement( qualified( ns, QStringLiteral( "Point" ) ) );
  QDomElement pos = doc.createElement( qualified( ns, QStringLiteral( "pos" ) ) );
  // The dimension must match the count of numbers in the text below, which includes Z but not M.
  pos.setAttribute( QStringLiteral( "srsDimension" ), is3D() ? 3 : 2 );
  const double a = axisOrder == XY ? mX : mY;
  const double b = axisOrder == XY ? mY : mX;
  QString text = number( a, precision ) + ' ' + number( b, precision );
  if ( is3D() )
    text += ' ' + number( mZ, precision );
  pos.appendChild( doc.createTextNode( text ) );
  elem.appendChild( pos );
  return elem;
}

QString VlmPoint::asJson( int precision ) const
{
  QString s = QStringLiteral( "{\"type\": \"Point\", \"coordinates\": [" );
  if ( isEmpty() )
    return s + QLatin1String( "]}" );
  appendJsonNumber( s, mX, precision );
  s += QLatin1String( ", " );
  appendJsonNumber( s, mY, precision );
  // A missing height is left out even if the type has Z, because JSON has no NaN number. M is not
  // written at all.
  if ( is3D() && !std::isnan( mZ ) )
  {
    s += QLatin1String( ", " );
    appendJsonNumber( s, mZ, precision );
  }
  s += QLatin1String( "]}" );
  return s;
}

void VlmPoint::transform( const QTransform &t, double zTranslate, double zScale, double mTranslate, double mScale )
{
  clearCache();
  qreal x, y;
  t.map( mX, mY, &x, &y );
  mX = x;
  mY = y;
  // Scaling comes before the shift: a Z of 10 with scale 2 and translation 3 becomes 23.
  if ( is3D() )
    mZ = mZ * zScale + zTranslate;
  if ( isMeasure() )
    mM = mM * mScale + mTranslate;
}

void VlmPoint::draw( QPainter &p ) const
{
  // Draws a 4 by 4 square centred on the point, using its coordinates directly as painter
  // coordinates.
  p.drawRect( QRectF( mX - 2, mY - 2, 4, 4 ) );
}

int VlmPoint::vertexNumberFromVertexId( VlmVertexId id ) const
{
  if ( id.part != 0 || id.ring != 0 || id.vertex != 0 )
    return -1;
  return 0;
}

bool VlmPoint::nextVertex( VlmVertexId &id, VlmPoint &vertex ) const
{
  // A negative vertex number starts the traversal. The id is then set to 0, so passing it back in
  // ends the loop with false.
  if ( id.vertex < 0 )
  {
    id.part = 0;
    id.ring = 0;
    id.vertex = 0;
    id.type = VlmVertexId::SegmentVertex;
    vertex = *this;
    return true;
  }
  return false;
}

void VlmPoint::adjacentVertices( VlmVertexId, VlmVertexId &previousVertex, VlmVertexId &nextVertex ) const
{
  previousVertex = VlmVertexId();
  nextVertex = VlmVertexId();
}

VlmCoordinateSequence VlmPoint::coordinateSequence() const
{
  return VlmCoordinateSequence() << ( VlmRingSequence() << ( VlmPointSequence() << *this ) );
}

VlmPoint VlmPoint::vertexAt( VlmVertexId ) const
{
  return *this;
}

double VlmPoint::closestSegment( const VlmPoint &pt, VlmPoint &segmentPt, VlmVertexId &vertexAfter, int *leftOf, double ) const
{
  Q_UNUSED( leftOf )
  segmentPt = *this;
  vertexAfter = VlmVertexId( 0, 0, 0 );
  // The distance is squared, and *leftOf stays as the caller set it, because a lone point has no
  // left or right side.
  return distanceSquared( pt );
}

bool VlmPoint::insertVertex( VlmVertexId, const VlmPoint & )
{
  return false;
}

bool VlmPoint::moveVertex( VlmVertexId position, const VlmPoint &newPos )
{
  Q_UNUSED( position )
  clearCache();
  mX = newPos.mX;
  mY = newPos.mY;
  // Z and M are copied only when both points have them, so moving a 2D point to a 3D position
  // leaves it 2D.
  if ( is3D() && newPos.is3D() )
    mZ = newPos.mZ;
  if ( isMeasure() && newPos.isMeasure() )
    mM = newPos.mM;
  return true;
}

bool VlmPoint::deleteVertex( VlmVertexId )
{
  return false;
}

double VlmPoint::segmentLength( VlmVertexId ) const
{
  return 0.0;
}

VlmPoint *VlmPoint::toCurveType() const
{
  return clone();
}

static double snap( double v, double spacing )
{
  // A spacing of 0 or less turns snapping off for that axis, and NaN passes through. With spacing
  // 5, 7.4 snaps to 5 and 7.5 to 10.
  return spacing > 0 && !std::isnan( v ) ? std::round( v / spacing ) * spacing : v;
}

VlmPoint *VlmPoint::snappedToGrid( double hSpacing, double vSpacing, double dSpacing, double mSpacing ) const
{
  VlmPoint *p = clone();
  p->mX = snap( mX, hSpacing );
  p->mY = snap( mY, vSpacing );
  p->mZ = snap( mZ, dSpacing );
  p->mM = snap( mM, mSpacing );
  return p;
}

bool VlmPoint::removeDuplicateNodes( double, bool )
{
  return false;
}

double VlmPoint::vertexAngle( VlmVertexId ) const
{
  return 0.0;
}

int VlmPoint::vertexCount( int, int ) const
{
  return 1;
}

int VlmPoint::ringCount( int ) const
{
  return 1;
}

int VlmPoint::partCount() const
{
  return 1;
}

bool VlmPoint::addZValue( double zValue )
{
  // An existing Z is not overwritten; false tells the caller that nothing changed.
  if ( is3D() )
    return false;
  clearCache();
  mWkbType = VlmWkbTypes::addZ( mWkbType );
  mZ = zValue;
  return true;
}

bool VlmPoint::addMValue( double mValue )
{
  if ( isMeasure() )
    return false;
  clearCache();
  mWkbType = VlmWkbTypes::addM( mWkbType );
  mM = mValue;
  return true;
}

bool VlmPoint::dropZValue()
{
  if ( !is3D() )
    return false;
  clearCache();
  mWkbType = VlmWkbTypes::dropZ( mWkbType );
  // Back to NaN, since code such as distanceSquared3D() tests the value and not the type.
  mZ = std::numeric_limits<double>::quiet_NaN();
  return true;
}

bool VlmPoint::dropMValue()
{
  if ( !isMeasure() )
    return false;
  clearCache();
  mWkbType = VlmWkbTypes::dropM( mWkbType );
  mM = std::numeric_limits<double>::quiet_NaN();
  return true;
}

void VlmPoint::swapXy()
{
  clearCache();
  std::swap( mX, mY );
}

bool VlmPoint::convertTo( VlmWkbTypes::Type type )
{
  if ( VlmWkbTypes::flatType( type ) != VlmWkbTypes::Point )
    return false;
  clearCache();
  mWkbType = type;
  // Dimensions the new type lacks are reset to NaN. A dimension it gains is not given a value
  // here, unlike with addZValue().
  if ( !VlmWkbTypes::hasZ( type ) )
    mZ = std::numeric_limits<double>::quiet_NaN();
  if ( !VlmWkbTypes::hasM( type ) )
    mM = std::numeric_limits<double>::quiet_NaN();
  return true;
}

void VlmPoint::filterVertices( const std::function<bool( const VlmPoint & )> & )
{
  // a point keeps its one vertex
}

void VlmPoint::transformVertices( const std::function<VlmPoint( const VlmPoint & )> &transform )
{
  // The callback runs before anything is modified, so it sees the complete old point. Only the
  // dimensions this point already has are taken from its result.
  const VlmPoint r = transform( *this );
  clearCache();
  mX = r.mX;
  mY = r.mY;
  if ( is3D() )
    mZ = r.mZ;
  if ( isMeasure() )
    mM = r.mM;
}

VlmPoint *VlmPoint::createEmptyWithSameType() const
{
  // The type is passed explicitly because the constructor would otherwise infer a plain Point from
  // the two NaN values.
  return new VlmPoint( 0, 0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN(), mWkbType );
}

VlmPoint VlmPoint::childPoint( int index ) const
{
  Q_UNUSED( index )
  return *this;
}
