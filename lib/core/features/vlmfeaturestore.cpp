/*
 * Appends a copy of each incoming feature to one list, and hands replaced fields on to the
 * features already held.
 */
#include "vlmfeaturestore.h"

void VlmFeatureStore::setFields( const VlmFields &fields )
{
  mFields = fields;
  for ( VlmFeature &f : mFeatures )
    f.setFields( fields, false );
}

bool VlmFeatureStore::addFeature( VlmFeature &feature, VlmFeatureSink::Flags )
{
  mFeatures.append( feature );
  return true;
}

bool VlmFeatureStore::addFeatures( QList<VlmFeature> &features, VlmFeatureSink::Flags flags )
{
  bool result = true;
  // The call precedes && so one failure cannot skip later features.
  for ( VlmFeature &f : features )
    result = addFeature( f, flags ) && result;
  return result;
}
