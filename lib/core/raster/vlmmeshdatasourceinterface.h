#ifndef VLMMESHDATASOURCEINTERFACE_H
#define VLMMESHDATASOURCEINTERFACE_H

#include "velm_core.h"
#include "vlmmeshdatasetindex.h"

/**
 * The mesh itself as a data source gives it: vertices (x, y and optionally z) and faces, each a
 * list of vertex indexes. The mesh interfaces are experimental and open to change.
 */
class VELM_CORE_EXPORT VlmMeshDataSourceInterface
{
  public:
    virtual ~VlmMeshDataSourceInterface() = default;
    virtual int vertexCount() const = 0;
    virtual int faceCount() const = 0;
    virtual VlmMeshVertex vertex( int index ) const = 0;
    virtual VlmMeshFace face( int index ) const = 0;

  protected:
    VlmMeshDataSourceInterface() = default;
};

#endif // VLMMESHDATASOURCEINTERFACE_H
