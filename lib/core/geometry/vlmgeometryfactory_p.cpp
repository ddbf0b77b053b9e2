/*
 * Allocates an empty geometry object for a type code and builds on that to parse WKT: the type
 * found in the text picks the class, and the new object then reads the whole text itself.
 */
#include "vlmgeometryfactory_p.h"
#include "vlmgeometryformat_p.h"
#include "vlmpoint.h"
#include "vlmlinestring.h"
#include "vlmcircularstring.h"
#include "vlmcompoundcurve.h"
#include "vlmcurvepolygon.h"
#include "vlmpolygon.h"
#include "vlmtriangle.h"
#include "vlmgeometrycollection.h"
#include "vlmmultipoint.h"
#include "vlmmultilinestring.h"
#include "vlmmultipolygon.h"
#include "vlmmulticurve.h"
#include "vlmmultisurface.h"

namespace VlmGeometryFactory
{

VlmAbstractGeometry *create( VlmWkbTypes::Type type )
{
  // The flat type drops the dimension, so a PointZ code also gives a plain VlmPoint, and the new
  // object is not told of the Z.
  switch ( VlmWkbTypes::flatType( type ) )
  {
    case VlmWkbTypes::Point: return new VlmPoint();
    case VlmWkbTypes::LineString: return new VlmLineString();
    case VlmWkbTypes::CircularString: return new VlmCircularString();
    case VlmWkbTypes::CompoundCurve: return new VlmCompoundCurve();
    case VlmWkbTypes::Polygon: return new VlmPolygon();
    case VlmWkbTypes::Triangle: return new VlmTriangle();
    case VlmWkbTypes::CurvePolygon: return new VlmCurvePolygon();
    case VlmWkbTypes::GeometryCollection: return new VlmGeometryCollection();
    case VlmWkbTypes::MultiPoint: return new VlmMultiPoint();
    case VlmWkbTypes::MultiLineString: return new VlmMultiLineString();
    case VlmWkbTypes::MultiPolygon: return new VlmMultiPolygon();
    case VlmWkbTypes::MultiCurve: return new VlmMultiCurve();
    case VlmWkbTypes::MultiSurface: return new VlmMultiSurface();
    default: return nullptr;
  }
}

VlmAbstractGeometry *fromWkt( const QString &wkt )
{
  const VlmWkbTypes::Type t = VlmWkbTypes::parseType( wkt );
  VlmAbstractGeometry *g = create( t );
  if ( !g )
    return nullptr;
  if ( !g->fromWkt( wkt ) )
  {
    // The half-parsed object still belongs to this function, so it must be freed before null is
    // returned.
    delete g;
    return nullptr;
  }
  return g;
}

}
