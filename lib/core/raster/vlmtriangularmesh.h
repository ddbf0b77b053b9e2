#ifndef VLMTRIANGULARMESH_H
#define VLMTRIANGULARMESH_H

#include "velm_core.h"
#include "vlmmeshdatasetindex.h"
#include "vlmrectangle.h"

#include <QVector>

class VlmMeshDataSourceInterface;

/**
 * A mesh split into triangles (each face into a fan from its first vertex), with the native face
 * of each triangle. Faces that name a vertex outside the mesh are left out and counted.
 */
class VELM_CORE_EXPORT VlmTriangularMesh
{
  public:
    //! Reads and triangulates the mesh of \a source.
    void update( const VlmMeshDataSourceInterface *source );

    const QVector<VlmMeshVertex> &vertices() const { return mVertices; }
    //! Three vertex indexes a triangle.
    const QVector<int> &triangles() const { return mTriangles; }
    const QVector<int> &trianglesToNativeFaces() const { return mTrianglesToNativeFaces; }
    const QVector<VlmMeshFace> &nativeFaces() const { return mNativeFaces; }
    //! The number of faces that were left out because they named a missing vertex.
    int invalidFaceCount() const { return mInvalidFaces; }
    bool isEmpty() const { return mTriangles.isEmpty(); }
    VlmRectangle extent() const { return mExtent; }

    //! The triangle holding (\a x, \a y) with the barycentric weights of its corners, or -1.
    int triangleAt( double x, double y, double &w0, double &w1, double &w2 ) const;

  private:
    QVector<VlmMeshVertex> mVertices;
    QVector<int> mTriangles;
    QVector<int> mTrianglesToNativeFaces;
    QVector<VlmMeshFace> mNativeFaces;
    VlmRectangle mExtent;
    int mInvalidFaces = 0;
};

#endif // VLMTRIANGULARMESH_H
