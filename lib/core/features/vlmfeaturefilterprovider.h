#ifndef VLMFEATUREFILTERPROVIDER_H
#define VLMFEATUREFILTERPROVIDER_H

#include "velm_core.h"
#include "vlmfeaturerequest.h"

class VlmVectorLayer;

/**
 * The interface through which code outside a layer's data provider restricts the features
 * that the layer returns: before features of a layer are fetched for a holder of a
 * provider, the provider adds its filters to the request in place.
 */
class VELM_CORE_EXPORT VlmFeatureFilterProvider
{
  public:
    VlmFeatureFilterProvider() = default;
    VlmFeatureFilterProvider( const VlmFeatureFilterProvider & ) = default;
    virtual ~VlmFeatureFilterProvider() = default;

    //! Adds the provider's filters to \a featureRequest, in place, for \a layer (which may be null).
    virtual void filterFeatures( const VlmVectorLayer *layer, VlmFeatureRequest &featureRequest ) const = 0;

    //! A new copy of the provider, owned by the caller.
    virtual VlmFeatureFilterProvider *clone() const = 0;
};

#endif // VLMFEATUREFILTERPROVIDER_H
