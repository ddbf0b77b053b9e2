#ifndef VLMPLUGINLAYERREGISTRY_H
#define VLMPLUGINLAYERREGISTRY_H

#include "velm_core.h"


//! The application-wide registry of plug-in layer types.
class VELM_CORE_EXPORT VlmPluginLayerRegistry
{
  public:
    VlmPluginLayerRegistry() = default;

  private:
    VlmPluginLayerRegistry( const VlmPluginLayerRegistry & ) = delete;
    VlmPluginLayerRegistry &operator=( const VlmPluginLayerRegistry & ) = delete;
};

#endif // VLMPLUGINLAYERREGISTRY_H
