#ifndef VLMRASTERLAYERRENDERER_H
#define VLMRASTERLAYERRENDERER_H

#include "velm_core.h"
#include "vlmmaplayerrenderer.h"
#include "vlmrasterviewport.h"

#include <QStringList>
#include <memory>

class VlmRasterLayer;
class VlmRasterPipe;
class VlmRenderContext;

/**
 * Draws a raster layer in one rendering: it keeps a copy of the layer's pipe and the view port
 * of the layer in the context's extent, so that render() may run on another thread.
 */
class VELM_CORE_EXPORT VlmRasterLayerRenderer : public VlmMapLayerRenderer
{
  public:
    VlmRasterLayerRenderer( VlmRasterLayer *layer, VlmRenderContext &rendererContext );
    ~VlmRasterLayerRenderer() override;

    bool render() override;

    //! The problems met while drawing (a missing band, for instance).
    QStringList errors() const { return mErrors; }

    //! The view port of \a extent (map coordinates) in a context, or one of zero size.
    static VlmRasterViewPort viewPortOf( const VlmRenderContext &context, const VlmRectangle &layerExtent );

    //! The part of the map that the context's device shows, in the map's reference system.
    static VlmRectangle visibleMapExtent( const VlmRenderContext &context );

  private:
    std::unique_ptr<VlmRasterPipe> mPipe;
    VlmRasterViewPort mViewPort;
    QStringList mErrors;
};

#endif // VLMRASTERLAYERRENDERER_H
