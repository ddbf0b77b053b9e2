#ifndef VLMLOCATORCONTEXT_H
#define VLMLOCATORCONTEXT_H

#include "velm_core.h"

/**
 * Encapsulates the properties relating to the context of a locator search.
 */
class VELM_CORE_EXPORT VlmLocatorContext
{
  public:
    //! Constructor for VlmLocatorContext.
    VlmLocatorContext() = default;

    /**
     * Will be TRUE if search is being conducted using a filter prefix.
     */
    bool usingPrefix = false;
};

#endif // VLMLOCATORCONTEXT_H
