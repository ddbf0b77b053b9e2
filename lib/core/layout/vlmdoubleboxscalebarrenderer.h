#ifndef VLMDOUBLEBOXSCALEBARRENDERER_H
#define VLMDOUBLEBOXSCALEBARRENDERER_H

#include "velm_core.h"
#include "vlmscalebarrenderer.h"

//! Scale bar style that draws a double box with alternating colours for the segments.
class VELM_CORE_EXPORT VlmDoubleBoxScaleBarRenderer : public VlmScaleBarRenderer
{
  public:

    //! Constructor for VlmDoubleBoxScaleBarRenderer.
    VlmDoubleBoxScaleBarRenderer() = default;

    QString name() const override;
    void draw( VlmRenderContext &context, const VlmScaleBarSettings &settings, const ScaleBarContext &scaleContext ) const override;

};

#endif // VLMDOUBLEBOXSCALEBARRENDERER_H
