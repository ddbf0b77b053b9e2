#include "vlmmultisurface.h"
#include "vlmpoint.h"
#include "vlmcurvepolygon.h"
#include "vlmmultipoint.h"
#include "vlmmulticurve.h"
#include "vlmmultisurface.h"

static QString qualified( const QString &ns, const QString &name )
{
  return ns.isEmpty() ? name : ns + ':' + name;
}

VlmMultiSurface::VlmMultiSurface()
{
  mWkbType = VlmWkbTypes::MultiSurface;
}

VlmMultiSurface *VlmMultiSurface::clone() const
{
  return new VlmMultiSurface( *this );
}

void VlmMultiSurface::clear()
{
  VlmGeometryCollection::clear();
  mWkbType = VlmWkbTypes::flatType( mWkbType );
}

bool VlmMultiSurface::fromWkt( const QString &wkt )
{
  QString text = wkt;
  if ( QStringLiteral( "Polygon" ) == QLatin1String( "Point" ) )
  {
    // MULTIPOINT (1 2, 3 4): points without their own parentheses
    const int open = text.indexOf( '(' );
    const int close = text.lastIndexOf( ')' );
    if ( open >= 0 && close > open )
    {
      const QString inner = text.mid( open + 1, close - open - 1 ).trimmed();
      if ( !inner.isEmpty() && !inner.contains( '(' ) )
      {
        QStringList pts = inner.split( ',' );
        for ( QString &p : pts )
          p = '(' + p.trimmed() + ')';
        text = text.left( open + 1 ) + pts.join( QStringLiteral( ", " ) ) + text.mid( close );
      }
    }
  }
  return fromCollectionWkt( text, QVector< VlmAbstractGeometry * >(), QStringLiteral( "Polygon" ) );
}

QDomElement VlmMultiSurface::asGml2( QDomDocument &doc, int precision, const QString &ns, AxisOrder axisOrder ) const
{
  QDomElement elem = doc.createElement( qualified( ns, QStringLiteral( "MultiPolygon" ) ) );
  for ( const VlmAbstractGeometry *g : mGeometries )
  {
    QDomElement member = doc.createElement( qualified( ns, QStringLiteral( "polygonMember" ) ) );
    std::unique_ptr< VlmAbstractGeometry > flat( g->segmentize() );
    if ( !flat )
      continue;
    member.appendChild( flat->asGml2( doc, precision, ns, axisOrder ) );
    elem.appendChild( member );
  }
  return elem;
}

QDomElement VlmMultiSurface::asGml3( QDomDocument &doc, int precision, const QString &ns, AxisOrder axisOrder ) const
{
  QDomElement elem = doc.createElement( qualified( ns, QStringLiteral( "MultiSurface" ) ) );
  for ( const VlmAbstractGeometry *g : mGeometries )
  {
    QDomElement member = doc.createElement( qualified( ns, QStringLiteral( "surfaceMember" ) ) );
    member.appendChild( g->asGml3( doc, precision, ns, axisOrder ) );
    elem.appendChild( member );
  }
  return elem;
}

QString VlmMultiSurface::asJson( int precision ) const
{
  // the coordinates of each part, taken from the part's own GeoJSON
  QString s = QStringLiteral( "{\"type\": \"MultiPolygon\", \"coordinates\": [" );
  for ( int i = 0; i < mGeometries.size(); ++i )
  {
    if ( i )
      s += QLatin1String( ", " );
    std::unique_ptr< VlmAbstractGeometry > flat( mGeometries.at( i )->segmentize() );
    if ( !flat )
      continue;
    const QString part = flat->asJson( precision );
    const QString key = QStringLiteral( "\"coordinates\": " );
    const int at = part.indexOf( key );
    if ( at >= 0 )
      s += part.mid( at + key.size(), part.size() - at - key.size() - 1 );
  }
  s += QLatin1String( "]}" );
  return s;
}

VlmMultiSurface *VlmMultiSurface::createEmptyWithSameType() const
{
  VlmMultiSurface *c = new VlmMultiSurface();
  c->mWkbType = mWkbType;
  return c;
}

VlmAbstractGeometry *VlmMultiSurface::boundary() const
{
  VlmMultiCurve *rings = new VlmMultiCurve();
  for ( const VlmAbstractGeometry *g : mGeometries )
  {
    const VlmCurvePolygon *p = dynamic_cast< const VlmCurvePolygon * >( g );
    if ( !p )
      continue;
    if ( p->exteriorRing() )
      rings->addGeometry( p->exteriorRing()->clone() );
    for ( int i = 0; i < p->numInteriorRings(); ++i )
      rings->addGeometry( p->interiorRing( i )->clone() );
  }
  if ( rings->numGeometries() == 0 )
  {
    delete rings;
    return nullptr;
  }
  return rings;
}

VlmMultiSurface *VlmMultiSurface::toCurveType() const
{
  return clone();
}
