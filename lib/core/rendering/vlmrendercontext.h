#ifndef VLMRENDERCONTEXT_H
#define VLMRENDERCONTEXT_H

#include "velm_core.h"

class QPainter;

/**
 * The context of one rendering operation: the painter that draws and the map scale.
 */
class VELM_CORE_EXPORT VlmRenderContext
{
  public:
    VlmRenderContext() = default;

    //! The painter that draws, or null.
    QPainter *painter() { return mPainter; }
    //! Sets the painter that draws; the context does not own it.
    void setPainter( QPainter *painter ) { mPainter = painter; }

    //! The scale denominator of the map.
    double rendererScale() const { return mRendererScale; }
    void setRendererScale( double scale ) { mRendererScale = scale; }

  private:
    QPainter *mPainter = nullptr;
    double mRendererScale = 1.0;
};

#endif // VLMRENDERCONTEXT_H
