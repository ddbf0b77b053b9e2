#include "vlmvectorlayerfeaturesource.h"
#include "vlmfeaturereadcheck.h"

#include "vlmmemoryfeatureiterator.h"
#include "vlmvectordataprovider.h"
#include "vlmvectorlayer.h"
#include "vlmvectorlayereditbuffer.h"
#include "vlmvectorlayereditpassthrough.h"
#include "vlmvectorlayerfeatureiterator.h"
#include "vlmvectorlayerjoinbuffer.h"
#include "vlmvectorlayerjoininfo.h"

VlmVectorLayerFeatureSource::VlmVectorLayerFeatureSource( const VlmVectorLayer *layer )
{
  if ( !layer )
    return;
  const VlmVectorDataProvider *provider = layer->dataProvider();
  const VlmVectorLayerEditBuffer *buffer = layer->isEditable() ? layer->editBuffer() : nullptr;
  if ( buffer && qobject_cast<const VlmVectorLayerEditPassthrough *>( buffer ) )
    buffer = nullptr; // its edits are in the provider already
  mHasEditBuffer = buffer && buffer->isModified();
  if ( provider )
  {
    if ( mHasEditBuffer )
    {
      mAddedFeatures = buffer->addedFeatures();
      mChangedGeometries = buffer->changedGeometries();
      mDeletedFeatureIds = buffer->deletedFeatureIds();
      mAddedAttributes = buffer->addedAttributes();
      mChangedAttributeValues = buffer->changedAttributeValues();
      mDeletedAttributeIds = buffer->deletedAttributeIds();
      // the features as they are while editing: the provider's with the edits applied,
      // without the deleted ones, followed by the added ones
      QMap<VlmFeatureId, VlmFeature> features;
      VlmFeatureIterator it = const_cast<VlmVectorDataProvider *>( provider )->getFeatures( VlmFeatureRequest() );
      VlmFeature f;
      while ( it.nextFeature( f ) )
      {
        if ( mDeletedFeatureIds.contains( f.id() ) )
          continue;
        buffer->applyEdits( f );
        features.insert( f.id(), f );
      }
      for ( auto a = mAddedFeatures.constBegin(); a != mAddedFeatures.constEnd(); ++a )
        features.insert( a.key(), a.value() );
      // the edits cannot be shown over features that could not be read: every read of the
      // snapshot fails with the reason
      if ( it.hasError() )
        mProviderFeatureSource.reset( VlmFeatureReadCheck::failedSource( VlmFeatureReadCheck::failure( it, layer->name() ) ) );
      else
        mProviderFeatureSource = std::make_shared<VlmMemoryFeatureSource>( features, buffer->editedFields(), provider->crs(), QString() );
    }
    else
      mProviderFeatureSource.reset( provider->featureSource() );
  }
  mOwnFieldCount = layer->ownFieldCount();
  mFields = layer->fields();
  mId = layer->id();
  std::unique_ptr<VlmExpressionContextScope> scope( layer->createExpressionContextScope() );
  if ( scope )
    mLayerScope = *scope;
  mCrs = layer->sourceCrs();

  mJoins = std::make_shared<QList<QPair<VlmVectorLayerJoinInfo, std::shared_ptr<VlmVectorLayerFeatureSource>>>>();
  if ( const VlmVectorLayerJoinBuffer *joins = layer->joinBuffer() )
  {
    for ( const VlmVectorLayerJoinInfo &info : joins->vectorJoins() )
    {
      std::shared_ptr<VlmVectorLayerFeatureSource> joinSource;
      // a joined layer that is gone gives no values; cycles are refused by the join buffer
      if ( const VlmVectorLayer *joinLayer = info.joinLayer() )
        joinSource = std::make_shared<VlmVectorLayerFeatureSource>( joinLayer );
      mJoins->append( qMakePair( info, joinSource ) );
    }
  }
  mExpressionFields = std::make_shared<QList<QPair<QString, VlmField>>>( layer->expressionFields() );
}

VlmVectorLayerFeatureSource::~VlmVectorLayerFeatureSource() = default;

VlmFeatureIterator VlmVectorLayerFeatureSource::getFeatures( const VlmFeatureRequest &request )
{
  if ( !mProviderFeatureSource )
    return VlmFeatureIterator();
  return VlmFeatureIterator( new VlmVectorLayerFeatureIterator( this, false, request ) );
}
