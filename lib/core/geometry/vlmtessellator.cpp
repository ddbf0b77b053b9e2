/*
 * Turns a polygon into triangles at the extrusion height and, for a nonzero height, adds wall
 * quads along its rings. Every vertex goes through addVertex(), which shifts it to the origin,
 * swaps the axes and appends it to one array, so repeated addPolygon() calls accumulate.
 */
#include "vlmtessellator.h"

#include "vlmgeos.h"
#include "vlmlinestring.h"
#include "vlmpolygon.h"

#define GEOS_USE_ONLY_R_API
#include <geos_c.h>

#include <cmath>
#include <memory>

VlmTessellator::VlmTessellator( double originX, double originY, bool addNormals, bool invertNormals, bool addBackFaces )
  : mOriginX( originX )
  , mOriginY( originY )
  , mAddNormals( addNormals )
  , mInvertNormals( invertNormals )
  , mAddBackFaces( addBackFaces )
  , mStride( 3 * sizeof( float ) * ( addNormals ? 2 : 1 ) )
{
}

// With normals the stride is 24 bytes, or 6 floats, so 18 stored floats count as 3 vertices.
int VlmTessellator::dataVerticesCount() const
{
  return mData.size() / ( mStride / static_cast<int>( sizeof( float ) ) );
}

void VlmTessellator::addVertex( double x, double y, double height, float nx, float ny, float nz )
{
  // Subtracting the origin in double before the cast keeps detail: near 5000000 a float moves in
  // steps of 0.5.
  mData << static_cast<float>( x - mOriginX ) << static_cast<float>( height ) << static_cast<float>( -( y - mOriginY ) );
  if ( mAddNormals )
  {
    const float s = mInvertNormals ? -1.f : 1.f;
    mData << s * nx << s * ny << s * nz;
  }
}

void VlmTessellator::addPolygon( const VlmPolygon &polygon, float extrusionHeight )
{
  if ( polygon.isEmpty() )
    return;
  GEOSContextHandle_t ctx = VlmGeos::context();
  GEOSGeometry *g = VlmGeos::asGeos( &polygon );
  if ( !g )
    return;
  GEOSGeometry *tris = GEOSConstrainedDelaunayTriangulation_r( ctx, g );
  // The triangulation is a separate geometry, so the input can go now; the triangles read below
  // belong to tris and end with it.
  VlmGeos::destroy( g );
  const double h = extrusionHeight;
  if ( tris )
  {
    const int n = GEOSGetNumGeometries_r( ctx, tris );
    for ( int i = 0; i < n; ++i )
    {
      const GEOSGeometry *t = GEOSGetGeometryN_r( ctx, tris, i );
      const GEOSCoordSequence *seq = GEOSGeom_getCoordSeq_r( ctx, GEOSGetExteriorRing_r( ctx, t ) );
      double x[3], y[3];
      for ( int k = 0; k < 3; ++k )
        GEOSCoordSeq_getXY_r( ctx, seq, k, &x[k], &y[k] );
      // counter-clockwise seen from above (the +y axis of the output)
      const double cross = ( x[1] - x[0] ) * ( y[2] - y[0] ) - ( y[1] - y[0] ) * ( x[2] - x[0] );
      if ( cross == 0 )
        continue;
      // For (0,0), (0,1), (1,0) the cross product is -1, so the order becomes 0, 2, 1.
      const int order[3] = { 0, cross > 0 ? 1 : 2, cross > 0 ? 2 : 1 };
      for ( int k : order )
        addVertex( x[k], y[k], h, 0, 1, 0 );
      if ( mAddBackFaces )
      {
        // Same triangle at the same height, wound backwards with the normal down.
        for ( int k = 2; k >= 0; --k )
          addVertex( x[order[k]], y[order[k]], h, 0, -1, 0 );
      }
    }
    VlmGeos::destroy( tris );
  }

  if ( h == 0 )
    return;
  // walls: two triangles for every edge of every ring, from the ground up to the height
  auto walls = [this, h]( const VlmCurve *curve ) {
    const VlmLineString *ring = dynamic_cast<const VlmLineString *>( curve );
    if ( !ring )
      return;
    for ( int i = 0; i + 1 < ring->numPoints(); ++i )
    {
      const double x0 = ring->xAt( i ), y0 = ring->yAt( i ), x1 = ring->xAt( i + 1 ), y1 = ring->yAt( i + 1 );
      const double len = std::hypot( x1 - x0, y1 - y0 );
      if ( len == 0 )
        continue;
      // The normal points to the right of the edge: from (0,0) to (4,0) it is (0, 0, 1), which is
      // -y on the map.
      const float nx = static_cast<float>( ( y1 - y0 ) / len ), nz = static_cast<float>( ( x1 - x0 ) / len );
      addVertex( x0, y0, 0, nx, 0, nz );
      addVertex( x1, y1, 0, nx, 0, nz );
      addVertex( x1, y1, h, nx, 0, nz );
      addVertex( x0, y0, 0, nx, 0, nz );
      addVertex( x1, y1, h, nx, 0, nz );
      addVertex( x0, y0, h, nx, 0, nz );
    }
  };
  walls( polygon.exteriorRing() );
  for ( int i = 0; i < polygon.numInteriorRings(); ++i )
    walls( polygon.interiorRing( i ) );
}
