#ifndef VLMVECTORLAYERRENDERER_H
#define VLMVECTORLAYERRENDERER_H

#include <QPainter>
#include "velm_core.h"
#include "vlmfeatureid.h"
#include "vlmfeaturerequest.h"
#include "vlmfields.h"
#include "vlmmaplayerrenderer.h"
#include "vlmwkbtypes.h"

#include <QColor>

#include <memory>

class VlmRenderContext;
class VlmFeatureRenderer;
class VlmDiagramLayerSettings;
class VlmFeature;
class VlmVectorLayer;
class VlmVectorLayerFeatureSource;

/**
 * Draws a vector layer: at creation it takes a snapshot of the layer's features, its
 * symbology and its selection, so that render() can run on a worker thread without touching
 * the layer. render() fetches the features within the context's extent and draws each with
 * the layer's symbology.
 */
class VELM_CORE_EXPORT VlmVectorLayerRenderer : public VlmMapLayerRenderer
{
  public:
    VlmVectorLayerRenderer( VlmVectorLayer *layer, VlmRenderContext &context );
    ~VlmVectorLayerRenderer() override;

    bool render() override;

  private:
    VlmRenderContext &mContext;
    std::unique_ptr<VlmVectorLayerFeatureSource> mSource;
    VlmFields mFields;
    VlmFeatureIds mSelectedFeatureIds;
    VlmWkbTypes::GeometryType mGeometryType = VlmWkbTypes::UnknownGeometry;
    std::unique_ptr<VlmFeatureRenderer> mRenderer;
    // diagrams: copies of the layer's renderer and placement settings, drawn after the features
    std::unique_ptr<VlmDiagramLayerSettings> mDiagramSettings;
    void drawDiagrams( const QList<VlmFeature> &features );
    VlmFeatureRequest mRequest;
    // the layer's drawing settings, read when the renderer is made
    double mLayerOpacity = 1.0;
    QPainter::CompositionMode mFeatureBlendMode = QPainter::CompositionMode_SourceOver;
};

#endif // VLMVECTORLAYERRENDERER_H
