#ifndef VLMSYMBOLLAYERREGISTRY_H
#define VLMSYMBOLLAYERREGISTRY_H

#include "velm_core.h"


//! The application-wide registry of symbol layer types.
class VELM_CORE_EXPORT VlmSymbolLayerRegistry
{
  public:
    VlmSymbolLayerRegistry() = default;

  private:
    VlmSymbolLayerRegistry( const VlmSymbolLayerRegistry & ) = delete;
    VlmSymbolLayerRegistry &operator=( const VlmSymbolLayerRegistry & ) = delete;
};

#endif // VLMSYMBOLLAYERREGISTRY_H
