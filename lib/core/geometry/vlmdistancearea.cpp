#include "vlmdistancearea.h"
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
    return false;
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

  enum class Measure
  {
    Area,
    Length,
    Perimeter
  };

  // Sums a measure over the parts of a geometry: areas and perimeters of its surfaces
  // (interior rings subtracted from the area, added to the perimeter), lengths of its curves.
  double measureGeometry( const VlmDistanceArea &da, const VlmAbstractGeometry *geometry, Measure what )
  {
    if ( !geometry )
      return 0.0;
    if ( const VlmGeometryCollection *collection = dynamic_cast<const VlmGeometryCollection *>( geometry ) )
    {
      double total = 0.0;
      for ( int i = 0; i < collection->numGeometries(); ++i )
        total += measureGeometry( da, collection->geometryN( i ), what );
      return total;
    }
    if ( const VlmCurvePolygon *polygon = dynamic_cast<const VlmCurvePolygon *>( geometry ) )
    {
      if ( what == Measure::Length )
        return 0.0;
      auto ring = [&da, what]( const VlmCurve *curve )
      {
        const QVector<VlmPointXY> points = curveVertices( curve );
        return what == Measure::Area ? da.measurePolygon( points ) : da.measureLine( points );
      };
      double total = ring( polygon->exteriorRing() );
      for ( int i = 0; i < polygon->numInteriorRings(); ++i )
        total += ( what == Measure::Area ? -1 : 1 ) * ring( polygon->interiorRing( i ) );
      // holes larger than their shell (an invalid polygon) leave nothing, never less
      return std::max( total, 0.0 );
    }
    if ( const VlmCurve *curve = dynamic_cast<const VlmCurve *>( geometry ) )
      return what == Measure::Length ? da.measureLine( curveVertices( curve ) ) : 0.0;
    return 0.0; // points have no length or area
  }
}

double VlmDistanceArea::measureArea( const VlmGeometry &geometry ) const
{
  return measureGeometry( *this, geometry.constGet(), Measure::Area );
}

double VlmDistanceArea::measureLength( const VlmGeometry &geometry ) const
{
  return measureGeometry( *this, geometry.constGet(), Measure::Length );
}

double VlmDistanceArea::measurePerimeter( const VlmGeometry &geometry ) const
{
  return measureGeometry( *this, geometry.constGet(), Measure::Perimeter );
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

namespace
{
  // Area between the equator and latitude phi (radians) per radian of longitude on an
  // ellipsoid of semi-major axis a and flattening f (zero for a sphere).
  double zoneArea( double phi, double a, double f )
  {
    const double s = std::sin( phi );
    const double e2 = f * ( 2 - f );
    if ( e2 < 1e-12 )
      return a * a * s;
    const double e = std::sqrt( e2 );
    const double q = s / ( 1 - e2 * s * s ) - std::log( ( 1 - e * s ) / ( 1 + e * s ) ) / ( 2 * e );
    return a * a * ( 1 - e2 ) / 2 * q;
  }

  bool atPole( double lat )
  {
    return std::fabs( lat ) >= 90.0 - 1e-9;
  }

  /**
   * Whether a ring of geographic vertices (degrees, not closed) has to be read in the
   * longitude/latitude plane: it runs along a pole (two pole vertices of different longitudes,
   * as files of whole continents or of the world write them), or it has an edge along a
   * parallel from -180 to 180 (no geodesic at all: both ends are one point) and does not turn
   * around a pole (a band or a cap drawn in degrees). A ring that winds once around a pole and
   * is closed by such an edge (a coastline closed at the antimeridian) stays a geodesic
   * polygon: the closing edge has no length on the ellipsoid. Edges that jump across the
   * antimeridian (170 to -170) are geodesics the short way, as everywhere else.
   */
  bool needsPlaneReading( const QVector<VlmPointXY> &ring )
  {
    const int n = ring.size();
    bool fullTurnEdge = false;
    double winding = 0;
    for ( int i = 0; i < n; ++i )
    {
      const VlmPointXY &p = ring.at( i );
      const VlmPointXY &q = ring.at( ( i + 1 ) % n );
      const double dLon = q.x() - p.x();
      if ( atPole( p.y() ) && atPole( q.y() ) && p.y() * q.y() > 0 && dLon != 0 )
        return true;
      if ( p.y() == q.y() && std::fabs( std::fabs( dLon ) - 360.0 ) < 1e-9 )
        fullTurnEdge = true;
      winding += std::remainder( dLon, 360.0 );
    }
    // Without a turn around a pole the ring is a band or a strip drawn in the plane.
    return fullTurnEdge && std::fabs( winding ) < 180.0;
  }

  /**
   * Area of the region that a ring encloses in the longitude/latitude plane, measured on the
   * ellipsoid: the boundary integral of the zone area (Green's theorem), each edge a straight
   * line in the plane, integrated with five-point Gauss-Legendre quadrature (exact along
   * parallels and meridians).
   */
  double planeRegionArea( const QVector<VlmPointXY> &ring, double a, double f )
  {
    static const double nodes[5] = { -0.9061798459386640, -0.5384693101056831, 0.0, 0.5384693101056831, 0.9061798459386640 };
    static const double weights[5] = { 0.2369268850561891, 0.4786286704993665, 0.5688888888888889, 0.4786286704993665, 0.2369268850561891 };
    const double toRad = M_PI / 180.0;
    const int n = ring.size();
    double sum = 0;
    for ( int i = 0; i < n; ++i )
    {
      const VlmPointXY &p = ring.at( i );
      const VlmPointXY &q = ring.at( ( i + 1 ) % n );
      const double dLon = ( q.x() - p.x() ) * toRad;
      if ( dLon == 0 )
        continue;
      double integral = 0;
      for ( int k = 0; k < 5; ++k )
      {
        const double t = 0.5 * ( nodes[k] + 1 );
        const double lat = std::clamp( p.y() + ( q.y() - p.y() ) * t, -90.0, 90.0 );
        integral += 0.5 * weights[k] * zoneArea( lat * toRad, a, f );
      }
      sum -= integral * dLon;
    }
    return std::fabs( sum );
  }
}

double VlmDistanceArea::measurePolygon( const QVector<VlmPointXY> &points ) const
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
    return std::fabs( sum ) / 2.0;
  }
  double a, f;
  geod( a, f );
  int n = points.size();
  if ( n > 3 && points.first() == points.last() )
    --n;
  QVector<VlmPointXY> ring;
  ring.reserve( n );
  for ( int i = 0; i < n; ++i )
    ring << toGeographic( points.at( i ) );

  if ( needsPlaneReading( ring ) )
    return planeRegionArea( ring, a, f );

  // A geodesic polygon: the signed area is within half the ellipsoid's area either way
  // round, its magnitude the area of the smaller region the ring bounds.
  struct geod_geodesic g;
  geod_init( &g, a, f );
  struct geod_polygon poly;
  geod_polygon_init( &poly, 0 );
  for ( const VlmPointXY &geo : std::as_const( ring ) )
    geod_polygon_addpoint( &g, &poly, geo.y(), geo.x() );
  double area = 0, perimeter = 0;
  geod_polygon_compute( &g, &poly, 0, 1, &area, &perimeter );
  return std::fabs( area );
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
  if ( unit > 0 && toUnits != from && toUnits != VlmUnitTypes::DistanceUnknownUnit )
    return length * unit * VlmUnitTypes::fromUnitToUnitFactor( VlmUnitTypes::DistanceMeters, toUnits );
  return length * VlmUnitTypes::fromUnitToUnitFactor( from, toUnits );
}

double VlmDistanceArea::convertAreaMeasurement( double area, VlmUnitTypes::AreaUnit toUnits ) const
{
  const VlmUnitTypes::AreaUnit from = areaUnits();
  const double unit = willUseEllipsoid() ? 0.0 : mCoordTransform.sourceCrs().mapUnitsInMeters();
  if ( unit > 0 && toUnits != from && toUnits != VlmUnitTypes::AreaUnknownUnit )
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
