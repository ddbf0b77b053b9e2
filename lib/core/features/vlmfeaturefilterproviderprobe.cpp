/*
 * Keeps a private clone of a filter provider and runs requests through it before a layer is read.
 * The direct, threaded and fetching variants all go through filteredRequest().
 */
#include "vlmfeaturefilterproviderprobe.h"

#include "vlmfeaturefilterprovider.h"
#include "vlmvectorlayer.h"

#include <thread>

VlmFeatureFilterProviderProbe::VlmFeatureFilterProviderProbe() = default;

VlmFeatureFilterProviderProbe::~VlmFeatureFilterProviderProbe() = default;

bool VlmFeatureFilterProviderProbe::setProvider( const VlmFeatureFilterProvider *provider )
{
  mProvider.reset( provider ? provider->clone() : nullptr );
  return hasProvider();
}

VlmFeatureRequest VlmFeatureFilterProviderProbe::filteredRequest( const VlmVectorLayer *layer, const VlmFeatureRequest &request ) const
{
  // The provider edits the request in place, so it gets a copy and the caller's request stays as
  // it was.
  VlmFeatureRequest filtered( request );
  if ( mProvider )
    mProvider->filterFeatures( layer, filtered );
  return filtered;
}

VlmFeatureRequest VlmFeatureFilterProviderProbe::filteredRequestOnThread( const VlmVectorLayer *layer, const VlmFeatureRequest &request ) const
{
  VlmFeatureRequest filtered;
  std::thread worker( [&] { filtered = filteredRequest( layer, request ); } );
  // Joining before the return keeps the captured references valid and completes the write to the
  // result.
  worker.join();
  return filtered;
}

VlmFeatureIterator VlmFeatureFilterProviderProbe::getFeatures( const VlmVectorLayer *layer, const VlmFeatureRequest &request ) const
{
  if ( !layer )
    return VlmFeatureIterator();
  return layer->getFeatures( filteredRequest( layer, request ) );
}
