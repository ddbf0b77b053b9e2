#ifndef VLMTESSELLATOR_H
#define VLMTESSELLATOR_H

#include "velm_core.h"

#include <QVector>

class VlmPolygon;

/**
 * Cuts polygons into triangles and collects the triangles' vertices in one flat array of floats.
 * Vertex coordinates are stored as (x, z, -y) relative to the origin, followed by the normal
 * (three floats) when normals are requested. The triangles come from the constrained Delaunay
 * triangulation of GEOS, so polygons with holes give real triangles.
 */
class VELM_CORE_EXPORT VlmTessellator
{
  public:
    //! Creates a tessellator with the origin of the world in map coordinates.
    VlmTessellator( double originX, double originY, bool addNormals, bool invertNormals = false, bool addBackFaces = false );

    //! Tessellates \a polygon and appends its triangles (with walls when \a extrusionHeight is not 0).
    void addPolygon( const VlmPolygon &polygon, float extrusionHeight );

    //! The triangle vertex data.
    QVector<float> data() const { return mData; }
    //! The number of vertices stored in the data.
    int dataVerticesCount() const;
    //! The size in bytes of one vertex entry.
    int stride() const { return mStride; }

  private:
    void addVertex( double x, double y, double height, float nx, float ny, float nz );

    double mOriginX = 0;
    double mOriginY = 0;
    bool mAddNormals = false;
    bool mInvertNormals = false;
    bool mAddBackFaces = false;
    QVector<float> mData;
    int mStride = 0;
};

#endif // VLMTESSELLATOR_H
