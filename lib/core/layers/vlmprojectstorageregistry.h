#ifndef VLMPROJECTSTORAGEREGISTRY_H
#define VLMPROJECTSTORAGEREGISTRY_H

#include "velm_core.h"


//! The application-wide registry of project storage back-ends.
class VELM_CORE_EXPORT VlmProjectStorageRegistry
{
  public:
    VlmProjectStorageRegistry() = default;

  private:
    VlmProjectStorageRegistry( const VlmProjectStorageRegistry & ) = delete;
    VlmProjectStorageRegistry &operator=( const VlmProjectStorageRegistry & ) = delete;
};

#endif // VLMPROJECTSTORAGEREGISTRY_H
