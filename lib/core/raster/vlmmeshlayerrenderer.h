#ifndef VLMMESHLAYERRENDERER_H
#define VLMMESHLAYERRENDERER_H

#include "velm_core.h"
#include "vlmmaplayerrenderer.h"
#include "vlmmeshdatasetgroupmetadata.h"
#include "vlmmeshdatasetvalue.h"
#include "vlmmeshrenderersettings.h"
#include "vlmtriangularmesh.h"

#include <QVector>
#include <memory>

class VlmMeshLayer;

/**
 * Draws a mesh layer in one rendering from copies of what it needs: the triangular mesh, the
 * values of the active scalar and vector datasets and the renderer settings.
 */
class VELM_CORE_EXPORT VlmMeshLayerRenderer : public VlmMapLayerRenderer
{
  public:
    VlmMeshLayerRenderer( VlmMeshLayer *layer, VlmRenderContext &context, std::shared_ptr<VlmTriangularMesh> mesh );
    bool render() override;

  private:
    void renderScalars();
    void renderMeshFrame( const VlmMeshRendererMeshSettings &settings, bool triangles );
    void renderVectors();

    std::shared_ptr<VlmTriangularMesh> mMesh;
    VlmMeshRendererSettings mSettings;
    QVector<double> mScalars;
    bool mScalarsOnVertices = true;
    QVector<VlmMeshDatasetValue> mVectors;
    bool mVectorsOnVertices = true;
};

#endif // VLMMESHLAYERRENDERER_H
