/*
 * Stores a line as parallel arrays of X, Y and, where the WKB type calls for them, Z and M, and
 * reads, writes, measures, edits and draws it. The type decides which arrays count, so code that
 * takes in vertices asks is3D() and isMeasure() before it touches mZ or mM. The WKB and WKT point
 * readers parse into local arrays and move them into the members only on success. The bounding box
 * can be cached, so methods that change coordinates call clearCache(). Lengths and angles use X
 * and Y alone; Z and M are carried along or interpolated.
 */
#include "vlmlinestring.h"
#include "vlmlinesegment.h"
#include "vlmconstwkbptr.h"
#include "vlmcompoundcurve.h"
#include "vlmgeometryformat_p.h"

#include <QPainter>
#include <QtEndian>
#include <algorithm>
#include <cstring>

using namespace VlmGeometryFormat;

// Stands for an absent Z or M in the points handed out, and for the Z values that convertTo() has
// to make up.
static const double NaN = std::numeric_limits<double>::quiet_NaN();

VlmLineString::VlmLineString()
{
  mWkbType = VlmWkbTypes::LineString;
}

VlmLineString::VlmLineString( const QVector<VlmPoint> &points )
{
  // Only a starting value: setPoints() takes the dimensions from the first point, so a list of 3D
  // points gives a 3D line.
  mWkbType = VlmWkbTypes::LineString;
  setPoints( points );
}

VlmLineString::VlmLineString( const QVector<VlmPointXY> &points )
{
  mWkbType = VlmWkbTypes::LineString;
  mX.resize( points.size() );
  mY.resize( points.size() );
  for ( int i = 0; i < points.size(); ++i )
  {
    mX[i] = points.at( i ).x();
    mY[i] = points.at( i ).y();
  }
}

// The shorter of x and y sets the vertex count, and z and m are cut or zero-padded to it. With 4 x
// values, 3 y values and 2 z values the line has 3 vertices and the last Z is 0. An empty z or m
// means that the line lacks that dimension.
VlmLineString::VlmLineString( const QVector<double> &x, const QVector<double> &y, const QVector<double> &z,
                              const QVector<double> &m, bool is25DType )
{
  mWkbType = VlmWkbTypes::LineString;
  const int n = std::min( x.size(), y.size() );
  // arrays of the same length are shared as they are (mid() would share them too, after a call
  // and a length check per array: this constructor is on the path of every line a reader makes)
  mX = x.size() == n ? x : x.mid( 0, n );
  mY = y.size() == n ? y : y.mid( 0, n );
  if ( !z.isEmpty() )
  {
    mZ = z.mid( 0, n );
    mZ.resize( n );
    mWkbType = is25DType ? VlmWkbTypes::LineString25D : VlmWkbTypes::LineStringZ;
  }
  if ( !m.isEmpty() )
  {
    mM = m.mid( 0, n );
    mM.resize( n );
    mWkbType = VlmWkbTypes::addM( mWkbType );
  }
}

// The box is stored without being compared with the coordinates, so a caller must pass the exact
// extent of the vertices that were kept.
void VlmLineString::keepBox( const VlmRectangle &box )
{
  // a reader that knows the box of what it read saves computing it again; an empty line has none
  if ( mX.isEmpty() )
    return;
  mBBox[0] = box.xMinimum();
  mBBox[1] = box.yMinimum();
  mBBox[2] = box.xMaximum();
  mBBox[3] = box.yMaximum();
  mHasBBox = true;
}

// The box has to describe the line after the arrays were cut to a common length, because keepBox()
// runs when the delegated constructor is done.
VlmLineString::VlmLineString( const QVector<double> &x, const QVector<double> &y, const QVector<double> &z,
                              const QVector<double> &m, const VlmRectangle &box )
  : VlmLineString( x, y, z, m )
{
  keepBox( box );
}

VlmLineString::VlmLineString( QVector<double> &&x, QVector<double> &&y, const VlmRectangle &box )
{
  mWkbType = VlmWkbTypes::LineString;
  if ( x.size() != y.size() )
  {
    const int n = std::min( x.size(), y.size() );
    x.resize( n );
    y.resize( n );
  }
  // Swapping takes over the buffers without copying a coordinate; the caller's vectors are left
  // holding the members' empty arrays.
  mX.swap( x );
  mY.swap( y );
  keepBox( box );
}

VlmLineString::VlmLineString( const VlmPoint &p1, const VlmPoint &p2 )
{
  // The first point alone decides the dimensions: a Z or M that only the second point has is
  // dropped.
  mWkbType = VlmWkbTypes::zmType( VlmWkbTypes::LineString, p1.is3D(), p1.isMeasure() );
  mX << p1.x() << p2.x();
  mY << p1.y() << p2.y();
  if ( p1.is3D() )
    mZ << p1.z() << p2.z();
  if ( p1.isMeasure() )
    mM << p1.m() << p2.m();
}

// Builds the vertex from the arrays, with NaN for a dimension the line lacks. An index out of
// range gives a default-constructed point instead of an error.
VlmPoint VlmLineString::pointN( int i ) const
{
  if ( i < 0 || i >= mX.size() )
    return VlmPoint();
  VlmWkbTypes::Type t = VlmWkbTypes::Point;
  // The 25D type is carried over by hand, as zmType() only knows Z and M flags and could not tell
  // it from the plain Z type.
  if ( mWkbType == VlmWkbTypes::LineString25D )
    t = VlmWkbTypes::Point25D;
  else
    t = VlmWkbTypes::zmType( VlmWkbTypes::Point, is3D(), isMeasure() );
  return VlmPoint( mX.at( i ), mY.at( i ), is3D() ? zAt( i ) : NaN, isMeasure() ? mAt( i ) : NaN, t );
}

// An index out of range gives 0.0, which looks like a real coordinate, so callers that care must
// check the index first.
double VlmLineString::xAt( int index ) const
{
  return index >= 0 && index < mX.size() ? mX.at( index ) : 0.0;
}

double VlmLineString::yAt( int index ) const
{
  return index >= 0 && index < mY.size() ? mY.at( index ) : 0.0;
}

void VlmLineString::setXAt( int index, double x )
{
  if ( index >= 0 && index < mX.size() )
    mX[index] = x;
  clearCache();
}

void VlmLineString::setYAt( int index, double y )
{
  if ( index >= 0 && index < mY.size() )
    mY[index] = y;
  clearCache();
}

// Replaces all vertices. Type and dimensions come from the first point and hold for the whole
// line: a Z or M that only later points have is ignored. An empty list resets the type to plain
// LineString.
void VlmLineString::setPoints( const QVector<VlmPoint> &points )
{
  clearCache();
  mX.clear();
  mY.clear();
  mZ.clear();
  mM.clear();
  if ( points.isEmpty() )
  {
    mWkbType = VlmWkbTypes::LineString;
    return;
  }
  const VlmPoint &first = points.at( 0 );
  const bool hz = first.is3D();
  const bool hm = first.isMeasure();
  mWkbType = first.wkbType() == VlmWkbTypes::Point25D ? VlmWkbTypes::LineString25D
             : VlmWkbTypes::zmType( VlmWkbTypes::LineString, hz, hm );
  const int n = points.size();
  mX.resize( n );
  mY.resize( n );
  if ( hz )
    mZ.resize( n );
  if ( hm )
    mM.resize( n );
  // Fetching the pointers once avoids the detach check that QVector's non-const operator[] makes
  // on each access.
  double *x = mX.data(), *y = mY.data();
  for ( int i = 0; i < n; ++i )
  {
    const VlmPoint &p = points.at( i );
    x[i] = p.x();
    y[i] = p.y();
    if ( hz )
      mZ[i] = p.z();
    if ( hm )
      mM[i] = p.m();
  }
}

// Joins the other line's vertices to the end. An empty line first adopts the other's dimensions,
// while a line with vertices keeps its own, so a Z or M unknown to it is not taken over. Null is
// ignored.
void VlmLineString::append( const VlmLineString *line )
{
  if ( !line )
    return;
  if ( numPoints() < 1 )
    setZMTypeFromSubGeometry( line, VlmWkbTypes::LineString );
  clearCache();
  const int old = mX.size();
  mX += line->mX;
  mY += line->mY;
  if ( is3D() )
  {
    // Brings Z to the old vertex count first, so that the values added next line up with their
    // vertices. They are fetched one by one through zAt() because the other line may have no Z
    // array to concatenate.
    mZ.resize( old );
    for ( int i = 0; i < line->numPoints(); ++i )
      mZ << line->zAt( i );
  }
  if ( isMeasure() )
  {
    mM.resize( old );
    for ( int i = 0; i < line->numPoints(); ++i )
      mM << line->mAt( i );
  }
}

void VlmLineString::addVertex( const VlmPoint &pt )
{
  // Only an empty line of plain type adopts the dimensions of its first vertex. A line that was
  // emptied but given a type, as by createEmptyWithSameType(), keeps that type.
  if ( mX.isEmpty() && mWkbType == VlmWkbTypes::LineString )
  {
    if ( pt.wkbType() == VlmWkbTypes::Point25D )
      mWkbType = VlmWkbTypes::LineString25D;
    else
      setZMTypeFromSubGeometry( &pt, VlmWkbTypes::LineString );
  }
  clearCache();
  mX << pt.x();
  mY << pt.y();
  if ( is3D() )
    mZ << pt.z();
  if ( isMeasure() )
    mM << pt.m();
}

void VlmLineString::close()
{
  if ( mX.isEmpty() )
    return;
  addVertex( startPoint() );
}

// Lengthens the line by moving its first and last vertex outwards along their end segments; no
// vertex is added and Z and M stay. For (0,0), (10,0) with distances 2 and 3 the ends become
// (-2,0) and (13,0). Distances of zero or less leave that end where it is.
void VlmLineString::extend( double startDistance, double endDistance )
{
  const int n = mX.size();
  if ( n < 2 )
    return;
  clearCache();
  if ( startDistance > 0 )
  {
    const double dx = mX[0] - mX[1], dy = mY[0] - mY[1];
    const double len = std::sqrt( dx * dx + dy * dy );
    // An end segment of zero length has no direction, and dividing by its length would turn the
    // vertex into NaN.
    if ( len > 0 )
    {
      mX[0] += dx / len * startDistance;
      mY[0] += dy / len * startDistance;
    }
  }
  if ( endDistance > 0 )
  {
    const double dx = mX[n - 1] - mX[n - 2], dy = mY[n - 1] - mY[n - 2];
    const double len = std::sqrt( dx * dx + dy * dy );
    if ( len > 0 )
    {
      mX[n - 1] += dx / len * endDistance;
      mY[n - 1] += dy / len * endDistance;
    }
  }
}

// Two NaN count as equal, so that missing Z or M values do not make lines differ. qFuzzyCompare()
// is relative and finds 0 and 1e-15 different; after adding 1 to both they compare as equal.
static bool sameValue( double a, double b )
{
  return ( std::isnan( a ) && std::isnan( b ) ) || qFuzzyCompare( a + 1, b + 1 );
}

bool VlmLineString::equals( const VlmCurve &other ) const
{
  const VlmLineString *o = dynamic_cast<const VlmLineString *>( &other );
  // The types must be identical, so a LineString25D never equals a LineStringZ, even with the same
  // coordinates.
  if ( !o || o->mWkbType != mWkbType || o->numPoints() != numPoints() )
    return false;
  for ( int i = 0; i < mX.size(); ++i )
  {
    if ( !sameValue( mX[i], o->mX[i] ) || !sameValue( mY[i], o->mY[i] ) )
      return false;
    if ( is3D() && !sameValue( zAt( i ), o->zAt( i ) ) )
      return false;
    if ( isMeasure() && !sameValue( mAt( i ), o->mAt( i ) ) )
      return false;
  }
  return true;
}

VlmLineString *VlmLineString::clone() const
{
  return new VlmLineString( *this );
}

// Also resets the type, which lets the next addVertex() choose the dimensions anew.
void VlmLineString::clear()
{
  clearCache();
  mX.clear();
  mY.clear();
  mZ.clear();
  mM.clear();
  mWkbType = VlmWkbTypes::LineString;
}

// Reads the vertex count and the coordinates that follow a WKB header. The members are replaced
// only after the size check has passed and all values are read, so a refused count leaves the line
// as it was.
bool VlmLineString::readWkbPoints( VlmConstWkbPtr &wkb, VlmWkbTypes::Type type )
{
  quint32 count;
  if ( !wkb.readUInt32( count ) )
    return false;
  const bool hz = VlmWkbTypes::hasZ( type );
  const bool hm = VlmWkbTypes::hasM( type );
  const int dims = 2 + ( hz ? 1 : 0 ) + ( hm ? 1 : 0 );
  // refuse counts that the remaining bytes cannot hold before allocating anything
  if ( static_cast<quint64>( count ) * dims * 8 > static_cast<quint64>( wkb.remaining() ) )
    return false;
  // The comparison above is done in 64 bits, where even the largest count times 4 dimensions times
  // 8 bytes cannot overflow. It also covers all the readDouble() calls below, whose results are
  // therefore not tested one by one.
  const int n = static_cast<int>( count );
  QVector<double> x( n ), y( n ), z, m;
  if ( hz )
    z.resize( n );
  if ( hm )
    m.resize( n );
  for ( int i = 0; i < n; ++i )
  {
    wkb.readDouble( x[i] );
    wkb.readDouble( y[i] );
    if ( hz )
      wkb.readDouble( z[i] );
    if ( hm )
      wkb.readDouble( m[i] );
  }
  clearCache();
  mWkbType = type;
  mX = std::move( x );
  mY = std::move( y );
  mZ = std::move( z );
  mM = std::move( m );
  return true;
}

// On failure the read position goes back to the start of the header, so the caller can try another
// geometry type on the same bytes.
bool VlmLineString::fromWkb( VlmConstWkbPtr &wkb )
{
  const unsigned char *start = wkb.position();
  VlmWkbTypes::Type type;
  if ( !wkb.readHeader( type ) || VlmWkbTypes::flatType( type ) != VlmWkbTypes::LineString || !readWkbPoints( wkb, type ) )
  {
    wkb.setPosition( start );
    return false;
  }
  return true;
}

// Parses the vertex list after its opening bracket, up to and including the closing one. With
// typeGiven the Z and M flags are binding; otherwise the first point sets them. In "1 2 3, 4 5 6"
// the first point has three numbers, so the line gets Z and each point needs at least three.
bool VlmLineString::readWktPoints( WktCursor &c, bool hasZ, bool hasM, bool typeGiven )
{
  QVector<double> x, y, z, m;
  bool first = true;
  bool hz = hasZ, hm = hasM;
  int dims = 2 + ( hz ? 1 : 0 ) + ( hm ? 1 : 0 );
  for ( ;; )
  {
    double v[4];
    const int n = c.numbers( v, 4 );
    if ( n < 0 )
      return false;
    if ( n == 0 )
    {
      // A closing bracket is accepted without numbers only in front of the first point, which
      // gives an empty line; after a comma, as in "1 2, )", the text is refused.
      if ( first && c.accept( ')' ) )
        break;
      return false;
    }
    if ( first && !typeGiven )
    {
      // dimensions that the text leaves unnamed follow from the first point
      hz = n >= 3;
      hm = n >= 4;
      dims = 2 + ( hz ? 1 : 0 ) + ( hm ? 1 : 0 );
    }
    first = false;
    // Too few numbers are an error, while surplus ones are ignored: "1 2, 3 4 5" reads as two 2D
    // points.
    if ( n < dims )
      return false;
    x << v[0];
    y << v[1];
    // The index moves on only for dimensions that are present, so in a line with M but no Z the
    // third number lands in M.
    int i = 2;
    if ( hz )
      z << v[i++];
    if ( hm )
      m << v[i++];
    if ( c.accept( ',' ) )
      continue;
    if ( c.accept( ')' ) )
      break;
    return false;
  }
  clearCache();
  mWkbType = VlmWkbTypes::zmType( VlmWkbTypes::LineString, hz, hm );
  mX = std::move( x );
  mY = std::move( y );
  mZ = std::move( z );
  mM = std::move( m );
  return true;
}

// The line is cleared first, so a failed parse does not bring back the earlier content. Text left
// over after the geometry counts as a failure too.
bool VlmLineString::fromWkt( const QString &wkt )
{
  clear();
  const QByteArray text = wkt.toLatin1();
  WktCursor c{ text.constData(), text.constData() + text.size() };
  QByteArray name;
  bool z, m, empty;
  if ( !readHeader( c, name, z, m, empty ) || typeForName( name ) != VlmWkbTypes::LineString )
    return false;
  if ( empty )
  {
    mWkbType = VlmWkbTypes::zmType( VlmWkbTypes::LineString, z, m );
    return c.atEnd();
  }
  c.accept( '(' );
  // The type counts as given only when the header named Z or M; otherwise the number of values in
  // the first point decides.
  if ( !readWktPoints( c, z, m, z || m ) || !c.atEnd() )
  {
    clear();
    return false;
  }
  return true;
}

// Writes the count and then the vertices as little-endian doubles. Three vertices with Z take 4 +
// 3 * 3 * 8 = 76 bytes.
void VlmLineString::appendWkbPoints( QByteArray &out ) const
{
  const int n = mX.size();
  const bool hz = is3D(), hm = isMeasure();
  appendUInt32( out, static_cast<quint32>( n ) );
  const int dims = 2 + ( hz ? 1 : 0 ) + ( hm ? 1 : 0 );
  const int base = out.size();
  // Growing the buffer once allows writing through a plain pointer, which stays valid because
  // nothing resizes the array during the loop.
  out.resize( base + n * dims * 8 );
  char *dst = out.data() + base;
  for ( int i = 0; i < n; ++i )
  {
    double v[4];
    int k = 0;
    v[k++] = mX.at( i );
    v[k++] = mY.at( i );
    if ( hz )
      v[k++] = zAt( i );
    if ( hm )
      v[k++] = mAt( i );
    for ( int j = 0; j < k; ++j )
    {
      quint64 u;
      std::memcpy( &u, &v[j], 8 );
      u = qToLittleEndian( u );
      std::memcpy( dst, &u, 8 );
      dst += 8;
    }
  }
}

QByteArray VlmLineString::asWkb() const
{
  QByteArray out;
  // Room for 1 byte of byte order, 4 of type and 4 of count, plus four doubles per vertex as the
  // largest case, so that appending need not reallocate.
  out.reserve( 9 + mX.size() * 32 );
  appendWkbHeader( out, mWkbType );
  appendWkbPoints( out );
  return out;
}

void VlmLineString::appendWktPoints( QString &out, int precision, bool leadingSpace ) const
{
  const int n = mX.size();
  if ( n == 0 )
  {
    out += leadingSpace ? QLatin1String( " EMPTY" ) : QLatin1String( "EMPTY" );
    return;
  }
  const bool hz = is3D(), hm = isMeasure();
  // The numbers are written as Latin-1 straight into a buffer and converted once; the buffer
  // grows whenever less than one vertex's worst case is left.
  const int vertexRoom = 4 * ( VlmGeometryFormat::NumberRoom + 2 );
  // Each vertex needs at most four numbers and five separator characters, while the room reserved
  // has eight on top of the numbers. The three spare ones always leave space for the closing
  // bracket.
  QByteArray buf;
  buf.resize( n * ( hz ? 60 : 40 ) + vertexRoom + 4 );
  char *d = buf.data();
  char *end = d + buf.size();
  if ( leadingSpace )
    *d++ = ' ';
  *d++ = '(';
  const double *x = mX.constData();
  const double *y = mY.constData();
  for ( int i = 0; i < n; ++i )
  {
    if ( end - d < vertexRoom )
    {
      // Resizing may move the buffer, so the write position is kept as an offset and both pointers
      // are worked out again.
      const int used = static_cast<int>( d - buf.data() );
      buf.resize( buf.size() * 2 + vertexRoom );
      d = buf.data() + used;
      end = buf.data() + buf.size();
    }
    if ( i )
    {
      *d++ = ',';
      *d++ = ' ';
    }
    d += VlmGeometryFormat::formatNumber( d, VlmGeometryFormat::NumberRoom, x[i], precision );
    *d++ = ' ';
    d += VlmGeometryFormat::formatNumber( d, VlmGeometryFormat::NumberRoom, y[i], precision );
    if ( hz )
    {
      *d++ = ' ';
      d += VlmGeometryFormat::formatNumber( d, VlmGeometryFormat::NumberRoom, zAt( i ), precision );
    }
    if ( hm )
    {
      *d++ = ' ';
      d += VlmGeometryFormat::formatNumber( d, VlmGeometryFormat::NumberRoom, mAt( i ), precision );
    }
  }
  *d++ = ')';
  out += QLatin1String( buf.constData(), static_cast<int>( d - buf.data() ) );
}

QString VlmLineString::asWkt( int precision ) const
{
  QString s = wktTypeStr();
  appendWktPoints( s, precision );
  return s;
}

// Lists the coordinates for GML. The points (1,2), (3,4) become "1,2 3,4" for GML 2 and "1 2 3 4"
// for GML 3; an axis order other than XY puts Y first. Z is written for GML 3 only, M never.
QString VlmLineString::gmlCoordinates( int precision, bool gml3, AxisOrder axisOrder ) const
{
  QString s;
  const int n = mX.size();
  for ( int i = 0; i < n; ++i )
  {
    if ( i )
      s += ' ';
    const double a = axisOrder == XY ? mX.at( i ) : mY.at( i );
    const double b = axisOrder == XY ? mY.at( i ) : mX.at( i );
    appendNumber( s, a, precision );
    s += gml3 ? ' ' : ',';
    appendNumber( s, b, precision );
    if ( gml3 && is3D() )
    {
      s += ' ';
      appendNumber( s, zAt( i ), precision );
    }
  }
  return s;
}

static QString qualified( const QString &ns, const QString &name )
{
  return ns.isEmpty() ? name : ns + ':' + name;
}

QDomElement VlmLineString::asGml2( QDomDocument &doc, int precision, const QString &ns, AxisOrder axisOrder ) const
{
  QDomElement elem = doc.createElement( qualified( ns, QStringLiteral( "LineString" ) ) );
  QDomElement coords = doc.createElement( qualified( ns, QStringLiteral( "coordinates" ) ) );
  coords.setAttribute( QStringLiteral( "cs" ), QStringLiteral( "," ) );
  coords.setAttribute( QStringLiteral( "ts" ), QStringLiteral( " " ) );
  coords.appendChild( doc.createTextNode( gmlCoordinates( precision, false, axisOrder ) ) );
  elem.appendChild( coords );
  return elem;
}

QDomElement VlmLineString::asGml3( QDomDocument &doc, int precision, const QString &ns, AxisOrder axisOrder ) const
{
  QDomElement elem = doc.createElement( qualified( ns, QStringLiteral( "LineString" ) ) );
  QDomElement pos = doc.createElement( qualified( ns, QStringLiteral( "posList" ) ) );
  // Readers split the flat number list by this value, so it must agree with the Z rule in
  // gmlCoordinates().
  pos.setAttribute( QStringLiteral( "srsDimension" ), is3D() ? 3 : 2 );
  pos.appendChild( doc.createTextNode( gmlCoordinates( precision, true, axisOrder ) ) );
  elem.appendChild( pos );
  return elem;
}

void VlmLineString::appendJsonPoints( QString &out, int precision ) const
{
  out += '[';
  for ( int i = 0; i < mX.size(); ++i )
  {
    if ( i )
      out += QLatin1String( ", " );
    out += '[';
    appendJsonNumber( out, mX.at( i ), precision );
    out += QLatin1String( ", " );
    appendJsonNumber( out, mY.at( i ), precision );
    // A NaN Z is left out, since JSON has no way to write NaN; such a vertex gets two numbers even
    // among others with three. M is not written.
    if ( is3D() && !std::isnan( zAt( i ) ) )
    {
      out += QLatin1String( ", " );
      appendJsonNumber( out, zAt( i ), precision );
    }
    out += ']';
  }
  out += ']';
}

QString VlmLineString::asJson( int precision ) const
{
  QString s = QStringLiteral( "{\"type\": \"LineString\", \"coordinates\": " );
  appendJsonPoints( s, precision );
  s += '}';
  return s;
}

// Planar length in the units of the coordinates; Z does not add to it. Fewer than two vertices
// give 0.
double VlmLineString::length() const
{
  double total = 0;
  const int n = mX.size();
  const double *x = mX.constData(), *y = mY.constData();
  for ( int i = 1; i < n; ++i )
  {
    const double dx = x[i] - x[i - 1], dy = y[i] - y[i - 1];
    total += std::sqrt( dx * dx + dy * dy );
  }
  return total;
}

VlmPoint VlmLineString::startPoint() const
{
  return mX.isEmpty() ? VlmPoint() : pointN( 0 );
}

VlmPoint VlmLineString::endPoint() const
{
  return mX.isEmpty() ? VlmPoint() : pointN( mX.size() - 1 );
}

// There are no arcs to segmentize, so the tolerance is ignored and the caller gets a copy of its
// own.
VlmLineString *VlmLineString::curveToLine( double, SegmentationToleranceType ) const
{
  return clone();
}

// Rounds to the nearest multiple of the spacing: 1.26 with spacing 0.5 gives round(2.52) * 0.5 =
// 1.5. A spacing of zero or less switches snapping off for that dimension.
static double snap( double v, double spacing )
{
  return spacing > 0 && !std::isnan( v ) ? std::round( v / spacing ) * spacing : v;
}

// Returns a new line that the caller owns, or null when fewer than two vertices remain, as for a
// line shorter than a grid cell whose vertices all snap to one node.
VlmLineString *VlmLineString::snappedToGrid( double hSpacing, double vSpacing, double dSpacing, double mSpacing ) const
{
  VlmLineString *r = VlmLineString::createEmptyWithSameType();
  VlmPoint prev;
  bool hasPrev = false;
  for ( int i = 0; i < mX.size(); ++i )
  {
    VlmPoint p = pointN( i );
    VlmPoint s( snap( p.x(), hSpacing ), snap( p.y(), vSpacing ), snap( p.z(), dSpacing ), snap( p.m(), mSpacing ), p.wkbType() );
    // Vertices that fall on the same grid node as the one before are merged; returning to a node
    // later in the line is kept.
    if ( hasPrev && s == prev )
      continue;
    r->addVertex( s );
    prev = s;
    hasPrev = true;
  }
  if ( r->numPoints() < 2 )
  {
    delete r;
    return nullptr;
  }
  return r;
}

// Drops vertices that lie within epsilon of the last one kept, measured per axis and not as a
// distance. Lines of fewer than three vertices are left alone. With useZValues a NaN Z never
// counts as the same, so such vertices stay.
bool VlmLineString::removeDuplicateNodes( double epsilon, bool useZValues )
{
  if ( mX.size() < 3 )
    return false;
  QVector<double> x, y, z, m;
  bool removed = false;
  const bool closed = isClosed();
  for ( int i = 0; i < mX.size(); ++i )
  {
    if ( !x.isEmpty() )
    {
      const bool last = i == mX.size() - 1;
      const bool same = std::fabs( mX[i] - x.last() ) <= epsilon && std::fabs( mY[i] - y.last() ) <= epsilon
                        && ( !useZValues || !is3D() || std::fabs( zAt( i ) - z.last() ) <= epsilon );
      // The kept vertices and those still to come, this one included, must number more than 2, so
      // at least two remain. With three equal vertices the second goes (1 + 2 = 3) and the third
      // stays (1 + 1 = 2).
      if ( same && !( last && closed && x.size() == 1 ) && x.size() + ( mX.size() - i ) > 2 )
      {
        removed = true;
        continue;
      }
    }
    x << mX[i];
    y << mY[i];
    if ( is3D() )
      z << zAt( i );
    if ( isMeasure() )
      m << mAt( i );
  }
  if ( removed )
  {
    clearCache();
    mX = x;
    mY = y;
    mZ = z;
    mM = m;
  }
  return removed;
}

void VlmLineString::points( VlmPointSequence &pt ) const
{
  pt.clear();
  pt.reserve( mX.size() );
  for ( int i = 0; i < mX.size(); ++i )
    pt << pointN( i );
}

void VlmLineString::transform( const QTransform &t, double zTranslate, double zScale, double mTranslate, double mScale )
{
  clearCache();
  for ( int i = 0; i < mX.size(); ++i )
  {
    qreal x, y;
    t.map( mX[i], mY[i], &x, &y );
    mX[i] = x;
    mY[i] = y;
  }
  // Scaling comes before translating: a Z of 10 with scale 2 and translation 5 becomes 25.
  for ( double &z : mZ )
    z = z * zScale + zTranslate;
  for ( double &m : mM )
    m = m * mScale + mTranslate;
}

void VlmLineString::addToPainterPath( QPainterPath &path ) const
{
  if ( mX.isEmpty() )
    return;
  // A path that already ends at the first vertex is continued without a new subpath, so
  // consecutive curves join into one outline that can be filled.
  if ( path.isEmpty() || path.currentPosition() != QPointF( mX[0], mY[0] ) )
    path.moveTo( mX[0], mY[0] );
  for ( int i = 1; i < mX.size(); ++i )
    path.lineTo( mX[i], mY[i] );
}

// drawPolygon() joins the last point to the first and fills with the painter's brush, while draw()
// leaves the line open and unfilled.
void VlmLineString::drawAsPolygon( QPainter &p ) const
{
  p.drawPolygon( asQPolygonF() );
}

void VlmLineString::draw( QPainter &p ) const
{
  p.drawPolyline( asQPolygonF() );
}

// Inserts in front of the given vertex; a position equal to the vertex count appends. An empty
// line of plain type takes its dimensions from the new vertex.
bool VlmLineString::insertVertex( VlmVertexId position, const VlmPoint &vertex )
{
  if ( position.vertex < 0 || position.vertex > mX.size() )
    return false;
  if ( mX.isEmpty() && mWkbType == VlmWkbTypes::LineString )
    setZMTypeFromSubGeometry( &vertex, VlmWkbTypes::LineString );
  clearCache();
  mX.insert( position.vertex, vertex.x() );
  mY.insert( position.vertex, vertex.y() );
  if ( is3D() )
  {
    // mX has already grown by one, so this brings Z to the old vertex count. With 3 vertices mX
    // now holds 4 values; Z is set to 3 and reaches 4 with the insertion, which needs a position
    // within the array.
    mZ.resize( mX.size() - 1 );
    mZ.insert( position.vertex, vertex.z() );
  }
  if ( isMeasure() )
  {
    mM.resize( mX.size() - 1 );
    mM.insert( position.vertex, vertex.m() );
  }
  return true;
}

bool VlmLineString::moveVertex( VlmVertexId position, const VlmPoint &newPos )
{
  if ( position.vertex < 0 || position.vertex >= mX.size() )
    return false;
  clearCache();
  mX[position.vertex] = newPos.x();
  mY[position.vertex] = newPos.y();
  // A 2D position moves the vertex in the plane only and keeps its Z; M is treated likewise.
  if ( is3D() && newPos.is3D() )
    setZAt( position.vertex, newPos.z() );
  if ( isMeasure() && newPos.isMeasure() )
    setMAt( position.vertex, newPos.m() );
  return true;
}

bool VlmLineString::deleteVertex( VlmVertexId position )
{
  if ( position.vertex < 0 || position.vertex >= mX.size() )
    return false;
  clearCache();
  mX.remove( position.vertex );
  mY.remove( position.vertex );
  if ( position.vertex < mZ.size() )
    mZ.remove( position.vertex );
  if ( position.vertex < mM.size() )
    mM.remove( position.vertex );
  // A single vertex is no line, so deleting one of two vertices empties the line. clear() also
  // resets the type, so Z and M are gone as well.
  if ( mX.size() == 1 )
    clear();
  return true;
}

// The clone's cached box stays right without clearCache(), because the extent does not depend on
// the vertex order.
VlmLineString *VlmLineString::reversed() const
{
  VlmLineString *r = clone();
  std::reverse( r->mX.begin(), r->mX.end() );
  std::reverse( r->mY.begin(), r->mY.end() );
  std::reverse( r->mZ.begin(), r->mZ.end() );
  std::reverse( r->mM.begin(), r->mM.end() );
  return r;
}

VlmPoint *VlmLineString::interpolatePoint( double distance ) const
{
  if ( distance < 0 || mX.isEmpty() )
    return nullptr;
  double walked = 0;
  for ( int i = 1; i < mX.size(); ++i )
  {
    const double dx = mX[i] - mX[i - 1], dy = mY[i] - mY[i - 1];
    const double seg = std::sqrt( dx * dx + dy * dy );
    if ( walked + seg >= distance )
    {
      const double f = seg > 0 ? ( distance - walked ) / seg : 0.0;
      VlmPoint a = pointN( i - 1 ), b = pointN( i );
      return new VlmPoint( a.x() + dx * f, a.y() + dy * f, a.z() + ( b.z() - a.z() ) * f, a.m() + ( b.m() - a.m() ) * f, a.wkbType() );
    }
    walked += seg;
  }
  // Reached by a line of one vertex, and when summing the segments came out a rounding error short
  // of the full length; the latter still counts as the end point.
  if ( distance == 0 || qFuzzyCompare( walked + 1, distance + 1 ) )
    return new VlmPoint( endPoint() );
  return nullptr;
}

// Cuts out the part between two distances, interpolating new ends. On (0,0), (10,0) the range 2 to
// 5 gives (2,0), (5,0). A negative start counts as 0 and an end beyond the line stops at its last
// vertex. The result is never null but is empty when the end lies before the start or the start
// beyond the line.
VlmLineString *VlmLineString::curveSubstring( double startDistance, double endDistance ) const
{
  VlmLineString *r = VlmLineString::createEmptyWithSameType();
  if ( mX.isEmpty() )
    return r;
  startDistance = std::max( 0.0, startDistance );
  if ( endDistance < startDistance )
    return r;
  double walked = 0;
  auto lerp = [this]( int i, double f )
  {
    VlmPoint a = pointN( i - 1 ), b = pointN( i );
    return VlmPoint( a.x() + ( b.x() - a.x() ) * f, a.y() + ( b.y() - a.y() ) * f, a.z() + ( b.z() - a.z() ) * f,
                     a.m() + ( b.m() - a.m() ) * f, a.wkbType() );
  };
  bool started = false;
  if ( startDistance == 0 )
  {
    r->addVertex( pointN( 0 ) );
    started = true;
  }
  for ( int i = 1; i < mX.size(); ++i )
  {
    const double dx = mX[i] - mX[i - 1], dy = mY[i] - mY[i - 1];
    const double seg = std::sqrt( dx * dx + dy * dy );
    const double segEnd = walked + seg;
    if ( !started && segEnd >= startDistance )
    {
      r->addVertex( lerp( i, seg > 0 ? ( startDistance - walked ) / seg : 0 ) );
      started = true;
    }
    if ( started )
    {
      // This is tested in the same round that placed the start, because both ends of the range may
      // lie in one segment.
      if ( segEnd >= endDistance )
      {
        r->addVertex( lerp( i, seg > 0 ? ( endDistance - walked ) / seg : 0 ) );
        return r;
      }
      r->addVertex( pointN( i ) );
    }
    walked = segEnd;
  }
  return r;
}

// Projects the point on the segment, clamps the foot to its ends and returns the squared distance.
// For (3,4) and the segment (0,0) to (10,0), t is 0.3, the foot (3,0) and the result 16; for
// (12,1), t is 1.2, so the end (10,0) is used and the result is 5.
static double sqrDistToSegment( double px, double py, double x1, double y1, double x2, double y2, double &minX, double &minY, double epsilon )
{
  double nx = x1, ny = y1;
  const double dx = x2 - x1, dy = y2 - y1;
  // A segment without extent is treated as its start point, as the division below would otherwise
  // be by zero or nearly so.
  if ( !qFuzzyIsNull( dx ) || !qFuzzyIsNull( dy ) )
  {
    const double t = ( ( px - x1 ) * dx + ( py - y1 ) * dy ) / ( dx * dx + dy * dy );
    if ( t > 1 )
    {
      nx = x2;
      ny = y2;
    }
    else if ( t > 0 )
    {
      nx = x1 + dx * t;
      ny = y1 + dy * t;
    }
  }
  minX = nx;
  minY = ny;
  const double d = ( nx - px ) * ( nx - px ) + ( ny - py ) * ( ny - py );
  // Epsilon is a distance and d a square, hence the squared comparison. Anything nearer than
  // epsilon counts as lying on the segment.
  return d < epsilon * epsilon ? 0.0 : d;
}

// Returns the squared distance to the nearest segment, or -1 for an empty line. vertexAfter is the
// vertex that ends that segment, 0 for a line of one vertex. leftOf is written only when the line
// has a segment.
double VlmLineString::closestSegment( const VlmPoint &pt, VlmPoint &segmentPt, VlmVertexId &vertexAfter, int *leftOf, double epsilon ) const
{
  double best = std::numeric_limits<double>::max();
  const int n = mX.size();
  if ( n == 1 )
  {
    segmentPt = pointN( 0 );
    vertexAfter = VlmVertexId( 0, 0, 1 );
    return pt.distanceSquared( segmentPt );
  }
  if ( n == 0 )
    return -1;
  for ( int i = 1; i < n; ++i )
  {
    double sx, sy;
    const double d = sqrDistToSegment( pt.x(), pt.y(), mX[i - 1], mY[i - 1], mX[i], mY[i], sx, sy, epsilon );
    // The strict comparison keeps the earlier segment on a tie, for instance when the nearest
    // place is a vertex shared by two segments.
    if ( d < best )
    {
      best = d;
      segmentPt = VlmPoint( sx, sy );
      vertexAfter = VlmVertexId( 0, 0, i );
      if ( leftOf )
      {
        // The signs agree with VlmLineSegment2D::pointLeftOfLine(): for the segment (0,0) to
        // (10,0) and the point (5,1) the product is 10, so the point is on the left and the result
        // -1.
        const double cross = ( mX[i] - mX[i - 1] ) * ( pt.y() - mY[i - 1] ) - ( mY[i] - mY[i - 1] ) * ( pt.x() - mX[i - 1] );
        *leftOf = cross > 0 ? -1 : ( cross < 0 ? 1 : 0 );
      }
    }
  }
  return best;
}

bool VlmLineString::pointAt( int node, VlmPoint &point, VlmVertexId::VertexType &type ) const
{
  if ( node < 0 || node >= mX.size() )
    return false;
  point = pointN( node );
  type = VlmVertexId::SegmentVertex;
  return true;
}

// Averages the segment midpoints weighted by length, so that densely placed vertices do not pull
// the result. For (0,0), (10,0), (10,10) that is (150 / 20, 50 / 20) = (7.5, 2.5).
VlmPoint VlmLineString::centroid() const
{
  const int n = mX.size();
  if ( n == 0 )
    return VlmPoint();
  if ( n == 1 )
    return VlmPoint( mX[0], mY[0] );
  double total = 0, cx = 0, cy = 0;
  for ( int i = 1; i < n; ++i )
  {
    const double dx = mX[i] - mX[i - 1], dy = mY[i] - mY[i - 1];
    const double seg = std::sqrt( dx * dx + dy * dy );
    total += seg;
    cx += seg * ( mX[i] + mX[i - 1] ) / 2;
    cy += seg * ( mY[i] + mY[i - 1] ) / 2;
  }
  // All vertices coincide here; the first one is the answer and a division by zero is avoided.
  if ( total == 0 )
    return VlmPoint( mX[0], mY[0] );
  return VlmPoint( cx / total, cy / total );
}

// Adds the signed area to sum without resetting it, positive for counter-clockwise rings. It need
// not be closed, as a closing vertex adds nothing. The square (0,0), (10,0), (10,10), (0,10)
// yields 100 + 100 = 200, halved to 100.
void VlmLineString::sumUpArea( double &sum ) const
{
  const int n = mX.size();
  if ( n < 2 )
    return;
  const double *x = mX.constData(), *y = mY.constData();
  double s = 0;
  // shoelace relative to the first point to keep precision for large coordinates
  const double x0 = x[0], y0 = y[0];
  for ( int i = 1; i < n - 1; ++i )
    s += ( x[i] - x0 ) * ( y[i + 1] - y0 ) - ( x[i + 1] - x0 ) * ( y[i] - y0 );
  sum += 0.5 * s;
}

// Gives the direction of the line at a vertex in radians, clockwise from the Y axis and within 0
// to 2 pi, so a line towards positive X has pi / 2. Inner vertices get the mean of the two
// adjoining directions; the ends of an open line get that of their only segment.
double VlmLineString::vertexAngle( VlmVertexId vertex ) const
{
  const int n = mX.size();
  if ( vertex.vertex < 0 || vertex.vertex >= n || n < 2 )
    return 0.0;
  auto az = []( double x1, double y1, double x2, double y2 )
  {
    double a = std::atan2( x2 - x1, y2 - y1 );
    return a < 0 ? a + 2 * M_PI : a;
  };
  const int i = vertex.vertex;
  if ( ( i == 0 || i == n - 1 ) && !isClosed() )
    return i == 0 ? az( mX[0], mY[0], mX[1], mY[1] ) : az( mX[n - 2], mY[n - 2], mX[n - 1], mY[n - 1] );
  // First and last vertex of a closed line coincide, so the neighbour across the join is the
  // second to last or the second one.
  const int prev = i == 0 ? n - 2 : i - 1;
  const int next = i == n - 1 ? 1 : i + 1;
  const double a1 = az( mX[prev], mY[prev], mX[i], mY[i] );
  const double a2 = az( mX[i], mY[i], mX[next], mY[next] );
  double d = a2 - a1;
  double mid = a1 + d / 2;
  // When the directions lie on both sides of the zero direction, their plain mean points
  // backwards. For 350 and 10 degrees it is 180; adding half a turn gives 360, which fmod() brings
  // to 0.
  if ( std::fabs( d ) > M_PI )
    mid += M_PI;
  return std::fmod( mid + 2 * M_PI, 2 * M_PI );
}

// Planar length of the segment that begins at the vertex; the last vertex begins none and gives 0,
// as does an index out of range.
double VlmLineString::segmentLength( VlmVertexId startVertex ) const
{
  const int i = startVertex.vertex;
  if ( i < 0 || i + 1 >= mX.size() )
    return 0.0;
  const double dx = mX[i + 1] - mX[i], dy = mY[i + 1] - mY[i];
  return std::sqrt( dx * dx + dy * dy );
}

// Gives all vertices the same Z. A line that has Z already is left unchanged and the result is
// false.
bool VlmLineString::addZValue( double zValue )
{
  if ( is3D() )
    return false;
  clearCache();
  mWkbType = VlmWkbTypes::addZ( mWkbType );
  mZ = QVector<double>( mX.size(), zValue );
  return true;
}

bool VlmLineString::addMValue( double mValue )
{
  if ( isMeasure() )
    return false;
  clearCache();
  // A 25D line changes to the ZM type here, since the 25D type stands for Z without M.
  if ( mWkbType == VlmWkbTypes::LineString25D )
    mWkbType = VlmWkbTypes::LineStringZM;
  else
    mWkbType = VlmWkbTypes::addM( mWkbType );
  mM = QVector<double>( mX.size(), mValue );
  return true;
}

bool VlmLineString::dropZValue()
{
  if ( !is3D() )
    return false;
  clearCache();
  mWkbType = VlmWkbTypes::dropZ( mWkbType );
  mZ.clear();
  return true;
}

bool VlmLineString::dropMValue()
{
  if ( !isMeasure() )
    return false;
  clearCache();
  mWkbType = VlmWkbTypes::dropM( mWkbType );
  mM.clear();
  return true;
}

void VlmLineString::swapXy()
{
  clearCache();
  std::swap( mX, mY );
}

// Changes only the type and the dimensions, never the geometry class: a target whose flat type is
// not LineString is refused. Targets other than 25D are handled by the base class.
bool VlmLineString::convertTo( VlmWkbTypes::Type type )
{
  if ( type == mWkbType )
    return true;
  if ( VlmWkbTypes::flatType( type ) != VlmWkbTypes::LineString )
    return false;
  clearCache();
  if ( type == VlmWkbTypes::LineString25D )
  {
    dropMValue();
    if ( !is3D() )
      addZValue( NaN );
    // Set last, because dropMValue() and addZValue() each change the type themselves. Existing Z
    // values are kept; a line that had none gets NaN.
    mWkbType = VlmWkbTypes::LineString25D;
    return true;
  }
  return VlmAbstractGeometry::convertTo( type );
}

void VlmLineString::filterVertices( const std::function<bool( const VlmPoint & )> &filter )
{
  QVector<VlmPoint> kept;
  for ( int i = 0; i < mX.size(); ++i )
  {
    const VlmPoint p = pointN( i );
    if ( filter( p ) )
      kept << p;
  }
  // setPoints() falls back to plain LineString when no vertex passes the filter, so the type is
  // remembered and put back.
  const VlmWkbTypes::Type t = mWkbType;
  setPoints( kept );
  mWkbType = t;
}

// Only the values of the returned point are used. Its type is not looked at, and the number of
// vertices stays the same.
void VlmLineString::transformVertices( const std::function<VlmPoint( const VlmPoint & )> &transform )
{
  clearCache();
  for ( int i = 0; i < mX.size(); ++i )
  {
    const VlmPoint p = transform( pointN( i ) );
    mX[i] = p.x();
    mY[i] = p.y();
    setZAt( i, p.z() );
    setMAt( i, p.m() );
  }
}

// The type is kept so that addVertex() on the result stores Z and M in the same way as this line.
// The caller owns it.
VlmLineString *VlmLineString::createEmptyWithSameType() const
{
  VlmLineString *r = new VlmLineString();
  r->mWkbType = mWkbType;
  return r;
}

VlmAbstractGeometry *VlmLineString::boundary() const
{
  return VlmCurve::boundary();
}

// An empty line has no extent: the result is false and the four outputs are not touched.
bool VlmLineString::bounds( double &xmin, double &ymin, double &xmax, double &ymax ) const
{
  if ( mX.isEmpty() )
    return false;
  const VlmRectangle r = boundingBox();
  xmin = r.xMinimum();
  ymin = r.yMinimum();
  xmax = r.xMaximum();
  ymax = r.yMaximum();
  return true;
}

VlmRectangle VlmLineString::calculateBoundingBox() const
{
  if ( mX.isEmpty() )
    return VlmRectangle();
  const auto xr = std::minmax_element( mX.constBegin(), mX.constEnd() );
  const auto yr = std::minmax_element( mY.constBegin(), mY.constEnd() );
  return VlmRectangle( *xr.first, *yr.first, *xr.second, *yr.second );
}

void VlmLineString::transform( const VlmCoordinateTransform &ct, VlmCoordinateTransform::TransformDirection d, bool transformZ )
{
  const int n = mX.size();
  if ( n == 0 )
    return;
  // transform copies, so that a failing transform leaves the line string unchanged
  QVector<double> x = mX, y = mY;
  QVector<double> z;
  if ( transformZ && is3D() )
    z = mZ;
  else
    z = QVector<double>( n, 0.0 );
  ct.transformCoords( n, x.data(), y.data(), z.data(), d );
  // Done only after the transform succeeded, so that a failure leaves the cached box in place
  // along with the coordinates.
  clearCache();
  mX = x;
  mY = y;
  if ( transformZ && is3D() )
    mZ = z;
}

VlmCurve *VlmLineString::toCurveType() const
{
  VlmCompoundCurve *c = new VlmCompoundCurve();
  // The compound curve gets a copy, so this line stays independent of it.
  c->addCurve( clone() );
  return c;
}

// Both points are built from X and Y alone, so the line has neither Z nor M.
VlmLineString::VlmLineString( const VlmLineSegment2D &segment )
  : VlmLineString( VlmPoint( segment.startX(), segment.startY() ), VlmPoint( segment.endX(), segment.endY() ) )
{
}

QPolygonF VlmLineString::asQPolygonF() const
{
  // straight from the coordinate arrays: drawing converts every ring this way
  const int n = mX.size();
  QPolygonF poly( n );
  const double *x = mX.constData();
  const double *y = mY.constData();
  // The polygon is created at full size, so the points can be written directly without growing it.
  QPointF *out = poly.data();
  for ( int i = 0; i < n; ++i )
    out[i] = QPointF( x[i], y[i] );
  return poly;
}
