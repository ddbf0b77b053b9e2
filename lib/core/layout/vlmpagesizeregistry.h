#ifndef VLMPAGESIZEREGISTRY_H
#define VLMPAGESIZEREGISTRY_H

#include "velm_core.h"


//! The application-wide registry of page sizes.
class VELM_CORE_EXPORT VlmPageSizeRegistry
{
  public:
    VlmPageSizeRegistry() = default;

  private:
    VlmPageSizeRegistry( const VlmPageSizeRegistry & ) = delete;
    VlmPageSizeRegistry &operator=( const VlmPageSizeRegistry & ) = delete;
};

#endif // VLMPAGESIZEREGISTRY_H
