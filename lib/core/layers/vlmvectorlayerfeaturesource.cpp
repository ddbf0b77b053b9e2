#include "vlmvectorlayerfeaturesource.h"

#include "vlmvectordataprovider.h"
#include "vlmvectorlayer.h"

VlmVectorLayerFeatureSource::VlmVectorLayerFeatureSource( const VlmVectorLayer *layer )
{
  if ( !layer )
    return;
  if ( layer->dataProvider() )
    mProviderFeatureSource.reset( layer->dataProvider()->featureSource() );
  mFields = layer->fields();
  mId = layer->id();
  std::unique_ptr<VlmExpressionContextScope> scope( layer->createExpressionContextScope() );
  if ( scope )
    mLayerScope = *scope;
  mCrs = layer->sourceCrs();
}

VlmFeatureIterator VlmVectorLayerFeatureSource::getFeatures( const VlmFeatureRequest &request )
{
  if ( !mProviderFeatureSource )
    return VlmFeatureIterator();
  return mProviderFeatureSource->getFeatures( request );
}
