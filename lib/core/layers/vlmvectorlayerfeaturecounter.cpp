/*
 * Tallies a layer's features per legend key in a cancellable task. The constructor captures a
 * feature source and a cloned renderer, and run() works from these without going back to the
 * layer. A run ends either with a full tally and symbolsCounted(), or with an empty tally and
 * false.
 */
#include "vlmvectorlayerfeaturecounter.h"
#include "vlmfeaturereadcheck.h"

#include "vlmfeaturerenderer.h"
#include "vlmrendercontext.h"
#include "vlmvectorlayer.h"
#include "vlmvectorlayerfeaturesource.h"

VlmVectorLayerFeatureCounter::VlmVectorLayerFeatureCounter( VlmVectorLayer *layer, const VlmExpressionContext &context )
  : VlmTask( QStringLiteral( "Counting features in %1" ).arg( layer ? layer->name() : QString() ), VlmTask::CanCancel )
  , mExpressionContext( context )
{
  if ( layer )
  {
    mLayerName = layer->name();
    mSource.reset( new VlmVectorLayerFeatureSource( layer ) );
    if ( layer->renderer() )
      mRenderer.reset( layer->renderer()->clone() );
  }
}

// Defined here, where the types held by the unique_ptr members are complete; the header only
// forward-declares them.
VlmVectorLayerFeatureCounter::~VlmVectorLayerFeatureCounter() = default;

bool VlmVectorLayerFeatureCounter::run()
{
  mSymbolFeatureCountMap.clear();
  mReadError.clear();
  if ( !mSource || !mRenderer )
    return false;
  const VlmLegendSymbolList symbolList = mRenderer->legendSymbolItems();
  // Seeding with 0 lets featureCount() tell a symbol without features (0) from an unknown key
  // (-1).
  for ( const VlmLegendSymbolItem &item : symbolList )
    mSymbolFeatureCountMap.insert( item.ruleKey(), 0 );

  VlmRenderContext renderContext;
  renderContext.setRendererScale( 0 );
  renderContext.setExpressionContext( mExpressionContext );
  const VlmFields fields = mSource->fields();
  mRenderer->startRender( renderContext, fields );
  VlmFeatureRequest request;
  if ( !mRenderer->filterNeedsGeometry() )
    request.setFlags( VlmFeatureRequest::NoGeometry );
  request.setSubsetOfAttributes( mRenderer->usedAttributes( renderContext ), fields );
  VlmFeatureIterator fit = mSource->getFeatures( request );
  VlmFeature f;
  long long counted = 0;
  bool ok = true;
  while ( fit.nextFeature( f ) )
  {
    renderContext.expressionContext().setFeature( f );
    const QSet<QString> keys = mRenderer->legendKeysForFeature( f, renderContext );
    // A feature counts once under each key it matches, so the counts can add up to more than the
    // number of features.
    for ( const QString &key : keys )
      mSymbolFeatureCountMap[key] += 1;
    // Cancellation is polled every 1000 features: with 2500, after the 1000th and the 2000th.
    if ( ( ++counted % 1000 ) == 0 && isCanceled() )
    {
      ok = false;
      break;
    }
  }
  mRenderer->stopRender( renderContext );
  // counts of the features that could be read are not the layer's counts: the layer tells why
  mReadError = VlmFeatureReadCheck::failure( fit, mLayerName );
  if ( !mReadError.isEmpty() )
    ok = false;
  if ( !ok )
  {
    mSymbolFeatureCountMap.clear();
    return false;
  }
  emit symbolsCounted();
  return true;
}

long long VlmVectorLayerFeatureCounter::featureCount( const QString &legendKey ) const
{
  return mSymbolFeatureCountMap.value( legendKey, -1 );
}
