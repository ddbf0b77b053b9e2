#ifndef VLMCOLORSCHEMEREGISTRY_H
#define VLMCOLORSCHEMEREGISTRY_H

#include "velm_core.h"


//! The application-wide registry of colour schemes.
class VELM_CORE_EXPORT VlmColorSchemeRegistry
{
  public:
    VlmColorSchemeRegistry() = default;

  private:
    VlmColorSchemeRegistry( const VlmColorSchemeRegistry & ) = delete;
    VlmColorSchemeRegistry &operator=( const VlmColorSchemeRegistry & ) = delete;
};

#endif // VLMCOLORSCHEMEREGISTRY_H
