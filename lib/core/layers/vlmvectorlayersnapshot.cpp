#include "vlmvectorlayersnapshot.h"

#include "vlmfeaturerenderer.h"
#include "vlmvectorfilewriter.h"
#include "vlmvectorlayer.h"
#include "vlmvectorlayerfeaturesource.h"

VlmVectorLayerSnapshot::VlmVectorLayerSnapshot( const VlmVectorLayer *layer )
{
  if ( !layer || !layer->isValid() )
    return;
  mValid = true;
  mId = layer->id();
  mName = layer->name();
  mFields = layer->fields();
  mOgrTypedFields = VlmVectorFileWriter::withOgrSubTypes( const_cast<VlmVectorLayer *>( layer ), mFields );
  mWkbType = layer->wkbType();
  mSpatial = layer->isSpatial();
  mCrs = layer->crs();
  mFeatureCount = layer->featureCount();
  mSelectedFeatureIds = layer->selectedFeatureIds();
  mSource = std::make_shared<VlmVectorLayerFeatureSource>( layer );
  if ( layer->renderer() )
    mRenderer.reset( layer->renderer()->clone() );
}

VlmFeatureIterator VlmVectorLayerSnapshot::getFeatures( const VlmFeatureRequest &request ) const
{
  if ( !mSource )
    return VlmFeatureIterator();
  return mSource->getFeatures( request );
}
