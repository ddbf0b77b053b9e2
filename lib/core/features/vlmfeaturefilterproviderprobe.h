#ifndef VLMFEATUREFILTERPROVIDERPROBE_H
#define VLMFEATUREFILTERPROVIDERPROBE_H

#include "velm_core.h"
#include "vlmfeatureiterator.h"
#include "vlmfeaturerequest.h"

#include <memory>

class VlmFeatureFilterProvider;
class VlmVectorLayer;

/**
 * Internal: holds a feature filter provider and applies it to requests the way a holder of
 * a provider (a render context, the server's access control) does: it keeps its own clone
 * of the provider, which it owns and deletes, and asks it to filter each request before the
 * features of a layer are fetched, on the calling thread or on a worker thread.
 */
class VELM_CORE_EXPORT VlmFeatureFilterProviderProbe
{
  public:
    VlmFeatureFilterProviderProbe();
    ~VlmFeatureFilterProviderProbe();
    VlmFeatureFilterProviderProbe( const VlmFeatureFilterProviderProbe & ) = delete;
    VlmFeatureFilterProviderProbe &operator=( const VlmFeatureFilterProviderProbe & ) = delete;

    /**
     * Replaces the held provider with a clone of \a provider (none for null). Returns whether
     * a provider is held afterwards: false also when the clone gave no provider.
     */
    bool setProvider( const VlmFeatureFilterProvider *provider );
    //! Whether a provider is held.
    bool hasProvider() const { return static_cast<bool>( mProvider ); }

    //! A copy of \a request with the held provider's filters for \a layer added.
    VlmFeatureRequest filteredRequest( const VlmVectorLayer *layer, const VlmFeatureRequest &request ) const;
    //! As filteredRequest(), with the provider called on a new worker thread.
    VlmFeatureRequest filteredRequestOnThread( const VlmVectorLayer *layer, const VlmFeatureRequest &request ) const;
    //! The features of \a layer for \a request with the provider's filters added; invalid without a layer.
    VlmFeatureIterator getFeatures( const VlmVectorLayer *layer, const VlmFeatureRequest &request ) const;

  private:
    std::unique_ptr<VlmFeatureFilterProvider> mProvider;
};

#endif // VLMFEATUREFILTERPROVIDERPROBE_H
