#include "vlmvectorlayerlabelprovider.h"
#include "vlmexpressioncontextutils.h"
#include "vlmfeaturefilterprovider.h"
#include "vlmfeatureiterator.h"
#include "vlmfeaturerequest.h"
#include "vlmlabelfeature.h"
#include "vlmrendercontext.h"
#include "vlmvectorlayer.h"
#include "vlmvectorlayerfeaturesource.h"

namespace
{
  //! Whether every part of \a lf that would take a label is too small for one.
  bool labelPartsTooSmall( const VlmLabelFeature &lf, bool perPart )
  {
    if ( lf.parts.isEmpty() )
      return false;
    if ( !perPart )
      return lf.partTooSmallToLabel( lf.largestPart() );
    for ( int i = 0; i < lf.parts.size(); ++i )
    {
      if ( !lf.partTooSmallToLabel( i ) )
        return false;
    }
    return true;
  }
}

VlmVectorLayerLabelProvider::VlmVectorLayerLabelProvider( VlmVectorLayer *layer, const QString &providerId, const VlmPalLayerSettings &settings )
  : mLayerId( layer ? layer->id() : QString() )
  , mProviderId( providerId )
  , mSettings( settings )
  , mSource( layer ? std::make_unique<VlmVectorLayerFeatureSource>( layer ) : nullptr )
  , mFields( layer ? layer->fields() : VlmFields() )
  , mLayer( layer )
{
}

VlmVectorLayerLabelProvider::~VlmVectorLayerLabelProvider() = default;

void VlmVectorLayerLabelProvider::setTransform( const VlmCoordinateTransform &ct, const VlmRectangle &layerExtent )
{
  mTransform = ct;
  mLayerExtent = layerExtent;
}

void VlmVectorLayerLabelProvider::setFeatureFilterProvider( const VlmFeatureFilterProvider *provider )
{
  if ( provider && mLayer )
    provider->filterFeatures( mLayer, mFilterRequest );
}

VlmFeatureRequest VlmVectorLayerLabelProvider::featureRequest() const
{
  VlmFeatureRequest request = mFilterRequest;
  if ( !mLayerExtent.isEmpty() )
    request.setFilterRect( mLayerExtent );
  return request;
}

bool VlmVectorLayerLabelProvider::needsAllAttributes() const
{
  return true;
}

void VlmVectorLayerLabelProvider::registerWith( VlmPalLayerSettings &settings, const VlmFeature &feature, VlmRenderContext &context, QList<VlmLabelFeature *> &features, QStringList &errors, const QString &providerId )
{
  VlmLabelFeature *lf = nullptr;
  settings.registerFeature( feature, context, &lf );
  if ( lf && !lf->obstacleOnly && !lf->alwaysShow && labelPartsTooSmall( *lf, settings.labelPerPart ) )
  {
    // no label can be placed on it at this scale (unless it is always shown): at most an
    // obstacle, without its text
    if ( !lf->isObstacle )
    {
      delete lf;
      return;
    }
    lf->obstacleOnly = true;
    lf->text.clear();
    lf->lines.clear();
    lf->lineWidths.clear();
    lf->interiorPoints.clear();
  }
  if ( lf )
  {
    lf->layerId = mLayerId;
    lf->providerId = providerId;
    features << lf;
  }
  else if ( !settings.lastError().isEmpty() && !errors.contains( settings.lastError() ) )
  {
    errors << settings.lastError();
  }
}

void VlmVectorLayerLabelProvider::registerFeatures( VlmRenderContext &context, QList<VlmLabelFeature *> &features, QStringList &errors )
{
  // a layer that draws no labels still registers its features when they are obstacles
  if ( !mSource || ( !mSettings.drawLabels && !mSettings.obstacle && !mSettings.dataDefinedProperties().isActive( VlmPalLayerSettings::IsObstacle ) ) )
    return;
  mSettings.ct = mTransform;
  mSettings.mCurFields = mFields;
  context.setCoordinateTransform( mTransform );
  context.setExtent( mLayerExtent );
  VlmFeatureIterator it = mSource->getFeatures( featureRequest() );
  VlmFeature f;
  int count = 0;
  while ( it.nextFeature( f ) )
  {
    if ( context.renderingStopped() )
      break;
    if ( mSettings.drawLabels && mSettings.limitNumLabels && count >= mSettings.maxNumLabels )
      break;
    context.expressionContext().setFeature( f );
    const int before = features.size();
    registerWith( mSettings, f, context, features, errors, mProviderId );
    // (features that are only obstacles take no label)
    if ( features.size() > before && !features.last()->obstacleOnly )
      ++count;
  }
  // the labels of the features that could be read are not the layer's labels
  if ( it.hasError() )
    errors << it.errorMessage();
}
