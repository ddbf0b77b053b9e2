#ifndef VLMDATAITEMPROVIDERREGISTRY_H
#define VLMDATAITEMPROVIDERREGISTRY_H

#include "velm_core.h"


//! The application-wide registry of data item providers.
class VELM_CORE_EXPORT VlmDataItemProviderRegistry
{
  public:
    VlmDataItemProviderRegistry() = default;

  private:
    VlmDataItemProviderRegistry( const VlmDataItemProviderRegistry & ) = delete;
    VlmDataItemProviderRegistry &operator=( const VlmDataItemProviderRegistry & ) = delete;
};

#endif // VLMDATAITEMPROVIDERREGISTRY_H
