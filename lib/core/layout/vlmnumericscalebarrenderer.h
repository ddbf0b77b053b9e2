#ifndef VLMNUMERICSCALEBARRENDERER_H
#define VLMNUMERICSCALEBARRENDERER_H

#include "velm_core.h"
#include "vlmscalebarrenderer.h"

//! Scale bar style that draws the scale as text (1:n).
class VELM_CORE_EXPORT VlmNumericScaleBarRenderer : public VlmScaleBarRenderer
{
  public:

    //! Constructor for VlmNumericScaleBarRenderer.
    VlmNumericScaleBarRenderer() = default;

    QString name() const override;
    void draw( VlmRenderContext &context, const VlmScaleBarSettings &settings, const ScaleBarContext &scaleContext ) const override;
    QSizeF calculateBoxSize( const VlmScaleBarSettings &settings, const ScaleBarContext &scaleContext ) const override;
};

#endif // VLMNUMERICSCALEBARRENDERER_H
