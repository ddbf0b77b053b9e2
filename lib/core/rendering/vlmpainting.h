#ifndef VLMPAINTING_H
#define VLMPAINTING_H

#include "velm_core.h"

#include <QPaintEngine>
#include <QPainter>

//! Painting helpers: the blend modes of symbols and layers and their Qt composition modes.
class VELM_CORE_EXPORT VlmPainting
{
  public:
    //! Blending modes for drawing.
    enum BlendMode
    {
      BlendNormal,
      BlendLighten,
      BlendScreen,
      BlendDodge,
      BlendAddition,
      BlendDarken,
      BlendMultiply,
      BlendBurn,
      BlendOverlay,
      BlendSoftLight,
      BlendHardLight,
      BlendDifference,
      BlendSubtract,
      BlendSource,
      BlendDestinationOver,
      BlendClear,
      BlendDestination,
      BlendSourceIn,
      BlendDestinationIn,
      BlendSourceOut,
      BlendDestinationOut,
      BlendSourceAtop,
      BlendDestinationAtop,
      BlendXor,
    };

    //! The Qt composition mode that corresponds to a blend mode.
    static QPainter::CompositionMode getCompositionMode( VlmPainting::BlendMode blendMode );
    //! The blend mode that corresponds to a Qt composition mode.
    static VlmPainting::BlendMode getBlendModeEnum( QPainter::CompositionMode blendMode );
};

/**
 * A paint engine that declares every feature but the pattern transform: some paint devices
 * under-report their engine's features, which makes Qt fall back to rasterising; fixing the
 * flags keeps the drawing vector. The pattern transform stays off, since engines that claim it
 * draw transformed pattern brushes wrongly (Qt issue 5114).
 */
class VELM_CORE_EXPORT VlmPaintEngineHack : public QPaintEngine
{
  public:
    //! Gives this engine every paint engine feature except the pattern transform.
    void fixFlags();
    //! Gives \a engine every paint engine feature except the pattern transform (nothing for a null engine).
    static void fixEngineFlags( QPaintEngine *engine );
};

#endif // VLMPAINTING_H
