#include "vlmmultipoint.h"
#include "vlmpoint.h"
#include "vlmcurvepolygon.h"
#include "vlmmultipoint.h"
#include "vlmmulticurve.h"
#include "vlmmultisurface.h"

static QString qualified( const QString &ns, const QString &name )
{
  return ns.isEmpty() ? name : ns + ':' + name;
}

VlmMultiPoint::VlmMultiPoint()
{
  mWkbType = VlmWkbTypes::MultiPoint;
}

VlmMultiPoint *VlmMultiPoint::clone() const
{
  return new VlmMultiPoint( *this );
}

void VlmMultiPoint::clear()
{
  VlmGeometryCollection::clear();
  mWkbType = VlmWkbTypes::flatType( mWkbType );
}

bool VlmMultiPoint::fromWkt( const QString &wkt )
{
  QString text = wkt;
  if ( QStringLiteral( "Point" ) == QLatin1String( "Point" ) )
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
  return fromCollectionWkt( text, QVector< VlmAbstractGeometry * >(), QStringLiteral( "Point" ) );
}

QDomElement VlmMultiPoint::asGml2( QDomDocument &doc, int precision, const QString &ns, AxisOrder axisOrder ) const
{
  QDomElement elem = doc.createElement( qualified( ns, QStringLiteral( "MultiPoint" ) ) );
  for ( const VlmAbstractGeometry *g : mGeometries )
  {
    QDomElement member = doc.createElement( qualified( ns, QStringLiteral( "pointMember" ) ) );
    std::unique_ptr< VlmAbstractGeometry > flat( g->segmentize() );
    if ( !flat )
      continue;
    member.appendChild( flat->asGml2( doc, precision, ns, axisOrder ) );
    elem.appendChild( member );
  }
  return elem;
}

QDomElement VlmMultiPoint::asGml3( QDomDocument &doc, int precision, const QString &ns, AxisOrder axisOrder ) const
{
  QDomElement elem = doc.createElement( qualified( ns, QStringLiteral( "MultiPoint" ) ) );
  for ( const VlmAbstractGeometry *g : mGeometries )
  {
    QDomElement member = doc.createElement( qualified( ns, QStringLiteral( "pointMember" ) ) );
    member.appendChild( g->asGml3( doc, precision, ns, axisOrder ) );
    elem.appendChild( member );
  }
  return elem;
}

QString VlmMultiPoint::asJson( int precision ) const
{
  // the coordinates of each part, taken from the part's own GeoJSON
  QString s = QStringLiteral( "{\"type\": \"MultiPoint\", \"coordinates\": [" );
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

VlmMultiPoint *VlmMultiPoint::createEmptyWithSameType() const
{
  VlmMultiPoint *c = new VlmMultiPoint();
  c->mWkbType = mWkbType;
  return c;
}

VlmAbstractGeometry *VlmMultiPoint::boundary() const
{
  return nullptr;
}

VlmMultiPoint *VlmMultiPoint::toCurveType() const
{
  return clone();
}
