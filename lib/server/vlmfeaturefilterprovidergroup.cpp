/*
 * Runs one feature request through the providers in turn, skipping null pointers.
 */
#include "vlmfeaturefilterprovidergroup.h"

void VlmFeatureFilterProviderGroup::filterFeatures( const VlmVectorLayer *layer, VlmFeatureRequest &featureRequest ) const
{
  for ( const VlmFeatureFilterProvider *provider : mProviders )
  {
    if ( provider )
      provider->filterFeatures( layer, featureRequest );
  }
}

VlmFeatureFilterProvider *VlmFeatureFilterProviderGroup::clone() const
{
  // The copy holds the same provider pointers, so the providers must outlive the clone too.
  return new VlmFeatureFilterProviderGroup( *this );
}

VlmFeatureFilterProviderGroup &VlmFeatureFilterProviderGroup::addProvider( const VlmFeatureFilterProvider *provider )
{
  mProviders.append( provider );
  return *this;
}
