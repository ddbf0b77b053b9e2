/*
 * Splits the faces of a mesh into triangles and finds the triangle under a point. update()
 * rebuilds all the lists from the source, and triangleAt() searches them in order, so it reflects
 * the last update().
 */
#include "vlmtriangularmesh.h"
#include "vlmmeshdatasourceinterface.h"
#include "vlmextentaccumulator_p.h"

void VlmTriangularMesh::update( const VlmMeshDataSourceInterface *source )
{
  mVertices.clear();
  mTriangles.clear();
  mTrianglesToNativeFaces.clear();
  mNativeFaces.clear();
  mInvalidFaces = 0;
  mExtent = VlmRectangle();
  if ( !source )
    return;
  const int nv = source->vertexCount();
  VlmExtentAccumulator extent;
  for ( int i = 0; i < nv; ++i )
  {
    const VlmMeshVertex v = source->vertex( i );
    mVertices << v;
    extent.add( v.x(), v.y() );
  }
  mExtent = extent.extent();
  const int nf = source->faceCount();
  for ( int f = 0; f < nf; ++f )
  {
    const VlmMeshFace face = source->face( f );
    // Rejected faces are stored too, so that the position in this list stays equal to the source's
    // face number used in mTrianglesToNativeFaces.
    mNativeFaces << face;
    bool valid = face.size() >= 3;
    // Faces may come from Python providers: every index is checked against the vertices.
    for ( int index : face )
      valid = valid && index >= 0 && index < nv;
    if ( !valid )
    {
      ++mInvalidFaces;
      continue;
    }
    // A face with corners 0 to 4 gives the triangles (0,1,2), (0,2,3) and (0,3,4).
    for ( int k = 1; k + 1 < face.size(); ++k )
    {
      mTriangles << face.at( 0 ) << face.at( k ) << face.at( k + 1 );
      mTrianglesToNativeFaces << f;
    }
  }
}

int VlmTriangularMesh::triangleAt( double x, double y, double &w0, double &w1, double &w2 ) const
{
  for ( int t = 0; t < mTriangles.size() / 3; ++t )
  {
    const VlmMeshVertex &a = mVertices.at( mTriangles.at( 3 * t ) );
    const VlmMeshVertex &b = mVertices.at( mTriangles.at( 3 * t + 1 ) );
    const VlmMeshVertex &c = mVertices.at( mTriangles.at( 3 * t + 2 ) );
    const double det = ( b.y() - c.y() ) * ( a.x() - c.x() ) + ( c.x() - b.x() ) * ( a.y() - c.y() );
    // A zero determinant means that the corners lie on one line; dividing by it would give no
    // usable weights.
    if ( det == 0 )
      continue;
    w0 = ( ( b.y() - c.y() ) * ( x - c.x() ) + ( c.x() - b.x() ) * ( y - c.y() ) ) / det;
    w1 = ( ( c.y() - a.y() ) * ( x - c.x() ) + ( a.x() - c.x() ) * ( y - c.y() ) ) / det;
    w2 = 1 - w0 - w1;
    // The small tolerance keeps points on an edge from being lost to rounding; on a shared edge
    // the first triangle wins.
    const double eps = -1e-12;
    if ( w0 >= eps && w1 >= eps && w2 >= eps )
      return t;
  }
  return -1;
}
