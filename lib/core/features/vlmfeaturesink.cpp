/*
 * Supplies the default ways to add features, which all end in the list form of addFeatures() that
 * a sink must implement.
 */
#include "vlmfeaturesink.h"

bool VlmFeatureSink::addFeature( VlmFeature &feature, VlmFeatureSink::Flags flags )
{
  QList<VlmFeature> features;
  features << feature;
  const bool result = addFeatures( features, flags );
  if ( result && !features.isEmpty() )
    feature = features.first();
  return result;
}

bool VlmFeatureSink::addFeatures( VlmFeatureIterator &iterator, VlmFeatureSink::Flags flags )
{
  bool result = true;
  VlmFeature f;
  // addFeature() stands before the && so that it still runs after an earlier failure.
  while ( iterator.nextFeature( f ) )
    result = addFeature( f, flags ) && result;
  // features that could not be read were not added
  return result && !iterator.hasError();
}
