/*
 * Holds a list of owned child geometries and answers the geometry interface by asking the children
 * and combining their results: sums for measures and counts, a maximum for the dimension,
 * concatenation for text and binary output. For vertex calls the part number picks a child, which
 * is then asked with part 0, and ids that come back get their real part number again. Both parsers
 * collect children in a local vector and fill the list only once the input has been read
 * completely. mWkbType has to follow the list: the first child added to an empty collection sets
 * its Z and M, and clear() removes both.
 */
#include "vlmgeometrycollection.h"
#include "vlmpoint.h"
#include "vlmconstwkbptr.h"
#include "vlmgeometryformat_p.h"
#include "vlmgeometryfactory_p.h"
#include "vlmextentaccumulator_p.h"

#include <memory>
#include <QPainter>

using namespace VlmGeometryFormat;

VlmGeometryCollection::VlmGeometryCollection()
{
  mWkbType = VlmWkbTypes::GeometryCollection;
}

// Deep copy: each part is cloned, so the two collections never share a part. A part whose clone()
// gives null is left out, and the copy then has fewer parts.
VlmGeometryCollection::VlmGeometryCollection( const VlmGeometryCollection &other )
  : VlmAbstractGeometry( other )
{
  mGeometries.reserve( other.mGeometries.size() );
  for ( const VlmAbstractGeometry *g : other.mGeometries )
    if ( VlmAbstractGeometry *c = g->clone() )
      mGeometries << c;
}

VlmGeometryCollection &VlmGeometryCollection::operator=( const VlmGeometryCollection &other )
{
  // Without this check a self-assignment would delete the parts before they could be cloned.
  if ( &other != this )
  {
    VlmAbstractGeometry::operator=( other );
    qDeleteAll( mGeometries );
    mGeometries.clear();
    for ( const VlmAbstractGeometry *g : other.mGeometries )
      if ( VlmAbstractGeometry *c = g->clone() )
        mGeometries << c;
  }
  return *this;
}

VlmGeometryCollection::~VlmGeometryCollection()
{
  qDeleteAll( mGeometries );
}

// Parts are compared pairwise by position, so the same parts in another order are not equal. The
// stored types must match as well, including Z and M.
bool VlmGeometryCollection::operator==( const VlmAbstractGeometry &other ) const
{
  const VlmGeometryCollection *o = dynamic_cast<const VlmGeometryCollection *>( &other );
  // Equal part counts are checked here so that the loop can index both lists with the same i.
  if ( !o || o->mWkbType != mWkbType || o->numGeometries() != numGeometries() )
    return false;
  for ( int i = 0; i < mGeometries.size(); ++i )
    if ( *mGeometries.at( i ) != *o->mGeometries.at( i ) )
      return false;
  return true;
}

bool VlmGeometryCollection::operator!=( const VlmAbstractGeometry &other ) const
{
  return !operator==( other );
}

bool VlmGeometryCollection::addGeometry( VlmAbstractGeometry *g )
{
  if ( !g )
    return false;
  // acceptsPart() is the hook by which a subclass restricts its parts. The caller has already
  // given up the pointer, so a refused part must be deleted here or it would leak.
  if ( !acceptsPart( g ) )
  {
    delete g;
    return false;
  }
  // Only the first part decides about Z and M: a PointZ added to an empty GeometryCollection makes
  // it a GeometryCollectionZ. Later parts leave the type as it is and are not converted.
  if ( mGeometries.isEmpty() )
    mWkbType = VlmWkbTypes::zmType( VlmWkbTypes::flatType( mWkbType ), g->is3D(), g->isMeasure() );
  mGeometries << g;
  clearCache();
  return true;
}

bool VlmGeometryCollection::insertGeometry( VlmAbstractGeometry *g, int index )
{
  if ( !g )
    return false;
  if ( !acceptsPart( g ) )
  {
    delete g;
    return false;
  }
  // An index equal to the size is valid and means append; a negative or larger one is mapped to
  // it, because QVector::insert() requires an index within 0 to size.
  if ( index < 0 || index > mGeometries.size() )
    index = mGeometries.size();
  if ( mGeometries.isEmpty() )
    mWkbType = VlmWkbTypes::zmType( VlmWkbTypes::flatType( mWkbType ), g->is3D(), g->isMeasure() );
  mGeometries.insert( index, g );
  clearCache();
  return true;
}

// An index out of range yields null from takeGeometry(); deleting null does nothing, and the
// result is then false.
bool VlmGeometryCollection::removeGeometry( int nr )
{
  VlmAbstractGeometry *g = takeGeometry( nr );
  delete g;
  return g != nullptr;
}

VlmAbstractGeometry *VlmGeometryCollection::takeGeometry( int nr )
{
  if ( nr < 0 || nr >= mGeometries.size() )
    return nullptr;
  // clearCache() is empty in this class, but it is virtual, so methods that change the parts call
  // it for subclasses that keep cached values.
  clearCache();
  return mGeometries.takeAt( nr );
}

VlmGeometryCollection *VlmGeometryCollection::clone() const
{
  return new VlmGeometryCollection( *this );
}

// Besides deleting the parts this drops Z and M from the type and keeps only the flat type. Code
// that wants another type has to set mWkbType after the call.
void VlmGeometryCollection::clear()
{
  qDeleteAll( mGeometries );
  mGeometries.clear();
  mWkbType = VlmWkbTypes::flatType( mWkbType );
  clearCache();
}

// The highest dimension among the parts: a point (0) together with a polygon (2) gives 2. An empty
// collection gives 0.
int VlmGeometryCollection::dimension() const
{
  int d = 0;
  for ( const VlmAbstractGeometry *g : mGeometries )
    d = std::max( d, g->dimension() );
  return d;
}

VlmAbstractGeometry *VlmGeometryCollection::boundary() const
{
  return nullptr;
}

// On failure the read position goes back to where it was and the collection keeps its old parts
// and type, since nothing is replaced before the last part has been read.
bool VlmGeometryCollection::fromWkb( VlmConstWkbPtr &wkb )
{
  const unsigned char *start = wkb.position();
  VlmWkbTypes::Type type;
  quint32 count = 0;
  // A part takes at least 5 bytes, one for the byte order and four for the type. A count of 1000
  // with fewer than 5000 bytes left is therefore refused before memory is reserved for it. The 64
  // bit product cannot overflow for a 32 bit count.
  if ( !wkb.readHeader( type ) || VlmWkbTypes::flatType( type ) != VlmWkbTypes::flatType( mWkbType ) || !wkb.readUInt32( count )
       || static_cast<quint64>( count ) * 5 > static_cast<quint64>( wkb.remaining() ) )
  {
    wkb.setPosition( start );
    return false;
  }
  QVector<VlmAbstractGeometry *> parts;
  parts.reserve( static_cast<int>( count ) );
  for ( quint32 i = 0; i < count; ++i )
  {
    // The header is read only to learn which class to create. The position is then set back,
    // because the part's own fromWkb() reads the header again.
    const unsigned char *partStart = wkb.position();
    VlmWkbTypes::Type partType;
    bool ok = wkb.readHeader( partType );
    wkb.setPosition( partStart );
    std::unique_ptr<VlmAbstractGeometry> g( ok ? VlmGeometryFactory::create( partType ) : nullptr );
    // acceptsPart() sees a part that has no coordinates yet, so at this point it can judge by type
    // only.
    if ( !g || !acceptsPart( g.get() ) || !g->fromWkb( wkb ) )
    {
      qDeleteAll( parts );
      wkb.setPosition( start );
      return false;
    }
    // Ownership moves from the smart pointer to the vector; from here on a failure of a later part
    // frees it through qDeleteAll().
    parts << g.release();
  }
  // clear() resets the type to its flat form, so the type from the header has to be assigned after
  // it. The list is set directly and not through addGeometry(), which would take Z and M from the
  // first part.
  clear();
  mWkbType = type;
  mGeometries = parts;
  return true;
}

// Unlike fromWkb() this empties the collection before parsing, so a failed read leaves it without
// parts and with the flat type. The geometries in subtypes serve only for comparing types and are
// not deleted here.
bool VlmGeometryCollection::fromCollectionWkt( const QString &wkt, const QVector<VlmAbstractGeometry *> &subtypes, const QString &defaultChildWkbType )
{
  const VlmWkbTypes::Type flat = VlmWkbTypes::flatType( mWkbType );
  clear();
  // The cursor keeps raw pointers into this array, so the array has to live as long as the cursor.
  const QByteArray text = wkt.toLatin1();
  WktCursor c{ text.constData(), text.constData() + text.size() };
  QByteArray name;
  bool z, m, empty;
  if ( !readHeader( c, name, z, m, empty ) || typeForName( name ) != flat )
    return false;
  mWkbType = VlmWkbTypes::zmType( flat, z, m );
  if ( empty )
    return c.atEnd();
  c.accept( '(' );
  QVector<VlmAbstractGeometry *> parts;
  // Frees the parts read so far and undoes the type set above. It returns false so that callers
  // can write return fail().
  auto fail = [&]() { qDeleteAll( parts ); clear(); return false; };
  QString suffix;
  // Parts without a type name inherit the dimensions of the collection. With Z set and the default
  // type Point, the part (1 2 3) is parsed as "Point Z (1 2 3)".
  if ( z || m )
    suffix = QStringLiteral( " " ) + ( z ? QStringLiteral( "Z" ) : QString() ) + ( m ? QStringLiteral( "M" ) : QString() );
  // An empty pair of parentheses is read as an empty collection.
  if ( c.accept( ')' ) )
    return c.atEnd();
  for ( ;; )
  {
    c.skipWs();
    const char *e = c.itemEnd();
    QString sub = QString::fromLatin1( c.p, static_cast<int>( e - c.p ) ).trimmed();
    c.p = e;
    // A part that starts with a parenthesis or is just EMPTY has no type name of its own. It can
    // only be read when the caller gave a default type; a plain geometry collection gives none and
    // fails here.
    if ( sub.startsWith( '(' ) || sub.compare( QLatin1String( "EMPTY" ), Qt::CaseInsensitive ) == 0 )
    {
      if ( defaultChildWkbType.isEmpty() )
        return fail();
      sub = defaultChildWkbType + suffix + ' ' + sub;
    }
    VlmAbstractGeometry *g = VlmGeometryFactory::fromWkt( sub );
    if ( !g )
      return fail();
    // An empty list of subtypes puts no limit on the part types; acceptsPart() still has its say
    // below.
    bool allowed = subtypes.isEmpty();
    for ( const VlmAbstractGeometry *s : subtypes )
      if ( s && VlmWkbTypes::flatType( s->wkbType() ) == VlmWkbTypes::flatType( g->wkbType() ) )
        allowed = true;
    if ( !allowed || !acceptsPart( g ) )
    {
      delete g;
      return fail();
    }
    parts << g;
    if ( c.accept( ',' ) )
      continue;
    if ( c.accept( ')' ) )
      break;
    return fail();
  }
  // Text left over after the closing parenthesis makes the whole read fail.
  if ( !c.atEnd() )
    return fail();
  mGeometries = parts;
  // When the collection's own header names neither Z nor M, the first part decides, so
  // "GeometryCollection (Point Z (1 2 3))" becomes a GeometryCollectionZ.
  if ( !z && !m && !parts.isEmpty() )
    mWkbType = VlmWkbTypes::zmType( flat, parts.first()->is3D(), parts.first()->isMeasure() );
  return true;
}

// No default type is passed, so each part must carry its type name.
bool VlmGeometryCollection::fromWkt( const QString &wkt )
{
  return fromCollectionWkt( wkt, QVector<VlmAbstractGeometry *>() );
}

// Each part is written as complete WKB with its own header, which is what fromWkb() relies on when
// it picks the class of a part.
QByteArray VlmGeometryCollection::asWkb() const
{
  QByteArray out;
  appendWkbHeader( out, mWkbType );
  appendUInt32( out, static_cast<quint32>( mGeometries.size() ) );
  for ( const VlmAbstractGeometry *g : mGeometries )
    out += g->asWkb();
  return out;
}

QString VlmGeometryCollection::asWkt( int precision ) const
{
  QString s = wktTypeStr();
  if ( mGeometries.isEmpty() )
    return s + QStringLiteral( " EMPTY" );
  s += QLatin1String( " (" );
  const bool omit = wktOmitChildType();
  for ( int i = 0; i < mGeometries.size(); ++i )
  {
    if ( i )
      s += QLatin1String( ", " );
    QString child = mGeometries.at( i )->asWkt( precision );
    if ( omit )
    {
      // Cuts the type name off: "Point (1 2)" becomes "(1 2)". Without a parenthesis the text
      // after the first space is kept, so "Point EMPTY" becomes "EMPTY". fromCollectionWkt() can
      // read both forms when it has a default type.
      const int paren = child.indexOf( '(' );
      child = paren >= 0 ? child.mid( paren ) : child.mid( child.indexOf( ' ' ) + 1 );
    }
    s += child;
  }
  s += ')';
  return s;
}

static QString qualified( const QString &ns, const QString &name )
{
  return ns.isEmpty() ? name : ns + ':' + name;
}

QDomElement VlmGeometryCollection::partsAsGml( QDomDocument &doc, int precision, const QString &ns, AxisOrder axisOrder,
    const QString &name, const QString &memberName, bool gml3, bool segmentizeParts ) const
{
  QDomElement elem = doc.createElement( qualified( ns, name ) );
  for ( const VlmAbstractGeometry *g : mGeometries )
  {
    QDomElement member = doc.createElement( qualified( ns, memberName ) );
    // Declared outside the if block because g may point to this copy until the member element has
    // been filled.
    std::unique_ptr< VlmAbstractGeometry > flat;
    if ( segmentizeParts )
    {
      flat.reset( g->segmentize() );
      // A part that cannot be segmentized gets no member element, so the output may have fewer
      // members than the collection has parts.
      if ( !flat )
        continue;
      g = flat.get();
    }
    member.appendChild( gml3 ? g->asGml3( doc, precision, ns, axisOrder ) : g->asGml2( doc, precision, ns, axisOrder ) );
    elem.appendChild( member );
  }
  return elem;
}

QDomElement VlmGeometryCollection::asGml2( QDomDocument &doc, int precision, const QString &ns, AxisOrder axisOrder ) const
{
  return partsAsGml( doc, precision, ns, axisOrder, QStringLiteral( "MultiGeometry" ), QStringLiteral( "geometryMember" ), false, false );
}

QDomElement VlmGeometryCollection::asGml3( QDomDocument &doc, int precision, const QString &ns, AxisOrder axisOrder ) const
{
  return partsAsGml( doc, precision, ns, axisOrder, QStringLiteral( "MultiGeometry" ), QStringLiteral( "geometryMember" ), true, false );
}

bool VlmGeometryCollection::fromMultiWkt( const QString &wkt, const QString &partType )
{
  QString text = wkt;
  // Only multi points have this short form. "MULTIPOINT (1 2, 3 4)" has the inner text "1 2, 3 4",
  // which is split at the commas and rebuilt as "MULTIPOINT ((1 2), (3 4))".
  if ( partType == QLatin1String( "Point" ) )
  {
    // MULTIPOINT (1 2, 3 4): points without their own parentheses
    const int open = text.indexOf( '(' );
    const int close = text.lastIndexOf( ')' );
    if ( open >= 0 && close > open )
    {
      const QString inner = text.mid( open + 1, close - open - 1 ).trimmed();
      // One parenthesis inside is enough to leave the text as it is; splitting at commas would
      // then wrap points a second time.
      if ( !inner.isEmpty() && !inner.contains( '(' ) )
      {
        QStringList pts = inner.split( ',' );
        for ( QString &p : pts )
          p = '(' + p.trimmed() + ')';
        text = text.left( open + 1 ) + pts.join( QStringLiteral( ", " ) ) + text.mid( close );
      }
    }
  }
  return fromCollectionWkt( text, QVector< VlmAbstractGeometry * >(), partType );
}

QString VlmGeometryCollection::multiAsJson( int precision, const QString &jsonType ) const
{
  // the coordinates of each part, taken from the part's own GeoJSON
  QString s = QStringLiteral( "{\"type\": \"%1\", \"coordinates\": [" ).arg( jsonType );
  for ( int i = 0; i < mGeometries.size(); ++i )
  {
    if ( i )
      s += QLatin1String( ", " );
    // The part is written from a segmentized copy, since GeoJSON has no curve types.
    std::unique_ptr< VlmAbstractGeometry > flat( mGeometries.at( i )->segmentize() );
    if ( !flat )
      continue;
    const QString part = flat->asJson( precision );
    // The search needs this exact spelling, with one space after the colon, in the JSON that the
    // parts write. A change of the format there has to be made here as well.
    const QString key = QStringLiteral( "\"coordinates\": " );
    const int at = part.indexOf( key );
    // Takes what follows the key, less the closing brace of the part's object: {"type": "Point",
    // "coordinates": [1, 2]} yields [1, 2].
    if ( at >= 0 )
      s += part.mid( at + key.size(), part.size() - at - key.size() - 1 );
  }
  s += QLatin1String( "]}" );
  return s;
}

// Parts are written as whole GeoJSON objects, not as bare coordinates as in multiAsJson(), because
// their types may differ.
QString VlmGeometryCollection::asJson( int precision ) const
{
  QString s = QStringLiteral( "{\"type\": \"GeometryCollection\", \"geometries\": [" );
  for ( int i = 0; i < mGeometries.size(); ++i )
  {
    if ( i )
      s += QLatin1String( ", " );
    s += mGeometries.at( i )->asJson( precision );
  }
  s += QLatin1String( "]}" );
  return s;
}

void VlmGeometryCollection::transform( const QTransform &t, double zTranslate, double zScale, double mTranslate, double mScale )
{
  for ( VlmAbstractGeometry *g : mGeometries )
    g->transform( t, zTranslate, zScale, mTranslate, mScale );
  clearCache();
}

void VlmGeometryCollection::draw( QPainter &p ) const
{
  for ( const VlmAbstractGeometry *g : mGeometries )
    g->draw( p );
}

// The number counts on through the parts: if part 0 has 3 vertices and the vertex is number 2
// within part 1, the result is 5. An unknown part or vertex gives -1.
int VlmGeometryCollection::vertexNumberFromVertexId( VlmVertexId id ) const
{
  if ( id.part < 0 || id.part >= mGeometries.size() )
    return -1;
  int n = 0;
  for ( int i = 0; i < id.part; ++i )
    n += mGeometries.at( i )->nCoordinates();
  const int inPart = mGeometries.at( id.part )->vertexNumberFromVertexId( VlmVertexId( 0, id.ring, id.vertex ) );
  return inPart < 0 ? -1 : n + inPart;
}

bool VlmGeometryCollection::nextVertex( VlmVertexId &id, VlmPoint &vertex ) const
{
  // A negative part number starts the walk. Ring and vertex are set to -1 so that the first part
  // begins at its own start as well.
  if ( id.part < 0 )
  {
    id.part = 0;
    id.ring = -1;
    id.vertex = -1;
  }
  while ( id.part < mGeometries.size() )
  {
    // The part gets a copy of the id with part 0; only ring, vertex and type are copied back, so
    // id.part keeps the position in this collection.
    VlmVertexId inner( 0, id.ring, id.vertex );
    if ( mGeometries.at( id.part )->nextVertex( inner, vertex ) )
    {
      id.ring = inner.ring;
      id.vertex = inner.vertex;
      id.type = inner.type;
      return true;
    }
    // This part is used up or has no vertices, so the walk goes on at the start of the next one.
    // After the last part id.part equals the part count, and further calls keep returning false.
    ++id.part;
    id.ring = -1;
    id.vertex = -1;
  }
  return false;
}

void VlmGeometryCollection::adjacentVertices( VlmVertexId vertex, VlmVertexId &previousVertex, VlmVertexId &nextVertex ) const
{
  if ( vertex.part < 0 || vertex.part >= mGeometries.size() )
  {
    previousVertex = VlmVertexId();
    nextVertex = VlmVertexId();
    return;
  }
  mGeometries.at( vertex.part )->adjacentVertices( VlmVertexId( 0, vertex.ring, vertex.vertex ), previousVertex, nextVertex );
  // A negative vertex number means that there is no neighbour on that side; such an id is passed
  // on without a part number.
  if ( previousVertex.vertex >= 0 )
    previousVertex.part = vertex.part;
  if ( nextVertex.vertex >= 0 )
    nextVertex.part = vertex.part;
}

VlmCoordinateSequence VlmGeometryCollection::coordinateSequence() const
{
  VlmCoordinateSequence seq;
  for ( const VlmAbstractGeometry *g : mGeometries )
    seq += g->coordinateSequence();
  return seq;
}

int VlmGeometryCollection::nCoordinates() const
{
  int n = 0;
  for ( const VlmAbstractGeometry *g : mGeometries )
    n += g->nCoordinates();
  return n;
}

VlmPoint VlmGeometryCollection::vertexAt( VlmVertexId id ) const
{
  if ( id.part < 0 || id.part >= mGeometries.size() )
    return VlmPoint();
  return mGeometries.at( id.part )->vertexAt( VlmVertexId( 0, id.ring, id.vertex ) );
}

// Gives the result of the nearest part. A negative distance means that a part found no segment; if
// that holds for each part, the result is -1 and the output arguments stay untouched. With
// distances -1, 4 and 4 the second part wins, as an equal distance does not replace an earlier
// one.
double VlmGeometryCollection::closestSegment( const VlmPoint &pt, VlmPoint &segmentPt, VlmVertexId &vertexAfter, int *leftOf, double epsilon ) const
{
  double best = -1;
  for ( int i = 0; i < mGeometries.size(); ++i )
  {
    VlmPoint sp;
    VlmVertexId after;
    int left = 0;
    const double d = mGeometries.at( i )->closestSegment( pt, sp, after, &left, epsilon );
    if ( d >= 0 && ( best < 0 || d < best ) )
    {
      best = d;
      segmentPt = sp;
      // The part reported its vertex as if it stood alone, so the id is rebuilt with the index of
      // the part in this collection.
      vertexAfter = VlmVertexId( i, after.ring, after.vertex );
      if ( leftOf )
        *leftOf = left;
    }
  }
  return best;
}

bool VlmGeometryCollection::insertVertex( VlmVertexId position, const VlmPoint &vertex )
{
  if ( position.part < 0 || position.part >= mGeometries.size() )
    return false;
  clearCache();
  return mGeometries.at( position.part )->insertVertex( VlmVertexId( 0, position.ring, position.vertex ), vertex );
}

bool VlmGeometryCollection::moveVertex( VlmVertexId position, const VlmPoint &newPos )
{
  if ( position.part < 0 || position.part >= mGeometries.size() )
    return false;
  clearCache();
  return mGeometries.at( position.part )->moveVertex( VlmVertexId( 0, position.ring, position.vertex ), newPos );
}

bool VlmGeometryCollection::deleteVertex( VlmVertexId position )
{
  if ( position.part < 0 || position.part >= mGeometries.size() )
    return false;
  VlmAbstractGeometry *g = mGeometries.at( position.part );
  const bool ok = g->deleteVertex( VlmVertexId( 0, position.ring, position.vertex ) );
  // a part left without vertices is dropped
  if ( ok && g->isEmpty() )
    removeGeometry( position.part );
  clearCache();
  return ok;
}

double VlmGeometryCollection::length() const
{
  double s = 0;
  for ( const VlmAbstractGeometry *g : mGeometries )
    s += g->length();
  return s;
}

double VlmGeometryCollection::area() const
{
  double s = 0;
  for ( const VlmAbstractGeometry *g : mGeometries )
    s += g->area();
  return s;
}

double VlmGeometryCollection::perimeter() const
{
  double s = 0;
  for ( const VlmAbstractGeometry *g : mGeometries )
    s += g->perimeter();
  return s;
}

double VlmGeometryCollection::segmentLength( VlmVertexId startVertex ) const
{
  if ( startVertex.part < 0 || startVertex.part >= mGeometries.size() )
    return 0.0;
  return mGeometries.at( startVertex.part )->segmentLength( VlmVertexId( 0, startVertex.ring, startVertex.vertex ) );
}

// Parts that are empty themselves do not count: a collection holding just an empty point is empty,
// although partCount() gives 1.
bool VlmGeometryCollection::isEmpty() const
{
  for ( const VlmAbstractGeometry *g : mGeometries )
    if ( !g->isEmpty() )
      return false;
  return true;
}

bool VlmGeometryCollection::hasCurvedSegments() const
{
  for ( const VlmAbstractGeometry *g : mGeometries )
    if ( g->hasCurvedSegments() )
      return true;
  return false;
}

VlmAbstractGeometry *VlmGeometryCollection::segmentize( double tolerance, SegmentationToleranceType toleranceType ) const
{
  // straight parts make a multi line string or a multi polygon, as a multi curve or surface
  // without curves is written elsewhere (and as GEOS reads it)
  VlmGeometryCollection *c = nullptr;
  const VlmWkbTypes::Type flat = VlmWkbTypes::flatType( mWkbType );
  if ( flat == VlmWkbTypes::MultiCurve || flat == VlmWkbTypes::MultiSurface )
  {
    // Z and M carry over, so a MultiCurveZ becomes a MultiLineStringZ, even when it has no parts
    // that could set them.
    const VlmWkbTypes::Type straight = VlmWkbTypes::zmType( flat == VlmWkbTypes::MultiCurve ? VlmWkbTypes::MultiLineString : VlmWkbTypes::MultiPolygon,
                                                            VlmWkbTypes::hasZ( mWkbType ), VlmWkbTypes::hasM( mWkbType ) );
    c = static_cast<VlmGeometryCollection *>( VlmGeometryFactory::create( straight ) );
    if ( c )
      c->mWkbType = straight;
  }
  // Other types, or a type the factory cannot create, keep their own type. The qualified name
  // calls this class's version and not an override.
  if ( !c )
    c = VlmGeometryCollection::createEmptyWithSameType();
  // addGeometry() takes ownership of the new part and ignores null, so a part that cannot be
  // segmentized is missing from the result.
  for ( const VlmAbstractGeometry *g : mGeometries )
    c->addGeometry( g->segmentize( tolerance, toleranceType ) );
  return c;
}

// A plain copy: neither the collection's type nor its parts are turned into curves here.
VlmAbstractGeometry *VlmGeometryCollection::toCurveType() const
{
  return clone();
}

// Parts that collapse on the grid, reported as null, are left out. The result is null when no part
// remains, which includes a collection that was empty from the start; the smart pointer then frees
// the new collection.
VlmGeometryCollection *VlmGeometryCollection::snappedToGrid( double hSpacing, double vSpacing, double dSpacing, double mSpacing ) const
{
  std::unique_ptr<VlmGeometryCollection> c( VlmGeometryCollection::createEmptyWithSameType() );
  for ( const VlmAbstractGeometry *g : mGeometries )
    if ( VlmAbstractGeometry *s = g->snappedToGrid( hSpacing, vSpacing, dSpacing, mSpacing ) )
      c->addGeometry( s );
  if ( c->numGeometries() == 0 )
    return nullptr;
  return c.release();
}

bool VlmGeometryCollection::removeDuplicateNodes( double epsilon, bool useZValues )
{
  bool r = false;
  // The call has to stand left of the || operator; the other way round, the first part that
  // changed would stop the cleaning of the parts after it.
  for ( VlmAbstractGeometry *g : mGeometries )
    r = g->removeDuplicateNodes( epsilon, useZValues ) || r;
  return r;
}

double VlmGeometryCollection::vertexAngle( VlmVertexId vertex ) const
{
  if ( vertex.part < 0 || vertex.part >= mGeometries.size() )
    return 0.0;
  return mGeometries.at( vertex.part )->vertexAngle( VlmVertexId( 0, vertex.ring, vertex.vertex ) );
}

int VlmGeometryCollection::vertexCount( int part, int ring ) const
{
  if ( part < 0 || part >= mGeometries.size() )
    return 0;
  return mGeometries.at( part )->vertexCount( 0, ring );
}

int VlmGeometryCollection::ringCount( int part ) const
{
  if ( part < 0 || part >= mGeometries.size() )
    return 0;
  return mGeometries.at( part )->ringCount();
}

int VlmGeometryCollection::partCount() const
{
  return mGeometries.size();
}

// The type of the collection and those of its parts change together. If the collection already has
// Z, nothing is touched and the result is false. What the parts return is ignored, so a part that
// already has Z does not stop the others.
bool VlmGeometryCollection::addZValue( double zValue )
{
  if ( is3D() )
    return false;
  mWkbType = VlmWkbTypes::addZ( mWkbType );
  for ( VlmAbstractGeometry *g : mGeometries )
    g->addZValue( zValue );
  clearCache();
  return true;
}

bool VlmGeometryCollection::addMValue( double mValue )
{
  if ( isMeasure() )
    return false;
  mWkbType = VlmWkbTypes::addM( mWkbType );
  for ( VlmAbstractGeometry *g : mGeometries )
    g->addMValue( mValue );
  clearCache();
  return true;
}

// Counterpart of addZValue(): false and no change when the collection has no Z, otherwise the type
// and the parts lose it together.
bool VlmGeometryCollection::dropZValue()
{
  if ( !is3D() )
    return false;
  mWkbType = VlmWkbTypes::dropZ( mWkbType );
  for ( VlmAbstractGeometry *g : mGeometries )
    g->dropZValue();
  clearCache();
  return true;
}

bool VlmGeometryCollection::dropMValue()
{
  if ( !isMeasure() )
    return false;
  mWkbType = VlmWkbTypes::dropM( mWkbType );
  for ( VlmAbstractGeometry *g : mGeometries )
    g->dropMValue();
  clearCache();
  return true;
}

void VlmGeometryCollection::swapXy()
{
  for ( VlmAbstractGeometry *g : mGeometries )
    g->swapXy();
  clearCache();
}

// The cast relies on the factory creating a class derived from this one for a collection type. If
// it creates nothing, a plain collection stands in. The type is assigned in both cases, so Z and M
// match this collection.
VlmGeometryCollection *VlmGeometryCollection::createEmptyWithSameType() const
{
  VlmGeometryCollection *c = static_cast<VlmGeometryCollection *>( VlmGeometryFactory::create( mWkbType ) );
  if ( !c )
    c = new VlmGeometryCollection();
  c->mWkbType = mWkbType;
  return c;
}

// Computed from the parts on each call; nothing is stored, so no change to a part can leave an
// outdated box behind.
VlmRectangle VlmGeometryCollection::boundingBox() const
{
  VlmExtentAccumulator r;
  for ( const VlmAbstractGeometry *g : mGeometries )
    r.addGeometry( *g );
  return r.extent();
}

void VlmGeometryCollection::transform( const VlmCoordinateTransform &ct, VlmCoordinateTransform::TransformDirection d, bool transformZ )
{
  for ( VlmAbstractGeometry *g : mGeometries )
    g->transform( ct, d, transformZ );
  clearCache();
}

// Parts that lose their vertices through the filter stay in the list, unlike in deleteVertex(), so
// part numbers do not change.
void VlmGeometryCollection::filterVertices( const std::function<bool( const VlmPoint & )> &filter )
{
  for ( VlmAbstractGeometry *g : std::as_const( mGeometries ) )
    g->filterVertices( filter );
  clearCache();
}

void VlmGeometryCollection::transformVertices( const std::function<VlmPoint( const VlmPoint & )> &transform )
{
  // as_const keeps the loop from detaching the implicitly shared vector; the parts behind the
  // pointers can still be changed.
  for ( VlmAbstractGeometry *g : std::as_const( mGeometries ) )
    g->transformVertices( transform );
  clearCache();
}
