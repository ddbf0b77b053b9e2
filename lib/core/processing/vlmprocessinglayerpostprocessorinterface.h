#ifndef VLMPROCESSINGLAYERPOSTPROCESSORINTERFACE_H
#define VLMPROCESSINGLAYERPOSTPROCESSORINTERFACE_H

#include "velm_core.h"

class VlmMapLayer;
class VlmProcessingContext;
class VlmProcessingFeedback;

/**
 * Interface of layer post-processing handlers. After an algorithm has run successfully,
 * the handler is called on the main thread for a layer that the context loads into a
 * project on completion, so that it can set up renderers, metadata and the like.
 *
 * Implement this interface in a separate class, not in the algorithm class itself.
 */
class VELM_CORE_EXPORT VlmProcessingLayerPostProcessorInterface
{
  public:
    virtual ~VlmProcessingLayerPostProcessorInterface() = default;

    //! Post-processes \a layer after a successful run; always called on the main thread.
    virtual void postProcessLayer( VlmMapLayer *layer, VlmProcessingContext &context, VlmProcessingFeedback *feedback ) = 0;
};

#endif // VLMPROCESSINGLAYERPOSTPROCESSORINTERFACE_H
