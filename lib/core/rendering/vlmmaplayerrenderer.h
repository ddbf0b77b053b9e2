#ifndef VLMMAPLAYERRENDERER_H
#define VLMMAPLAYERRENDERER_H

#include "velm_core.h"

#include <QString>
#include <QStringList>

class VlmFeedback;
class VlmRenderContext;

/**
 * Draws one layer in one rendering operation. It is used in four steps:
 *
 * 1. the rendering job calls the layer's createMapRenderer() in the thread that prepares the
 *    job, which returns a renderer holding everything it needs of the layer;
 * 2. the job keeps the renderer;
 * 3. the job calls render() in a worker thread, which must not touch the layer any more;
 * 4. the job reads errors() back in the preparing thread and reports them.
 */
class VELM_CORE_EXPORT VlmMapLayerRenderer
{
  public:
    //! A renderer of the layer \a layerID drawing in \a context (not owned).
    explicit VlmMapLayerRenderer( const QString &layerID, VlmRenderContext *context = nullptr )
      : mLayerID( layerID )
      , mContext( context )
    {}
    VlmMapLayerRenderer( const VlmMapLayerRenderer &other ) = default;
    virtual ~VlmMapLayerRenderer() = default;

    //! Draws the layer; false when it could not be drawn.
    virtual bool render() = 0;

    //! The feedback object of the rendering, or null.
    virtual VlmFeedback *feedback() const { return nullptr; }

    //! The problems that happened during rendering.
    QStringList errors() const { return mErrors; }

    //! The id of the layer that is drawn.
    QString layerId() const { return mLayerID; }

    //! The context in which the layer is drawn, or null.
    VlmRenderContext *renderContext() { return mContext; }

  protected:
    QStringList mErrors;

  private:
    QString mLayerID;
    VlmRenderContext *mContext = nullptr;
};

#endif // VLMMAPLAYERRENDERER_H
