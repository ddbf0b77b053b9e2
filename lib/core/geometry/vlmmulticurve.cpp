#include "vlmmulticurve.h"
#include "vlmpoint.h"
#include "vlmcurvepolygon.h"
#include "vlmmultipoint.h"
#include "vlmmulticurve.h"
#include "vlmmultisurface.h"

static QString qualified( const QString &ns, const QString &name )
{
  return ns.isEmpty() ? name : ns + ':' + name;
}

VlmMultiCurve::VlmMultiCurve()
{
  mWkbType = VlmWkbTypes::MultiCurve;
}

VlmMultiCurve *VlmMultiCurve::clone() const
{
  return new VlmMultiCurve( *this );
}

void VlmMultiCurve::clear()
{
  VlmGeometryCollection::clear();
  mWkbType = VlmWkbTypes::flatType( mWkbType );
}

bool VlmMultiCurve::fromWkt( const QString &wkt )
{
  QString text = wkt;
  if ( QStringLiteral( "LineString" ) == QLatin1String( "Point" ) )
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
  return fromCollectionWkt( text, QVector< VlmAbstractGeometry * >(), QStringLiteral( "LineString" ) );
}

QDomElement VlmMultiCurve::asGml2( QDomDocument &doc, int precision, const QString &ns, AxisOrder axisOrder ) const
{
  QDomElement elem = doc.createElement( qualified( ns, QStringLiteral( "MultiLineString" ) ) );
  for ( const VlmAbstractGeometry *g : mGeometries )
  {
    QDomElement member = doc.createElement( qualified( ns, QStringLiteral( "lineStringMember" ) ) );
    std::unique_ptr< VlmAbstractGeometry > flat( g->segmentize() );
    if ( !flat )
      continue;
    member.appendChild( flat->asGml2( doc, precision, ns, axisOrder ) );
    elem.appendChild( member );
  }
  return elem;
}

QDomElement VlmMultiCurve::asGml3( QDomDocument &doc, int precision, const QString &ns, AxisOrder axisOrder ) const
{
  QDomElement elem = doc.createElement( qualified( ns, QStringLiteral( "MultiCurve" ) ) );
  for ( const VlmAbstractGeometry *g : mGeometries )
  {
    QDomElement member = doc.createElement( qualified( ns, QStringLiteral( "curveMember" ) ) );
    member.appendChild( g->asGml3( doc, precision, ns, axisOrder ) );
    elem.appendChild( member );
  }
  return elem;
}

QString VlmMultiCurve::asJson( int precision ) const
{
  // the coordinates of each part, taken from the part's own GeoJSON
  QString s = QStringLiteral( "{\"type\": \"MultiLineString\", \"coordinates\": [" );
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

VlmMultiCurve *VlmMultiCurve::createEmptyWithSameType() const
{
  VlmMultiCurve *c = new VlmMultiCurve();
  c->mWkbType = mWkbType;
  return c;
}

VlmAbstractGeometry *VlmMultiCurve::boundary() const
{
  // the end points of the open curves
  VlmMultiPoint *points = new VlmMultiPoint();
  for ( const VlmAbstractGeometry *g : mGeometries )
  {
    const VlmCurve *c = dynamic_cast< const VlmCurve * >( g );
    if ( c && c->numPoints() > 0 && !c->isClosed() )
    {
      points->addGeometry( new VlmPoint( c->startPoint() ) );
      points->addGeometry( new VlmPoint( c->endPoint() ) );
    }
  }
  if ( points->numGeometries() == 0 )
  {
    delete points;
    return nullptr;
  }
  return points;
}

VlmMultiCurve *VlmMultiCurve::toCurveType() const
{
  return clone();
}

VlmMultiCurve *VlmMultiCurve::reversed() const
{
  VlmMultiCurve *r = VlmMultiCurve::createEmptyWithSameType();
  for ( const VlmAbstractGeometry *g : mGeometries )
    if ( const VlmCurve *c = dynamic_cast< const VlmCurve * >( g ) )
      r->addGeometry( c->reversed() );
  return r;
}
