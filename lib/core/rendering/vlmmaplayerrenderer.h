#ifndef VLMMAPLAYERRENDERER_H
#define VLMMAPLAYERRENDERER_H

#include "velm_core.h"

#include <QString>

class VlmRenderContext;

/**
 * Draws one layer in one rendering operation. A layer's createMapRenderer() makes one for
 * each rendering; it keeps what it needs of the layer, so that render() may run on another
 * thread.
 */
class VELM_CORE_EXPORT VlmMapLayerRenderer
{
  public:
    //! A renderer of the layer \a layerID drawing in \a context (not owned).
    explicit VlmMapLayerRenderer( const QString &layerID, VlmRenderContext *context = nullptr )
      : mLayerID( layerID )
      , mContext( context )
    {}
    virtual ~VlmMapLayerRenderer() = default;

    //! Draws the layer; false when it could not be drawn.
    virtual bool render() = 0;

    //! The id of the layer that is drawn.
    QString layerId() const { return mLayerID; }

    //! The context in which the layer is drawn, or null.
    VlmRenderContext *renderContext() { return mContext; }

  private:
    QString mLayerID;
    VlmRenderContext *mContext = nullptr;
};

#endif // VLMMAPLAYERRENDERER_H
