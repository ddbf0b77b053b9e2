#ifndef VLMTICKSSCALEBARRENDERER_H
#define VLMTICKSSCALEBARRENDERER_H

#include "velm_core.h"
#include "vlmscalebarrenderer.h"

//! Scale bar style that draws the segments with a line and short ticks.
class VELM_CORE_EXPORT VlmTicksScaleBarRenderer : public VlmScaleBarRenderer
{
  public:
    //! Where the ticks stand against the line.
    enum TickPosition
    {
      TicksUp,
      TicksDown,
      TicksMiddle,
    };

    //! Constructor for VlmTicksScaleBarRenderer.
    VlmTicksScaleBarRenderer() = default;

    QString name() const override;
    void draw( VlmRenderContext &context, const VlmScaleBarSettings &settings, const ScaleBarContext &scaleContext ) const override;

    //! The position of the tick marks.
    VlmTicksScaleBarRenderer::TickPosition tickPosition() const { return mTickPosition; }
    //! Sets the position of the tick marks.
    void setTickPosition( VlmTicksScaleBarRenderer::TickPosition position ) { mTickPosition = position; }

  private:
    TickPosition mTickPosition = TicksMiddle;
};

#endif // VLMTICKSSCALEBARRENDERER_H
