#include "vlmdistancearea.h"
#include "vlmmessagelog.h"
#include "velm.h"
#include "vlmellipsoidutils.h"
#include "vlmgeometry.h"
#include "vlmcurve.h"
#include "vlmcurvepolygon.h"
#include "vlmgeometrycollection.h"
#include "vlmpoint.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <geodesic.h>

VlmDistanceArea::VlmDistanceArea()
  : mEllipsoid( GEO_NONE )
  , mSemiMajor( -1.0 )
  , mSemiMinor( -1.0 )
  , mInvFlattening( -1.0 )
{
  setSourceCrs( VlmCoordinateReferenceSystem::fromSrsId( GEOCRS_ID ), VlmCoordinateTransformContext() );
}

bool VlmDistanceArea::willUseEllipsoid() const
{
  return mEllipsoid != GEO_NONE;
}

void VlmDistanceArea::setSourceCrs( const VlmCoordinateReferenceSystem &crs, const VlmCoordinateTransformContext &context )
{
  mCoordTransform.setContext( context );
  mCoordTransform.setSourceCrs( crs );
}

bool VlmDistanceArea::setEllipsoid( const QString &ellipsoid )
{
  if ( ellipsoid == GEO_NONE )
  {
    mEllipsoid = GEO_NONE;
    return true;
  }
  const VlmEllipsoidUtils::EllipsoidParameters params = VlmEllipsoidUtils::ellipsoidParameters( ellipsoid );
  if ( !params.valid )
  {
    // the measures go on with the ellipsoid set before (planar without one): say so
    VlmMessageLog::logMessage( QObject::tr( "Unknown ellipsoid \"%1\": measures keep %2" )
                               .arg( ellipsoid, mEllipsoid == GEO_NONE ? QObject::tr( "planar (no ellipsoid)" )
                                     : QObject::tr( "the ellipsoid \"%1\"" ).arg( mEllipsoid ) ),
                               QObject::tr( "Measurement" ), Velm::Warning );
    return false;
  }
  mEllipsoid = ellipsoid;
  mSemiMajor = params.semiMajor;
  mSemiMinor = params.semiMinor;
  mInvFlattening = params.inverseFlattening;
  mCoordTransform.setDestinationCrs( params.crs );
  return true;
}

bool VlmDistanceArea::setEllipsoid( double semiMajor, double semiMinor )
{
  if ( !( semiMajor > 0 ) || !( semiMinor > 0 ) || !std::isfinite( semiMajor ) || !std::isfinite( semiMinor ) )
    return false;
  return setEllipsoid( QStringLiteral( "PARAMETER:%1:%2" ).arg( semiMajor, 0, 'g', 17 ).arg( semiMinor, 0, 'g', 17 ) );
}

void VlmDistanceArea::geod( double &a, double &f ) const
{
  a = mSemiMajor;
  // the inverse flattening, where the ellipsoid has one, as the ellipsoid's definition gives it
  if ( mInvFlattening > 0 )
    f = 1.0 / mInvFlattening;
  else
    f = ( mSemiMajor > 0 && mSemiMinor > 0 ) ? ( mSemiMajor - mSemiMinor ) / mSemiMajor : 0.0;
  if ( !( a > 0 ) )
  {
    a = 6378137.0;
    f = 1.0 / 298.257223563;
  }
}

VlmPointXY VlmDistanceArea::toGeographic( const VlmPointXY &p ) const
{
  return mCoordTransform.transform( p );
}

namespace
{
  // The vertices of a curve, arcs segmentised.
  QVector<VlmPointXY> curveVertices( const VlmCurve *curve )
  {
    QVector<VlmPointXY> points;
    if ( !curve )
      return points;
    std::unique_ptr<VlmCurve> segmentised( curve->segmentize() );
    VlmPointSequence sequence;
    ( segmentised ? segmentised.get() : curve )->points( sequence );
    points.reserve( sequence.size() );
    for ( const VlmPoint &p : sequence )
      points << VlmPointXY( p.x(), p.y() );
    return points;
  }

  enum Measure
  {
    Area,
    Length,
    Perimeter
  };
}

// Areas and perimeters of surfaces (interior rings subtracted from the area, added to the
// perimeter), lengths of curves.
double VlmDistanceArea::measureParts( const VlmAbstractGeometry *geometry, int what ) const
{
  if ( !geometry )
    return 0.0;
  if ( const VlmGeometryCollection *collection = dynamic_cast<const VlmGeometryCollection *>( geometry ) )
  {
    double total = 0.0;
    for ( int i = 0; i < collection->numGeometries(); ++i )
      total += measureParts( collection->geometryN( i ), what );
    return total;
  }
  if ( const VlmCurvePolygon *polygon = dynamic_cast<const VlmCurvePolygon *>( geometry ) )
  {
    if ( what == Length )
      return 0.0;
    if ( what == Perimeter )
    {
      double total = measureLine( curveVertices( polygon->exteriorRing() ) );
      for ( int i = 0; i < polygon->numInteriorRings(); ++i )
        total += measureLine( curveVertices( polygon->interiorRing( i ) ) );
      return total;
    }
    const double shell = signedRingArea( curveVertices( polygon->exteriorRing() ) );
    if ( !willUseEllipsoid() )
    {
      double total = std::fabs( shell );
      for ( int i = 0; i < polygon->numInteriorRings(); ++i )
        total -= std::fabs( signedRingArea( curveVertices( polygon->interiorRing( i ) ) ) );
      // holes larger than their shell (an invalid polygon) leave nothing, never less
      return std::max( total, 0.0 );
    }
    // On the ellipsoid the signs tell a ring round a pole that bounds the polar cap from one
    // that bounds the rest of the earth (a continent stored as a small ring round the pole with
    // its coast as a hole): the shell's and the holes' signed areas are summed, each hole
    // counted against the shell whichever way it runs, before the magnitude is taken.
    double total = shell;
    for ( int i = 0; i < polygon->numInteriorRings(); ++i )
    {
      const double hole = signedRingArea( curveVertices( polygon->interiorRing( i ) ) );
      total += ( hole > 0 ) == ( shell > 0 ) ? -hole : hole;
    }
    return std::fabs( total );
  }
  if ( const VlmCurve *curve = dynamic_cast<const VlmCurve *>( geometry ) )
    return what == Length ? measureLine( curveVertices( curve ) ) : 0.0;
  return 0.0; // points have no length or area
}

double VlmDistanceArea::measureArea( const VlmGeometry &geometry ) const
{
  return measureParts( geometry.constGet(), Area );
}

double VlmDistanceArea::measureLength( const VlmGeometry &geometry ) const
{
  return measureParts( geometry.constGet(), Length );
}

double VlmDistanceArea::measurePerimeter( const VlmGeometry &geometry ) const
{
  return measureParts( geometry.constGet(), Perimeter );
}

double VlmDistanceArea::measureLine( const QVector<VlmPointXY> &points ) const
{
  if ( points.size() < 2 )
    return 0.0;
  if ( !willUseEllipsoid() )
  {
    double total = 0.0;
    for ( int i = 1; i < points.size(); ++i )
      total += points.at( i - 1 ).distance( points.at( i ) );
    return total;
  }
  double a, f;
  geod( a, f );
  struct geod_geodesic g;
  geod_init( &g, a, f );
  double total = 0.0;
  VlmPointXY prev = toGeographic( points.first() );
  for ( int i = 1; i < points.size(); ++i )
  {
    const VlmPointXY cur = toGeographic( points.at( i ) );
    double s12 = 0;
    geod_inverse( &g, prev.y(), prev.x(), cur.y(), cur.x(), &s12, nullptr, nullptr );
    total += s12;
    prev = cur;
  }
  return total;
}

double VlmDistanceArea::measureLine( const VlmPointXY &p1, const VlmPointXY &p2 ) const
{
  return measureLine( QVector<VlmPointXY>() << p1 << p2 );
}

double VlmDistanceArea::measureLineProjected( const VlmPointXY &p1, double distance, double azimuth, VlmPointXY *projectedPoint ) const
{
  VlmPointXY result;
  if ( !willUseEllipsoid() )
    result = VlmPointXY( p1.x() + distance * std::sin( azimuth ), p1.y() + distance * std::cos( azimuth ) );
  else
  {
    const VlmPointXY geo = toGeographic( p1 );
    const VlmPointXY projected = computeSpheroidProject( geo, distance, azimuth );
    result = mCoordTransform.transform( projected, VlmCoordinateTransform::ReverseTransform );
  }
  if ( projectedPoint )
    *projectedPoint = result;
  return measureLine( p1, result );
}

VlmUnitTypes::DistanceUnit VlmDistanceArea::lengthUnits() const
{
  return willUseEllipsoid() ? VlmUnitTypes::DistanceMeters : mCoordTransform.sourceCrs().mapUnits();
}

VlmUnitTypes::AreaUnit VlmDistanceArea::areaUnits() const
{
  return willUseEllipsoid() ? VlmUnitTypes::AreaSquareMeters : VlmUnitTypes::distanceToAreaUnit( mCoordTransform.sourceCrs().mapUnits() );
}

double VlmDistanceArea::measurePolygon( const QVector<VlmPointXY> &points ) const
{
  return std::fabs( signedRingArea( points ) );
}

double VlmDistanceArea::signedRingArea( const QVector<VlmPointXY> &points ) const
{
  if ( points.size() < 3 )
    return 0.0;
  if ( !willUseEllipsoid() )
  {
    // shoelace formula
    double sum = 0.0;
    for ( int i = 0; i < points.size(); ++i )
    {
      const VlmPointXY &p = points.at( i );
      const VlmPointXY &q = points.at( ( i + 1 ) % points.size() );
      sum += p.x() * q.y() - q.x() * p.y();
    }
    return sum / 2.0;
  }
  // Edges are geodesics: an edge between two vertices on the antimeridian written as 180 and
  // -180 has no length, and a ring round a pole is the polygon it bounds on the ellipsoid.
  double a, f;
  geod( a, f );
  struct geod_geodesic g;
  geod_init( &g, a, f );
  struct geod_polygon poly;
  geod_polygon_init( &poly, 0 );
  int n = points.size();
  if ( points.first() == points.last() )
    --n;
  for ( int i = 0; i < n; ++i )
  {
    const VlmPointXY geo = toGeographic( points.at( i ) );
    geod_polygon_addpoint( &g, &poly, geo.y(), geo.x() );
  }
  double area = 0, perimeter = 0;
  geod_polygon_compute( &g, &poly, 0, 1, &area, &perimeter );
  return area;
}

double VlmDistanceArea::bearing( const VlmPointXY &p1, const VlmPointXY &p2 ) const
{
  if ( !willUseEllipsoid() )
    return std::atan2( p2.x() - p1.x(), p2.y() - p1.y() );
  double a, f;
  geod( a, f );
  struct geod_geodesic g;
  geod_init( &g, a, f );
  const VlmPointXY g1 = toGeographic( p1 );
  const VlmPointXY g2 = toGeographic( p2 );
  double azi1 = 0;
  geod_inverse( &g, g1.y(), g1.x(), g2.y(), g2.x(), nullptr, &azi1, nullptr );
  return azi1 * M_PI / 180.0;
}

QString VlmDistanceArea::formatDistance( double distance, int decimals, VlmUnitTypes::DistanceUnit unit, bool keepBaseUnit )
{
  return VlmUnitTypes::formatDistance( distance, decimals, unit, keepBaseUnit );
}

QString VlmDistanceArea::formatArea( double area, int decimals, VlmUnitTypes::AreaUnit unit, bool keepBaseUnit )
{
  return VlmUnitTypes::formatArea( area, decimals, unit, keepBaseUnit );
}

double VlmDistanceArea::convertLengthMeasurement( double length, VlmUnitTypes::DistanceUnit toUnits ) const
{
  const VlmUnitTypes::DistanceUnit from = lengthUnits();
  // planar measures are in the system's own unit, which the unit type only names (a US survey
  // foot is a foot there): convert through that unit's length in metres
  const double unit = willUseEllipsoid() ? 0.0 : mCoordTransform.sourceCrs().mapUnitsInMeters();
  // (an angle in grads is named degrees and is not one: it converts to degrees through metres too)
  if ( unit > 0 && ( toUnits != from || from == VlmUnitTypes::DistanceDegrees ) && toUnits != VlmUnitTypes::DistanceUnknownUnit )
    return length * unit * VlmUnitTypes::fromUnitToUnitFactor( VlmUnitTypes::DistanceMeters, toUnits );
  return length * VlmUnitTypes::fromUnitToUnitFactor( from, toUnits );
}

double VlmDistanceArea::convertAreaMeasurement( double area, VlmUnitTypes::AreaUnit toUnits ) const
{
  const VlmUnitTypes::AreaUnit from = areaUnits();
  const double unit = willUseEllipsoid() ? 0.0 : mCoordTransform.sourceCrs().mapUnitsInMeters();
  if ( unit > 0 && ( toUnits != from || from == VlmUnitTypes::AreaSquareDegrees ) && toUnits != VlmUnitTypes::AreaUnknownUnit )
    return area * unit * unit * VlmUnitTypes::fromUnitToUnitFactor( VlmUnitTypes::AreaSquareMeters, toUnits );
  return area * VlmUnitTypes::fromUnitToUnitFactor( from, toUnits );
}

VlmPointXY VlmDistanceArea::computeSpheroidProject( const VlmPointXY &p1, double distance, double azimuth ) const
{
  double a, f;
  geod( a, f );
  struct geod_geodesic g;
  geod_init( &g, a, f );
  double lat2 = 0, lon2 = 0;
  geod_direct( &g, p1.y(), p1.x(), azimuth * 180.0 / M_PI, distance, &lat2, &lon2, nullptr );
  return VlmPointXY( lon2, lat2 );
}
