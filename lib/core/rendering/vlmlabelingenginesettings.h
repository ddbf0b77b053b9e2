#ifndef VLMLABELINGENGINESETTINGS_H
#define VLMLABELINGENGINESETTINGS_H

#include "velm_core.h"
#include "vlmrendercontext.h"

/**
 * The global configuration of the labeling engine: a plain value copied as a whole.
 */
class VELM_CORE_EXPORT VlmLabelingEngineSettings
{
  public:
    VlmLabelingEngineSettings() = default;

    //! How labels are drawn by default (as outlines or as text objects).
    VlmRenderContext::TextRenderFormat defaultTextRenderFormat() const { return mDefaultTextRenderFormat; }
    void setDefaultTextRenderFormat( VlmRenderContext::TextRenderFormat format ) { mDefaultTextRenderFormat = format; }

  private:
    VlmRenderContext::TextRenderFormat mDefaultTextRenderFormat = VlmRenderContext::TextFormatAlwaysOutlines;
};

#endif // VLMLABELINGENGINESETTINGS_H
