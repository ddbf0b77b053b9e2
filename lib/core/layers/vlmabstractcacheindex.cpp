#include "vlmabstractcacheindex.h"

void VlmAbstractCacheIndex::requestCompleted( const VlmFeatureRequest &featureRequest, const VlmFeatureIds &fids )
{
  Q_UNUSED( featureRequest )
  Q_UNUSED( fids )
}
