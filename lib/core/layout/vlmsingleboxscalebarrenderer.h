#ifndef VLMSINGLEBOXSCALEBARRENDERER_H
#define VLMSINGLEBOXSCALEBARRENDERER_H

#include "velm_core.h"
#include "vlmscalebarrenderer.h"

//! Scale bar style that draws a single box with alternating colours for the segments.
class VELM_CORE_EXPORT VlmSingleBoxScaleBarRenderer : public VlmScaleBarRenderer
{
  public:

    //! Constructor for VlmSingleBoxScaleBarRenderer.
    VlmSingleBoxScaleBarRenderer() = default;

    QString name() const override;
    void draw( VlmRenderContext &context, const VlmScaleBarSettings &settings, const ScaleBarContext &scaleContext ) const override;

};

#endif // VLMSINGLEBOXSCALEBARRENDERER_H
