/*
 * Copies a layer's state once and then answers feature requests from that copy. The constructor
 * fills the members, and getFeatures() reads only those, never the layer.
 */
#include "vlmvectorlayersnapshot.h"

#include "vlmfeaturerenderer.h"
#include "vlmvectorfilewriter.h"
#include "vlmvectorlayer.h"
#include "vlmvectorlayerfeatureiterator.h"
#include "vlmvectorlayerfeaturesource.h"
#include "vlmvectordataprovider.h"

VlmVectorLayerSnapshot::VlmVectorLayerSnapshot( const VlmVectorLayer *layer )
{
  // Without a valid layer the members keep their defaults: no source, hence no features, and a
  // feature count of -1.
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
  // Without a provider both systems are equal, so getFeatures() reads the source directly.
  mProviderCrs = layer->dataProvider() ? layer->dataProvider()->crs() : mCrs;
  mFeatureCount = layer->featureCount();
  mExtent = layer->sourceExtent();
  mSelectedFeatureIds = layer->selectedFeatureIds();
  mSource = std::make_shared<VlmVectorLayerFeatureSource>( layer );
  if ( layer->renderer() )
    mRenderer.reset( layer->renderer()->clone() );
}

VlmFeatureIterator VlmVectorLayerSnapshot::getFeatures( const VlmFeatureRequest &request ) const
{
  if ( !mSource )
    return VlmFeatureIterator();
  // The layer's own system replaces the provider's here, so reprojection has to start from mCrs.
  // The callback enters this method again and must pass a request without a valid destination
  // system, or this branch would be taken once more.
  if ( request.destinationCrs().isValid() && mCrs.isValid() && !( mCrs == mProviderCrs ) )
    return VlmVectorLayer::featuresInLayerCrs( request, mCrs, [this]( const VlmFeatureRequest &r ) { return getFeatures( r ); } );
  // each iterator holds its own copy of the source (copies share its parts), so that it may
  // outlive the snapshot
  return VlmFeatureIterator( new VlmVectorLayerFeatureIterator( new VlmVectorLayerFeatureSource( *mSource ), true, request ) );
}
