#ifndef VLMRENDERERREGISTRY_H
#define VLMRENDERERREGISTRY_H

#include "velm_core.h"


//! The application-wide registry of feature renderer types.
class VELM_CORE_EXPORT VlmRendererRegistry
{
  public:
    VlmRendererRegistry() = default;

  private:
    VlmRendererRegistry( const VlmRendererRegistry & ) = delete;
    VlmRendererRegistry &operator=( const VlmRendererRegistry & ) = delete;
};

#endif // VLMRENDERERREGISTRY_H
