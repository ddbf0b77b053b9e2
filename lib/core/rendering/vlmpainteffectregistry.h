#ifndef VLMPAINTEFFECTREGISTRY_H
#define VLMPAINTEFFECTREGISTRY_H

#include "velm_core.h"


//! The application-wide registry of paint effect types.
class VELM_CORE_EXPORT VlmPaintEffectRegistry
{
  public:
    VlmPaintEffectRegistry() = default;

  private:
    VlmPaintEffectRegistry( const VlmPaintEffectRegistry & ) = delete;
    VlmPaintEffectRegistry &operator=( const VlmPaintEffectRegistry & ) = delete;
};

#endif // VLMPAINTEFFECTREGISTRY_H
