// The seam of a map: where it cuts sources in geographic coordinates, the latitudes it keeps,
// the pieces of rings and lines across the seam or round a pole, and the pieces of a feature's
// geometry kept for the feature.

#include "nativeapp.h"
#include "vlmcoordinatereferencesystem.h"
#include "vlmcoordinatetransform.h"
#include "vlmcoordinatetransformcontext.h"
#include "vlmgeometry.h"
#include "vlmgeometrycollection.h"
#include "vlmlinestring.h"
#include "vlmmapseam.h"
#include "vlmpolygon.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
  VlmCoordinateTransform transform( const QString &source, const QString &destination )
  {
    ensureCoreApplication();
    return VlmCoordinateTransform( VlmCoordinateReferenceSystem( source ), VlmCoordinateReferenceSystem( destination ),
                                   VlmCoordinateTransformContext() );
  }

  // the latitude of web Mercator's edges
  const double MERCATOR_LIMIT = 85.0511287798066;

  // a ring round the South Pole at the given latitude, westward (a shell in the way of the 1:50m
  // world's Antarctica) or eastward (its coast), starting and closing at -180: its first and
  // last edges jump across the antimeridian
  QString poleRing( double lat, bool eastward, int steps = 36 )
  {
    QStringList pts;
    for ( int i = 0; i <= steps; ++i )
    {
      const double lon = eastward ? -180.0 + 360.0 * i / steps : 180.0 - 360.0 * i / steps;
      pts << QStringLiteral( "%1 %2" ).arg( std::fabs( lon ) == 180.0 ? -180.0 : lon, 0, 'g', 17 ).arg( lat, 0, 'g', 17 );
    }
    return QStringLiteral( "(%1)" ).arg( pts.join( QStringLiteral( ", " ) ) );
  }

  VlmMapSeam::Pieces cut( const VlmMapSeam &seam, const VlmGeometry &g )
  {
    VlmMapSeam::Pieces pieces;
    const auto *polygon = dynamic_cast<const VlmPolygon *>( g.constGetInternal() );
    const auto *line = dynamic_cast<const VlmCurve *>( g.constGetInternal() );
    seam.cutGeometry( polygon, polygon ? nullptr : line, pieces );
    return pieces;
  }
}

TEST( MapSeam, CutOfWorldSystems )
{
  struct Case
  {
    const char *destination;
    double seam, centre, south, north;
  };
  const Case cases[] =
  {
    { "EPSG:3857", 180, 0, -MERCATOR_LIMIT, MERCATOR_LIMIT },
    { "EPSG:8857", 180, 0, -90, 90 },
    // a Mercator centred on 150 degrees east is cut at 30 west, square as web Mercator
    { "EPSG:3832", -30, 150, -MERCATOR_LIMIT, MERCATOR_LIMIT },
    // a map in the source's own degrees
    { "EPSG:4326", 180, 0, -90, 90 },
  };
  for ( const Case &c : cases )
  {
    const VlmMapSeam seam( transform( QStringLiteral( "EPSG:4326" ), QString::fromLatin1( c.destination ) ) );
    SCOPED_TRACE( c.destination );
    ASSERT_TRUE( seam.isGeographic() );
    EXPECT_NEAR( seam.cut().seam, c.seam, 1e-9 );
    EXPECT_NEAR( seam.cut().centre, c.centre, 1e-9 );
    // (web Mercator's area of use is rounded to 85.06 degrees)
    EXPECT_NEAR( seam.cut().south, c.south, 0.05 );
    EXPECT_NEAR( seam.cut().north, c.north, 0.05 );
  }

  // the south polar stereographic map has no seam; its valid area ends at 60 degrees south
  const VlmMapSeam polar( transform( QStringLiteral( "EPSG:4326" ), QStringLiteral( "EPSG:3031" ) ) );
  EXPECT_TRUE( std::isnan( polar.cut().seam ) );
  EXPECT_TRUE( polar.cut().band );
  EXPECT_NEAR( polar.cut().north, -60, 1e-6 );
}

TEST( MapSeam, ProjectedSourceIsLeftAlone )
{
  const VlmMapSeam seam( transform( QStringLiteral( "EPSG:3857" ), QStringLiteral( "EPSG:4326" ) ) );
  EXPECT_FALSE( seam.isGeographic() );
  const VlmGeometry box = VlmGeometry::fromWkt( QStringLiteral( "Polygon ((170 0, -170 0, -170 10, 170 10, 170 0))" ) );
  EXPECT_TRUE( cut( seam, box ).empty() );
  EXPECT_EQ( seam.pieces( box, box.constGetInternal(), dynamic_cast<const VlmPolygon *>( box.constGetInternal() ), nullptr ), nullptr );
}

TEST( MapSeam, PolygonAndLineAcrossTheAntimeridian )
{
  const VlmMapSeam seam( transform( QStringLiteral( "EPSG:4326" ), QStringLiteral( "EPSG:3857" ) ) );
  // a box of 20 degrees across 180, through vertices on it as the world files cut their rings
  const VlmGeometry box = VlmGeometry::fromWkt( QStringLiteral( "Polygon ((170 0, 180 0, -170 0, -170 10, 180 10, 170 10, 170 0))" ) );
  const VlmMapSeam::Pieces pieces = cut( seam, box );
  ASSERT_EQ( pieces.size(), 2u );
  double area = 0;
  for ( const auto &p : pieces )
  {
    const VlmRectangle b = p->boundingBox();
    // each piece on its own side of the seam, none across the map
    EXPECT_LE( b.width(), 10.0 + 1e-9 );
    EXPECT_TRUE( std::fabs( b.xMinimum() - 170 ) < 1e-9 || std::fabs( b.xMaximum() + 170 ) < 1e-9 );
    area += VlmGeometry( p->clone() ).area();
  }
  EXPECT_NEAR( area, 200.0, 1e-6 );

  const VlmGeometry line = VlmGeometry::fromWkt( QStringLiteral( "LineString (160 5, 175 5, -180 5, -175 5, -160 5)" ) );
  const VlmMapSeam::Pieces lines = cut( seam, line );
  ASSERT_EQ( lines.size(), 2u );
  double length = 0;
  for ( const auto &p : lines )
    length += VlmGeometry( p->clone() ).length();
  EXPECT_NEAR( length, 40.0, 1e-6 );

  // a polygon clear of the seam is drawn as it is
  EXPECT_TRUE( cut( seam, VlmGeometry::fromWkt( QStringLiteral( "Polygon ((0 0, 10 0, 10 10, 0 0))" ) ) ).empty() );
}

TEST( MapSeam, WideEdgesBetweenOrdinaryLongitudesAreStraight )
{
  // Rings and lines wider than half a turn that do not cross the antimeridian through vertices
  // on it are what they are in the plane of longitudes: a map cut at 180 degrees draws them as
  // they are, one centred on 150 degrees east cuts them at its seam (30 degrees west).
  struct Case
  {
    const char *wkt;
    double west, east, size;
  };
  const Case cases[] =
  {
    { "Polygon ((-100 -30, 100 -30, 100 30, -100 30, -100 -30))", -100, 100, 200 * 60 },
    { "Polygon ((-179.9 -30, 179.9 -30, 179.9 30, -179.9 30, -179.9 -30))", -179.9, 179.9, 359.8 * 60 },
    { "Polygon ((-170 -10, 170 -10, 170 10, -170 10, -170 -10))", -170, 170, 340 * 20 },
    // touching the antimeridian from one side only, and wholly on it
    { "Polygon ((-180 -30, 100 -30, 100 30, -180 30, -180 -30))", -180, 100, 280 * 60 },
    { "Polygon ((-180 -10, 180 -10, 180 10, -180 10, -180 -10))", -180, 180, 360 * 20 },
    // up the antimeridian's one side and down its other: the box's two sides, not a spike along it
    { "Polygon ((-180 -60, -90 -60, 0 -60, 90 -60, 180 -60, 180 60, -180 60, -180 -60))", -180, 180, 360 * 120 },
    { "Polygon ((-180 90, 180 90, 180 -60, 90 -60, 0 -60, -90 -60, -180 -60, -180 90))", -180, 180, 360 * 150 },
    { "LineString (-170 30, 170 30)", -170, 170, 340 },
    { "LineString (-180 30, 170 30)", -180, 170, 350 },
  };
  const VlmMapSeam greenwich( transform( QStringLiteral( "EPSG:4326" ), QStringLiteral( "EPSG:3857" ) ) );
  const VlmMapSeam native( transform( QStringLiteral( "EPSG:4326" ), QStringLiteral( "EPSG:4326" ) ) );
  const VlmMapSeam pacific( transform( QStringLiteral( "EPSG:4326" ), QStringLiteral( "EPSG:3832" ) ) );
  for ( const Case &c : cases )
  {
    SCOPED_TRACE( c.wkt );
    const VlmGeometry g = VlmGeometry::fromWkt( QString::fromLatin1( c.wkt ) );
    ASSERT_FALSE( g.isNull() );
    EXPECT_TRUE( cut( greenwich, g ).empty() );
    EXPECT_TRUE( cut( native, g ).empty() );
    const VlmMapSeam::Pieces pieces = cut( pacific, g );
    ASSERT_EQ( pieces.size(), 2u );
    double size = 0, west = 180, east = -180;
    for ( const auto &p : pieces )
    {
      const VlmGeometry piece( p->clone() );
      size += g.type() == VlmWkbTypes::PolygonGeometry ? piece.area() : piece.length();
      // each piece on its own side of the seam (the pieces' longitudes run round the map's
      // centre, from -30 to 330 degrees): from the west end to the seam, or from it to the east end
      const VlmRectangle b = p->boundingBox();
      const double shift = 360.0 * std::round( b.center().x() / 360.0 );
      const double from = b.xMinimum() - shift, to = b.xMaximum() - shift;
      EXPECT_TRUE( std::fabs( to + 30 ) < 1e-6 || std::fabs( from + 30 ) < 1e-6 ) << b.toString().toStdString();
      west = std::min( west, from );
      east = std::max( east, to );
    }
    EXPECT_NEAR( size, c.size, 1e-3 );
    EXPECT_NEAR( west, c.west, 1e-6 );
    EXPECT_NEAR( east, c.east, 1e-6 );
  }

  // the same box, band and line through vertices on the antimeridian go the short way round
  const char *across[] =
  {
    "Polygon ((100 -30, 180 -30, -100 -30, -100 30, 180 30, 100 30, 100 -30))",
    "Polygon ((170 -10, 180 -10, -180 -10, -170 -10, -170 10, -180 10, 180 10, 170 10, 170 -10))",
    "LineString (170 30, 180 30, -170 30)",
  };
  for ( const char *wkt : across )
  {
    SCOPED_TRACE( wkt );
    const VlmGeometry g = VlmGeometry::fromWkt( QString::fromLatin1( wkt ) );
    const VlmMapSeam::Pieces pieces = cut( greenwich, g );
    ASSERT_EQ( pieces.size(), 2u );
    for ( const auto &p : pieces )
    {
      const VlmRectangle b = p->boundingBox();
      EXPECT_TRUE( std::fabs( b.xMaximum() - 180 ) < 1e-9 || std::fabs( b.xMinimum() + 180 ) < 1e-9 ) << b.toString().toStdString();
      EXPECT_LE( b.width(), 80 + 1e-9 );
    }
  }
}

TEST( MapSeam, ContinentWhoseCoastIsAHoleRoundThePole )
{
  // a shell that is a tiny ring round the pole and the coast a hole round it: the land between
  // the coast and the pole, in every map cut at a seam
  const QString wkt = QStringLiteral( "Polygon (%1, %2)" ).arg( poleRing( -89.999, false ), poleRing( -70, true ) );
  const VlmGeometry continent = VlmGeometry::fromWkt( wkt );
  ASSERT_FALSE( continent.isNull() );
  for ( const QString &destination : { QStringLiteral( "EPSG:3857" ), QStringLiteral( "EPSG:8857" ), QStringLiteral( "EPSG:3832" ) } )
  {
    SCOPED_TRACE( destination.toStdString() );
    const VlmMapSeam seam( transform( QStringLiteral( "EPSG:4326" ), destination ) );
    const VlmMapSeam::Pieces pieces = cut( seam, continent );
    ASSERT_FALSE( pieces.empty() );
    VlmGeometry land;
    for ( const auto &p : pieces )
      land = land.isNull() ? VlmGeometry( p->clone() ) : land.combine( VlmGeometry( p->clone() ) );
    // the pieces' longitudes run round the map's centre (from -30 to 330 degrees for a map
    // centred on 150 east)
    const double centre = seam.cut().centre;
    for ( const double longitude : { -179.5, -90.0, 0.0, 45.0, 120.0, 179.5 } )
    {
      const double lon = centre + std::remainder( longitude - centre, 360.0 );
      for ( const double lat : { -71.0, -80.0, -89.0 } )
      {
        const VlmPointXY inland( lon, lat );
        EXPECT_TRUE( land.contains( &inland ) ) << lon << " " << lat;
      }
      const VlmPointXY sea( lon, -60 );
      EXPECT_FALSE( land.contains( &sea ) ) << lon;
    }
    // between the coast and (nearly) the pole, over every longitude
    EXPECT_NEAR( land.area(), 360.0 * ( 90 - 70 ), 360.0 * 0.01 );
  }
}

TEST( MapSeam, RingRoundThePoleClosedAndKeptInTheBand )
{
  const VlmMapSeam seam( transform( QStringLiteral( "EPSG:4326" ), QStringLiteral( "EPSG:3857" ) ) );
  const VlmGeometry coast = VlmGeometry::fromWkt( QStringLiteral( "Polygon (%1)" ).arg( poleRing( -70, true ) ) );
  const VlmCurve &ring = *dynamic_cast<const VlmPolygon *>( coast.constGetInternal() )->exteriorRing();
  ASSERT_TRUE( seam.clipsRing( ring ) );
  QPolygonF pts = ring.asQPolygonF();
  seam.clipRing( pts );
  double south = 0;
  bool west = false, east = false;
  for ( const QPointF &p : pts )
  {
    south = std::min( south, p.y() );
    west = west || ( std::fabs( p.x() + 180 ) < 1e-9 && std::fabs( p.y() - seam.cut().south ) < 1e-9 );
    east = east || ( std::fabs( p.x() - 180 ) < 1e-9 && std::fabs( p.y() - seam.cut().south ) < 1e-9 );
  }
  // down the seam to the band's edge on both sides, and no further
  const double edge = seam.cut().south;
  EXPECT_NEAR( edge, -MERCATOR_LIMIT, 0.05 );
  EXPECT_NEAR( south, edge, 1e-9 );
  EXPECT_TRUE( west );
  EXPECT_TRUE( east );

  // a ring wholly beyond the band is left out
  QPolygonF beyond;
  beyond << QPointF( 0, -88 ) << QPointF( 10, -88 ) << QPointF( 10, -89 ) << QPointF( 0, -88 );
  seam.clipRing( beyond );
  EXPECT_TRUE( beyond.isEmpty() );
}

TEST( MapSeam, PiecesKeptForTheFeatureGeometry )
{
  const VlmMapSeam seam( transform( QStringLiteral( "EPSG:4326" ), QStringLiteral( "EPSG:3857" ) ) );
  const VlmGeometry islands = VlmGeometry::fromWkt( QStringLiteral(
                                "MultiPolygon (((170 0, 180 0, -180 0, -170 0, -170 10, -180 10, 180 10, 170 10, 170 0)), ((0 0, 1 0, 1 1, 0 0)))" ) );
  const auto *collection = dynamic_cast<const VlmGeometryCollection *>( islands.constGetInternal() );
  ASSERT_TRUE( collection );
  const auto *across = dynamic_cast<const VlmPolygon *>( collection->geometryN( 0 ) );
  const auto *clear = dynamic_cast<const VlmPolygon *>( collection->geometryN( 1 ) );

  const auto first = seam.pieces( islands, across, across, nullptr );
  ASSERT_TRUE( first );
  EXPECT_EQ( first->size(), 2u );
  // a second symbol (layer) drawing the same feature gets the same pieces
  EXPECT_EQ( seam.pieces( islands, across, across, nullptr ), first );
  EXPECT_EQ( seam.pieces( islands, clear, clear, nullptr ), nullptr );

  // another geometry with the same coordinates is cut anew
  const VlmGeometry other = VlmGeometry::fromWkt( islands.asWkt() );
  const auto *otherAcross = dynamic_cast<const VlmPolygon *>( dynamic_cast<const VlmGeometryCollection *>( other.constGetInternal() )->geometryN( 0 ) );
  const auto second = seam.pieces( other, otherAcross, otherAcross, nullptr );
  ASSERT_TRUE( second );
  EXPECT_NE( second, first );
  EXPECT_EQ( second->size(), 2u );

  // a geometry that is not a part of the feature's (a copy made while drawing) is not kept
  const std::unique_ptr<VlmPolygon> copy( across->clone() );
  const auto a = seam.pieces( other, copy.get(), copy.get(), nullptr );
  const auto b = seam.pieces( other, copy.get(), copy.get(), nullptr );
  ASSERT_TRUE( a && b );
  EXPECT_NE( a, b );
}

TEST( MapSeam, RingsClearOfTheSeamKeepTheirCoordinates )
{
  // a sea round the South Pole: its shell runs west round the world at 60 degrees south, across
  // the antimeridian through vertices at 180 and -180; an island in it is a hole whose
  // longitudes are of different sizes (adding up their steps would not give them back)
  const VlmGeometry ocean = VlmGeometry::fromWkt( QStringLiteral(
                              "Polygon ((180 -60, 90 -60, 0 -60, -90 -60, -180 -60, 180 -60),"
                              " (29.6 -80, 36.9 -70, 1.2 -65, 18.6 -85, 29.6 -80))" ) );
  const auto *polygon = dynamic_cast<const VlmPolygon *>( ocean.constGetInternal() );
  ASSERT_TRUE( polygon );
  const auto *island = dynamic_cast<const VlmLineString *>( polygon->interiorRing( 0 ) );
  for ( const QString &destination : { QStringLiteral( "EPSG:3857" ), QStringLiteral( "EPSG:4326" ) } )
  {
    SCOPED_TRACE( destination.toStdString() );
    const VlmMapSeam seam( transform( QStringLiteral( "EPSG:4326" ), destination ) );
    const VlmMapSeam::Pieces pieces = cut( seam, ocean );
    ASSERT_EQ( pieces.size(), 1u );
    const auto *piece = dynamic_cast<const VlmPolygon *>( pieces.front().get() );
    ASSERT_TRUE( piece );
    ASSERT_EQ( piece->numInteriorRings(), 1 );
    const auto *hole = dynamic_cast<const VlmLineString *>( piece->interiorRing( 0 ) );
    ASSERT_TRUE( hole );
    EXPECT_EQ( hole->xVector(), island->xVector() );
    EXPECT_EQ( hole->yVector(), island->yVector() );
    // the shell is closed along the South Pole
    EXPECT_NEAR( piece->exteriorRing()->boundingBox().yMinimum(), -90.0, 1e-9 );
  }
}

TEST( MapSeam, ContinentCutAgainGetsItsOwnPieces )
{
  // the overlay of a continent round the pole is kept for a polygon with the same coordinates:
  // one read again gets the same land, one whose coast differs its own
  const VlmMapSeam seam( transform( QStringLiteral( "EPSG:4326" ), QStringLiteral( "EPSG:3857" ) ) );
  auto land = [&seam]( double coast )
  {
    const VlmGeometry continent = VlmGeometry::fromWkt( QStringLiteral( "Polygon (%1, %2)" ).arg( poleRing( -89.999, false ), poleRing( coast, true ) ) );
    const VlmMapSeam::Pieces pieces = cut( seam, continent );
    double area = 0;
    for ( const auto &p : pieces )
      area += VlmGeometry( p->clone() ).area();
    return area;
  };
  for ( int round = 0; round < 2; ++round )
  {
    for ( const double coast : { -70.0, -65.0, -70.0 + 1e-9 } )
    {
      SCOPED_TRACE( coast );
      EXPECT_NEAR( land( coast ), 360.0 * ( 90 + coast ), 360.0 * 0.01 );
    }
  }
  EXPECT_NE( land( -70.0 ), land( -70.0 + 1e-9 ) );
}
