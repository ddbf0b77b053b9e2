#ifndef VLM3DRENDERERREGISTRY_H
#define VLM3DRENDERERREGISTRY_H

#include "velm_core.h"


//! The application-wide registry of 3D renderer types.
class VELM_CORE_EXPORT Vlm3DRendererRegistry
{
  public:
    Vlm3DRendererRegistry() = default;

  private:
    Vlm3DRendererRegistry( const Vlm3DRendererRegistry & ) = delete;
    Vlm3DRendererRegistry &operator=( const Vlm3DRendererRegistry & ) = delete;
};

#endif // VLM3DRENDERERREGISTRY_H
