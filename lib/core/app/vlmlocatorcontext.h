#ifndef VLMLOCATORCONTEXT_H
#define VLMLOCATORCONTEXT_H

#include "velm_core.h"
#include "vlmcoordinatereferencesystem.h"
#include "vlmrectangle.h"

/**
 * Encapsulates the properties relating to the context of a locator search.
 */
class VELM_CORE_EXPORT VlmLocatorContext
{
  public:
    //! Constructor for VlmLocatorContext.
    VlmLocatorContext() = default;

    /**
     * Map extent to target in results. This can be used to prioritize results which
     * fall inside the extent.
     */
    VlmRectangle targetExtent;

    //! Coordinate reference system for the map extent variable.
    VlmCoordinateReferenceSystem targetExtentCrs;

    /**
     * Will be TRUE if search is being conducted using a filter prefix.
     */
    bool usingPrefix = false;
};

#endif // VLMLOCATORCONTEXT_H
